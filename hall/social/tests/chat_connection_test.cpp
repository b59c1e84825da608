#include <gtest/gtest.h>

#include <thread>

#include "social_test_support.h"
#include "zanvo/core/session_facade.h"
#include "zanvo/core/chat_link.h"
#include "zanvo/core/messages.h"
#include "zanvo/core/room_model.h"
#include "zanvo/social/chat_facade.h"
#include "zanvo/ui/local_files.h"
#include "zanvo/ui/ui_messages.h"

using namespace zanvo;
using namespace zanvo::testing;

namespace {

constexpr int32_t kOwnId = 100;
constexpr int32_t kSession = 42;

// A chat server that answers every login with a friend list.
class ChatConnection : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.ok());
    model.setUserId(kOwnId);
    server.setHandler([this](ScriptedServer& s, int peer, const Bytes& r) {
      if (IdOf(r) == CHAT_LOGIN && answerLogin) s.send(peer, FriendListRecord(kSession, friends));
    });
  }
  void start(CGameClientChat::Timing t = {}) {
    client.setTiming(t);
    ASSERT_EQ(client.connectChatServer(), 1);
  }
  void loggedIn() {
    start(timing);
    ASSERT_TRUE(WaitUntil([&] { return !model.notLoggedIn(); }));
  }

  // A round trip through the connection: the server names a friend, the
  // client removes him again. Once the removal arrived, the client has
  // handled all the server sent before, and all the client sent before has
  // arrived.
  void roundTrip() {
    constexpr int32_t kMarker = 9999;
    size_t sets = server.count(CHAT_FRIEND_SET);
    server.send(-1, FriendSetRecord(kMarker, "marker", true, 1));
    ASSERT_TRUE(WaitUntil([&] { return model.isFriend(kMarker); }));
    ASSERT_TRUE(client.setFriend(kMarker, false));
    ASSERT_TRUE(WaitUntil([&] { return server.count(CHAT_FRIEND_SET) == sets + 1; }));
  }

  void setAddress(const std::string& a) {
    std::lock_guard<std::mutex> g(addressLock);
    address = a;
  }

  // The handler's state goes after the server (its thread), the client
  // first (its thread reads the model and the site).
  std::atomic<bool> answerLogin{true};
  std::vector<NetFriendInfo> friends{Friend(1, "one", true), Friend(2, "two", false)};
  CGameClientChat::Timing timing;
  FakeChatSite site;
  CNetRoom_Chat model{site};
  ScriptedServer server;
  std::mutex addressLock;
  std::string address = server.address();
  CGameClientChat client{model, [this] {
                           std::lock_guard<std::mutex> g(addressLock);
                           return address;
                         }};
};

ChatHeader HeaderOf(const Bytes& b) {
  ChatHeader h{};
  std::memcpy(&h, b.data(), std::min(sizeof h, b.size()));
  return h;
}

TEST(ChatAddress, PortBeforeTheCommaWithNinetyAsDefault) {
  struct Case {
    const char* word;
    const char* host;
    uint16_t port;
  };
  const Case cases[] = {
      {"127.0.0.1", "127.0.0.1", 90}, {"9000,chat.example", "chat.example", 9000}, {",chat.example", "chat.example", 90},
      {"abc,chat.example", "chat.example", 90}, {"99999,h", "h", 90}, {"", "", 90},
  };
  for (const Case& c : cases) {
    HostPort hp = ParseHostPort(c.word, kDefaultChatPort);
    EXPECT_EQ(hp.host, c.host) << c.word;
    EXPECT_EQ(hp.port, c.port) << c.word;
  }
}

TEST_F(ChatConnection, LogsInWithItsUserIdAndKeepsTheSessionAlive) {
  timing.keepAliveMs = 150;
  model.setLoginProof("Kx7pQ2mZt9wRb4c");
  loggedIn();
  auto logins = server.receivedWithId(CHAT_LOGIN);
  ASSERT_EQ(logins.size(), 1u);
  const Bytes& login = logins[0];
  EXPECT_EQ(login.size(), 68u);
  EXPECT_EQ(Get<uint32_t>(login, 4), 68u);
  EXPECT_EQ(Get<int32_t>(login, 8), -1);  // no session yet
  EXPECT_NE(Get<uint32_t>(login, 12), 0u);
  EXPECT_STREQ(reinterpret_cast<const char*>(login.data() + 28), "100");
  // The login's ticket after the id's terminator proves the login was ours.
  EXPECT_STREQ(reinterpret_cast<const char*>(login.data() + 28 + 4), "Kx7pQ2mZt9wRb4c");
  EXPECT_EQ(Get<int32_t>(login, 64), kOwnId);
  EXPECT_TRUE(ChatTokenLooksValid(HeaderOf(login)));

  // The first keep-alive follows the friend list at once, then one per period.
  ASSERT_TRUE(WaitUntil([&] { return server.count(CHAT_KEEPALIVE) >= 3; }));
  Bytes k = server.receivedWithId(CHAT_KEEPALIVE)[0];
  EXPECT_EQ(k.size(), 32u);
  EXPECT_EQ(Get<int32_t>(k, 8), kSession);
  EXPECT_EQ(Get<int32_t>(k, 28), kOwnId);
  EXPECT_EQ(site.main.count(ui::UM_FRIENDS_CHANGED), 1u);
}

TEST_F(ChatConnection, NoLoginWithoutAUserId) {
  model.setUserId(0);
  start();
  ASSERT_TRUE(WaitUntil([&] { return server.connects() == 1; }));
  roundTrip();
  EXPECT_EQ(server.count(CHAT_LOGIN), 0u);
}

TEST_F(ChatConnection, SendersFollowTheFriendList) {
  loggedIn();
  // Private messages only to friends, cut to 255 characters.
  EXPECT_FALSE(client.sendPrivateMessage(3, "stranger"));
  EXPECT_TRUE(client.sendPrivateMessage(2, std::string(300, 'm')));
  // Adding only strangers, removing only friends.
  EXPECT_FALSE(client.setFriend(1, true));
  EXPECT_TRUE(client.setFriend(3, true));
  EXPECT_FALSE(client.setFriend(3, false));
  EXPECT_TRUE(client.setFriend(2, false));
  // Requests: not to oneself, id 0 or a friend.
  model.setNickname("me");
  for (int32_t id : {0, kOwnId, 1}) EXPECT_FALSE(client.requestFriend(id)) << id;
  EXPECT_TRUE(client.requestFriend(7));
  EXPECT_TRUE(client.sendChatOffline());

  ASSERT_TRUE(WaitUntil([&] { return server.count(CHAT_OFFLINE) == 1; }));
  auto msgs = server.receivedWithId(CHAT_MESSAGE);
  ASSERT_EQ(msgs.size(), 1u);
  const Bytes& m = msgs[0];
  ASSERT_EQ(m.size(), 296u);
  EXPECT_EQ(Get<int32_t>(m, 8), kSession);
  EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(m.data() + 28)), 255u);
  EXPECT_EQ(m[283], 0);
  EXPECT_EQ(Get<int32_t>(m, 284), 0);
  EXPECT_EQ(Get<int32_t>(m, 288), kOwnId);
  EXPECT_EQ(Get<int32_t>(m, 292), 2);

  auto sets = server.receivedWithId(CHAT_FRIEND_SET);
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0].size(), 68u);
  EXPECT_EQ(Get<int32_t>(sets[0], 28), kOwnId);
  EXPECT_EQ(Get<int32_t>(sets[0], 48), 3);
  EXPECT_EQ(sets[0][65], 1);
  EXPECT_EQ(Get<int32_t>(sets[1], 48), 2);
  EXPECT_EQ(sets[1][65], 0);

  auto reqs = server.receivedWithId(CHAT_FRIEND_REQUEST);
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].size(), 64u);
  EXPECT_EQ(Get<int32_t>(reqs[0], 28), kOwnId);
  EXPECT_STREQ(reinterpret_cast<const char*>(reqs[0].data() + 32), "me");
  EXPECT_EQ(Get<int32_t>(reqs[0], 48), 7);

  Bytes off = server.receivedWithId(CHAT_OFFLINE)[0];
  EXPECT_EQ(off.size(), 48u);
  EXPECT_EQ(Get<int32_t>(off, 28), kOwnId);
}

TEST_F(ChatConnection, ThirtyTwoFriendsAreTheLimit) {
  friends.clear();
  for (int32_t i = 1; i <= kMaxFriends; ++i) friends.push_back(Friend(i, "f", false));
  loggedIn();
  EXPECT_FALSE(client.requestFriend(500));
  EXPECT_EQ(site.shown, (std::vector<std::string>{"There are 32 friends in the list at most."}));
  ASSERT_TRUE(client.setFriend(1, false));  // the marker: sent after anything the refused request sent
  ASSERT_TRUE(WaitUntil([&] { return server.count(CHAT_FRIEND_SET) == 1; }));
  EXPECT_EQ(server.count(CHAT_FRIEND_REQUEST), 0u);
}

TEST_F(ChatConnection, OfflineIsNotSentBeforeASession) {
  answerLogin = false;
  start();
  ASSERT_TRUE(WaitUntil([&] { return server.count(CHAT_LOGIN) == 1; }));
  EXPECT_FALSE(client.sendChatOffline());
}

TEST_F(ChatConnection, ShortAndForeignRecordsAreDropped) {
  loggedIn();
  site.main.clear();
  server.send(-1, HeaderOnly(CHAT_FRIEND_ONLINE, 40));   // offset 48 missing
  server.send(-1, HeaderOnly(CHAT_MESSAGE, 200));
  server.send(-1, HeaderOnly(CHAT_OFFLINE, 30));
  server.send(-1, HeaderOnly(CHAT_FRIEND_SET, 60));
  server.send(-1, HeaderOnly(CHAT_FRIEND_REQUEST, 63));
  server.send(-1, HeaderOnly(CHAT_FRIEND_LIST, 59));
  server.send(-1, HeaderOnly(CHAT_KEEPALIVE, 32));
  server.send(-1, HeaderOnly(3890, 64));
  server.send(-1, Bytes{1, 2});
  // A marker record proves the ones before it were handled.
  server.send(-1, OfflineRecord(2));
  ASSERT_TRUE(site.main.waitFor(UM_PLAYER_LEFT));
  auto all = site.main.all();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].wParam, 1u);
  EXPECT_EQ(all[0].lParam, 2u);
  EXPECT_EQ(model.getFriendCount(), 2);
  EXPECT_EQ(model.queuedMessageCount(), 0u);
}

TEST_F(ChatConnection, ReceivedRecordsReachTheModel) {
  site.inRoom = true;
  loggedIn();
  server.send(-1, MessageRecord(1, "hello"));
  server.send(-1, OnlineRecord(2));
  server.send(-1, FriendSetRecord(9, "nine", true, 1));
  server.send(-1, RequestRecord(7, "seven"));
  ASSERT_TRUE(site.main.waitFor(ui::UM_FRIEND_REQUEST));
  EXPECT_EQ(site.main.count(ui::UM_FRIEND_MESSAGE, 0, 1), 1u);
  EXPECT_EQ(model.getFriend(2).info.online, 1);
  EXPECT_TRUE(model.isFriend(9));
  EXPECT_TRUE(model.hasPendingFriendRequest());
  auto got = model.takeFriendMessages(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_STREQ(got[0].text, "hello");
}

TEST_F(ChatConnection, NoKeepAliveAndNoReconnectionAfterClose) {
  timing.keepAliveMs = 50;
  timing.reconnectMs = 200;
  size_t threads = ThreadCount();
  loggedIn();
  ASSERT_TRUE(WaitUntil([&] { return server.count(CHAT_KEEPALIVE) >= 1; }));
  server.send(-1, HeaderOnly(CHAT_CLOSE));
  ASSERT_TRUE(WaitUntil([&] { return !client.hasHost(); }));
  // The client's disconnect comes after anything it sent; its network
  // thread ends with the close, so nothing can follow.
  ASSERT_TRUE(WaitUntil([&] { return server.disconnects() == 1; }));
  ASSERT_TRUE(WaitUntil([&] { return ThreadCount() == threads; })) << "the network thread runs on";
  size_t keepAlives = server.count(CHAT_KEEPALIVE);
  int connects = server.connects();
  int attempts = client.attempts();
  EXPECT_EQ(server.count(CHAT_KEEPALIVE), keepAlives);
  EXPECT_EQ(server.connects(), connects);
  EXPECT_EQ(client.attempts(), attempts);

  // The next ConnectChatServer starts again.
  size_t logins = server.count(CHAT_LOGIN);
  ASSERT_EQ(client.connectChatServer(), 1);
  EXPECT_TRUE(WaitUntil([&] { return server.count(CHAT_LOGIN) == logins + 1; }));
}

TEST_F(ChatConnection, LostConnectionMarksEveryFriendOfflineAndReconnectsAfterTheInterval) {
  timing.reconnectMs = 3000;
  auto started = std::chrono::steady_clock::now();
  loggedIn();
  ASSERT_EQ(model.getFriend(1).info.online, 1);
  server.send(-1, MessageRecord(1, "pending"));
  ASSERT_TRUE(site.main.waitFor(ui::UM_FRIEND_MESSAGE));
  site.main.clear();

  server.disconnect();
  ASSERT_TRUE(site.main.waitFor(ui::UM_FRIEND_MESSAGES_READ));
  auto lost = std::chrono::steady_clock::now();
  EXPECT_EQ(site.main.count(ui::UM_FRIENDS_CHANGED), 1u);
  EXPECT_EQ(model.getFriend(1).info.online, 0);
  EXPECT_EQ(model.queuedMessageCount(), 0u);
  EXPECT_TRUE(model.notLoggedIn());
  // The interval counts from the first attempt; well inside it nothing
  // reconnects yet (a slow machine may have used it up already).
  if (lost - started < std::chrono::milliseconds(2000)) {
    EXPECT_EQ(server.connects(), 1);
  }

  ASSERT_TRUE(WaitUntil([&] { return server.count(CHAT_LOGIN) == 2; }, 8000));
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(3000));
  EXPECT_EQ(server.connects(), 2);
  EXPECT_EQ(client.attempts(), 2);
  ASSERT_TRUE(WaitUntil([&] { return !model.notLoggedIn() && model.getFriend(1).info.online == 1; }));
}

TEST_F(ChatConnection, DropLongAfterTheLastAttemptReconnectsAtOnce) {
  timing.reconnectMs = 2000;
  timing.keepAliveMs = 100;
  auto started = std::chrono::steady_clock::now();
  loggedIn();
  int connects = server.connects();
  std::this_thread::sleep_until(started + std::chrono::milliseconds(2100));  // the interval has passed
  // A keep-alive sent from now on comes from a turn that checked the
  // interval first.
  size_t keepAlivesBefore = server.count(CHAT_KEEPALIVE);
  ASSERT_TRUE(WaitUntil([&] { return server.count(CHAT_KEEPALIVE) >= keepAlivesBefore + 2; }));
  EXPECT_EQ(server.connects(), connects);  // logged in: no reconnection however long
  size_t logins = server.count(CHAT_LOGIN);
  server.disconnect();
  // Well before another interval could pass.
  ASSERT_TRUE(WaitUntil([&] { return server.count(CHAT_LOGIN) == logins + 1; }, 1500));
}

// The session connects the chat before it sets the user id; on a busy
// machine the connection can be up first. The login then goes when the id
// comes, once, not a reconnection interval later.
TEST_F(ChatConnection, ALoginConnectedBeforeTheUserIdGoesWhenTheIdComes) {
  model.setUserId(0);
  timing.reconnectMs = 600000;
  start(timing);
  // A record the client handled proves its connection is up.
  constexpr int32_t kMarker = 9999;
  ASSERT_TRUE(WaitUntil([&] { return server.connects() == 1; }));
  server.send(-1, FriendSetRecord(kMarker, "marker", true, 1));
  ASSERT_TRUE(WaitUntil([&] { return model.isFriend(kMarker); }));
  EXPECT_EQ(server.count(CHAT_LOGIN), 0u);

  model.setUserId(kOwnId);
  ASSERT_TRUE(WaitUntil([&] { return !model.notLoggedIn(); }));
  auto logins = server.receivedWithId(CHAT_LOGIN);
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(Get<int32_t>(logins[0], 64), kOwnId);
  EXPECT_EQ(server.connects(), 1);
}

TEST_F(ChatConnection, UnansweredLoginIsRetriedEveryInterval) {
  answerLogin = false;
  timing.reconnectMs = 200;
  start(timing);
  ASSERT_TRUE(WaitUntil([&] { return server.count(CHAT_LOGIN) >= 3; }, 5000));
  EXPECT_GE(client.attempts(), 3);
  EXPECT_EQ(server.count(CHAT_KEEPALIVE), 0u);
}

TEST_F(ChatConnection, UnreachableAddressIsRetriedToo) {
  setAddress("");  // nothing to resolve: a host that never connects
  timing.reconnectMs = 100;
  start(timing);
  setAddress(server.address());
  EXPECT_TRUE(WaitUntil([&] { return !model.notLoggedIn(); }, 5000));
  EXPECT_GE(client.attempts(), 2);
}

}  // namespace

namespace {

// The session core reaches the global chat through its link: the login
// answer starts it, room entry queues the friends' pictures in the room
// model, and a finished picture comes back to the friend list.
TEST(ChatSessionLink, LoginStartsTheChatAndFriendPicturesUseTheRoomQueue) {
  ScriptedServer server;
  ASSERT_TRUE(server.ok());
  server.setHandler([](ScriptedServer& s, int peer, const Bytes& r) {
    if (IdOf(r) == CHAT_LOGIN)
      s.send(peer, FriendListRecord(kSession, {Friend(1, "one", true, 2), Friend(2, "two", false, 3)}));
  });
  ResetSession();
  ResetChat();
  SetChatAddressForTest(server.address());
  SetStandardAvatarCount(10);

  ChatLink().ConnectChatServer();
  ChatLink().SetChatUserId(kOwnId);
  ASSERT_TRUE(WaitUntil([] { return GetFriendCount() == 2; }));
  auto logins = server.receivedWithId(CHAT_LOGIN);
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(Get<int32_t>(logins[0], 64), kOwnId);

  ChatLink().RequestFriendAvatars();  // only the online friend on a built-in picture
  ASSERT_EQ(Room().avatarQueueSize(), 1u);
  PlayerIcon next = Room().takeAvatar();
  EXPECT_EQ(next.kind, 2);
  EXPECT_EQ(next.accountId, 1);

  FriendAvatarLoaded(1, 15);  // the session facade's report of a kind-2 picture
  EXPECT_EQ(GetFriend(1).shownAvatar, 15);

  // Once shut down, the link leads nowhere and nothing reconnects: no
  // network thread is started for it.
  ShutdownChat();
  size_t threads = ThreadCount();
  ChatLink().ConnectChatServer();
  EXPECT_LE(ThreadCount(), threads);
  EXPECT_EQ(server.connects(), 1);
  SetChatAddressForTest("");
  ShutdownSession();
}

}  // namespace
