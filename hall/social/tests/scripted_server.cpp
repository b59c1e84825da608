/*
 * Runs a loopback ENet server for tests and builds the records a chat or lobby server sends. Only
 * the server thread touches ENet: send and disconnect queue closures that run() executes before
 * each service pass, so peers_ and latest_ need no lock. Received packets are logged in received_
 * and then handed to the handler outside the lock.
 */
#include "scripted_server.h"

#include <chrono>

#include "zanvo/core/chat_records.h"

namespace zanvo::testing {

// Checks once more after the deadline, so a timeout of 0 still evaluates pred once.
bool WaitUntil(const std::function<bool()>& pred, int timeoutMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return pred();
}

// On a failed ENet start or host creation this returns with host_ null and no thread, which ok()
// reports.
ScriptedServer::ScriptedServer() {
  if (enet_initialize() != 0) return;
  ENetAddress address{};
  enet_address_set_host(&address, "127.0.0.1");
  address.port = 0;  // any free port; ENet reads the bound one back
  host_ = enet_host_create(&address, 16, 2, 0, 0);
  if (!host_) return;
  port_ = host_->address.port;
  thread_ = std::thread(&ScriptedServer::run, this);
}

// The host is destroyed only after the join, since run() services it until stop_ ends its loop.
ScriptedServer::~ScriptedServer() {
  stop_.store(true);
  if (thread_.joinable()) thread_.join();
  if (host_) enet_host_destroy(host_);
  enet_deinitialize();
}

void ScriptedServer::setHandler(Handler h) {
  std::lock_guard<std::mutex> g(lock_);
  handler_ = std::move(h);
}

// Peer -1 is resolved when the job runs, and an unknown peer drops the record. ENet owns the
// packet only once the send succeeds, hence the destroy on failure.
void ScriptedServer::send(int peer, Bytes record) {
  std::lock_guard<std::mutex> g(lock_);
  jobs_.push_back([this, peer, r = std::move(record)] {
    auto it = peers_.find(peer < 0 ? latest_ : peer);
    if (it == peers_.end()) return;
    ENetPacket* p = enet_packet_create(r.data(), r.size(), ENET_PACKET_FLAG_RELIABLE);
    if (enet_peer_send(it->second, 0, p) < 0) enet_packet_destroy(p);
    enet_host_flush(host_);
  });
}

void ScriptedServer::disconnect(int peer) {
  std::lock_guard<std::mutex> g(lock_);
  jobs_.push_back([this, peer] {
    auto it = peers_.find(peer < 0 ? latest_ : peer);
    if (it != peers_.end()) enet_peer_disconnect(it->second, 0);
  });
}

std::vector<ScriptedServer::Received> ScriptedServer::received() const {
  std::lock_guard<std::mutex> g(lock_);
  return received_;
}

std::vector<Bytes> ScriptedServer::receivedWithId(uint32_t id) const {
  std::vector<Bytes> out;
  for (const auto& r : received())
    if (IdOf(r.data) == id) out.push_back(r.data);
  return out;
}

// Peer ids are never reused within one server.
void ScriptedServer::run() {
  int nextPeer = 0;
  while (!stop_.load()) {
    std::deque<std::function<void()>> jobs;
    {
      std::lock_guard<std::mutex> g(lock_);
      // Closures run outside the lock, and jobs queued meanwhile wait for the next pass.
      jobs.swap(jobs_);
    }
    for (auto& j : jobs) j();
    ENetEvent ev;
    while (enet_host_service(host_, &ev, 2) > 0) {
      if (ev.type == ENET_EVENT_TYPE_CONNECT) {
        int id = nextPeer++;
        // The id rides in the peer's data pointer so later events map back to it. latest_ keeps a
        // departed id, so sends to -1 are dropped until another peer connects.
        ev.peer->data = reinterpret_cast<void*>(static_cast<intptr_t>(id));
        peers_[id] = ev.peer;
        latest_ = id;
        ++connects_;
      } else if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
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
          // Called after the lock is released, so the handler may call send, disconnect or
          // setHandler.
          h = handler_;
        }
        if (h) h(*this, peer, data);
      }
    }
  }
}

// ---- Inbox ---------------------------------------------------------------------------

Inbox::Inbox() : handle_(RegisterWindowQueue()) {}
Inbox::~Inbox() { UnregisterWindowQueue(handle_); }

// Messages are appended, so seen_ keeps the whole history until clear().
void Inbox::drain() {
  auto fresh = DrainWindowMessages(handle_);
  std::lock_guard<std::mutex> g(lock_);
  seen_.insert(seen_.end(), fresh.begin(), fresh.end());
}

std::vector<WindowMessage> Inbox::all() {
  drain();
  std::lock_guard<std::mutex> g(lock_);
  return seen_;
}

size_t Inbox::count(uint32_t message) {
  size_t n = 0;
  for (const auto& m : all()) n += m.message == message;
  return n;
}

size_t Inbox::count(uint32_t message, uint32_t wParam, uint32_t lParam) {
  size_t n = 0;
  for (const auto& m : all()) n += m.message == message && m.wParam == wParam && m.lParam == lParam;
  return n;
}

// Any matching message since the last clear() satisfies this, even one that arrived before the
// call.
bool Inbox::waitFor(uint32_t message, int timeoutMs) {
  return WaitUntil([&] { return count(message) > 0; }, timeoutMs);
}

// Draining first keeps already posted messages from surfacing after the clear.
void Inbox::clear() {
  drain();
  std::lock_guard<std::mutex> g(lock_);
  seen_.clear();
}

// ---- records -------------------------------------------------------------------------

namespace {
// size is sizeof the whole record, so these records carry no tail.
template <typename T>
void Head(T& r, uint32_t id) {
  r.h.id = id;
  r.h.size = sizeof r;
}
}  // namespace

NetFriendInfo Friend(int32_t id, const char* name, bool online, int32_t avatar, int32_t country) {
  NetFriendInfo f{};
  CopyText(f.name, name);
  f.userId = id;
  f.online = online ? 1 : 0;
  f.avatar = avatar;
  f.country = country;
  return f;
}

Bytes FriendListRecord(int32_t session, const std::vector<NetFriendInfo>& friends, int32_t claimedCount,
                       const char* nickname, int32_t avatar, int32_t country) {
  ChatFriendListHead head{};
  head.h.id = CHAT_FRIEND_LIST;
  head.h.userId = session;
  // Any claim but kHeldCount sets count apart from what is held: 2 friends with claimedCount 5
  // claim 5, yet size covers just 2.
  head.count = claimedCount != kHeldCount ? claimedCount : static_cast<int32_t>(friends.size());
  CopyText(head.nickname, nickname);
  head.avatar = avatar;
  head.country = country;
  Bytes b(sizeof head + friends.size() * sizeof(NetFriendInfo));
  head.h.size = static_cast<uint32_t>(b.size());
  std::memcpy(b.data(), &head, sizeof head);
  if (!friends.empty()) std::memcpy(b.data() + sizeof head, friends.data(), friends.size() * sizeof(NetFriendInfo));
  return b;
}

Bytes MessageRecord(int32_t sender, const std::string& text) {
  ChatMessage m{};
  Head(m, CHAT_MESSAGE);
  CopyText(m.text, text);
  m.senderId = sender;
  return ToBytes(m);
}

Bytes OnlineRecord(int32_t id) {
  ChatFriendOnline r{};
  Head(r, CHAT_FRIEND_ONLINE);
  r.friendId = id;
  return ToBytes(r);
}

Bytes OfflineRecord(int32_t id) {
  ChatOffline r{};
  Head(r, CHAT_OFFLINE);
  r.userId = id;
  return ToBytes(r);
}

Bytes FriendSetRecord(int32_t id, const char* name, bool online, uint8_t add) {
  ChatFriendSet r{};
  Head(r, CHAT_FRIEND_SET);
  CopyText(r.nickname, name);
  r.otherId = id;
  r.online = online ? 1 : 0;
  r.avatar = 2;
  r.country = 7;
  r.add = add;
  return ToBytes(r);
}

Bytes RequestRecord(int32_t requester, const char* name) {
  ChatFriendRequest r{};
  Head(r, CHAT_FRIEND_REQUEST);
  r.info = Friend(requester, name, false, 3, 9);
  return ToBytes(r);
}

// The size goes at offset 4 only when at least 8 bytes are asked for, and the rest stays zero.
Bytes HeaderOnly(uint32_t id, size_t size) {
  Bytes b(size, 0);
  std::memcpy(b.data(), &id, sizeof id);
  uint32_t s = static_cast<uint32_t>(size);
  if (size >= 8) std::memcpy(b.data() + 4, &s, sizeof s);
  return b;
}

// h.size covers the extra zero bytes: CountsRecord(2, {1, 2}, 7) is sizeof head + 8 + 7 bytes long
// and still claims 2.
Bytes CountsRecord(int32_t claimed, const std::vector<int32_t>& counts, size_t extra) {
  RoomCountsHead head{};
  head.h.id = ROOM_COUNTS;
  head.count = claimed;
  Bytes b(sizeof head + counts.size() * sizeof(int32_t) + extra, 0);
  head.h.size = static_cast<uint32_t>(b.size());
  std::memcpy(b.data(), &head, sizeof head);
  if (!counts.empty()) std::memcpy(b.data() + sizeof head, counts.data(), counts.size() * sizeof(int32_t));
  return b;
}

}  // namespace zanvo::testing
