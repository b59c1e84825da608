// The chess program inside a stand-in hall: this test creates the hall's
// mailbox and an X11 window for the hall, starts the program with the hall's
// command line and talks to it the way the hall and the server do.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "zanvo/core/records.h"
#include "zanvo/core/shared_mailbox.h"
#include "zanvo/platform/window_messages.h"
#include "needs_display.h"
#include "x11_test_window.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Record = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr auto kDeadline = 20s;
constexpr uint32_t kMove = 4501, kResend = 4505;
constexpr uint32_t kGameWindow = 1124, kRelaunch = 1130;

int32_t i32(const Record& r, size_t off) {
  int32_t v;
  std::memcpy(&v, r.data() + off, 4);
  return v;
}

Record message(uint32_t id, uint32_t size, const std::vector<int32_t>& payload = {}) {
  Record r(size, 0);
  std::memcpy(r.data(), &id, 4);
  std::memcpy(r.data() + 4, &size, 4);
  for (size_t i = 0; i < payload.size(); ++i) std::memcpy(r.data() + 32 + 4 * i, &payload[i], 4);
  return r;
}

// GAME_SETUP between alice (seat 0) and bob (seat 1); 1 player is practice.
Record gameSetup(int32_t own, int32_t designated, int32_t players) {
  zanvo::GameSetup s{};
  s.h.id = zanvo::GAME_SETUP;
  s.h.size = sizeof s;
  s.resultId = zanvo::ROOM_GAME_RESULT;
  s.leaveId = zanvo::ROOM_LEAVE_TABLE;
  s.inPhaseId = zanvo::ROOM_IN_PHASE;
  s.refusedId = zanvo::ROOM_REFUSED;
  s.ownUserId = own;
  s.designated = designated;
  s.players = players;
  for (auto& seat : s.seats) seat = zanvo::EmptyPlayer();
  zanvo::CopyText(s.seats[0].name, "alice");
  s.seats[0].userId = 501;
  s.seats[0].rating = 1100.0f;
  zanvo::CopyText(s.seats[1].name, "bob");
  s.seats[1].userId = 502;
  s.seats[1].rating = 1100.0f;
  s.option[0] = 0;  // no sounds
  Record r(sizeof s);
  std::memcpy(r.data(), &s, sizeof s);
  return r;
}

std::string uniqueName(const char* prefix) {
  static std::atomic<int> counter{0};
  return std::string(prefix) + std::to_string(getpid()) + "_" + std::to_string(counter++);
}

// The hall's main window: a window of our own that collects the messages.
using HallWindow = zanvo::test::X11TestWindow;

// The chess program started the way the hall starts it.
class ChessProcess {
 public:
  explicit ChessProcess(uint32_t hallWindow) {
    dir_ = std::filesystem::temp_directory_path() / uniqueName("chess_hall_");
    std::filesystem::create_directories(dir_);
    inName_ = uniqueName("chess_msgin_");
    outName_ = uniqueName("chess_msgout_");
    toGame_.createWriter(inName_.c_str(), 0);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    std::string log = (dir_ / "output.txt").string();
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    posix_spawn_file_actions_addchdir_np(&fa, dir_.c_str());
    std::string exe = CHESS_PROGRAM_PATH;
    std::string window = std::to_string(hallWindow);
    std::vector<char*> argv{exe.data(), inName_.data(), outName_.data(), window.data(), nullptr};
    // The hall's X11 embedding needs the X11 platform, whatever the test
    // environment chose for itself.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
      if (std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0) env.emplace_back(*e);
    env.emplace_back("QT_QPA_PLATFORM=xcb");
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, exe.c_str(), &fa, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
  }

  ~ChessProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  bool started() const { return pid_ > 0; }

  // Waits for the process to end; its exit code, or -1.
  int waitExit(std::chrono::seconds limit) {
    auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      int status = 0;
      pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(20ms);
    }
    return -1;
  }

  uint32_t myData() const {
    std::ifstream in(dir_ / "mydata.dat");
    unsigned long v = 0;
    in >> v;
    return static_cast<uint32_t>(v);
  }

  void deliver(const Record& r) {
    ASSERT_TRUE(toGame_.post(r.data()));
    auto end = Clock::now() + kDeadline;
    while (toGame_.pendingCount() > 0 && Clock::now() < end) {
      std::this_thread::sleep_for(1ms);
      toGame_.flush();
    }
    ASSERT_EQ(toGame_.pendingCount(), 0u);
  }

  // The next record the game wrote, or an empty one.
  Record receive(std::chrono::milliseconds limit = kDeadline) {
    if (!fromGame_.hasView()) fromGame_.openReader(zanvo::FILE_MAP_WRITE | zanvo::FILE_MAP_READ, outName_.c_str());
    Record r;
    auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      if (fromGame_.take(r)) return r;
      std::this_thread::sleep_for(2ms);
    }
    return {};
  }

  std::string output() const {
    std::ifstream in(dir_ / "output.txt");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::filesystem::path dir_;
  std::string inName_, outName_;
  zanvo::CSMsgShare toGame_;
  zanvo::CSMsgShare fromGame_;
  pid_t pid_ = -1;
};

class ChessInHallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZANVO_NEEDS_DISPLAY(hall_.available());
    game_ = std::make_unique<ChessProcess>(hall_.id());
    ASSERT_TRUE(game_->started());
    // The game announces its own, mapped window.
    auto m = hall_.next();
    ASSERT_TRUE(m.has_value()) << game_->output();
    EXPECT_EQ(m->handle, hall_.id());
    ASSERT_EQ(m->message, kGameWindow);
    EXPECT_EQ(m->wParam, 1u);
    window_ = m->lParam;
    EXPECT_NE(window_, 0u);
    EXPECT_EQ(window_, game_->myData());
    EXPECT_TRUE(hall_.viewable(window_));
    // Until the hall takes it in, nobody sees or reaches it.
    EXPECT_TRUE(hall_.hiddenOffScreen(window_));
  }

  HallWindow hall_;
  std::unique_ptr<ChessProcess> game_;
  uint32_t window_ = 0;
};

TEST_F(ChessInHallTest, PlaysTheOpponentsMoveAndEndsOnGameClose) {
  // A practice start first, then the networked game replaces it: bob plays
  // black here, alice opens with e2-e4.
  game_->deliver(gameSetup(502, 0, 1));
  game_->deliver(gameSetup(502, 502, 2));
  std::vector<int32_t> move(15, 0);
  move[2] = 12;
  move[3] = 28;
  move[4] = -1;
  move[10] = 0;
  move[11] = 590000;
  game_->deliver(message(kMove, 92, move));
  // The in-phase notice makes the player send the state of the game. The
  // notice only counts once the game has taken its start, so it is repeated
  // until the state shows the move.
  Record state;
  auto end = Clock::now() + kDeadline;
  while (Clock::now() < end) {
    game_->deliver(message(zanvo::ROOM_REFUSED, 40));
    Record r = game_->receive(500ms);
    if (r.size() == 464 && i32(r, 0) == static_cast<int32_t>(kResend) && i32(r, 32 + 4 * 6) == 1) {
      state = r;
      break;
    }
  }
  ASSERT_EQ(state.size(), 464u) << game_->output();
  const size_t ints = 32;
  EXPECT_EQ(i32(state, ints + 4 * 20), 0);          // shown from white's side
  EXPECT_EQ(i32(state, ints + 4 * (24 + 28)), 0);   // the pawn on e4
  EXPECT_EQ(i32(state, ints + 4 * (24 + 12)), -1);  // e2 empty
  EXPECT_EQ(i32(state, ints + 4 * (24 + 60)), 11);  // the black king at home
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(state.data()) + 432), "bob");

  // GAME_CLOSE: the game asks for the relaunch and ends.
  game_->deliver(message(zanvo::GAME_CLOSE, 36));
  auto m = hall_.next();
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->message, kRelaunch);
  EXPECT_EQ(game_->waitExit(10s), 0) << game_->output();
}

TEST_F(ChessInHallTest, EndsWhenTheHallWindowIsGone) {
  hall_.destroy();
  EXPECT_EQ(game_->waitExit(15s), 0) << game_->output();
}

}  // namespace
