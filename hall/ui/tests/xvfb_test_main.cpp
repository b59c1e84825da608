// GoogleTest with a QApplication on a private X server: ZANVO_XVFB_SCREEN
// ("1920x1080x24") starts an Xvfb of that size for this process, so tests
// that depend on the screen size do not depend on the display they were
// given. ZANVO_TEST_SETENV (a compile definition, "NAME=VALUE ...") sets the
// program's defaults for variables the caller did not set. Without Xvfb the
// given DISPLAY is used; without any display the tests run on the offscreen
// platform and skip what needs X, or fail under ZANVO_REQUIRE_DISPLAY=1.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <cstdlib>
#include <cstdio>
#include <string>

#include "needs_display.h"

extern char** environ;

namespace {

pid_t g_xvfb = -1;

bool StartXvfb(const std::string& screen) {
  int fds[2];
  if (::pipe(fds) != 0) return false;
  std::string fd = std::to_string(fds[1]);
  const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                        "-noreset", "-terminate", nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  int rc = posix_spawnp(&g_xvfb, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    g_xvfb = -1;
    return false;
  }
  // Xvfb writes the display number once it accepts connections.
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  while (::poll(&p, 1, 10000) > 0) {
    char c;
    if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
    number.push_back(c);
  }
  ::close(fds[0]);
  if (number.empty()) {
    ::kill(g_xvfb, SIGTERM);
    ::waitpid(g_xvfb, nullptr, 0);
    g_xvfb = -1;
    return false;
  }
  ::setenv("DISPLAY", (":" + number).c_str(), 1);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests needs no display.
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
#ifdef ZANVO_TEST_SETENV
  {
    std::string defaults = ZANVO_TEST_SETENV;
    size_t at = 0;
    while (at < defaults.size()) {
      size_t end = defaults.find(' ', at);
      if (end == std::string::npos) end = defaults.size();
      std::string item = defaults.substr(at, end - at);
      size_t eq = item.find('=');
      if (eq != std::string::npos && eq > 0) ::setenv(item.substr(0, eq).c_str(), item.substr(eq + 1).c_str(), 0);
      at = end + 1;
    }
  }
#endif
  if (const char* screen = std::getenv("ZANVO_XVFB_SCREEN"); screen && *screen && !StartXvfb(screen)) {
    if (zanvo::test::DisplayRequired()) {
      std::fprintf(stderr, "Xvfb -screen 0 %s did not start, and ZANVO_REQUIRE_DISPLAY=1 needs it\n", screen);
      return 1;
    }
    std::fprintf(stderr, "Xvfb -screen 0 %s did not start; tests that need it are skipped\n", screen);
  }
  if (qEnvironmentVariable("QT_QPA_PLATFORM") == "xcb" && qEnvironmentVariableIsEmpty("DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  int rc = 0;
  {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    rc = RUN_ALL_TESTS();
  }
  if (g_xvfb > 0) {
    ::kill(g_xvfb, SIGTERM);
    ::waitpid(g_xvfb, nullptr, 0);
  }
  return rc;
}
