#include "zanvo/server/enet_loop.h"

#include <mutex>

#include "zanvo/server/log.h"

namespace zanvo::server {

namespace {
std::atomic<uint32_t> g_serverSeq{0};
}  // namespace

uint32_t NextServerSequence() {
  uint32_t cur = g_serverSeq.load();
  uint32_t next;
  do {
    next = cur + 1;
    if (next > kSeqWrap) next = 0;
  } while (!g_serverSeq.compare_exchange_weak(cur, next));
  return next;
}

bool EnsureEnet() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] {
    ok = enet_initialize() == 0;
    if (ok) std::atexit(enet_deinitialize);
  });
  return ok;
}

EnetLoop::EnetLoop(std::string name, size_t maxPeers) : name_(std::move(name)), maxPeers_(maxPeers) {}

EnetLoop::~EnetLoop() { Stop(); }

bool EnetLoop::Start(const std::string& bindAddress, uint16_t port, Handler* handler, std::string& error) {
  if (!EnsureEnet()) {
    error = "ENet could not start";
    return false;
  }
  ENetAddress addr{};
  if (enet_address_set_host(&addr, bindAddress.c_str()) != 0) {
    error = name_ + ": cannot resolve bind address " + bindAddress;
    return false;
  }
  addr.port = port;
  host_ = enet_host_create(&addr, maxPeers_, 2, 0, 0);
  if (!host_) {
    error = name_ + ": cannot listen on " + bindAddress + ":" + std::to_string(port) +
            (port < 1024 ? " (ports below 1024 need root)" : " (in use?)");
    return false;
  }
  port_ = host_->address.port;
  handler_ = handler;
  stop_ = false;
  thread_ = std::thread([this] { Run(); });
  LogLine("%s listening on %s:%u", name_.c_str(), bindAddress.c_str(), unsigned(port_));
  return true;
}

void EnetLoop::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (host_) {
    enet_host_destroy(host_);
    host_ = nullptr;
  }
  peers_.clear();
}

void EnetLoop::Post(std::function<void()> task) {
  std::lock_guard<std::mutex> g(inboxLock_);
  inbox_.push_back(std::move(task));
}

void EnetLoop::Send(ConnId to, const void* data, size_t length) {
  auto it = peers_.find(to);
  if (it == peers_.end()) return;
  ENetPacket* p = enet_packet_create(data, length, ENET_PACKET_FLAG_RELIABLE);
  if (!p) return;
  if (enet_peer_send(it->second, 0, p) < 0) enet_packet_destroy(p);
}

void EnetLoop::Close(ConnId who) {
  auto it = peers_.find(who);
  if (it == peers_.end()) return;
  enet_peer_disconnect_later(it->second, 0);
}

void EnetLoop::HandleEvent(ENetEvent& ev) {
  switch (ev.type) {
    case ENET_EVENT_TYPE_CONNECT: {
      ConnId id = nextId_++;
      if (nextId_ == 0) nextId_ = 1;
      ev.peer->data = reinterpret_cast<void*>(static_cast<uintptr_t>(id));
      peers_[id] = ev.peer;
      char ip[64] = "?";
      enet_address_get_host_ip(&ev.peer->address, ip, sizeof ip);
      LogLine("%s: connection %u from %s:%u", name_.c_str(), id, ip, unsigned(ev.peer->address.port));
      handler_->OnConnect(id, ip);
      break;
    }
    case ENET_EVENT_TYPE_RECEIVE: {
      ConnId id = static_cast<ConnId>(reinterpret_cast<uintptr_t>(ev.peer->data));
      if (id != 0 && peers_.count(id)) handler_->OnReceive(id, ev.packet->data, ev.packet->dataLength);
      enet_packet_destroy(ev.packet);
      break;
    }
    case ENET_EVENT_TYPE_DISCONNECT: {
      ConnId id = static_cast<ConnId>(reinterpret_cast<uintptr_t>(ev.peer->data));
      ev.peer->data = nullptr;
      if (id != 0 && peers_.erase(id)) {
        LogLine("%s: connection %u closed", name_.c_str(), id);
        handler_->OnDisconnect(id);
      }
      break;
    }
    case ENET_EVENT_TYPE_NONE:
      break;
  }
}

void EnetLoop::Run() {
  auto lastTick = Clock::now();
  std::vector<std::function<void()>> tasks;
  while (!stop_) {
    ENetEvent ev;
    int r = enet_host_service(host_, &ev, 2);
    int handled = 0;
    // Drain what is already waiting before flushing the answers in one go.
    while (r > 0 && handled < 1000) {
      HandleEvent(ev);
      ++handled;
      r = enet_host_check_events(host_, &ev);
    }
    {
      std::lock_guard<std::mutex> g(inboxLock_);
      tasks.swap(inbox_);
    }
    for (auto& t : tasks) t();
    tasks.clear();
    auto now = Clock::now();
    if (now - lastTick >= std::chrono::milliseconds(250)) {
      lastTick = now;
      handler_->OnTick(now);
    }
    enet_host_flush(host_);
  }
}

WorkerPool::WorkerPool(int threads) {
  for (int i = 0; i < threads; ++i)
    threads_.emplace_back([this] {
      for (;;) {
        std::function<void()> task;
        {
          std::unique_lock<std::mutex> g(lock_);
          wake_.wait(g, [this] { return stop_ || !tasks_.empty(); });
          if (stop_) return;
          task = std::move(tasks_.front());
          tasks_.pop_front();
        }
        task();
      }
    });
}

WorkerPool::~WorkerPool() { Stop(); }

void WorkerPool::Post(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> g(lock_);
    if (stop_) return;
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void WorkerPool::Stop() {
  {
    std::lock_guard<std::mutex> g(lock_);
    stop_ = true;
    tasks_.clear();
  }
  wake_.notify_all();
  for (auto& t : threads_)
    if (t.joinable()) t.join();
  threads_.clear();
}

void LoopDeferrer::Defer(std::function<void()> work, std::function<void()> done) {
  EnetLoop* loop = &loop_;
  pool_.Post([work = std::move(work), done = std::move(done), loop]() mutable {
    work();
    loop->Post(std::move(done));
  });
}

}  // namespace zanvo::server
