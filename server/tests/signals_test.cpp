// The zanvo-server process and its signals: SIGHUP re-reads the
// configuration file, SIGTERM stops cleanly.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "test_support.h"

using zanvo::server::test::FreeUdpPort;
using zanvo::server::test::TempDir;

namespace {

using Clock = std::chrono::steady_clock;

class ServerProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    config_ = dir_.path() / "zanvo-server.conf";
    log_ = dir_.path() / "log";
    base_ = "bind = 127.0.0.1\ngame_port = " + std::to_string(FreeUdpPort()) +
            "\nlobby_port = " + std::to_string(FreeUdpPort()) + "\nchat_port = " + std::to_string(FreeUdpPort()) +
            "\nhttp_port = 0\ndatabase = zanvo.db\nroom = game=1 seats=2 mode=0\n";
    WriteConfig(base_);
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  void WriteConfig(const std::string& text) { std::ofstream(config_, std::ios::trunc) << text; }
  void Start() {
    pid_ = fork();
    ASSERT_GE(pid_, 0);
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
    for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
    return n;
  }
  // Polls the log until `what` stands in it `times` times; false when the
  // server ends first.
  bool WaitForLog(const std::string& what, int times = 1) {
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < deadline) {
      if (Count(what) >= times) return true;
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
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }

  TempDir dir_;
  std::string base_;
  std::filesystem::path config_, log_;
  pid_t pid_ = -1;
};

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
    const int before = Count(s.logged);
    WriteConfig(s.text);
    ASSERT_EQ(kill(pid_, SIGHUP), 0);
    ASSERT_TRUE(WaitForLog(s.logged, before + 1)) << Log();
    ASSERT_TRUE(WaitForLog("serving:", s.servingAfter)) << Log();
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

}  // namespace
