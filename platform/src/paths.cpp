/*
 * Keeps the installation root in a mutex-guarded global and derives it from an environment
 * variable or the running executable's folder. InstallPath splits on either slash, anchors the
 * parts under InstallRoot() and fixes only the first part's letter case by scanning the root
 * folder.
 */
#include "zanvo/platform/paths.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <vector>

namespace zanvo {
namespace fs = std::filesystem;

namespace {
std::mutex g_rootLock;
fs::path g_root;  // empty: the working directory

bool equalsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}
}  // namespace

void SetInstallRoot(const fs::path& root) {
  std::lock_guard<std::mutex> g(g_rootLock);
  g_root = root;
}

fs::path InstallRoot() {
  std::lock_guard<std::mutex> g(g_rootLock);
  // An empty root means the working directory, read afresh at each call; on error current_path
  // gives an empty path.
  if (!g_root.empty()) return g_root;
  std::error_code ec;
  return fs::current_path(ec);
}

fs::path ProgramInstallRoot() {
  const char* named = std::getenv("ZANVO_INSTALL_DIR");
  if (named && *named) {
    std::error_code ec;
    fs::path dir = fs::absolute(named, ec);
    // A relative value is resolved against the working directory at this moment.
    return ec ? fs::path() : dir.lexically_normal();
  }
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return {};
  return exe.parent_path();
}

bool UseProgramInstallRoot() {
  fs::path root = ProgramInstallRoot();
  if (root.empty()) return false;
  SetInstallRoot(root);
  return true;
}

fs::path InstallPath(std::string_view winPath) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : winPath) {
    // Empty parts are dropped, so "\\Game\\\\dat" gives root/Game/dat; a leading separator never
    // makes the path absolute.
    if (c == '\\' || c == '/') {
      if (!cur.empty()) parts.push_back(std::move(cur));
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) parts.push_back(std::move(cur));

  fs::path root = InstallRoot();
  fs::path out = root;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& p = parts[i];
    if (i == 0) {
      std::error_code ec;
      // The root is listed only when the exact spelling is absent; a name equal ignoring case is
      // used, else the part stays as written.
      if (!fs::exists(root / p, ec)) {
        for (const auto& entry : fs::directory_iterator(root, ec)) {
          std::string name = entry.path().filename().string();
          if (equalsNoCase(name, p)) {
            out /= name;
            goto next;
          }
        }
      }
    }
    out /= p;
  next:;
  }
  return out;
}

bool IsSafeFolderName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    if (c == '/' || c == '\\' || c == '\0') return false;
  }
  // Any ".." inside the name is refused too, so "x..y" fails although it is one plain name.
  return name.find("..") == std::string_view::npos;
}

}  // namespace zanvo
