#include "zanvo/testing/scripted_server.h"

#include <chrono>
#include <filesystem>

namespace zanvo::testing {

// Polls every 2 ms until the deadline.
bool WaitUntil(const std::function<bool()>& pred, int timeoutMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // One last check after the deadline, so a condition met during the final sleep still counts, and
  // a timeout of zero or less still checks once.
  return pred();
}

size_t ThreadCount() {
  size_t n = 0;
  // Each entry under /proc/self/task is one thread of this process, so this works on Linux only.
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// Each field is written only when the record is long enough for it: size 8 gets id and size but no
// seq, and size 2 stays all zero.
Bytes MakeRecord(uint32_t id, uint32_t size, uint32_t seq) {
  Bytes r(size, 0);
  if (size >= 4) Put<uint32_t>(r, 0, id);
  if (size >= 8) Put<uint32_t>(r, 4, size);
  if (size >= 32) Put<uint32_t>(r, 28, seq);
  return r;
}

ScriptedServer::ScriptedServer() {
  // On any failure host_ stays null, so ok() is false and no thread is started.
  if (enet_initialize() != 0) return;
  ENetAddress address{};
  enet_address_set_host(&address, "127.0.0.1");
  address.port = 0;  // any free port; ENet reads the bound one back
  // Up to 16 peers on 2 channels; the zero bandwidth arguments mean no limit in ENet.
  host_ = enet_host_create(&address, 16, 2, 0, 0);
  if (!host_) return;
  port_ = host_->address.port;
  thread_ = std::thread(&ScriptedServer::run, this);
}

ScriptedServer::~ScriptedServer() {
  // run() sees stop_ within one pass and disconnects its peers itself; the join must come before
  // enet_host_destroy because that thread still uses host_.
  stop_.store(true);
  if (thread_.joinable()) thread_.join();
  if (host_) enet_host_destroy(host_);
  enet_deinitialize();
}

void ScriptedServer::setHandler(Handler h) {
  std::lock_guard<std::mutex> g(lock_);
  handler_ = std::move(h);
}

void ScriptedServer::send(int peer, Bytes record) {
  std::lock_guard<std::mutex> g(lock_);
  jobs_.push_back([this, peer, r = std::move(record)] {
    // The peer is resolved when the job runs, not when it is queued, so -1 means the latest peer
    // at that moment; an unknown or departed peer drops the record silently.
    auto it = peers_.find(peer < 0 ? latest_ : peer);
    if (it == peers_.end()) return;
    ENetPacket* p = enet_packet_create(r.data(), r.size(), ENET_PACKET_FLAG_RELIABLE);
    // A packet that enet_peer_send refused is still ours to free; the flush puts it on the wire
    // now instead of at the next service call.
    if (enet_peer_send(it->second, 0, p) < 0) enet_packet_destroy(p);
    enet_host_flush(host_);
  });
}

void ScriptedServer::sendBatch(std::vector<Bytes> records) {
  std::lock_guard<std::mutex> g(lock_);
  jobs_.push_back([this, rs = std::move(records)] {
    auto it = peers_.find(latest_);
    if (it != peers_.end()) {
      for (const Bytes& r : rs) {
        ENetPacket* p = enet_packet_create(r.data(), r.size(), ENET_PACKET_FLAG_RELIABLE);
        if (enet_peer_send(it->second, 0, p) < 0) enet_packet_destroy(p);
      }
      enet_host_flush(host_);
    }
    // Counted even when no peer was found, so a test waiting on batchesSent() does not hang.
    ++batchesSent_;
  });
}

void ScriptedServer::disconnect(int peer) {
  std::lock_guard<std::mutex> g(lock_);
  jobs_.push_back([this, peer] {
    auto it = peers_.find(peer < 0 ? latest_ : peer);
    if (it != peers_.end()) enet_peer_disconnect(it->second, 0);
  });
}

void ScriptedServer::disconnectLater(int peer) {
  std::lock_guard<std::mutex> g(lock_);
  jobs_.push_back([this, peer] {
    auto it = peers_.find(peer < 0 ? latest_ : peer);
    if (it != peers_.end()) enet_peer_disconnect_later(it->second, 0);
  });
}

std::vector<ScriptedServer::Received> ScriptedServer::received() const {
  std::lock_guard<std::mutex> g(lock_);
  return received_;
}

std::vector<Bytes> ScriptedServer::receivedData() const {
  std::vector<Bytes> out;
  // received() returns a copy taken under the lock, so moving the data out of it touches nothing
  // shared.
  for (auto& r : received()) out.push_back(std::move(r.data));
  return out;
}

size_t ScriptedServer::receivedCount() const {
  std::lock_guard<std::mutex> g(lock_);
  return received_.size();
}

std::vector<Bytes> ScriptedServer::receivedWithId(uint32_t id) const {
  std::vector<Bytes> out;
  for (const auto& r : received())
    if (IdOf(r.data) == id) out.push_back(r.data);
  return out;
}

void ScriptedServer::run() {
  // Peer ids are never reused while the server lives; each id is stored in peer->data so later
  // events map back to it.
  int nextPeer = 0;
  while (!stop_.load()) {
    std::deque<std::function<void()>> jobs;
    {
      std::lock_guard<std::mutex> g(lock_);
      // Swapping out the queue keeps lock_ free while jobs run; jobs queued meanwhile, by a
      // handler for instance, run on the next pass.
      jobs.swap(jobs_);
    }
    for (auto& j : jobs) j();
    ENetEvent ev;
    // Drains events, waiting up to 2 ms for each; a wait with no event, or an error, ends the loop
    // so queued jobs get their turn.
    while (enet_host_service(host_, &ev, 2) > 0) {
      if (ev.type == ENET_EVENT_TYPE_CONNECT) {
        int id = nextPeer++;
        ev.peer->data = reinterpret_cast<void*>(static_cast<intptr_t>(id));
        peers_[id] = ev.peer;
        latest_ = id;
        ++connects_;
      } else if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
        // latest_ is left pointing at the departed id, so send(-1) afterwards finds nothing and
        // sends nothing.
        peers_.erase(static_cast<int>(reinterpret_cast<intptr_t>(ev.peer->data)));
        ++disconnects_;
      } else if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
        int peer = static_cast<int>(reinterpret_cast<intptr_t>(ev.peer->data));
        Bytes data(ev.packet->data, ev.packet->data + ev.packet->dataLength);
        enet_packet_destroy(ev.packet);
        Handler h;
        {
          std::lock_guard<std::mutex> g(lock_);
          received_.push_back({peer, data});
          // The handler is copied under the lock so a concurrent setHandler cannot swap it
          // mid-call.
          h = handler_;
        }
        if (h) h(*this, peer, data);
      }
    }
  }
  // On stop every peer is dropped at once, without waiting for acknowledgement, so clients notice
  // promptly.
  for (auto& [id, peer] : peers_) enet_peer_disconnect_now(peer, 0);
  peers_.clear();
}

}  // namespace zanvo::testing
