/*
 * Drives CGameClientLobby over loopback sockets against ScriptedServer instances, with a
 * FakeLobbySite recording window and dialog messages and a CNetRoomLobby holding the player
 * counts. A counts request runs as a job that sends one record and ends with the connection once
 * its reply is stored. A profile change first connects and waits for the dialog's connected
 * message, then sends its record. Replies arrive on other threads, so tests wait on site messages
 * or server state before reading the bytes the server received at fixed offsets.
 */
#include <gtest/gtest.h>

#include <thread>

#include "social_test_support.h"
#include "zanvo/core/messages.h"
#include "zanvo/social/lobby_facade.h"
#include "zanvo/ui/ui_messages.h"

using namespace zanvo;
using namespace zanvo::testing;

namespace {

// A lobby server that answers each counts request with `counts`, after
// `delayMs`.
struct CountsServer {
  // The handler captures this. Because server is declared last, it is destroyed before counts and
  // replies, which the handler reads.
  explicit CountsServer(std::vector<int32_t> c, int delayMs = 0) : counts(std::move(c)) {
    server.setHandler([this, delayMs](ScriptedServer& s, int peer, const Bytes& r) {
      if (IdOf(r) != ROOM_COUNTS_REQUEST) return;
      if (delayMs) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));  // a slow server
      // The reply's count field always matches the values sent, so these replies are well formed.
      s.send(peer, CountsRecord(static_cast<int32_t>(counts.size()), counts));
      ++replies;
    });
  }
  std::vector<int32_t> counts;
  // Atomic because the handler runs on the server's thread while the test reads it.
  std::atomic<int> replies{0};
  ScriptedServer server;
};

class LobbyConnection : public ::testing::Test {
 protected:
  FakeLobbySite site;
  CNetRoomLobby model;
  CGameClientLobby client{model, site};
};

TEST_F(LobbyConnection, CountsRequestIsFortyBytesReadingFortyEightAndTheReplyIsStored) {
  CountsServer lobby({});
  ASSERT_EQ(client.requestPlayerCounts("127.0.0.1", lobby.server.port()), 1);
  ASSERT_TRUE(site.main.waitFor(ui::UM_ONLINE_COUNTS));
  // An empty reply still stores an empty list and notifies the window.
  EXPECT_TRUE(model.counts().empty());  // count 0 still notifies

  auto requests = lobby.server.receivedWithId(ROOM_COUNTS_REQUEST);
  ASSERT_EQ(requests.size(), 1u);
  const Bytes& r = requests[0];
  EXPECT_EQ(r.size(), 40u);
  EXPECT_EQ(Get<uint32_t>(r, 4), 48u);
  EXPECT_EQ(Get<int32_t>(r, 8), 0);    // never a session id
  EXPECT_NE(Get<uint32_t>(r, 12), 0u);  // the connection's own handle
  EXPECT_EQ(Get<uint32_t>(r, 28), 0u);  // no sequence number
  EXPECT_EQ(Get<uint32_t>(r, 32), 0u);
  EXPECT_EQ(Get<uint32_t>(r, 36), 0u);
  NetHeader h{};
  // Only sizeof h - 4 bytes are copied, leaving the header's last field zero before the token
  // check.
  std::memcpy(&h, r.data(), sizeof h - 4);
  EXPECT_TRUE(TokenLooksValid(h));

  // The job ends with its reply.
  EXPECT_TRUE(WaitUntil([&] { return lobby.server.disconnects() == 1; }));
  EXPECT_TRUE(WaitUntil([&] { return !client.hasHost(); }));
}

TEST_F(LobbyConnection, SecondRequestReplacesTheFirst) {
  // The slow server waits 300 ms before replying, so the second request goes out while the first
  // is still waiting.
  CountsServer slow({1, 1, 1}, 300);
  CountsServer fast({5, 6});
  ASSERT_EQ(client.requestPlayerCounts("127.0.0.1", slow.server.port()), 1);
  ASSERT_TRUE(WaitUntil([&] { return slow.server.count(ROOM_COUNTS_REQUEST) == 1; }));
  ASSERT_EQ(client.requestPlayerCounts("127.0.0.1", fast.server.port()), 1);
  ASSERT_TRUE(site.main.waitFor(ui::UM_ONLINE_COUNTS));
  // The slow reply went out, and the first connection is closed: it cannot
  // come in any more.
  ASSERT_TRUE(WaitUntil([&] { return slow.replies.load() == 1 && slow.server.disconnects() == 1; }));
  // Only the fast server's values are stored, and only one notification is posted.
  EXPECT_EQ(model.counts(), (std::vector<int32_t>{5, 6}));
  EXPECT_EQ(site.main.count(ui::UM_ONLINE_COUNTS), 1u);
}

TEST_F(LobbyConnection, PortPrefixInTheHostWins) {
  CountsServer lobby({3});
  std::string word = std::to_string(lobby.server.port()) + ",127.0.0.1";
  // The port in front of the host overrides the port argument of 1.
  ASSERT_EQ(client.requestPlayerCounts(word, 1), 1);
  ASSERT_TRUE(site.main.waitFor(ui::UM_ONLINE_COUNTS));
  EXPECT_EQ(model.counts(), (std::vector<int32_t>{3}));
}

TEST_F(LobbyConnection, MalformedCountsAreDroppedAndTheConnectionStays) {
  ScriptedServer lobby;
  lobby.setHandler([](ScriptedServer& s, int peer, const Bytes& r) {
    if (IdOf(r) == ROOM_COUNTS_REQUEST) {
      s.send(peer, CountsRecord(4, {1, 2}));
      s.send(peer, CountsRecord(-2, {}));
      // A claim of 4 with 2 values and a negative claim are both discarded. The same connection
      // still reads the third, valid reply.
      s.send(peer, CountsRecord(2, {8, 9}));
    }
  });
  ASSERT_EQ(client.requestPlayerCounts("127.0.0.1", lobby.port()), 1);
  ASSERT_TRUE(site.main.waitFor(ui::UM_ONLINE_COUNTS));
  EXPECT_EQ(model.counts(), (std::vector<int32_t>{8, 9}));
  EXPECT_EQ(site.main.count(ui::UM_ONLINE_COUNTS), 1u);
}

class ProfileChange : public LobbyConnection {
 protected:
  void SetUp() override {
    // The server must be listening before the client connects to it.
    ASSERT_TRUE(server.ok());
    site.profile.name = "Alice";
    site.profile.icon = 3;
    site.profile.country = 44;
    site.profile.loginName = "alice";
    site.profile.loginPassword = "secret";
    ASSERT_EQ(client.connectForProfileChange(server.address()), 1);
    // Sending is only tried once the dialog has been told the account connection is up.
    ASSERT_TRUE(site.dialog.waitFor(UM_ACCOUNT_CONNECTED));
  }
  ScriptedServer server;
};

TEST_F(ProfileChange, ConnectedDialogThenTheRecordWithTheLogin) {
  site.profile.inRoom = true;
  EXPECT_TRUE(client.sendProfileChange("Alicia", 5, 44));
  ASSERT_TRUE(WaitUntil([&] { return server.count(ROOM_PROFILE_CHANGE) == 1; }));
  Bytes r = server.receivedWithId(ROOM_PROFILE_CHANGE)[0];
  // Reading the record: the login name sits at 32, the password at 64, the new nickname at 96, the
  // icon at 128, zero at 132 and the country at 136.
  ASSERT_EQ(r.size(), 140u);
  EXPECT_EQ(Get<uint32_t>(r, 4), 140u);
  EXPECT_EQ(Get<int32_t>(r, 8), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(r.data() + 32), "alice");
  EXPECT_STREQ(reinterpret_cast<const char*>(r.data() + 64), "secret");
  EXPECT_STREQ(reinterpret_cast<const char*>(r.data() + 96), "Alicia");
  EXPECT_EQ(Get<int32_t>(r, 128), 5);
  EXPECT_EQ(Get<int32_t>(r, 132), 0);
  EXPECT_EQ(Get<int32_t>(r, 136), 44);
  ASSERT_EQ(site.applied.size(), 1u);
  EXPECT_EQ(site.applied[0].nickname, "Alicia");
  // Because the profile is in a room, the main window is told once with zero arguments.
  EXPECT_EQ(site.main.count(UM_PLAYERS_CHANGED, 0, 0), 1u);
  EXPECT_EQ(site.main.count(ui::UM_ONLINE_COUNTS), 0u);  // no counts job here
}

TEST_F(ProfileChange, NothingChangedOrAGuestSendsNothing) {
  EXPECT_FALSE(client.sendProfileChange("Alice", 3, 44));
  // Nicknames are cut to 15 characters before they are compared.
  site.profile.name = "fifteen-letters";
  EXPECT_FALSE(client.sendProfileChange("fifteen-letters-and-more", 3, 44));
  site.profile.guest = true;
  EXPECT_FALSE(client.sendProfileChange("Other", 1, 2));
  // A real change after them is the marker: only it arrives.
  site.profile.guest = false;
  site.profile.inRoom = true;
  EXPECT_TRUE(client.sendProfileChange("Marker", 3, 44));
  ASSERT_TRUE(WaitUntil([&] { return server.count(ROOM_PROFILE_CHANGE) >= 1; }));
  auto sent = server.receivedWithId(ROOM_PROFILE_CHANGE);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_STREQ(reinterpret_cast<const char*>(sent[0].data() + 96), "Marker");
  ASSERT_EQ(site.applied.size(), 1u);
  EXPECT_EQ(site.applied[0].nickname, "Marker");
  EXPECT_EQ(site.main.count(UM_PLAYERS_CHANGED), 1u);
}

TEST_F(ProfileChange, OutsideARoomTheWindowIsNotTold) {
  // Only the country differs, which is enough to send.
  EXPECT_TRUE(client.sendProfileChange("Alice", 3, 45));
  ASSERT_TRUE(WaitUntil([&] { return server.count(ROOM_PROFILE_CHANGE) == 1; }));
  // The record still goes out, but with the profile outside a room, no player-list notification
  // follows.
  EXPECT_EQ(site.main.count(UM_PLAYERS_CHANGED), 0u);
}

}  // namespace
