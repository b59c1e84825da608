// Drives the whole server over real ENet on loopback with record clients,
// the way halls do.
#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <thread>

#include "record_client.h"
#include "server_fixture.h"
#include "test_support.h"
#include "zanvo/core/block_records.h"
#include "zanvo/core/chat_records.h"
#include "zanvo/core/seat_hold_records.h"
#include "zanvo/core/table_log.h"
#include "zanvo/server/log.h"
#include "zanvo/server/rating.h"
#include "zanvo/server/server.h"
#include "zanvo/server/web_site.h"

using namespace zanvo;
using namespace zanvo::server;
using zanvo::server::test::ServerTest;
using zanvo::server::test::ProfileChange;
using zanvo::server::test::TempDir;
using zanvo::testing::ChatLoginFor;
using zanvo::testing::RecordClient;


TEST_F(ServerTest, LoginRefusalAndAccountCreation) {
  auto ok = Login("player1", "secret1");
  ASSERT_TRUE(ok);
  EXPECT_EQ(TextOf(ok->nickname), "Alice");
  EXPECT_EQ(ok->vip, 1);
  EXPECT_EQ(ok->country, 5);
  EXPECT_EQ(ok->accountId, AccountId("player1"));
  EXPECT_GT(ok->h.userId, 0);
  EXPECT_EQ(TextOf(ok->echo60).size(), 15u);

  RecordClient c;
  ASSERT_TRUE(c.Connect("127.0.0.1", server->gamePort()));
  RoomLogin l{};
  CopyText(l.user, "player1");
  CopyText(l.password, "wrong");
  c.Send(l, ROOM_LOGIN);
  auto refused = c.WaitRecord<RoomRefused>(ROOM_REFUSED);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->refusedId, uint32_t(ROOM_LOGIN));

  auto create = [&](const char* user, const char* nick) {
    RecordClient a;
    EXPECT_TRUE(a.Connect("127.0.0.1", server->gamePort()));
    RoomCreateAccount r{};
    CopyText(r.user, user);
    CopyText(r.password, "newpass1");
    CopyText(r.nickname, nick);
    r.head = 4;
    r.country = 12;
    a.Send(r, ROOM_CREATE_ACCOUNT);
    return a.WaitRecord<RoomAccountAnswer>(ROOM_ACCOUNT_ANSWER);
  };
  auto made = create("newuser1", "Dave");
  ASSERT_TRUE(made);
  EXPECT_EQ(made->created, 1);
  EXPECT_EQ(made->nameTaken, 0);
  auto again = create("newuser1", "Eve");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->nameTaken, 1);
  auto invalid = create("bad/name", "Eve");
  ASSERT_TRUE(invalid);
  EXPECT_EQ(invalid->created, 0);
  EXPECT_EQ(invalid->nameTaken, 0);
  auto dave = Login("newuser1", "newpass1");
  ASSERT_TRUE(dave);
  EXPECT_EQ(TextOf(dave->nickname), "Dave");
  EXPECT_EQ(dave->icon, 4);

  auto guest = Login("G", "");
  ASSERT_TRUE(guest);
  EXPECT_EQ(guest->accountId, 0);
  EXPECT_EQ(TextOf(guest->nickname).rfind("Guest", 0), 0u);
}

TEST_F(ServerTest, TwoPlayersPlayAGameWithAWatcherChatAndLeave) {
  RecordClient alice, bob, carol;
  RoomSnapshot snap;
  ASSERT_TRUE(Enter(alice, "player1", "secret1", 2));
  ASSERT_TRUE(Enter(bob, "player2", "secret2", 2, &snap));
  EXPECT_EQ(snap.count, 2);
  EXPECT_EQ(PlayerFromWire(snap.players[0]).userId, bob.userId);
  auto joined = alice.WaitRecord<RoomPlayerJoined>(ROOM_PLAYER_JOINED);
  ASSERT_TRUE(joined);
  PLAYERINFO jb = PlayerFromWire(joined->player);
  EXPECT_EQ(TextOf(jb.name), "Bob");
  EXPECT_EQ(jb.accountId, AccountId("player2"));
  ASSERT_TRUE(Enter(carol, "player3", "secret3", 2));

  // Both sit at table 5.
  Act(alice, ACTION_SIT, 5, 0);
  Act(bob, ACTION_SIT, 5, 1);
  for (RecordClient* c : {&alice, &bob, &carol}) {
    int sits = 0;
    for (int i = 0; i < 2; ++i) {
      auto a = c->WaitRecord<RoomAction>(ROOM_ACTION);
      ASSERT_TRUE(a);
      sits += a->code == ACTION_SIT && a->arg == 5;
    }
    EXPECT_EQ(sits, 2);
  }
  Act(carol, ACTION_WATCH, 5);
  Act(alice, ACTION_READY, 5);
  Act(bob, ACTION_READY, 5);
  auto ga = alice.WaitRecord<RoomGameStart>(ROOM_GAME_START);
  auto gb = bob.WaitRecord<RoomGameStart>(ROOM_GAME_START);
  auto gc = carol.WaitRecord<RoomGameStart>(ROOM_GAME_START);
  ASSERT_TRUE(ga && gb && gc);
  EXPECT_EQ(ga->designated, gb->designated);
  EXPECT_EQ(gc->designated, -1);
  auto ts = carol.WaitRecord<RoomTableState>(ROOM_TABLE_STATE);
  ASSERT_TRUE(ts);
  EXPECT_EQ(ts->table, 5);
  EXPECT_EQ(ts->flag, 1);

  // A chess move from Alice reaches Bob and the watcher, with her id.
  uint8_t move[92] = {};
  uint32_t moveId = 4501;
  std::memcpy(move, &moveId, 4);
  move[32] = 12;
  move[36] = 28;
  alice.SendRoom(move, sizeof move);
  for (RecordClient* c : {&bob, &carol}) {
    auto m = c->WaitFor(4501);
    ASSERT_TRUE(m);
    ASSERT_EQ(m->size(), sizeof move);
    EXPECT_EQ((*m)[32], 12);
    NetHeader h;
    std::memcpy(&h, m->data(), sizeof h);
    EXPECT_EQ(h.userId, alice.userId);
  }

  // Both report that Alice won; the result reaches the room and the
  // server's own rating changes are stored.
  RoomGameResult r{};
  r.count = 2;
  r.factor = 1.0f;
  r.userIds[0] = alice.userId;
  r.changes[0] = 9.5f;
  r.outcomes[0] = 1;
  r.userIds[1] = bob.userId;
  r.changes[1] = -9.5f;
  r.outcomes[1] = 255;
  alice.Send(r, ROOM_GAME_RESULT);
  bob.Send(r, ROOM_GAME_RESULT);
  for (RecordClient* c : {&alice, &bob, &carol}) {
    auto got = c->WaitRecord<RoomGameResult>(ROOM_GAME_RESULT);
    ASSERT_TRUE(got);
    EXPECT_FLOAT_EQ(got->changes[0], kRatingK / 2);
  }
  // The result came after the move: a copy of her own move would be queued.
  EXPECT_FALSE(alice.Receives(4501, 0));
  GameStats sa = server->store().Stats(AccountId("player1"), 1);
  GameStats sb = server->store().Stats(AccountId("player2"), 1);
  EXPECT_FLOAT_EQ(sa.rating, 1500.0f + kRatingK / 2);
  EXPECT_EQ(sa.wins, 1);
  EXPECT_FLOAT_EQ(sb.rating, 1500.0f - kRatingK / 2);
  EXPECT_EQ(sb.losses, 1);

  // Room chat from the premium account, table chat from the free one.
  RoomChat line{};
  line.scope = 0;
  line.target = -1;
  CopyText(line.text, "Alice: well played");
  alice.Send(line, ROOM_CHAT);
  for (RecordClient* c : {&alice, &bob, &carol}) {
    auto got = c->WaitRecord<RoomChat>(ROOM_CHAT);
    ASSERT_TRUE(got);
    EXPECT_EQ(TextOf(got->text), "Alice: well played");
  }
  CopyText(line.text, "Bob: to the room");
  bob.Send(line, ROOM_CHAT);  // free account in the room: nobody hears it
  // The table line after it is the marker: it must be the first line Alice gets.
  line.scope = 1;
  line.target = alice.userId;
  CopyText(line.text, "Bob: to the table");
  bob.Send(line, ROOM_CHAT);
  auto tableLine = alice.WaitRecord<RoomChat>(ROOM_CHAT);
  ASSERT_TRUE(tableLine);
  EXPECT_EQ(TextOf(tableLine->text), "Bob: to the table");

  // Keep-alive echo.
  RoomKeepAlive k{};
  k.sampling = 1;
  bob.Send(k, ROOM_KEEPALIVE);
  EXPECT_TRUE(bob.Receives(ROOM_KEEPALIVE, zanvo::testing::kDefaultWaitMs));

  // The lobby counts the three players in room 2.
  RecordClient lobby;
  ASSERT_TRUE(lobby.Connect("127.0.0.1", server->lobbyPort()));
  RoomCountsRequest q{};
  q.h.id = ROOM_COUNTS_REQUEST;
  q.h.size = kCountsRequestSizeField;  // the hall's size field says 48 for 40 bytes
  lobby.SendRoom(&q, sizeof q);
  auto counts = lobby.WaitFor(ROOM_COUNTS);
  ASSERT_TRUE(counts);
  ASSERT_EQ(counts->size(), sizeof(RoomCountsHead) + 3 * 4);
  int32_t n, c2;
  std::memcpy(&n, counts->data() + 32, 4);
  std::memcpy(&c2, counts->data() + 36 + 8, 4);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(c2, 3);

  // Bob leaves the room: everyone sees him go, he gets his own echo.
  Act(bob, ACTION_LEAVE_ROOM, 2);
  for (RecordClient* c : {&alice, &bob}) {
    bool seen = false;
    while (auto a = c->WaitRecord<RoomAction>(ROOM_ACTION, 2000)) {
      if (a->code == ACTION_LEAVE_ROOM && a->actor == bob.userId) {
        seen = true;
        break;
      }
    }
    EXPECT_TRUE(seen);
  }
  // Carol quits the server; her connection is closed.
  RoomQuit quit{};
  carol.Send(quit, ROOM_QUIT);
  EXPECT_TRUE(carol.WaitClosed());
  EXPECT_EQ(alice.duplicates, 0);  // no two records in a row with one sequence number
}

TEST_F(ServerTest, RecordsFailingTheChecksAreDroppedNotTrusted) {
  RecordClient c;
  ASSERT_TRUE(c.Connect("127.0.0.1", server->gamePort()));
  RoomLogin l{};
  l.h.id = ROOM_LOGIN;
  l.h.size = sizeof l;
  CopyText(l.user, "G");
  l.h.token = 0xdeadbeef;  // not masked with the shared mask
  c.SendRaw(&l, sizeof l);
  c.SendRaw(&l, 16);
  for (int i = 0; i < 250 && server->counters().badToken + server->counters().tooShort < 2; ++i) c.Pump(20);
  EXPECT_EQ(server->counters().badToken, 1u);
  EXPECT_EQ(server->counters().tooShort, 1u);
  // A proper login of another account is the marker: the first answer must
  // be its own, none came for the refused one before it.
  RoomLogin bob{};
  CopyText(bob.user, "player2");
  CopyText(bob.password, "secret2");
  c.Send(bob, ROOM_LOGIN);
  auto first = c.WaitRecord<RoomLoginOk>(ROOM_LOGIN_OK, zanvo::testing::kDefaultWaitMs);
  ASSERT_TRUE(first);
  EXPECT_STREQ(first->nickname, "Bob");
  // The refused login itself, properly stamped, gets in.
  RecordClient again;
  ASSERT_TRUE(again.Connect("127.0.0.1", server->gamePort()));
  again.Send(l, ROOM_LOGIN);
  EXPECT_TRUE(again.Receives(ROOM_LOGIN_OK, zanvo::testing::kDefaultWaitMs));
}

TEST_F(ServerTest, ChatPresenceMessagesAndFriendRequests) {
  // Chat sessions are opened only for accounts that logged in from here.
  auto aliceLogin = Login("player1", "secret1");
  ASSERT_TRUE(aliceLogin);
  auto bobLogin = Login("player2", "secret2");
  ASSERT_TRUE(bobLogin);
  const std::string aliceKey(TextOf(aliceLogin->echo60)), bobKey(TextOf(bobLogin->echo60));
  int32_t aliceId = AccountId("player1"), bobId = AccountId("player2"), carolId = AccountId("player3");
  auto chatLogin = [&](RecordClient& c, int32_t id, std::string_view key = {}) {
    EXPECT_TRUE(c.Connect("127.0.0.1", server->chatPort()));
    ChatLogin l = ChatLoginFor(id, key);
    c.SendChat(&l, sizeof l);
  };
  auto friendList = [](RecordClient& c) -> std::pair<ChatFriendListHead, std::vector<NetFriendInfo>> {
    auto b = c.WaitFor(CHAT_FRIEND_LIST);
    EXPECT_TRUE(b);
    ChatFriendListHead h{};
    std::vector<NetFriendInfo> f;
    if (!b || b->size() < sizeof h) return {h, f};
    std::memcpy(&h, b->data(), sizeof h);
    EXPECT_EQ(b->size(), ChatFriendListSize(h.count));
    f.resize(static_cast<size_t>(h.count));
    if (!f.empty()) std::memcpy(f.data(), b->data() + sizeof h, f.size() * sizeof(NetFriendInfo));
    return {h, f};
  };

  RecordClient carol;
  chatLogin(carol, carolId);  // never logged in: closed
  EXPECT_TRUE(carol.Receives(CHAT_CLOSE, zanvo::testing::kDefaultWaitMs));
  EXPECT_TRUE(carol.WaitClosed());

  RecordClient alice, bob;
  chatLogin(alice, aliceId, aliceKey);
  auto [ah, af] = friendList(alice);
  EXPECT_EQ(ah.count, 0);
  EXPECT_EQ(TextOf(ah.nickname), "Alice");
  EXPECT_EQ(ah.avatar, 1);
  EXPECT_GT(ah.h.userId, 0);  // the session id
  chatLogin(bob, bobId, bobKey);
  friendList(bob);

  // Alice asks Bob; the request reaches Bob described by the server.
  ChatFriendRequest req{};
  req.h.id = CHAT_FRIEND_REQUEST;
  req.ownId = aliceId;
  CopyText(req.info.name, "Mallory");  // what she claims does not matter
  req.info.userId = bobId;
  alice.SendChat(&req, sizeof req);
  auto gotReq = bob.WaitFor(CHAT_FRIEND_REQUEST);
  ASSERT_TRUE(gotReq);
  ChatFriendRequest rq;
  std::memcpy(&rq, gotReq->data(), sizeof rq);
  EXPECT_EQ(rq.info.userId, aliceId);
  EXPECT_EQ(TextOf(rq.info.name), "Alice");

  // Both add each other.
  auto add = [&](RecordClient& c, int32_t self, int32_t other) {
    ChatFriendSet s{};
    s.h.id = CHAT_FRIEND_SET;
    s.ownId = self;
    s.otherId = other;
    s.add = 1;
    c.SendChat(&s, sizeof s);
    auto b = c.WaitFor(CHAT_FRIEND_SET);
    ChatFriendSet got{};
    EXPECT_TRUE(b);
    if (b) std::memcpy(&got, b->data(), sizeof got);
    return got;
  };
  ChatFriendSet bobAdds = add(bob, bobId, aliceId);
  EXPECT_EQ(bobAdds.add, 1);
  EXPECT_EQ(bobAdds.otherId, aliceId);
  EXPECT_EQ(TextOf(bobAdds.nickname), "Alice");
  EXPECT_EQ(bobAdds.online, 1);
  add(alice, aliceId, bobId);

  // A private message from Bob arrives with his id.
  ChatMessage m{};
  m.h.id = CHAT_MESSAGE;
  CopyText(m.text, "hello Alice");
  m.ownId = bobId;
  m.recipientId = aliceId;
  bob.SendChat(&m, sizeof m);
  auto gotMsg = alice.WaitFor(CHAT_MESSAGE);
  ASSERT_TRUE(gotMsg);
  ChatMessage gm;
  std::memcpy(&gm, gotMsg->data(), sizeof gm);
  EXPECT_EQ(gm.senderId, bobId);
  EXPECT_STREQ(gm.text, "hello Alice");

  // Bob goes and comes back: Alice, who lists him, is told both times.
  bob.Disconnect();
  auto off = alice.WaitFor(CHAT_OFFLINE);
  ASSERT_TRUE(off);
  int32_t who;
  std::memcpy(&who, off->data() + 28, 4);
  EXPECT_EQ(who, bobId);
  RecordClient bob2;
  chatLogin(bob2, bobId, bobKey);
  auto [bh, bf] = friendList(bob2);
  ASSERT_EQ(bh.count, 1);
  EXPECT_EQ(bf[0].userId, aliceId);
  EXPECT_EQ(bf[0].online, 1);
  auto on = alice.WaitFor(CHAT_FRIEND_ONLINE);
  ASSERT_TRUE(on);
  std::memcpy(&who, on->data() + 48, 4);
  EXPECT_EQ(who, bobId);

  // A second login without her login's key, from her address, is refused ...
  RecordClient claim;
  chatLogin(claim, aliceId);
  EXPECT_TRUE(claim.Receives(CHAT_CLOSE, zanvo::testing::kDefaultWaitMs));
  EXPECT_FALSE(alice.Receives(CHAT_CLOSE, 200));  // sent in the same turn as claim's, had it been
  // ... one with her login's key does: the first session is told to close.
  RecordClient alice2;
  chatLogin(alice2, aliceId, aliceKey);
  friendList(alice2);
  EXPECT_TRUE(alice.Receives(CHAT_CLOSE, zanvo::testing::kDefaultWaitMs));
  // A message from her new session is the marker: an offline notice for
  // the closed one would have reached Bob before it.
  ChatMessage hi{};
  hi.h.id = CHAT_MESSAGE;
  CopyText(hi.text, "still here");
  hi.ownId = aliceId;
  hi.recipientId = bobId;
  alice2.SendChat(&hi, sizeof hi);
  ASSERT_TRUE(bob2.WaitFor(CHAT_MESSAGE));
  EXPECT_FALSE(bob2.Receives(CHAT_OFFLINE, 0));  // she never went offline
}

TEST_F(ServerTest, BlockedPlayersPrivateMessagesAndFriendRequestsNeverArrive) {
  auto aliceLogin = Login("player1", "secret1");
  ASSERT_TRUE(aliceLogin);
  auto bobLogin = Login("player2", "secret2");
  ASSERT_TRUE(bobLogin);
  int32_t aliceId = AccountId("player1"), bobId = AccountId("player2");
  auto chatLogin = [&](RecordClient& c, int32_t id) {
    ASSERT_TRUE(OpenChat(c, id, TextOf((id == aliceId ? aliceLogin : bobLogin)->echo60)));
  };
  auto blockList = [](RecordClient& c) {
    std::vector<std::pair<int32_t, std::string>> out;
    auto b = c.WaitFor(CHAT_BLOCK_LIST);
    EXPECT_TRUE(b);
    if (!b || b->size() < sizeof(ChatBlockListHead)) return out;
    ChatBlockListHead h;
    std::memcpy(&h, b->data(), sizeof h);
    EXPECT_EQ(b->size(), ChatBlockListSize(h.count));
    for (int i = 0; i < h.count && ChatBlockListSize(i + 1) <= b->size(); ++i) {
      ChatBlockEntry e;
      std::memcpy(&e, b->data() + ChatBlockListSize(i), sizeof e);
      out.emplace_back(e.accountId, std::string(TextOf(e.nickname)));
    }
    return out;
  };
  auto setBlock = [](RecordClient& c, int32_t other, bool block) {
    ChatBlockSet s{};
    s.h.id = CHAT_BLOCK_SET;
    s.otherId = other;
    s.block = block ? 1 : 0;
    c.SendChat(&s, sizeof s);
  };
  auto addFriend = [](RecordClient& c, int32_t self, int32_t other) {
    ChatFriendSet s{};
    s.h.id = CHAT_FRIEND_SET;
    s.ownId = self;
    s.otherId = other;
    s.add = 1;
    c.SendChat(&s, sizeof s);
    EXPECT_TRUE(c.WaitFor(CHAT_FRIEND_SET));
  };
  auto message = [](RecordClient& c, int32_t self, int32_t to, const char* text) {
    ChatMessage m{};
    m.h.id = CHAT_MESSAGE;
    CopyText(m.text, text);
    m.ownId = self;
    m.recipientId = to;
    c.SendChat(&m, sizeof m);
  };
  auto request = [](RecordClient& c, int32_t self, int32_t asked) {
    ChatFriendRequest r{};
    r.h.id = CHAT_FRIEND_REQUEST;
    r.ownId = self;
    r.info.userId = asked;
    c.SendChat(&r, sizeof r);
  };

  RecordClient alice, bob;
  chatLogin(alice, aliceId);
  EXPECT_TRUE(blockList(alice).empty());
  chatLogin(bob, bobId);
  addFriend(bob, bobId, aliceId);
  addFriend(alice, aliceId, bobId);

  // Alice blocks Bob; the server confirms with his name.
  setBlock(alice, bobId, true);
  auto done = alice.WaitRecord<ChatBlockSet>(CHAT_BLOCK_SET);
  ASSERT_TRUE(done);
  EXPECT_EQ(done->otherId, bobId);
  EXPECT_EQ(done->block, 1);
  EXPECT_EQ(TextOf(done->nickname), "Bob");

  // Bob's message and friend request go nowhere. His going offline, which
  // Alice hears of on the same channel, is the marker that both were served.
  message(bob, bobId, aliceId, "can you hear me");
  request(bob, bobId, aliceId);
  bob.Disconnect();
  ASSERT_TRUE(alice.WaitFor(CHAT_OFFLINE));
  EXPECT_FALSE(alice.Receives(CHAT_MESSAGE, 0));
  EXPECT_FALSE(alice.Receives(CHAT_FRIEND_REQUEST, 0));
  // Blocking is one-way: Alice still reaches Bob.
  RecordClient bob2;
  chatLogin(bob2, bobId);
  message(alice, aliceId, bobId, "one way");
  EXPECT_TRUE(bob2.WaitFor(CHAT_MESSAGE));

  // The list follows Alice to her next login; refused changes are not confirmed.
  RecordClient alice2;
  chatLogin(alice2, aliceId);
  EXPECT_EQ(blockList(alice2), (std::vector<std::pair<int32_t, std::string>>{{bobId, "Bob"}}));
  setBlock(alice2, aliceId, true);   // herself
  setBlock(alice2, 999999, true);    // no such account
  setBlock(alice2, AccountId("player3"), false);  // not blocked
  setBlock(alice2, bobId, false);
  auto undone = alice2.WaitRecord<ChatBlockSet>(CHAT_BLOCK_SET);
  ASSERT_TRUE(undone);
  EXPECT_EQ(undone->otherId, bobId);  // the first answer is the last request's
  EXPECT_EQ(undone->block, 0);
  EXPECT_TRUE(server->store().Blocked(aliceId).empty());
  message(bob2, bobId, aliceId, "heard again");
  EXPECT_TRUE(alice2.WaitFor(CHAT_MESSAGE));
}

TEST_F(ServerTest, ProfileChangeNeedsTheLogin) {
  auto send = [&](uint16_t port, const char* pw, const char* nick) {
    RecordClient c;
    ASSERT_TRUE(c.Connect("127.0.0.1", port));
    RoomProfileChange p = ProfileChange("player3", pw, nick, 9, 44);
    c.Send(p, ROOM_PROFILE_CHANGE);
    c.Pump(50);
  };
  auto nickname = [&] { return server->store().FindByUser("player3")->nickname; };
  auto waitFor = [&](const std::string& want) {
    // A password check can take seconds on a busy machine.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(zanvo::testing::kDefaultWaitMs);
    while (nickname() != want && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return nickname();
  };
  uint64_t refused = server->counters().notAllowed;
  send(server->lobbyPort(), "wrong", "Mallory");
  auto refusedNow = [&] {
    for (int i = 0; i < 250 && server->counters().notAllowed == refused; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return server->counters().notAllowed - refused;
  };
  ASSERT_EQ(refusedNow(), 1u);  // its check has run
  EXPECT_EQ(nickname(), "Carol");
  send(server->lobbyPort(), "secret3", "Caroline");
  EXPECT_EQ(waitFor("Caroline"), "Caroline");
  EXPECT_EQ(server->store().FindByUser("player3")->country, 44);
  // The hall sends it to the login server's address too.
  send(server->gamePort(), "secret3", "Carrie");
  EXPECT_EQ(waitFor("Carrie"), "Carrie");
}

TEST_F(ServerTest, WebSiteServesTheCatalogueAndTakesAvatarsFromPremiumAccounts) {
  {
    std::ofstream f(server->config().site / "zanvo" / "G15.dat");
    f << "1.12\n0\n8\n65\n46\n";
  }
  httplib::Client web("127.0.0.1", server->httpPort());
  auto cat = web.Get("/zanvo/G15.dat");
  ASSERT_TRUE(cat);
  EXPECT_EQ(cat->status, 200);
  EXPECT_EQ(cat->body.rfind("1.12", 0), 0u);
  auto form = web.Get("/zanvo/up.asp?username=player1&guid=1");
  ASSERT_TRUE(form);
  EXPECT_EQ(form->status, 200);
  EXPECT_NE(form->body.find("player1"), std::string::npos);
  EXPECT_EQ(web.Get("/../zanvo.db")->status, 404);

  std::string bmp = zanvo::server::test::MakeAvatarBmp(0x33);
  auto upload = [&](const char* user, const char* pw, const std::string& data) {
    httplib::MultipartFormDataItems items = {
        {"username", user, "", ""}, {"password", pw, "", ""}, {"file", data, "a.bmp", "image/bmp"}};
    auto res = web.Post("/zanvo/up.asp", items);
    return res ? res->status : -1;
  };
  EXPECT_EQ(upload("player1", "wrong", bmp), 403);
  EXPECT_EQ(server->counters().wrongPassword, 1u);
  EXPECT_EQ(upload("player2", "secret2", bmp), 403);  // free account
  EXPECT_EQ(upload("player1", "secret1", bmp.substr(0, 1000)), 400);
  EXPECT_EQ(upload("player1", "secret1", bmp), 200);
  auto got = web.Get("/" + std::string(kAvatarFolder) + "/" + std::to_string(AccountId("player1")) + ".bmp");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->status, 200);
  EXPECT_EQ(got->body, bmp);
}

namespace {

// Two players in a running game at table 5 of room 2, and what reached them.
class RunningGame : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    ASSERT_TRUE(Enter(alice, "player1", "secret1", 2));
    ASSERT_TRUE(Enter(bob, "player2", "secret2", 2));
    Act(alice, ACTION_SIT, 5, 0);
    Act(bob, ACTION_SIT, 5, 1);
    Act(alice, ACTION_READY, 5);
    Act(bob, ACTION_READY, 5);
    ASSERT_TRUE(alice.WaitRecord<RoomGameStart>(ROOM_GAME_START));
    ASSERT_TRUE(bob.WaitRecord<RoomGameStart>(ROOM_GAME_START));
  }
  // A result as a game sends it: the first entry wins, the second loses.
  RoomGameResult WinFor(int32_t winner, int32_t loser) {
    RoomGameResult r{};
    r.count = 2;
    r.factor = 1.0f;
    r.userIds[0] = winner;
    r.changes[0] = 12.0f;
    r.outcomes[0] = 1;
    r.userIds[1] = loser;
    r.changes[1] = -12.0f;
    r.outcomes[1] = 255;
    return r;
  }
  // The keep-alive echo comes after everything the server did with what the
  // client sent before it.
  bool Settled(RecordClient& c) {
    RoomKeepAlive k{};
    c.Send(k, ROOM_KEEPALIVE);
    return c.Receives(ROOM_KEEPALIVE, zanvo::testing::kDefaultWaitMs);
  }
  GameStats Stats(const char* user) { return server->store().Stats(AccountId(user), 1); }

  RecordClient alice, bob;
};

}  // namespace

// A player who drops or leaves in the middle of a game: the opponent's game
// is told, the room sees him go, the table is no longer in play, and the
// leaver gains nothing from the result that follows.
TEST_F(RunningGame, OpponentSeesTheLeaverGoAndTheLeaverGainsNothing) {
  GameStats aliceBefore = Stats("player1"), bobBefore = Stats("player2");
  int32_t bobId = bob.userId;
  bob.Disconnect();

  auto leave = alice.WaitRecord<RoomLeaveTable>(ROOM_LEAVE_TABLE);
  ASSERT_TRUE(leave) << "the opponent's game was not told";
  EXPECT_EQ(leave->mode, 1);
  bool dropped = false;
  while (auto a = alice.WaitRecord<RoomAction>(ROOM_ACTION, 3000)) {
    if (a->code == ACTION_DROPPED && a->actor == bobId) {
      dropped = true;
      break;
    }
  }
  EXPECT_TRUE(dropped) << "the room did not see him go";

  // Alice's game claims the win the leaver left behind.
  RoomGameResult r = WinFor(alice.userId, bobId);
  alice.Send(r, ROOM_GAME_RESULT);
  ASSERT_TRUE(Settled(alice));
  GameStats aliceAfter = Stats("player1"), bobAfter = Stats("player2");
  EXPECT_GE(aliceAfter.rating, aliceBefore.rating);
  EXPECT_EQ(aliceAfter.losses, aliceBefore.losses);
  EXPECT_LE(bobAfter.rating, bobBefore.rating);
  EXPECT_EQ(bobAfter.wins, bobBefore.wins);

  // The table is free for a new game.
  RecordClient carol;
  ASSERT_TRUE(Enter(carol, "player3", "secret3", 2));
  Act(carol, ACTION_SIT, 5, 1);
  Act(carol, ACTION_READY, 5);
  Act(alice, ACTION_READY, 5);
  EXPECT_TRUE(carol.WaitRecord<RoomGameStart>(ROOM_GAME_START));
}

// A player whose connection drops in the middle of a game: the room hears
// that his seat is held, his hall logs in again within the hold, asks for
// the seat and gets his user id and game back, and the game's records flow
// again.
class HeldGame : public RunningGame {
 protected:
  std::chrono::milliseconds SeatHold() override { return std::chrono::seconds(60); }
  // The log's bounds are what is tried here: the relay budget, which keeps
  // them far off in a game, would refuse the large records first.
  void Configure(ServerConfig& cfg) override {
    cfg.relayRecordsPerSecond = 10000;
    cfg.relayBytesPerSecond = 1 << 20;
  }
};

TEST_F(HeldGame, ADroppedPlayerComesBackToHisSeatAndGame) {
  int32_t bobId = bob.userId;
  bob.Disconnect();
  auto held = alice.WaitRecord<RoomSeatHold>(ROOM_SEAT_HOLD);
  ASSERT_TRUE(held);
  EXPECT_EQ(held->userId, bobId);
  EXPECT_EQ(held->secondsLeft, 60);

  // Bob's hall logs in again, asks for the held seat and enters the room.
  RecordClient bob2;
  ASSERT_TRUE(EnterServer(bob2, "player2", "secret2"));
  EXPECT_NE(bob2.userId, bobId);
  RoomResume resume{};
  bob2.Send(resume, ROOM_RESUME);
  auto welcome = bob2.WaitRecord<RoomWelcome>(ROOM_WELCOME);
  ASSERT_TRUE(welcome);
  EXPECT_EQ(welcome->h.userId, bobId);
  Act(bob2, ACTION_ENTER_ROOM, 2);
  auto s = bob2.WaitFor(ROOM_SNAPSHOT);
  ASSERT_TRUE(s && s->size() == sizeof(RoomSnapshot));
  RoomSnapshot snap;
  std::memcpy(&snap, s->data(), sizeof snap);
  PLAYERINFO own = PlayerFromWire(snap.players[0]);
  EXPECT_EQ(own.userId, bobId);
  EXPECT_EQ(own.table, 5);
  EXPECT_EQ(own.seat, 1);
  EXPECT_EQ(snap.inPlay[5], 1);
  ASSERT_TRUE(bob2.WaitRecord<RoomGameStart>(ROOM_GAME_START)) << "the hall was not told to go on with the game";
  auto back = alice.WaitRecord<RoomSeatHold>(ROOM_SEAT_HOLD);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->userId, bobId);
  EXPECT_EQ(back->secondsLeft, 0);

  // The game's records reach him again, and his reach Alice.
  std::vector<uint8_t> move(sizeof(NetHeader) + 8, 0);
  auto* h = reinterpret_cast<NetHeader*>(move.data());
  h->id = 4600;
  h->size = static_cast<uint32_t>(move.size());
  alice.SendRoom(move.data(), move.size());
  EXPECT_TRUE(bob2.Receives(4600, zanvo::testing::kDefaultWaitMs));
  bob2.SendRoom(move.data(), move.size());
  EXPECT_TRUE(alice.Receives(4600, zanvo::testing::kDefaultWaitMs));
  // Nobody saw him leave, and Alice's game was never told he left.
  for (const auto& b : alice.TakeAll()) {
    RoomAction a{};
    if (b.size() < sizeof a.h) continue;
    std::memcpy(&a, b.data(), std::min(b.size(), sizeof a));
    EXPECT_NE(a.h.id, static_cast<uint32_t>(ROOM_LEAVE_TABLE));
    EXPECT_NE(a.h.id, static_cast<uint32_t>(ROOM_GAME_RESULT));
    if (a.h.id == ROOM_ACTION) {
      EXPECT_FALSE(a.actor == bobId && (a.code == ACTION_DROPPED || a.code == ACTION_STAND));
    }
  }
}

TEST_F(HeldGame, AHallThatEntersWithoutAskingGivesTheSeatUp) {
  int32_t bobId = bob.userId;
  bob.Disconnect();
  ASSERT_TRUE(alice.WaitRecord<RoomSeatHold>(ROOM_SEAT_HOLD));
  // A hall that cannot go on with a game enters the room as before: the
  // game is lost as a drop always lost it, not left hanging.
  RecordClient bob2;
  RoomSnapshot snap{};
  ASSERT_TRUE(Enter(bob2, "player2", "secret2", 2, &snap));
  EXPECT_NE(bob2.userId, bobId);
  EXPECT_EQ(PlayerFromWire(snap.players[0]).table, -1);
  auto leave = alice.WaitRecord<RoomLeaveTable>(ROOM_LEAVE_TABLE);
  ASSERT_TRUE(leave);
}

TEST_F(RunningGame, ADropThatOutlastsTheHoldCountsAsALeave) {
  int32_t bobId = bob.userId;
  bob.Disconnect();
  auto held = alice.WaitRecord<RoomSeatHold>(ROOM_SEAT_HOLD);
  ASSERT_TRUE(held);
  EXPECT_EQ(held->userId, bobId);
  EXPECT_EQ(held->secondsLeft, 1);  // the fixture's 300 ms, rounded up
  // Past the hold the leave is the one a drop always was.
  auto leave = alice.WaitRecord<RoomLeaveTable>(ROOM_LEAVE_TABLE);
  ASSERT_TRUE(leave);
  EXPECT_EQ(leave->mode, 1);
  // Asking for the seat afterwards is refused; the hall enters afresh.
  RecordClient bob2;
  ASSERT_TRUE(EnterServer(bob2, "player2", "secret2"));
  RoomResume resume{};
  bob2.Send(resume, ROOM_RESUME);
  auto refused = bob2.WaitRecord<RoomRefused>(ROOM_REFUSED);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->refusedId, static_cast<uint32_t>(ROOM_RESUME));
}

namespace {

// Pairs of players on a server that holds seats, each in a game of its own
// at a table of room 2, and the records a broken line lost between them.
class ResumedGame : public ServerTest {
 protected:
  std::chrono::milliseconds SeatHold() override { return std::chrono::seconds(60); }
  // The log's bounds are what is tried here: the relay budget, which keeps
  // them far off in a game, would refuse the large records first.
  void Configure(ServerConfig& cfg) override {
    cfg.relayRecordsPerSecond = 10000;
    cfg.relayBytesPerSecond = 1 << 20;
  }

  static constexpr uint32_t kGameRecord = 4600;  // the games' own: relayed unread
  static constexpr int32_t kMarker = 99;         // comes last; nothing may follow it
  // A game record numbered `n`.
  static void SendGame(RecordClient& c, int32_t n, size_t size = 40) {
    zanvo::testing::Bytes b = zanvo::testing::ChessMessage(kGameRecord, size, {n});
    c.SendRoom(b.data(), b.size());
  }
  // The numbers of the next game records that reach `c`, up to the marker
  // or `most` of them.
  static std::vector<int32_t> GameNumbers(RecordClient& c, size_t most = SIZE_MAX) {
    std::vector<int32_t> got;
    while (got.size() < most && (got.empty() || got.back() != kMarker)) {
      auto r = c.WaitFor(kGameRecord);
      if (!r) break;
      int32_t n = 0;
      std::memcpy(&n, r->data() + sizeof(NetHeader), sizeof n);
      got.push_back(n);
    }
    return got;
  }

  // Two new accounts, logged in and playing at `table`.
  void StartGame(RecordClient& a, RecordClient& b, int table) {
    const std::string an = "a" + std::to_string(table), bn = "b" + std::to_string(table);
    ASSERT_EQ(server->store().Create(an, "pw", an, 1, 5, false), CreateResult::Created);
    ASSERT_EQ(server->store().Create(bn, "pw", bn, 1, 5, false), CreateResult::Created);
    ASSERT_TRUE(Enter(a, an.c_str(), "pw", 2));
    ASSERT_TRUE(Enter(b, bn.c_str(), "pw", 2));
    Act(a, ACTION_SIT, table, 0);
    Act(b, ACTION_SIT, table, 1);
    Act(a, ACTION_READY, table);
    Act(b, ACTION_READY, table);
    ASSERT_TRUE(a.WaitRecord<RoomGameStart>(ROOM_GAME_START));
    ASSERT_TRUE(b.WaitRecord<RoomGameStart>(ROOM_GAME_START));
  }
  // A and B play at `table`, each sends game records 1..3 and all arrive;
  // then B's line breaks and A hears that B's seat is held.
  void PlayThreeThenDrop(RecordClient& a, RecordClient& b, int table) {
    ASSERT_NO_FATAL_FAILURE(StartGame(a, b, table));
    for (int32_t i = 1; i <= 3; ++i) {
      SendGame(a, i);
      SendGame(b, i);
    }
    ASSERT_EQ(GameNumbers(b, 3), (std::vector<int32_t>{1, 2, 3}));
    ASSERT_EQ(GameNumbers(a, 3), (std::vector<int32_t>{1, 2, 3}));
    const int32_t bId = b.userId;
    b.Disconnect();
    auto held = a.WaitRecord<RoomSeatHold>(ROOM_SEAT_HOLD);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->userId, bId);
  }
  // B's hall back on the server with its account's ticket, asking for the
  // seat with a request of `length` bytes saying these counts.
  void AskBack(RecordClient& b2, int table, uint32_t received, uint32_t sent, uint32_t keptFrom,
               size_t length = sizeof(RoomResume)) {
    const std::string bn = "b" + std::to_string(table);
    ASSERT_TRUE(EnterServer(b2, bn.c_str(), "pw"));
    RoomResume ask{};
    ask.h.id = ROOM_RESUME;
    ask.h.size = static_cast<uint32_t>(length);
    ask.received = received;
    ask.sent = sent;
    ask.keptFrom = keptFrom;
    b2.SendRoom(&ask, length);
  }
};

}  // namespace

// Both sent three game records before B's line broke and A a fourth while
// B's seat was held. B's hall says which of the server's records it has
// and which of its own it still keeps; each end sends again what the other
// lacks, after the game start and before anything new, each record once. A
// hall of the first version (no counts) gets what came in the hold.
TEST_F(ResumedGame, EachEndSendsAgainWhatTheOtherLacksOnceAndInOrder) {
  struct Row {
    const char* name;
    int table;
    size_t askSize;
    uint32_t received, sent;  // what B's hall says
    bool answered;
    int32_t resent;  // the record B's hall sends again (0: none)
    std::vector<int32_t> toB, toA;
  };
  const Row rows[] = {
      // A's 2 and 3 died in the line, and so did B's 4.
      {"counts", 10, sizeof(RoomResume), 1, 4, true, 4, {2, 3, 4, kMarker}, {4, kMarker}},
      {"first version", 11, kRoomResumeFirstSize, 0, 0, false, 0, {4, kMarker}, {kMarker}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RecordClient a, b, b2;
    ASSERT_NO_FATAL_FAILURE(PlayThreeThenDrop(a, b, row.table));
    SendGame(a, 4);
    ASSERT_NO_FATAL_FAILURE(AskBack(b2, row.table, row.received, row.sent, 0, row.askSize));
    ASSERT_TRUE(b2.WaitRecord<RoomWelcome>(ROOM_WELCOME));
    auto answer = b2.WaitRecord<RoomResume>(ROOM_RESUME, 0);  // it comes before the welcome
    ASSERT_EQ(answer.has_value(), row.answered);
    if (answer) {
      EXPECT_EQ(answer->received, 3u);  // B's 1..3
      EXPECT_EQ(answer->sent, 4u);      // A's 1..4
      EXPECT_EQ(answer->keptFrom, 0u);
    }
    if (row.resent) SendGame(b2, row.resent);
    Act(b2, ACTION_ENTER_ROOM, 2);
    ASSERT_TRUE(b2.WaitRecord<RoomGameStart>(ROOM_GAME_START));
    SendGame(a, kMarker);
    SendGame(b2, kMarker);
    EXPECT_EQ(GameNumbers(b2), row.toB);
    EXPECT_EQ(GameNumbers(a), row.toA);
  }
}

// However much the log holds, the resumed hall gets all of it: at once, 256 KB
// and the room's picture would pass what may wait unacknowledged for a peer
// and close the very hall that came back for them.
TEST_F(ResumedGame, AFullLogGoesOutInPartsAndTheResumedHallStays) {
  RecordClient a, b, b2;
  ASSERT_NO_FATAL_FAILURE(PlayThreeThenDrop(a, b, 30));
  constexpr int kBig = 4;
  for (int i = 0; i < kBig; ++i) SendGame(a, 4 + i, 64000);  // with the room picture, past 256 KB
  RoomKeepAlive k{};
  a.Send(k, ROOM_KEEPALIVE);
  ASSERT_TRUE(a.Receives(ROOM_KEEPALIVE, zanvo::testing::kDefaultWaitMs));
  ASSERT_NO_FATAL_FAILURE(AskBack(b2, 30, 3, 3, 0));
  ASSERT_TRUE(b2.WaitRecord<RoomResume>(ROOM_RESUME));
  Act(b2, ACTION_ENTER_ROOM, 2);
  ASSERT_TRUE(b2.WaitRecord<RoomGameStart>(ROOM_GAME_START));
  SendGame(a, kMarker);
  EXPECT_EQ(GameNumbers(b2), (std::vector<int32_t>{4, 5, 6, 7, kMarker}));
  EXPECT_TRUE(b2.connected());
}

// A resume that cannot make both ends whole, from a hall whose counts are
// forged or from a line that lost more than either end keeps, is refused,
// and the leave counts at once: A's game hears that B left.
TEST_F(ResumedGame, AResumeThatCannotMakeBothEndsWholeIsRefusedAndCountsAsALeave) {
  struct Row {
    const char* name;
    int table;
    uint32_t received, sent, keptFrom;  // what B's hall says
    int bigInHold;                      // records of 60,000 bytes A sends in the hold
  };
  // Before the break 3 records went each way and all arrived.
  const Row rows[] = {
      {"more than were sent to it", 20, 4, 3, 0, 0},
      {"a negative count", 21, 0xFFFFFFFFu, 3, 0, 0},
      {"fewer sent than came from it", 22, 3, 2, 0, 0},
      {"more to send again than a hall keeps", 23, 3, 3 + TableLog::kMaxRecords + 1, 0, 0},
      {"kept none of what the server lacks", 24, 3, 5, 4, 0},
      {"what it lacks is no longer kept", 25, 3, 3, 0, 5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RecordClient a, b, b2;
    ASSERT_NO_FATAL_FAILURE(PlayThreeThenDrop(a, b, row.table));
    for (int i = 0; i < row.bigInHold; ++i) SendGame(a, 4 + i, 60000);
    // The echo comes after the server has handled all of them.
    RoomKeepAlive k{};
    a.Send(k, ROOM_KEEPALIVE);
    ASSERT_TRUE(a.Receives(ROOM_KEEPALIVE, zanvo::testing::kDefaultWaitMs));
    ASSERT_NO_FATAL_FAILURE(AskBack(b2, row.table, row.received, row.sent, row.keptFrom));
    auto refused = b2.WaitRecord<RoomRefused>(ROOM_REFUSED);
    ASSERT_TRUE(refused) << "the resume was not refused";
    EXPECT_EQ(refused->refusedId, static_cast<uint32_t>(ROOM_RESUME));
    auto leave = a.WaitRecord<RoomLeaveTable>(ROOM_LEAVE_TABLE);
    ASSERT_TRUE(leave) << "the leave did not count";
    EXPECT_EQ(leave->mode, 1);
  }
}

// Who may end a game with a result: only a player of that table, about the
// players of that table. Every refusal is counted and changes no rating.
TEST_F(RunningGame, ResultsFromWatchersStrangersAndGuestsAreRefusedOrKeptApart) {
  RecordClient carol, guest;
  ASSERT_TRUE(Enter(carol, "player3", "secret3", 2));
  ASSERT_TRUE(Enter(guest, "G", "", 2));
  Act(carol, ACTION_WATCH, 5);
  RoomGameResult aliceWins = WinFor(alice.userId, bob.userId);
  GameStats aliceBefore = Stats("player1"), bobBefore = Stats("player2"), carolBefore = Stats("player3");

  struct Refusal {
    const char* name;
    RecordClient* sender;
  };
  for (const Refusal& c : {Refusal{"watcher", &carol}, Refusal{"stranger without a table", &guest}}) {
    SCOPED_TRACE(c.name);
    uint64_t refused = server->counters().notAllowed;
    RoomGameResult r = aliceWins;
    c.sender->Send(r, ROOM_GAME_RESULT);
    ASSERT_TRUE(Settled(*c.sender));
    EXPECT_EQ(server->counters().notAllowed, refused + 1);
    EXPECT_FLOAT_EQ(Stats("player1").rating, aliceBefore.rating);
    EXPECT_FLOAT_EQ(Stats("player2").rating, bobBefore.rating);
  }

  // A guest and Carol play at table 7; Carol's result about table 5 is a
  // stranger's and refused, her own table's result stores her rating only:
  // the guest has no account to store.
  Act(carol, ACTION_SIT, 7, 0);
  Act(guest, ACTION_SIT, 7, 1);
  Act(carol, ACTION_READY, 7);
  Act(guest, ACTION_READY, 7);
  ASSERT_TRUE(carol.WaitRecord<RoomGameStart>(ROOM_GAME_START));
  uint64_t refused = server->counters().notAllowed;
  RoomGameResult stranger = aliceWins;
  carol.Send(stranger, ROOM_GAME_RESULT);
  ASSERT_TRUE(Settled(carol));
  EXPECT_EQ(server->counters().notAllowed, refused + 1);
  EXPECT_FLOAT_EQ(Stats("player1").rating, aliceBefore.rating);

  // Applied once both players' reports agree.
  RoomGameResult own = WinFor(carol.userId, guest.userId);
  carol.Send(own, ROOM_GAME_RESULT);
  guest.Send(own, ROOM_GAME_RESULT);
  ASSERT_TRUE(guest.WaitRecord<RoomGameResult>(ROOM_GAME_RESULT));
  GameStats carolAfter = Stats("player3");
  EXPECT_GT(carolAfter.rating, carolBefore.rating);
  EXPECT_EQ(carolAfter.wins, carolBefore.wins + 1);
  EXPECT_FLOAT_EQ(Stats("player1").rating, aliceBefore.rating);
  EXPECT_FLOAT_EQ(Stats("player2").rating, bobBefore.rating);
}

TEST_F(ServerTest, NewAccountsAreCheckedAndSayWhyTheyAreRefused) {
  struct Case {
    const char* what;
    const char* user;
    const char* password;
    const char* nick;
    uint8_t created, nameTaken, reason;
  } cases[] = {
      {"created", "newuser1", "longpass1", "Dave", 1, 0, ACCOUNT_REASON_NONE},
      {"user name in other letters", "NEWUSER1", "longpass1", "Dan", 0, 1, ACCOUNT_REASON_NONE},
      {"nickname in other letters", "newuser2", "longpass1", "dAVE", 0, 0, ACCOUNT_REASON_NICKNAME_TAKEN},
      {"nickname of an older account", "newuser2", "longpass1", "alice", 0, 0, ACCOUNT_REASON_NICKNAME_TAKEN},
      {"password of 7", "newuser3", "short12", "Erin", 0, 0, ACCOUNT_REASON_PASSWORD_SHORT},
      {"control character", "newuser4", "longpass1", "Fr\x01" "ed", 0, 0, ACCOUNT_REASON_INVALID_TEXT},
      {"the suspension nickname", "newuser5", "longpass1", "BAN11373", 0, 0, ACCOUNT_REASON_INVALID_TEXT},
      {"password of 8", "newuser6", "exactly8", "Gina", 1, 0, ACCOUNT_REASON_NONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordClient a;
    ASSERT_TRUE(a.Connect("127.0.0.1", server->gamePort()));
    RoomCreateAccount r{};
    CopyText(r.user, c.user);
    CopyText(r.password, c.password);
    CopyText(r.nickname, c.nick);
    a.Send(r, ROOM_CREATE_ACCOUNT);
    auto answer = a.WaitFor(ROOM_ACCOUNT_ANSWER, 10000);
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->size(), kAccountReasonOffset + 1);
    EXPECT_EQ((*answer)[32], c.created);
    EXPECT_EQ((*answer)[33], c.nameTaken);
    EXPECT_EQ((*answer)[kAccountReasonOffset], c.reason);
  }
  EXPECT_FALSE(server->store().FindByUser("newuser2"));
  EXPECT_FALSE(server->store().FindByUser("newuser3"));
  // A profile change cannot take a nickname either.
  int32_t bob = AccountId("player2");
  EXPECT_FALSE(server->store().UpdateProfile(bob, "ALICE", 2, 6));
  EXPECT_FALSE(server->store().UpdateProfile(bob, "ban11373", 2, 6));
  EXPECT_TRUE(server->store().UpdateProfile(bob, "BOB", 2, 6));  // his own, in other letters
}

TEST_F(ServerTest, ProfileChangeReachesTheRoomAndTheFriendsWithoutANewLogin) {
  RecordClient carol, bob;
  ASSERT_TRUE(Enter(carol, "player3", "secret3", 0));
  ASSERT_TRUE(Enter(bob, "player2", "secret2", 0));
  ASSERT_TRUE(carol.WaitFor(ROOM_PLAYER_JOINED));  // Bob came in
  int32_t carolUser = carol.userId;
  // Alice keeps Carol in her friend list and is on the chat server.
  int32_t aliceId = AccountId("player1"), carolId = AccountId("player3");
  ASSERT_TRUE(server->store().AddFriend(aliceId, carolId));
  auto aliceLogin = Login("player1", "secret1");
  ASSERT_TRUE(aliceLogin);
  RecordClient alice;
  ASSERT_TRUE(OpenChat(alice, aliceId, TextOf(aliceLogin->echo60)));

  // Carol's hall sends the change to the login server's address.
  RecordClient lobby;
  ASSERT_TRUE(lobby.Connect("127.0.0.1", server->gamePort()));
  RoomProfileChange p = ProfileChange("player3", "secret3", "Caroline", 9, 44);
  lobby.Send(p, ROOM_PROFILE_CHANGE);
  lobby.Pump(50);

  auto joined = bob.WaitRecord<RoomPlayerJoined>(ROOM_PLAYER_JOINED, 10000);
  ASSERT_TRUE(joined);
  PLAYERINFO seen = PlayerFromWire(joined->player);
  EXPECT_EQ(seen.userId, carolUser);
  EXPECT_EQ(TextOf(seen.name), "Caroline");
  EXPECT_EQ(seen.icon, 9);
  EXPECT_EQ(seen.country, 44);
  auto set = alice.WaitRecord<ChatFriendSet>(CHAT_FRIEND_SET, 10000);
  ASSERT_TRUE(set);
  EXPECT_EQ(set->otherId, carolId);
  EXPECT_EQ(set->add, 1);
  EXPECT_EQ(TextOf(set->nickname), "Caroline");
  EXPECT_EQ(set->avatar, 9);
  EXPECT_EQ(set->country, 44);
  // Carol's own hall applied the change itself: her keep-alive echo comes
  // back with no announcement of herself before it.
  RoomKeepAlive k{};
  carol.Send(k, ROOM_KEEPALIVE);
  ASSERT_TRUE(carol.WaitFor(ROOM_KEEPALIVE));
  for (const zanvo::testing::Bytes& b : carol.TakeAll()) {
    uint32_t id;
    std::memcpy(&id, b.data(), sizeof id);
    EXPECT_NE(id, uint32_t(ROOM_PLAYER_JOINED));
  }
}
