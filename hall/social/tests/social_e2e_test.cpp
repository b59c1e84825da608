// End to end against the reference servers (login/game, lobby and
// chat/friends), run in this process on loopback ports.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "record_client.h"
#include "social_test_support.h"
#include "zanvo/core/session_facade.h"
#include "zanvo/core/messages.h"
#include "zanvo/core/room_model.h"
#include "zanvo/platform/paths.h"
#include "zanvo/server/server.h"
#include "zanvo/social/block_facade.h"
#include "zanvo/social/lobby_facade.h"
#include "zanvo/social/chat_facade.h"
#include "zanvo/ui/ui_messages.h"

using namespace zanvo;
using namespace zanvo::testing;
namespace fs = std::filesystem;

namespace {

class SocialE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    static int serial = 0;
    dir = fs::temp_directory_path() / ("zanvo-social-e2e-" + std::to_string(getpid()) + "-" + std::to_string(serial++));
    fs::remove_all(dir);
    fs::create_directories(dir / "Game" / "dat");

    server::ServerConfig cfg;
    cfg.bind = "127.0.0.1";
    cfg.gamePort = cfg.lobbyPort = cfg.chatPort = 0;
    cfg.webEnabled = false;
    cfg.httpPort = 0;
    cfg.database = dir / "zanvo.db";
    cfg.rooms.push_back(server::RoomConfig{});
    cfg.rooms.push_back(server::RoomConfig{});
    srv = std::make_unique<server::Server>(cfg);
    std::string error;
    ASSERT_TRUE(srv->Start(error)) << error;
    ASSERT_EQ(srv->store().Create("alice", "alicepw1", "Alice", 3, 44, false, &aliceId), server::CreateResult::Created);
    ASSERT_EQ(srv->store().Create("bob", "bobpw123", "Bob", 4, 12, false, &bobId), server::CreateResult::Created);

    // The chat and lobby words name their ports: the servers listen on
    // ports the system picked.
    std::ofstream(dir / "Game" / "dat" / "G4.dat")
        << "http://home.invalid/ http://order.invalid/ " << srv->gamePort() << ",127.0.0.1 " << srv->chatPort()
        << ",127.0.0.1 http://avatars.invalid/ " << srv->lobbyPort() << ",127.0.0.1\n";
    SetInstallRoot(dir);

    ResetSession();
    ResetChat();
    ResetLobby();
    SetMainWindowHandle(main.handle());
    SetLoginDialogHandle(login.handle());
    SetProfileDialogHandle(dialog.handle());
  }

  void TearDown() override {
    bobChat.reset();
    ShutdownLobby();
    ShutdownChat();
    ShutdownSession();
    SetMainWindowHandle(0);
    if (srv) srv->Stop();
    SetInstallRoot({});
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // Alice logs in through the session facade, as the login dialog does; the
  // login answer starts her chat connection.
  void aliceLogsIn() {
    SetGuestLogin(0);
    SetAccountMode(0);
    ASSERT_EQ(ConnectLoginServer(), 1);
    SetPendingRequest(1);
    ASSERT_TRUE(login.waitFor(UM_LOGIN_CONNECTED));
    SendLogin("alice", "alicepw1");
    ASSERT_TRUE(login.waitFor(UM_LOGIN_OK));
    ASSERT_TRUE(main.waitFor(ui::UM_FRIENDS_CHANGED));  // her chat session is open
  }

  // Bob logs in with a bare record client and runs a chat connection of
  // his own beside the global one.
  void bobLogsIn() {
    ASSERT_TRUE(bobRoom.Connect("127.0.0.1", srv->gamePort()));
    RoomLogin l{};
    CopyText(l.user, "bob");
    CopyText(l.password, "bobpw123");
    bobRoom.Send(l, ROOM_LOGIN);
    auto ok = bobRoom.WaitRecord<RoomLoginOk>(ROOM_LOGIN_OK, 10000);
    ASSERT_TRUE(ok);
    bobModel.setLoginProof(TextOf(ok->echo60));  // as the room model hands it on
    bobModel.setUserId(bobId);
    std::string word = std::to_string(srv->chatPort()) + ",127.0.0.1";
    bobChat = std::make_unique<CGameClientChat>(bobModel, [word] { return word; });
    ASSERT_EQ(bobChat->connectChatServer(), 1);
    ASSERT_TRUE(WaitUntil([&] { return !bobModel.notLoggedIn(); }));
  }

  fs::path dir;
  std::unique_ptr<server::Server> srv;
  int32_t aliceId = 0, bobId = 0;
  Inbox main, login, dialog;
  RecordClient bobRoom;
  FakeChatSite bobSite;
  CNetRoom_Chat bobModel{bobSite};
  std::unique_ptr<CGameClientChat> bobChat;
};

TEST_F(SocialE2E, TwoAccountsBefriendEachOtherSeePresenceAndTalk) {
  aliceLogsIn();
  bobLogsIn();
  EXPECT_EQ(GetFriendCount(), 0);

  // Alice asks; Bob's dialog gets the request and accepts it.
  RequestFriend(bobId);
  ASSERT_TRUE(bobSite.main.waitFor(ui::UM_FRIEND_REQUEST));
  NetFriendInfo asked = bobModel.popFriendRequest();
  EXPECT_EQ(asked.userId, aliceId);
  EXPECT_STREQ(asked.name, "Alice");
  ASSERT_TRUE(bobChat->setFriend(aliceId, true));
  ASSERT_TRUE(WaitUntil([&] { return bobModel.isFriend(aliceId); }));
  EXPECT_EQ(bobModel.getFriend(aliceId).info.online, 1);

  SetFriend(bobId, 1);
  ASSERT_TRUE(WaitUntil([&] { return GetFriend(bobId).info.userId == bobId; }));
  EXPECT_EQ(GetFriend(bobId).info.online, 1);
  EXPECT_STREQ(GetFriend(bobId).info.name, "Bob");

  // Private messages both ways.
  SendPrivateMessage(bobId, "hello bob [3]");
  ASSERT_TRUE(bobSite.main.waitFor(ui::UM_FRIEND_MESSAGE));
  EXPECT_EQ(bobSite.main.count(ui::UM_FRIEND_MESSAGE, 0, static_cast<uint32_t>(aliceId)), 1u);
  auto atBob = bobModel.takeFriendMessages(aliceId);
  ASSERT_EQ(atBob.size(), 1u);
  EXPECT_STREQ(atBob[0].text, "hello bob [3]");

  ASSERT_TRUE(bobChat->sendPrivateMessage(aliceId, "hi alice"));
  ASSERT_TRUE(main.waitFor(ui::UM_FRIEND_MESSAGE));
  EXPECT_EQ(GetFriend(bobId).unread, 1);
  auto atAlice = TakeFriendMessages(bobId);
  ASSERT_EQ(atAlice.size(), 1u);
  EXPECT_STREQ(atAlice[0].text, "hi alice");
  EXPECT_EQ(GetFriend(bobId).unread, 0);

  // Bob goes offline and comes back; Alice sees both.
  main.clear();
  ASSERT_TRUE(bobChat->sendChatOffline());
  ASSERT_TRUE(WaitUntil([&] { return main.count(UM_PLAYER_LEFT, 1, static_cast<uint32_t>(bobId)) == 1; }));
  DropFriend(bobId, 1);  // what the main window does on that message
  EXPECT_EQ(GetFriend(bobId).info.online, 0);

  main.clear();
  ASSERT_EQ(bobChat->connectChatServer(), 1);
  ASSERT_TRUE(main.waitFor(ui::UM_FRIENDS_CHANGED));
  EXPECT_EQ(GetFriend(bobId).info.online, 1);

  // Removing a friend comes back as a removal for the main window.
  SetFriend(bobId, 0);
  ASSERT_TRUE(WaitUntil([&] { return main.count(UM_PLAYER_LEFT, 2, static_cast<uint32_t>(bobId)) == 1; }));
  DropFriend(bobId, 2);
  EXPECT_EQ(GetFriendCount(), 0);
}

TEST_F(SocialE2E, HallChatLoginCarriesItsProofAndUnprovenLoginsEvictNobody) {
  // Alice is logged in elsewhere on this address, with a chat session of
  // that login open there.
  RecordClient aliceRoom;
  ASSERT_TRUE(aliceRoom.Connect("127.0.0.1", srv->gamePort()));
  auto otherLogin = aliceRoom.LogIn("alice", "alicepw1");
  ASSERT_TRUE(otherLogin);
  RecordClient elsewhere;
  ASSERT_TRUE(elsewhere.Connect("127.0.0.1", srv->chatPort()));
  ChatLogin other = ChatLoginFor(aliceId, TextOf(otherLogin->echo60));
  elsewhere.SendChat(&other, sizeof other);
  ASSERT_TRUE(elsewhere.Receives(CHAT_FRIEND_LIST, kDefaultWaitMs));
  ChatLogin unproven = ChatLoginFor(aliceId);

  // The hall's own login proves itself with its ticket, so it takes the
  // session over; an unproven one is turned away.
  aliceLogsIn();
  EXPECT_TRUE(elsewhere.Receives(CHAT_CLOSE, kDefaultWaitMs));
  EXPECT_TRUE(elsewhere.WaitClosed());

  // Bob's messages reach the hall's session, not the closed one.
  ASSERT_TRUE(srv->store().AddFriend(bobId, aliceId));
  bobLogsIn();
  ASSERT_TRUE(bobChat->sendPrivateMessage(aliceId, "first"));
  ASSERT_TRUE(main.waitFor(ui::UM_FRIEND_MESSAGE));
  auto first = TakeFriendMessages(bobId);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_STREQ(first[0].text, "first");

  // A login without proof, from the same address as the live session, is
  // refused and leaves the hall's session in place.
  RecordClient intruder;
  ASSERT_TRUE(intruder.Connect("127.0.0.1", srv->chatPort()));
  intruder.SendChat(&unproven, sizeof unproven);
  EXPECT_TRUE(intruder.Receives(CHAT_CLOSE, kDefaultWaitMs));
  EXPECT_TRUE(intruder.WaitClosed());
  main.clear();
  ASSERT_TRUE(bobChat->sendPrivateMessage(aliceId, "second"));
  ASSERT_TRUE(main.waitFor(ui::UM_FRIEND_MESSAGE));
  auto second = TakeFriendMessages(bobId);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_STREQ(second[0].text, "second");
}

TEST_F(SocialE2E, ABlockedPlayersMessageAndFriendRequestNeverArrive) {
  aliceLogsIn();
  bobLogsIn();
  SetFriend(bobId, 1);
  ASSERT_TRUE(WaitUntil([&] { return GetFriend(bobId).info.userId == bobId; }));
  ASSERT_TRUE(bobChat->setFriend(aliceId, true));
  ASSERT_TRUE(WaitUntil([&] { return bobModel.isFriend(aliceId); }));

  // The block takes effect when the server confirms it, with Bob's name.
  EXPECT_FALSE(IsBlocked(bobId));
  SetBlocked(bobId, true);
  ASSERT_TRUE(WaitUntil([&] { return IsBlocked(bobId); }));
  auto list = GetBlockedList();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].nickname, "Bob");

  // Alice no longer lists Bob, so that his request would be shown were it
  // delivered. Bob writes and asks.
  SetFriend(bobId, 0);
  ASSERT_TRUE(WaitUntil([&] { return main.count(UM_PLAYER_LEFT, 2, static_cast<uint32_t>(bobId)) == 1; }));
  DropFriend(bobId, 2);
  main.clear();
  // Markers: the server confirms each of Bob's list changes only after it
  // served what he sent before, and answers Alice's own request after
  // anything it sent her before.
  ASSERT_TRUE(bobChat->sendPrivateMessage(aliceId, "are you there"));
  ASSERT_TRUE(bobChat->setFriend(aliceId, false));
  ASSERT_TRUE(WaitUntil([&] { return bobSite.main.count(UM_PLAYER_LEFT, 2, static_cast<uint32_t>(aliceId)) == 1; }));
  bobModel.dropFriend(aliceId, 2);  // what his main window does on that message
  ASSERT_TRUE(bobChat->requestFriend(aliceId));
  ASSERT_TRUE(bobChat->setFriend(aliceId, true));
  ASSERT_TRUE(WaitUntil([&] { return bobModel.isFriend(aliceId); }));
  SetFriend(bobId, 1);
  ASSERT_TRUE(WaitUntil([&] { return GetFriend(bobId).info.userId == bobId; }));
  EXPECT_EQ(main.count(ui::UM_FRIEND_MESSAGE), 0u);
  EXPECT_EQ(main.count(ui::UM_FRIEND_REQUEST), 0u);
  EXPECT_TRUE(TakeFriendMessages(bobId).empty());
  EXPECT_FALSE(HasPendingFriendRequest());

  // Unblocked, he is heard again.
  SetBlocked(bobId, false);
  ASSERT_TRUE(WaitUntil([&] { return !IsBlocked(bobId); }));
  ASSERT_TRUE(bobChat->sendPrivateMessage(aliceId, "hello again"));
  ASSERT_TRUE(main.waitFor(ui::UM_FRIEND_MESSAGE));
}

TEST_F(SocialE2E, LobbyCountsAndProfileChange) {
  ASSERT_EQ(RequestPlayerCountsFromSettings(), 1);
  ASSERT_TRUE(main.waitFor(ui::UM_ONLINE_COUNTS));
  EXPECT_EQ(GetPlayerCounts(), (std::vector<int32_t>{0, 0}));

  aliceLogsIn();
  ASSERT_EQ(ConnectForProfileChange(), 1);
  ASSERT_TRUE(dialog.waitFor(UM_ACCOUNT_CONNECTED));
  SendProfileChange("Alicia", 5, 45);
  ASSERT_TRUE(WaitUntil([&] { return srv->store().Get(aliceId)->nickname == "Alicia"; }, 10000));
  auto a = srv->store().Get(aliceId);
  EXPECT_EQ(a->icon, 5);
  EXPECT_EQ(a->country, 45);

  // The hall takes the change as its own at once.
  PLAYERINFO self = GetOwnRecord();
  EXPECT_STREQ(self.name, "Alicia");
  EXPECT_EQ(self.icon, 5);
  EXPECT_EQ(self.country, 45);
  EXPECT_EQ(Room().loginNickname(), "Alicia");
}

}  // namespace
