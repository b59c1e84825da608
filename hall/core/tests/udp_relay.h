#pragma once
// A UDP relay on loopback for tests: every client address gets its own
// upstream socket to the server, so the server sees one peer per client. A
// cut drops every datagram both ways and forgets the clients, as a broken
// line does; the server's peers behind it go silent and time out.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace zanvo::test {

class UdpRelay {
 public:
  explicit UdpRelay(uint16_t serverPort) : serverPort_(serverPort) {
    listen_ = Bound(0);
    sockaddr_in a{};
    socklen_t n = sizeof a;
    if (listen_ >= 0 && getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &n) == 0) port_ = ntohs(a.sin_port);
    if (port_ != 0) thread_ = std::thread([this] { Run(); });
  }
  ~UdpRelay() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    Forget();
    if (listen_ >= 0) close(listen_);
  }
  UdpRelay(const UdpRelay&) = delete;
  UdpRelay& operator=(const UdpRelay&) = delete;

  uint16_t port() const { return port_; }  // 0 when the relay could not start
  void setCut(bool cut) {
    std::lock_guard<std::mutex> g(lock_);
    cut_ = cut;
    if (cut) Forget();
  }

 private:
  static int Bound(uint16_t port) {
    int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(s);
      return -1;
    }
    return s;
  }
  using Key = std::pair<uint32_t, uint16_t>;
  void Forget() {  // under lock_ (or after the thread ended)
    for (auto& [key, up] : upstream_) close(up.socket);
    upstream_.clear();
  }
  struct Client {
    sockaddr_in from;
    int socket;
  };

  void Run() {
    std::vector<uint8_t> buf(65536);
    while (!stop_) {
      std::vector<pollfd> fds{{listen_, POLLIN, 0}};
      {
        std::lock_guard<std::mutex> g(lock_);
        for (auto& [key, up] : upstream_) fds.push_back({up.socket, POLLIN, 0});
      }
      if (poll(fds.data(), fds.size(), 20) <= 0) continue;
      std::lock_guard<std::mutex> g(lock_);
      for (const pollfd& p : fds) {
        if (!(p.revents & POLLIN)) continue;
        sockaddr_in from{};
        socklen_t n = sizeof from;
        ssize_t got = recvfrom(p.fd, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &n);
        if (got < 0 || cut_) continue;
        if (p.fd == listen_) {
          Key key{from.sin_addr.s_addr, from.sin_port};
          auto it = upstream_.find(key);
          if (it == upstream_.end()) {
            int s = Bound(0);
            if (s < 0) continue;
            it = upstream_.emplace(key, Client{from, s}).first;
          }
          sockaddr_in to{};
          to.sin_family = AF_INET;
          to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
          to.sin_port = htons(serverPort_);
          sendto(it->second.socket, buf.data(), static_cast<size_t>(got), 0, reinterpret_cast<sockaddr*>(&to),
                 sizeof to);
        } else {
          for (auto& [key, up] : upstream_)
            if (up.socket == p.fd)
              sendto(listen_, buf.data(), static_cast<size_t>(got), 0, reinterpret_cast<const sockaddr*>(&up.from),
                     sizeof up.from);
        }
      }
    }
  }

  uint16_t serverPort_;
  uint16_t port_ = 0;
  int listen_ = -1;
  std::mutex lock_;
  bool cut_ = false;
  std::map<Key, Client> upstream_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace zanvo::test
