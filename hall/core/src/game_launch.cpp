/*
 * Starts the game program as a child process and keeps track of it and of its window. launchGame
 * builds the argument list through GameArguments and GameCommandLine and draws a fresh nonzero
 * announcement number, which TakeGameAnnouncement later accepts only once. It can also pass two
 * doorbell descriptors at fixed numbers, then spawns the program in its folder, and a detached
 * thread records when the child exits. The game's window is registered and marked gone when it
 * disappears, and GameWindowLost combines that flag with a title read over one shared private X
 * connection; it is installed as the client's window-lost probe.
 */
#include "zanvo/core/game_launch.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "zanvo/core/session_facade.h"
#include "zanvo/core/server_connection.h"
#include "zanvo/platform/paths.h"
#include "zanvo/platform/x11.h"

extern char** environ;

namespace zanvo {

namespace {

// GameCommandLine refuses any line that needs this many bytes or more, counting the terminator.
constexpr size_t kCommandLineBuffer = 256;

// Pid of the latest successful launch, -1 until one succeeds; each exit waiter compares against it
// to learn whether its child is still the latest.
std::atomic<pid_t> g_lastPid{-1};
// True from a successful spawn until the waiter for that same pid has collected its exit.
std::atomic<bool> g_lastRunning{false};

std::atomic<uint64_t> g_announcement{0};  // 0: no launch waits for its window
std::atomic<WindowHandle> g_gameWindow{0};
// Set by MarkGameWindowGone for the registered window and cleared again by RegisterGameWindow.
std::atomic<bool> g_gameWindowGone{false};
// When false, launchGame passes no doorbells and no doorbell word.
std::atomic<bool> g_bellsHandedOver{true};

// One private X connection for the title probe, like the message sender's.
struct TitleReader {
  // Atoms of the current connection, under its lock; XCB_ATOM_NONE when the
  // server did not intern them.
  xcb_atom_t netWmName = XCB_ATOM_NONE;
  xcb_atom_t netWmPid = XCB_ATOM_NONE;
  // Runs for each connection the reader opens, so the atoms always belong to the connection in
  // use.
  x11::PrivateConnection x{[this](xcb_connection_t* c) {
    netWmName = x11::InternAtom(c, "_NET_WM_NAME");
    netWmPid = x11::InternAtom(c, "_NET_WM_PID");
    return true;
  }};

  // nullopt: the window is gone (or the property could not be read).
  static std::optional<std::string> property(xcb_connection_t* conn, xcb_window_t w, xcb_atom_t atom) {
    // The length argument of xcb_get_property counts 4-byte units, so at most 4096 bytes of the
    // property are read.
    xcb_generic_error_t* err = nullptr;
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(conn, xcb_get_property(conn, 0, w, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), &err);
    // An error or a missing reply both mean nullopt; free on a null pointer does nothing, so both
    // are freed unconditionally.
    if (err || !r) {
      std::free(err);
      std::free(r);
      return std::nullopt;
    }
    std::string text;
    // Only 8-bit data is taken as text; a property in another format reads as an empty string, not
    // as nullopt.
    if (r->format == 8) {
      int n = xcb_get_property_value_length(r);
      text.assign(static_cast<const char*>(xcb_get_property_value(r)), static_cast<size_t>(n > 0 ? n : 0));
    }
    std::free(r);
    return text;
  }

  std::optional<std::string> title(xcb_window_t w) {
    x11::PrivateConnection::Locked l = x.acquire();
    if (!l) return std::nullopt;
    std::optional<std::string> t;
    if (netWmName != XCB_ATOM_NONE) t = property(l.conn, w, netWmName);
    if (!t) return std::nullopt;  // BadWindow
    // An empty _NET_WM_NAME falls back to the older WM_NAME property.
    if (t->empty()) t = property(l.conn, w, XCB_ATOM_WM_NAME);
    return t;
  }

  std::optional<uint32_t> pid(xcb_window_t w) {
    x11::PrivateConnection::Locked l = x.acquire();
    if (!l || netWmPid == XCB_ATOM_NONE) return std::nullopt;
    xcb_generic_error_t* err = nullptr;
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        l.conn, xcb_get_property(l.conn, 0, w, netWmPid, XCB_ATOM_CARDINAL, 0, 1), &err);
    std::optional<uint32_t> out;
    // A value is returned only for a 32-bit reply holding at least one whole item; anything else
    // gives nullopt.
    if (!err && r && r->format == 32 && xcb_get_property_value_length(r) >= 4)
      out = *static_cast<const uint32_t*>(xcb_get_property_value(r));
    std::free(err);
    std::free(r);
    return out;
  }
};

TitleReader& titleReader() {
  // Created on first use; C++ makes the initialisation of a function-local static thread-safe.
  static TitleReader r;
  return r;
}

}  // namespace

std::string GameCommandLine(const std::string& msgIn, const std::string& msgOut, WindowHandle mainWindow,
                            uint64_t announcement) {
  char buffer[kCommandLineBuffer];
  // For example, "A", "B", window 42 and announcement 0x1f give " A B 42 000000000000001f"; the
  // announcement always takes 16 hex digits.
  int n = std::snprintf(buffer, sizeof buffer, " %s %s %d %016llx", msgIn.c_str(), msgOut.c_str(),
                        static_cast<int>(mainWindow), static_cast<unsigned long long>(announcement));
  // A cut line would hand the game a wrong section name: refuse it instead.
  if (n < 0 || static_cast<size_t>(n) >= sizeof buffer) return {};
  return buffer;
}

std::vector<std::string> GameArguments(const std::string& program, const std::string& msgIn,
                                       const std::string& msgOut, WindowHandle mainWindow, uint64_t announcement,
                                       const std::string& bells) {
  std::string line = GameCommandLine(msgIn, msgOut, mainWindow, announcement);
  if (line.empty()) return {};
  // The last argument is the line's final 16 characters, the zero-padded hex announcement;
  // building the whole line first makes an argument set too long for the buffer fail here too.
  std::vector<std::string> args = {program, msgIn, msgOut, std::to_string(static_cast<int>(mainWindow)),
                                   line.substr(line.size() - 16)};
  if (!bells.empty()) args.push_back(bells);
  return args;
}

void SetGameBellsHandedOver(bool handOver) { g_bellsHandedOver.store(handOver); }

uint64_t ExpectGameAnnouncement() {
  uint64_t n = 0;
  // Retries until getrandom fills all eight bytes with a nonzero value; a short or failed read
  // counts as zero.
  while (n == 0) {
    if (::getrandom(&n, sizeof n, 0) != static_cast<ssize_t>(sizeof n)) n = 0;
  }
  // Replaces any number still pending, so only the newest launch's number can be taken.
  g_announcement.store(n);
  return n;
}

bool TakeGameAnnouncement(uint64_t number) {
  uint64_t expected = number;
  // 0 is never handed out: it stands for "no launch pending".
  return number != 0 && g_announcement.compare_exchange_strong(expected, 0);
}

bool GameLaunchPaths(const std::string& name, std::filesystem::path& folder, std::filesystem::path& executable) {
  // On refusal both output paths are left as they were.
  if (!IsSafeFolderName(name)) return false;
  folder = InstallPath("Game\\" + name);
  executable = folder / name;
  return true;
}

pid_t launchGame(const std::filesystem::path& folder, const std::filesystem::path& executable,
                 const std::string& msgIn, const std::string& msgOut, WindowHandle mainWindow) {
  // The doorbells go to fixed descriptors. Copies far above them first, so
  // that neither dup2 in the child overwrites the other's source.
  ExpectNewGameProgram();
  GameBells bells = g_bellsHandedOver.load() ? GameChannelBells() : GameBells{};
  // The lowest free descriptor at 10 or above, close-on-exec; the dup2 actions in the child clear
  // that flag on the fixed targets, so only those reach the game.
  int gameBell = bells.game >= 0 ? ::fcntl(bells.game, F_DUPFD_CLOEXEC, 10) : -1;
  int hallBell = bells.hall >= 0 ? ::fcntl(bells.hall, F_DUPFD_CLOEXEC, 10) : -1;
  // If either copy failed, neither bell is passed and the doorbell word is left out.
  const bool withBells = gameBell >= 0 && hallBell >= 0;
  auto closeCopies = [&] {
    if (gameBell >= 0) ::close(gameBell);
    if (hallBell >= 0) ::close(hallBell);
  };

  std::vector<std::string> args = GameArguments(executable.filename().string(), msgIn, msgOut, mainWindow,
                                                ExpectGameAnnouncement(), withBells ? kDoorbellsWord : "");
  if (args.empty()) {
    std::fprintf(stderr, "launch: the game's command line is too long\n");
    closeCopies();
    return -1;
  }
  // Absolute, so the change of directory cannot change which file runs.
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::absolute(executable, ec);
  if (ec) {
    closeCopies();
    return -1;
  }

  std::vector<char*> argv;
  // argv points into the strings in args, so args must stay alive until posix_spawn returns.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  if (withBells) {
    posix_spawn_file_actions_adddup2(&actions, gameBell, kGameBellDescriptor);
    posix_spawn_file_actions_adddup2(&actions, hallBell, kHallBellDescriptor);
    // Descriptors up to the hall bell descriptor stay open; every higher one is closed in the
    // child.
    posix_spawn_file_actions_addclosefrom_np(&actions, kHallBellDescriptor + 1);
  } else {
    // Without bells the child keeps only standard input, output and error.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  }
  pid_t pid = -1;
  int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copies are closed whether or not the spawn succeeded; the child has its own.
  closeCopies();
  // posix_spawn returns the error number rather than setting errno, hence strerror(rc).
  if (rc != 0) {
    std::fprintf(stderr, "launch: cannot start %s: %s\n", exe.c_str(), std::strerror(rc));
    return -1;
  }

  // Stored before the waiter thread starts, so its comparison sees this pid.
  g_lastPid.store(pid);
  g_lastRunning.store(true);
  // The hall never waits for the game; this only collects its exit.
  std::thread([pid] {
    int status = 0;
    // Retries only on EINTR; any other failure ends the wait.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // If launch 200 is followed by launch 201, the exit of 200 leaves the flag alone because
    // g_lastPid is 201.
    if (g_lastPid.load() == pid) g_lastRunning.store(false);
  }).detach();
  return pid;
}

pid_t LaunchGameByName(const std::string& name, const std::string& msgIn, const std::string& msgOut,
                       WindowHandle mainWindow) {
  std::filesystem::path folder, exe;
  if (!GameLaunchPaths(name, folder, exe)) {
    std::fprintf(stderr, "launch: refused game folder name\n");
    return -1;
  }
  return launchGame(folder, exe, msgIn, msgOut, mainWindow);
}

bool LastGameRunning() { return g_lastRunning.load(); }
pid_t LastGamePid() { return g_lastPid.load(); }

void RegisterGameWindow(WindowHandle window) {
  g_gameWindowGone.store(false);
  // The flag is cleared before the handle is stored, so a reader that sees the new handle does not
  // see the old window's gone flag.
  g_gameWindow.store(window);
  SetGameWindowHandle(window);
}

WindowHandle RegisteredGameWindow() { return g_gameWindow.load(); }

void MarkGameWindowGone(WindowHandle window) {
  // A zero handle or a handle other than the registered one is ignored, so a late notice about an
  // older window cannot mark the current one.
  if (window == 0 || g_gameWindow.load() != window) return;
  g_gameWindowGone.store(true);
  // The room model must not post to an id that may now name another window.
  SetGameWindowHandle(0);
}

bool RegisteredGameWindowGone() { return g_gameWindowGone.load(); }

std::optional<std::string> ReadWindowTitle(WindowHandle window) {
  // Zero and queue handles are not X windows and are never queried.
  if (window == 0 || IsWindowQueue(window)) return std::nullopt;
  return titleReader().title(window);
}

std::optional<uint32_t> ReadWindowPid(WindowHandle window) {
  if (window == 0 || IsWindowQueue(window)) return std::nullopt;
  return titleReader().pid(window);
}

bool WindowMayBelongToLastGame(WindowHandle window) {
  std::optional<uint32_t> owner = ReadWindowPid(window);
  // A window whose owner pid cannot be read may still be the game's; if it can be read, it must
  // equal a launched pid.
  if (!owner) return true;
  pid_t last = g_lastPid.load();
  return last > 0 && static_cast<pid_t>(*owner) == last;
}

bool GameWindowLost() {
  WindowHandle w = g_gameWindow.load();
  // With no window registered nothing counts as lost.
  if (w == 0) return false;
  if (g_gameWindowGone.load()) return true;
  std::optional<std::string> title = ReadWindowTitle(w);
  // A window that cannot be read or has an empty title counts as lost.
  return !title || title->empty();
}

// The client's network thread calls this probe at watchdog intervals while a tournament watch is
// active.
void InstallGameWindowWatch() { Client().setGameWindowLostProbe([] { return GameWindowLost(); }); }

}  // namespace zanvo
