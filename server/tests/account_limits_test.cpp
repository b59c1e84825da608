// Logins, accounts and sessions against players who try too much, over real
// ENet on loopback: other loopback addresses stand for other machines.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "record_client.h"
#include "server_fixture.h"
#include "zanvo/core/block_records.h"
#include "zanvo/core/chat_records.h"

using namespace zanvo;
using namespace zanvo::server;
using zanvo::testing::Bytes;
using zanvo::testing::ChatLoginFor;
using zanvo::testing::RecordClient;

using zanvo::server::test::IdOf;

namespace {

class AccountLimitsTest : public test::ServerTest {
 protected:
  static constexpr int kGuests = 3;
  void Configure(ServerConfig& cfg) override {
    cfg.guestsPerHour = kGuests;
    cfg.roomless = std::chrono::seconds(2);
  }

  // Logs in on a fresh connection from `from`: ROOM_LOGIN_OK, ROOM_REFUSED,
  // or 0 when neither came.
  uint32_t LoginFrom(const std::string& from, const char* user, const char* password,
                     RoomLoginOk* ok = nullptr) {
    RecordClient c;
    if (!c.Connect("127.0.0.1", server->gamePort(), zanvo::testing::kDefaultWaitMs, from)) return 0;
    RoomLogin l{};
    CopyText(l.user, user);
    CopyText(l.password, password);
    c.Send(l, ROOM_LOGIN);
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(zanvo::testing::kDefaultWaitMs);
    while (std::chrono::steady_clock::now() < end) {
      c.Pump(5);
      for (const Bytes& b : c.TakeAll()) {
        uint32_t id = IdOf(b);
        if (id == ROOM_LOGIN_OK && ok && b.size() >= sizeof *ok) std::memcpy(ok, b.data(), sizeof *ok);
        if (id == ROOM_LOGIN_OK || id == ROOM_REFUSED) return id;
      }
    }
    return 0;
  }
  // Asks for a new account from `from`; the answer's bytes (created, name
  // taken, reason), or nothing.
  std::optional<Bytes> CreateFrom(const std::string& from, const std::string& user, const char* nickname) {
    RecordClient c;
    if (!c.Connect("127.0.0.1", server->gamePort(), zanvo::testing::kDefaultWaitMs, from)) return std::nullopt;
    RoomCreateAccount r{};
    CopyText(r.user, user);
    CopyText(r.password, "longpass1");
    CopyText(r.nickname, nickname);
    c.Send(r, ROOM_CREATE_ACCOUNT);
    auto answer = c.WaitFor(ROOM_ACCOUNT_ANSWER);
    if (answer && answer->size() <= kAccountReasonOffset) return std::nullopt;
    return answer;
  }
  // A chat session of the account with its login's proof: its friend list.
  std::optional<Bytes> Chat(RecordClient& c, const char* user, const char* password) {
    RoomLoginOk ok{};
    if (LoginFrom("127.0.0.1", user, password, &ok) != ROOM_LOGIN_OK || !c.Connect("127.0.0.1", server->chatPort()))
      return std::nullopt;
    ChatLogin l = ChatLoginFor(ok.accountId, TextOf(ok.echo60));
    c.SendChat(&l, sizeof l);
    return c.WaitFor(CHAT_FRIEND_LIST);
  }
};

}  // namespace

TEST_F(AccountLimitsTest, TheOwnerLogsInAfterFiveWrongPasswordsFromAnotherAddress) {
  for (int i = 0; i < 5; ++i) EXPECT_EQ(LoginFrom("127.0.0.2", "player1", "guess"), uint32_t(ROOM_REFUSED)) << i;
  // Checked and wrong, or refused unchecked once the guessing address waits.
  EXPECT_EQ(server->counters().wrongPassword + server->counters().loginBackoff, 5u);
  EXPECT_GE(server->counters().wrongPassword, 4u);
  EXPECT_EQ(LoginFrom("127.0.0.1", "player1", "secret1"), uint32_t(ROOM_LOGIN_OK));
}

TEST_F(AccountLimitsTest, TheEleventhAccountFromOneAddressWithinAMinuteIsRefused) {
  int created = 0;
  for (int i = 0; i < 11; ++i) {
    auto a = CreateFrom("127.0.0.3", "flood" + std::to_string(i), ("Puppet" + std::to_string(i)).c_str());
    ASSERT_TRUE(a) << i;
    created += (*a)[32];
    if (i == 10) {
      EXPECT_EQ((*a)[32], 0) << "the eleventh";
    }
  }
  EXPECT_EQ(created, ServerConfig{}.accountsPerHour);
  EXPECT_EQ(server->counters().accountQuota, static_cast<uint64_t>(11 - created));
  EXPECT_FALSE(server->store().FindByUser("flood10"));
  // Another address has a quota of its own.
  auto other = CreateFrom("127.0.0.4", "someone", "Someone");
  ASSERT_TRUE(other);
  EXPECT_EQ((*other)[32], 1);
}

TEST_F(AccountLimitsTest, LookAlikeNicknamesAreRefusedAndDoNotUseUpTheQuota) {
  struct Case {
    const char* what;
    const char* nickname;
    uint8_t created, reason;
  } cases[] = {
      {"other letters", "aLICE", 0, ACCOUNT_REASON_NICKNAME_TAKEN},
      {"blanks around", " Alice  ", 0, ACCOUNT_REASON_NICKNAME_TAKEN},
      {"Cyrillic A", "\xd0\x90lice", 0, ACCOUNT_REASON_NICKNAME_TAKEN},
      {"Greek omicron", "B\xce\xbf" "b", 0, ACCOUNT_REASON_NICKNAME_TAKEN},
      {"capital I for l", "AIice", 0, ACCOUNT_REASON_NICKNAME_TAKEN},
      {"digits for letters", "B0b", 0, ACCOUNT_REASON_NICKNAME_TAKEN},
      {"zero-width space", "Car\xe2\x80\x8bol", 0, ACCOUNT_REASON_INVALID_TEXT},
      {"right-to-left override", "\xe2\x80\xae" "Dave", 0, ACCOUNT_REASON_INVALID_TEXT},
      {"the guest prefix", "Guest42", 0, ACCOUNT_REASON_INVALID_TEXT},
      {"C1 control", "Ev\xc2\x9b" "e", 0, ACCOUNT_REASON_INVALID_TEXT},
      {"a name of its own", "Alicia", 1, ACCOUNT_REASON_NONE},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto a = CreateFrom("127.0.0.5", "look" + std::to_string(n++), c.nickname);
    ASSERT_TRUE(a);
    EXPECT_EQ((*a)[32], c.created);
    EXPECT_EQ((*a)[kAccountReasonOffset], c.reason);
  }
  EXPECT_EQ(server->counters().accountQuota, 0u);
  EXPECT_EQ(server->counters().accountRefused, static_cast<uint64_t>(n - 1));

  // Nor can a profile change take one.
  RecordClient lobby;
  ASSERT_TRUE(lobby.Connect("127.0.0.1", server->lobbyPort()));
  RoomProfileChange change = test::ProfileChange("player2", "secret2", "\xd0\x90lice", 2, 6);
  lobby.Send(change, ROOM_PROFILE_CHANGE);
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(zanvo::testing::kDefaultWaitMs);
  while (server->counters().accountRefused < static_cast<uint64_t>(n) && std::chrono::steady_clock::now() < end)
    lobby.Pump(5);
  EXPECT_EQ(server->counters().accountRefused, static_cast<uint64_t>(n));
  EXPECT_EQ(server->store().FindByUser("player2")->nickname, "Bob");
}

TEST_F(AccountLimitsTest, AChatLoginWithoutTheProofIsRefusedEvenFromTheLoginsAddress) {
  RoomLoginOk ok{};
  ASSERT_EQ(LoginFrom("127.0.0.1", "player1", "secret1", &ok), uint32_t(ROOM_LOGIN_OK));
  for (std::string proof : {std::string(), std::string("not-the-ticket")}) {
    SCOPED_TRACE(proof);
    RecordClient c;
    ASSERT_TRUE(c.Connect("127.0.0.1", server->chatPort()));
    ChatLogin l = ChatLoginFor(ok.accountId, proof);
    c.SendChat(&l, sizeof l);
    EXPECT_TRUE(c.Receives(CHAT_CLOSE, zanvo::testing::kDefaultWaitMs));
    EXPECT_TRUE(c.WaitClosed());
    EXPECT_FALSE(c.Receives(CHAT_FRIEND_LIST, 0));
  }
  EXPECT_EQ(server->counters().chatUnproven, 2u);
  RecordClient proven;
  EXPECT_TRUE(OpenChat(proven, ok.accountId, TextOf(ok.echo60)));
}

TEST_F(AccountLimitsTest, ABlockedPlayerSeesTheBlockerOffline) {
  int32_t aliceId = AccountId("player1"), bobId = AccountId("player2"), carolId = AccountId("player3");
  ASSERT_TRUE(server->store().AddFriend(bobId, aliceId));
  RecordClient alice, bob;
  ASSERT_TRUE(Chat(alice, "player1", "secret1"));
  ASSERT_TRUE(Chat(bob, "player2", "secret2"));

  ChatBlockSet block{};
  block.h.id = CHAT_BLOCK_SET;
  block.otherId = bobId;
  block.block = 1;
  alice.SendChat(&block, sizeof block);
  auto off = bob.WaitRecord<ChatOffline>(CHAT_OFFLINE);
  ASSERT_TRUE(off);
  EXPECT_EQ(off->userId, aliceId);

  // Bob's next session lists her offline, and her coming and going stays
  // hidden. His own friend change's answer is the marker: a notice of her
  // login would have come before it.
  bob.Disconnect();
  RecordClient bob2;
  auto list = Chat(bob2, "player2", "secret2");
  ASSERT_TRUE(list && list->size() == ChatFriendListSize(1));
  NetFriendInfo listed;
  std::memcpy(&listed, list->data() + sizeof(ChatFriendListHead), sizeof listed);
  EXPECT_EQ(listed.userId, aliceId);
  EXPECT_EQ(listed.online, 0);
  alice.Disconnect();
  RecordClient alice2;
  ASSERT_TRUE(Chat(alice2, "player1", "secret1"));
  ChatFriendSet add = zanvo::testing::ChatFriendSetFor(bobId, carolId);
  bob2.SendChat(&add, sizeof add);
  ASSERT_TRUE(bob2.WaitFor(CHAT_FRIEND_SET));
  for (const Bytes& b : bob2.TakeAll()) {
    EXPECT_NE(IdOf(b), uint32_t(CHAT_FRIEND_ONLINE));
    EXPECT_NE(IdOf(b), uint32_t(CHAT_OFFLINE));
  }

  // Unblocked, he sees her again.
  block.block = 0;
  alice2.SendChat(&block, sizeof block);
  auto on = bob2.WaitRecord<ChatFriendOnline>(CHAT_FRIEND_ONLINE);
  ASSERT_TRUE(on);
  EXPECT_EQ(on->friendId, aliceId);
}

TEST_F(AccountLimitsTest, AGuestFloodFromOneAddressIsRefusedPastTheLimit) {
  for (int i = 0; i < kGuests; ++i) EXPECT_EQ(LoginFrom("127.0.0.6", "G", ""), uint32_t(ROOM_LOGIN_OK)) << i;
  EXPECT_EQ(LoginFrom("127.0.0.6", "G", ""), uint32_t(ROOM_REFUSED));
  EXPECT_EQ(LoginFrom("127.0.0.6", "", ""), uint32_t(ROOM_REFUSED));
  EXPECT_EQ(server->counters().guestQuota, 2u);
  EXPECT_EQ(LoginFrom("127.0.0.7", "G", ""), uint32_t(ROOM_LOGIN_OK));  // another address
  EXPECT_EQ(LoginFrom("127.0.0.6", "player2", "secret2"), uint32_t(ROOM_LOGIN_OK));  // accounts are not guests
}

TEST_F(AccountLimitsTest, AConnectionThatEntersNoRoomIsClosedAndOneInARoomStays) {
  RecordClient idle, playing;
  ASSERT_TRUE(EnterServer(idle, "player1", "secret1"));
  ASSERT_TRUE(Enter(playing, "player2", "secret2", 0));
  EXPECT_TRUE(idle.WaitClosed());
  EXPECT_EQ(server->counters().roomlessClosed, 1u);
  RoomKeepAlive k{};
  playing.Send(k, ROOM_KEEPALIVE);
  EXPECT_TRUE(playing.WaitFor(ROOM_KEEPALIVE));
  EXPECT_TRUE(playing.connected());
}
