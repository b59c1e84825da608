#pragma once
// Test support: a scripted ENet server on loopback that records what
// arrives, answers from an optional handler and sends what the test queues,
// all from its own thread; and the byte helpers the connection tests share.
#include <enet/enet.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zanvo::testing {

using Bytes = std::vector<uint8_t>;

// How long a wait lasts by default: long enough for a loaded 2-core machine
// (the server tests' bound too); a wait that is met returns at once.
constexpr int kWaitMs = 15000;

// Polls `pred` until it holds or `timeoutMs` passed; true when it held.
bool WaitUntil(const std::function<bool()>& pred, int timeoutMs = kWaitMs);

// The threads of this process now: a network thread that ended is gone from
// the count, which is how tests see that nothing more can come from it.
size_t ThreadCount();

// A record of `size` bytes with id, size field and seq set, the rest zero.
Bytes MakeRecord(uint32_t id, uint32_t size, uint32_t seq);
template <typename T>
Bytes ToBytes(const T& rec) {
  Bytes b(sizeof rec);
  std::memcpy(b.data(), &rec, sizeof rec);
  return b;
}
template <typename T>
void Put(Bytes& r, size_t offset, T value) {
  std::memcpy(r.data() + offset, &value, sizeof value);
}
// The value at `offset`; zero when the record is too short for it.
template <typename T>
T Get(const Bytes& r, size_t offset) {
  T v{};
  if (offset + sizeof v <= r.size()) std::memcpy(&v, r.data() + offset, sizeof v);
  return v;
}
inline uint32_t IdOf(const Bytes& r) { return Get<uint32_t>(r, 0); }

class ScriptedServer {
 public:
  struct Received {
    int peer;
    Bytes data;
  };
  // Runs on the server thread for every received packet.
  using Handler = std::function<void(ScriptedServer&, int peer, const Bytes&)>;

  ScriptedServer();
  // Disconnects every peer at once, so clients see the server go instead of
  // waiting for ENet's time-out.
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  bool ok() const { return host_ != nullptr; }
  uint16_t port() const { return port_; }
  // The "port,host" word of the hall's settings.
  std::string address() const { return std::to_string(port_) + ",127.0.0.1"; }

  void setHandler(Handler h);
  // May be called from any thread, the handler included; peer -1 is the
  // latest connected one (nothing goes out once that one has left).
  void send(int peer, Bytes record);
  void send(Bytes record) { send(-1, std::move(record)); }
  // Sends the records back to back in one pass of the server thread (to the
  // latest peer); batchesSent() counts the passes done.
  void sendBatch(std::vector<Bytes> records);
  int batchesSent() const { return batchesSent_.load(); }
  void disconnect(int peer = -1);
  // The same once everything queued to the peer has gone out.
  void disconnectLater(int peer = -1);

  int connects() const { return connects_.load(); }
  int disconnects() const { return disconnects_.load(); }
  std::vector<Received> received() const;
  // What arrived, without the peers.
  std::vector<Bytes> receivedData() const;
  size_t receivedCount() const;
  std::vector<Bytes> receivedWithId(uint32_t id) const;
  size_t count(uint32_t id) const { return receivedWithId(id).size(); }

 private:
  void run();

  ENetHost* host_ = nullptr;
  uint16_t port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> connects_{0}, disconnects_{0};
  mutable std::mutex lock_;
  Handler handler_;
  std::deque<std::function<void()>> jobs_;  // run on the server thread
  std::atomic<int> batchesSent_{0};
  std::vector<Received> received_;
  std::map<int, ENetPeer*> peers_;  // server thread only
  int latest_ = -1;                 // server thread only
};

}  // namespace zanvo::testing
