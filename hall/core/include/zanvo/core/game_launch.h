#pragma once
// Starting a game program and keeping track of its announced window.
//
// The hall starts "Game/<name>/<name>" with the game folder as working
// directory and the arguments <msgin name> <msgout name> <hall window id>
// <announcement number> [<doorbells>]; the doorbells word "3,4" says that
// descriptor 3 is the bell the hall rings and 4 the one the game rings.
// It never waits for the program: a reaper thread collects its exit so no
// zombie is left, and records it so a stale window id is not trusted.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "zanvo/platform/window_messages.h"

namespace zanvo {

// The command line the game receives, in its single-line form:
// " %s %s %d %016llx" (a leading blank, no program word; the last word is
// the announcement number in 16 hexadecimal digits). Empty when it would not
// fit the 256-byte buffer the games expect.
std::string GameCommandLine(const std::string& msgIn, const std::string& msgOut, WindowHandle mainWindow,
                            uint64_t announcement);

// The same split into arguments, argv[0] being the program name, and the
// doorbells word after them when `bells` is not empty.
std::vector<std::string> GameArguments(const std::string& program, const std::string& msgIn,
                                       const std::string& msgOut, WindowHandle mainWindow, uint64_t announcement,
                                       const std::string& bells = {});

// The descriptors the game finds its doorbells on, and their word.
constexpr int kGameBellDescriptor = 3;  // the hall rings it
constexpr int kHallBellDescriptor = 4;  // the game rings it
constexpr const char* kDoorbellsWord = "3,4";

// Whether launchGame hands the channel's doorbells to the game (it does
// unless told otherwise): without them the game works as one written before
// they existed, which the benchmark measures.
void SetGameBellsHandedOver(bool handOver);

// ---- the window announcement ------------------------------------------------
// Any program on the display can send the hall a UM_GAME_WINDOW. The hall
// takes one only while a launch waits for it, and only when it carries the
// one-time number that launch gave the game on its command line.

// Makes a fresh random number (never 0), remembers it as the one the next
// announcement must carry, and returns it. launchGame calls it for every
// start; the previous number is void from then on.
uint64_t ExpectGameAnnouncement();
// True once for the expected number: the number is spent and no other
// announcement is taken until the next launch. False without a pending
// launch or for any other number.
bool TakeGameAnnouncement(uint64_t number);

// "Game/<name>" and "Game/<name>/<name>" under the installation folder.
// False for a name that could leave "Game/" (separators, "..", empty).
bool GameLaunchPaths(const std::string& name, std::filesystem::path& folder, std::filesystem::path& executable);

// Starts the executable with posix_spawn in `folder`, the parent's
// environment and no inherited descriptors beyond the standard three and the
// two doorbells.
// Returns the process id, or -1 when the program could not be started (the
// reason goes to stderr). The exit is collected in the background.
pid_t launchGame(const std::filesystem::path& folder, const std::filesystem::path& executable,
                 const std::string& msgIn, const std::string& msgOut, WindowHandle mainWindow);

// launchGame for a catalogue game name; -1 for an unsafe name.
pid_t LaunchGameByName(const std::string& name, const std::string& msgIn, const std::string& msgOut,
                       WindowHandle mainWindow);

// True while the last process started by launchGame has not ended.
bool LastGameRunning();
// Process id of the last launch (-1 before any).
pid_t LastGamePid();

// ---- the registered game window --------------------------------------------
// The window a game announced with UM_GAME_WINDOW (0: none). Registering
// also tells the room model, which posts UM_GAME_ATTENTION to it. Marking it
// gone (its DestroyNotify arrived) keeps the handle for the main window's
// relaunch logic but stops every use of the id, which the X server may hand
// to another client at once.
void RegisterGameWindow(WindowHandle window);
WindowHandle RegisteredGameWindow();
void MarkGameWindowGone(WindowHandle window);
bool RegisteredGameWindowGone();

// The window's title through X11 (_NET_WM_NAME, else WM_NAME); nullopt when
// the window does not exist or no display is reachable.
std::optional<std::string> ReadWindowTitle(WindowHandle window);

// The process id a window's owner put in _NET_WM_PID; nullopt when the
// window has none or does not exist.
std::optional<uint32_t> ReadWindowPid(WindowHandle window);

// False when the window names an owner process (_NET_WM_PID) other than the
// game program we started last: another program on the display cannot have
// its window taken for the game's. Windows without the property pass.
bool WindowMayBelongToLastGame(WindowHandle window);

// The tournament watchdog's test: a window is registered and it vanished,
// was marked gone, or has an empty title.
bool GameWindowLost();

// Installs GameWindowLost as the server connection's watchdog probe.
void InstallGameWindowWatch();

}  // namespace zanvo
