// A whole session over real ENet on loopback against a scripted server:
// login, enter server, room snapshot, sit, ready, game start, a relayed game
// record reaching the game-in mailbox, a result, and a lost connection; and
// the same way against the reference server in this process, with a second
// player over the protocol and game records relayed both ways, and a
// blocked player's table chat kept from the game; and a running game whose
// line breaks for a while.
#include <unistd.h>

#include <chrono>
#include <deque>
#include <fstream>
#include <thread>

#include "record_client.h"
#include "session_test_util.h"
#include "udp_relay.h"
#include "zanvo/core/block_records.h"
#include "zanvo/core/room_model.h"
#include "zanvo/core/seat_hold_records.h"
#include "zanvo/core/session_facade.h"
#include "zanvo/core/server_connection.h"
#include "zanvo/core/shared_mailbox.h"
#include "zanvo/platform/paths.h"
#include "zanvo/server/log.h"
#include "zanvo/server/server.h"
#include "zanvo/testing/scripted_server.h"

namespace zanvo::test {
namespace {

constexpr uint32_t kChessMove = 4501;  // a game's own record: the hall only relays it

// Answers the client's requests the way a game server would for one player
// (user 7) and one opponent (user 8) at table 0.
class GameServerScript {
 public:
  explicit GameServerScript(testing::ScriptedServer& server) {
    server.setHandler([this](testing::ScriptedServer& s, int peer, const testing::Bytes& r) { answer(s, peer, r); });
  }

 private:
  template <typename T>
  void reply(testing::ScriptedServer& server, int peer, T record) {
    record.h.seq = ++seq_;
    record.h.size = sizeof record;
    server.send(peer, testing::ToBytes(record));
  }

  void answer(testing::ScriptedServer& server, int peer, const testing::Bytes& data) {
    NetHeader hd;
    if (!ReadRecord(data.data(), data.size(), hd)) return;
    if (hd.id == kChessMove) return answerGame(server, peer);
    if (hd.id == ROOM_LOGIN) reply(server, peer, LoginOk(7, 507, "Me"));
    if (hd.id == ROOM_ENTER_SERVER) reply(server, peer, Welcome(7, 1500));
    RoomAction a;
    if (hd.id != ROOM_ACTION || !ReadRecord(data.data(), data.size(), a)) return;
    if (a.code == ACTION_ENTER_ROOM) {
      reply(server, peer, *Snapshot({{7, "Me", 1500, -1, 255, 255, 507}, {8, "Bob", 1600}}));
    } else if (a.code == ACTION_SIT) {
      reply(server, peer, Action(ACTION_SIT, 7, a.arg, a.seat));
      reply(server, peer, Action(ACTION_SIT, 8, a.arg, 1));
    } else if (a.code == ACTION_READY) {
      reply(server, peer, Action(ACTION_READY, 7, a.arg));
      reply(server, peer, Action(ACTION_READY, 8, a.arg));
      RoomTableState ts{};
      ts.h.id = ROOM_TABLE_STATE;
      ts.table = a.arg;
      ts.flag = 1;
      reply(server, peer, ts);
      reply(server, peer, GameStart(8, 7));
      RoomGameStart move{};  // any game record; the hall relays it unread
      move.h.id = kChessMove;
      move.designated = 0x0c1c;
      reply(server, peer, move);
    }
  }

  // The game's answer ends the game: the result, then the line drops.
  void answerGame(testing::ScriptedServer& server, int peer) {
    reply(server, peer, Result({{7, 10, 1}, {8, -10, 255}}));
    server.disconnectLater(peer);
  }

  uint32_t seq_ = 0;  // server thread only
};

// The ids of the whole records the server received, in order.
std::vector<uint32_t> ReceivedIds(const testing::ScriptedServer& server) {
  std::vector<uint32_t> ids;
  for (const testing::Bytes& r : server.receivedData())
    if (r.size() >= sizeof(NetHeader)) ids.push_back(testing::IdOf(r));
  return ids;
}

class SessionE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() / ("zanvo_e2e_" + std::to_string(getpid()));
    std::filesystem::create_directories(root_ / "Game" / "dat");
    SetInstallRoot(root_);
    ResetSession();
    window_ = RegisterWindowQueue();
    // One queue for every form keeps the global order of the messages.
    SetMainWindowHandle(window_);
    SetLoginDialogHandle(window_);
    SetAccountDialogHandle(window_);
  }
  void TearDown() override {
    ShutdownSession();
    UnregisterWindowQueue(window_);
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  // Collects messages until `name` arrives (true) or the time is up.
  // Messages drained together stay in order for the next waits: the hall
  // handles a burst of records in one wake.
  bool waitFor(const char* name, int timeoutMs = 20000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
      for (auto& m : DrainWindowMessages(window_)) pending_.push_back(m);
      while (!pending_.empty()) {
        WindowMessage m = pending_.front();
        pending_.pop_front();
        const char* n = MessageName(m.message);
        seen_.push_back(std::string(n ? n : "?") + " " + std::to_string(m.lParam));
        if (n && std::strcmp(n, name) == 0) return true;
      }
      pumpGame();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  // The reference server's settings here: ephemeral ports, no web site,
  // one room of plain tables.
  server::ServerConfig referenceConfig(std::chrono::milliseconds hold) {
    server::SetLogEnabled(false);
    server::ServerConfig cfg;
    cfg.gamePort = cfg.lobbyPort = cfg.chatPort = cfg.httpPort = 0;
    cfg.webEnabled = false;
    cfg.database = root_ / "server.db";
    cfg.site = root_ / "site";
    cfg.seatHold = hold;
    server::RoomConfig room;
    room.mode = 1;
    cfg.rooms = {room};
    return cfg;
  }
  // Starts the reference server with Alice ("player1", premium) and Bob
  // ("player2") and writes its address where the hall reads it.
  void startReferenceServer(const server::ServerConfig& cfg, std::unique_ptr<server::Server>& server,
                            int32_t* bobAccount = nullptr) {
    server = std::make_unique<server::Server>(cfg);
    std::string err;
    ASSERT_TRUE(server->Start(err)) << err;
    ASSERT_EQ(server->store().Create("player1", "secret1", "Alice", 1, 5, true), server::CreateResult::Created);
    ASSERT_EQ(server->store().Create("player2", "secret2", "Bob", 2, 6, false, bobAccount),
              server::CreateResult::Created);
    std::ofstream(root_ / "Game" / "dat" / "G4.dat")
        << "http://home http://order " << server->gamePort() << ",127.0.0.1 90,127.0.0.1 http://avatars/ lobby\n";
  }
  // The hall-game channel, with this test playing the game process.
  void openGameChannels(const std::string& name) {
    std::string tag = name + std::to_string(getpid());
    ASSERT_TRUE(CreateGameInChannel("msgin_" + tag));
    ASSERT_TRUE(gameReader_.openReader(FILE_MAP_READ | FILE_MAP_WRITE, ("msgin_" + tag).c_str()));
    ASSERT_TRUE(gameWriter_.createWriter(("msgout_" + tag).c_str(), kDefaultSectionSize));
    ASSERT_TRUE(AttachGameOutChannel("msgout_" + tag));
  }
  // The session logs in and enters room `room` of the game server at `port`.
  void logIn(const std::string& user, const std::string& password) {
    SetGuestLogin(0);
    SetAccountMode(0);
    ASSERT_EQ(ConnectLoginServer(), 1);
    SetPendingRequest(1);
    ASSERT_TRUE(waitFor("UM_LOGIN_CONNECTED"));
    SendLogin(user, password);
    ASSERT_TRUE(waitFor("UM_LOGIN_OK"));
  }
  void enterRoom(uint16_t port, int gameNumber, int room, int seats, int mode) {
    MarkGameServerConnection();
    ASSERT_EQ(ConnectGameServer("127.0.0.1", port), 1);
    ASSERT_TRUE(waitFor("UM_SERVER_CONNECTED"));
    SendEnterServer(gameNumber);
    ASSERT_TRUE(waitFor("UM_SERVER_WELCOME"));
    SendEnterRoom(room, seats, mode);
    ASSERT_TRUE(waitFor("UM_ROOM_ENTERED"));
  }
  // Bob (`bob`, account "player2") joins room 0 of the reference server at
  // `port`, sits beside the hall's player and both declare ready: the game
  // runs on both sides when this returns.
  void playAgainst(testing::RecordClient& bob, uint16_t port, const server::RoomConfig& room) {
    ASSERT_TRUE(bob.LogInAndEnter("127.0.0.1", port, "player2", "secret2", room.gameId));
    bob.Act(ACTION_ENTER_ROOM, 0);
    ASSERT_TRUE(bob.Receives(ROOM_SNAPSHOT, testing::kDefaultWaitMs));
    ASSERT_TRUE(testing::WaitUntil([] { return GetPlayerCount() == 2; }));
    SendSit(0, 0);
    ASSERT_TRUE(testing::WaitUntil([] { return GetOwnRecord().table == 0; }));
    bob.Act(ACTION_SIT, 0, 1);
    bob.Act(ACTION_READY, 0, 1);
    ASSERT_TRUE(testing::WaitUntil([&] { return GetSeatHolder(0, 1) == bob.userId; })) << "Bob never sat";
    DeclareReady();
    ASSERT_TRUE(waitFor("UM_GAME_STARTED"));
    EXPECT_TRUE(InNetworkedGame());
    ASSERT_TRUE(bob.Receives(ROOM_GAME_START, testing::kDefaultWaitMs));
  }
  // The game's side of the game-in mailbox.
  void pumpGame() {
    std::vector<uint8_t> rec;
    while (gameReader_.hasView() && gameReader_.take(rec)) gameSeen_.push_back(rec);
  }

  std::filesystem::path root_;
  WindowHandle window_ = 0;
  std::vector<std::string> seen_;
  std::deque<WindowMessage> pending_;  // drained, not yet waited for
  std::vector<std::vector<uint8_t>> gameSeen_;
  CSMsgShare gameReader_;
  CSMsgShare gameWriter_;
};

TEST_F(SessionE2E, WholeSessionOverLoopback) {
  testing::ScriptedServer server;
  ASSERT_TRUE(server.ok());
  GameServerScript script(server);
  std::ofstream(root_ / "Game" / "dat" / "G4.dat")
      << "http://home http://order " << server.port() << ",127.0.0.1 90,127.0.0.1 http://avatars/ lobby\n";

  ASSERT_NO_FATAL_FAILURE(openGameChannels("e2e_"));

  ASSERT_NO_FATAL_FAILURE(logIn("me", "pw"));
  EXPECT_EQ(GetMyAccountId(), 507);
  ASSERT_NO_FATAL_FAILURE(enterRoom(server.port(), 1, 2, 2, 1));
  SetVariant(0);
  EXPECT_EQ(GetPlayerCount(), 2);
  EXPECT_STREQ(GetOwnRecord().name, "Me");

  SendSit(0, 0);
  ASSERT_TRUE(waitFor("UM_PLAYERS_CHANGED"));
  ASSERT_TRUE(waitFor("UM_PLAYERS_CHANGED"));  // the opponent's seat
  EXPECT_EQ(GetSeatHolder(0, 1), 8);
  DeclareReady();
  ASSERT_TRUE(waitFor("UM_GAME_STARTED"));
  EXPECT_TRUE(InNetworkedGame());
  // The game's move; the server answers it with the result.
  RoomGameStart answer{};
  answer.h.id = kChessMove;
  answer.h.size = sizeof answer;
  ASSERT_TRUE(gameWriter_.post(&answer));
  ASSERT_TRUE(waitFor("UM_GAME_RESULT"));
  ASSERT_TRUE(waitFor("UM_CONNECTION_LOST"));
  EXPECT_EQ(GetPlace(), PLACE_OUTSIDE);

  // Messages in order (redraw requests left out).
  std::vector<std::string> key;
  for (auto& s : seen_)
    if (s.rfind("UM_PLAYERS_CHANGED", 0) != 0) key.push_back(s);
  EXPECT_EQ(key, (std::vector<std::string>{"UM_LOGIN_CONNECTED 0", "UM_LOGIN_OK 0", "UM_SERVER_CONNECTED 0",
                                           "UM_SERVER_WELCOME 0", "UM_ROOM_ENTERED 0", "UM_OPPONENT_HAND_UP 0",
                                           "UM_GAME_STARTED 0", "UM_GAME_RESULT 0", "UM_CONNECTION_LOST 0"}));
  auto started = std::find(seen_.begin(), seen_.end(), "UM_GAME_STARTED 0");
  ASSERT_NE(started, seen_.begin());
  EXPECT_EQ(*(started - 1), "UM_PLAYERS_CHANGED 1");

  // The game got its setup, then the relayed record, then the reset.
  for (int i = 0; i < 200 && gameSeen_.size() < 3; ++i) {
    pumpGame();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_GE(gameSeen_.size(), 3u);
  GameSetup setup = As<GameSetup>(gameSeen_[0]);
  EXPECT_EQ(setup.h.id, GAME_SETUP);
  EXPECT_EQ(setup.players, 2);
  EXPECT_EQ(setup.seats[0].userId, 7);
  EXPECT_EQ(setup.seats[1].userId, 8);
  RoomGameStart move = As<RoomGameStart>(gameSeen_[1]);
  EXPECT_EQ(move.h.id, kChessMove);
  EXPECT_EQ(move.designated, 0x0c1c);
  EXPECT_EQ(As<GameSetup>(gameSeen_[2]).players, -1);

  auto ids = ReceivedIds(server);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), ROOM_LOGIN), 1);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), ROOM_ENTER_SERVER), 1);
}

// The reference server in this process: the session logs in as Alice,
// Bob plays over the protocol. A game record of Bob's reaches the game's
// mailbox, the game's answer reaches Bob, and Bob's going away reaches the
// game and the hall.
TEST_F(SessionE2E, WholeSessionAgainstTheReferenceServer) {
  // Bob's drop at the end counts as a leave once this short hold is over.
  server::ServerConfig cfg = referenceConfig(std::chrono::milliseconds(300));
  const server::RoomConfig room = cfg.rooms[0];
  std::unique_ptr<server::Server> started;
  ASSERT_NO_FATAL_FAILURE(startReferenceServer(cfg, started));
  server::Server& server = *started;

  ASSERT_NO_FATAL_FAILURE(openGameChannels("ref_"));

  ASSERT_NO_FATAL_FAILURE(logIn("player1", "secret1"));
  EXPECT_EQ(GetMyAccountId(), server.store().FindByUser("player1")->id);
  ASSERT_NO_FATAL_FAILURE(enterRoom(server.gamePort(), room.gameId, 0, room.seats, room.mode));
  EXPECT_STREQ(GetOwnRecord().name, "Alice");

  // Bob: a login ticket, then the game server and the room.
  testing::RecordClient bob;
  ASSERT_NO_FATAL_FAILURE(playAgainst(bob, server.gamePort(), room));
  const int32_t bobId = bob.userId;

  // Bob's move reaches the game's mailbox after its setup.
  uint8_t move[92] = {};
  const uint32_t moveSize = sizeof move;
  std::memcpy(move, &kChessMove, 4);
  std::memcpy(move + 4, &moveSize, 4);
  move[32] = 12;
  move[36] = 28;
  bob.SendRoom(move, sizeof move);
  ASSERT_TRUE(testing::WaitUntil([&] {
    pumpGame();
    return std::any_of(gameSeen_.begin(), gameSeen_.end(),
                       [](const Bytes& r) { return testing::IdOf(r) == kChessMove; });
  })) << "the move never reached the game";
  EXPECT_EQ(testing::IdOf(gameSeen_.front()), GAME_SETUP);
  Bytes relayed = *std::find_if(gameSeen_.begin(), gameSeen_.end(),
                                [](const Bytes& r) { return testing::IdOf(r) == kChessMove; });
  ASSERT_EQ(relayed.size(), sizeof move);
  EXPECT_EQ(relayed[32], 12);
  EXPECT_EQ(As<NetHeader>(relayed).userId, bob.userId);

  // The game's answer goes through the hall and the server to Bob.
  Bytes answer(sizeof move, 0);
  testing::Put<uint32_t>(answer, 0, kChessMove);
  testing::Put<uint32_t>(answer, 4, sizeof move);
  answer[32] = 52;
  answer[36] = 36;
  ASSERT_TRUE(gameWriter_.post(answer.data()));
  std::optional<Bytes> got;
  ASSERT_TRUE(testing::WaitUntil([&] {
    gameWriter_.flush();
    return (got = bob.WaitFor(kChessMove, 5)).has_value();
  })) << "the game's move never reached Bob";
  EXPECT_EQ((*got)[32], 52);
  EXPECT_EQ(As<NetHeader>(*got).userId, GetOwnRecord().userId);

  // Bob goes away: the game learns that its opponent left, the hall is told
  // who left the room.
  bob.Disconnect();
  ASSERT_TRUE(testing::WaitUntil([&] {
    pumpGame();
    return std::any_of(gameSeen_.begin(), gameSeen_.end(),
                       [](const Bytes& r) { return testing::IdOf(r) == ROOM_LEAVE_TABLE; });
  })) << "the game was not told";
  const std::string left = "UM_PLAYER_LEFT " + std::to_string(bobId);
  while (std::find(seen_.begin(), seen_.end(), left) == seen_.end()) ASSERT_TRUE(waitFor("UM_PLAYER_LEFT"));
  server.Stop();
}

// With chat shown in the game, the table's lines go to the game program;
// a blocked player's lines never get there, as they never reach the room's
// chat pane.
TEST_F(SessionE2E, ABlockedPlayersTableChatNeverReachesTheGame) {
  server::ServerConfig cfg = referenceConfig(std::chrono::milliseconds(300));
  const server::RoomConfig room = cfg.rooms[0];
  std::unique_ptr<server::Server> started;
  int32_t bobAccount = 0;
  ASSERT_NO_FATAL_FAILURE(startReferenceServer(cfg, started, &bobAccount));
  server::Server& server = *started;
  ASSERT_NO_FATAL_FAILURE(openGameChannels("blocked_"));
  ASSERT_NO_FATAL_FAILURE(logIn("player1", "secret1"));
  ASSERT_NO_FATAL_FAILURE(enterRoom(server.gamePort(), room.gameId, 0, room.seats, room.mode));
  Room().setChatInGame(1);
  testing::RecordClient bob;
  ASSERT_NO_FATAL_FAILURE(playAgainst(bob, server.gamePort(), room));

  // Bob speaks at the table, then moves: the move is the marker, the line
  // before it would have come first.
  auto speakAndMove = [&](const char* text, uint8_t from) {
    RoomChat line = Chat(text);
    line.scope = 1;
    bob.Send(line, ROOM_CHAT);
    uint8_t move[92] = {};
    const uint32_t moveSize = sizeof move;
    std::memcpy(move, &kChessMove, 4);
    std::memcpy(move + 4, &moveSize, 4);
    move[32] = from;
    bob.SendRoom(move, sizeof move);
    return testing::WaitUntil([&] {
      pumpGame();
      return std::any_of(gameSeen_.begin(), gameSeen_.end(),
                         [&](const Bytes& r) { return testing::IdOf(r) == kChessMove && r[32] == from; });
    });
  };
  auto chatLinesSeen = [&] {
    std::vector<std::string> lines;
    for (const Bytes& r : gameSeen_)
      if (testing::IdOf(r) == ROOM_CHAT && r.size() >= sizeof(RoomChat)) lines.emplace_back(TextOf(As<RoomChat>(r).text));
    return lines;
  };

  Room().blocks().Set(bobAccount, "Bob", true, kMaxBlocks);
  ASSERT_TRUE(speakAndMove("buy my gold", 12)) << "Bob's first move never reached the game";
  EXPECT_EQ(chatLinesSeen(), std::vector<std::string>{});

  // Unblocked, his next line is the game's again.
  Room().blocks().Set(bobAccount, "Bob", false, kMaxBlocks);
  ASSERT_TRUE(speakAndMove("good luck", 13)) << "Bob's second move never reached the game";
  EXPECT_EQ(chatLinesSeen(), std::vector<std::string>{"Bob: good luck"});
  server.Stop();
}

// A running game over a line that breaks: the hall plays Bob (a record
// client) through a UDP relay to the reference server, the relay cuts the
// line, and the hall finds its way back into the game, or gives the game up
// once the server has counted the leave.
class ResumeE2E : public SessionE2E {
 protected:
  void TearDown() override {
    ShutdownSession();
    if (server_) server_->Stop();
    SessionE2E::TearDown();
  }
  size_t gameSaw(uint32_t id, int32_t playersField = 0) {
    pumpGame();
    return std::count_if(gameSeen_.begin(), gameSeen_.end(), [&](const Bytes& r) {
      if (testing::IdOf(r) != id) return false;
      return id != GAME_SETUP || As<GameSetup>(r).players == playersField;
    });
  }
  static Bytes Move(uint8_t from, uint8_t to) {
    Bytes m(92, 0);
    testing::Put<uint32_t>(m, 0, kChessMove);
    testing::Put<uint32_t>(m, 4, static_cast<uint32_t>(m.size()));
    m[32] = from;
    m[36] = to;
    return m;
  }

  // Alice (the hall, through the relay) and Bob (straight) in a running game
  // at table 0 of a server holding seats for `hold`; the hall finds a silent
  // line dead after `peerTimeoutMs` (ENet's own: at least five seconds).
  void startGame(std::chrono::milliseconds hold, uint32_t peerTimeoutMs = 1000) {
    server::ServerConfig cfg = referenceConfig(hold);
    room_ = cfg.rooms[0];
    server_ = std::make_unique<server::Server>(cfg);
    std::string err;
    ASSERT_TRUE(server_->Start(err)) << err;
    ASSERT_EQ(server_->store().Create("player1", "secret1", "Alice", 1, 5, false), server::CreateResult::Created);
    ASSERT_EQ(server_->store().Create("player2", "secret2", "Bob", 2, 6, false), server::CreateResult::Created);
    relay_ = std::make_unique<UdpRelay>(server_->gamePort());
    ASSERT_NE(relay_->port(), 0);
    std::ofstream(root_ / "Game" / "dat" / "G4.dat")
        << "http://home http://order " << server_->gamePort() << ",127.0.0.1 90,127.0.0.1 http://avatars/ lobby\n";

    ASSERT_NO_FATAL_FAILURE(openGameChannels("resume_"));
    // The hall learns of a silent line sooner than the server does.
    CGameClient::Timing t;
    t.peerTimeoutMs = peerTimeoutMs;
    Client().setTiming(t);

    ASSERT_NO_FATAL_FAILURE(logIn("player1", "secret1"));
    ASSERT_NO_FATAL_FAILURE(enterRoom(relay_->port(), room_.gameId, 0, room_.seats, room_.mode));

    ASSERT_TRUE(bob_.LogInAndEnter("127.0.0.1", server_->gamePort(), "player2", "secret2", room_.gameId));
    bob_.Act(ACTION_ENTER_ROOM, 0);
    ASSERT_TRUE(bob_.Receives(ROOM_SNAPSHOT, testing::kDefaultWaitMs));
    SendSit(0, 0);
    ASSERT_TRUE(testing::WaitUntil([] { return GetOwnRecord().table == 0; }));
    bob_.Act(ACTION_SIT, 0, 1);
    bob_.Act(ACTION_READY, 0, 1);
    ASSERT_TRUE(testing::WaitUntil([&] { return GetSeatHolder(0, 1) == bob_.userId; }));
    DeclareReady();
    ASSERT_TRUE(waitFor("UM_GAME_STARTED"));
    ASSERT_TRUE(bob_.Receives(ROOM_GAME_START, testing::kDefaultWaitMs));
    aliceId_ = GetMyUserId();
  }

  // Cuts the line and waits until the server has noticed (Bob hears that
  // Alice's seat is held) and the hall is trying to reconnect.
  void cutUntilTheServerNotices() {
    relay_->setCut(true);
    auto held = bob_.WaitRecord<RoomSeatHold>(ROOM_SEAT_HOLD);
    ASSERT_TRUE(held) << "the server never held Alice's seat";
    EXPECT_EQ(held->userId, aliceId_);
    EXPECT_GT(held->secondsLeft, 0);
    ASSERT_TRUE(testing::WaitUntil([] { return GetReconnectSecondsLeft() > 0; }))
        << "the hall is not reconnecting";
  }

  // The first byte of each move the game was given, in order.
  std::vector<uint8_t> movesAtGame() {
    pumpGame();
    std::vector<uint8_t> from;
    for (const Bytes& r : gameSeen_)
      if (testing::IdOf(r) == kChessMove) from.push_back(r[32]);
    return from;
  }

  server::RoomConfig room_;
  std::unique_ptr<server::Server> server_;
  std::unique_ptr<UdpRelay> relay_;
  testing::RecordClient bob_;
  int32_t aliceId_ = -1;
};

TEST_F(ResumeE2E, AShortCutResumesTheGameWhereItWas) {
  ASSERT_NO_FATAL_FAILURE(startGame(std::chrono::seconds(60)));
  ASSERT_NO_FATAL_FAILURE(cutUntilTheServerNotices());
  EXPECT_EQ(GetPlace(), PLACE_GAME);  // the hall keeps the game meanwhile

  // Both go on playing while the line is down: Bob's move waits on the
  // server, the game's answer in the hall's mailbox.
  Bytes bobsMove = Move(12, 28);
  bob_.SendRoom(bobsMove.data(), bobsMove.size());
  Bytes gamesMove = Move(52, 36);
  ASSERT_TRUE(gameWriter_.post(gamesMove.data()));
  gameWriter_.flush();

  relay_->setCut(false);
  ASSERT_TRUE(testing::WaitUntil([] { return GetReconnectSecondsLeft() < 0; })) << "the hall never came back";
  EXPECT_EQ(GetPlace(), PLACE_GAME);
  EXPECT_EQ(GetMyUserId(), aliceId_);
  EXPECT_EQ(GetOwnRecord().table, 0);
  auto back = bob_.WaitRecord<RoomSeatHold>(ROOM_SEAT_HOLD);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->secondsLeft, 0);

  // The game's move reaches Bob, Bob's reaches the game, and the game was
  // neither restarted nor called off.
  std::optional<Bytes> got;
  ASSERT_TRUE(testing::WaitUntil([&] {
    gameWriter_.flush();
    return (got = bob_.WaitFor(kChessMove, 5)).has_value();
  })) << "the game's move never reached Bob";
  EXPECT_EQ((*got)[32], 52);
  EXPECT_EQ(As<NetHeader>(*got).userId, aliceId_);
  ASSERT_TRUE(testing::WaitUntil([&] { return gameSaw(kChessMove) == 1; })) << "Bob's move never reached the game";
  EXPECT_EQ(gameSaw(GAME_SETUP, 2), 1u);
  EXPECT_EQ(gameSaw(GAME_SETUP, -1), 0u);
  for (const Bytes& r : bob_.TakeAll()) {
    EXPECT_NE(testing::IdOf(r), static_cast<uint32_t>(ROOM_LEAVE_TABLE));
    EXPECT_NE(testing::IdOf(r), static_cast<uint32_t>(ROOM_GAME_RESULT));
  }

  // And the game goes on both ways.
  Bytes next = Move(11, 27);
  bob_.SendRoom(next.data(), next.size());
  ASSERT_TRUE(testing::WaitUntil([&] { return gameSaw(kChessMove) == 2; }));
}

// Records in the line when it broke: two moves each way go into the dead
// line before either end has noticed (the hall within 2.5 s, the server
// after ENet's five or more), and one more each way while the seat is held.
// After the resume each reaches the other end once and in order.
TEST_F(ResumeE2E, RecordsInTheLineWhenItBrokeArriveOnceAndInOrder) {
  ASSERT_NO_FATAL_FAILURE(startGame(std::chrono::seconds(60), 2500));
  relay_->setCut(true);
  const uint32_t sentBefore = Client().tableCounts().sent;
  for (uint8_t n = 1; n <= 2; ++n) {
    Bytes bobs = Move(n, 0);
    bob_.SendRoom(bobs.data(), bobs.size());
    Bytes games = Move(n, 1);
    ASSERT_TRUE(gameWriter_.post(games.data()));
  }
  // The game's two left the hall into the dead line, not into the wait for
  // a new connection.
  ASSERT_TRUE(testing::WaitUntil([&] {
    gameWriter_.flush();
    return Client().tableCounts().sent == sentBefore + 2;
  })) << "the hall noticed the break before the game's moves went out";
  ASSERT_NO_FATAL_FAILURE(cutUntilTheServerNotices());
  Bytes bobs = Move(3, 0);
  bob_.SendRoom(bobs.data(), bobs.size());
  Bytes games = Move(3, 1);
  ASSERT_TRUE(gameWriter_.post(games.data()));

  relay_->setCut(false);
  ASSERT_TRUE(testing::WaitUntil([] { return GetReconnectSecondsLeft() < 0; })) << "the hall never came back";
  EXPECT_EQ(GetPlace(), PLACE_GAME);
  // A last move each way closes the sequence: anything twice would come before it.
  constexpr uint8_t kLast = 9;
  Bytes bobsLast = Move(kLast, 0);
  bob_.SendRoom(bobsLast.data(), bobsLast.size());
  Bytes gamesLast = Move(kLast, 1);
  ASSERT_TRUE(gameWriter_.post(gamesLast.data()));

  std::vector<uint8_t> atBob;
  ASSERT_TRUE(testing::WaitUntil([&] {
    gameWriter_.flush();
    while (auto r = bob_.WaitFor(kChessMove, 5)) atBob.push_back((*r)[32]);
    return !atBob.empty() && atBob.back() == kLast;
  })) << "the game's last move never reached Bob";
  EXPECT_EQ(atBob, (std::vector<uint8_t>{1, 2, 3, kLast}));
  ASSERT_TRUE(testing::WaitUntil([&] {
    std::vector<uint8_t> m = movesAtGame();
    return !m.empty() && m.back() == kLast;
  })) << "Bob's last move never reached the game";
  EXPECT_EQ(movesAtGame(), (std::vector<uint8_t>{1, 2, 3, kLast}));
  EXPECT_EQ(gameSaw(GAME_SETUP, -1), 0u);
}

TEST_F(ResumeE2E, ACutPastTheHoldCountsAsALeave) {
  ASSERT_NO_FATAL_FAILURE(startGame(std::chrono::milliseconds(300)));
  ASSERT_NO_FATAL_FAILURE(cutUntilTheServerNotices());
  auto leave = bob_.WaitRecord<RoomLeaveTable>(ROOM_LEAVE_TABLE);
  ASSERT_TRUE(leave) << "the hold never ended";

  // Back on the line, the hall is told the seat is gone and gives the game
  // up: the game program is told the game is off, the window that the
  // connection is lost.
  relay_->setCut(false);
  ASSERT_TRUE(waitFor("UM_CONNECTION_LOST"));
  EXPECT_EQ(GetReconnectSecondsLeft(), -1);
  EXPECT_EQ(GetPlace(), PLACE_OUTSIDE);
  ASSERT_TRUE(testing::WaitUntil([&] { return gameSaw(GAME_SETUP, -1) == 1; }));
}

}  // namespace
}  // namespace zanvo::test
