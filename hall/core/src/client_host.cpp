#include "zanvo/core/client_host.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zanvo {

namespace {

// ENet is started by the first connection object and stopped with the last.
// The lock is never destroyed so a global object released during static
// destruction still finds it.
std::mutex& enetLock() {
  static std::mutex* m = new std::mutex;
  return *m;
}
int g_enetUsers = 0;
bool g_enetReady = false;

bool acquireEnet(const char* tag) {
  std::lock_guard<std::mutex> g(enetLock());
  if (g_enetUsers++ == 0) {
    g_enetReady = enet_initialize() == 0;
    if (!g_enetReady) std::fprintf(stderr, "%s: ENet could not be initialised\n", tag);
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

// Which object and generation the running network thread serves, so that a
// connect made from inside turn() hands the new host to this same thread
// instead of waiting for itself.
thread_local const ClientHost* t_owner = nullptr;
thread_local uint64_t* t_generation = nullptr;

// ENet needs servicing at least this often while it has a peer, even with
// nothing in flight (its pings come every 500 ms); a bound in case some
// timer of it is not seen here.
constexpr int kEnetLongestWaitMs = 1000;
constexpr int kNoWakeLookMs = 10;

}  // namespace

ClientHost::ClientHost(const char* logTag) : logTag_(logTag ? logTag : "connection") {
  enetReady_ = acquireEnet(logTag_);
  wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wakeFd_ < 0) std::fprintf(stderr, "%s: no eventfd (%s)\n", logTag_, std::strerror(errno));
}

ClientHost::~ClientHost() {
  shutdown();
  releaseEnet();
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

void ClientHost::shutdown() {
  std::lock_guard<std::mutex> g(threadLock_);
  {
    std::lock_guard<std::mutex> l(lock_);
    closing_.store(true);
  }
  wake();
  if (thread_.joinable()) {
    // Never from its own thread in practice; detaching beats terminating.
    if (thread_.get_id() == std::this_thread::get_id())
      thread_.detach();
    else
      thread_.join();
  }
  std::lock_guard<std::mutex> l(lock_);
  closeLocked();
}

bool ClientHost::current(uint64_t generation) const {
  return !closing_.load() && generation_.load() == generation;
}

void ClientHost::wake() {
  // The counter stays set until the thread reads it, so a ring that comes
  // while a turn runs makes the next wait return at once.
  if (wakeFd_ < 0) return;
  uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);  // EAGAIN: rung already
}

int ClientHost::enetDueInLocked() const {
  if (!host_) return -1;
  const enet_uint32 now = enet_time_get();
  int best = -1;  // no peer: no timer of ENet's
  for (size_t i = 0; i < host_->peerCount; ++i) {
    ENetPeer* p = &host_->peers[i];
    if (p->state == ENET_PEER_STATE_DISCONNECTED) continue;
    // Acknowledgements to send, or commands with nothing in flight to hold
    // them back: the next service sends them. At least a millisecond, so
    // that a state not foreseen here costs wake-ups, never a spinning core.
    if (!enet_list_empty(&p->acknowledgements) ||
        (!enet_list_empty(&p->outgoingCommands) && enet_list_empty(&p->sentReliableCommands)))
      return 1;
    if (best < 0) best = kEnetLongestWaitMs;
    enet_uint32 due;
    if (!enet_list_empty(&p->sentReliableCommands))
      due = p->nextTimeout;  // the oldest unacknowledged command's resend
    else if (p->state == ENET_PEER_STATE_CONNECTED)
      due = p->lastReceiveTime + p->pingInterval;
    else
      continue;
    const int32_t left = static_cast<int32_t>(due - now);
    best = std::min(best, std::max(left, 1));
  }
  return best;
}

bool ClientHost::waitForEvents(int ms, int extraFd, bool* extraReady) {
  if (extraReady) *extraReady = false;
  if (!onNetworkThread()) return false;
  const uint64_t generation = *t_generation;
  int socketFd = -1;
  int timeout = ms;
  {
    std::lock_guard<std::mutex> l(lock_);
    if (!host_ || !current(generation)) return false;
    socketFd = static_cast<int>(host_->socket);
    const int enetMs = enetDueInLocked();
    if (enetMs >= 0 && (timeout < 0 || enetMs < timeout)) timeout = enetMs;
  }
  // Without an eventfd no other thread can wake us: look again soon.
  if (wakeFd_ < 0 && (timeout < 0 || timeout > kNoWakeLookMs)) timeout = kNoWakeLookMs;
  // A close() from another thread destroys the socket while we wait on it;
  // it rings the wake-up first, so this wait ends and sees the host gone.
  pollfd fds[3] = {{wakeFd_, POLLIN, 0}, {socketFd, POLLIN, 0}, {extraFd, POLLIN, 0}};
  const nfds_t count = extraFd >= 0 ? 3 : 2;
  int n = ::poll(fds, count, timeout);
  if (n < 0 && errno != EINTR) {
    std::fprintf(stderr, "%s: poll failed (%s)\n", logTag_, std::strerror(errno));
    return false;
  }
  if (n > 0 && (fds[0].revents & POLLIN)) {
    uint64_t rung;
    [[maybe_unused]] ssize_t r = ::read(wakeFd_, &rung, sizeof rung);
  }
  if (n > 0 && extraReady && count == 3) *extraReady = (fds[2].revents & (POLLIN | POLLERR | POLLHUP)) != 0;
  return current(generation);
}

bool ClientHost::onNetworkThread() const { return t_owner == this && t_generation; }

uint64_t ClientHost::ownGeneration() const {
  return onNetworkThread() ? *t_generation : generation_.load();
}

int ClientHost::connect(const std::string& hostName, uint16_t port) {
  if (!enetReady_) return 0;

  // Resolve before taking any lock: a name lookup may take a while.
  ENetAddress address{};
  bool resolved = !hostName.empty() && enet_address_set_host(&address, hostName.c_str()) == 0;
  address.port = port;
  if (!resolved) std::fprintf(stderr, "%s: cannot resolve \"%s\"\n", logTag_, hostName.c_str());

  auto replaceHost = [&](uint64_t generation) -> int {
    // Caller holds lock_.
    closeLocked();
    host_ = enet_host_create(nullptr, 1, 2, 0, 0);
    if (!host_) {
      std::fprintf(stderr, "%s: ENet could not create a host\n", logTag_);
      return 0;
    }
    // An unresolved name leaves a host that never connects; the owner's
    // own rules (answer time-out, retry, or nothing) take it from there.
    if (resolved) peer_ = enet_host_connect(host_, &address, 2, 0);
    if (peer_ && peerTimeoutMs_.load() > 0) enet_peer_timeout(peer_, 0, peerTimeoutMs_.load(), peerTimeoutMs_.load());
    link_ = static_cast<uint32_t>(generation) ? static_cast<uint32_t>(generation) : 1;
    return 1;
  };

  if (onNetworkThread()) {
    std::lock_guard<std::mutex> l(lock_);
    if (!current(*t_generation)) return 0;  // this thread is being replaced
    uint64_t generation = generation_.load() + 1;
    generation_.store(generation);
    *t_generation = generation;
    return replaceHost(generation);
  }

  std::lock_guard<std::mutex> g(threadLock_);
  if (closing_.load()) return 0;
  uint64_t generation;
  {
    std::lock_guard<std::mutex> l(lock_);
    generation = generation_.load() + 1;
    generation_.store(generation);
  }
  // The old thread sees the new generation at its next check and ends; it is
  // gone before the new host exists, so one thread services one host.
  wake();
  if (thread_.joinable()) thread_.join();

  std::lock_guard<std::mutex> l(lock_);
  if (!replaceHost(generation)) return 0;
  thread_ = std::thread(&ClientHost::threadMain, this, generation);
  return 1;
}

void ClientHost::close() {
  std::lock_guard<std::mutex> l(lock_);
  closeLocked();
}

void ClientHost::closeIfCurrent(uint64_t generation) {
  std::lock_guard<std::mutex> l(lock_);
  if (generation_.load() == generation) closeLocked();
}

void ClientHost::closeOwn() {
  if (onNetworkThread()) closeIfCurrent(*t_generation);
}

void ClientHost::closeLocked() {
  if (host_ && peer_) {
    enet_peer_disconnect(peer_, 0);
    enet_host_flush(host_);  // the disconnect leaves now; it is not waited for
  }
  if (host_) enet_host_destroy(host_);
  host_ = nullptr;
  peer_ = nullptr;
  peerConnected_ = false;
  wake();  // a thread waiting on the destroyed socket
}

bool ClientHost::hasHost() const {
  std::lock_guard<std::mutex> l(lock_);
  return host_ != nullptr;
}

bool ClientHost::connected() const {
  std::lock_guard<std::mutex> l(lock_);
  return peer_ && peerConnected_;
}

uint32_t ClientHost::peerHandle() const {
  std::lock_guard<std::mutex> l(lock_);
  return peer_ ? link_ : 0;
}

void ClientHost::stampHeader(NetHeader& h) { chain_.Stamp(h); }

int ClientHost::send(void* record, size_t length) {
  if (!record || length == 0) return 0;
  return transmit(record, length) == SendResult::Sent ? 1 : 0;
}

ClientHost::SendResult ClientHost::transmit(void* record, size_t length) {
  std::lock_guard<std::mutex> l(lock_);
  if (!host_ || !peer_) return SendResult::NoPeer;

  // Stamp a whole header, then write back only the part the record holds.
  NetHeader h{};
  size_t headerBytes = length < sizeof h ? length : sizeof h;
  std::memcpy(&h, record, headerBytes);
  stampHeader(h);
  h.link = link_;
  std::memcpy(record, &h, headerBytes);

  ENetPacket* packet = enet_packet_create(record, length, ENET_PACKET_FLAG_RELIABLE);
  if (!packet) return SendResult::Refused;
  if (enet_peer_send(peer_, 0, packet) < 0) {
    enet_packet_destroy(packet);
    return SendResult::Refused;
  }
  enet_host_flush(host_);
  // The packet's resend timer may come before the network thread's wait ends.
  if (!onNetworkThread()) wake();
  return SendResult::Sent;
}

int ClientHost::poll(ENetEvent& event) {
  std::lock_guard<std::mutex> l(lock_);
  if (!host_ || !onNetworkThread() || !current(*t_generation)) return kPollEnded;
  int got = enet_host_service(host_, &event, 0);
  if (got < 0) {
    std::fprintf(stderr, "%s: ENet host service failed\n", logTag_);
    return kPollFailed;
  }
  if (got == 0) return kPollIdle;
  if (event.type == ENET_EVENT_TYPE_CONNECT) {
    peer_ = event.peer;
    peerConnected_ = true;
  } else if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
    peerConnected_ = false;
  }
  return kPollEvent;
}

bool ClientHost::waitWithoutHost(int ms, int extraFd) {
  if (!onNetworkThread()) return false;
  const uint64_t generation = *t_generation;
  if (!current(generation)) return false;
  if (wakeFd_ < 0 && (ms < 0 || ms > kNoWakeLookMs)) ms = kNoWakeLookMs;
  pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {extraFd, POLLIN, 0}};
  int n = ::poll(fds, 2, ms);
  if (n > 0 && (fds[0].revents & POLLIN)) {
    uint64_t rung;
    [[maybe_unused]] ssize_t r = ::read(wakeFd_, &rung, sizeof rung);
  }
  return current(generation);
}

int ClientHost::serviceAll(const std::function<bool(ENetEvent&)>& handle) {
  const auto until = std::chrono::steady_clock::now() + kServiceBudget;
  for (;;) {
    ENetEvent event;
    int got = poll(event);
    if (got == kPollEnded) return kPollEnded;
    if (got != kPollEvent) return kServiceDone;  // nothing, or a failure already logged
    if (!handle(event)) return kServiceStopped;
    if (std::chrono::steady_clock::now() >= until) return kServiceMore;
  }
}

void ClientHost::threadMain(uint64_t generation) {
  t_owner = this;
  t_generation = &generation;
  for (;;) {
    bool hostThere;
    {
      std::lock_guard<std::mutex> l(lock_);
      if (!current(generation)) break;
      hostThere = host_ != nullptr;
    }
    if (hostThere && turn()) continue;
    {
      std::lock_guard<std::mutex> l(lock_);
      if (!current(generation)) break;
      if (host_) continue;  // a handler connected again
    }
    if (!afterHost()) break;
  }
  t_owner = nullptr;
  t_generation = nullptr;
}

}  // namespace zanvo
