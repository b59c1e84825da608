#include "zanvo/server/log.h"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace zanvo::server {

namespace {
std::mutex g_logLock;
std::atomic<bool> g_enabled{true};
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
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  std::lock_guard<std::mutex> g(g_logLock);
  std::fprintf(stderr, "%02d:%02d:%02d %s\n", tm.tm_hour, tm.tm_min, tm.tm_sec, text);
}

}  // namespace zanvo::server
