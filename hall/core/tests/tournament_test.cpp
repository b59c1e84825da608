// Tournament status and clock; "now" is injected through the harness.
#include "session_test_util.h"

namespace zanvo::test {
namespace {

constexpr int32_t Hours(int8_t a, int8_t b, int8_t c, int8_t d) {
  return static_cast<int32_t>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b) << 8 |
                              static_cast<uint8_t>(c) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}
constexpr double kHour = 1.0 / 24;

// Hours packs one start hour per byte, low byte first: Hours(20, 21, 22, 23) is 0x17161514; each
// byte goes through uint8_t so a negative hour cannot spread sign bits, and the top byte is
// shifted as uint32_t to stay clear of signed overflow.
TEST_F(RoomTest, NextStartAfterLastStartOfTheDayIsTomorrow) {
  // Local 12:00; the server's clock says 23:30.
  h.feed(LoginOk(7, 507, "Me", 23, 30, 0));
  room().setTournamentHours(Hours(20, 21, 22, 23));
  EXPECT_TRUE(room().tournamentRoom());
  EXPECT_FALSE(room().noTournament());
  // Times are in days. At 23:30 server time the 23:00 start has passed, so the next is 20:00
  // tomorrow, 20.5 hours away; nextStart is that far past the local clock.
  EXPECT_NEAR(room().nextStart(), h.clockNow + 20.5 * kHour, 1e-9);
  EXPECT_NEAR(room().nextStartServerTime(), 20 * kHour, 1e-9);
  EXPECT_NEAR(room().timeLeft(), 20.5 * kHour, 1e-9);
  EXPECT_EQ(room().tournamentStatus(), 0);
  EXPECT_TRUE(h.log().size() == 1);  // only the login message
}

// Login at 19:00 with the first start at 20:00 leaves exactly one hour on the countdown.
TEST_F(RoomTest, CountdownReachesStartAndChecksIn) {
  h.feed(LoginOk(7, 507, "Me", 19, 0, 0));
  h.clearLog();
  room().setTournamentHours(Hours(20, 21, 22, 23));
  EXPECT_NEAR(room().timeLeft(), 1 * kHour, 1e-9);

  // 65 minutes is 65/1440 of a day, which moves the server clock from 19:00 to 20:05.
  h.clockNow += 65.0 / 1440;  // server 20:05
  EXPECT_NEAR(room().serverTimeOfDay(), 20 * kHour + 5.0 / 1440, 1e-9);
  // The first timeLeft read after the start passed is expected to be 0; after the status turns to
  // check-in, the countdown aims at the 21:00 start, 55 minutes away.
  EXPECT_EQ(room().timeLeft(), 0);
  EXPECT_EQ(room().tournamentStatus(), TOURNAMENT_CHECK_IN);
  EXPECT_TRUE(room().tournamentRunning());
  EXPECT_TRUE(room().TournamentWatchActive());
  EXPECT_NEAR(room().timeLeft(), 55.0 / 1440, 1e-9);  // on to 21:00
  EXPECT_FALSE(h.logOf("main UM_TOURNAMENT_STATUS").empty());
}

TEST_F(RoomTest, CheckInAtLoginTime) {
  struct Case {
    int8_t h, m;
    double advanceDays;
    int32_t hours;
    int status;
  } cases[] = {
      {20, 5, 0, Hours(20, 21, 22, 23), TOURNAMENT_CHECK_IN},   // 5 minutes into check-in
      {20, 15, 0, Hours(20, 21, 22, 23), TOURNAMENT_NONE},      // check-in over
      {23, 55, 25.0 / 1440, Hours(23, 23, 23, 23), TOURNAMENT_NONE},  // the server day rolled over
  };
  // Each case gets a fresh harness so no status carries over. In the last case, login at 23:55
  // plus 25 minutes gives 00:20 on the next server day, well away from the 23:00 starts.
  for (auto& c : cases) {
    RoomHarness hh;
    hh.feed(LoginOk(7, 507, "Me", c.h, c.m, 0));
    hh.clockNow += c.advanceDays;
    hh.room->setTournamentHours(c.hours);
    EXPECT_EQ(hh.room->tournamentStatus(), c.status) << int(c.h) << ":" << int(c.m);
  }
}

TEST_F(RoomTest, FreeSeatingWordLeavesStatus) {
  h.enterRoom(7, 2, 1, {}, {}, Hours(20, 21, 22, 23));
  room().statusUpdate(3);
  // A word of -1 leaves the room out of tournaments, yet the status set by statusUpdate(3)
  // remains.
  room().setTournamentHours(-1);
  EXPECT_EQ(room().tournamentStatus(), TOURNAMENT_ROUND_PASSED);
  EXPECT_FALSE(room().tournamentRoom());
  EXPECT_TRUE(room().noTournament());
  EXPECT_EQ(room().timeLeft(), 0);  // no countdown outside tournament rooms
  EXPECT_EQ(room().tournamentStatus(), TOURNAMENT_ROUND_PASSED);
}

TEST_F(RoomTest, SnapshotWithOnlyThePlayerSeatedMakesHimWinner) {
  h.enterRoom(7, 2, 1, {{8, "Bob"}}, {}, Hours(20, 21, 22, 23));
  // The snapshot seats user 7 at table 4, seat 1, as the two last assertions check, and leaves Bob
  // unseated; the winner is named "Me" even though the snapshot entry carries "srv".
  h.feed(*Snapshot({{7, "srv", 1500, 4, 1, 255, 507}, {8, "Bob"}}, {}, Hours(20, 21, 22, 23)));
  EXPECT_EQ(room().tournamentStatus(), TOURNAMENT_WON);
  EXPECT_EQ(room().winnerName(), "Me");
  EXPECT_EQ(TournamentStatusText(room().tournamentStatus(), room().winnerName()), "Me has won Elite Tournament!");
  EXPECT_EQ(room().myTable(), 4);
  EXPECT_EQ(room().mySeat(), 1);
}

TEST_F(RoomTest, StatusUpdateKinds) {
  struct Seat {
    int32_t user, table, seat;
  };
  struct Case {
    const char* what;
    int kind;
    std::vector<Seat> seats;
    std::vector<int> inPlay;
    // A 0 here also means no UM_TOURNAMENT_STATUS message is expected.
    int status;  // 0: unchanged
  } cases[] = {
      {"snapshot, opponents set", 2, {{7, 0, 0}, {8, 0, 1}}, {}, TOURNAMENT_OPPONENTS_SET},
      {"snapshot, alone while others play", 2, {{7, 1, 0}, {8, 0, 0}, {9, 0, 1}}, {0}, 0},
      {"snapshot, alone, others wait", 2, {{7, 0, 0}, {8, 1, 0}, {9, 1, 1}}, {}, TOURNAMENT_ROUND_PASSED},
      {"snapshot, not seated", 2, {{8, 0, 0}, {9, 0, 1}}, {}, 0},
      {"own win, last table", 3, {{7, 0, 0}}, {}, TOURNAMENT_WON},
      {"own win, more tables", 3, {{7, 0, 0}, {8, 2, 0}}, {}, TOURNAMENT_ROUND_PASSED},
      {"game started, alone", 5, {{7, 0, 0}, {8, 1, 0}, {9, 1, 1}}, {}, TOURNAMENT_ROUND_PASSED},
      {"game started, only one", 5, {{7, 0, 0}}, {}, 0},
      {"player left, only one", 6, {{7, 0, 0}}, {}, TOURNAMENT_WON},
      {"player left, with opponent", 6, {{7, 0, 0}, {8, 0, 1}}, {}, 0},
  };
  for (auto& c : cases) {
    RoomHarness hh;
    hh.enterRoom(7, 2, 1, {{8, "Bob"}, {9, "Cid"}}, {}, Hours(20, 21, 22, 23));
    for (auto& s : c.seats) hh.room->seat(s.user, s.table, s.seat, 0);
    for (int t : c.inPlay) hh.room->setTableFlag(t, 1);
    // statusUpdate(0) settles a baseline status for these seats before the log is cleared, so only
    // what the tested kind changes is counted.
    hh.room->statusUpdate(0);
    hh.clearLog();
    hh.room->statusUpdate(c.kind);
    EXPECT_EQ(hh.room->tournamentStatus(), c.status) << c.what;
    // A status change is expected to log exactly one status message, and no change none.
    EXPECT_EQ(hh.logOf("main UM_TOURNAMENT_STATUS").size(), c.status ? 1u : 0u) << c.what;
  }
}

TEST_F(RoomTest, StandInTournamentRunsChecksEvenForStrangers) {
  h.enterRoom(7, 2, 1, {{8, "Bob"}}, {}, Hours(20, 21, 22, 23));
  room().seat(7, 0, 0, 0);
  h.clearLog();
  // User 7 stays seated at table 0, seat 0 and is the only one seated, so the winner check that
  // still runs makes him the winner.
  room().stand(42);  // not in the room: no seat changes, winner check still runs
  EXPECT_EQ(room().seatHolder(0, 0), 7);
  EXPECT_EQ(room().tournamentStatus(), TOURNAMENT_WON);
  EXPECT_EQ(room().winnerName(), "Me");
}

TEST(TournamentClock, Helpers) {
  // Dates are day counts with the time of day as the fraction; 20/24 is 20:00.
  EXPECT_DOUBLE_EQ(TimeOfDay(45000 + 20.0 / 24), 20.0 / 24);
  // 1e-9 days is under a tenth of a millisecond, so rounding to whole seconds gives 20:00, not
  // 19:59:59.
  EXPECT_DOUBLE_EQ(TimeOfDay(45000 + 20.0 / 24 - 1e-9), 20.0 / 24);  // rounding noise is not a second early
  EXPECT_DOUBLE_EQ(TimeOfDay(45000.75 + 0.4 / 86400), 0.75);          // part seconds are dropped
  // DateOf keeps only the whole day.
  EXPECT_DOUBLE_EQ(DateOf(45000.99), 45000);
  EXPECT_DOUBLE_EQ(EncodeTime(23, 30, 0), 23.5 / 24);
  double now = LocalNowDays();
  EXPECT_GT(now, 19000);  // after 2022
  // Status 0 has no text.
  EXPECT_EQ(TournamentStatusText(0, "x"), "");
  EXPECT_EQ(TournamentStatusText(7, "x"), "You are eliminated from the tournament.");
}

}  // namespace
}  // namespace zanvo::test
