// The room model's operations: seats, players, sorting, tables, avatars,
// options and latency.
#include <fstream>
#include <sstream>

#include "session_test_util.h"
#include "zanvo/core/session_facade.h"

namespace zanvo::test {
namespace {

// Lists user ids in the room's current order so the sort tests can compare whole sequences.
std::vector<int32_t> Order(CNetRoom& r) {
  std::vector<int32_t> ids;
  for (int i = 0; i < r.playerCount(); ++i) ids.push_back(r.playerAt(i).userId);
  return ids;
}

TEST_F(RoomTest, SeatByteOf255ForOwnUserLeavesHimWithoutSeat) {
  h.enterRoom(7, 2, 1, {{8, "Bob"}});
  h.feed(Action(ACTION_SIT, 7, 4, 1));
  EXPECT_EQ(room().myTable(), 4);
  EXPECT_EQ(room().mySeat(), 1);

  // Seat 255 for the own user drops both myTable and mySeat to -1 rather than seating him.
  h.feed(Action(ACTION_SIT, 7, 12, 255));
  EXPECT_EQ(room().myTable(), -1);
  EXPECT_EQ(room().mySeat(), -1);
  EXPECT_EQ(room().self().table, -1);
  // The player record still follows the server; no table slot is touched.
  EXPECT_EQ(room().playerById(7).table, 12);
  EXPECT_EQ(room().seatHolder(12, 0), -1);
  EXPECT_EQ(room().seatHolder(12, 1), -1);
}

// A hostile server names tables and seats that do not exist; none of them
// may become the player's own table or seat, which later index the tables.
TEST_F(RoomTest, SitRecordsNamingMissingTablesOrSeatsAreRefused) {
  // The seat is a uint8_t, so 200 would read as -56 if taken as signed; both kinds of bad seat
  // must be refused like the out-of-range tables.
  struct Case {
    const char* what;
    int32_t table;
    uint8_t seat;
  } cases[] = {
      {"table past the last", kTableCount, 0},
      {"far table", 1 << 30, 1},
      {"negative table", -5, 0},
      {"seat past the room's two", 3, 2},
      {"seat past every table", 3, 16},
      {"negative seat byte", 3, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh harness per case keeps one refused record from leaking into the next; the enter
    // record seats Bob at table 3, seat 0.
    RoomHarness fresh;
    fresh.enterRoom(7, 2, 0, {{8, "Bob", 1500, 3, 0}});
    // The own request goes out first, so each refused echo answers a real request and still seats
    // nobody.
    fresh.room->sendSit(3, 1);
    fresh.feed(Action(ACTION_SIT, 7, c.table, c.seat));
    EXPECT_EQ(fresh.room->myTable(), -1);
    EXPECT_EQ(fresh.room->mySeat(), -1);
    EXPECT_EQ(fresh.room->self().table, -1);
    EXPECT_EQ(fresh.room->playerById(7).table, -1);
    // The opponent's ready echo reads the own table's slots: no crash, no
    // attention for a table the player does not hold.
    fresh.clearLog();
    fresh.feed(Action(ACTION_READY, 8));
    fresh.sync();
    EXPECT_FALSE(fresh.logged("main UM_OPPONENT_READY 0"));
    // Bob's seat, set by the enter record, survives the bad echo.
    EXPECT_EQ(fresh.room->seatHolder(3, 0), 8);
  }
}

TEST_F(RoomTest, PlayersNamedAtMissingTablesAreSeatedNowhere) {
  // Player fields here are id, name, rating, table and seat. Table 200 is out of range and seat 9
  // at table 4 is past its seats; only Dan's seat 1 is valid.
  h.enterRoom(7, 2, 0, {{8, "Bob", 1500, 200, 0}, {9, "Cid", 1500, 4, 9}, {10, "Dan", 1500, 4, 1}});
  EXPECT_EQ(room().playerById(8).table, -1);
  EXPECT_EQ(room().playerById(9).table, -1);
  EXPECT_EQ(room().playerById(9).seat, kNoSeat);
  EXPECT_EQ(room().seatHolder(4, 1), 10);

  // A joined player who names table -7 is also left without a table.
  PLAYERINFO joined = MakePlayer({11, "Eve", 1500, -7, 0});
  RoomPlayerJoined r{};
  r.h.id = ROOM_PLAYER_JOINED;
  r.h.size = sizeof r;
  PlayerToWire(joined, r.player);
  h.feed(r);
  EXPECT_EQ(room().playerById(11).table, -1);
}

TEST_F(RoomTest, SeatAndStandBookkeeping) {
  h.enterRoom(7, 2, 1, {{8, "Bob"}, {9, "Cid"}});
  h.feed(Action(ACTION_SIT, 8, 3, 0));
  h.feed(Action(ACTION_SIT, 9, 3, 1));
  EXPECT_EQ(room().seatHolder(3, 0), 8);
  EXPECT_EQ(room().seatState(3, 0), 0);
  // seatState reads 0 both for another player's seat and for a seat index past the two the room
  // has.
  EXPECT_EQ(room().seatState(3, 2), 0);  // beyond the seat count
  EXPECT_EQ(room().seatHolder(80, 0), -1);
  EXPECT_EQ(room().seatHolder(-1, 0), -1);
  // Out-of-range numbers from the server are refused whole.
  h.feed(Action(ACTION_SIT, 9, 200, 0));
  EXPECT_EQ(room().playerById(9).table, 3);
  EXPECT_EQ(room().seatHolder(3, 1), 9);

  h.feed(Action(ACTION_STAND, 8));
  EXPECT_EQ(room().seatHolder(3, 0), -1);
  // table() takes 1-based numbers, so table(4) is index 3, where Bob stood up; his ready mark is
  // back to -1.
  EXPECT_EQ(room().table(4).ready[0], -1);
  EXPECT_EQ(room().playerById(8).table, -1);

  // A player not in the room changes nothing.
  h.feed(Action(ACTION_SIT, 9, 3, 1));
  h.feed(Action(ACTION_STAND, 42));
  EXPECT_EQ(room().seatHolder(3, 1), 9);

  // Own seat: state 3; own stand forgets the seat.
  room().seat(7, 5, 0, 0);
  EXPECT_EQ(room().seatState(5, 0), 3);
  room().stand(7);
  EXPECT_EQ(room().myTable(), -1);
  EXPECT_EQ(room().seatState(5, 0), 1);
}

TEST_F(RoomTest, TableCopiesOutsideTheRangeHaveNoHolder) {
  // Tables 0 and 79 start in play. As 1-based copies they are table(1) and table(80); numbers 0,
  // 81 or below 0 get a blank copy.
  h.enterRoom(7, 2, 1, {}, {0, 79});
  for (int n : {-5, 0, 81}) {
    TableInfo t = room().table(n);
    EXPECT_EQ(t.holder[0], -1) << n;
    EXPECT_EQ(t.holder[1], 0) << n;
    EXPECT_EQ(t.inPlay, 0) << n;
  }
  EXPECT_EQ(room().table(1).inPlay, 1);
  EXPECT_EQ(room().table(80).inPlay, 1);
  EXPECT_EQ(room().table(2).inPlay, 0);
  EXPECT_EQ(room().table(2).holder[0], -1);
}

TEST_F(RoomTest, TableFlagClearsReadyMarks) {
  // Bob's sixth field, 1, is his ready mark at table index 2, read as table(3).
  h.enterRoom(7, 2, 1, {{8, "Bob", 1500, 2, 0, 1}});
  EXPECT_EQ(room().table(3).ready[0], 1);
  room().setTableFlag(2, 9);  // other value: flag unchanged, ready cleared
  EXPECT_EQ(room().table(3).ready[0], -1);
  EXPECT_EQ(room().table(3).inPlay, 0);
  room().setTableFlag(2, 1);
  EXPECT_EQ(room().table(3).inPlay, 1);
  // Index 80 lies past the last table, index 79.
  room().setTableFlag(80, 1);  // ignored
  room().setTableFlag(2, 0);
  EXPECT_EQ(room().table(3).inPlay, 0);
}

TEST_F(RoomTest, SortOrders) {
  // Wins are the tenth field; Carl's rating is 1600 and the rest are 1400.
  h.enterRoom(7, 2, 1,
              {{30, "dora", 1400, -1, 255, 255, 0, 0, 0, 3},
               {20, "Carl", 1600, -1, 255, 255, 0, 0, 0, 1},
               {40, "bea", 1400, -1, 255, 255, 0, 0, 0, 9},
               {10, "Abe", 1400, -1, 255, 255, 0, 0, 0, 1}});
  // The snapshot ends sorted by rating, highest first; equal ratings come out
  // in reverse of their user-id order.
  EXPECT_EQ(Order(room()), (std::vector<int32_t>{7, 20, 40, 30, 10}));

  // Cases run in order on the same list, so each sort starts from the order the one before left.
  // Mode 1 descending from 7, 10, 20, 30, 40 puts Carl first, then the 1400s 10, 30, 40 reversed
  // to 40, 30, 10. Ascending keeps that tie order and puts Carl last. The own player 7 stays first
  // in every case.
  struct Case {
    int mode;
    bool descending;
    std::vector<int32_t> order;
  } cases[] = {
      {0, true, {7, 10, 20, 30, 40}},   // descending is ignored in mode 0
      {1, true, {7, 20, 40, 30, 10}},   // equal ratings: reverse of the order before
      {1, false, {7, 40, 30, 10, 20}},  // ... and kept order ascending
      {2, false, {7, 10, 20, 40, 30}},  // byte-wise: capitals first
      {3, true, {7, 40, 30, 20, 10}},   // wins 9, 3, 1, 1
      {9, false, {7, 40, 30, 20, 10}},  // unknown mode: unchanged
  };
  for (auto& c : cases) {
    room().sortPlayers(c.mode, c.descending);
    EXPECT_EQ(Order(room()), c.order) << "mode " << c.mode << " desc " << c.descending;
  }
}

TEST_F(RoomTest, SnapshotOwnRecordAndLimits) {
  // Picture indexes below 20 count as built-in for the checks below.
  room().setBuiltinIconCount(20);
  h.feed(LoginOk(7, 507, "Me"));
  h.feed(Welcome(7, 1500));
  // LoginOk gives user 7, account 507 and the nickname Me; entering is requested before the
  // snapshot arrives.
  room().sendEnterRoom(1, 2, 1);

  // A built-in picture in the first record is replaced by the login icon.
  h.feed(*Snapshot({{7, "other", 1300, -1, 255, 255, 507, 0, 3}}));
  PLAYERINFO own = room().playerAt(0);
  // The name comes from the login, and the rating of 1300 comes from the snapshot rather than the
  // Welcome's 1500.
  EXPECT_STREQ(own.name, "Me");
  EXPECT_EQ(own.icon, 7);
  EXPECT_EQ(own.shownIcon, 7);
  EXPECT_EQ(own.country, 44);
  EXPECT_FLOAT_EQ(room().self().rating, 1300);

  // A downloaded picture (index >= built-in count) is kept.
  h.feed(*Snapshot({{7, "other", 1300, -1, 255, 255, 507, 0, 25}}));
  EXPECT_EQ(room().playerAt(0).shownIcon, 25);
  EXPECT_EQ(room().playerAt(0).icon, 7);

  // More than 200 claimed: read up to 200. None: flags and hours still apply.
  auto big = Snapshot({{7, "Me"}});
  big->count = 5000;
  h.feed(*big);
  EXPECT_EQ(room().playerCount(), 200);
  // Table index 5 in play appears as table(6); with the flags value given, the room reports
  // tournament mode.
  h.feed(*Snapshot({}, {5}, 0x17161514));
  EXPECT_EQ(room().playerCount(), 0);
  EXPECT_EQ(room().table(6).inPlay, 1);
  EXPECT_TRUE(room().tournamentRoom());
  EXPECT_TRUE(h.logged("main UM_ROOM_ENTERED 0"));
}

TEST_F(RoomTest, ShortRecordsAreDropped) {
  h.enterRoom(7, 2, 1, {{8, "Bob"}});
  auto snap = Snapshot({});
  Bytes cut = ToBytes(*snap);
  // Each record is fed shorter than its type needs: a snapshot cut to 1000 bytes, an action cut to
  // 40, and ten stray bytes. The room and the log stay unchanged.
  cut.resize(1000);
  h.feedBytes(cut);
  Bytes action = ToBytes(Action(ACTION_SIT, 8, 1, 0));
  action.resize(40);
  h.feedBytes(action);
  Bytes tiny(10, 0xff);
  h.feedBytes(tiny);
  EXPECT_EQ(room().playerCount(), 2);
  EXPECT_EQ(room().playerById(8).table, -1);
  EXPECT_TRUE(h.log().empty());
}

TEST_F(RoomTest, RemovedPlayerLeavesTheTableList) {
  h.enterRoom(7, 2, 1, {{8, "Bob"}});
  h.feed(Action(ACTION_SIT, 7, 0, 0));
  h.feed(Action(ACTION_SIT, 8, 0, 1));
  h.feed(GameStart(8, 7));
  ASSERT_EQ(room().playerCount(), 2);  // the table list while in a game
  // Removing Bob drops him from the list and frees table 0, seat 1. playerAt past the end then
  // returns a blank record with id -1, and one entry remains in the icon cache.
  room().removePlayer(8);
  EXPECT_EQ(room().playerCount(), 1);
  EXPECT_EQ(room().playerAt(1).userId, -1);
  EXPECT_EQ(room().seatHolder(0, 1), -1);
  EXPECT_EQ(room().iconCacheSize(), 1u);
}

TEST_F(RoomTest, ClassifySeatClick) {
  room().setWatchAllowed(1);
  struct Case {
    int mode;
    bool inPlay;
    bool watch;
    std::vector<int32_t> holders;  // seat 0, seat 1 of table 0
    int clickSeat;
    int expected;
  } cases[] = {
      {1, false, true, {-1, -1}, 0, SEAT_CLICK_TAKE},
      {1, false, true, {8, -1}, 0, SEAT_CLICK_NOTHING},
      {1, true, true, {8, 9}, 1, SEAT_CLICK_WATCH},
      {1, true, false, {8, -1}, 1, SEAT_CLICK_TAKE},
      {1, false, true, {7, -1}, 0, SEAT_CLICK_OWN},
      {0, false, true, {-1, -1}, 1, SEAT_CLICK_TAKE},
      {0, false, true, {8, -1}, 1, SEAT_CLICK_TAKE},
      {0, false, true, {8, 9}, 1, SEAT_CLICK_NOTHING},
      {0, true, true, {8, 9}, 0, SEAT_CLICK_WATCH},
      {0, true, true, {8, -1}, 1, SEAT_CLICK_TAKE},
  };
  // In both modes a free seat is taken, also at a table in play. An occupied seat gives watching
  // when the table is in play and watching is allowed, and nothing at an idle table. The own seat
  // gives OWN.
  for (auto& c : cases) {
    RoomHarness hh;
    hh.enterRoom(7, 2, c.mode, {{8, "Bob"}, {9, "Cid"}}, c.inPlay ? std::vector<int>{0} : std::vector<int>{});
    hh.room->setWatchAllowed(c.watch);
    for (int s = 0; s < 2; ++s)
      if (c.holders[s] != -1) hh.room->seat(c.holders[s], 0, s, 0);
    EXPECT_EQ(hh.room->classifySeatClick(0, c.clickSeat), c.expected)
        << "mode " << c.mode << " inPlay " << c.inPlay << " seat " << c.clickSeat;
  }
}

// The own user sits at table 2 while table 0, full and in play, is clicked in a tournament room;
// this gives its own watch result instead of plain WATCH.
TEST_F(RoomTest, ClassifySeatClickInTournamentWhileSeated) {
  h.enterRoom(7, 2, 1, {{8, "Bob"}, {9, "Cid"}}, {}, 0x17161514);
  room().setWatchAllowed(1);
  room().seat(7, 2, 0, 0);
  room().seat(8, 0, 0, 0);
  room().seat(9, 0, 1, 0);
  room().setTableFlag(0, 1);
  EXPECT_EQ(room().classifySeatClick(0, 0), SEAT_CLICK_WATCH_SEATED);
}

TEST_F(RoomTest, AvatarQueueAndDownloads) {
  room().setBuiltinIconCount(20);
  h.enterRoom(7, 2, 1, {});
  Bytes joined(sizeof(RoomPlayerJoined), 0);
  auto join = [&](const WirePlayer& w) {
    RoomPlayerJoined r;
    std::memset(&r, 0, sizeof r);
    r.h.id = ROOM_PLAYER_JOINED;
    r.h.size = sizeof r;
    PlayerToWire(MakePlayer(w), r.player);
    h.feed(r);
  };
  // After the seat slots come the account, the eighth field and the icon. Only Vip, with a
  // positive account and 1 there, needs a picture. Neg's negative account becomes 0 and Plain has
  // 0 there, so the queue holds one entry, while each join still posts UM_PLAYERS_CHANGED.
  join({8, "Vip", 1500, -1, 255, 255, 800, 1, 2});
  join({9, "Neg", 1500, -1, 255, 255, -4, 1, 2});  // negative account: stored as 0, no picture
  join({10, "Plain", 1500, -1, 255, 255, 900, 0, 2});
  EXPECT_EQ(room().playerById(9).accountId, 0);
  EXPECT_EQ(room().avatarQueueSize(), 1u);
  EXPECT_EQ(h.logOf("main UM_PLAYERS_CHANGED").size(), 3u);

  // Without a loader the request waits; with one it goes out, one at a time.
  room().PumpAvatarDownloads();
  EXPECT_EQ(room().avatarQueueSize(), 1u);
  std::vector<PlayerIcon> started;
  room().setAvatarDownloadHook([&](PlayerIcon p) { started.push_back(p); });
  room().queueAvatar(2, 77);
  room().PumpAvatarDownloads();
  // The second pump starts nothing because the first download is still running.
  room().PumpAvatarDownloads();
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].kind, 1);
  EXPECT_EQ(started[0].accountId, 800);
  EXPECT_TRUE(room().avatarDownloadInProgress());

  // iconLoaded ends the running download and shows index 31 for account 800; the next pump takes
  // the queued kind-2 entry.
  room().iconLoaded(800, 31);
  EXPECT_FALSE(room().avatarDownloadInProgress());
  EXPECT_EQ(room().playerById(8).shownIcon, 31);
  room().PumpAvatarDownloads();
  ASSERT_EQ(started.size(), 2u);
  EXPECT_EQ(started[1].kind, 2);

  // The empty queue yields {0, -1} and leaves no download running.
  room().avatarDownloadDone();
  EXPECT_EQ(room().takeAvatar().accountId, -1);
  room().PumpAvatarDownloads();
  EXPECT_FALSE(room().avatarDownloadInProgress());

  // shiftIcons(25) moves Vip's downloaded index 31 down to 30 and leaves Plain's built-in 2.
  room().shiftIcons(25);
  EXPECT_EQ(room().playerById(8).shownIcon, 30);
  EXPECT_EQ(room().playerById(10).shownIcon, 2);
}

// A server repeating join records cannot grow the room's lists: a player
// joins once, his picture is asked for once, and the lists have a ceiling.
TEST_F(RoomTest, RepeatedJoinsAreOnePlayerAndTheListsAreBounded) {
  h.enterRoom(7, 2, 1, {});
  auto join = [&](int32_t id, float rating, int32_t account) {
    RoomPlayerJoined r{};
    r.h.id = ROOM_PLAYER_JOINED;
    r.h.size = sizeof r;
    PlayerToWire(MakePlayer({id, "Vip", rating, -1, 255, 255, account, 1, 2}), r.player);
    h.feed(r);
  };
  // Fifty joins of user 8 with ratings 1500..1549 leave one entry for him with the last rating,
  // and his picture is queued once.
  for (int i = 0; i < 50; ++i) join(8, 1500.0f + static_cast<float>(i), 800);
  EXPECT_EQ(room().playerCount(), 2);
  EXPECT_FLOAT_EQ(room().playerById(8).rating, 1549.0f);  // the latest record
  EXPECT_EQ(room().avatarQueueSize(), 1u);

  // Joins new ids until the list would pass its cap by ten; the count stops at kRoomPlayersMax, so
  // the id check is what ends the loop.
  for (int32_t id = 100; room().playerCount() < static_cast<int>(kRoomPlayersMax) + 10; ++id) {
    join(id, 1500.0f, id);
    if (id > 100 + static_cast<int32_t>(kRoomPlayersMax) + 10) break;
  }
  EXPECT_EQ(room().playerCount(), static_cast<int>(kRoomPlayersMax));
  EXPECT_EQ(room().avatarQueueSize(), kAvatarQueueMax);
}

TEST_F(RoomTest, SnapshotUsesCachedDownloadedPictures) {
  room().setBuiltinIconCount(20);
  h.enterRoom(7, 2, 1, {{8, "Vip", 1500, 0, 0, 255, 800, 1, 2}, {9, "Vip2", 1500, 0, 1, 255, 900, 1, 2}});
  // Account 800's picture is loaded as index 33 before the game starts, and the two takeAvatar
  // calls empty the queue.
  room().iconLoaded(800, 33);
  h.feed(Action(ACTION_SIT, 7, 1, 0));
  h.feed(GameStart(7, 7));  // the cache is taken at game start
  room().takeAvatar();
  room().takeAvatar();
  h.feed(*Snapshot({{7, "Me", 1500, -1, 255, 255, 507},
                    {8, "Vip", 1500, -1, 255, 255, 800, 1, 2},
                    {9, "Vip2", 1500, -1, 255, 255, 900, 1, 2}}));
  // The snapshot reuses the cached 33 for account 800. Account 900 had no loaded picture, so it
  // keeps icon 2 and is queued again.
  EXPECT_EQ(room().playerById(8).shownIcon, 33);
  EXPECT_EQ(room().playerById(9).shownIcon, 2);
  ASSERT_EQ(room().avatarQueueSize(), 1u);
  EXPECT_EQ(room().takeAvatar().accountId, 900);
}

TEST_F(RoomTest, LatencyAverage) {
  EXPECT_EQ(room().averageLatency(), -1);
  h.enterRoom(7, 2, 1, {});
  for (uint32_t rtt : {100u, 200u, 201u}) {
    // Each step makes a keep-alive due after 5000 ticks, then advances by rtt before the sample.
    // The samples are 100, 200 and 201, and 501 / 3 = 167 in integer division.
    h.tickNow += 5000;
    ASSERT_TRUE(room().KeepAliveDue());
    h.tickNow += rtt;
    room().AddLatencySample();
  }
  EXPECT_EQ(room().averageLatency(), 167);
  for (int i = 0; i < 20; ++i) room().latencySample();
  // However many samples arrive, the count stops at 10.
  EXPECT_EQ(room().LatencySampleCount(), 10);
  room().resetLatency();
  EXPECT_EQ(room().averageLatency(), -1);

  // No keep-alive outside a room or when the game turned it off.
  room().setKeepAlive(2);
  // Keep-alive 2 turns it off and 1 turns it back on; clearRoom leaves the room, which also stops
  // it.
  EXPECT_FALSE(room().KeepAliveDue());
  room().setKeepAlive(1);
  EXPECT_TRUE(room().KeepAliveDue());
  room().clearRoom();
  EXPECT_FALSE(room().KeepAliveDue());
}

TEST_F(RoomTest, RecentLatencyFollowsEveryAnswerWhereTheAverageKeepsTheFirst) {
  h.enterRoom(7, 2, 1, {});
  EXPECT_EQ(room().recentLatency(), -1);
  auto answer = [&](uint32_t rtt) {
    h.tickNow += 5000;
    ASSERT_TRUE(room().KeepAliveDue());
    h.tickNow += rtt;
    room().AddLatencySample();
  };
  answer(80);
  EXPECT_EQ(room().recentLatency(), 80);
  for (int i = 0; i < 9; ++i) answer(80);
  // The average uses only the first ten samples, so it stays 80; the recent figure moves toward
  // 400 and ends within 10 of it.
  for (int i = 0; i < 20; ++i) answer(400);  // the line got slow after the first ten
  EXPECT_EQ(room().averageLatency(), 80);
  EXPECT_GT(room().recentLatency(), 390);
  EXPECT_LE(room().recentLatency(), 400);
  room().resetLatency();
  EXPECT_EQ(room().recentLatency(), -1);
}

TEST_F(RoomTest, RoundTripRecordsAreCheckedBeforeTheyAreKept) {
  h.enterRoom(7, 2, 1, {{8, "Bob"}});
  // Builds a ROOM_LAG record for the given entries and claimed count, then cuts the bytes to
  // RoomLagSize(entries) minus cut, with h.size set to that length.
  auto lag = [](std::vector<RoomLagEntry> entries, int32_t count, size_t cut = 0) {
    RoomLag r{};
    r.h.id = ROOM_LAG;
    r.count = count;
    for (size_t i = 0; i < entries.size(); ++i) r.entries[i] = entries[i];
    size_t length = RoomLagSize(static_cast<int>(entries.size())) - cut;
    r.h.size = static_cast<uint32_t>(length);
    Bytes b = ToBytes(r);
    b.resize(length);
    return b;
  };
  // Cases run in order on one room. The first sets Bob to 120 and the own user to 30. Each
  // malformed record leaves both figures: a count past the bytes, past kLagMaxEntries or negative,
  // or an entry cut by four bytes. A single entry changes only Bob's figure, and 2,000,000,000 is
  // capped at 99999.
  struct Case {
    const char* name;
    Bytes record;
    int bob, own;  // what is known afterwards
  } cases[] = {
      {"two entries", lag({{8, 120}, {7, 30}}, 2), 120, 30},
      {"count beyond the bytes", lag({{8, 999}}, 2), 120, 30},
      {"count beyond the limit", lag({{8, 999}}, kLagMaxEntries + 1), 120, 30},
      {"negative count", lag({{8, 999}}, -1), 120, 30},
      {"cut entry", lag({{8, 999}}, 1, 4), 120, 30},
      {"one entry updates its player only", lag({{8, 75}}, 1), 75, 30},
      {"absurd figure is bounded", lag({{8, 2000000000}}, 1), 99999, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    h.feedBytes(c.record);
    EXPECT_EQ(room().roundTripOf(8), c.bob);
    EXPECT_EQ(room().roundTripOf(7), c.own);
  }
  // Users without a figure, and everyone after clearRoom, read -1.
  EXPECT_EQ(room().roundTripOf(99), -1);
  EXPECT_TRUE(h.logged("main UM_PLAYERS_CHANGED 0"));
  room().clearRoom();
  EXPECT_EQ(room().roundTripOf(8), -1);
}

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST_F(RoomTest, MissingOptionsFileIsRecreatedWithDefaults) {
  std::filesystem::create_directories(h.root / "Game" / "Chess");
  // Game folders live under h.root/Game. Loading with no OpIn.dat there writes one with the
  // defaults, one value per line: options 1 and 2 are 1 and the rest 0.
  ASSERT_TRUE(room().setGameFolder("Chess"));
  room().setChatInGame(1);
  room().loadOptions();
  for (int k = 1; k <= 7; ++k) EXPECT_EQ(room().option(k), k <= 2 ? 1 : 0) << k;
  // Loading clears the chat-in-game setting made just before.
  EXPECT_FALSE(room().chatInGame());
  EXPECT_EQ(ReadFile(h.root / "Game" / "Chess" / "OpIn.dat"), "1\n1\n0\n0\n0\n0\n0\n");

  // Saving writes the seven values in order, the negative one included, and sets chatInGame.
  room().saveOptions(0, 2, 1, 4, 5, 6, -7);
  EXPECT_TRUE(room().chatInGame());
  EXPECT_EQ(ReadFile(h.root / "Game" / "Chess" / "OpIn.dat"), "0\n2\n1\n4\n5\n6\n-7\n");
  room().saveOptions(1, 1, 0, 0, 0, 0, 0);
  room().loadOptions();  // read back what was written
  EXPECT_EQ(room().option(2), 1);

  // A damaged file keeps the defaults from the first bad value on.
  std::ofstream(h.root / "Game" / "Chess" / "OpIn.dat") << "3\n4\nx\n";
  // Reading stops at x: options 1 and 2 take 3 and 4, and option 3 and later keep their defaults.
  room().loadOptions();
  EXPECT_EQ(room().option(1), 3);
  EXPECT_EQ(room().option(2), 4);
  EXPECT_EQ(room().option(3), 0);
}

TEST_F(RoomTest, GameFolderNamesFromOutsideAreChecked) {
  // Empty and dot names, either path separator and a 40-character name are refused, and the folder
  // stays empty.
  for (const char* bad : {"", "..", ".", "a/b", "a\\b", "../x", "0123456789012345678901234567890123456789"})
    EXPECT_FALSE(room().setGameFolder(bad)) << bad;
  EXPECT_EQ(room().gameFolder(), "");
  EXPECT_TRUE(room().setGameFolder("Chess2"));
  room().loadOptions();  // a folder that does not exist: defaults, nothing written
  EXPECT_EQ(room().option(1), 1);
  EXPECT_FALSE(std::filesystem::exists(h.root / "Game" / "Chess2" / "OpIn.dat"));
}

TEST(MessageNames, LookupBothWays) {
  // MessageName maps an id to its name and gives nullptr for an id without one; MessageByName goes
  // the other way and gives 0 for an unknown name.
  EXPECT_STREQ(MessageName(1026), "UM_LOGIN_OK");
  EXPECT_STREQ(MessageName(UM_GAME_WINDOW_LOST), "UM_GAME_WINDOW_LOST");
  EXPECT_STREQ(MessageName(1132), "UM_GAME_ATTENTION");
  EXPECT_EQ(MessageName(1031), nullptr);
  EXPECT_EQ(MessageByName("UM_OPPONENT_HAND_UP"), 1056u);
  EXPECT_EQ(MessageByName("UM_NOPE"), 0u);
}

}  // namespace
}  // namespace zanvo::test
