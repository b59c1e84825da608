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

namespace zanvo::server {

class EnetLoop : public Outbox {
 public:
  explicit EnetLoop(std::string name, size_t maxPeers = 4095);
  ~EnetLoop() override;

  // Binds (port 0 picks a free one) and starts the thread.
  bool Start(const std::string& bindAddress, uint16_t port, Handler* handler, std::string& error);
  void Stop();
  uint16_t port() const { return port_; }

  // Thread-safe: runs `task` on the loop's thread at its next turn.
  void Post(std::function<void()> task);

  // Loop thread only.
  void Send(ConnId to, const void* data, size_t length) override;
  void Close(ConnId who) override;

 private:
  void Run();
  void HandleEvent(ENetEvent& ev);

  std::string name_;
  size_t maxPeers_;
  ENetHost* host_ = nullptr;
  Handler* handler_ = nullptr;
  uint16_t port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex inboxLock_;
  std::vector<std::function<void()>> inbox_;
  std::unordered_map<ConnId, ENetPeer*> peers_;
  ConnId nextId_ = 1;
};

// A few threads for the slow work of the loops.
class WorkerPool {
 public:
  explicit WorkerPool(int threads);
  ~WorkerPool();
  void Post(std::function<void()> task);
  void Stop();  // drops what has not started yet, joins

 private:
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

// Work on the pool, completion back on the loop.
class LoopDeferrer : public Deferrer {
 public:
  LoopDeferrer(WorkerPool& pool, EnetLoop& loop) : pool_(pool), loop_(loop) {}
  void Defer(std::function<void()> work, std::function<void()> done) override;

 private:
  WorkerPool& pool_;
  EnetLoop& loop_;
};

// ENet is initialised once for the process.
bool EnsureEnet();

}  // namespace zanvo::server
