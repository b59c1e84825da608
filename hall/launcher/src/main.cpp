// zanvo: starts the packaged hall with the player's own installation folder.
//
// The package keeps a complete installation folder, read-only, beside the
// system's programs (ZANVO_PACKAGED_DIR, relative to this program's folder).
// This launcher copies it into the player's XDG data folder on first start,
// refreshes it after a package upgrade, and then runs the packaged hall with
// ZANVO_INSTALL_DIR naming the player's folder.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "zanvo/launcher/user_folder.h"
#include "zanvo/release_version.h"

namespace fs = std::filesystem;

namespace {

// The programs that run from the package itself; the player's folder needs
// no copy of them.
const std::vector<std::string> kRunFromPackage = {"Zanvo1", "Update", "package-manager-updates"};

void Usage(std::FILE* out) {
  std::fputs(
      "Usage: zanvo [HALL OPTIONS]\n"
      "Starts the Zanvo game hall with the player's own installation folder.\n"
      "\n"
      "On first start the folder is created from the packaged files; after a package\n"
      "upgrade the files the hall has not changed since are refreshed. Settings,\n"
      "downloaded games and avatars stay in the folder.\n"
      "\n"
      "Options:\n"
      "  --help      show this help and exit\n"
      "  --version   show the version and exit\n"
      "Other arguments go to the hall.\n"
      "\n"
      "Environment:\n"
      "  XDG_DATA_HOME   the folder is $XDG_DATA_HOME/zanvo (default ~/.local/share/zanvo)\n",
      out);
}

fs::path OwnFolder() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : exe.parent_path();
}

}  // namespace

int main(int argc, char** argv) {
  if (zanvo::PrintVersionIfAsked(argc, argv, "zanvo")) return 0;
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    Usage(stdout);
    return 0;
  }
  const fs::path own = OwnFolder();
  if (own.empty()) {
    std::fprintf(stderr, "zanvo: cannot find its own folder\n");
    return 1;
  }
  const fs::path packaged = (own / ZANVO_PACKAGED_DIR).lexically_normal();
  const fs::path hall = packaged / "Zanvo1";
  if (::access(hall.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "zanvo: the hall %s is missing: %s\n", hall.c_str(), std::strerror(errno));
    return 1;
  }
  const fs::path user = zanvo::launcher::UserDataFolder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
  if (user.empty()) {
    std::fprintf(stderr, "zanvo: neither XDG_DATA_HOME nor HOME names a folder\n");
    return 1;
  }
  // Settings and saved logins are the player's alone.
  const mode_t old = ::umask(077);
  std::error_code ec;
  fs::create_directories(user, ec);
  ::umask(old);
  const auto report = zanvo::launcher::PrepareUserFolder(packaged, user, zanvo::kReleaseVersion, kRunFromPackage);
  for (const std::string& e : report.errors) std::fprintf(stderr, "zanvo: %s\n", e.c_str());
  if (report.copied || report.refreshed)
    std::fprintf(stderr, "zanvo: %s: %d files copied, %d refreshed, %d kept as changed\n", user.c_str(),
                 report.copied, report.refreshed, report.kept);

  if (::setenv("ZANVO_INSTALL_DIR", user.c_str(), 1) != 0 || ::chdir(user.c_str()) != 0) {
    std::fprintf(stderr, "zanvo: cannot use %s: %s\n", user.c_str(), std::strerror(errno));
    return 1;
  }
  std::vector<char*> args{const_cast<char*>(hall.c_str())};
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  ::execv(hall.c_str(), args.data());
  std::fprintf(stderr, "zanvo: cannot start %s: %s\n", hall.c_str(), std::strerror(errno));
  return 1;
}
