// LaunchProgram hands the started program none of the caller's descriptors,
// and a failed start leaves no copy of them behind: a caller's lock is free
// again the moment the caller lets it go.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "zanvo/platform/process.h"

using namespace zanvo;
namespace fs = std::filesystem;

namespace {

class LaunchProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("zanvo_process_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // An exclusive lock on `name` through a descriptor that is not closed on
  // exec: only the launcher keeps it from a child. -1 when it is held.
  int lock(const std::string& name) {
    int fd = ::open((dir / name).c_str(), O_RDWR | O_CREAT, 0600);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      return -1;
    }
    return fd;
  }

  fs::path dir;
};

TEST_F(LaunchProgramTest, AFailedStartLeavesTheCallersLockFree) {
  std::ofstream(dir / "not-executable") << "#!/bin/sh\n";
  fs::permissions(dir / "not-executable", fs::perms::owner_read | fs::perms::owner_write);
  for (const char* program : {"missing", "not-executable"}) {
    SCOPED_TRACE(program);
    // Rounds, since a child that lets go late would only now and then be late enough.
    for (int round = 0; round < 50; ++round) {
      int held = lock("program.lock");
      ASSERT_GE(held, 0) << "round " << round;
      std::string error;
      EXPECT_EQ(LaunchProgram(dir / program, dir, &error), -1);
      EXPECT_NE(error.find(program), std::string::npos) << error;
      ::close(held);
      int again = lock("program.lock");
      ASSERT_GE(again, 0) << "a copy of the lock outlived the failed start, round " << round;
      ::close(again);
    }
  }
}

TEST_F(LaunchProgramTest, TheProgramGetsOnlyTheStandardDescriptors) {
  int held = lock("held.lock");
  ASSERT_GE(held, 0);
  fs::path stub = dir / "stub.sh";
  std::ofstream(stub) << "#!/bin/sh\nls -l /proc/$$/fd > fds.txt\n";  // the shell's descriptors and their files
  fs::permissions(stub, fs::perms::owner_all);
  std::string error;
  pid_t pid = LaunchProgram(stub, dir, &error);
  ASSERT_GT(pid, 0) << error;
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ::close(held);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::stringstream fds;
  fds << std::ifstream(dir / "fds.txt").rdbuf();
  EXPECT_NE(fds.str().find("fds.txt"), std::string::npos) << "the listing itself: " << fds.str();
  EXPECT_EQ(fds.str().find("held.lock"), std::string::npos) << fds.str();
}

}  // namespace
