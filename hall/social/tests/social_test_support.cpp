/*
 * Collects window messages posted to one registered queue and builds byte-exact chat and lobby
 * records for tests. Inbox pulls fresh messages on every query and appends them, so counts cover
 * everything since the last clear(). Each builder fills a zeroed record struct, sets its id and
 * size, and returns it as raw bytes.
 */
#include "social_test_support.h"

#include "zanvo/core/chat_records.h"

namespace zanvo::testing {

// ---- Inbox ---------------------------------------------------------------------------

Inbox::Inbox() : handle_(RegisterWindowQueue()) {}
Inbox::~Inbox() { UnregisterWindowQueue(handle_); }

// DrainWindowMessages is called outside lock_, and only the append is guarded.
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

// Each match adds 1, as the comparison converts to 0 or 1.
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

// Rechecks through count every 2 ms, so the queue is drained on each try.
bool Inbox::waitFor(uint32_t message, int timeoutMs) {
  return WaitUntil([&] { return count(message) > 0; }, timeoutMs);
}

// Drains before clearing so pending messages are dropped too, not reported later.
void Inbox::clear() {
  drain();
  std::lock_guard<std::mutex> g(lock_);
  seen_.clear();
}

// ---- records -------------------------------------------------------------------------

namespace {
// Sets size to sizeof the whole struct, which suits fixed-size records only.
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
  // Only INT32_MIN maps to the held count. Any other claim, negative ones included, is written as
  // given.
  head.count = claimedCount != kHeldCount ? claimedCount : static_cast<int32_t>(friends.size());
  CopyText(head.nickname, nickname);
  head.avatar = avatar;
  head.country = country;
  // h.size is the real byte length, independent of the claimed count.
  Bytes b(sizeof head + friends.size() * sizeof(NetFriendInfo));
  head.h.size = static_cast<uint32_t>(b.size());
  std::memcpy(b.data(), &head, sizeof head);
  // Skipped when empty, as data() of an empty vector may be null.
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

// avatar and country are fixed, and only id, name, online and add vary.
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

// The requester is built as offline with avatar 3 and country 9.
Bytes RequestRecord(int32_t requester, const char* name) {
  ChatFriendRequest r{};
  Head(r, CHAT_FRIEND_REQUEST);
  r.info = Friend(requester, name, false, 3, 9);
  return ToBytes(r);
}

// Bytes past the id, and past the size when it is written, stay zero.
Bytes HeaderOnly(uint32_t id, size_t size) {
  Bytes b(size, 0);
  std::memcpy(b.data(), &id, sizeof id);
  uint32_t s = static_cast<uint32_t>(size);
  if (size >= 8) std::memcpy(b.data() + 4, &s, sizeof s);
  return b;
}

Bytes CountsRecord(int32_t claimed, const std::vector<int32_t>& counts, size_t extra) {
  RoomCountsHead head{};
  head.h.id = ROOM_COUNTS;
  head.count = claimed;
  // extra zero bytes follow the counts inside h.size: claimed 2, {1, 2} and extra 7 give 15 bytes
  // after the head.
  Bytes b(sizeof head + counts.size() * sizeof(int32_t) + extra, 0);
  head.h.size = static_cast<uint32_t>(b.size());
  std::memcpy(b.data(), &head, sizeof head);
  if (!counts.empty()) std::memcpy(b.data() + sizeof head, counts.data(), counts.size() * sizeof(int32_t));
  return b;
}

}  // namespace zanvo::testing
