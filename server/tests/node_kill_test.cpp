// A node of a cluster killed outright: what it stored stays stored, and its
// users go offline for their friends on the other node when their presence
// expires.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "cluster_support.h"
#include "record_client.h"
#include "test_services.h"
#include "test_support.h"
#include "zanvo/core/chat_records.h"
#include "zanvo/server/log.h"
#include "zanvo/server/rating.h"
#include "zanvo/server/server.h"

using namespace zanvo;
using namespace zanvo::server;
using namespace zanvo::server::test;
using zanvo::testing::RecordClient;

namespace {

using Clock = std::chrono::steady_clock;
// Written into the shared config as presence_seconds. Once node a is dead nothing refreshes
// Alice's presence, so the final CHAT_OFFLINE can only come from it running out after this many
// seconds; the printed timing is shown next to it.
constexpr int kPresenceSeconds = 2;

// Node "a" runs as a zanvo-server process serving game and chat; node "b"
// serves chat in this process.
class NodeKill : public ::testing::Test {
 protected:
  // Both nodes get one config text naming the same scratch Postgres database, the same Redis bus
  // and one random bus prefix, so they share accounts, results and presence. Node b is started in
  // this process first and the accounts are created through it; node a is then forked and exec'd
  // from a.conf. SetUp returns only once a's log shows "serving:".
  void SetUp() override {
    SetLogEnabled(false);
    std::string err;
    auto urls = zanvo::testing::LoadServiceUrls(err);
    ASSERT_TRUE(urls) << err;
    db = std::make_unique<zanvo::testing::ScratchDatabase>(urls->postgres);
    ASSERT_TRUE(db->ok()) << db->error();
    std::random_device rd;
    // Two random_device draws give each run its own bus prefix, so keys left by another run on the
    // same Redis are not seen as this cluster's.
    const std::string prefix = "k" + std::to_string(rd()) + std::to_string(rd());
    gamePort = FreeUdpPort();
    chatPort = FreeUdpPort();
    // Only the node line and services differ per node; the game node address and the room line
    // (game 1, two seats, mode 1, on node a) are the same for both, so b knows where a's room
    // lives.
    const std::string shared = "bind = 127.0.0.1\nhttp_port = 0\ndatabase = " + db->url() + "\nbus = " + urls->redis +
                               "\nbus_prefix = " + prefix + "\npresence_seconds = " +
                               std::to_string(kPresenceSeconds) +
                               "\ngame_node = a 127.0.0.1 " + std::to_string(gamePort) +
                               "\nroom = game=1 seats=2 mode=1 node=a\n";
    // a.conf is what the child process reads; its lobby port is a free port that the test never
    // uses.
    std::ofstream(dir.path() / "a.conf") << shared << "node = a\nservices = game,chat\ngame_port = " << gamePort
                                         << "\nchat_port = " << chatPort << "\nlobby_port = " << FreeUdpPort()
                                         << "\n";
    ServerConfig cfg;
    // b is parsed from the same shared text plus its own node line. Its chat port is set to 0
    // after parsing, and the test later reads it back through b->chatPort() rather than from the
    // config.
    ASSERT_TRUE(ParseConfig(shared + "node = b\nservices = chat\n", dir.path(), cfg, err)) << err;
    cfg.chatPort = 0;
    b = std::make_unique<Server>(cfg);
    ASSERT_TRUE(b->Start(err)) << err;
    // The accounts go into the shared database through b's store, so node a finds them too when
    // the players log in there.
    ASSERT_EQ(b->store().Create("player1", "secret12", "Alice", 1, 0, false), CreateResult::Created);
    ASSERT_EQ(b->store().Create("player2", "secret22", "Bob", 2, 0, false), CreateResult::Created);
    ASSERT_EQ(b->store().Create("player3", "secret32", "Carol", 3, 0, false), CreateResult::Created);

    // In the child, stderr is redirected to a.log, which Log and WaitForLog read. If freopen or
    // execl fails, the child leaves with _exit(127), so no atexit handlers or buffered output from
    // the copied test process run. The parent sees that exit in WaitForLog.
    pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      FILE* out = std::freopen((dir.path() / "a.log").c_str(), "w", stderr);
      if (!out) _exit(127);
      const std::string conf = (dir.path() / "a.conf").string();
      execl(ZANVO_SERVER_BIN, "zanvo-server", "--config", conf.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // A child that dies before it logs makes WaitForLog fail early; the log so far is attached to
    // the failure.
    ASSERT_TRUE(WaitForLog("serving:")) << Log();
  }
  // pid is -1 when the test already killed and reaped node a, or when WaitForLog reaped a dead
  // child, so neither is signalled or waited on twice. b is stopped after a is gone.
  void TearDown() override {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (b) b->Stop();
    SetLogEnabled(true);
  }
  std::string Log() const {
    std::ifstream in(dir.path() / "a.log");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Polls the whole log file every 20 ms until kDefaultWaitMs passes. A child found dead is reaped
  // here with WNOHANG and pid set to -1, so the wait ends at once and TearDown skips it.
  bool WaitForLog(const std::string& what) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(zanvo::testing::kDefaultWaitMs);
    while (Clock::now() < deadline) {
      if (Log().find(what) != std::string::npos) return true;
      if (waitpid(pid, nullptr, WNOHANG) == pid) {
        pid = -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  // Precondition: the user exists; the result of FindByUser is dereferenced directly, and it is
  // used only for accounts created in SetUp.
  int32_t Id(const char* user) { return b->store().FindByUser(user)->id; }

  // Enters node a's game server with the login's ticket, then asks for room index 0, the only room
  // the shared config declares. It counts as entered only when a ROOM_SNAPSHOT arrives.
  bool EnterRoom(RecordClient& c, const RoomLoginOk& ok) {
    if (!EnterServerAt(c, gamePort, ok)) return false;
    Act(c, ACTION_ENTER_ROOM, 0);
    return c.WaitFor(ROOM_SNAPSHOT).has_value();
  }

  TempDir dir;
  std::unique_ptr<zanvo::testing::ScratchDatabase> db;
  std::unique_ptr<Server> b;
  uint16_t gamePort = 0, chatPort = 0;
  pid_t pid = -1;
};

}  // namespace

TEST_F(NodeKill, ResultsStayStoredAndItsUsersGoOfflineForTheirFriends) {
  auto aliceOk = LoginAt(gamePort, "player1", "secret12");
  auto bobOk = LoginAt(gamePort, "player2", "secret22");
  ASSERT_TRUE(aliceOk && bobOk);
  const int32_t aliceId = Id("player1"), bobId = Id("player2"), carolId = Id("player3");
  // Carol lists Alice as a friend, so Alice's presence changes are what Carol is told about below.
  ASSERT_TRUE(b->store().AddFriend(carolId, aliceId));

  // Carol on node b sees Alice come online on node a.
  auto carolOk = LoginAt(gamePort, "player3", "secret32");
  ASSERT_TRUE(carolOk);
  RecordClient carol, aliceChat;
  // Carol's chat is on node b and Alice's on node a, so the CHAT_FRIEND_ONLINE Carol receives can
  // reach b only through what the two nodes share.
  ASSERT_TRUE(ChatLoginAt(carol, b->chatPort(), carolId, *carolOk));
  ASSERT_TRUE(FriendList(carol));
  ASSERT_TRUE(ChatLoginAt(aliceChat, chatPort, aliceId, *aliceOk));
  ASSERT_TRUE(FriendList(aliceChat));
  auto on = carol.WaitRecord<ChatFriendOnline>(CHAT_FRIEND_ONLINE);
  ASSERT_TRUE(on);
  EXPECT_EQ(on->friendId, aliceId);

  // A game on node a ends with a result both players agree on.
  RecordClient alice, bob;
  ASSERT_TRUE(EnterRoom(alice, *aliceOk));
  ASSERT_TRUE(EnterRoom(bob, *bobOk));
  // Both take table 3, seats 0 and 1, and declare ready; both must hear ROOM_GAME_START before a
  // result is sent.
  Act(alice, ACTION_SIT, 3, 0);
  Act(bob, ACTION_SIT, 3, 1);
  Act(alice, ACTION_READY, 3);
  Act(bob, ACTION_READY, 3);
  ASSERT_TRUE(alice.WaitRecord<RoomGameStart>(ROOM_GAME_START));
  ASSERT_TRUE(bob.WaitRecord<RoomGameStart>(ROOM_GAME_START));
  // Both players send the same record. Ratings start equal, so the server's own change is
  // +kRatingK/2 and -kRatingK/2, whatever the ±16 claimed, as the checks after the kill show.
  RoomGameResult r{};
  r.count = 2;
  r.factor = 1.0f;
  r.userIds[0] = alice.userId;
  r.changes[0] = 16.0f;
  r.outcomes[0] = OUTCOME_WIN;
  r.userIds[1] = bob.userId;
  r.changes[1] = -16.0f;
  r.outcomes[1] = OUTCOME_LOSS;
  alice.Send(r, ROOM_GAME_RESULT);
  bob.Send(r, ROOM_GAME_RESULT);
  // The room hears of the result once it is stored.
  ASSERT_TRUE(alice.WaitRecord<RoomGameResult>(ROOM_GAME_RESULT));

  // Taken before the kill, so the printed time covers the kill, the reaping and the presence
  // expiry together.
  const auto killed = Clock::now();
  // SIGKILL leaves node a no chance to announce anything, so Alice can only go offline for Carol
  // by her presence expiring; pid is cleared so TearDown skips it.
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  ASSERT_EQ(waitpid(pid, nullptr, 0), pid);
  pid = -1;

  // Read through b's store from the shared database after a is gone: the result a reported to the
  // room is already written, game id 1, from the 1500 starting rating.
  GameStats sa = b->store().Stats(aliceId, 1), sb = b->store().Stats(bobId, 1);
  EXPECT_EQ(sa.wins, 1);
  EXPECT_EQ(sb.losses, 1);
  EXPECT_FLOAT_EQ(sa.rating, 1500.0f + kRatingK / 2);
  EXPECT_FLOAT_EQ(sb.rating, 1500.0f - kRatingK / 2);

  // Nobody told node b: Alice's presence runs out, and Carol is told.
  auto off = carol.WaitFor(CHAT_OFFLINE);
  // OfflineUser reads the user id out of the CHAT_OFFLINE record.
  ASSERT_TRUE(off);
  EXPECT_EQ(OfflineUser(*off), aliceId);
  // Printed, not asserted: the delay depends on the presence period and on timing.
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - killed).count();
  std::printf("offline for her friend %lld ms after the kill (presence expiry %d s)\n",
              static_cast<long long>(took), kPresenceSeconds);
}
