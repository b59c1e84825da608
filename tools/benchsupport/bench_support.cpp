/*
 * Runs a benchmark's server as a forked child with its standard error sent to a log file. It then
 * rereads that log every 50 ms until a "serving:" line shows, the child ends, or 60 seconds pass.
 * StopServerProcess sends SIGTERM and reaps the child. FreeUdpPort and Percentile are independent
 * helpers.
 */
#include "bench_support.h"

#include <enet/enet.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

namespace zanvo::bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kStartLimit = std::chrono::seconds(60);
constexpr auto kLogLook = std::chrono::milliseconds(50);

uint16_t FreeUdpPort() {
  ENetAddress a{};
  enet_address_set_host(&a, "127.0.0.1");
  ENetSocket s = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
  uint16_t port = 0;
  // The port stays 0 unless creating, binding and querying all succeed. The port in `a` starts at
  // 0, so the bind lets the system choose one.
  if (s != ENET_SOCKET_NULL && enet_socket_bind(s, &a) == 0 && enet_socket_get_address(s, &a) == 0) port = a.port;
  if (s != ENET_SOCKET_NULL) enet_socket_destroy(s);
  return port;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

pid_t StartServerProcess(const fs::path& server, const std::vector<std::string>& args, const fs::path& log) {
  std::vector<std::string> words{"zanvo-server"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into the strings of `words`, so `words` must not change or go away before execv.
  // argv[0] is always "zanvo-server", whatever the path of `server` is.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // The child exits with 127 through _exit when the redirect or the exec fails, so none of the
    // parent's stdio buffers or exit handlers run twice.
    if (!std::freopen(log.c_str(), "w", stderr)) _exit(127);
    execv(server.c_str(), argv.data());
    _exit(127);
  }
  auto deadline = Clock::now() + kStartLimit;
  bool ended = false;
  while (Clock::now() < deadline) {
    if (ReadText(log).find("serving:") != std::string::npos) return pid;
    if (waitpid(pid, nullptr, WNOHANG) == pid) {
      ended = true;
      break;
    }
    std::this_thread::sleep_for(kLogLook);
  }
  if (!ended) StopServerProcess(pid);
  std::fprintf(stderr, "%s did not start:\n%s\n", server.c_str(), ReadText(log).c_str());
  return -1;
}

void StopServerProcess(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  // Only EINTR retries. Any other waitpid failure ends the wait.
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

double Percentile(std::vector<double> samples, double p) {
  if (samples.empty()) return 0;
  // The rank is rounded from p/100·(n−1). With 5 samples, p=90 gives 3.6+0.5 → 4 (the largest) and
  // p=50 gives 2.5 → 2. The vector is a copy, so nth_element reorders only it.
  size_t k = static_cast<size_t>(p / 100.0 * static_cast<double>(samples.size() - 1) + 0.5);
  std::nth_element(samples.begin(), samples.begin() + static_cast<long>(k), samples.end());
  return samples[k];
}

}  // namespace zanvo::bench
