#pragma once
// A small ENet server on loopback for the connection tests: it records what
// arrives and sends what the test queues, from its own thread.
#include <enet/enet.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zanvo::testing {

using Bytes = std::vector<uint8_t>;

// Polls `pred` until it holds or `timeoutMs` passed; true when it held.
bool WaitUntil(const std::function<bool()>& pred, int timeoutMs = 5000);

// A record of `size` bytes with id, size field and seq set, the rest zero.
Bytes MakeRecord(uint32_t id, uint32_t size, uint32_t seq);
template <typename T>
void Put(Bytes& r, size_t offset, T value) {
  std::memcpy(r.data() + offset, &value, sizeof value);
}
template <typename T>
T Get(const Bytes& r, size_t offset) {
  T v;
  std::memcpy(&v, r.data() + offset, sizeof v);
  return v;
}

class TestServer {
 public:
  TestServer();
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  bool ok() const { return host_ != nullptr; }
  uint16_t port() const { return port_; }

  // Sends to the most recently connected peer (reliable, channel 0).
  void send(Bytes record);
  // Drops the most recently connected peer from the server side.
  void disconnectPeer();

  int connects() const { return connects_.load(); }
  int disconnects() const { return disconnects_.load(); }
  std::vector<Bytes> received() const;
  size_t receivedCount() const;

 private:
  void run();

  ENetHost* host_ = nullptr;
  uint16_t port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> connects_{0};
  std::atomic<int> disconnects_{0};
  mutable std::mutex lock_;
  std::deque<std::function<void()>> jobs_;  // run on the server thread
  std::vector<Bytes> received_;
  ENetPeer* latest_ = nullptr;  // server thread only
};

}  // namespace zanvo::testing
