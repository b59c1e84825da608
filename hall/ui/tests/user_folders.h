#pragma once
// A hall's per-user folders moved into a test's own folder: the runtime
// folder with the single-instance lock and the configuration folder with the
// machine marks. Left as they are, they are shared with every other test
// process and with the user's own hall, whose lock or marks a test would find.
#include <stdlib.h>

#include <filesystem>

namespace zanvo::testing {

inline void UseOwnUserFolders(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir / "config");
  std::filesystem::create_directories(dir / "run");
  ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
}

}  // namespace zanvo::testing
