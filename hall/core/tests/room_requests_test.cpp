// The requests the facade sends and the checks each makes first.
#include "session_test_util.h"
#include "zanvo/platform/message_box.h"

namespace zanvo::test {
namespace {

using Log = std::vector<std::string>;

TEST_F(RoomTest, LoginRecordAndGuestRules) {
  struct Case {
    bool guest;
    const char* name;
    const char* password;
    const char* sentUser;
    const char* sentPassword;
    bool guestAfter;
  } cases[] = {
      {false, "G", "x", "G", "x", true},
      {false, "", "x", "", "x", true},
      {false, "alice-with-a-long-name", "secret", "alice-with-a-lo", "secret", false},
      {true, "alice", "secret", "G", "", true},
  };
  for (auto& c : cases) {
    // A fresh harness for each case keeps the records of one login out of the next, so exactly one
    // server record is expected.
    RoomHarness hh;
    // The guest switch decides what is sent: the guest case sends user "G" with an empty password
    // whatever was typed. A non-guest login named "G" or left empty still ends in guest state.
    hh.room->setGuestLogin(c.guest);
    hh.room->sendLogin(c.name, c.password);
    ASSERT_EQ(hh.serverRecords.size(), 1u);
    RoomLogin r = As<RoomLogin>(hh.serverRecords[0]);
    EXPECT_EQ(r.h.id, ROOM_LOGIN);
    EXPECT_EQ(r.h.size, 64u);
    // The third case shows the user field cut to 15 characters: 22 typed, "alice-with-a-lo" sent.
    EXPECT_STREQ(r.user, c.sentUser) << c.name;
    EXPECT_STREQ(r.password, c.sentPassword) << c.name;
    EXPECT_EQ(hh.room->guest(), c.guestAfter) << c.name;
    // The stored login name is the typed name cut to 15 in every case, the guest one included, so
    // it can differ from the user that was sent.
    EXPECT_EQ(hh.room->loginName(), std::string(c.name).substr(0, 15));
  }
}

TEST_F(RoomTest, CreateAccountRecord) {
  // A 100-character nickname is cut to 63 in the record, while country and head pass through
  // unchanged.
  room().sendCreateAccount("user", "pw", std::string(100, 'n'), 12, 3);
  RoomCreateAccount r = As<RoomCreateAccount>(h.serverRecords.at(0));
  EXPECT_EQ(r.h.size, 172u);
  EXPECT_STREQ(r.user, "user");
  EXPECT_EQ(std::string(r.nickname), std::string(63, 'n'));
  EXPECT_EQ(r.country, 12);
  EXPECT_EQ(r.head, 3);
}

TEST_F(RoomTest, EnterServerCopiesTheLoginRecord) {
  h.feed(LoginOk(7, 507, "Me"));
  // The enter-server record is built from the fed login answer: account 507, icon 7 and nickname
  // "Me". Game number 5 also makes the session latency-sensitive, which the low-speed test relies
  // on.
  room().sendEnterServer(5);
  EXPECT_TRUE(room().latencySensitive());
  RoomEnterServer r = As<RoomEnterServer>(h.serverRecords.at(0));
  EXPECT_EQ(r.h.size, 88u);
  EXPECT_EQ(r.accountId, 507);
  EXPECT_EQ(r.gameNumber, 5);
  EXPECT_EQ(r.icon, 7);
  EXPECT_EQ(r.country, 44);
  EXPECT_EQ(r.echo104, 0x1234);
  EXPECT_STREQ(r.echo60, "echo-text");
  EXPECT_STREQ(r.nickname, "Me");
}

TEST_F(RoomTest, EnterAndLeaveRoom) {
  h.feed(Welcome(7, 1500));
  room().sendEnterRoom(12, 99, 1);  // a seat count from the catalogue is kept in range
  // The catalogue's 99 seats are clamped down to kMaxSeats.
  EXPECT_EQ(room().seatCount(), kMaxSeats);
  RoomAction a = As<RoomAction>(h.serverRecords.at(0));
  EXPECT_EQ(a.code, ACTION_ENTER_ROOM);
  EXPECT_EQ(a.arg, 12);
  h.clearLog();
  room().sendLeaveRoom();
  // Leaving sends two actions in order, code 3 before code 1.
  EXPECT_EQ(h.log(), (Log{"SEND ACTION 3", "SEND ACTION 1"}));
  EXPECT_EQ(As<RoomAction>(h.serverRecords.at(1)).arg, 12);
  // Only the cleanup resets the room number to -1 and the place to outside; sending the leave does
  // not.
  room().leaveRoomCleanup();
  EXPECT_EQ(room().roomNumber(), -1);
  EXPECT_EQ(room().place(), PLACE_OUTSIDE);

  RoomHarness anon;  // no own user id yet: only the stand request
  anon.room->sendLeaveRoom();
  EXPECT_EQ(anon.log(), Log{"SEND ACTION 3"});
}

TEST_F(RoomTest, SitInTournamentRoomSendsNothing) {
  // The last harness argument, absent from the free room below, makes this a tournament room.
  // There a sit sends nothing and leaves the requested table at -1.
  h.enterRoom(7, 2, 1, {}, {}, 0x17161514);
  room().sendSit(3, 1);
  EXPECT_TRUE(h.log().empty());
  EXPECT_EQ(room().requestedTable(), -1);

  RoomHarness free;
  free.enterRoom(7, 2, 1, {});
  free.room->sendSit(3, 1);
  // A sit in a free room first sends code 3, then code 2 with table 3 and seat 1, and remembers
  // table 3 as requested.
  EXPECT_EQ(free.log(), (Log{"SEND ACTION 3", "SEND ACTION 2"}));
  RoomAction sit = As<RoomAction>(free.serverRecords.at(1));
  EXPECT_EQ(sit.arg, 3);
  EXPECT_EQ(sit.seat, 1);
  EXPECT_EQ(free.room->requestedTable(), 3);
}

TEST_F(RoomTest, DeclareReadyAloneByRoomMode) {
  // Plain tables: the ready request goes out.
  h.enterRoom(7, 2, 1, {});
  room().seat(7, 3, 0, 0);
  room().declareReady();
  EXPECT_EQ(h.log(), Log{"SEND ACTION 5"});
  // The ready action carries the table the player sits at, 3 here.
  EXPECT_EQ(As<RoomAction>(h.serverRecords.at(0)).arg, 3);

  // Practice-while-waiting room: a practice game instead.
  RoomHarness p;
  // A third enterRoom argument of 0 instead of 1 selects the practice-while-waiting mode.
  p.enterRoom(7, 2, 0, {});
  p.room->seat(7, 3, 0, 0);
  p.room->declareReady();
  EXPECT_EQ(p.log(), (Log{"GAME SETUP 1", "main UM_GAME_STARTED 0", "main UM_PLAYERS_CHANGED 1"}));

  // Nothing without a seat or when already ready.
  RoomHarness n;
  n.enterRoom(7, 2, 1, {});
  n.room->declareReady();
  // The last seat argument marks the player as already ready, so this second declareReady also
  // stays silent.
  n.room->seat(7, 3, 0, 1);
  n.room->declareReady();
  EXPECT_TRUE(n.log().empty());
}

TEST_F(RoomTest, LowSpeedWarningForLatencySensitiveGame) {
  std::vector<std::string> shown;
  SetMessageBoxHook([&](const std::string& text, const std::string&) { shown.push_back(text); });
  h.enterRoom(7, 2, 1, {});
  room().sendEnterServer(5);
  room().seat(7, 3, 0, 0);
  h.clearLog();
  room().declareReady();  // no samples: average -1, sent
  EXPECT_EQ(h.log(), Log{"SEND ACTION 5"});

  // Each sample is a keep-alive check, then the clock moved by the round trip, then the sample.
  // Round trips of 250, 251 and 252 average to 251.
  for (uint32_t rtt : {250u, 251u, 252u}) {
    room().KeepAliveDue();
    h.tickNow += rtt;
    room().AddLatencySample();
  }
  ASSERT_EQ(room().averageLatency(), 251);
  h.clearLog();
  // With an average of 251 in game 5, the ready request is held back and the warning box shown
  // once.
  room().declareReady();
  EXPECT_TRUE(h.log().empty());
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "Low connection speed, please\nplay in practice mode.");

  room().sendEnterServer(4);  // other games do not care
  h.clearLog();
  room().declareReady();
  EXPECT_EQ(h.log(), Log{"SEND ACTION 5"});
  // The hook is cleared so later tests do not write into this vector.
  SetMessageBoxHook({});
}

TEST_F(RoomTest, LeaveTableModes) {
  h.enterRoom(7, 2, 1, {{8, "Bob"}});
  room().seat(7, 3, 0, 0);
  room().seat(8, 3, 1, 0);
  h.feed(GameStart(1, 8));
  h.clearLog();
  room().leaveTable(1);  // the game has not started at the table: mode 0
  // Flagging table 3 changes the next leave to mode 1.
  room().setTableFlag(3, 1);
  room().leaveTable(1);
  room().setWatchAllowed(1);
  room().watchTable(5);
  room().leaveTable(1);  // watching: -1
  // The leave modes follow the table's state: 0 before the game starts, 1 once the table is
  // flagged, -1 while watching.
  EXPECT_EQ(h.logOf("SEND LEAVE"), (Log{"SEND LEAVE 0", "SEND LEAVE 1", "SEND LEAVE -1"}));
  EXPECT_EQ(As<RoomLeaveTable>(h.serverRecords.back()).watchedTable, -1);

  RoomHarness idle;  // in the room (place 2): nothing
  idle.enterRoom(7, 2, 1, {});
  idle.room->leaveTable(1);
  EXPECT_TRUE(idle.log().empty());
}

TEST_F(RoomTest, LeaveTableWhileWatchingSeatedInTournament) {
  h.enterRoom(7, 2, 1, {{8, "Bob"}}, {}, 0x17161514);
  room().seat(7, 3, 0, 0);
  room().seat(8, 3, 1, 0);
  h.feed(GameStart(1, 8));
  room().setWatchAllowed(1);
  // Watching while seated in a tournament still leaves with mode -1, but the record names the
  // watched table 9 instead of -1.
  room().watchTableSeated(9);
  h.clearLog();
  room().leaveTable(1);
  RoomLeaveTable r = As<RoomLeaveTable>(h.serverRecords.at(0));
  EXPECT_EQ(r.mode, -1);
  EXPECT_EQ(r.watchedTable, 9);
}

TEST_F(RoomTest, WatchNeedsTheGamesPermission) {
  h.enterRoom(7, 2, 1, {});
  room().watchTable(4);
  room().watchTableSeated(4);
  EXPECT_TRUE(h.log().empty());
  room().setWatchAllowed(5);  // any non-zero value allows
  room().watchTable(4);
  // Once allowed, a watch sends code 3 before code 7.
  EXPECT_EQ(h.log(), (Log{"SEND ACTION 3", "SEND ACTION 7"}));
  EXPECT_TRUE(room().watching());
  EXPECT_EQ(room().watchedTable(), 4);
  room().watchTableSeated(6);
  EXPECT_EQ(As<RoomAction>(h.serverRecords.back()).code, ACTION_WATCH_SEATED);
  EXPECT_TRUE(room().watchSeated());
}

TEST_F(RoomTest, ChatRules) {
  // Welcome with vip 0: no room chat.
  h.feed(LoginOk(7, 507, "Fifteen-chars-x"));
  // The third Welcome argument of 0 leaves the player without room chat, so the first line sends
  // nothing.
  h.feed(Welcome(7, 1500, 0));
  room().sendEnterRoom(1, 2, 0);
  h.feed(*Snapshot({{7, "x"}, {8, "Bob"}}));
  h.clearLog();
  room().sendChat("hello");
  EXPECT_TRUE(h.log().empty());

  // At a table the line goes to the opponent, cut to 79 characters.
  h.feed(Action(ACTION_SIT, 8, 2, 1));
  room().sendSit(2, 0);
  h.feed(Action(ACTION_SIT, 7, 2, 0));
  h.feed(GameStart(1, 8));
  room().sendChat(std::string(200, 'a'));
  RoomChat c = As<RoomChat>(h.serverRecords.back());
  EXPECT_EQ(c.scope, 1);
  EXPECT_EQ(c.target, 8);
  // 200 characters come out as 79: the 15-character nickname and ": " take 17, leaving 62 of text.
  // Scope 1 with target 8 addresses the opponent.
  EXPECT_EQ(std::strlen(c.text), 79u);
  EXPECT_EQ(std::string(c.text).substr(0, 17), "Fifteen-chars-x: ");

  // A premium player talks in the room.
  RoomHarness vip;
  vip.enterRoom(7, 2, 1, {});
  vip.room->sendChat("hi all");
  RoomChat rc = As<RoomChat>(vip.serverRecords.at(0));
  EXPECT_EQ(rc.scope, 0);
  EXPECT_EQ(rc.target, -1);
  EXPECT_STREQ(rc.text, "Me: hi all");
}

TEST_F(RoomTest, QuitAndGameRecords) {
  h.enterRoom(7, 2, 1, {});
  // The game folder is created under the harness root before it is named.
  std::filesystem::create_directories(h.root / "Game" / "G");
  room().setGameFolder("G");
  room().saveGameOptions(1, 0, 1, 4, 5, 6, 7);
  GameOptions o = As<GameOptions>(h.gameRecords.at(0));
  EXPECT_EQ(o.h.size, 68u);
  // The third option argument lands in option[2] and the seventh in more[3].
  EXPECT_EQ(o.option[2], 1);
  EXPECT_EQ(o.more[3], 7);
  h.clearLog();
  room().quitServer();
  // Quitting writes game record 4498 first, then sends 3907 to the server.
  EXPECT_EQ(h.log(), (Log{"GAME 4498", "SEND 3907"}));
  EXPECT_TRUE(room().quitting());

  RoomHarness anon;
  anon.room->quitServer();
  // Without a session user, only the game record is written.
  EXPECT_EQ(anon.log(), Log{"GAME 4498"});
}

}  // namespace
}  // namespace zanvo::test
