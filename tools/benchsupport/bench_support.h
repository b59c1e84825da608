#pragma once
// What the benchmarks share: the reference server as a child process, the
// port and log helpers around it, percentiles of their samples.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zanvo::bench {

// A UDP port on 127.0.0.1 that was free a moment ago (bound and released);
// 0 when none could be bound.
uint16_t FreeUdpPort();

// The whole file; empty when it cannot be read.
std::string ReadText(const std::filesystem::path& path);

// Starts `server` (zanvo-server) with `args`, its standard error going to
// `log`, and waits up to a minute for its "serving:" line. The process id,
// or -1 with the log printed on stderr when it ended or did not come up (a
// server still running then is stopped).
pid_t StartServerProcess(const std::filesystem::path& server, const std::vector<std::string>& args,
                         const std::filesystem::path& log);

// SIGTERM, then waits for the exit.
void StopServerProcess(pid_t pid);

// The p-th percentile (0..100) of the samples, nearest rank; 0 for none.
double Percentile(std::vector<double> samples, double p);

}  // namespace zanvo::bench
