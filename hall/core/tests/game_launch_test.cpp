#include "zanvo/core/game_launch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "zanvo/platform/paths.h"

using namespace zanvo;
namespace fs = std::filesystem;

namespace {

class LaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("zanvo_launch_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "Game" / "Probe");
    SetInstallRoot(root_);
  }
  void TearDown() override {
    SetInstallRoot({});
    fs::remove_all(root_);
  }

  // A game that writes its working directory and arguments, then ends.
  void writeProbe(const std::string& name) {
    fs::path exe = root_ / "Game" / name / name;
    fs::create_directories(exe.parent_path());
    // Its arguments, then what descriptors 3 and 4 are (empty lines when
    // closed); no command substitution, whose pipe would take a free 3.
    std::ofstream(exe) << "#!/bin/sh\n{ printf '%s\\n' \"$PWD\" \"$#\" \"$@\"; readlink /proc/$$/fd/3 || echo; "
                          "readlink /proc/$$/fd/4 || echo; } > started.tmp\nmv started.tmp started.txt\n";
    ::chmod(exe.c_str(), 0755);
  }

  static std::string waitForFile(const fs::path& p) {
    for (int i = 0; i < 500 && !fs::exists(p); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path root_;
};

TEST(GameCommandLine, FormatAndArguments) {
  const uint64_t number = 0x0123456789abcdefULL;
  EXPECT_EQ(GameCommandLine("msgin_123", "msgout_4567", 0x1A2B, number),
            " msgin_123 msgout_4567 6699 0123456789abcdef");
  std::vector<std::string> args = GameArguments("Chess", "msgin_123", "msgout_4567", 0x1A2B, number);
  EXPECT_EQ(args, (std::vector<std::string>{"Chess", "msgin_123", "msgout_4567", "6699", "0123456789abcdef"}));
  // A line that does not fit the 256-byte buffer is refused, not cut.
  std::string longName(240, 'x');
  EXPECT_TRUE(GameCommandLine(longName, "msgout_1", 1, number).empty());
  EXPECT_TRUE(GameArguments("Chess", longName, "msgout_1", 1, number).empty());
}

// A window announcement is taken only while a launch waits for it, only with
// that launch's number, and only once.
TEST(GameAnnouncement, OneTimeNumberOfThePendingLaunch) {
  uint64_t stale = ExpectGameAnnouncement();
  uint64_t number = ExpectGameAnnouncement();
  EXPECT_NE(number, 0u);
  EXPECT_NE(number, stale);
  struct Case {
    const char* what;
    uint64_t offered;
    bool taken;
  } cases[] = {
      {"no number", 0, false},
      {"an earlier launch's number", stale, false},
      {"a guess one off", number + 1, false},
      {"the launch's number", number, true},
      {"the same number again", number, false},
  };
  for (const Case& c : cases) EXPECT_EQ(TakeGameAnnouncement(c.offered), c.taken) << c.what;
}
TEST_F(LaunchTest, NamesThatLeaveTheGameFolderAreRefused) {
  fs::path folder, exe;
  for (const char* bad : {"", ".", "..", "../Game", "a/b", "a\\b", "..hidden", "x/../../etc"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(GameLaunchPaths(bad, folder, exe));
    EXPECT_EQ(LaunchGameByName(bad, "msgin_1", "msgout_2", 3), -1);
  }
  ASSERT_TRUE(GameLaunchPaths("Probe", folder, exe));
  EXPECT_EQ(folder, root_ / "Game" / "Probe");
  EXPECT_EQ(exe, root_ / "Game" / "Probe" / "Probe");
}

// Four arguments, and the doorbells word with descriptors 3 and 4 open on
// the session's two eventfds when they are handed over; without them the
// game gets the first contract's four and nothing beyond the standard three.
TEST_F(LaunchTest, StartsInTheGameFolderWithTheArgumentsAndTheDoorbells) {
  struct Case {
    const char* what;
    bool bells;
    const char* count;
    const char* tail;
  };
  const Case cases[] = {
      {"with the doorbells", true, "5", "3,4\nanon_inode:[eventfd]\nanon_inode:[eventfd]\n"},
      {"without them", false, "4", "\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetGameBellsHandedOver(c.bells);
    writeProbe("Probe");
    fs::remove(root_ / "Game" / "Probe" / "started.txt");
    pid_t pid = LaunchGameByName("Probe", "msgin_123", "msgout_4567", 0x1A2B);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(LastGamePid(), pid);
    std::string out = waitForFile(root_ / "Game" / "Probe" / "started.txt");
    // The fourth argument is the number the window announcement must carry.
    std::string head = (root_ / "Game" / "Probe").string() + "\n" + c.count + "\nmsgin_123\nmsgout_4567\n6699\n";
    ASSERT_EQ(out.substr(0, head.size()), head);
    std::string number = out.substr(head.size(), 17);
    EXPECT_TRUE(TakeGameAnnouncement(std::stoull(number, nullptr, 16))) << out;
    EXPECT_EQ(out.substr(head.size() + 17), c.tail);
    for (int i = 0; i < 500 && LastGameRunning(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  SetGameBellsHandedOver(true);
  // The exit is collected without the caller waiting.
  for (int i = 0; i < 500 && LastGameRunning(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(LastGameRunning());
}

TEST_F(LaunchTest, MissingOrNonExecutableProgramIsReported) {
  EXPECT_EQ(LaunchGameByName("Absent", "msgin_1", "msgout_2", 3), -1);
  fs::path exe = root_ / "Game" / "Probe" / "Probe";
  std::ofstream(exe) << "not a program\n";
  ::chmod(exe.c_str(), 0644);
  EXPECT_EQ(LaunchGameByName("Probe", "msgin_1", "msgout_2", 3), -1);
}

TEST(GameWindowRegistry, GoneWindowIsLostAndNoLongerTrusted) {
  RegisterGameWindow(0);
  EXPECT_FALSE(GameWindowLost());  // nothing registered: nothing to lose

  RegisterGameWindow(0x00400001);
  EXPECT_EQ(RegisteredGameWindow(), 0x00400001u);
  MarkGameWindowGone(0x00500001);  // another window: ignored
  EXPECT_FALSE(RegisteredGameWindowGone());
  MarkGameWindowGone(0x00400001);
  EXPECT_TRUE(RegisteredGameWindowGone());
  EXPECT_TRUE(GameWindowLost());

  // A new announcement starts fresh.
  RegisterGameWindow(0x00600001);
  EXPECT_FALSE(RegisteredGameWindowGone());
  RegisterGameWindow(0);
}

}  // namespace
