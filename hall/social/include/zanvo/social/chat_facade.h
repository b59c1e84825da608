#pragma once
// The chat/friends connection (CGameClientChat) and the facade the forms
// call. The connection logs in with the account's user id, keeps the
// session alive every 5 s, reconnects when it has not logged in within
// 20 s of the last attempt, and hands every received record to the model
// (CNetRoom_Chat). It stays closed after the server's CHAT_CLOSE until the
// next ConnectChatServer.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "zanvo/core/chat_records.h"
#include "zanvo/core/client_host.h"
#include "zanvo/platform/message_box.h"
#include "zanvo/platform/window_messages.h"
#include "zanvo/social/chat_model.h"

namespace zanvo {

inline constexpr const char* kFriendLimitText =
    ZANVO_TRANSLATE_NOOP("Messages", "There are 32 friends in the list at most.");

class CGameClientChat : public ClientHost {
 public:
  // `address` yields the chat server word ("port,host") at each attempt.
  CGameClientChat(CNetRoom_Chat& model, std::function<std::string()> address);
  ~CGameClientChat() override;

  // Intervals of the network loop; tests shorten them before connecting.
  struct Timing {
    uint32_t blinkMs = 100;  // while a friend's message waits unread
    uint32_t keepAliveMs = 5000;
    uint32_t reconnectMs = 20000;
    // How long a silent server is waited for before the connection counts
    // as lost; 0 keeps ENet's own (at least 5 s).
    uint32_t peerTimeoutMs = 0;
  };
  void setTiming(const Timing& t);

  // Parses the address word and (re)starts the connection. The first
  // attempt of this object sets the reconnection time base.
  int connectChatServer();
  int attempts() const { return attempts_.load(); }

  // The facade's senders; true when a record went out.
  bool sendPrivateMessage(int32_t friendId, const std::string& text);
  bool sendChatOffline();
  bool setFriend(int32_t userId, bool add);
  bool requestFriend(int32_t userId);

  // One received record as the network thread handles it. Only for callers
  // that stand in for the network thread (the fuzz target); never while that
  // thread runs.
  void dispatch(const uint8_t* data, size_t length);

 protected:
  bool turn() override;

 private:
  template <typename T>
  int sendRecord(T& r, uint32_t id);
  void sendLogin();
  void sendKeepAlive();
  void markAllOffline(bool reconnect);
  void handleEvent(ENetEvent& event);
  // The longest the thread may wait for the next event (ms, -1: no limit).
  int nextWaitMs(const Timing& t);
  Timing timing();


  CNetRoom_Chat& model_;
  std::function<std::string()> address_;
  std::mutex timingLock_;
  Timing timing_;
  std::atomic<int> attempts_{0};
  std::atomic<uint32_t> reconnectBase_{0};
  uint32_t blinkTimer_ = 0;      // network thread only
  uint32_t keepAliveTimer_ = 0;  // network thread only
  // Connected before the session set the user id: the login goes as soon
  // as it is there, not a reconnection interval later. Network thread only.
  bool loginWaitsForId_ = false;
};

// ---- facade (the single global connection and model) ---------------------------
// Registers the chat with the session core (its ROOM_LOGIN_OK handling
// starts the connection). Every facade call does it as well.
void InstallChatLink();
// Reads the chat server word of "Game\dat\G4.dat" and (re)starts.
void ConnectChatServer();
void SetChatUserId(int32_t userId);
void SetChatNickname(const std::string& nickname);
void SetStandardAvatarCount(int32_t n);
// False when it did not go out: the chat is not logged in, or the player is
// not a friend.
bool SendPrivateMessage(int32_t friendId, const std::string& text);
std::vector<NETCHAT> TakeFriendMessages(int32_t friendId);
void SendChatOffline();
void SetFriend(int32_t userId, uint8_t add);
void RequestFriend(int32_t userId);
NetFriendInfo2 GetFriend(int32_t userId);
int32_t GetFriendCount();
NetFriendInfo2 GetFriendAt(int32_t index);
bool CanAddFriend(int32_t roomPlayerId);
void SetFriendAvatarImage(int32_t friendId, int32_t image);
void ForgetAvatarImage(int32_t image);
void DropFriend(int32_t friendId, int32_t kind);
void RequestFriendAvatars();
void SetRefuseFriendRequests(uint8_t refuse);
NetFriendInfo PopFriendRequest();
bool HasPendingFriendRequest();
void ClearFriendRequests();
// The embedded game window, told about friend requests (0: none).
void SetChatGameWindowHandle(WindowHandle handle);

// Destroys the global chat and starts a fresh one (tests); ShutdownChat ends
// it for good and unregisters it from the session core. Call them before
// the session is reset or shut down, never on the chat thread.
void ResetChat();
void ShutdownChat();
// Tests: the chat server word instead of "Game\dat\G4.dat" ("" restores
// the file), and the loop's intervals of the global connection.
void SetChatAddressForTest(const std::string& word);
void SetChatTimingForTest(const CGameClientChat::Timing& timing);

// Names of the chat and lobby window messages ("UM_FRIENDS_CHANGED"), for
// tools; nullptr / 0 when unknown.
const char* SocialMessageName(uint32_t message);
uint32_t SocialMessageByName(const char* name);

}  // namespace zanvo
