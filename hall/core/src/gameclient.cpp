#include "zanvo/core/gameclient.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "zanvo/platform/messagebox.h"
#include "zanvo/platform/tick.h"
#include "zanvo/platform/winmsg.h"

namespace zanvo {

namespace {

constexpr uint32_t UM_GAME_WINDOW_LOST = WM_USER + 31;
constexpr size_t kChatLineMax = sizeof(RoomChat::text) - 1;

// ENet is started by the first connection object and stopped with the last.
// The lock is never destroyed so a connection object that outlives static
// destruction (a global) can still release its reference safely.
std::mutex& enetLock() {
  static std::mutex* m = new std::mutex;
  return *m;
}
int g_enetUsers = 0;
bool g_enetReady = false;

bool acquireEnet() {
  std::lock_guard<std::mutex> g(enetLock());
  if (g_enetUsers++ == 0) {
    g_enetReady = enet_initialize() == 0;
    if (!g_enetReady) std::fprintf(stderr, "connection: ENet could not be initialised\n");
  }
  return g_enetReady;
}

void releaseEnet() {
  std::lock_guard<std::mutex> g(enetLock());
  if (--g_enetUsers == 0 && g_enetReady) {
    enet_deinitialize();
    g_enetReady = false;
  }
}

bool enetReady() {
  std::lock_guard<std::mutex> g(enetLock());
  return g_enetReady;
}

// The network thread knows which object it serves and the generation it is
// servicing, so a connect made from inside a handler can hand the new host
// to the running thread instead of waiting for itself.
thread_local const CGameClient* t_owner = nullptr;
thread_local uint64_t* t_generation = nullptr;

// A period has passed when now is strictly later than start + interval;
// unsigned arithmetic keeps this right across the tick counter's wrap.
bool elapsed(uint32_t now, uint32_t start, uint32_t interval) { return now - start > interval; }

uint32_t readU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

CGameClient::CGameClient() {
  acquireEnet();
  uint32_t now = timeGetTime();
  lastKeepAliveCheck_ = now;
  lastWatchdogCheck_ = now;
}

CGameClient::~CGameClient() {
  {
    std::lock_guard<std::mutex> g(threadLock_);
    {
      std::lock_guard<std::mutex> l(lock_);
      stop_.store(true);
    }
    wakeThread();
    if (thread_.joinable()) thread_.join();
  }
  {
    std::lock_guard<std::mutex> l(lock_);
    closeLocked();
  }
  releaseEnet();
}

void CGameClient::setDispatch(IRoomDispatch* dispatch) { dispatch_.store(dispatch); }

void CGameClient::setTiming(const Timing& t) {
  std::lock_guard<std::mutex> g(lock_);
  timing_ = t;
}

void CGameClient::wakeThread() {
  // Taking the wait lock orders this wake after any predicate check in
  // progress, so a waiting thread cannot miss it.
  { std::lock_guard<std::mutex> w(wakeLock_); }
  wake_.notify_all();
}

bool CGameClient::current(uint64_t generation) const {
  return !stop_.load() && generation_.load() == generation;
}

bool CGameClient::pause(uint32_t ms, uint64_t generation) {
  std::unique_lock<std::mutex> w(wakeLock_);
  wake_.wait_for(w, std::chrono::milliseconds(ms), [&] { return !current(generation); });
  return current(generation);
}

int CGameClient::connect(const std::string& hostName, uint16_t port) {
  if (!enetReady()) return 0;

  // Resolve before taking any lock: a name lookup may take a while.
  ENetAddress address{};
  bool resolved = enet_address_set_host(&address, hostName.c_str()) == 0;
  address.port = port;
  if (!resolved) std::fprintf(stderr, "connection: cannot resolve \"%s\"\n", hostName.c_str());

  auto replaceHost = [&](uint64_t generation) -> int {
    // Caller holds lock_.
    closeLocked();
    host_ = enet_host_create(nullptr, 1, 2, 0, 0);
    if (!host_) {
      std::fprintf(stderr, "connection: ENet could not create a host\n");
      return 0;
    }
    // An unresolved name leaves a host that never connects; the answer
    // time-out ends the attempt.
    if (resolved) peer_ = enet_host_connect(host_, &address, 2, 0);
    link_ = static_cast<uint32_t>(generation) ? static_cast<uint32_t>(generation) : 1;
    return 1;
  };

  if (t_owner == this) {
    // Called by a handler on our own network thread: that thread keeps
    // running and services the new host.
    std::lock_guard<std::mutex> l(lock_);
    if (!current(*t_generation)) return 0;  // this thread is being replaced
    uint64_t generation = generation_.load() + 1;
    generation_.store(generation);
    *t_generation = generation;
    return replaceHost(generation);
  }

  std::lock_guard<std::mutex> g(threadLock_);
  if (stop_.load()) return 0;
  uint64_t generation;
  {
    std::lock_guard<std::mutex> l(lock_);
    generation = generation_.load() + 1;
    generation_.store(generation);
  }
  // The old thread sees the new generation at its next check and ends; it
  // is gone before the new host exists, so one thread services one host.
  wakeThread();
  if (thread_.joinable()) thread_.join();

  std::lock_guard<std::mutex> l(lock_);
  if (!replaceHost(generation)) return 0;
  thread_ = std::thread(&CGameClient::threadMain, this, generation);
  return 1;
}

void CGameClient::close() {
  std::lock_guard<std::mutex> l(lock_);
  closeLocked();
}

void CGameClient::closeIfCurrent(uint64_t generation) {
  std::lock_guard<std::mutex> l(lock_);
  if (generation_.load() == generation) closeLocked();
}

void CGameClient::closeLocked() {
  if (host_ && peer_) {
    enet_peer_disconnect(peer_, 0);
    enet_host_flush(host_);  // the disconnect leaves now; it is not waited for
  }
  if (host_) enet_host_destroy(host_);
  host_ = nullptr;
  peer_ = nullptr;
  peerConnected_ = false;
}

int CGameClient::send(void* record, size_t length) {
  if (!record) return 0;
  int result = 1;
  {
    std::lock_guard<std::mutex> l(lock_);
    if (!host_ || !peer_) return 0;

    // Stamp a whole header, then write back only the part the record holds.
    NetHeader h{};
    size_t headerBytes = std::min(length, sizeof(NetHeader));
    std::memcpy(&h, record, headerBytes);
    ProcessTokenChain().Stamp(h);
    h.seq = NextSendSequence();
    h.userId = sessionUserId_.load();
    h.link = link_;
    std::memcpy(record, &h, headerBytes);

    ENetPacket* packet = enet_packet_create(record, length, ENET_PACKET_FLAG_RELIABLE);
    if (!packet) {
      result = 0;
    } else if (enet_peer_send(peer_, 0, packet) < 0) {
      enet_packet_destroy(packet);
      result = 0;
    } else {
      enet_host_flush(host_);
    }
  }
  // Shown outside the lock: the hook may wait for the user.
  if (length < sizeof(NetHeader)) ShowMessageBox("size_error", "");
  return result;
}

void CGameClient::attachGameChannel(CSMsgShare* gameIn, CSMsgShare* gameOut) {
  std::lock_guard<std::mutex> l(lock_);
  gameIn_ = gameIn;
  gameOut_ = gameOut;
}

void CGameClient::relayToGame(const uint8_t* data, size_t length) {
  if (!data || length < sizeof(NetHeader)) return;
  uint32_t size = readU32(data + offsetof(NetHeader, size));
  if (size > length) {
    std::fprintf(stderr, "connection: record %u claims %u bytes but %zu arrived; not relayed\n",
                 readU32(data), size, length);
    return;
  }
  std::lock_guard<std::mutex> l(lock_);
  if (gameIn_) gameIn_->post(data);  // copies `size` bytes, refuses < 32
}

uint32_t CGameClient::peerHandle() const {
  std::lock_guard<std::mutex> l(lock_);
  return peer_ ? link_ : 0;
}

bool CGameClient::connected() const {
  std::lock_guard<std::mutex> l(lock_);
  return peer_ && peerConnected_;
}

void CGameClient::markAnswerWaitStart() { waitStart_.store(timeGetTime()); }

void CGameClient::setGameWindowLostProbe(std::function<bool()> probe) {
  std::lock_guard<std::mutex> g(probeLock_);
  windowLostProbe_ = std::move(probe);
}

void CGameClient::threadMain(uint64_t generation) {
  {
    std::lock_guard<std::mutex> l(lock_);
    if (!host_) return;
  }
  t_owner = this;
  t_generation = &generation;

  for (;;) {
    Timing timing;
    {
      std::lock_guard<std::mutex> l(lock_);
      timing = timing_;
    }
    if (!pause(timing.turnMs, generation)) break;
    {
      std::lock_guard<std::mutex> l(lock_);
      if (!host_ || !current(generation)) break;
    }
    IRoomDispatch* d = dispatch_.load();

    // Game to server.
    std::vector<uint8_t> fromGame;
    bool took = false;
    {
      std::lock_guard<std::mutex> l(lock_);
      if (gameOut_) took = gameOut_->take(fromGame);
    }
    if (took) forwardFromGame(fromGame);

    // Hall to game: at most one queued record per turn.
    {
      std::lock_guard<std::mutex> l(lock_);
      if (gameIn_) gameIn_->flush();
    }

    if (d) d->PumpAvatarDownloads();

    uint32_t now = timeGetTime();
    if (elapsed(now, lastKeepAliveCheck_, timing.keepAliveMs)) {
      lastKeepAliveCheck_ = now;
      if (d && d->KeepAliveDue()) sendKeepAlive(d);
    }

    if (d) {
      int pending = d->PendingCode();
      if (pending >= 1 && pending <= 4 && elapsed(now, waitStart_.load(), timing.answerTimeoutMs)) {
        d->OnAnswerTimeout();
        closeIfCurrent(generation);
        break;
      }
    }

    if (d && d->TournamentWatchActive() && elapsed(now, lastWatchdogCheck_, timing.watchdogMs)) {
      lastWatchdogCheck_ = now;
      std::function<bool()> probe;
      {
        std::lock_guard<std::mutex> g(probeLock_);
        probe = windowLostProbe_;
      }
      if (probe && probe()) PostWindowMessage(mainWindow_.load(), UM_GAME_WINDOW_LOST, 0, 0);
    }

    // Poll under the lock: another thread may close or replace the host at
    // any time. The handlers run without it.
    ENetEvent event;
    int got;
    {
      std::lock_guard<std::mutex> l(lock_);
      if (!host_ || !current(generation)) break;
      got = enet_host_service(host_, &event, 0);
      if (got > 0 && event.type == ENET_EVENT_TYPE_CONNECT) {
        peer_ = event.peer;
        peerConnected_ = true;
      } else if (got > 0 && event.type == ENET_EVENT_TYPE_DISCONNECT) {
        peerConnected_ = false;
      }
    }
    if (got < 0) {
      std::fprintf(stderr, "connection: ENet host service failed\n");
      continue;
    }
    if (got == 0) continue;

    switch (event.type) {
      case ENET_EVENT_TYPE_CONNECT:
        if (d) d->OnConnected();
        break;
      case ENET_EVENT_TYPE_DISCONNECT: {
        uint64_t at = generation;
        if (d) d->OnConnectionLost();
        closeIfCurrent(at);
        break;
      }
      case ENET_EVENT_TYPE_RECEIVE:
        receive(event.packet->data, event.packet->dataLength);
        enet_packet_destroy(event.packet);
        break;
      default:
        break;
    }
  }
  t_owner = nullptr;
  t_generation = nullptr;
}

void CGameClient::receive(const uint8_t* data, size_t length) {
  if (length < sizeof(NetHeader)) {
    std::fprintf(stderr, "connection: %zu-byte packet dropped (shorter than a header)\n", length);
    return;
  }
  uint32_t seq = readU32(data + offsetof(NetHeader, seq));
  if (static_cast<int64_t>(seq) == lastSeq_) return;  // duplicate
  lastSeq_ = seq;
  dispatch(data, length);
}

bool CGameClient::handOver(IRoomDispatch* d, const uint8_t* data, size_t length) {
  uint32_t id = readU32(data);
  if (length < MinReceivedSize(id)) {
    std::fprintf(stderr, "connection: record %u of %zu bytes dropped (needs %u)\n", id, length,
                 MinReceivedSize(id));
    return false;
  }
  if (d) d->HandleRecord(data, length);
  return true;
}

void CGameClient::dispatch(const uint8_t* data, size_t length) {
  IRoomDispatch* d = dispatch_.load();
  uint64_t generation = t_generation ? *t_generation : generation_.load();
  uint32_t id = readU32(data);

  switch (id) {
    case ROOM_COUNTS_REQUEST:
    case ROOM_COUNTS:
      return;

    case ROOM_LOGIN_OK:
      if (length < MinReceivedSize(id)) break;
      sessionUserId_.store(static_cast<int32_t>(readU32(data + offsetof(NetHeader, userId))));
      if (d) d->HandleRecord(data, length);
      // The login connection ends here, after the record is fully handled.
      // A connect made by the handler is left alone.
      closeIfCurrent(generation);
      return;

    case ROOM_WELCOME:
      if (length < MinReceivedSize(id)) break;
      sessionUserId_.store(static_cast<int32_t>(readU32(data + offsetof(NetHeader, userId))));
      if (d) d->HandleRecord(data, length);
      return;

    case ROOM_NOTICE:
    case ROOM_PLAYER_JOINED:
    case ROOM_SNAPSHOT:
    case ROOM_GAME_START:
    case ROOM_GAME_RESULT:
    case ROOM_ACCOUNT_ANSWER:
    case ROOM_TABLE_STATE:
    case ROOM_IGNORED:
      handOver(d, data, length);
      return;

    case ROOM_ACTION: {
      if (length < MinReceivedSize(id)) break;
      RoomAction a;
      std::memcpy(&a, data, sizeof a);
      // Our own leave or drop echo: this server is done with us.
      if ((a.code == ACTION_LEAVE_ROOM || a.code == ACTION_DROPPED) && a.actor == sessionUserId_.load())
        closeIfCurrent(generation);
      if (d) d->HandleRecord(data, length);
      return;
    }

    case ROOM_CHAT:
      if (!(d && d->ChatGoesToGame())) {
        handOver(d, data, length);
        return;
      }
      [[fallthrough]];  // chat during a game is the game's, like a refusal
    case ROOM_REFUSED:
      if (length < MinReceivedSize(ROOM_REFUSED)) break;
      if (readU32(data + offsetof(RoomRefused, refusedId)) == ROOM_LOGIN)
        handOver(d, data, length);
      else
        relayToGame(data, length);
      return;

    case ROOM_KEEPALIVE:
      if (d) d->AddLatencySample();
      return;

    case ROOM_IN_PHASE: {
      uint32_t pauseMs;
      {
        std::lock_guard<std::mutex> l(lock_);
        pauseMs = timing_.inPhasePauseMs;
      }
      if (pause(pauseMs, generation)) relayToGame(data, length);
      return;
    }

    default:
      relayToGame(data, length);
      return;
  }
  std::fprintf(stderr, "connection: record %u of %zu bytes dropped (needs %u)\n", id, length,
               MinReceivedSize(id == ROOM_CHAT ? ROOM_REFUSED : id));
}

void CGameClient::forwardFromGame(std::vector<uint8_t>& record) {
  if (record.size() < sizeof(NetHeader)) return;
  if (readU32(record.data()) == ROOM_CHAT) {
    if (record.size() < sizeof(RoomChat)) {
      std::fprintf(stderr, "connection: chat record of %zu bytes from the game dropped\n", record.size());
      return;
    }
    // The game writes only the text; the line goes out as "nickname: text".
    RoomChat chat;
    std::memcpy(&chat, record.data(), sizeof chat);
    IRoomDispatch* d = dispatch_.load();
    std::string line = d ? d->OwnNickname() : std::string();
    line += ": ";
    line += TextOf(chat.text);
    if (line.size() > kChatLineMax) line.resize(kChatLineMax);
    CopyText(chat.text, line);
    std::memcpy(record.data(), &chat, sizeof chat);
  }
  send(record.data(), record.size());
}

void CGameClient::sendKeepAlive(IRoomDispatch* d) {
  RoomKeepAlive k{};
  k.h.id = ROOM_KEEPALIVE;
  k.h.size = sizeof k;
  k.sampling = d->LatencySampleCount() < 10 ? 1 : 0;
  // userId and link are written by send.
  keepAliveSentAt_.store(timeGetTime());
  send(&k, sizeof k);
}

}  // namespace zanvo
