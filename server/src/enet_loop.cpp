/*
 * Runs one ENet host per EnetLoop on its own thread and passes its events to a Handler, alongside
 * a WorkerPool for slow jobs. Start binds the host and launches Run. Each turn of Run handles up
 * to 1000 network events, runs tasks posted from other threads, calls OnTick every 250 ms, drops
 * the connections marked for dropping, and flushes all sends. Send, Close and the other
 * per-connection calls use peers_ without a lock, so they belong on the loop thread, where the
 * handler's callbacks and posted tasks run. LoopDeferrer links the two: work runs on a pool thread
 * and its completion is posted back to the loop.
 */
#include "zanvo/server/enet_loop.h"

#include <pthread.h>
#include <sys/resource.h>

#include <algorithm>
#include <mutex>

#include "zanvo/server/log.h"

namespace zanvo::server {

namespace {
std::atomic<uint32_t> g_serverSeq{0};
}  // namespace

// Safe for any thread without a lock, because a failed compare-exchange reloads cur and retries.
// Values run 1, 2, and so on up to kSeqWrap, then 0, then 1 again.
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
  // Runs once per process. A failed start is not retried, so later calls keep returning false, and
  // the deinit hook is registered only after success.
  std::call_once(once, [] {
    ok = enet_initialize() == 0;
    if (ok) std::atexit(enet_deinitialize);
  });
  return ok;
}

EnetLoop::EnetLoop(std::string name, size_t maxPeers, Counters* counters)
    : name_(std::move(name)), maxPeers_(maxPeers), counters_(counters) {}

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
  // Nothing larger than the largest record is put together from fragments,
  // no peer holds more than kMaxWaitingBytes of them, and one address
  // cannot take all the slots.
  host_->maximumPacketSize = kMaxRecordSize;
  host_->maximumWaitingData = kMaxWaitingBytes;
  host_->duplicatePeers = kPeersPerAddress;
  // One socket takes every player's datagrams: ENet's 256 KB holds a few
  // hundred of them, which a loop turn of a busy server outlasts, and every
  // datagram the kernel drops comes back as a resend. The kernel caps the
  // size at net.core.rmem_max / wmem_max.
  enet_socket_set_option(host_->socket, ENET_SOCKOPT_RCVBUF, kSocketBufferBytes);
  enet_socket_set_option(host_->socket, ENET_SOCKOPT_SNDBUF, kSocketBufferBytes);
  port_ = host_->address.port;
  handler_ = handler;
  stop_ = false;
  thread_ = std::thread([this] {
    // Named, so that top and perf tell the loops apart.
    pthread_setname_np(pthread_self(), ("loop-" + name_).substr(0, 15).c_str());
    Run();
  });
  LogLine("%s listening on %s:%u", name_.c_str(), bindAddress.c_str(), unsigned(port_));
  return true;
}

void EnetLoop::Stop() {
  // Run checks stop_ each turn and waits at most 2 ms for events, so the join returns after the
  // current turn.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  // The packets still queued free their backlog when the host goes.
  for (auto& [id, p] : peers_) {
    if (p.backlog->packets == 0) delete p.backlog;
    else p.backlog->orphan = true;
  }
  peers_.clear();
  if (host_) {
    enet_host_destroy(host_);
    host_ = nullptr;
  }
}

void EnetLoop::Post(std::function<void()> task) {
  std::lock_guard<std::mutex> g(inboxLock_);
  inbox_.push_back(std::move(task));
}

// This is the free callback of every packet Send creates. It removes that packet's share of the
// counts and deletes an orphaned backlog along with its last packet.
void EnetLoop::PacketFreed(ENetPacket* packet) {
  auto* b = static_cast<Backlog*>(packet->userData);
  if (!b) return;
  b->bytes -= packet->dataLength;
  if (--b->packets == 0 && b->orphan) delete b;
}

void EnetLoop::Send(ConnId to, const void* data, size_t length) {
  auto it = peers_.find(to);
  if (it == peers_.end() || it->second.dropping) return;
  Peer& peer = it->second;
  if (peer.backlog->bytes + length > kMaxWaitingBytes) {
    // A peer that does not take what it is sent would hold the server's
    // memory and, behind it, everyone's records.
    LogLine("%s: connection %u: %zu bytes wait unacknowledged; closed", name_.c_str(), to, peer.backlog->bytes);
    peer.dropping = true;
    // The actual drop waits for DropPending at the end of the turn. Meanwhile dropping makes
    // sends, closes and received records for this connection be ignored.
    toDrop_.push_back(to);
    return;
  }
  ENetPacket* p = enet_packet_create(data, length, ENET_PACKET_FLAG_RELIABLE);
  if (!p) return;
  p->userData = peer.backlog;
  p->freeCallback = &EnetLoop::PacketFreed;
  // Counted before sending, so if enet_peer_send fails, enet_packet_destroy runs PacketFreed and
  // takes the counts back off.
  peer.backlog->bytes += length;
  ++peer.backlog->packets;
  if (enet_peer_send(peer.peer, 0, p) < 0) enet_packet_destroy(p);
}

void EnetLoop::Close(ConnId who) {
  auto it = peers_.find(who);
  if (it == peers_.end() || it->second.dropping) return;
  // Queued packets still go out first, and the DISCONNECT event then does the cleanup. A
  // connection already dropping is left to DropPending.
  enet_peer_disconnect_later(it->second.peer, 0);
}

bool EnetLoop::WithinRate(Peer& p) { return p.records.Take(1.0); }

size_t EnetLoop::Waiting(ConnId who) const {
  auto it = peers_.find(who);
  return it == peers_.end() ? 0 : it->second.backlog->bytes;
}

void EnetLoop::Grant(ConnId who, size_t records) {
  auto it = peers_.find(who);
  if (it != peers_.end()) it->second.records.Grant(static_cast<double>(records));
}

int EnetLoop::RoundTripMs(ConnId who) const {
  auto it = peers_.find(who);
  if (it == peers_.end() || it->second.dropping) return -1;
  return static_cast<int>(it->second.peer->roundTripTime);
}

void EnetLoop::Forget(ConnId id, Peer& p) {
  // Clearing the data makes later events from this ENet peer carry id 0, which HandleEvent
  // ignores.
  p.peer->data = nullptr;
  if (p.backlog->packets == 0) delete p.backlog;
  else p.backlog->orphan = true;
  peers_.erase(id);
}

void EnetLoop::DropPending() {
  // Outside the handler's own calls: it may be walking its players.
  std::vector<ConnId> drop;
  drop.swap(toDrop_);
  for (ConnId id : drop) {
    auto it = peers_.find(id);
    if (it == peers_.end()) continue;
    ENetPeer* peer = it->second.peer;
    if (counters_) ++counters_->peersDropped;
    // The handler is told before the peer is forgotten. enet_peer_disconnect_now raises no
    // DISCONNECT event, and the cleared data would make one ignored anyway.
    handler_->OnDisconnect(id);
    Forget(id, it->second);
    enet_peer_disconnect_now(peer, 0);
  }
}

void EnetLoop::HandleEvent(ENetEvent& ev) {
  switch (ev.type) {
    case ENET_EVENT_TYPE_CONNECT: {
      ConnId id = nextId_++;
      // Id 0 is skipped on wrap-around because peer data of 0 means no connection.
      if (nextId_ == 0) nextId_ = 1;
      ev.peer->data = reinterpret_cast<void*>(static_cast<uintptr_t>(id));
      Peer& p = peers_[id];
      p.peer = ev.peer;
      p.backlog = new Backlog();
      char ip[64] = "?";
      enet_address_get_host_ip(&ev.peer->address, ip, sizeof ip);
      LogLine("%s: connection %u from %s:%u", name_.c_str(), id, ip, unsigned(ev.peer->address.port));
      handler_->OnConnect(id, ip);
      break;
    }
    case ENET_EVENT_TYPE_RECEIVE: {
      ConnId id = static_cast<ConnId>(reinterpret_cast<uintptr_t>(ev.peer->data));
      auto it = id != 0 ? peers_.find(id) : peers_.end();
      if (it != peers_.end() && !it->second.dropping) {
        Peer& p = it->second;
        if (WithinRate(p)) {
          // The packet is destroyed right after this call, so the handler must copy any bytes it
          // keeps.
          handler_->OnReceive(id, ev.packet->data, ev.packet->dataLength);
        } else {
          if (counters_) ++counters_->flooded;
          // Only the first over-rate record is logged. After kFloodLimit of them the connection is
          // marked for dropping.
          if (++p.overRate == 1) LogLine("%s: connection %u sends faster than allowed", name_.c_str(), id);
          if (p.overRate >= kFloodLimit) {
            LogLine("%s: connection %u kept flooding; closed", name_.c_str(), id);
            p.dropping = true;
            toDrop_.push_back(id);
          }
        }
      }
      enet_packet_destroy(ev.packet);
      break;
    }
    case ENET_EVENT_TYPE_DISCONNECT: {
      ConnId id = static_cast<ConnId>(reinterpret_cast<uintptr_t>(ev.peer->data));
      ev.peer->data = nullptr;
      auto it = id != 0 ? peers_.find(id) : peers_.end();
      if (it != peers_.end()) {
        // Unlike DropPending, the peer is forgotten before the handler is told, so any send made
        // from OnDisconnect finds no connection.
        Forget(id, it->second);
        LogLine("%s: connection %u closed", name_.c_str(), id);
        handler_->OnDisconnect(id);
      }
      break;
    }
    case ENET_EVENT_TYPE_NONE:
      break;
  }
}

namespace {

// The calling thread's processor time and how often it gave up the
// processor (waiting for a lock, the disk) or had it taken (the scheduler).
struct ThreadUse {
  int64_t cpuUs = 0;
  long waited = 0, preempted = 0;
};
ThreadUse ThreadNow() {
  rusage ru{};
  getrusage(RUSAGE_THREAD, &ru);
  auto us = [](const timeval& t) { return static_cast<int64_t>(t.tv_sec) * 1000000 + t.tv_usec; };
  return {us(ru.ru_utime) + us(ru.ru_stime), ru.ru_nvcsw, ru.ru_nivcsw};
}

}  // namespace

TurnFigures EnetLoop::turnFigures() const {
  std::lock_guard<std::mutex> g(figuresLock_);
  return figures_;
}

void EnetLoop::Run() {
  auto lastTick = Clock::now();
  std::vector<std::function<void()>> tasks;
  while (!stop_) {
    ENetEvent ev;
    // Waiting at most 2 ms means posted tasks, ticks and stop_ are still seen when no traffic
    // arrives.
    int r = enet_host_service(host_, &ev, 2);
    auto turnStart = Clock::now();
    ThreadUse useStart = ThreadNow();
    int handled = 0;
    // Drain what is already waiting before flushing the answers in one go.
    while (r > 0 && handled < 1000) {
      HandleEvent(ev);
      ++handled;
      r = enet_host_check_events(host_, &ev);
    }
    {
      std::lock_guard<std::mutex> g(inboxLock_);
      // Swapped out under the lock so posting threads never wait for tasks to run. Tasks posted
      // while these run go to the next turn.
      tasks.swap(inbox_);
    }
    for (auto& t : tasks) t();
    tasks.clear();
    auto now = Clock::now();
    if (now - lastTick >= std::chrono::milliseconds(250)) {
      lastTick = now;
      handler_->OnTick(now);
    }
    DropPending();
    enet_host_flush(host_);
    // Comparing clock time with processor time separates a turn that computed from one that waited
    // or was preempted. The waits and preemptions stored for the longest turn show which happened.
    int64_t turn = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - turnStart).count();
    ThreadUse useEnd = ThreadNow();
    int64_t cpu = useEnd.cpuUs - useStart.cpuUs;
    std::lock_guard<std::mutex> g(figuresLock_);
    ++figures_.turns;
    if (turn > figures_.longestUs) {
      figures_.longestUs = turn;
      figures_.cpuOfLongestUs = cpu;
      figures_.waitsOfLongest = useEnd.waited - useStart.waited;
      figures_.preemptionsOfLongest = useEnd.preempted - useStart.preempted;
    }
    figures_.mostCpuUs = std::max(figures_.mostCpuUs, cpu);
    if (turn > TurnFigures::kTargetUs) ++figures_.overTargetByClock;
    if (cpu > TurnFigures::kTargetUs) ++figures_.overTargetByCpu;
  }
}

WorkerPool::WorkerPool(int threads) {
  for (int i = 0; i < threads; ++i)
    threads_.emplace_back([this] {
      pthread_setname_np(pthread_self(), "worker");
      for (;;) {
        std::function<void()> task;
        {
          std::unique_lock<std::mutex> g(lock_);
          wake_.wait(g, [this] { return stop_ || !stores_.empty() || !logins_.empty() || !later_.empty(); });
          // Stopping, the results already taken in are still written.
          if (stop_ && stores_.empty()) return;
          // Strict priority: a later task runs only while no store or login task waits.
          auto& from = !stores_.empty() ? stores_ : !logins_.empty() ? logins_ : later_;
          task = std::move(from.front());
          from.pop_front();
        }
        task();
      }
    });
}

WorkerPool::~WorkerPool() { Stop(); }

bool WorkerPool::Post(std::function<void()> task, Urgency urgency) {
  {
    std::lock_guard<std::mutex> g(lock_);
    auto& queue = urgency == Urgency::Store ? stores_ : urgency == Urgency::Login ? logins_ : later_;
    size_t bound = urgency == Urgency::Store   ? kMaxQueuedStores
                   : urgency == Urgency::Login ? kMaxQueuedLogins
                                               : kMaxQueuedLater;
    // Each urgency has its own bound. A full queue or a stopped pool refuses the task, and the
    // caller must handle false.
    if (stop_ || queue.size() >= bound) return false;
    queue.push_back(std::move(task));
  }
  wake_.notify_one();
  return true;
}

void WorkerPool::Stop() {
  {
    std::lock_guard<std::mutex> g(lock_);
    stop_ = true;
    // Queued logins and later work are discarded; only queued stores still run before the threads
    // exit.
    logins_.clear();
    later_.clear();
  }
  wake_.notify_all();
  for (auto& t : threads_)
    if (t.joinable()) t.join();
  threads_.clear();
}

bool LoopDeferrer::Defer(std::function<void()> work, std::function<void()> done, Urgency urgency) {
  EnetLoop* loop = &loop_;
  return pool_.Post(
      [work = std::move(work), done = std::move(done), loop]() mutable {
        work();
        loop->Post(std::move(done));
      },
      urgency);
}

}  // namespace zanvo::server
