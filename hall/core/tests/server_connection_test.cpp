#include <gtest/gtest.h>
#include <unistd.h>

#include <future>
#include <memory>
#include <set>
#include <string>

#include "zanvo/core/server_connection.h"
#include "zanvo/core/records.h"
#include "zanvo/core/shared_mailbox.h"
#include "zanvo/platform/message_box.h"
#include "zanvo/platform/window_messages.h"
#include "zanvo/testing/scripted_server.h"

using namespace zanvo;
using namespace zanvo::testing;

namespace {

// The room model as the connection sees it; every call is recorded.
class FakeRoom : public IRoomDispatch {
 public:
  void OnConnected() override { note(); connects++; }
  void OnConnectionLost() override { note(); losses++; }
  void OnAnswerTimeout() override { note(); timeouts++; }
  void HandleRecord(const uint8_t* data, size_t length) override {
    note();
    Bytes r(data, data + length);
    if (onHandle) onHandle(r);
    std::lock_guard<std::mutex> g(lock);
    handled.push_back(std::move(r));
  }
  void AddLatencySample() override { note(); samples++; }
  int PendingCode() override { note(); return pending.load(); }
  bool KeepAliveDue() override {
    keepAliveChecks++;
    return keepAliveDue.load();
  }
  int LatencySampleCount() override { return sampleCount.load(); }
  bool ChatGoesToGame() override { return chatToGame.load(); }
  bool HidesChatFrom(int32_t userId) override { return userId == hiddenSender.load(); }
  std::string OwnNickname() override {
    std::lock_guard<std::mutex> g(lock);
    return nickname;
  }
  void setNickname(const std::string& n) {
    std::lock_guard<std::mutex> g(lock);
    nickname = n;
  }
  bool TournamentWatchActive() override { return watch.load(); }
  // Called once in every turn of the network thread: the turn counter.
  void PumpAvatarDownloads() override {
    note();
    turns++;
  }

  std::vector<Bytes> handledRecords() {
    std::lock_guard<std::mutex> g(lock);
    return handled;
  }
  size_t handledCount() {
    std::lock_guard<std::mutex> g(lock);
    return handled.size();
  }
  std::set<std::thread::id> takeThreads() {
    std::lock_guard<std::mutex> g(lock);
    std::set<std::thread::id> t;
    t.swap(threads);
    return t;
  }

  std::atomic<int> connects{0}, losses{0}, timeouts{0}, samples{0}, turns{0}, keepAliveChecks{0};
  std::atomic<int> pending{0}, sampleCount{0};
  std::atomic<bool> keepAliveDue{false}, chatToGame{false}, watch{false};
  std::atomic<int32_t> hiddenSender{-1};
  std::function<void(const Bytes&)> onHandle;  // set before connecting

 private:
  void note() {
    std::lock_guard<std::mutex> g(lock);
    threads.insert(std::this_thread::get_id());
  }
  std::mutex lock;
  std::vector<Bytes> handled;
  std::set<std::thread::id> threads;
  std::string nickname = "Alice";
};

std::string uniqueName(const char* base) {
  static int n = 0;
  return std::string(base) + "_" + std::to_string(::getpid()) + "_" + std::to_string(++n);
}

std::string chatText(const Bytes& r) {
  const char* p = reinterpret_cast<const char*>(r.data() + offsetof(RoomChat, text));
  return std::string(p, strnlen(p, sizeof(RoomChat::text)));
}

Bytes chatRecord(uint32_t seq, const std::string& text) {
  Bytes r = MakeRecord(ROOM_CHAT, sizeof(RoomChat), seq);
  std::memcpy(r.data() + offsetof(RoomChat, text), text.data(), std::min<size_t>(text.size(), 79));
  return r;
}

class Connection : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.ok());
    client = std::make_unique<CGameClient>();
    client->setDispatch(&room);
  }

  // Connects and waits for both ends to see the connection.
  void connectNow() {
    int before = server.connects();
    ASSERT_EQ(client->connect("127.0.0.1", server.port()), 1);
    ASSERT_TRUE(WaitUntil([&] { return client->connected() && server.connects() == before + 1; }));
  }

  // Waits until `ms` have passed and then two more turns of the network
  // thread have begun: one turn ran all its checks after that time.
  // The thread sleeps while nothing happens, so it is woken for each turn.
  bool turnsAfter(int ms) {
    auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    if (!WaitUntil([&] { return std::chrono::steady_clock::now() >= due; })) return false;
    int from = room.turns.load();
    for (int i = 1; i <= 2; ++i) {
      client->wake();
      if (!WaitUntil([&] { return room.turns.load() >= from + i; })) return false;
    }
    return true;
  }

  // The turns the network thread runs while `ms` pass.
  int turnsWithin(int ms) {
    int from = room.turns.load();
    auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    WaitUntil([&] { return std::chrono::steady_clock::now() >= due; });
    return room.turns.load() - from;
  }

  // Sends a record from the server, then a notice as a marker, and waits
  // until the marker is handled: everything before it has been dispatched.
  void deliver(const Bytes& record) {
    server.send(record);
    server.send(MakeRecord(ROOM_NOTICE, 40, ++seq));
    ASSERT_TRUE(WaitUntil([&] {
      for (const Bytes& r : room.handledRecords())
        if (Get<uint32_t>(r, 0) == ROOM_NOTICE && Get<uint32_t>(r, 28) == seq) return true;
      return false;
    })) << "marker after record " << Get<uint32_t>(record, 0) << " not handled";
  }

  ScriptedServer server;
  FakeRoom room;
  std::unique_ptr<CGameClient> client;
  uint32_t seq = 1000;
};

// ---- sending -----------------------------------------------------------

TEST_F(Connection, SendStampsHeaderFromSeqOneAndZeroPrevToken) {
  ResetSendSequenceForTest();
  connectNow();

  RoomQuit q{};
  q.h.id = ROOM_QUIT;
  q.h.size = sizeof q;
  q.h.userId = 99;    // overwritten by the session user id
  q.h.link = 12345;  // overwritten by the connection handle
  ASSERT_EQ(client->send(&q, sizeof q), 1);
  ASSERT_EQ(client->send(&q, sizeof q), 1);
  ASSERT_TRUE(WaitUntil([&] { return server.receivedCount() == 2; }));

  auto got = server.receivedData();
  NetHeader first, second;
  std::memcpy(&first, got[0].data(), sizeof first);
  std::memcpy(&second, got[1].data(), sizeof second);
  EXPECT_EQ(got[0].size(), sizeof q);
  EXPECT_EQ(first.seq, 1u);
  EXPECT_EQ(first.prevToken, 0u);
  EXPECT_TRUE(TokenLooksValid(first));
  EXPECT_EQ(first.userId, 0);
  EXPECT_EQ(first.link, client->peerHandle());
  EXPECT_NE(first.link, 0u);
  EXPECT_EQ(second.seq, 2u);
  EXPECT_EQ(second.prevToken, first.token ^ TokenMask());

  // ROOM_WELCOME sets the session user id that every later send carries.
  Bytes welcome = MakeRecord(ROOM_WELCOME, sizeof(RoomWelcome), 1);
  Put<int32_t>(welcome, 8, 4711);
  deliver(welcome);
  EXPECT_EQ(client->sessionUserId(), 4711);
  ASSERT_EQ(client->send(&q, sizeof q), 1);
  ASSERT_TRUE(WaitUntil([&] { return server.receivedCount() == 3; }));
  EXPECT_EQ(Get<int32_t>(server.receivedData()[2], 8), 4711);
}

TEST_F(Connection, SendWithoutConnectionReturnsZero) {
  RoomQuit q{};
  q.h.id = ROOM_QUIT;
  q.h.size = sizeof q;
  EXPECT_EQ(client->send(&q, sizeof q), 0);
  connectNow();
  client->close();
  EXPECT_FALSE(client->connected());
  EXPECT_EQ(client->send(&q, sizeof q), 0);
  EXPECT_EQ(client->peerHandle(), 0u);
}

TEST_F(Connection, TwentyByteSendShowsSizeErrorAndStillSendsTwentyBytes) {
  std::vector<std::pair<std::string, std::string>> shown;
  std::mutex shownLock;
  SetMessageBoxHook([&](const std::string& text, const std::string& caption) {
    std::lock_guard<std::mutex> g(shownLock);
    shown.emplace_back(text, caption);
  });
  connectNow();

  uint8_t buffer[32];
  std::memset(buffer, 0xAB, sizeof buffer);
  uint32_t id = 4501;
  std::memcpy(buffer, &id, 4);
  EXPECT_EQ(client->send(buffer, 20), 1);
  ASSERT_TRUE(WaitUntil([&] { return server.receivedCount() == 1; }));
  SetMessageBoxHook({});

  Bytes got = server.receivedData()[0];
  EXPECT_EQ(got.size(), 20u);
  EXPECT_EQ(Get<uint32_t>(got, 0), 4501u);
  EXPECT_EQ(Get<uint32_t>(got, 12), client->peerHandle());
  for (size_t i = 20; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], 0xAB) << "byte " << i << " written";
  std::lock_guard<std::mutex> g(shownLock);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].first, "size_error");
  EXPECT_EQ(shown[0].second, "");
}

// ---- receiving ---------------------------------------------------------

TEST_F(Connection, RepeatedSeqIsDroppedAlsoAcrossReconnect) {
  connectNow();
  server.send(MakeRecord(ROOM_NOTICE, 40, 5));
  server.send(MakeRecord(ROOM_NOTICE, 40, 5));
  server.send(MakeRecord(ROOM_NOTICE, 40, 6));
  ASSERT_TRUE(WaitUntil([&] { return room.handledCount() == 2; }));

  connectNow();  // a new connection on the same object
  server.send(MakeRecord(ROOM_NOTICE, 40, 6));
  server.send(MakeRecord(ROOM_NOTICE, 40, 7));
  server.send(MakeRecord(ROOM_NOTICE, 40, 8));  // the marker: everything before it was dispatched
  ASSERT_TRUE(WaitUntil([&] {
    auto h = room.handledRecords();
    return !h.empty() && Get<uint32_t>(h.back(), 28) == 8;
  }));

  std::vector<uint32_t> seqs;
  for (const Bytes& r : room.handledRecords()) seqs.push_back(Get<uint32_t>(r, 28));
  EXPECT_EQ(seqs, (std::vector<uint32_t>{5, 6, 7, 8}));
  EXPECT_EQ(room.connects.load(), 2);
}

TEST_F(Connection, LoginOkIsFullyHandledBeforeTheClose) {
  std::atomic<bool> connectedDuring{false};
  std::atomic<int> serverDropsDuring{-1};
  room.onHandle = [&](const Bytes& r) {
    if (Get<uint32_t>(r, 0) != ROOM_LOGIN_OK) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    connectedDuring = client->connected();
    serverDropsDuring = server.disconnects();
  };
  connectNow();
  Bytes ok = MakeRecord(ROOM_LOGIN_OK, sizeof(RoomLoginOk), 1);
  Put<int32_t>(ok, 8, 4242);
  server.send(ok);

  ASSERT_TRUE(WaitUntil([&] { return room.handledCount() == 1; }));
  EXPECT_TRUE(connectedDuring.load());
  EXPECT_EQ(serverDropsDuring.load(), 0);
  EXPECT_EQ(client->sessionUserId(), 4242);
  EXPECT_TRUE(WaitUntil([&] { return !client->connected() && server.disconnects() == 1; }));
  EXPECT_EQ(room.losses.load(), 0);  // our own close is no lost connection
}

TEST_F(Connection, OwnLeaveOrDropEchoClosesBeforeHandling) {
  struct Case {
    int32_t code;
    bool own;
    bool closes;
  };
  const Case cases[] = {
      {ACTION_LEAVE_ROOM, true, true},
      {ACTION_DROPPED, true, true},
      {ACTION_LEAVE_ROOM, false, false},
      {ACTION_SIT, true, false},
  };
  std::atomic<int> connectedDuring{-1};
  room.onHandle = [&](const Bytes& r) {
    if (Get<uint32_t>(r, 0) == ROOM_ACTION) connectedDuring = client->connected() ? 1 : 0;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("code " + std::to_string(c.code) + (c.own ? " own" : " other"));
    connectNow();
    Bytes welcome = MakeRecord(ROOM_WELCOME, sizeof(RoomWelcome), ++seq);
    Put<int32_t>(welcome, 8, 55);
    deliver(welcome);

    connectedDuring = -1;
    Bytes action = MakeRecord(ROOM_ACTION, sizeof(RoomAction), ++seq);
    Put<int32_t>(action, 32, c.code);
    Put<int32_t>(action, 36, c.own ? 55 : 56);
    server.send(action);
    ASSERT_TRUE(WaitUntil([&] { return connectedDuring.load() != -1; }));
    EXPECT_EQ(connectedDuring.load(), c.closes ? 0 : 1);
    EXPECT_EQ(client->connected(), !c.closes);
  }
}

// Every id of the dispatch table: handled by the room model, relayed to the
// game, counted as a latency sample, or dropped.
TEST_F(Connection, DispatchTable) {
  enum Outcome { Handled, Relayed, Latency, Dropped };
  struct Case {
    const char* what;
    Bytes record;
    Outcome outcome;
  };
  auto rec = [&](uint32_t id, uint32_t size) { return MakeRecord(id, size, ++seq); };
  auto refused = [&](uint32_t refusedId, uint32_t size) {
    Bytes r = rec(ROOM_REFUSED, size);
    if (size >= 40) Put<uint32_t>(r, 36, refusedId);
    return r;
  };
  auto lying = [&] {  // the size field claims more than arrives
    Bytes r = rec(4501, 40);
    Put<uint32_t>(r, 4, 200);
    return r;
  };
  auto tiny = [&] { return MakeRecord(ROOM_NOTICE, 20, 0); };
  // One byte short of what the id needs, with a session id in the header and,
  // for an action, the own leave: read anyway, they would close the
  // connection or take the session id.
  auto cut = [&](uint32_t id) {
    Bytes r = rec(id, MinReceivedSize(id) - 1);
    Put<int32_t>(r, 8, 77);
    if (id == ROOM_ACTION) Put<int32_t>(r, 32, ACTION_LEAVE_ROOM);  // actor 0: the session's own id so far
    return r;
  };

  std::vector<Case> cases;
  cases.push_back({"notice", rec(ROOM_NOTICE, 40), Handled});
  cases.push_back({"player joined", rec(ROOM_PLAYER_JOINED, 100), Handled});
  cases.push_back({"short player joined", rec(ROOM_PLAYER_JOINED, 60), Dropped});
  cases.push_back({"snapshot", rec(ROOM_SNAPSHOT, sizeof(RoomSnapshot)), Handled});
  cases.push_back({"short snapshot", rec(ROOM_SNAPSHOT, 48), Dropped});
  cases.push_back({"game start", rec(ROOM_GAME_START, 36), Handled});
  cases.push_back({"game result", rec(ROOM_GAME_RESULT, 184), Handled});
  cases.push_back({"short game result", rec(ROOM_GAME_RESULT, 100), Dropped});
  cases.push_back({"account answer", rec(ROOM_ACCOUNT_ANSWER, 34), Handled});
  cases.push_back({"table state", rec(ROOM_TABLE_STATE, 40), Handled});
  cases.push_back({"ignored id", rec(ROOM_IGNORED, 32), Handled});
  cases.push_back({"room action", rec(ROOM_ACTION, 52), Handled});
  cases.push_back({"room chat", rec(ROOM_CHAT, 132), Handled});
  cases.push_back({"short room chat", rec(ROOM_CHAT, 100), Dropped});
  cases.push_back({"login refused", refused(ROOM_LOGIN, 40), Handled});
  cases.push_back({"other refusal", refused(ROOM_ENTER_SERVER, 40), Relayed});
  cases.push_back({"short refusal", refused(0, 36), Dropped});
  cases.push_back({"counts request", rec(ROOM_COUNTS_REQUEST, 40), Dropped});
  cases.push_back({"counts", rec(ROOM_COUNTS, 44), Dropped});
  cases.push_back({"keep-alive echo", rec(ROOM_KEEPALIVE, 48), Latency});
  cases.push_back({"in phase", rec(ROOM_IN_PHASE, 40), Relayed});
  cases.push_back({"leave table", rec(ROOM_LEAVE_TABLE, 44), Relayed});
  cases.push_back({"unnamed 3904", rec(3904, 64), Relayed});
  cases.push_back({"profile change", rec(ROOM_PROFILE_CHANGE, 140), Relayed});
  cases.push_back({"game's own record", rec(4501, 72), Relayed});
  cases.push_back({"size field past the end", lying(), Dropped});
  cases.push_back({"shorter than a header", tiny(), Dropped});
  cases.push_back({"short login answer", cut(ROOM_LOGIN_OK), Dropped});
  cases.push_back({"short welcome", cut(ROOM_WELCOME), Dropped});
  cases.push_back({"short own leave", cut(ROOM_ACTION), Dropped});

  CGameClient::Timing t;
  t.inPhasePauseMs = 20;
  client->setTiming(t);
  std::string name = uniqueName("zt_conn_in");
  CSMsgShare gameIn, game;
  ASSERT_TRUE(gameIn.createWriter(name.c_str(), 0));
  ASSERT_TRUE(game.openReader(FILE_MAP_READ | FILE_MAP_WRITE, name.c_str()));
  client->attachGameChannel(&gameIn, nullptr);
  connectNow();

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    size_t handledBefore = room.handledCount();
    int samplesBefore = room.samples.load();
    deliver(c.record);
    auto handled = room.handledRecords();
    // The marker itself is the last handled record.
    bool wasHandled = handled.size() == handledBefore + 2 && handled[handledBefore] == c.record;
    // Each turn moves one queued record on to the game: after two, a relayed
    // record is in the game's mailbox.
    ASSERT_TRUE(turnsAfter(0));
    Bytes relayed;
    bool wasRelayed = WaitUntil([&] { return game.take(relayed); }, c.outcome == Relayed ? 2000 : 0);
    EXPECT_EQ(wasHandled, c.outcome == Handled);
    EXPECT_EQ(wasRelayed, c.outcome == Relayed);
    if (wasRelayed) {
      EXPECT_EQ(relayed, c.record);
    }
    EXPECT_EQ(room.samples.load() - samplesBefore, c.outcome == Latency ? 1 : 0);
    EXPECT_TRUE(client->connected());
  }
  EXPECT_EQ(client->sessionUserId(), 0);  // no short record set it
  client.reset();  // before the channels go
}

// The in-phase notice waits its pause without holding up the connection:
// records behind it are handled at once, and repeats reach the game once.
TEST_F(Connection, InPhaseDelayNeverStallsTheNetworkThread) {
  CGameClient::Timing t;
  t.inPhasePauseMs = 600000;  // far longer than any wait below
  client->setTiming(t);
  std::string name = uniqueName("zt_conn_in");
  CSMsgShare gameIn, game;
  ASSERT_TRUE(gameIn.createWriter(name.c_str(), 0));
  ASSERT_TRUE(game.openReader(FILE_MAP_READ | FILE_MAP_WRITE, name.c_str()));
  client->attachGameChannel(&gameIn, nullptr);
  connectNow();

  Bytes last;
  for (int i = 0; i < 3; ++i) {
    last = MakeRecord(ROOM_IN_PHASE, 40, ++seq);
    Put<uint32_t>(last, 32, static_cast<uint32_t>(i));
    server.send(last);
  }
  // Five seconds at most for the marker; sleeping a pause per notice would
  // take thirty minutes.
  deliver(MakeRecord(ROOM_TABLE_STATE, 40, ++seq));
  Bytes relayed;
  EXPECT_FALSE(game.take(relayed)) << "relayed before its pause";

  t.inPhasePauseMs = 0;
  client->setTiming(t);
  ASSERT_TRUE(WaitUntil([&] { return game.take(relayed); }));
  EXPECT_EQ(relayed, last);
  // A marker handled after the relay proves the turns went on: no repeat.
  deliver(MakeRecord(ROOM_TABLE_STATE, 40, ++seq));
  ASSERT_TRUE(WaitUntil([&] { return room.handledCount() >= 4; }));
  EXPECT_FALSE(game.take(relayed)) << "a repeated notice was relayed twice";
  client.reset();  // before the channels go
}

// ---- game channel ------------------------------------------------------

TEST_F(Connection, GameChatIsRewrittenRelayedChatIsNot) {
  std::string inName = uniqueName("zt_conn_in"), outName = uniqueName("zt_conn_out");
  CSMsgShare gameIn, gameSideIn, gameSideOut, hallOut;
  ASSERT_TRUE(gameIn.createWriter(inName.c_str(), 0));
  ASSERT_TRUE(gameSideIn.openReader(FILE_MAP_READ | FILE_MAP_WRITE, inName.c_str()));
  ASSERT_TRUE(gameSideOut.createWriter(outName.c_str(), 0));
  ASSERT_TRUE(hallOut.openReader(FILE_MAP_READ | FILE_MAP_WRITE, outName.c_str()));
  client->attachGameChannel(&gameIn, &hallOut);
  room.setNickname("Alice");
  connectNow();

  // From the game: the own nickname goes in front, the line is cut to 79.
  const std::string fifteen = "NicknameOf15Chr";
  const std::string longText(80, 'x');
  struct Case {
    std::string nickname, text, expected;
  };
  const Case cases[] = {
      {"Alice", "hello", "Alice: hello"},
      {fifteen, longText, (fifteen + ": " + longText).substr(0, 79)},
  };
  for (const Case& c : cases) {
    room.setNickname(c.nickname);
    size_t before = server.receivedCount();
    Bytes chat = chatRecord(7, c.text);
    Put<int32_t>(chat, 40, 321);
    ASSERT_TRUE(gameSideOut.post(chat.data()));
    ASSERT_TRUE(WaitUntil([&] { return server.receivedCount() == before + 1; }));
    Bytes sent = server.receivedData().back();
    EXPECT_EQ(sent.size(), sizeof(RoomChat));
    EXPECT_EQ(chatText(sent), c.expected);
    EXPECT_EQ(Get<int32_t>(sent, 40), 321);
  }

  // A chat record too short to hold its text is not sent; the game's own
  // records go out unchanged after the header.
  size_t before = server.receivedCount();
  Bytes shortChat = MakeRecord(ROOM_CHAT, 60, 0);
  ASSERT_TRUE(gameSideOut.post(shortChat.data()));
  Bytes move = MakeRecord(4502, 60, 0);
  for (size_t i = 32; i < move.size(); ++i) move[i] = static_cast<uint8_t>(i);
  ASSERT_TRUE(gameSideOut.post(move.data()));
  // The move is the marker: the short chat, posted before it, would have
  // arrived first.
  ASSERT_TRUE(WaitUntil([&] {
    gameSideOut.flush();  // the game's own poll moves its queue on
    auto got = server.receivedData();
    return got.size() > before && Get<uint32_t>(got.back(), 0) == 4502u;
  }));
  auto got = server.receivedData();
  ASSERT_EQ(got.size(), before + 1);
  EXPECT_EQ(Get<uint32_t>(got.back(), 0), 4502u);
  EXPECT_TRUE(std::equal(move.begin() + 32, move.end(), got.back().begin() + 32));

  // To the game while it runs: relayed as it came.
  room.chatToGame = true;
  Bytes fromServer = chatRecord(++seq, "Bob: hi");
  server.send(fromServer);
  Bytes relayed;
  ASSERT_TRUE(WaitUntil([&] { return gameSideIn.take(relayed); }));
  EXPECT_EQ(relayed, fromServer);
  EXPECT_EQ(chatText(relayed), "Bob: hi");
  EXPECT_EQ(room.handledCount(), 0u);

  // A line the room hides (a blocked sender's) reaches neither the game nor
  // the room; the next sender's line, sent after it, is the marker.
  room.hiddenSender = 55;
  Bytes hidden = chatRecord(++seq, "Mallory: buy gold");
  Put<int32_t>(hidden, offsetof(NetHeader, userId), 55);
  server.send(hidden);
  Bytes marker = chatRecord(++seq, "Bob: still here");
  Put<int32_t>(marker, offsetof(NetHeader, userId), 56);
  server.send(marker);
  ASSERT_TRUE(WaitUntil([&] { return gameSideIn.take(relayed); }));
  EXPECT_EQ(chatText(relayed), "Bob: still here");
  EXPECT_FALSE(gameSideIn.take(relayed)) << chatText(relayed);
  EXPECT_EQ(room.handledCount(), 0u);
  client.reset();
}

// ---- waiting -------------------------------------------------------------

// A burst from the server is handled in a few wakes, not one record a turn:
// acknowledgements never fall behind what the server sends. The thread is
// held in the handler of a first record while the burst arrives.
TEST_F(Connection, ABurstIsHandledInFewWakes) {
  connectNow();
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> holding{false};
  room.onHandle = [&](const Bytes& r) {
    if (Get<uint32_t>(r, 0) == ROOM_TABLE_STATE) {
      holding = true;
      released.wait();
    }
  };
  server.send(MakeRecord(ROOM_TABLE_STATE, 40, ++seq));
  ASSERT_TRUE(WaitUntil([&] { return holding.load(); }));
  constexpr int kBurst = 100;
  std::vector<Bytes> burst;
  for (int i = 0; i < kBurst; ++i) burst.push_back(MakeRecord(ROOM_NOTICE, 64, ++seq));
  server.sendBatch(std::move(burst));
  ASSERT_TRUE(WaitUntil([&] { return server.batchesSent() == 1; }));
  const int from = room.turns.load();
  release.set_value();
  ASSERT_TRUE(WaitUntil([&] { return room.handledCount() == kBurst + 1; }));
  EXPECT_LT(room.turns.load() - from, kBurst / 4);
}

// The game channel: a game that rings is served on its ring alone, however
// far away the fallback look is; one that never rings (the first contract)
// still gets through on the fallback timer. The server's name does not
// resolve and the keep-alive is far away, so no other timer wakes the
// thread: only the ring or the fallback can move the records. Both directions; the game's side is played here.
TEST_F(Connection, GameRecordsMoveOnTheRingOrOnTheFallbackTimer) {
  struct Case {
    const char* what;
    bool gameRings;
    uint32_t fallbackMs;
  };
  const Case cases[] = {
      {"a game that rings, fallback far away", true, 600000},
      {"a game that never rings", false, 20},
  };
  CDoorbell hallBell, gameBell;
  ASSERT_TRUE(hallBell.create());
  ASSERT_TRUE(gameBell.create());
  client->setHallBell(&hallBell);
  ASSERT_EQ(client->connect("zanvo-game-server.invalid", 88), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CGameClient::Timing t;
    t.mailboxFallbackMs = c.fallbackMs;
    t.keepAliveMs = 600000;  // no other timer of the thread's either
    client->setTiming(t);
    std::string inName = uniqueName("zt_conn_in"), outName = uniqueName("zt_conn_out");
    CSMsgShare gameIn, hallOut, gameSideIn, gameSideOut;
    ASSERT_TRUE(gameIn.createWriter(inName.c_str(), 0));
    ASSERT_TRUE(gameSideIn.openReader(FILE_MAP_READ | FILE_MAP_WRITE, inName.c_str()));
    ASSERT_TRUE(gameSideOut.createWriter(outName.c_str(), 0));
    ASSERT_TRUE(hallOut.openReader(FILE_MAP_READ | FILE_MAP_WRITE, outName.c_str()));
    gameIn.setPeerBell(&gameBell);
    hallOut.setPeerBell(&gameBell);
    if (c.gameRings) {
      gameSideIn.setPeerBell(&hallBell);
      gameSideOut.setPeerBell(&hallBell);
    }
    client->expectNewGame();
    client->attachGameChannel(&gameIn, &hallOut);

    // Three records from the game: the mailbox holds one, so the second
    // and third move only as the hall takes the one before.
    for (uint32_t i = 0; i < 3; ++i) {
      Bytes move = MakeRecord(4501, 92, 0);
      Put<uint32_t>(move, 32, i);
      ASSERT_TRUE(gameSideOut.post(move.data()));
    }
    ASSERT_TRUE(WaitUntil([&] {
      gameBell.drain();
      gameSideOut.flush();  // the game moves its queue on when rung
      return gameSideOut.pendingCount() == 0;
    }));

    // Three for the game while it reads none: the rest wait in the hall's
    // queue and follow as the game empties the mailbox.
    for (uint32_t i = 0; i < 3; ++i) {
      Bytes r = MakeRecord(4502, 48, ++seq);
      Put<uint32_t>(r, 32, i);
      client->relayToGame(r.data(), r.size());
    }
    std::vector<uint32_t> relayed;
    ASSERT_TRUE(WaitUntil([&] {
      Bytes r;
      if (gameSideIn.take(r)) relayed.push_back(Get<uint32_t>(r, 32));
      return relayed.size() == 3;
    }));
    EXPECT_EQ(relayed, (std::vector<uint32_t>{0, 1, 2}));
    client->attachGameChannel(nullptr, nullptr);
  }
  client.reset();  // before the channels and bells go
}

// Idle, the thread sleeps: no turns while nothing happens, and a bell rung
// many times by a game that then went away costs one wake, not a spin.
TEST_F(Connection, AnIdleConnectionAndADeadGamesRingCostNoTurns) {
  CDoorbell hallBell;
  ASSERT_TRUE(hallBell.create());
  client->setHallBell(&hallBell);
  connectNow();
  ASSERT_TRUE(turnsAfter(0));
  // ENet's own pings may wake it a few times; polling would be a hundred.
  EXPECT_LT(turnsWithin(500), 10);

  {
    CDoorbell game;  // the game's copy of the bell, gone with the game
    ASSERT_TRUE(game.adopt(::dup(hallBell.fd())));
    for (int i = 0; i < 1000; ++i) game.ring();
  }
  const int from = room.turns.load();
  ASSERT_TRUE(WaitUntil([&] { return room.turns.load() > from; }));
  EXPECT_LT(turnsWithin(500), 10);
  client.reset();
}

// ---- timers ------------------------------------------------------------

TEST_F(Connection, NoTimeoutWhilePendingIsZero) {
  CGameClient::Timing t;
  t.answerTimeoutMs = 20;
  client->setTiming(t);
  connectNow();
  size_t threadsBefore = ThreadCount();
  client->markAnswerWaitStart();
  for (int pending : {0, 5}) {
    room.pending = pending;
    ASSERT_TRUE(turnsAfter(60)) << "the network thread stopped turning";  // well past the time-out
    EXPECT_EQ(room.timeouts.load(), 0) << "pending " << pending;
    EXPECT_TRUE(client->connected());
  }

  room.pending = 1;
  client->markAnswerWaitStart();
  ASSERT_TRUE(WaitUntil([&] { return room.timeouts.load() == 1; }));
  EXPECT_TRUE(WaitUntil([&] { return !client->connected() && server.disconnects() == 1; }));
  // The thread ended with the report: no second one can follow.
  EXPECT_TRUE(WaitUntil([&] { return ThreadCount() < threadsBefore; }));
  EXPECT_EQ(room.timeouts.load(), 1);
}

TEST_F(Connection, KeepAliveCarriesSamplingFlag) {
  CGameClient::Timing t;
  t.keepAliveMs = 10;
  client->setTiming(t);
  connectNow();
  auto keepAlives = [&] {
    std::vector<Bytes> k;
    for (const Bytes& r : server.receivedData())
      if (Get<uint32_t>(r, 0) == ROOM_KEEPALIVE) k.push_back(r);
    return k;
  };
  // Not in a room: the checks run and send nothing. A record sent after
  // them is the marker that anything before it has arrived.
  ASSERT_TRUE(WaitUntil([&] { return room.keepAliveChecks.load() >= 3; }));
  Bytes marker = MakeRecord(4503, 40, 0);
  ASSERT_EQ(client->send(marker.data(), marker.size()), 1);
  ASSERT_TRUE(WaitUntil([&] {
    auto got = server.receivedData();
    return !got.empty() && Get<uint32_t>(got.back(), 0) == 4503u;
  }));
  EXPECT_TRUE(keepAlives().empty());

  room.sampleCount = 3;
  room.keepAliveDue = true;
  ASSERT_TRUE(WaitUntil([&] { return !keepAlives().empty(); }));
  Bytes k = keepAlives().front();
  EXPECT_EQ(k.size(), sizeof(RoomKeepAlive));
  EXPECT_EQ(Get<int32_t>(k, 32), 1);
  EXPECT_EQ(Get<uint32_t>(k, 12), client->peerHandle());
  EXPECT_NE(client->keepAliveSentAt(), 0u);

  room.sampleCount = 10;
  size_t seen = keepAlives().size();
  ASSERT_TRUE(WaitUntil([&] { return keepAlives().size() > seen + 1; }));
  EXPECT_EQ(Get<int32_t>(keepAlives().back(), 32), 0);
}

TEST_F(Connection, WatchdogPostsGameWindowLost) {
  CGameClient::Timing t;
  t.watchdogMs = 10;
  client->setTiming(t);
  WindowHandle main = RegisterWindowQueue();
  client->setMainWindow(main);
  std::atomic<int> probes{0};
  std::atomic<bool> lost{false};
  client->setGameWindowLostProbe([&] {
    probes++;
    return lost.load();
  });
  connectNow();

  ASSERT_TRUE(turnsAfter(30));  // past the watchdog's period
  EXPECT_EQ(probes.load(), 0);  // no tournament running
  room.watch = true;
  client->wake();  // the room model's state changed off the network thread
  ASSERT_TRUE(WaitUntil([&] { return probes.load() >= 2; }));
  EXPECT_TRUE(DrainWindowMessages(main).empty());

  lost = true;
  std::vector<WindowMessage> got;
  ASSERT_TRUE(WaitUntil([&] {
    auto m = DrainWindowMessages(main);
    got.insert(got.end(), m.begin(), m.end());
    return !got.empty();
  }));
  EXPECT_EQ(got[0].message, WM_USER + 31);
  client.reset();
  UnregisterWindowQueue(main);
}

// ---- connection lifecycle ----------------------------------------------

TEST_F(Connection, ServerDropIsReportedAndClosed) {
  connectNow();
  EXPECT_EQ(room.connects.load(), 1);
  server.disconnect();
  ASSERT_TRUE(WaitUntil([&] { return room.losses.load() == 1; }));
  EXPECT_TRUE(WaitUntil([&] { return !client->connected(); }));
  RoomQuit q{};
  q.h.id = ROOM_QUIT;
  q.h.size = sizeof q;
  EXPECT_EQ(client->send(&q, sizeof q), 0);
}

// A game server whose name does not resolve: the connection never comes,
// and the wait for the server's answer ends in its time-out as for a server
// that never answers.
TEST_F(Connection, UnresolvableServerEndsInTheAnswerTimeout) {
  CGameClient::Timing t;
  t.answerTimeoutMs = 50;
  client->setTiming(t);
  room.pending = 1;
  client->markAnswerWaitStart();
  ASSERT_EQ(client->connect("zanvo-game-server.invalid", 88), 1);
  ASSERT_TRUE(WaitUntil([&] { return room.timeouts.load() == 1; }));
  EXPECT_EQ(room.connects.load(), 0);
  EXPECT_FALSE(client->connected());
  EXPECT_EQ(server.connects(), 0);
}

TEST_F(Connection, ReconnectReplacesTheThread) {
  connectNow();
  size_t threads = ThreadCount();
  for (int i = 0; i < 4; ++i) {
    connectNow();
    EXPECT_EQ(ThreadCount(), threads);
  }
  room.takeThreads();
  ASSERT_TRUE(turnsAfter(50));  // any thread left over would have called in by now
  EXPECT_EQ(room.takeThreads().size(), 1u);

  // A connect from a handler on the network thread keeps that thread.
  std::atomic<int> reconnected{-1};
  room.onHandle = [&](const Bytes& r) {
    if (Get<uint32_t>(r, 0) == ROOM_NOTICE && Get<uint32_t>(r, 28) == 1)
      reconnected = client->connect("127.0.0.1", server.port());
  };
  int before = server.connects();
  server.send(MakeRecord(ROOM_NOTICE, 40, 1));
  ASSERT_TRUE(WaitUntil([&] { return reconnected.load() == 1; }));
  ASSERT_TRUE(WaitUntil([&] { return client->connected() && server.connects() == before + 1; }));
  EXPECT_EQ(ThreadCount(), threads);
  room.takeThreads();
  ASSERT_TRUE(turnsAfter(50));  // any thread left over would have called in by now
  EXPECT_EQ(room.takeThreads().size(), 1u);
}

TEST_F(Connection, DestructionWhileBusyIsClean) {
  std::string name = uniqueName("zt_conn_in");
  CSMsgShare gameIn;
  ASSERT_TRUE(gameIn.createWriter(name.c_str(), 0));
  client->attachGameChannel(&gameIn, nullptr);
  CGameClient::Timing t;
  t.inPhasePauseMs = 60000;  // the thread sits in the pause when destroyed
  client->setTiming(t);
  connectNow();
  for (uint32_t i = 1; i <= 20; ++i) server.send(MakeRecord(i % 2 ? uint32_t{ROOM_NOTICE} : 4501u, 64, i));
  server.send(MakeRecord(ROOM_IN_PHASE, 40, 21));
  ASSERT_TRUE(WaitUntil([&] { return room.handledCount() == 10; }));
  RoomQuit q{};
  q.h.id = ROOM_QUIT;
  q.h.size = sizeof q;
  EXPECT_EQ(client->send(&q, sizeof q), 1);
  client.reset();
  EXPECT_TRUE(WaitUntil([&] { return server.disconnects() == 1; }));
}

}  // namespace
