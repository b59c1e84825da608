#include "zanvo/server/log.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include <sys/stat.h>

namespace zanvo::server {

namespace {
std::mutex g_logLock;
std::atomic<bool> g_enabled{true};

// True when stderr is the journal's stream (systemd names it in
// JOURNAL_STREAM as "device:inode"): the journal stamps each line itself.
bool StderrIsJournal() {
  const char* stream = std::getenv("JOURNAL_STREAM");
  if (!stream) return false;
  unsigned long long dev = 0, ino = 0;
  if (std::sscanf(stream, "%llu:%llu", &dev, &ino) != 2) return false;
  struct stat st {};
  return fstat(2, &st) == 0 && st.st_dev == dev && st.st_ino == ino;
}
}  // namespace

void SetLogEnabled(bool enabled) { g_enabled = enabled; }

void LogLine(const char* fmt, ...) {
  if (!g_enabled) return;
  char text[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  // Names and texts from peers must not forge extra log lines.
  for (char* c = text; *c; ++c)
    if (static_cast<unsigned char>(*c) < 0x20) *c = '?';
  static const bool journal = StderrIsJournal();
  std::lock_guard<std::mutex> g(g_logLock);
  if (journal) {
    std::fprintf(stderr, "%s\n", text);
    return;
  }
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  std::fprintf(stderr, "%02d:%02d:%02d %s\n", tm.tm_hour, tm.tm_min, tm.tm_sec, text);
}

}  // namespace zanvo::server
