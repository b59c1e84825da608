/*
 * Spawns a program by absolute path with posix_spawn, applying a chdir, closing descriptors from 3
 * up, clearing the signal mask, resetting every signal action and starting a new session in the
 * child before exec.
 */
#include "zanvo/platform/process.h"

#include <spawn.h>

#include <csignal>
#include <cstring>
#include <system_error>

extern char** environ;

namespace zanvo {
namespace fs = std::filesystem;

pid_t LaunchProgram(const fs::path& program, const fs::path& folder, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return pid_t{-1};
  };
  std::error_code ec;
  // The working folder changes before the program is looked up.
  const fs::path exe = fs::absolute(program, ec);
  if (ec) return fail(program.string() + ": " + ec.message());

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  // Only the standard three descriptors go to the program.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  // The child starts with no blocked signals and every signal at its default action, so signals
  // the caller ignores stay handled normally there.
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::string arg0 = exe.string();
  char* argv[] = {arg0.data(), nullptr};
  pid_t pid = -1;
  int rc = posix_spawn(&pid, arg0.c_str(), &actions, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // posix_spawn returns an errno value, not -1; the message starts with the program's absolute
  // path.
  if (rc != 0) return fail(arg0 + ": " + std::strerror(rc));
  return pid;
}

}  // namespace zanvo
