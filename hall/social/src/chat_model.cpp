/*
 * Keeps the client's global chat state: the friend list, a bounded queue of incoming lines,
 * pending friend requests, and the own nickname and login proof, each group behind its own mutex.
 * The on* handlers take decoded server records, update that state and post window messages so the
 * UI rereads it through the getters and take* calls. Any method that holds both messageLock_ and
 * friendLock_ takes messageLock_ first. The *Locked helpers expect the caller to hold friendLock_.
 * Online friends are kept first, so index reads see that order.
 */
#include "zanvo/social/chat_model.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "zanvo/core/messages.h"
#include "zanvo/ui/ui_messages.h"

namespace zanvo {

namespace {

// The shown picture starts at the friend's own avatar, and the unread and blink fields start at
// zero.
NetFriendInfo2 MakeEntry(const NetFriendInfo& info) {
  NetFriendInfo2 e{};
  e.info = info;
  e.shownAvatar = info.avatar;
  return e;
}

}  // namespace

// With no main window, the message is dropped rather than queued.
void CNetRoom_Chat::post(uint32_t message, uint32_t wParam, uint32_t lParam) {
  WindowHandle w = site_.MainWindow();
  if (w) PostWindowMessage(w, message, wParam, lParam);
}

std::string CNetRoom_Chat::nickname() const {
  std::lock_guard<std::mutex> g(nicknameLock_);
  return std::string(TextOf(nickname_));
}

void CNetRoom_Chat::setNickname(std::string_view name) {
  std::lock_guard<std::mutex> g(nicknameLock_);
  // A longer name is cut to kChatNicknameMax characters before it is stored.
  CopyText(nickname_, name.substr(0, std::min(name.size(), kChatNicknameMax)));
}

// The login proof shares nicknameLock_ with the nickname.
std::string CNetRoom_Chat::loginProof() const {
  std::lock_guard<std::mutex> g(nicknameLock_);
  return std::string(TextOf(loginProof_));
}

void CNetRoom_Chat::setLoginProof(std::string_view ticket) {
  std::lock_guard<std::mutex> g(nicknameLock_);
  CopyText(loginProof_, ticket);
}

// The returned pointer into friends_ is valid only while friendLock_ is held and the vector is not
// resized.
NetFriendInfo2* CNetRoom_Chat::findLocked(int32_t userId) {
  for (auto& e : friends_)
    if (e.info.userId == userId) return &e;
  return nullptr;
}

void CNetRoom_Chat::addEntryLocked(NetFriendInfo info) {
  // The name is terminated first, so a name that fills its array can still be read as text.
  ForceTerminator(info.name);
  // When the avatar changes, the shown picture follows it only if it still showed the old avatar.
  // A downloaded picture, one that differs from info.avatar, is kept.
  if (NetFriendInfo2* e = findLocked(info.userId)) {
    // A server repeating a friend refreshes it; a second entry would make
    // lookups and removal see only one of them.
    if (e->info.avatar != info.avatar && e->shownAvatar == e->info.avatar) e->shownAvatar = info.avatar;
    e->info = info;
    return;
  }
  friends_.push_back(MakeEntry(info));
}

void CNetRoom_Chat::reorderLocked() {
  // Online entries move ahead while each group keeps its order, so [A off, B on, C off, D on]
  // becomes [B, D, A, C].
  std::stable_partition(friends_.begin(), friends_.end(), [](const NetFriendInfo2& e) { return e.info.online == 1; });
}

// ---- handlers ------------------------------------------------------------------

void CNetRoom_Chat::onMessage(const ChatMessage& r) {
  NETCHAT m{};
  // Forcing a terminator cuts an unterminated server line at the array's last byte.
  std::memcpy(m.text, r.text, sizeof m.text);
  ForceTerminator(m.text);
  m.senderId = r.senderId;
  {
    std::lock_guard<std::mutex> mg(messageLock_);
    // One sender cannot fill the queue: past his share his oldest unread
    // line goes, and past the whole bound the oldest line of anybody.
    size_t fromSender = std::count_if(messages_.begin(), messages_.end(),
                                      [&](const NETCHAT& q) { return q.senderId == m.senderId; });
    // With a quota of 3, a fourth line from one sender erases that sender's oldest line and the
    // queue size stays the same. Only a sender under the quota can push out another sender's line,
    // and only once the queue is full.
    if (fromSender >= kMessagesPerSender) {
      messages_.erase(std::find_if(messages_.begin(), messages_.end(),
                                   [&](const NETCHAT& q) { return q.senderId == m.senderId; }));
    } else if (messages_.size() >= kMessageQueueMax) {
      messages_.pop_front();
    }
    messages_.push_back(m);
    // friendLock_ is taken inside messageLock_, in the shared order. A sender who is not in the
    // list still gets the line queued.
    std::lock_guard<std::mutex> fg(friendLock_);
    if (NetFriendInfo2* e = findLocked(m.senderId)) {
      e->unread = 1;
      e->blinkFrame = 0;
      e->blinkTick = 0;
    }
  }
  // This is posted after both locks are released, and lParam carries the sender id.
  post(ui::UM_FRIEND_MESSAGE, 0, static_cast<uint32_t>(m.senderId));
}

void CNetRoom_Chat::onFriendOnline(int32_t friendId) {
  bool changed = false, queueAvatar = false;
  {
    std::lock_guard<std::mutex> g(friendLock_);
    if (NetFriendInfo2* e = findLocked(friendId)) {
      // Only an offline-to-online change clears unread and posts UM_FRIENDS_CHANGED. A known
      // friend who is already online still has the avatar queued while in a room.
      if (e->info.online == 0) {
        e->unread = 0;
        changed = true;
      }
      e->info.online = 1;
      queueAvatar = true;
    }
    reorderLocked();
  }
  if (changed) post(ui::UM_FRIENDS_CHANGED, 0, 0);
  if (queueAvatar && site_.InRoom()) site_.QueueFriendAvatar(friendId);
}

// This only posts UM_PLAYER_LEFT with wParam 1, the same value as dropFriend's kind 1.
void CNetRoom_Chat::onFriendOffline(int32_t friendId) { post(UM_PLAYER_LEFT, 1, static_cast<uint32_t>(friendId)); }

void CNetRoom_Chat::onFriendList(const uint8_t* data, size_t length) {
  if (!data || length < sizeof(ChatFriendListHead)) return;
  ChatFriendListHead head;
  std::memcpy(&head, data, sizeof head);
  // The count is clamped to what the bytes hold. A head claiming 5 friends with room for 3 reads 3
  // and logs the mismatch, and a negative count reads none.
  size_t room = (length - sizeof head) / sizeof(NetFriendInfo);
  size_t count = head.count > 0 ? std::min(static_cast<size_t>(head.count), room) : 0;
  if (head.count < 0 || static_cast<size_t>(head.count) > room)
    std::fprintf(stderr, "chat: friend list claims %d friends, %zu bytes hold %zu\n", head.count, length, room);

  sessionId_.store(head.h.userId);
  // A zero avatar leaves the stored one in place. The session id, country and nickname are always
  // replaced.
  if (head.avatar != 0) avatar_.store(head.avatar);
  country_.store(head.country);
  setNickname(TextOf(head.nickname));
  {
    std::lock_guard<std::mutex> g(friendLock_);
    // The list is rebuilt from scratch, and addEntryLocked merges repeated ids into one entry.
    friends_.clear();
    for (size_t i = 0; i < count; ++i) {
      NetFriendInfo info;
      std::memcpy(&info, data + sizeof head + i * sizeof info, sizeof info);
      addEntryLocked(info);
    }
    reorderLocked();
  }
  post(ui::UM_FRIENDS_CHANGED, 0, 0);
}

void CNetRoom_Chat::onFriendSet(const ChatFriendSet& r) {
  // Any add value other than 1 counts as a removal. It is posted with wParam 2, the same value as
  // dropFriend's kind 2, and nothing is stored.
  if (r.add != 1) {
    post(UM_PLAYER_LEFT, 2, static_cast<uint32_t>(r.otherId));
    return;
  }
  NetFriendInfo info{};
  std::memcpy(info.name, r.nickname, sizeof info.name);
  info.userId = r.otherId;
  info.online = r.online;
  info.avatar = r.avatar;
  info.country = r.country;
  {
    std::lock_guard<std::mutex> g(friendLock_);
    addEntryLocked(info);
    reorderLocked();
  }
  if (site_.InRoom()) site_.QueueFriendAvatar(info.userId);
  post(ui::UM_FRIENDS_CHANGED, 0, 0);
}

void CNetRoom_Chat::onFriendRequest(const ChatFriendRequest& r) {
  int32_t requester = r.info.userId;
  // isFriend takes friendLock_ before requestLock_ is taken, so the two locks are never held
  // together here.
  if (refuseRequests_.load() || requester == userId_.load() || isFriend(requester)) return;
  {
    std::lock_guard<std::mutex> g(requestLock_);
    // A requester who is already shown or already queued is ignored, so each id waits at most
    // once. A full queue drops the request and logs it.
    if (currentRequest_ && currentRequest_->userId == requester) return;
    for (const NetFriendInfo& q : requests_)
      if (q.userId == requester) return;
    if (requests_.size() >= kRequestQueueMax) {
      std::fprintf(stderr, "chat: friend request of %d dropped: %zu wait already\n", requester, requests_.size());
      return;
    }
    NetFriendInfo info = r.info;
    ForceTerminator(info.name);
    requests_.push_back(info);
  }
  // When there is a game window, it also gets UM_GAME_ATTENTION.
  if (WindowHandle game = site_.GameWindow()) PostWindowMessage(game, UM_GAME_ATTENTION, 0, 0);
  post(ui::UM_FRIEND_REQUEST, 0, 0);
}

void CNetRoom_Chat::markAllOffline() {
  bool anyOnline = false;
  {
    std::lock_guard<std::mutex> mg(messageLock_);
    messages_.clear();
    // No message waits any more, so no entry is unread either.
    std::lock_guard<std::mutex> fg(friendLock_);
    for (auto& e : friends_) {
      if (e.info.online == 1) anyOnline = true;
      e.info.online = 0;
      e.unread = 0;
    }
  }
  // UM_FRIENDS_CHANGED goes out only if some friend was online, but UM_FRIEND_MESSAGES_READ is
  // posted every time.
  if (anyOnline) post(ui::UM_FRIENDS_CHANGED, 0, 0);
  post(ui::UM_FRIEND_MESSAGES_READ, 0, 0);
}

void CNetRoom_Chat::advanceBlink() {
  std::lock_guard<std::mutex> g(friendLock_);
  for (auto& e : friends_) {
    if (e.unread != 1) continue;
    // Only unread entries blink. After a reset, blinkFrame advances on the 3rd, 7th and 11th call,
    // and so on, wrapping from 3 back to 0.
    e.blinkTick = (e.blinkTick + 1) % 4;
    if (e.blinkTick == 3) e.blinkFrame = (e.blinkFrame + 1) % 4;
  }
}

bool CNetRoom_Chat::blinking() {
  std::lock_guard<std::mutex> g(friendLock_);
  for (const auto& e : friends_)
    if (e.unread == 1) return true;
  return false;
}

// ---- user-interface operations ---------------------------------------------------

std::vector<NETCHAT> CNetRoom_Chat::takeFriendMessages(int32_t friendId) {
  std::vector<NETCHAT> taken;
  bool empty;
  {
    std::lock_guard<std::mutex> mg(messageLock_);
    // Lines are split in arrival order, and the kept ones replace the queue.
    std::deque<NETCHAT> kept;
    for (const NETCHAT& m : messages_) {
      if (m.senderId == friendId)
        taken.push_back(m);
      else
        kept.push_back(m);
    }
    messages_.swap(kept);
    empty = messages_.empty();
    // Unread is cleared only when at least one line was taken.
    if (!taken.empty()) {
      std::lock_guard<std::mutex> fg(friendLock_);
      if (NetFriendInfo2* e = findLocked(friendId)) e->unread = 0;
    }
  }
  // This is posted whenever the queue ends up empty, even if it was already empty.
  if (empty) post(ui::UM_FRIEND_MESSAGES_READ, 0, 0);
  return taken;
}

bool CNetRoom_Chat::isFriend(int32_t userId) {
  std::lock_guard<std::mutex> g(friendLock_);
  return findLocked(userId) != nullptr;
}

NetFriendInfo2 CNetRoom_Chat::getFriend(int32_t userId) {
  std::lock_guard<std::mutex> g(friendLock_);
  NetFriendInfo2* e = findLocked(userId);
  // A missing id yields a zero-initialized entry, as an out-of-range index does in getFriendAt.
  return e ? *e : NetFriendInfo2{};
}

int CNetRoom_Chat::getFriendCount() {
  std::lock_guard<std::mutex> g(friendLock_);
  return static_cast<int>(friends_.size());
}

NetFriendInfo2 CNetRoom_Chat::getFriendAt(int index) {
  std::lock_guard<std::mutex> g(friendLock_);
  if (index < 0 || static_cast<size_t>(index) >= friends_.size()) return NetFriendInfo2{};
  return friends_[static_cast<size_t>(index)];
}

std::vector<NetFriendInfo2> CNetRoom_Chat::friends() {
  std::lock_guard<std::mutex> g(friendLock_);
  return friends_;
}

bool CNetRoom_Chat::canAddFriend(int32_t roomPlayerId) {
  int32_t account = 0;
  // The result is false without a known account, with an account of 0, with an unset own id, for
  // oneself, or for an existing friend.
  if (!site_.RoomPlayerAccount(roomPlayerId, account)) return false;
  int32_t own = userId_.load();
  return account != 0 && own != 0 && account != own && !isFriend(account);
}

void CNetRoom_Chat::setFriendAvatarImage(int32_t friendId, int32_t image) {
  {
    std::lock_guard<std::mutex> g(friendLock_);
    // The change message and AvatarDownloadDone go out even if the id is no longer listed.
    if (NetFriendInfo2* e = findLocked(friendId)) e->shownAvatar = image;
  }
  post(ui::UM_FRIENDS_CHANGED, 0, 0);
  site_.AvatarDownloadDone();
}

void CNetRoom_Chat::forgetAvatarImage(int32_t image) {
  // Zero and negative images are ignored. An entry showing the forgotten image is first set back
  // to its own avatar. Higher numbers then shift down by one: forgetting 5 turns 7 into 6.
  if (image <= 0) return;
  std::lock_guard<std::mutex> g(friendLock_);
  for (auto& e : friends_) {
    if (e.shownAvatar == image) e.shownAvatar = e.info.avatar;
    if (e.shownAvatar > image) --e.shownAvatar;
  }
}

void CNetRoom_Chat::dropFriend(int32_t friendId, int kind) {
  bool becameEmpty = false;
  {
    // Messages are dropped under messageLock_ alone, and that lock is released before friendLock_
    // is taken. becameEmpty holds only if this removal emptied a non-empty queue.
    std::lock_guard<std::mutex> mg(messageLock_);
    size_t before = messages_.size();
    std::erase_if(messages_, [&](const NETCHAT& m) { return m.senderId == friendId; });
    becameEmpty = before != 0 && messages_.empty();
  }
  if (becameEmpty) post(ui::UM_FRIEND_MESSAGES_READ, 0, 0);
  std::lock_guard<std::mutex> g(friendLock_);
  // Kind 1 keeps the entry but marks it offline and read. Kind 2 erases it. Any other kind only
  // reorders.
  if (kind == 1) {
    if (NetFriendInfo2* e = findLocked(friendId)) {
      e->info.online = 0;
      e->unread = 0;
    }
  } else if (kind == 2) {
    std::erase_if(friends_, [&](const NetFriendInfo2& e) { return e.info.userId == friendId; });
  }
  reorderLocked();
}

void CNetRoom_Chat::requestFriendAvatars() {
  std::vector<int32_t> wanted;
  // Online friends below standardAvatars_ are collected under the lock and queued after it is
  // released, so the site is never called with friendLock_ held.
  int32_t standard = standardAvatars_.load();
  {
    std::lock_guard<std::mutex> g(friendLock_);
    for (const auto& e : friends_)
      if (e.info.online == 1 && e.shownAvatar < standard) wanted.push_back(e.info.userId);
  }
  for (int32_t id : wanted) site_.QueueFriendAvatar(id);
}

NetFriendInfo CNetRoom_Chat::popFriendRequest() {
  std::lock_guard<std::mutex> g(requestLock_);
  // Every call forgets the previous current request. While requests are refused, the queue is
  // emptied. Both the refused case and an empty queue return a zeroed entry, which also becomes
  // currentRequest_.
  currentRequest_.reset();
  NetFriendInfo next{};
  if (refuseRequests_.load()) {
    requests_.clear();
  } else if (!requests_.empty()) {
    next = requests_.front();
    requests_.pop_front();
  }
  currentRequest_ = next;
  return next;
}

bool CNetRoom_Chat::hasPendingFriendRequest() {
  std::lock_guard<std::mutex> g(requestLock_);
  return !requests_.empty();
}

void CNetRoom_Chat::clearFriendRequests() {
  std::lock_guard<std::mutex> g(requestLock_);
  currentRequest_.reset();
  requests_.clear();
}

size_t CNetRoom_Chat::queuedMessageCount() {
  std::lock_guard<std::mutex> g(messageLock_);
  return messages_.size();
}

size_t CNetRoom_Chat::queuedRequestCount() {
  std::lock_guard<std::mutex> g(requestLock_);
  return requests_.size();
}

}  // namespace zanvo
