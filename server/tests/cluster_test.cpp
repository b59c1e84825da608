// Two nodes of one hall in this process, sharing a PostgreSQL database and
// a Redis (started by the test fixture): what a player does on one node
// reaches the other.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>

#include "cluster_support.h"
#include "record_client.h"
#include "test_services.h"
#include "test_support.h"
#include "zanvo/core/block_records.h"
#include "zanvo/core/chat_records.h"
#include "zanvo/server/log.h"
#include "zanvo/server/server.h"

using namespace zanvo;
using namespace zanvo::server;
using namespace zanvo::server::test;
using zanvo::testing::RecordClient;

namespace {

constexpr int kRoomOnA = 0, kRoomOnB = 1;

class ClusterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLogEnabled(false);
    std::string err;
    auto urls = zanvo::testing::LoadServiceUrls(err);
    ASSERT_TRUE(urls) << err;
    db = std::make_unique<zanvo::testing::ScratchDatabase>(urls->postgres);
    ASSERT_TRUE(db->ok()) << db->error();
    redis = urls->redis;
    std::random_device rd;
    prefix = "t" + std::to_string(rd()) + std::to_string(rd());  // this test's own keys and channels
    a = Node("a");
    b = Node("b");
    ASSERT_TRUE(a->Start(err)) << err;
    ASSERT_TRUE(b->Start(err)) << err;
    ASSERT_EQ(a->store().Create("player1", "secret12", "Alice", 1, 5, true), CreateResult::Created);
    ASSERT_EQ(a->store().Create("player2", "secret22", "Bob", 2, 6, false), CreateResult::Created);
    ASSERT_EQ(a->store().Create("player3", "secret32", "Carol", 3, 7, false), CreateResult::Created);
  }
  void TearDown() override {
    if (a) a->Stop();
    if (b) b->Stop();
    SetLogEnabled(true);
  }

  std::unique_ptr<Server> Node(const std::string& name) {
    ServerConfig cfg;
    cfg.gamePort = cfg.lobbyPort = cfg.chatPort = 0;
    cfg.webEnabled = false;
    cfg.database = db->url();
    cfg.bus = redis;
    cfg.busPrefix = prefix;
    cfg.node = name;
    cfg.presenceSeconds = 2;
    RoomConfig onA, onB;
    onA.mode = onB.mode = 1;
    onA.node = "a";
    onB.node = "b";
    cfg.rooms = {onA, onB};
    return std::make_unique<Server>(cfg);
  }
  int32_t Id(const char* user) { return a->store().FindByUser(user)->id; }

  std::vector<int32_t> Counts(Server& node) {
    RecordClient lobby;
    std::vector<int32_t> out;
    if (!lobby.Connect("127.0.0.1", node.lobbyPort())) return out;
    RoomCountsRequest q{};
    q.h.id = ROOM_COUNTS_REQUEST;
    q.h.size = kCountsRequestSizeField;
    lobby.SendRoom(&q, sizeof q);
    auto rec = lobby.WaitFor(ROOM_COUNTS);
    if (!rec || rec->size() < sizeof(RoomCountsHead)) return out;
    out.resize((rec->size() - sizeof(RoomCountsHead)) / 4);
    std::memcpy(out.data(), rec->data() + sizeof(RoomCountsHead), out.size() * 4);
    return out;
  }

  std::unique_ptr<zanvo::testing::ScratchDatabase> db;
  std::string redis, prefix;
  std::unique_ptr<Server> a, b;
};

}  // namespace

TEST_F(ClusterTest, ATicketFromOneNodeAdmitsToARoomOnTheOther) {
  auto ok = LoginAt(a->gamePort(), "player1", "secret12");
  ASSERT_TRUE(ok);
  RecordClient alice;
  ASSERT_TRUE(EnterServerAt(alice, b->gamePort(), *ok));
  Act(alice, ACTION_ENTER_ROOM, kRoomOnB);
  EXPECT_TRUE(alice.WaitFor(ROOM_SNAPSHOT));
  // A's room is not served on B.
  RecordClient again;
  ASSERT_TRUE(EnterServerAt(again, b->gamePort(), *ok));
  Act(again, ACTION_ENTER_ROOM, kRoomOnA);
  auto refused = again.WaitRecord<RoomRefused>(ROOM_REFUSED);
  ASSERT_TRUE(refused);
  EXPECT_EQ(static_cast<uint32_t>(refused->refusedId), static_cast<uint32_t>(ROOM_ACTION));
  EXPECT_FALSE(again.Receives(ROOM_SNAPSHOT, 0));  // the refusal came after whatever the server did

  // A forged proof admits nowhere.
  RoomLoginOk forged = *ok;
  forged.echo104 ^= 1;
  RecordClient mallory;
  ASSERT_TRUE(SendEnter(mallory, b->gamePort(), forged));
  refused = mallory.WaitRecord<RoomRefused>(ROOM_REFUSED);
  ASSERT_TRUE(refused);
  EXPECT_EQ(static_cast<uint32_t>(refused->refusedId), static_cast<uint32_t>(ROOM_ENTER_SERVER));
}

TEST_F(ClusterTest, LobbyCountsSumTheNodes) {
  auto alice = LoginAt(a->gamePort(), "player1", "secret12");
  auto bob = LoginAt(b->gamePort(), "player2", "secret22");
  auto carol = LoginAt(a->gamePort(), "player3", "secret32");
  ASSERT_TRUE(alice && bob && carol);
  RecordClient ca, cb, cc;
  ASSERT_TRUE(EnterServerAt(ca, a->gamePort(), *alice));
  ASSERT_TRUE(EnterServerAt(cb, b->gamePort(), *bob));
  ASSERT_TRUE(EnterServerAt(cc, b->gamePort(), *carol));
  Act(ca, ACTION_ENTER_ROOM, kRoomOnA);
  Act(cb, ACTION_ENTER_ROOM, kRoomOnB);
  Act(cc, ACTION_ENTER_ROOM, kRoomOnB);
  for (RecordClient* c : {&ca, &cb, &cc}) ASSERT_TRUE(c->WaitFor(ROOM_SNAPSHOT));
  // Each node publishes its counts every second: both lobbies come to the
  // sum within a few rounds.
  const std::vector<int32_t> want = {1, 2};
  for (Server* lobby : {a.get(), b.get()}) {
    std::vector<int32_t> got;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(zanvo::testing::kDefaultWaitMs);
    while ((got = Counts(*lobby)) != want && std::chrono::steady_clock::now() < end) ca.Pump(100);
    EXPECT_EQ(got, want);
  }
}

TEST_F(ClusterTest, MessagesRequestsAndPresenceCrossChatNodes) {
  auto aliceOk = LoginAt(a->gamePort(), "player1", "secret12");
  auto bobOk = LoginAt(a->gamePort(), "player2", "secret22");
  ASSERT_TRUE(aliceOk && bobOk);
  const int32_t aliceId = Id("player1"), bobId = Id("player2");
  ASSERT_TRUE(a->store().AddFriend(aliceId, bobId));
  ASSERT_TRUE(a->store().AddFriend(bobId, aliceId));

  RecordClient alice, bob;
  ASSERT_TRUE(ChatLoginAt(alice, a->chatPort(), aliceId, *aliceOk));
  auto af = FriendList(alice);
  ASSERT_TRUE(af);
  ASSERT_EQ(af->size(), 1u);
  EXPECT_EQ((*af)[0].online, 0);
  ASSERT_TRUE(ChatLoginAt(bob, b->chatPort(), bobId, *bobOk));
  auto bf = FriendList(bob);
  ASSERT_TRUE(bf);
  ASSERT_EQ(bf->size(), 1u);
  EXPECT_EQ((*bf)[0].online, 1);  // Alice, on the other node
  // Alice, who lists him, sees him come on the other node.
  auto on = alice.WaitRecord<ChatFriendOnline>(CHAT_FRIEND_ONLINE);
  ASSERT_TRUE(on);
  EXPECT_EQ(on->friendId, bobId);

  // A private message from A to B, with the sender's real id.
  ChatMessage m{};
  m.h.id = CHAT_MESSAGE;
  CopyText(m.text, "hello Bob");
  m.ownId = aliceId;
  m.recipientId = bobId;
  alice.SendChat(&m, sizeof m);
  auto got = bob.WaitRecord<ChatMessage>(CHAT_MESSAGE);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->senderId, aliceId);
  EXPECT_STREQ(got->text, "hello Bob");

  // A friend request from B to someone on A, described by the server.
  auto carolOk = LoginAt(a->gamePort(), "player3", "secret32");
  ASSERT_TRUE(carolOk);
  RecordClient carol;
  ASSERT_TRUE(ChatLoginAt(carol, a->chatPort(), Id("player3"), *carolOk));
  ASSERT_TRUE(FriendList(carol));
  ChatFriendRequest req{};
  req.h.id = CHAT_FRIEND_REQUEST;
  req.ownId = bobId;
  CopyText(req.info.name, "Mallory");
  req.info.userId = Id("player3");
  bob.SendChat(&req, sizeof req);
  auto rq = carol.WaitRecord<ChatFriendRequest>(CHAT_FRIEND_REQUEST);
  ASSERT_TRUE(rq);
  EXPECT_EQ(rq->info.userId, bobId);
  EXPECT_EQ(TextOf(rq->info.name), "Bob");

  // Bob leaves node B: Alice on A is told.
  bob.Disconnect();
  auto off = alice.WaitFor(CHAT_OFFLINE);
  ASSERT_TRUE(off);
  EXPECT_EQ(OfflineUser(*off), bobId);
}

TEST_F(ClusterTest, ALoginOnAnotherNodeClosesTheFirstSession) {
  auto first = LoginAt(a->gamePort(), "player1", "secret12");
  ASSERT_TRUE(first);
  const int32_t aliceId = Id("player1");
  RecordClient onA, onB;
  ASSERT_TRUE(ChatLoginAt(onA, a->chatPort(), aliceId, *first));
  ASSERT_TRUE(FriendList(onA));
  ASSERT_TRUE(ChatLoginAt(onB, b->chatPort(), aliceId, *first));
  ASSERT_TRUE(FriendList(onB));
  EXPECT_TRUE(onA.Receives(CHAT_CLOSE, zanvo::testing::kDefaultWaitMs));
}

TEST_F(ClusterTest, AProfileChangeReachesTheRoomsOfBothNodes) {
  // Carol plays on B; Bob watches her there and Alice in A's room sees her too.
  auto carolOk = LoginAt(a->gamePort(), "player3", "secret32");
  auto bobOk = LoginAt(a->gamePort(), "player2", "secret22");
  auto aliceOk = LoginAt(a->gamePort(), "player1", "secret12");
  ASSERT_TRUE(carolOk && bobOk && aliceOk);
  RecordClient carol, bob, carolOnA, alice;
  ASSERT_TRUE(EnterServerAt(carol, b->gamePort(), *carolOk));
  ASSERT_TRUE(EnterServerAt(bob, b->gamePort(), *bobOk));
  Act(carol, ACTION_ENTER_ROOM, kRoomOnB);
  ASSERT_TRUE(carol.WaitFor(ROOM_SNAPSHOT));
  Act(bob, ACTION_ENTER_ROOM, kRoomOnB);
  ASSERT_TRUE(bob.WaitFor(ROOM_SNAPSHOT));
  ASSERT_TRUE(EnterServerAt(alice, a->gamePort(), *aliceOk));
  ASSERT_TRUE(EnterServerAt(carolOnA, a->gamePort(), *carolOk));
  Act(carolOnA, ACTION_ENTER_ROOM, kRoomOnA);
  ASSERT_TRUE(carolOnA.WaitFor(ROOM_SNAPSHOT));
  Act(alice, ACTION_ENTER_ROOM, kRoomOnA);
  ASSERT_TRUE(alice.WaitFor(ROOM_SNAPSHOT));
  bob.TakeAll();
  alice.TakeAll();

  // Carol's hall sends the change to node A's address, where she logged in.
  RecordClient lobby;
  ASSERT_TRUE(lobby.Connect("127.0.0.1", a->gamePort()));
  RoomProfileChange p = ProfileChange("player3", "secret32", "Caroline", 9, 44);
  lobby.Send(p, ROOM_PROFILE_CHANGE);
  lobby.Pump(50);

  for (RecordClient* watcher : {&bob, &alice}) {
    auto joined = watcher->WaitRecord<RoomPlayerJoined>(ROOM_PLAYER_JOINED, 10000);
    ASSERT_TRUE(joined);
    PLAYERINFO seen = PlayerFromWire(joined->player);
    EXPECT_EQ(TextOf(seen.name), "Caroline");
    EXPECT_EQ(seen.icon, 9);
    EXPECT_EQ(seen.country, 44);
  }
}

TEST_F(ClusterTest, ABlockedPlayerOnTheOtherNodeSeesTheBlockerOffline) {
  auto aliceOk = LoginAt(a->gamePort(), "player1", "secret12");
  auto bobOk = LoginAt(a->gamePort(), "player2", "secret22");
  auto carolOk = LoginAt(a->gamePort(), "player3", "secret32");
  ASSERT_TRUE(aliceOk && bobOk && carolOk);
  const int32_t aliceId = Id("player1"), bobId = Id("player2"), carolId = Id("player3");
  ASSERT_TRUE(a->store().AddFriend(bobId, aliceId));
  ASSERT_TRUE(a->store().AddFriend(bobId, carolId));
  RecordClient alice, bob;
  ASSERT_TRUE(ChatLoginAt(alice, a->chatPort(), aliceId, *aliceOk));
  ASSERT_TRUE(FriendList(alice));
  ASSERT_TRUE(ChatLoginAt(bob, b->chatPort(), bobId, *bobOk));
  ASSERT_TRUE(FriendList(bob));

  // The block reaches Bob's node as Alice going offline.
  ChatBlockSet block{};
  block.h.id = CHAT_BLOCK_SET;
  block.otherId = bobId;
  block.block = 1;
  alice.SendChat(&block, sizeof block);
  auto off = bob.WaitFor(CHAT_OFFLINE);
  ASSERT_TRUE(off);
  EXPECT_EQ(OfflineUser(*off), aliceId);

  // His next session there lists her offline; her going is not told. Carol
  // coming on after her, seen by the same look at the other node, is the
  // marker.
  bob.Disconnect();
  RecordClient bob2;
  ASSERT_TRUE(ChatLoginAt(bob2, b->chatPort(), bobId, *bobOk));
  auto list = FriendList(bob2);
  ASSERT_TRUE(list);
  for (const NetFriendInfo& f : *list) EXPECT_EQ(f.online, 0) << f.userId;
  alice.Disconnect();
  RecordClient carol;
  ASSERT_TRUE(ChatLoginAt(carol, a->chatPort(), carolId, *carolOk));
  auto on = bob2.WaitRecord<ChatFriendOnline>(CHAT_FRIEND_ONLINE);
  ASSERT_TRUE(on);
  EXPECT_EQ(on->friendId, carolId);
  EXPECT_FALSE(bob2.Receives(CHAT_OFFLINE, 200));  // sent in the same look, had it been

  // Unblocked from her node, she is online for him again.
  RecordClient alice2;
  ASSERT_TRUE(ChatLoginAt(alice2, a->chatPort(), aliceId, *aliceOk));
  ASSERT_TRUE(FriendList(alice2));
  block.block = 0;
  alice2.SendChat(&block, sizeof block);
  auto back = bob2.WaitRecord<ChatFriendOnline>(CHAT_FRIEND_ONLINE);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->friendId, aliceId);
}
