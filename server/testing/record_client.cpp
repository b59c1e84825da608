/*
 * Drives one ENet connection to a server for tests: it sends records and keeps every received
 * packet in queue_ until a test takes it. Service reads events with full bookkeeping. It tracks
 * connection state, counts repeated sequence numbers and learns the user id from login replies.
 * The wait helpers call Service in slices of a few milliseconds until a deadline. SendRoom stamps
 * outgoing headers with that user id and a rising sequence number.
 */
#include "record_client.h"

#include "zanvo/core/server_entry.h"

#include <chrono>
#include <mutex>

namespace zanvo::testing {

namespace {
using Clock = std::chrono::steady_clock;
// Clamped at 0, so a passed deadline turns into a non-blocking service call.
int Remaining(Clock::time_point end) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}
}  // namespace

// enet_initialize runs once per process, however many clients are built.
RecordClient::RecordClient() {
  static std::once_flag once;
  std::call_once(once, [] { enet_initialize(); });
}

RecordClient::~RecordClient() { Disconnect(); }

// from, when set, picks the local address to send from; empty lets the system choose.
bool RecordClient::Connect(const std::string& host, uint16_t port, int timeoutMs, const std::string& from) {
  Disconnect();
  ENetAddress local{};
  if (!from.empty() && enet_address_set_host(&local, from.c_str()) != 0) return false;
  // One peer and two channels, with no bandwidth limits.
  host_ = enet_host_create(from.empty() ? nullptr : &local, 1, 2, 0, 0);
  if (!host_) return false;
  ENetAddress addr{};
  if (enet_address_set_host(&addr, host.c_str()) != 0) return false;
  addr.port = port;
  peer_ = enet_host_connect(host_, &addr, 2, 0);
  if (!peer_) return false;
  // Waits in slices of at most 10 ms until Service sees the connect event or time runs out. A
  // timeout of 0 returns false without servicing.
  auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!connected_ && Clock::now() < end) Service(std::min(Remaining(end), 10));
  return connected_;
}

// The disconnect notice is flushed but not awaited. Destroying the host also frees the peer, so
// both pointers are cleared.
void RecordClient::Disconnect() {
  if (peer_ && connected_) {
    enet_peer_disconnect(peer_, 0);
    enet_host_flush(host_);
  }
  if (host_) enet_host_destroy(host_);
  host_ = nullptr;
  peer_ = nullptr;
  connected_ = false;
}

// rec must start with a full NetHeader; its userId, link and seq are overwritten before it goes
// out.
void RecordClient::SendRoom(void* rec, size_t length) {
  NetHeader h;
  std::memcpy(&h, rec, sizeof h);
  h.userId = userId;
  h.link = 0;
  chain_.Stamp(h);
  // Counts up to kSeqWrap and then restarts at 0, so the first record sent carries 1.
  seq_ = seq_ >= kSeqWrap ? 0 : seq_ + 1;
  h.seq = seq_;
  std::memcpy(rec, &h, sizeof h);
  SendRaw(rec, length);
}

// Only the first 28 bytes are read and written back, and size becomes the full record length.
void RecordClient::SendChat(void* rec, size_t length) {
  NetHeader h;
  std::memcpy(&h, rec, 28);
  h.size = static_cast<uint32_t>(length);
  chain_.Stamp(h);
  std::memcpy(rec, &h, 28);  // offset 28 belongs to the body here
  SendRaw(rec, length);
}

// Dropped without notice when not connected. A packet whose send fails is still ours and is
// destroyed. The flush puts the packet on the wire now instead of at the next service call.
void RecordClient::SendRaw(const void* data, size_t length) {
  if (!peer_ || !connected_) return;
  ENetPacket* p = enet_packet_create(data, length, ENET_PACKET_FLAG_RELIABLE);
  if (enet_peer_send(peer_, 0, p) < 0) enet_packet_destroy(p);
  enet_host_flush(host_);
}

void RecordClient::Service(int ms) {
  if (!host_) return;
  ENetEvent ev;
  // Waits up to ms for a first event, then drains the events already queued without waiting.
  int r = enet_host_service(host_, &ev, static_cast<enet_uint32>(ms));
  while (r > 0) {
    switch (ev.type) {
      case ENET_EVENT_TYPE_CONNECT:
        connected_ = true;
        break;
      case ENET_EVENT_TYPE_DISCONNECT:
        connected_ = false;
        break;
      case ENET_EVENT_TYPE_RECEIVE: {
        Bytes b(ev.packet->data, ev.packet->data + ev.packet->dataLength);
        enet_packet_destroy(ev.packet);
        if (b.size() >= sizeof(NetHeader)) {
          NetHeader h;
          std::memcpy(&h, b.data(), sizeof h);
          // Counts a record whose seq equals that of the record received just before it.
          if (static_cast<int32_t>(h.seq) == lastSeq) ++duplicates;
          lastSeq = static_cast<int32_t>(h.seq);
          // Login replies carry the id that SendRoom later writes into its headers.
          if (h.id == ROOM_LOGIN_OK || h.id == ROOM_WELCOME) userId = h.userId;
        }
        // Every packet is queued in arrival order, short ones included.
        queue_.push_back(std::move(b));
        break;
      }
      case ENET_EVENT_TYPE_NONE:
        break;
    }
    r = enet_host_check_events(host_, &ev);
  }
}

// Handles at most one event without waiting. Unlike Service, it ignores connect events and leaves
// userId, lastSeq and duplicates as they are.
void RecordClient::TakeOneEvent() {
  if (!host_) return;
  ENetEvent ev;
  if (enet_host_service(host_, &ev, 0) <= 0) return;
  if (ev.type == ENET_EVENT_TYPE_DISCONNECT) connected_ = false;
  if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
    queue_.emplace_back(ev.packet->data, ev.packet->data + ev.packet->dataLength);
    enet_packet_destroy(ev.packet);
  }
}

void RecordClient::Pump(int ms) {
  auto end = Clock::now() + std::chrono::milliseconds(ms);
  // Services at least once, even when ms is 0.
  do Service(std::min(Remaining(end), 5));
  while (Clock::now() < end);
}

std::optional<Bytes> RecordClient::WaitFor(uint32_t id, int timeoutMs) {
  auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Already-queued records are searched oldest first, so a reply that arrived earlier is found
    // without a network call; non-matching records stay queued.
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
      uint32_t got = 0;
      if (it->size() >= 4) std::memcpy(&got, it->data(), 4);
      // The record id is read from the first 4 bytes; shorter packets never match.
      if (it->size() >= 4 && got == id) {
        Bytes b = std::move(*it);
        queue_.erase(it);
        return b;
      }
    }
    // The deadline is checked after the scan, so a timeout of 0 still scans once.
    if (Clock::now() >= end || !host_) return std::nullopt;
    Service(std::min(Remaining(end), 5));
  }
}

// True at once when never connected.
bool RecordClient::WaitClosed(int timeoutMs) {
  auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (connected_ && Clock::now() < end) Service(std::min(Remaining(end), 5));
  return !connected_;
}

void RecordClient::Act(int32_t code, int32_t arg, uint8_t seat) {
  RoomAction a{};
  a.code = code;
  a.arg = arg;
  a.seat = seat;
  Send(a, ROOM_ACTION);
}

std::optional<RoomLoginOk> RecordClient::LogIn(const std::string& user, const std::string& password, int timeoutMs) {
  RoomLogin l{};
  CopyText(l.user, user);
  CopyText(l.password, password);
  Send(l, ROOM_LOGIN);
  return WaitRecord<RoomLoginOk>(ROOM_LOGIN_OK, timeoutMs);
}

std::optional<RoomWelcome> RecordClient::LogInAndEnter(const std::string& host, uint16_t port, const std::string& user,
                                                       const std::string& password, int32_t gameNumber,
                                                       int timeoutMs) {
  std::optional<RoomLoginOk> ticket;
  {
    // A separate client logs in and is destroyed, disconnecting, before this one connects; only
    // the ticket carries over.
    RecordClient login;
    if (!login.Connect(host, port, timeoutMs)) return std::nullopt;
    ticket = login.LogIn(user, password, timeoutMs);
  }
  if (!ticket || !Connect(host, port, timeoutMs)) return std::nullopt;
  SendEnter(*ticket, gameNumber);
  return WaitRecord<RoomWelcome>(ROOM_WELCOME, timeoutMs);
}

void RecordClient::SendEnter(const RoomLoginOk& ticket, int32_t gameNumber) {
  RoomEnterServer e = EnterServerFrom(ticket, gameNumber);
  Send(e, ROOM_ENTER_SERVER);
}

// Hands over every queued record and leaves the queue empty.
std::deque<Bytes> RecordClient::TakeAll() {
  std::deque<Bytes> out;
  out.swap(queue_);
  return out;
}

}  // namespace zanvo::testing
