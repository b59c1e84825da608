#pragma once
// Test helpers of the chat and lobby tests: a window-message inbox, doubles
// of the hall side of the chat and lobby, and builders of the records a chat
// or lobby server sends. The scripted server itself is the shared one.
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "zanvo/platform/window_messages.h"
#include "zanvo/social/lobby_facade.h"
#include "zanvo/social/chat_model.h"
#include "zanvo/testing/scripted_server.h"

namespace zanvo::testing {

// Collects the window messages posted to one in-process handle.
class Inbox {
 public:
  Inbox();
  ~Inbox();
  WindowHandle handle() const { return handle_; }
  std::vector<WindowMessage> all();  // everything so far
  size_t count(uint32_t message);
  size_t count(uint32_t message, uint32_t wParam, uint32_t lParam);
  bool waitFor(uint32_t message, int timeoutMs = zanvo::testing::kWaitMs);
  void clear();

 private:
  void drain();
  WindowHandle handle_;
  std::mutex lock_;
  std::vector<WindowMessage> seen_;
};

class FakeChatSite : public IChatSite {
 public:
  Inbox main, game;
  std::atomic<bool> inRoom{false};
  std::atomic<bool> hasGameWindow{false};
  std::mutex lock;
  std::vector<int32_t> queuedAvatars;
  int avatarDone = 0;
  std::map<int32_t, int32_t> roomPlayers;  // room player id -> account id
  std::vector<std::string> shown;

  WindowHandle MainWindow() override { return main.handle(); }
  WindowHandle GameWindow() override { return hasGameWindow ? game.handle() : 0; }
  bool InRoom() override { return inRoom; }
  void QueueFriendAvatar(int32_t id) override {
    std::lock_guard<std::mutex> g(lock);
    queuedAvatars.push_back(id);
  }
  void AvatarDownloadDone() override {
    std::lock_guard<std::mutex> g(lock);
    ++avatarDone;
  }
  bool RoomPlayerAccount(int32_t player, int32_t& account) override {
    std::lock_guard<std::mutex> g(lock);
    auto it = roomPlayers.find(player);
    if (it == roomPlayers.end()) return false;
    account = it->second;
    return true;
  }
  void ShowMessage(const std::string& text) override {
    std::lock_guard<std::mutex> g(lock);
    shown.push_back(text);
  }
};

class FakeLobbySite : public ILobbySite {
 public:
  Inbox main, dialog;
  std::mutex lock;
  OwnProfile profile;
  struct Applied {
    std::string nickname;
    int32_t avatar, country;
  };
  std::vector<Applied> applied;

  WindowHandle MainWindow() override { return main.handle(); }
  WindowHandle ProfileDialog() override { return dialog.handle(); }
  OwnProfile Profile() override {
    std::lock_guard<std::mutex> g(lock);
    return profile;
  }
  void ApplyProfile(const std::string& n, int32_t a, int32_t c) override {
    std::lock_guard<std::mutex> g(lock);
    applied.push_back({n, a, c});
    profile.name = n;
    profile.icon = a;
    profile.country = c;
  }
};

// Record builders for what a chat server sends. The friend list claims
// `claimedCount` friends, or as many as it holds when that is kHeldCount.
constexpr int32_t kHeldCount = INT32_MIN;
Bytes FriendListRecord(int32_t session, const std::vector<NetFriendInfo>& friends, int32_t claimedCount = kHeldCount,
                       const char* nickname = "me", int32_t avatar = 0, int32_t country = 0);
NetFriendInfo Friend(int32_t id, const char* name, bool online, int32_t avatar = 1, int32_t country = 0);
Bytes MessageRecord(int32_t sender, const std::string& text);
Bytes OnlineRecord(int32_t id);
Bytes OfflineRecord(int32_t id);
Bytes FriendSetRecord(int32_t id, const char* name, bool online, uint8_t add);
Bytes RequestRecord(int32_t requester, const char* name);
Bytes HeaderOnly(uint32_t id, size_t size = 28);
// ROOM_COUNTS claiming `claimed` counts and holding `counts` plus `extra` bytes.
Bytes CountsRecord(int32_t claimed, const std::vector<int32_t>& counts, size_t extra = 0);

}  // namespace zanvo::testing
