#pragma once
// A minimal hall-side client over ENet: connects, stamps and sends records,
// and collects what the server sends. Single-threaded; every call services
// the host. Used by the server's tests and the load benchmark.
#include <enet/enet.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zanvo/core/chat_records.h"
#include "zanvo/core/records.h"

namespace zanvo::testing {

using Bytes = std::vector<uint8_t>;

// A chess message as the chess module writes it: id and size in the header,
// int32 values from offset 32, zeros after them.
inline std::vector<uint8_t> ChessMessage(uint32_t id, size_t size, const std::vector<int32_t>& ints) {
  std::vector<uint8_t> b(size, 0);
  uint32_t sz = static_cast<uint32_t>(size);
  std::memcpy(b.data(), &id, 4);
  std::memcpy(b.data() + 4, &sz, 4);
  for (size_t i = 0; i < ints.size() && 32 + 4 * i + 4 <= size; ++i) std::memcpy(b.data() + 32 + 4 * i, &ints[i], 4);
  return b;
}

// A move record (4501): from and to squares (a1 = 0), the mover's side.
inline std::vector<uint8_t> ChessMove(int from, int to, int side, int promotion = -1) {
  std::vector<int32_t> mv(15, 0);
  mv[0] = promotion;
  mv[2] = from;
  mv[3] = to;
  mv[10] = side;
  return ChessMessage(4501, 92, mv);
}

// A chat login as the hall sends it: the account's id in decimal and, after
// the text's terminator, the proof (the ticket of the account's login).
inline ChatLogin ChatLoginFor(int32_t accountId, std::string_view proof = {}) {
  ChatLogin l{};
  l.h.id = CHAT_LOGIN;
  l.h.userId = -1;
  int n = std::snprintf(l.userIdText, sizeof l.userIdText, "%d", accountId);
  size_t room = n > 0 ? sizeof l.userIdText - static_cast<size_t>(n) - 2 : 0;
  if (!proof.empty() && room > 0) std::memcpy(l.userIdText + n + 1, proof.data(), std::min(proof.size(), room));
  l.userIdValue = accountId;
  return l;
}

// A friend list change as the hall sends it: `self` adds (or removes) `other`.
inline ChatFriendSet ChatFriendSetFor(int32_t self, int32_t other, bool add = true) {
  ChatFriendSet s{};
  s.h.id = CHAT_FRIEND_SET;
  s.ownId = self;
  s.otherId = other;
  s.add = add ? 1 : 0;
  return s;
}

// How long a wait lasts by default: long enough for password checks on a
// busy machine; a wait that is met returns at once.
constexpr int kDefaultWaitMs = 15000;

class RecordClient {
 public:
  RecordClient();
  ~RecordClient();
  RecordClient(const RecordClient&) = delete;
  RecordClient& operator=(const RecordClient&) = delete;

  // `from`, when given, is the local address to send from (another loopback
  // address looks like another machine to the server's per-address limits).
  bool Connect(const std::string& host, uint16_t port, int timeoutMs = kDefaultWaitMs, const std::string& from = "");
  void Disconnect();
  bool connected() const { return connected_; }

  // Room connection: fills the header as the hall does (userId, tokens, seq).
  template <typename T>
  void Send(T& rec, uint32_t id) {
    rec.h.id = id;
    rec.h.size = sizeof(T);
    SendRoom(&rec, sizeof(T));
  }
  void SendRoom(void* rec, size_t length);
  // Chat connection: only the check pair and the size are filled.
  void SendChat(void* rec, size_t length);
  // Sent exactly as given.
  void SendRaw(const void* data, size_t length);

  // Services the host for up to `ms`; what arrives is queued.
  void Pump(int ms);
  // One network turn of a hall that takes a single event per turn: one call
  // of the host's service, which reads the socket only when no event waits.
  void TakeOneEvent();
  // The first queued record with this id, waiting up to `timeoutMs`; the
  // records before it stay queued.
  std::optional<Bytes> WaitFor(uint32_t id, int timeoutMs = kDefaultWaitMs);
  template <typename T>
  std::optional<T> WaitRecord(uint32_t id, int timeoutMs = kDefaultWaitMs) {
    auto b = WaitFor(id, timeoutMs);
    if (!b || b->size() < sizeof(T)) return std::nullopt;
    T out;
    std::memcpy(&out, b->data(), sizeof out);
    return out;
  }
  // A room action as the hall sends it (enter a room, sit, ready, ...).
  void Act(int32_t code, int32_t arg, uint8_t seat = 0);
  // Logs in on this connection; the server's answer, or nothing when it
  // refused or did not answer within `timeoutMs`. An empty password is a
  // guest's login.
  std::optional<RoomLoginOk> LogIn(const std::string& user, const std::string& password,
                                   int timeoutMs = kDefaultWaitMs);
  // Asks the game server this client is connected to for entry with the
  // ticket of a login made anywhere (the welcome is left to the caller).
  void SendEnter(const RoomLoginOk& ticket, int32_t gameNumber);
  // A player over the protocol, the way the hall comes in: a login on a
  // connection of its own, then this client connected to the game server at
  // host:port and entered for `gameNumber` with that login's ticket. The
  // welcome, or nothing when a step failed (each waits up to `timeoutMs`).
  std::optional<RoomWelcome> LogInAndEnter(const std::string& host, uint16_t port, const std::string& user,
                                           const std::string& password, int32_t gameNumber,
                                           int timeoutMs = kDefaultWaitMs);

  // True when a record with this id arrives within `ms`.
  bool Receives(uint32_t id, int ms) { return WaitFor(id, ms).has_value(); }
  // Waits until the server closes the connection.
  bool WaitClosed(int timeoutMs = kDefaultWaitMs);
  void ClearQueue() { queue_.clear(); }
  size_t queued() const { return queue_.size(); }
  // Takes every queued record.
  std::deque<Bytes> TakeAll();

  int32_t userId = 0;      // session id from ROOM_LOGIN_OK / ROOM_WELCOME
  int32_t lastSeq = -1;    // duplicate check as the hall does it
  int duplicates = 0;      // records the hall would have dropped

 private:
  void Service(int ms);
  ENetHost* host_ = nullptr;
  ENetPeer* peer_ = nullptr;
  bool connected_ = false;
  TokenChain chain_;
  uint32_t seq_ = 0;
  std::deque<Bytes> queue_;
};

}  // namespace zanvo::testing
