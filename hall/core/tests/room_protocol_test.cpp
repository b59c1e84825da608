// Handling of received records and connection events, with the window
// messages and game records in the order they happen.
#include "session_test_util.h"

namespace zanvo::test {
namespace {

using Log = std::vector<std::string>;

// Records every IChatLink call as a string, so tests can compare which calls came and in what
// order.
class FakeChat : public IChatLink {
 public:
  void ConnectChatServer() override { calls.push_back("connect"); }
  void SetChatUserId(int32_t id) override { calls.push_back("user " + std::to_string(id)); }
  void SetChatLoginProof(const std::string& ticket) override { calls.push_back("proof " + ticket); }
  void RequestFriendAvatars() override { calls.push_back("avatars"); }
  std::vector<std::string> calls;
};

TEST_F(RoomTest, ConnectEventsByPurpose) {
  // OnConnected posts to the window for the connection's purpose: login by default, main for a
  // game-server connection, and account with argument 1 in account mode. After quitServer it posts
  // nothing.
  struct Case {
    bool quitting, accountMode, gameServer;
    Log expected;
  } cases[] = {
      {false, false, false, {"login UM_LOGIN_CONNECTED 0"}},
      {false, false, true, {"main UM_SERVER_CONNECTED 0"}},
      {false, true, true, {"account UM_ACCOUNT_CONNECTED 1"}},
      {true, true, true, {}},
  };
  for (auto& c : cases) {
    RoomHarness hh;
    if (c.accountMode) hh.room->setAccountMode(1);
    if (c.gameServer) hh.room->markGameServerConnection();
    if (c.quitting) hh.room->quitServer();
    hh.clearLog();
    hh.room->OnConnected();
    EXPECT_EQ(hh.log(), c.expected);
  }
}

TEST_F(RoomTest, LoginAnswer) {
  FakeChat chat;
  SetChatLink(&chat);
  // A pending login request starts one wait; the login answer clears its code.
  room().setPendingRequest(1);
  EXPECT_EQ(h.waitStarts, 1);
  // The arguments give user 77, account -3, nickname Nick and server time 23:30, which is 23.5 /
  // 24 of a day.
  h.feed(LoginOk(77, -3, "Nick", 23, 30, 0));
  SetChatLink(nullptr);

  EXPECT_EQ(room().PendingCode(), 0);
  EXPECT_EQ(room().myUserId(), 77);
  EXPECT_EQ(room().myAccountId(), -3);
  EXPECT_EQ(room().loginNickname(), "Nick");
  EXPECT_EQ(room().OwnNickname(), "Nick");
  EXPECT_EQ(room().self().shownIcon, 7);
  EXPECT_EQ(room().loginVip(), 1);
  // The chat login's proof is the login's ticket, known before the chat connects.
  EXPECT_EQ(chat.calls, (std::vector<std::string>{"proof echo-text", "connect", "user 0"}));
  EXPECT_EQ(h.log(), Log{"login UM_LOGIN_OK 0"});
  EXPECT_NEAR(room().serverTimeOfDay(), 23.5 / 24, 1e-9);
}

TEST_F(RoomTest, LoginRefusalAndOtherRefusals) {
  room().setPendingRequest(1);
  // A refusal naming another request leaves the login pending and posts nothing; only a refusal of
  // ROOM_LOGIN ends it, with UM_LOGIN_FAILED and argument 1.
  RoomRefused r;
  std::memset(&r, 0, sizeof r);
  r.h.id = ROOM_REFUSED;
  r.refusedId = ROOM_ENTER_SERVER;
  h.feed(r);
  EXPECT_EQ(room().PendingCode(), 1);
  EXPECT_TRUE(h.log().empty());
  r.refusedId = ROOM_LOGIN;
  h.feed(r);
  EXPECT_EQ(room().PendingCode(), 0);  // so no time-out follows
  EXPECT_EQ(h.log(), Log{"login UM_LOGIN_FAILED 1"});
}

TEST_F(RoomTest, AnswerTimeoutByPendingCode) {
  // Each pending code has its own time-out message: 1 a failed login, 3 an account time-out with
  // argument 1, 4 a main time-out. The code is cleared in each case.
  struct Case {
    int code;
    Log expected;
  } cases[] = {
      {1, {"login UM_LOGIN_FAILED 0"}},
      {3, {"account UM_ACCOUNT_TIMEOUT 1"}},
      {4, {"main UM_TIMEOUT 0"}},
  };
  for (auto& c : cases) {
    RoomHarness hh;
    hh.room->setPendingRequest(c.code);
    hh.room->OnAnswerTimeout();
    EXPECT_EQ(hh.room->PendingCode(), 0);
    EXPECT_EQ(hh.log(), c.expected) << c.code;
  }
}

TEST_F(RoomTest, AccountAnswers) {
  struct Case {
    uint8_t created, taken;
    int expected;
  } cases[] = {{1, 1, 1}, {0, 1, 1}, {1, 0, 3}, {0, 0, 2}};
  for (auto& c : cases) {
    RoomHarness hh;
    hh.room->setAccountMode(1);
    // Account mode sets pending code 3 by itself.
    EXPECT_EQ(hh.room->PendingCode(), 3);
    RoomAccountAnswer a;
    std::memset(&a, 0, sizeof a);
    a.h.id = ROOM_ACCOUNT_ANSWER;
    a.created = c.created;
    a.nameTaken = c.taken;
    hh.feed(a);
    EXPECT_EQ(hh.room->PendingCode(), 0);
    EXPECT_EQ(hh.log(), Log{"account UM_ACCOUNT_ANSWER " + std::to_string(c.expected)});
  }
}

TEST_F(RoomTest, WelcomeAndNotice) {
  h.feed(Welcome(12, 1710.5f, 0));
  EXPECT_EQ(room().myUserId(), 12);
  // The welcome gives the own user id, rating 1710.5 and seat 255.
  EXPECT_EQ(room().self().seat, 255);
  EXPECT_FLOAT_EQ(room().self().rating, 1710.5f);
  EXPECT_EQ(room().serverVip(), 0);

  // A notice without terminator is cut to 79 characters.
  Bytes notice(32 + 200, 'x');
  NetHeader hd{};
  hd.id = ROOM_NOTICE;
  // The header is copied over the first bytes only, so the rest of the 232 bytes are unterminated
  // x's.
  std::memcpy(notice.data(), &hd, sizeof hd);
  h.feedBytes(notice);
  std::string line;
  ASSERT_TRUE(room().takeChatLine(line));
  EXPECT_EQ(line, std::string(79, 'x'));
  EXPECT_EQ(h.log(), (Log{"main UM_SERVER_WELCOME 0", "main UM_CHAT_LINE 0"}));
}

// Lines that arrive before the window reads the first are all kept, in order;
// a flood keeps only the newest lines.
TEST_F(RoomTest, ChatLinesQueueUntilTaken) {
  h.enterRoom(7, 2, 1, {{8, "Bob"}});
  h.feed(Chat("Bob: one"));
  h.feed(Chat("Bob: two"));
  std::string line;
  ASSERT_TRUE(room().takeChatLine(line));
  EXPECT_EQ(line, "Bob: one");
  ASSERT_TRUE(room().takeChatLine(line));
  EXPECT_EQ(line, "Bob: two");
  EXPECT_FALSE(room().takeChatLine(line));

  // Five lines past the cap push out the five oldest, 0 to 4; the queue then yields
  // kChatLineQueueMax lines from Bob: 5 upward.
  for (size_t i = 0; i < kChatLineQueueMax + 5; ++i) h.feed(Chat(("Bob: " + std::to_string(i)).c_str()));
  size_t n = 0;
  std::string first;
  while (room().takeChatLine(line)) {
    if (n++ == 0) first = line;
  }
  EXPECT_EQ(n, kChatLineQueueMax);
  EXPECT_EQ(first, "Bob: 5");
  EXPECT_EQ(line, "Bob: " + std::to_string(kChatLineQueueMax + 4));
}

TEST_F(RoomTest, SittingAloneInPracticeRoomStartsPracticeBeforeGameStarted) {
  // Mode 0 makes this a practice room, and the own sit echo answers the request for table 4, seat
  // 1.
  h.enterRoom(7, 2, 0, {{8, "Bob"}});
  room().setVariant(3);
  room().sendSit(4, 1);
  h.clearLog();
  h.openInvite();
  h.feed(Action(ACTION_SIT, 7, 4, 1));
  // The game setup goes out first, then the invite prompt closes, and the started and
  // players-changed messages follow.
  EXPECT_EQ(h.log(), (Log{"GAME SETUP 1", "invite UM_INVITE_CLOSE 0", "main UM_GAME_STARTED 0",
                          "main UM_PLAYERS_CHANGED 1"}));
  EXPECT_EQ(room().place(), PLACE_PRACTICE);
  EXPECT_TRUE(room().practice());
  GameSetup s = As<GameSetup>(h.gameRecords.at(0));
  EXPECT_EQ(s.variant, 3);
  // Practice fills both seats with the own record.
  EXPECT_STREQ(s.seats[0].name, "Me");
  EXPECT_STREQ(s.seats[1].name, "Me");
  EXPECT_EQ(s.resultId, 3903);
  EXPECT_EQ(s.option[0], 1);

  // Chat during practice is ignored; leaving goes back to the room.
  h.clearLog();
  h.feed(Chat("Bob: hi"));
  EXPECT_TRUE(h.log().empty());
  room().leaveTable(1);
  // Leaving posts GAME SETUP -1 before the room messages.
  EXPECT_EQ(h.log(), (Log{"GAME SETUP -1", "main UM_LEFT_TABLE 0", "main UM_PLAYERS_CHANGED 0"}));
  EXPECT_EQ(room().place(), PLACE_ROOM);
}

// The echo seats the own user at table 5 though table 4 was asked for; he is recorded there, but
// no practice starts.
TEST_F(RoomTest, SeatEchoAtAnotherTableStartsNothing) {
  h.enterRoom(7, 2, 0, {});
  room().sendSit(4, 0);
  h.clearLog();
  h.feed(Action(ACTION_SIT, 7, 5, 0));
  EXPECT_EQ(room().myTable(), 5);
  EXPECT_EQ(room().place(), PLACE_ROOM);
  EXPECT_EQ(h.log(), Log{"main UM_PLAYERS_CHANGED 0"});
}

TEST_F(RoomTest, InvitationFlow) {
  h.enterRoom(7, 2, 0, {{8, "Bob"}});
  h.feed(Action(ACTION_SIT, 8, 4, 0));
  room().sendSit(4, 1);
  h.clearLog();
  h.feed(Action(ACTION_SIT, 7, 4, 1));
  // Sitting down beside Bob, who was already at table 4, asks the game window for attention and
  // reports the opponent.
  EXPECT_EQ(h.log(), (Log{"game UM_GAME_ATTENTION 0", "main UM_OPPONENT_ARRIVED 0", "main UM_PLAYERS_CHANGED 0"}));
  EXPECT_TRUE(room().opponentPresent());
  EXPECT_EQ(room().opponentId(), 8);
  EXPECT_STREQ(room().opponentRecord().name, "Bob");

  // The opponent stands: the prompt is closed and the flag drops.
  h.openInvite();
  h.clearLog();
  h.feed(Action(ACTION_STAND, 8));
  EXPECT_FALSE(room().opponentPresent());
  EXPECT_EQ(h.log(), (Log{"invite UM_INVITE_CLOSE 0", "main UM_PLAYERS_CHANGED 0"}));

  // He sits again (not through our request) and declares ready.
  h.feed(Action(ACTION_SIT, 8, 4, 0));
  h.clearLog();
  h.feed(Action(ACTION_READY, 8, 4));
  // The mark lands in ready[0] of table(5), which is table index 4.
  EXPECT_EQ(room().table(5).ready[0], 1);
  EXPECT_EQ(h.log(), (Log{"main UM_OPPONENT_HAND_UP 0", "invite UM_INVITE_CLOSE 0", "game UM_GAME_ATTENTION 0",
                          "main UM_OPPONENT_READY 0", "main UM_PLAYERS_CHANGED 0"}));

  // With invitations refused only the hand-up remains.
  room().setRefuseInvites(1);
  h.clearLog();
  h.feed(Action(ACTION_READY, 8, 4));
  EXPECT_EQ(h.log(), (Log{"main UM_OPPONENT_HAND_UP 0", "main UM_PLAYERS_CHANGED 0"}));
}

TEST_F(RoomTest, ABlockedPlayersChatLinesAndInvitationsAreHidden) {
  WirePlayer bob{8, "Bob"}, carol{9, "Carol"};
  bob.accountId = 800;
  carol.accountId = 900;
  h.enterRoom(7, 2, 0, {bob, carol});
  // Blocking goes by account, 800 here, so Bob's lines drop while the own user's and a stranger's
  // lines still come through.
  room().blocks().Set(800, "Bob", true, 100);
  auto chatFrom = [](int32_t user, const char* text) {
    RoomChat c = Chat(text);
    c.h.userId = user;
    return c;
  };
  h.clearLog();
  h.feed(chatFrom(8, "Bob: hello"));
  h.feed(chatFrom(9, "Carol: hi"));
  h.feed(chatFrom(7, "Me: hey"));
  h.feed(chatFrom(55, "Nobody: from a stranger"));  // not in the room: shown as before
  std::vector<std::string> lines;
  for (std::string line; room().takeChatLine(line);) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"Carol: hi", "Me: hey", "Nobody: from a stranger"}));

  // Bob sits down at the player's table and declares ready: a hand-up, no
  // invitation.
  room().sendSit(4, 1);
  h.feed(Action(ACTION_SIT, 7, 4, 1));
  h.feed(Action(ACTION_SIT, 8, 4, 0));
  // Here the own user sat first and Bob joined after, and no opponent is reported.
  ASSERT_FALSE(room().opponentPresent());
  h.openInvite();
  h.clearLog();
  h.feed(Action(ACTION_READY, 8, 4));
  EXPECT_TRUE(h.logged("main UM_OPPONENT_HAND_UP 0"));
  EXPECT_FALSE(h.logged("main UM_OPPONENT_READY 0"));
  EXPECT_FALSE(h.logged("game UM_GAME_ATTENTION 0"));
  EXPECT_FALSE(h.logged("invite UM_INVITE_CLOSE 0"));

  // Unblocked, the same hand-up is an invitation again.
  room().blocks().Set(800, "Bob", false, 100);
  h.clearLog();
  h.feed(Action(ACTION_READY, 8, 4));
  EXPECT_TRUE(h.logged("main UM_OPPONENT_READY 0"));
}

TEST_F(RoomTest, GameStartSendsNetworkedSetupThenPosts) {
  h.enterRoom(7, 2, 1, {{8, "Bob", 1600}});
  h.feed(Action(ACTION_SIT, 8, 2, 0));
  h.feed(Action(ACTION_SIT, 7, 2, 1));
  h.clearLog();
  // GameStart gives 99 as the setup header's user and 8 as the designated player. Seats follow
  // table order: Bob at seat 0, the own user at seat 1.
  h.feed(GameStart(99, 8));
  // The players-changed message comes before the setup, and the player list shrinks to the table's
  // two.
  EXPECT_EQ(h.log(), (Log{"main UM_PLAYERS_CHANGED 1", "GAME SETUP 2", "main UM_GAME_STARTED 0"}));
  GameSetup s = As<GameSetup>(h.gameRecords.at(0));
  EXPECT_EQ(s.h.userId, 99);
  EXPECT_EQ(s.ownUserId, 7);
  EXPECT_EQ(s.designated, 8);
  EXPECT_EQ(s.seats[0].userId, 8);
  EXPECT_EQ(s.seats[1].userId, 7);
  EXPECT_EQ(room().place(), PLACE_GAME);
  EXPECT_EQ(room().playerCount(), 2);

  // A watched table's game: seats of the watched table, an empty one absent.
  RoomHarness w;
  w.enterRoom(7, 2, 1, {{8, "Bob"}});
  w.room->setWatchAllowed(1);
  w.feed(Action(ACTION_SIT, 8, 6, 1));
  w.room->watchTable(6);
  w.clearLog();
  // When watching table 6, the setup lists seat 0 as -1 because it is empty, and Bob in seat 1.
  w.feed(GameStart(1, -1));
  GameSetup ws = As<GameSetup>(w.gameRecords.at(0));
  EXPECT_EQ(ws.seats[0].userId, -1);
  EXPECT_EQ(ws.seats[1].userId, 8);
}

TEST_F(RoomTest, GameResultRowsAndStatistics) {
  h.enterRoom(7, 2, 1, {{8, "Bob", 1600}});
  h.feed(Action(ACTION_SIT, 8, 2, 0));
  h.feed(Action(ACTION_SIT, 7, 2, 1));
  h.feed(GameStart(1, 8));
  h.clearLog();
  // Result rows give user, rating change and outcome. User 42 is not in the room and gets no row,
  // and 255 marks Bob's loss.
  h.feed(Result({{7, 12.5f, 1}, {42, 3, 0}, {8, -12.5f, 255}}, 1.5f));
  EXPECT_EQ(h.log(), (Log{"GAME SETUP -1", "main UM_PLAYERS_CHANGED 1", "main UM_PLAYERS_CHANGED 1",
                          "main UM_GAME_RESULT 0"}));
  auto rows = room().lastResult();
  ASSERT_EQ(rows.size(), 2u);  // user 42 is not in the room
  EXPECT_STREQ(rows[0].name, "Me");
  EXPECT_EQ(rows[1].outcome, 255);
  EXPECT_FLOAT_EQ(room().resultFactor(), 1.5f);
  // The own rating is 1500 + 12.5 = 1512.5; wins and losses are counted from the result.
  EXPECT_FLOAT_EQ(room().self().rating, 1512.5f);
  EXPECT_EQ(room().self().wins, 1);  // the snapshot gave 0
  EXPECT_EQ(room().playerById(8).losses, 1);
  EXPECT_EQ(room().place(), PLACE_GAME);  // a result does not move the player
}

TEST_F(RoomTest, TournamentLossLeavesStandsAndEliminates) {
  h.enterRoom(7, 2, 1, {{8, "Bob"}, {9, "Cid"}, {10, "Dan"}}, {}, 0x17161514);
  // Four players sit at tables 0 and 1 in a tournament room, and the own user loses with outcome
  // 255.
  room().seat(7, 0, 0, 0);
  room().seat(8, 0, 1, 0);
  room().seat(9, 1, 0, 0);
  room().seat(10, 1, 1, 0);
  h.feed(GameStart(1, 8));
  room().setTableFlag(0, 1);
  h.clearLog();
  h.feed(Result({{7, -5, 255}, {8, 5, 1}}));
  Log log = h.log();
  // A loss sends a leave and action 3 before the status message; only the first four entries are
  // compared.
  Log expected = {"GAME SETUP -1", "SEND LEAVE 0", "SEND ACTION 3", "main UM_TOURNAMENT_STATUS 0"};
  ASSERT_GE(log.size(), expected.size());
  EXPECT_EQ(Log(log.begin(), log.begin() + 4), expected);
  EXPECT_EQ(room().tournamentStatus(), TOURNAMENT_ELIMINATED);
  EXPECT_EQ(room().myTable(), -1);
  EXPECT_EQ(room().mySeat(), -1);
}

TEST_F(RoomTest, LostConnection) {
  h.enterRoom(7, 2, 1, {{8, "Bob"}});
  room().OnConnectionLost();  // not the game server's connection: nothing
  EXPECT_TRUE(h.log().empty());
  room().markGameServerConnection();
  room().OnConnectionLost();
  // Losing the game-server connection resets the place, room number and players, and clears the
  // flags checked below.
  EXPECT_EQ(h.log(), (Log{"GAME SETUP -1", "main UM_CONNECTION_LOST 0"}));
  EXPECT_EQ(room().place(), PLACE_OUTSIDE);
  EXPECT_EQ(room().roomNumber(), -1);
  EXPECT_EQ(room().playerCount(), 0);
  EXPECT_FALSE(room().gameServer());
  EXPECT_FALSE(room().inRoom());
}

TEST_F(RoomTest, LeaveAndDroppedPostPlayerLeft) {
  h.enterRoom(7, 2, 1, {{8, "Bob"}});
  h.feed(Action(ACTION_LEAVE_ROOM, 8));
  h.feed(Action(ACTION_DROPPED, 7));
  h.feed(Action(4, 8));  // unknown code
  // Both leaving and being dropped post UM_PLAYER_LEFT with the user id as its argument.
  EXPECT_EQ(h.log(), (Log{"main UM_PLAYER_LEFT 8", "main UM_PLAYER_LEFT 7"}));
}

TEST_F(RoomTest, SnapshotAsksChatModelForFriendPictures) {
  FakeChat chat;
  SetChatLink(&chat);
  h.enterRoom(7, 2, 1, {});
  SetChatLink(nullptr);
  // Entering a room with a snapshot ends with a request for friend pictures.
  EXPECT_EQ(chat.calls.back(), "avatars");
}

}  // namespace
}  // namespace zanvo::test
