#pragma once
// One ENet server host serviced by its own thread, feeding one Handler.
#include <enet/enet.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "zanvo/server/net.h"
#include "zanvo/server/shared_state.h"
#include "zanvo/server/token_bucket.h"

namespace zanvo::server {

// What one peer may cost the server.
constexpr size_t kPeersPerAddress = 16;
constexpr size_t kMaxWaitingBytes = 256 * 1024;  // queued for a peer, and received but not yet whole
constexpr double kRecordsPerSecond = 200.0;      // sustained, per connection
constexpr double kRecordBurst = 400.0;
constexpr uint32_t kFloodLimit = 2000;           // records over the rate before the peer is closed
constexpr int kSocketBufferBytes = 4 << 20;      // the socket's buffers, for all peers together

class EnetLoop : public Outbox {
 public:
  explicit EnetLoop(std::string name, size_t maxPeers = 4095, Counters* counters = nullptr);
  ~EnetLoop() override;

  // Binds (port 0 picks a free one) and starts the thread.
  bool Start(const std::string& bindAddress, uint16_t port, Handler* handler, std::string& error);
  void Stop();
  uint16_t port() const { return port_; }

  // Thread-safe: runs `task` on the loop's thread at its next turn.
  void Post(std::function<void()> task);

  // Loop thread only. A peer whose queue would pass kMaxWaitingBytes is
  // dropped at the end of the turn instead of holding the server's memory.
  void Send(ConnId to, const void* data, size_t length) override;
  void Close(ConnId who) override;
  int RoundTripMs(ConnId who) const override;
  size_t Waiting(ConnId who) const override;
  void Grant(ConnId who, size_t records) override;

  // What the loop's turns took so far (the benchmark's figures).
  TurnFigures turnFigures() const;

 private:
  // Bytes of records sent to a peer that ENet still holds; the packets'
  // free hook counts them down, and may outlive the peer.
  struct Backlog {
    size_t bytes = 0;
    size_t packets = 0;
    bool orphan = false;
  };
  struct Peer {
    ENetPeer* peer = nullptr;
    Backlog* backlog = nullptr;
    TokenBucket records{kRecordsPerSecond, kRecordBurst};
    uint32_t overRate = 0;
    bool dropping = false;
  };
  static void PacketFreed(ENetPacket* packet);
  void Run();
  void HandleEvent(ENetEvent& ev);
  bool WithinRate(Peer& p);
  void Forget(ConnId id, Peer& p);
  void DropPending();

  std::string name_;
  size_t maxPeers_;
  ENetHost* host_ = nullptr;
  Handler* handler_ = nullptr;
  uint16_t port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex inboxLock_;
  std::vector<std::function<void()>> inbox_;
  Counters* counters_;
  std::unordered_map<ConnId, Peer> peers_;
  std::vector<ConnId> toDrop_;
  ConnId nextId_ = 1;
  mutable std::mutex figuresLock_;
  TurnFigures figures_;
};

// A few threads for the slow work of the loops, fed from bounded queues
// taken in Urgency order.
constexpr size_t kMaxQueuedStores = 1024;
constexpr size_t kMaxQueuedLogins = 64;
constexpr size_t kMaxQueuedLater = 16;

class WorkerPool {
 public:
  explicit WorkerPool(int threads);
  ~WorkerPool();
  // False when that queue is full (or the pool stopped); the task is dropped.
  bool Post(std::function<void()> task, Urgency urgency = Urgency::Login);
  // Drops the logins and later work that has not started, writes the
  // queued stores (results the players are owed), joins.
  void Stop();

 private:
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> stores_, logins_, later_;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

// Work on the pool, completion back on the loop.
class LoopDeferrer : public Deferrer {
 public:
  LoopDeferrer(WorkerPool& pool, EnetLoop& loop) : pool_(pool), loop_(loop) {}
  bool Defer(std::function<void()> work, std::function<void()> done, Urgency urgency = Urgency::Login) override;

 private:
  WorkerPool& pool_;
  EnetLoop& loop_;
};

// ENet is initialised once for the process.
bool EnsureEnet();

}  // namespace zanvo::server
