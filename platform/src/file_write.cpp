/*
 * Replaces a file by writing a uniquely named sibling temporary, syncing it, renaming it over the
 * target, then syncing the folder so the new entry survives a crash.
 */
#include "zanvo/platform/file_write.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

namespace zanvo {
namespace fs = std::filesystem;

namespace {

// Loops because write may take only part of the buffer; an interrupted call is retried, and any
// other error fails the whole write.
bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// The rename is durable only once the folder's entry is on disk.
void syncFolder(const fs::path& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

bool WriteFileAtomic(const fs::path& file, std::string_view data) {
  std::error_code ec;
  fs::path folder = file.parent_path();
  if (!folder.empty()) fs::create_directories(folder, ec);
  std::string tmp = file.string() + ".XXXXXX";
  // mkostemp swaps the six X's for random characters and creates the file exclusively, so an
  // existing file or link is never opened.
  int fd = ::mkostemp(tmp.data(), O_CLOEXEC);  // exclusive, mode 0600
  if (fd < 0) return false;
  bool ok = writeAll(fd, data) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = ::rename(tmp.c_str(), file.c_str()) == 0;
  if (!ok) {
    ::unlink(tmp.c_str());
    return false;
  }
  syncFolder(folder);
  return true;
}

}  // namespace zanvo
