#pragma once
// One line per event on stderr, safe from every thread; without the time
// stamp when stderr is the systemd journal, which stamps lines itself.
#include <cstdarg>

namespace zanvo::server {

void LogLine(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Tests and the benchmark keep stderr readable with this.
void SetLogEnabled(bool enabled);

}  // namespace zanvo::server
