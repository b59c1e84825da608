#include "zanvo/social/chat_facade.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>

#include "zanvo/core/block_records.h"
#include "zanvo/core/session_facade.h"
#include "zanvo/core/chat_link.h"
#include "zanvo/core/room_model.h"
#include "zanvo/platform/message_box.h"
#include "zanvo/platform/paths.h"
#include "zanvo/platform/tick.h"
#include "zanvo/social/block_facade.h"
#include "zanvo/ui/local_files.h"
#include "zanvo/ui/ui_messages.h"

namespace zanvo {

namespace {

template <typename T>
T readAt(const uint8_t* data, size_t offset) {
  T v;
  std::memcpy(&v, data + offset, sizeof v);
  return v;
}

template <typename T>
T readRecord(const uint8_t* data) {
  T r;
  std::memcpy(&r, data, sizeof r);
  return r;
}

// The block list of the chat whose site is the session's; other chats
// (a second player's in tests, the fuzz target's) have none.
BlockList* BlocksOf(IChatSite& site);

bool Blocked(IChatSite& site, int32_t accountId) {
  BlockList* b = BlocksOf(site);
  return b && b->Has(accountId);
}

// The list at the chat login; the count is bounded by what `length` holds.
void ApplyBlockList(IChatSite& site, const uint8_t* data, size_t length) {
  BlockList* b = BlocksOf(site);
  if (!b) return;
  auto head = readRecord<ChatBlockListHead>(data);
  size_t fits = (length - sizeof head) / sizeof(ChatBlockEntry);
  size_t n = head.count < 0 ? 0 : std::min({static_cast<size_t>(head.count), fits, static_cast<size_t>(kMaxBlocks)});
  std::vector<BlockList::Entry> entries;
  for (size_t i = 0; i < n; ++i) {
    auto e = readAt<ChatBlockEntry>(data, sizeof head + i * sizeof(ChatBlockEntry));
    entries.push_back({e.accountId, std::string(TextOf(e.nickname))});
  }
  b->Replace(entries, kMaxBlocks);
  if (WindowHandle w = site.MainWindow()) PostWindowMessage(w, ui::UM_FRIENDS_CHANGED, 0, 0);
}

// One change the server confirmed.
void ApplyBlockSet(IChatSite& site, const ChatBlockSet& r) {
  BlockList* b = BlocksOf(site);
  if (!b) return;
  b->Set(r.otherId, std::string(TextOf(r.nickname)), r.block == 1, kMaxBlocks);
  if (WindowHandle w = site.MainWindow()) PostWindowMessage(w, ui::UM_FRIENDS_CHANGED, 0, 0);
}

}  // namespace

CGameClientChat::CGameClientChat(CNetRoom_Chat& model, std::function<std::string()> address)
    : ClientHost("social"), model_(model), address_(std::move(address)) {
  uint32_t now = timeGetTime();
  blinkTimer_ = now;
  keepAliveTimer_ = now;
}

CGameClientChat::~CGameClientChat() { shutdown(); }

void CGameClientChat::setTiming(const Timing& t) {
  {
    std::lock_guard<std::mutex> g(timingLock_);
    timing_ = t;
  }
  setPeerTimeout(t.peerTimeoutMs);
  wake();
}

CGameClientChat::Timing CGameClientChat::timing() {
  std::lock_guard<std::mutex> g(timingLock_);
  return timing_;
}

int CGameClientChat::connectChatServer() {
  HostPort hp = ParseHostPort(address_ ? address_() : std::string(), kDefaultChatPort);
  // A new connection is not logged in, whatever the previous one was: no
  // keep-alive until its friend list, and the 20-second rule applies to it.
  model_.setNotLoggedIn(true);
  // The time base comes first: the network thread that connect() starts
  // reads it on its first pass, and an unset base would look long expired.
  if (attempts_.fetch_add(1) == 0) reconnectBase_.store(timeGetTime());
  return connect(hp.host, hp.port);
}

template <typename T>
int CGameClientChat::sendRecord(T& r, uint32_t id) {
  r.h.id = id;
  r.h.size = sizeof r;
  r.h.userId = model_.sessionId();
  r.h.unused = 0;
  return send(&r, sizeof r);
}

void CGameClientChat::sendLogin() {
  int32_t own = model_.userId();
  loginWaitsForId_ = own == 0;
  if (own == 0) return;
  ChatLogin r{};
  int n = std::snprintf(r.userIdText, sizeof r.userIdText, "%d", own);
  // The login's ticket follows the id text's terminator: the server opens
  // the session for the hall that holds it.
  std::string proof = model_.loginProof();
  if (n > 0 && static_cast<size_t>(n) + 1 < sizeof r.userIdText)
    std::memcpy(r.userIdText + n + 1, proof.data(), std::min(proof.size(), sizeof r.userIdText - static_cast<size_t>(n) - 2));
  r.userIdValue = own;
  sendRecord(r, CHAT_LOGIN);
}

void CGameClientChat::sendKeepAlive() {
  ChatKeepAlive r{};
  r.ownId = model_.userId();
  sendRecord(r, CHAT_KEEPALIVE);
}

bool CGameClientChat::sendPrivateMessage(int32_t friendId, const std::string& text) {
  int32_t own = model_.userId();
  // Before the login the server would drop it unread.
  if (own == 0 || model_.notLoggedIn() || !model_.isFriend(friendId)) return false;
  ChatMessage r{};
  CopyText(r.text, text);  // at most 255 characters, byte 283 stays 0
  r.senderId = 0;
  r.ownId = own;
  r.recipientId = friendId;
  return sendRecord(r, CHAT_MESSAGE) != 0;
}

bool CGameClientChat::sendChatOffline() {
  if (model_.sessionId() < 0) return false;
  ChatOffline r{};
  r.userId = model_.userId();
  return sendRecord(r, CHAT_OFFLINE) != 0;
}

bool CGameClientChat::setFriend(int32_t userId, bool add) {
  int32_t own = model_.userId();
  bool listed = model_.isFriend(userId);
  if (add ? (listed || own == 0) : !listed) return false;
  ChatFriendSet r{};
  r.ownId = own;
  r.otherId = userId;
  r.add = add ? 1 : 0;
  return sendRecord(r, CHAT_FRIEND_SET) != 0;
}

bool CGameClientChat::requestFriend(int32_t userId) {
  if (model_.getFriendCount() >= kMaxFriends) {
    model_.site().ShowMessage(kFriendLimitText);
    return false;
  }
  int32_t own = model_.userId();
  if (userId == 0 || own == 0 || userId == own || model_.isFriend(userId)) return false;
  ChatFriendRequest r{};
  r.ownId = own;
  CopyText(r.info.name, model_.nickname());
  r.info.userId = userId;
  r.info.avatar = model_.avatar();
  r.info.country = model_.country();
  return sendRecord(r, CHAT_FRIEND_REQUEST) != 0;
}

void CGameClientChat::markAllOffline(bool reconnect) {
  if (reconnect) connectChatServer();
  model_.markAllOffline();
}

bool CGameClientChat::turn() {
  Timing t = timing();
  uint32_t now = timeGetTime();

  // Not logged in within the interval since the last attempt: start again.
  // connect() from this thread hands the new host to this same thread.
  if (TickElapsed(now, reconnectBase_.load(), t.reconnectMs) && model_.notLoggedIn()) {
    closeOwn();
    loginWaitsForId_ = false;
    reconnectBase_.store(now);
    markAllOffline(true);
    return true;
  }
  if (loginWaitsForId_ && model_.userId() != 0) sendLogin();

  if (TickElapsed(now, blinkTimer_, t.blinkMs)) {
    blinkTimer_ = now;
    model_.advanceBlink();
  }

  if (TickElapsed(now, keepAliveTimer_, t.keepAliveMs) && !model_.notLoggedIn()) {
    keepAliveTimer_ = now;
    sendKeepAlive();
  }

  // Every waiting event in one wake, within the budget.
  const int served = serviceAll([this](ENetEvent& event) {
    handleEvent(event);
    return true;
  });
  if (served == kPollEnded) return false;
  waitForEvents(served == kServiceMore ? 0 : nextWaitMs(t));
  return true;
}

int CGameClientChat::nextWaitMs(const Timing& t) {
  const uint32_t now = timeGetTime();
  int wait = -1;
  // A period has passed once now is past its start plus the interval.
  auto atMost = [&](uint32_t start, uint32_t interval) {
    const uint32_t passed = now - start;
    const int ms = passed > interval ? 0 : static_cast<int>(std::min<uint32_t>(interval - passed + 1, INT32_MAX));
    if (wait < 0 || ms < wait) wait = ms;
  };
  if (model_.notLoggedIn())
    atMost(reconnectBase_.load(), t.reconnectMs);
  else
    atMost(keepAliveTimer_, t.keepAliveMs);
  // The friends' pictures blink only while a message waits unread.
  if (model_.blinking()) atMost(blinkTimer_, t.blinkMs);
  return wait;
}

void CGameClientChat::handleEvent(ENetEvent& event) {
  switch (event.type) {
    case ENET_EVENT_TYPE_CONNECT:
      sendLogin();
      break;
    case ENET_EVENT_TYPE_DISCONNECT:
      loginWaitsForId_ = false;
      model_.setNotLoggedIn(true);
      markAllOffline(false);
      break;
    case ENET_EVENT_TYPE_RECEIVE:
      dispatch(event.packet->data, event.packet->dataLength);
      enet_packet_destroy(event.packet);
      break;
    default:
      break;
  }
}

void CGameClientChat::dispatch(const uint8_t* data, size_t length) {
  if (length < sizeof(uint32_t)) return;
  uint32_t id = readAt<uint32_t>(data, 0);
  if (id == CHAT_BLOCK_LIST && length >= sizeof(ChatBlockListHead)) return ApplyBlockList(model_.site(), data, length);
  if (id == CHAT_BLOCK_SET && length >= sizeof(ChatBlockSet))
    return ApplyBlockSet(model_.site(), readRecord<ChatBlockSet>(data));
  if (id < CHAT_IGNORED || id > CHAT_FRIEND_REQUEST) return;  // CHAT_KEEPALIVE included
  if (length < ChatMinReceivedSize(id)) {
    std::fprintf(stderr, "chat: record %u of %zu bytes dropped (needs %zu)\n", id, length, ChatMinReceivedSize(id));
    return;
  }
  switch (id) {
    case CHAT_MESSAGE: {
      auto r = readRecord<ChatMessage>(data);
      if (!Blocked(model_.site(), r.senderId)) model_.onMessage(r);
      break;
    }
    case CHAT_FRIEND_ONLINE:
      model_.onFriendOnline(readAt<int32_t>(data, offsetof(ChatFriendOnline, friendId)));
      break;
    case CHAT_OFFLINE:
      model_.onFriendOffline(readAt<int32_t>(data, offsetof(ChatOffline, userId)));
      break;
    case CHAT_FRIEND_LIST: {
      // The list and the session id are in place before the session counts
      // as logged in: whoever sees the login sees the friends too.
      model_.onFriendList(data, length);
      // The first keep-alive goes out on the next pass.
      keepAliveTimer_ = timeGetTime() - timing().keepAliveMs - 1;
      model_.setNotLoggedIn(false);
      break;
    }
    case CHAT_FRIEND_SET:
      model_.onFriendSet(readRecord<ChatFriendSet>(data));
      break;
    case CHAT_CLOSE:
      // Closed by the server: no keep-alive and no reconnection until the
      // next ConnectChatServer; the thread ends at its next pass.
      closeOwn();
      break;
    case CHAT_FRIEND_REQUEST: {
      auto r = readRecord<ChatFriendRequest>(data);
      if (!Blocked(model_.site(), r.info.userId)) model_.onFriendRequest(r);
      break;
    }
    default:
      break;  // 4888 and 4889
  }
}

// ---- facade ------------------------------------------------------------------------

namespace {

std::atomic<WindowHandle> g_gameWindow{0};

// The hall side of the global chat: the session's room model and windows.
class SessionChatSite : public IChatSite {
 public:
  WindowHandle MainWindow() override { return Room().mainWindow(); }
  WindowHandle GameWindow() override { return g_gameWindow.load(); }
  bool InRoom() override { return Room().inRoom(); }
  void QueueFriendAvatar(int32_t userId) override { QueueAvatar(2, userId); }
  void AvatarDownloadDone() override { Room().avatarDownloadDone(); }
  bool RoomPlayerAccount(int32_t roomPlayerId, int32_t& accountId) override {
    PLAYERINFO p = Room().playerById(roomPlayerId);
    if (p.userId == -1) return false;
    accountId = p.accountId;
    return true;
  }
  void ShowMessage(const std::string& text) override { ShowMessageBox(text, ""); }
};

BlockList* BlocksOf(IChatSite& site) {
  return dynamic_cast<SessionChatSite*>(&site) ? &Room().blocks() : nullptr;
}

std::mutex g_addressLock;
std::string g_addressOverride;

std::string ChatAddressWord() {
  {
    std::lock_guard<std::mutex> g(g_addressLock);
    if (!g_addressOverride.empty()) return g_addressOverride;
  }
  return ReadHallSettings(InstallPath("Game\\dat\\G4.dat")).chatServer;
}

// Members go bottom-up: the connection (and its thread) before the model.
struct Chat {
  SessionChatSite site;
  CNetRoom_Chat model{site};
  CGameClientChat client{model, ChatAddressWord};
};

std::mutex g_chatLock;
std::shared_ptr<Chat> g_chat;
CGameClientChat::Timing g_timing;

std::shared_ptr<Chat> Existing() {
  std::lock_guard<std::mutex> g(g_chatLock);
  return g_chat;
}

// What the session core calls; forwards to the current chat and never
// creates one (a chat that was shut down stays down).
class SessionChatLink : public IChatLink {
 public:
  void ConnectChatServer() override {
    if (auto c = Existing()) c->client.connectChatServer();
  }
  void SetChatUserId(int32_t accountId) override {
    if (auto c = Existing()) {
      c->model.setUserId(accountId);
      c->client.wake();  // a login may wait for the id
    }
  }
  void SetChatLoginProof(const std::string& ticket) override {
    if (auto c = Existing()) c->model.setLoginProof(ticket);
  }
  void RequestFriendAvatars() override {
    if (auto c = Existing()) c->model.requestFriendAvatars();
  }
  void FriendAvatarLoaded(int32_t accountId, int32_t index) override {
    if (auto c = Existing()) c->model.setFriendAvatarImage(accountId, index);
  }
};

SessionChatLink& Link() {
  static SessionChatLink* link = new SessionChatLink;  // outlives every caller
  return *link;
}

// A copy of the pointer keeps the chat alive for the call; nothing here
// holds the global lock while calling into it (connect joins threads).
std::shared_ptr<Chat> C() {
  std::lock_guard<std::mutex> g(g_chatLock);
  if (!g_chat) {
    g_chat = std::make_shared<Chat>();
    g_chat->client.setTiming(g_timing);
    SetChatLink(&Link());
  }
  return g_chat;
}

}  // namespace

void InstallChatLink() { C(); }
void ConnectChatServer() { C()->client.connectChatServer(); }
void SetChatUserId(int32_t userId) {
  auto c = C();
  c->model.setUserId(userId);
  c->client.wake();  // a login may wait for the id
}
void SetChatNickname(const std::string& nickname) { C()->model.setNickname(nickname); }
void SetStandardAvatarCount(int32_t n) { C()->model.setStandardAvatarCount(n); }
bool SendPrivateMessage(int32_t friendId, const std::string& text) {
  return C()->client.sendPrivateMessage(friendId, text);
}
std::vector<NETCHAT> TakeFriendMessages(int32_t friendId) { return C()->model.takeFriendMessages(friendId); }
void SendChatOffline() { C()->client.sendChatOffline(); }
void SetFriend(int32_t userId, uint8_t add) { C()->client.setFriend(userId, add == 1); }
void RequestFriend(int32_t userId) { C()->client.requestFriend(userId); }
NetFriendInfo2 GetFriend(int32_t userId) { return C()->model.getFriend(userId); }
int32_t GetFriendCount() { return C()->model.getFriendCount(); }
NetFriendInfo2 GetFriendAt(int32_t index) { return C()->model.getFriendAt(index); }
bool CanAddFriend(int32_t roomPlayerId) { return C()->model.canAddFriend(roomPlayerId); }
void SetFriendAvatarImage(int32_t friendId, int32_t image) { C()->model.setFriendAvatarImage(friendId, image); }
void ForgetAvatarImage(int32_t image) { C()->model.forgetAvatarImage(image); }
void DropFriend(int32_t friendId, int32_t kind) { C()->model.dropFriend(friendId, kind); }
void RequestFriendAvatars() { C()->model.requestFriendAvatars(); }
void SetRefuseFriendRequests(uint8_t refuse) { C()->model.setRefuseRequests(refuse != 0); }
NetFriendInfo PopFriendRequest() { return C()->model.popFriendRequest(); }
bool HasPendingFriendRequest() { return C()->model.hasPendingFriendRequest(); }
void ClearFriendRequests() { C()->model.clearFriendRequests(); }
void SetBlocked(int32_t accountId, bool block) {
  auto c = C();
  int32_t own = c->model.userId();
  if (own == 0 || accountId <= 0 || accountId == own) return;
  ChatBlockSet r{};
  r.h.id = CHAT_BLOCK_SET;
  r.h.size = sizeof r;
  r.h.userId = c->model.sessionId();
  r.otherId = accountId;
  r.block = block ? 1 : 0;
  c->client.send(&r, sizeof r);
}
bool IsBlocked(int32_t accountId) { return Room().blocks().Has(accountId); }
std::vector<BlockList::Entry> GetBlockedList() { return Room().blocks().Entries(); }
void SetChatGameWindowHandle(WindowHandle handle) { g_gameWindow.store(handle); }

void ResetChat() {
  ShutdownChat();
  C();
}

void ShutdownChat() {
  SetChatLink(nullptr);
  std::shared_ptr<Chat> old;
  {
    std::lock_guard<std::mutex> g(g_chatLock);
    old = std::move(g_chat);
  }
}

void SetChatAddressForTest(const std::string& word) {
  std::lock_guard<std::mutex> g(g_addressLock);
  g_addressOverride = word;
}

void SetChatTimingForTest(const CGameClientChat::Timing& timing) {
  std::shared_ptr<Chat> chat;
  {
    std::lock_guard<std::mutex> g(g_chatLock);
    g_timing = timing;
    chat = g_chat;
  }
  if (chat) chat->client.setTiming(timing);
}

// ---- message names -----------------------------------------------------------------

namespace {
struct NamedMessage {
  uint32_t value;
  const char* name;
};
constexpr NamedMessage kSocialMessages[] = {
    {ui::UM_FRIENDS_CHANGED, "UM_FRIENDS_CHANGED"},
    {ui::UM_FRIEND_MESSAGE, "UM_FRIEND_MESSAGE"},
    {ui::UM_FRIEND_MESSAGES_READ, "UM_FRIEND_MESSAGES_READ"},
    {ui::UM_FRIEND_REQUEST, "UM_FRIEND_REQUEST"},
    {ui::UM_ONLINE_COUNTS, "UM_ONLINE_COUNTS"},
};
}  // namespace

const char* SocialMessageName(uint32_t message) {
  for (const auto& m : kSocialMessages)
    if (m.value == message) return m.name;
  return nullptr;
}

uint32_t SocialMessageByName(const char* name) {
  if (!name) return 0;
  for (const auto& m : kSocialMessages)
    if (std::strcmp(m.name, name) == 0) return m.value;
  return 0;
}

}  // namespace zanvo
