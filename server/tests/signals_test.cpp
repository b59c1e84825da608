// The zanvo-server process and its signals: SIGHUP re-reads the
// configuration file, SIGTERM stops cleanly.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "test_support.h"
#include "zanvo/server/account_store.h"

using zanvo::server::test::FreeUdpPort;
using namespace zanvo;
using zanvo::server::test::TempDir;
using zanvo::testing::RecordClient;

namespace {

using Clock = std::chrono::steady_clock;

// Runs the built zanvo-server binary as a child process with its stderr sent to a log file, and
// follows the server only through that log and through waitpid. Each test starts the process
// itself after SetUp has written the configuration.
class ServerProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    config_ = dir_.path() / "zanvo-server.conf";
    log_ = dir_.path() / "log";
    gamePort_ = FreeUdpPort();
    // base_ keeps the loopback bind, free UDP ports and one game-1 room, so that tests can append
    // further lines to it. The HTTP port is 0.
    base_ = "bind = 127.0.0.1\ngame_port = " + std::to_string(gamePort_) +
            "\nlobby_port = " + std::to_string(FreeUdpPort()) + "\nchat_port = " + std::to_string(FreeUdpPort()) +
            "\nhttp_port = 0\ndatabase = zanvo.db\nroom = game=1 seats=2 mode=0\n";
    WriteConfig(base_);
  }
  void TearDown() override {
    // pid_ goes back to -1 once WaitForLog or WaitForExit has reaped the child, so a finished
    // server is neither killed nor waited for a second time.
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // Truncating means a shorter text leaves no tail of the earlier file behind. The temporary
  // stream closes at the end of the statement, so the file is complete before any signal is sent.
  void WriteConfig(const std::string& text) { std::ofstream(config_, std::ios::trunc) << text; }
  void Start() {
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    // In the child, stderr is reopened onto the log and the process is replaced by the server.
    // _exit skips the atexit handlers and the test state the child inherited from the parent when
    // freopen or execl fails.
    if (pid_ == 0) {
      FILE* out = std::freopen(log_.c_str(), "w", stderr);
      if (!out) _exit(127);
      execl(ZANVO_SERVER_BIN, "zanvo-server", "--config", config_.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  std::string Log() const {
    std::ifstream in(log_);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  int Count(const std::string& what) const {
    const std::string log = Log();
    int n = 0;
    // The search resumes one character past each match, so overlapping matches count: "aa" is
    // found twice in "aaa".
    for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
    return n;
  }
  // Polls the log until `what` stands in it `times` times; false when the
  // server ends first.
  bool WaitForLog(const std::string& what, int times = 1) {
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < deadline) {
      if (Count(what) >= times) return true;
      // WNOHANG keeps the poll from blocking. A child that has died is reaped here and its status
      // is discarded.
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  // The exit status, or -1 when the process has not ended in time.
  int WaitForExit() {
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        // A death by signal is reported the way shells report it: SIGKILL (9) gives 128 + 9 = 137.
        // Only a normal exit can yield 0.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }

  TempDir dir_;
  uint16_t gamePort_ = 0;
  std::string base_;
  std::filesystem::path config_, log_;
  pid_t pid_ = -1;
};

// servingAfter traces the restarts. A broken file and an unchanged file keep 1 "serving:" line. A
// changed file restarts the server and gives 2. A bind that cannot start falls back to the
// previous configuration, which logs "serving:" once more and gives 3.
TEST_F(ServerProcess, HangUpReReadsTheConfiguration) {
  Start();
  ASSERT_TRUE(WaitForLog("serving:")) << Log();

  struct Step {
    const char* name;
    std::string text;
    const char* logged;
    int servingAfter;  // "serving:" lines by then: each start writes one
  } steps[] = {
      {"a file with an error", base_ + "room = game=1 seats=9\n", "the running configuration stays", 1},
      {"the same settings", base_, "is unchanged", 1},
      {"a changed file", base_ + "room = game=1 seats=2 mode=1\n", "reload: restarting", 2},
      // An address of the documentation range: this machine cannot listen on it.
      {"a change that cannot start", base_ + "bind = 192.0.2.1\n",
       "serving the previous configuration", 3},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    // The count is taken before the signal, so a matching line left by an earlier step cannot
    // satisfy this step's wait.
    const int before = Count(s.logged);
    WriteConfig(s.text);
    ASSERT_EQ(kill(pid_, SIGHUP), 0);
    ASSERT_TRUE(WaitForLog(s.logged, before + 1)) << Log();
    ASSERT_TRUE(WaitForLog("serving:", s.servingAfter)) << Log();
    // WaitForLog only checks "at least"; this exact count also catches an extra restart.
    EXPECT_EQ(Count("serving:"), s.servingAfter) << Log();
  }
  ASSERT_EQ(kill(pid_, SIGTERM), 0);
  EXPECT_EQ(WaitForExit(), 0);
}

TEST_F(ServerProcess, TerminateStopsCleanly) {
  Start();
  ASSERT_TRUE(WaitForLog("serving:")) << Log();
  ASSERT_EQ(kill(pid_, SIGTERM), 0);
  EXPECT_EQ(WaitForExit(), 0);
  EXPECT_EQ(Count("server stopped"), 1) << Log();
}

TEST_F(ServerProcess, TerminateWritesTheResultsAlreadyTakenIn) {
  // Three accounts, each to beat a guest at a table of its own in the
  // second room (plain tables).
  constexpr int kTables = 3;
  std::vector<int32_t> accounts(kTables);
  {
    std::string error;
    // The accounts go straight into the database file before the server starts. The store is
    // closed at the end of the block, and the same path is opened again to read the results.
    auto store = server::AccountStore::Open(dir_.path() / "zanvo.db", server::PwhashLevel::Interactive, error);
    ASSERT_TRUE(store) << error;
    for (int i = 0; i < kTables; ++i)
      ASSERT_EQ(store->Create("player" + std::to_string(i), "secret" + std::to_string(i), "P" + std::to_string(i), 1,
                              0, false, &accounts[static_cast<size_t>(i)]),
                server::CreateResult::Created);
  }
  WriteConfig(base_ + "room = game=1 seats=2 mode=1\n");
  Start();
  ASSERT_TRUE(WaitForLog("serving:")) << Log();

  std::vector<std::unique_ptr<RecordClient>> winners, losers;
  for (int t = 0; t < kTables; ++t) {
    auto seat = [&](const std::string& user, const std::string& password, uint8_t s) {
      auto c = std::make_unique<RecordClient>();
      EXPECT_TRUE(c->LogInAndEnter("127.0.0.1", gamePort_, user, password, 1)) << user;
      c->Act(ACTION_ENTER_ROOM, 1);
      EXPECT_TRUE(c->Receives(ROOM_SNAPSHOT, zanvo::testing::kDefaultWaitMs)) << user;
      c->Act(ACTION_SIT, t, s);
      return c;
    };
    winners.push_back(seat("player" + std::to_string(t), "secret" + std::to_string(t), 0));
    // Each loser is the guest "G" with an empty password, seated opposite the account at its own
    // table t.
    losers.push_back(seat("G", "", 1));
    for (auto* c : {winners.back().get(), losers.back().get()}) c->Act(ACTION_READY, t);
    // Both players must see the game start before any result is sent for that table.
    for (auto* c : {winners.back().get(), losers.back().get()})
      ASSERT_TRUE(c->Receives(ROOM_GAME_START, zanvo::testing::kDefaultWaitMs)) << "table " << t;
  }

  // Another program holds the database's write lock: the workers cannot
  // finish the first results and the last one waits in their queue.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir_.path() / "zanvo.db").c_str(), &db), SQLITE_OK);
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> closer(db, &sqlite3_close);
  // BEGIN IMMEDIATE takes SQLite's reserved lock at once, so every other writer, the server
  // included, is blocked until the ROLLBACK.
  ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  for (int t = 0; t < kTables; ++t) {
    RoomGameResult r =
        zanvo::server::test::WinResult(winners[static_cast<size_t>(t)]->userId, losers[static_cast<size_t>(t)]->userId);
    // Both the winner and the loser report the same result for their table.
    for (auto* c : {winners[static_cast<size_t>(t)].get(), losers[static_cast<size_t>(t)].get()}) {
      RoomGameResult copy = r;
      c->Send(copy, ROOM_GAME_RESULT);
    }
  }
  // All three results have reached the server before the stop, while none of them can be written
  // yet.
  ASSERT_TRUE(WaitForLog("storing the result", kTables)) << Log();

  // Stopped while the results are being written; the lock goes once the
  // server is stopping.
  ASSERT_EQ(kill(pid_, SIGTERM), 0);
  ASSERT_TRUE(WaitForLog("signal " + std::to_string(SIGTERM) + ": stopping")) << Log();
  // The lock is released only after the stop has begun, so the stop happens with writes still
  // pending. The check below requires that each account ends with exactly 1 win in game 1.
  ASSERT_EQ(sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(WaitForExit(), 0) << Log();

  std::string error;
  auto store = server::AccountStore::Open(dir_.path() / "zanvo.db", server::PwhashLevel::Interactive, error);
  ASSERT_TRUE(store) << error;
  for (int32_t id : accounts) EXPECT_EQ(store->Stats(id, 1).wins, 1) << "account " << id << "\n" << Log();
}

}  // namespace
