#pragma once
// CNetRoom_Chat: the chat/friends model. Own chat identity, the friend list
// (online friends first, each group in the order the entries were added),
// the queue of received private messages, the queue of friend requests and
// the flags the user interface reads.
//
// Three locks: messages, friends, requests. Only receiving a message and
// taking a friend's messages hold two (the message lock, then the friend
// lock); nothing takes them the other way round. Calls into the rest of the
// hall (IChatSite) are made without any of them held.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zanvo/core/chat_records.h"
#include "zanvo/platform/window_messages.h"

namespace zanvo {

// One entry of the friend list in memory.
struct NetFriendInfo2 {
  NetFriendInfo info;
  uint8_t unread;       // 1 while messages of this friend wait in the queue
  uint8_t pad[3];
  int32_t shownAvatar;  // image index shown; a downloaded picture replaces the avatar
  int32_t blinkFrame;   // 0..3 while unread
  int32_t blinkTick;    // 0..3, sub-counter of the frame
};

// What the chat model needs of the rest of the hall. The facade wires it to
// the session's room model and windows; tests use a double.
class IChatSite {
 public:
  virtual ~IChatSite() = default;
  virtual WindowHandle MainWindow() = 0;
  virtual WindowHandle GameWindow() = 0;  // 0 when no game window is embedded
  virtual bool InRoom() = 0;
  // A kind-2 (friend) avatar download request for the room model's queue.
  virtual void QueueFriendAvatar(int32_t userId) = 0;
  // The avatar loader may start its next download.
  virtual void AvatarDownloadDone() = 0;
  // The account id of a player of the current room; false when absent.
  virtual bool RoomPlayerAccount(int32_t roomPlayerId, int32_t& accountId) = 0;
  virtual void ShowMessage(const std::string& text) = 0;
};

constexpr size_t kChatNicknameMax = 15;
// Bounds of what the chat server can make the hall hold before the player
// reads it.
constexpr size_t kMessagesPerSender = 100;  // unread lines of one sender
constexpr size_t kMessageQueueMax = 1000;   // unread lines in all
constexpr size_t kRequestQueueMax = 50;     // friend requests waiting

class CNetRoom_Chat {
 public:
  explicit CNetRoom_Chat(IChatSite& site) : site_(site) {}
  CNetRoom_Chat(const CNetRoom_Chat&) = delete;
  CNetRoom_Chat& operator=(const CNetRoom_Chat&) = delete;

  IChatSite& site() { return site_; }

  // ---- own identity ------------------------------------------------------
  int32_t sessionId() const { return sessionId_.load(); }
  int32_t userId() const { return userId_.load(); }
  void setUserId(int32_t id) { userId_.store(id); }
  std::string nickname() const;
  void setNickname(std::string_view name);  // keeps at most 15 characters
  std::string loginProof() const;
  void setLoginProof(std::string_view ticket);
  int32_t avatar() const { return avatar_.load(); }
  int32_t country() const { return country_.load(); }
  int32_t standardAvatarCount() const { return standardAvatars_.load(); }
  void setStandardAvatarCount(int32_t n) { standardAvatars_.store(n); }
  bool refuseRequests() const { return refuseRequests_.load(); }
  void setRefuseRequests(bool refuse) { refuseRequests_.store(refuse); }
  bool notLoggedIn() const { return notLoggedIn_.load(); }
  void setNotLoggedIn(bool flag) { notLoggedIn_.store(flag); }

  // ---- handlers of received records (network thread; lengths checked) ----
  void onMessage(const ChatMessage& r);
  void onFriendOnline(int32_t friendId);
  void onFriendOffline(int32_t friendId);
  // The friend count is bounded by what `length` holds.
  void onFriendList(const uint8_t* data, size_t length);
  void onFriendSet(const ChatFriendSet& r);
  void onFriendRequest(const ChatFriendRequest& r);
  // Every friend offline, the message queue emptied; notifies 1039 when a
  // friend was online and 1041 in every case.
  void markAllOffline();
  // Every 100 ms: advances the blink counters of the unread entries.
  void advanceBlink();
  // True while a friend's message waits unread (his picture blinks).
  bool blinking();

  // ---- user-interface operations -------------------------------------------
  std::vector<NETCHAT> takeFriendMessages(int32_t friendId);
  bool isFriend(int32_t userId);
  NetFriendInfo2 getFriend(int32_t userId);  // all zero when absent
  int getFriendCount();
  NetFriendInfo2 getFriendAt(int index);  // all zero out of range
  std::vector<NetFriendInfo2> friends();  // the whole list, in order
  bool canAddFriend(int32_t roomPlayerId);
  void setFriendAvatarImage(int32_t friendId, int32_t image);
  void forgetAvatarImage(int32_t image);
  void dropFriend(int32_t friendId, int kind);  // kind 1 offline, 2 removed
  void requestFriendAvatars();
  NetFriendInfo popFriendRequest();
  bool hasPendingFriendRequest();
  void clearFriendRequests();
  size_t queuedMessageCount();
  size_t queuedRequestCount();

 private:
  void post(uint32_t message, uint32_t wParam, uint32_t lParam);
  // Adds an entry, or refreshes the wire part of an entry with the same id
  // (a list never holds a friend twice). Friend lock held.
  void addEntryLocked(NetFriendInfo info);
  void reorderLocked();
  NetFriendInfo2* findLocked(int32_t userId);

  IChatSite& site_;

  std::atomic<int32_t> sessionId_{-1};
  std::atomic<int32_t> userId_{0};
  std::atomic<int32_t> avatar_{0};
  std::atomic<int32_t> country_{0};
  std::atomic<int32_t> standardAvatars_{0};
  std::atomic<bool> refuseRequests_{false};
  std::atomic<bool> notLoggedIn_{true};
  mutable std::mutex nicknameLock_;  // leaf
  char nickname_[16] = {};
  char loginProof_[16] = {};  // under nicknameLock_

  std::mutex messageLock_;
  std::deque<NETCHAT> messages_;

  std::mutex friendLock_;
  std::vector<NetFriendInfo2> friends_;

  std::mutex requestLock_;
  std::deque<NetFriendInfo> requests_;
  std::optional<NetFriendInfo> currentRequest_;
};

}  // namespace zanvo
