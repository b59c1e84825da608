#pragma once
// Test helpers: a scripted ENet server on loopback that answers from a
// handler and records what arrives, a window-message inbox, and doubles of
// the hall side of the chat and lobby.
#include <enet/enet.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "zanvo/platform/winmsg.h"
#include "zanvo/social/ActionLobby.h"
#include "zanvo/social/netroom_chat.h"

namespace zanvo::testing {

using Bytes = std::vector<uint8_t>;

bool WaitUntil(const std::function<bool()>& pred, int timeoutMs = 5000);

template <typename T>
Bytes ToBytes(const T& rec) {
  Bytes b(sizeof rec);
  std::memcpy(b.data(), &rec, sizeof rec);
  return b;
}
template <typename T>
T Get(const Bytes& r, size_t offset) {
  T v{};
  if (offset + sizeof v <= r.size()) std::memcpy(&v, r.data() + offset, sizeof v);
  return v;
}
inline uint32_t IdOf(const Bytes& r) { return Get<uint32_t>(r, 0); }

class ScriptedServer {
 public:
  struct Received {
    int peer;
    Bytes data;
  };
  // Runs on the server thread for every received packet.
  using Handler = std::function<void(ScriptedServer&, int peer, const Bytes&)>;

  ScriptedServer();
  ~ScriptedServer();
  bool ok() const { return host_ != nullptr; }
  uint16_t port() const { return port_; }
  std::string address() const { return std::to_string(port_) + ",127.0.0.1"; }

  void setHandler(Handler h);
  // Both may be called from any thread, the handler included; peer -1 is
  // the latest connected one.
  void send(int peer, Bytes record);
  void disconnect(int peer = -1);

  int connects() const { return connects_.load(); }
  int disconnects() const { return disconnects_.load(); }
  std::vector<Received> received() const;
  std::vector<Bytes> receivedWithId(uint32_t id) const;
  size_t count(uint32_t id) const { return receivedWithId(id).size(); }

 private:
  void run();
  ENetHost* host_ = nullptr;
  uint16_t port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> connects_{0}, disconnects_{0};
  mutable std::mutex lock_;
  Handler handler_;
  std::deque<std::function<void()>> jobs_;
  std::vector<Received> received_;
  std::map<int, ENetPeer*> peers_;  // server thread only
  int latest_ = -1;                 // server thread only
};

// Collects the window messages posted to one in-process handle.
class Inbox {
 public:
  Inbox();
  ~Inbox();
  WindowHandle handle() const { return handle_; }
  std::vector<WindowMessage> all();  // everything so far
  size_t count(uint32_t message);
  size_t count(uint32_t message, uint32_t wParam, uint32_t lParam);
  bool waitFor(uint32_t message, int timeoutMs = 5000);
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
