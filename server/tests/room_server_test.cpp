/*
 * Unit tests that drive one RoomServer by hand through OnConnect, OnReceive, OnDisconnect and
 * OnTick, catch everything it sends in a FakeOutbox and read results back from a SQLite
 * AccountStore. Every record a test sends is stamped by the fixture's TokenChain, so it passes the
 * token check. The helpers build the usual path: Login, entry to the server with that login's
 * ticket, entry to a room, then sit and ready in StartGame. The checks right after Login and Join
 * show that the fixture's deferrer finishes a password check before OnReceive returns. The five
 * rooms are indexed by their order in cfg.rooms.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "test_support.h"
#include "zanvo/core/lag_records.h"
#include "zanvo/core/server_entry.h"
#include "zanvo/server/log.h"
#include "zanvo/server/rating.h"
#include "zanvo/server/room_server.h"

using namespace zanvo;
using namespace zanvo::server;
using zanvo::server::test::TempDir;
using Bytes = std::vector<uint8_t>;

using zanvo::server::test::IdOf;

namespace {

// Keeps a byte copy of each record sent, per connection and in sending order. Close is only noted,
// so a test can check which connections the server dropped. RoundTripMs answers -1 for any
// connection not in roundTrips, and the lag test expects that -1 to be passed on.
struct FakeOutbox : Outbox {
  std::map<ConnId, std::vector<Bytes>> sent;
  std::set<ConnId> closed;
  void Send(ConnId to, const void* data, size_t length) override {
    sent[to].emplace_back(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
  }
  void Close(ConnId who) override { closed.insert(who); }
  std::map<ConnId, int> roundTrips;
  int RoundTripMs(ConnId who) const override {
    auto it = roundTrips.find(who);
    return it == roundTrips.end() ? -1 : it->second;
  }
};

class RoomServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLogEnabled(false);
    std::string err;
    // The store file r.db sits in the temp dir; the storage failure test opens this same file with
    // sqlite3 to add triggers.
    store = AccountStore::Open(dir.path() / "r.db", PwhashLevel::Interactive, err);
    ASSERT_TRUE(store) << err;
    ASSERT_EQ(store->Create("player1", "secret1", "Alice", 1, 0, true), CreateResult::Created);
    ASSERT_EQ(store->Create("player2", "secret2", "Bob", 2, 0, false), CreateResult::Created);
    ASSERT_EQ(store->Create("player3", "secret3", "Carol", 3, 0, false), CreateResult::Created);
    // The rooms' indices are their positions in cfg.rooms; the tests address them by number: 0
    // practice, 1 plain, 2 tournament, 3 another game, 4 with chess rules.
    RoomConfig practice;  // room 0
    RoomConfig plain;     // room 1
    plain.mode = 1;
    RoomConfig tourney = plain;  // room 2
    tourney.tournament = true;
    tourney.hours = {20, 21, 22, 23};
    RoomConfig other;  // room 3: another game
    other.gameId = 2;
    RoomConfig chessRoom = plain;  // room 4: the server follows the moves
    chessRoom.chessRules = true;
    cfg.rooms = {practice, plain, tourney, other, chessRoom};
    // One population slot per room; Snapshot()[i] is the number of players in room i.
    counts = std::make_unique<LocalRoomCounts>(cfg.rooms.size());
    server = std::make_unique<RoomServer>(cfg, *store, tickets, *counts, counters, out, deferrer);
  }
  void TearDown() override { SetLogEnabled(true); }

  ConnId Connect(const std::string& address = "127.0.0.1") {
    // Ids start at 1 and grow, so connection ids are never reused within a test.
    ConnId id = next++;
    server->OnConnect(id, address);
    return id;
  }
  // The header is copied out and back with memcpy, so rec may be any byte buffer. Precondition:
  // rec holds at least a whole NetHeader even when length is shorter, as in the cut login test.
  // Records given to OnReceive directly skip this stamping.
  void ReceiveBytes(ConnId c, void* rec, size_t length) {
    NetHeader h;
    std::memcpy(&h, rec, sizeof h);
    chain.Stamp(h);
    std::memcpy(rec, &h, sizeof h);
    server->OnReceive(c, static_cast<const uint8_t*>(rec), length);
  }
  template <typename T>
  void Receive(ConnId c, T& rec, uint32_t id) {
    // The size in the header is always the full struct, and the whole struct is sent.
    rec.h.id = id;
    rec.h.size = sizeof(T);
    ReceiveBytes(c, &rec, sizeof(T));
  }
  // Swaps the list out, leaving the connection's record list empty, so later Count and All see
  // only what was sent after this call.
  std::vector<Bytes> Take(ConnId c) {
    std::vector<Bytes> v;
    v.swap(out.sent[c]);
    return v;
  }
  // Decodes every record with this id that is at least sizeof(T) bytes long; shorter ones are
  // skipped silently. Nothing is removed from the outbox.
  template <typename T>
  std::vector<T> All(ConnId c, uint32_t id) {
    std::vector<T> v;
    for (const Bytes& b : out.sent[c])
      if (IdOf(b) == id && b.size() >= sizeof(T)) {
        T r;
        std::memcpy(&r, b.data(), sizeof r);
        v.push_back(r);
      }
    return v;
  }
  // Counts by id alone, whatever the record's length.
  int Count(ConnId c, uint32_t id) {
    int n = 0;
    for (const Bytes& b : out.sent[c]) n += IdOf(b) == id;
    return n;
  }
  // Expects exactly one ROOM_LOGIN_OK on this connection so far; a missing reply gives a zeroed
  // RoomLoginOk, whose ticket no entry accepts.
  RoomLoginOk Login(ConnId c, const char* user, const char* pw) {
    RoomLogin l{};
    CopyText(l.user, user);
    CopyText(l.password, pw);
    Receive(c, l, ROOM_LOGIN);
    auto v = All<RoomLoginOk>(c, ROOM_LOGIN_OK);
    EXPECT_EQ(v.size(), 1u) << user;
    return v.empty() ? RoomLoginOk{} : v.back();
  }
  RoomEnterServer EnterFrom(const RoomLoginOk& ok, int game) { return EnterServerFrom(ok, game); }
  // A player in a room: logged in, welcomed, entered; returns his user id.
  int32_t Join(ConnId c, const char* user, const char* pw, int room, int game = 1) {
    // Login and server entry happen on the same connection. The user id is taken from the
    // welcome's header, or 0 without a welcome, before the room is entered.
    RoomLoginOk ok = Login(c, user, pw);
    RoomEnterServer e = EnterFrom(ok, game);
    Receive(c, e, ROOM_ENTER_SERVER);
    auto w = All<RoomWelcome>(c, ROOM_WELCOME);
    EXPECT_EQ(w.size(), 1u);
    int32_t uid = w.empty() ? 0 : w[0].h.userId;
    Action(c, ACTION_ENTER_ROOM, room);
    return uid;
  }
  // Two players seated at `table` of `room` with their game started.
  void StartGame(ConnId a, ConnId b, int room, int table) {
    // Seat 0 goes to a and seat 1 to b; the game starts only after both have declared ready.
    Action(a, ACTION_SIT, table, 0);
    Action(b, ACTION_SIT, table, 1);
    Action(a, ACTION_READY, table);
    Action(b, ACTION_READY, table);
    ASSERT_TRUE(server->TableInPlay(room, table));
  }
  void Action(ConnId c, int32_t code, int32_t arg, uint8_t seat = 0) {
    RoomAction a{};
    a.code = code;
    a.arg = arg;
    a.seat = seat;
    Receive(c, a, ROOM_ACTION);
  }

  TempDir dir;
  std::unique_ptr<AccountStore> store;
  ServerConfig cfg;
  // Tickets here live an hour, so no test but the renewal one sees them expire.
  LocalTickets tickets{std::chrono::hours(1)};
  std::unique_ptr<RoomCounts> counts;
  Counters counters;
  FakeOutbox out;
  InlineDeferrer deferrer;
  std::unique_ptr<RoomServer> server;
  TokenChain chain;
  ConnId next = 1;
};

}  // namespace

TEST_F(RoomServerTest, MalformedRecordsAreDroppedAndCounted) {
  ConnId c = Connect();
  // Shorter than a header.
  uint8_t tiny[20] = {};
  server->OnReceive(c, tiny, sizeof tiny);
  EXPECT_EQ(counters.tooShort, 1u);
  // A token that fails the mask check.
  RoomLogin l{};
  l.h.id = ROOM_LOGIN;
  l.h.size = sizeof l;
  CopyText(l.user, "G");
  // XOR with a nonzero constant guarantees a token other than the mask; this record goes straight
  // to OnReceive, unstamped.
  l.h.token = TokenMask() ^ 0x12345678u;
  server->OnReceive(c, reinterpret_cast<uint8_t*>(&l), sizeof l);
  EXPECT_EQ(counters.badToken, 1u);
  // A login cut before its password field.
  RoomLogin cut{};
  cut.h.id = ROOM_LOGIN;
  // Stamped normally, so only the 40-byte length fails, counted as tooShort like the tiny buffer.
  ReceiveBytes(c, &cut, 40);
  EXPECT_EQ(counters.tooShort, 2u);
  EXPECT_TRUE(Take(c).empty());  // nothing answered any of them
  // Room records before entering a server are refused too.
  Action(c, ACTION_ENTER_ROOM, 0);
  EXPECT_EQ(counters.notAllowed, 1u);
  EXPECT_TRUE(Take(c).empty());
}

TEST_F(RoomServerTest, EnteringAServerNeedsTheLoginsOwnTicket) {
  ConnId c = Connect();
  RoomLoginOk ok = Login(c, "player2", "secret2");
  EXPECT_EQ(TextOf(ok.nickname), "Bob");
  struct Case {
    const char* what;
    std::function<void(RoomEnterServer&)> spoil;
    std::string address;
  } cases[] = {
      {"other account", [](RoomEnterServer& e) { e.accountId += 1; }, "127.0.0.1"},
      {"wrong key", [](RoomEnterServer& e) { e.echo60[0] ^= 1; }, "127.0.0.1"},
      {"wrong word", [](RoomEnterServer& e) { e.echo104 += 1; }, "127.0.0.1"},
      {"game not served", [](RoomEnterServer& e) { e.gameNumber = 99; }, "127.0.0.1"},
      {"other address", [](RoomEnterServer&) {}, "10.1.2.3"},
  };
  // Each case uses a fresh connection and the same login reply. Since the last, unaltered entry is
  // still welcomed, refused tries evidently do not use up the ticket.
  for (const Case& k : cases) {
    ConnId g = Connect(k.address);
    RoomEnterServer e = EnterFrom(ok, 1);
    k.spoil(e);
    Receive(g, e, ROOM_ENTER_SERVER);
    auto refused = All<RoomRefused>(g, ROOM_REFUSED);
    ASSERT_EQ(refused.size(), 1u) << k.what;
    EXPECT_EQ(refused[0].refusedId, uint32_t(ROOM_ENTER_SERVER));
    EXPECT_EQ(Count(g, ROOM_WELCOME), 0) << k.what;
  }
  ConnId g = Connect();
  RoomEnterServer e = EnterFrom(ok, 1);
  Receive(g, e, ROOM_ENTER_SERVER);
  auto w = All<RoomWelcome>(g, ROOM_WELCOME);
  ASSERT_EQ(w.size(), 1u);
  // 1500 is a new account's rating; vip is 0 because Bob was created with the last flag false.
  EXPECT_FLOAT_EQ(w[0].rating, 1500.0f);
  EXPECT_EQ(w[0].vip, 0);
}

TEST_F(RoomServerTest, SuspendedAccountGetsTheMarkAndNoTicket) {
  store->SetSuspended("player3", true);
  ConnId c = Connect();
  RoomLoginOk ok = Login(c, "player3", "secret3");
  // A suspended account still gets a login reply, with kSuspendedNickname in place of its name,
  // but that reply's ticket is then refused at the server.
  EXPECT_EQ(TextOf(ok.nickname), kSuspendedNickname);
  ConnId g = Connect();
  RoomEnterServer e = EnterFrom(ok, 1);
  Receive(g, e, ROOM_ENTER_SERVER);
  EXPECT_EQ(Count(g, ROOM_REFUSED), 1);
}

TEST_F(RoomServerTest, SeatsReadyAndGameStartWithAWatcher) {
  ConnId a = Connect(), b = Connect(), w = Connect();
  int32_t ua = Join(a, "player1", "secret1", 1);
  int32_t ub = Join(b, "player2", "secret2", 1);
  int32_t uw = Join(w, "player3", "secret3", 1);
  EXPECT_EQ(counts->Snapshot()[1], 3);
  Take(a), Take(b), Take(w);

  Action(a, ACTION_SIT, 4, 0);
  // The second sit on an occupied seat leaves Alice there and gets Bob one ROOM_NOTICE.
  Action(b, ACTION_SIT, 4, 0);  // taken
  EXPECT_EQ(server->SeatHolder(1, 4, 0), ua);
  EXPECT_EQ(Count(b, ROOM_NOTICE), 1);
  Action(b, ACTION_SIT, 4, 1);
  // Seat 2 does not exist in a two-seat room, so Bob stays on seat 1. The watcher saw only the two
  // sits that succeeded: failed ones are not broadcast.
  Action(b, ACTION_SIT, 4, 2);  // no third seat in a two-seat room
  EXPECT_EQ(server->SeatHolder(1, 4, 1), ub);
  auto sits = All<RoomAction>(w, ROOM_ACTION);
  ASSERT_EQ(sits.size(), 2u);
  EXPECT_EQ(sits[1].code, ACTION_SIT);
  EXPECT_EQ(sits[1].actor, ub);
  EXPECT_EQ(sits[1].arg, 4);
  EXPECT_EQ(sits[1].seat, 1);

  Action(w, ACTION_WATCH, 4);
  Action(a, ACTION_READY, 4);
  EXPECT_FALSE(server->TableInPlay(1, 4));
  // Bob sits at table 4, so ready for table 7 is ignored and table 4 still waits for him.
  Action(b, ACTION_READY, 7);  // not his table
  EXPECT_FALSE(server->TableInPlay(1, 4));
  Action(b, ACTION_READY, 4);
  EXPECT_TRUE(server->TableInPlay(1, 4));

  auto ga = All<RoomGameStart>(a, ROOM_GAME_START);
  auto gb = All<RoomGameStart>(b, ROOM_GAME_START);
  auto gw = All<RoomGameStart>(w, ROOM_GAME_START);
  ASSERT_EQ(ga.size(), 1u);
  ASSERT_EQ(gb.size(), 1u);
  ASSERT_EQ(gw.size(), 1u);
  // Both players are told the same designated player; a watcher gets -1.
  EXPECT_EQ(ga[0].designated, gb[0].designated);
  EXPECT_TRUE(ga[0].designated == ua || ga[0].designated == ub);
  EXPECT_EQ(gw[0].designated, -1);
  auto ts = All<RoomTableState>(w, ROOM_TABLE_STATE);
  ASSERT_EQ(ts.size(), 1u);
  EXPECT_EQ(ts[0].table, 4);
  EXPECT_EQ(ts[0].flag, 1);
  (void)uw;

  // Every record the halls receive carries a new sequence number.
  for (ConnId c : {a, b, w}) {
    // seq values are checked per connection only: no record repeats a number within one
    // connection's stream.
    std::set<uint32_t> seqs;
    for (const Bytes& r : out.sent[c]) {
      NetHeader h;
      std::memcpy(&h, r.data(), sizeof h);
      EXPECT_TRUE(seqs.insert(h.seq).second);
    }
  }
}

TEST_F(RoomServerTest, GameRecordsStayAtTheTableAndForgedServerRecordsGoNowhere) {
  ConnId a = Connect(), b = Connect(), c = Connect();
  int32_t ua = Join(a, "player1", "secret1", 1);
  Join(b, "player2", "secret2", 1);
  Join(c, "player3", "secret3", 1);
  Action(a, ACTION_SIT, 0, 0);
  Action(b, ACTION_SIT, 0, 1);
  Action(a, ACTION_READY, 0);
  Action(b, ACTION_READY, 0);
  ASSERT_TRUE(server->TableInPlay(1, 0));
  Take(a), Take(b), Take(c);

  // A 60-byte record whose first four bytes, the header id, are 4501, with a marker byte at offset
  // 40 to check that the body arrives unchanged.
  uint8_t move[60] = {};
  uint32_t id = 4501;
  std::memcpy(move, &id, 4);
  move[40] = 0x5a;
  ReceiveBytes(a, move, sizeof move);
  auto got = Take(b);
  ASSERT_EQ(got.size(), 1u);
  ASSERT_EQ(got[0].size(), sizeof move);
  EXPECT_EQ(got[0][40], 0x5a);
  NetHeader h;
  std::memcpy(&h, got[0].data(), sizeof h);
  // The sender wrote no user id (zero), yet the relayed copy carries Alice's real one, so the
  // server rewrites that field.
  EXPECT_EQ(h.userId, ua);  // the real sender, whatever the header said
  EXPECT_TRUE(Take(c).empty());
  EXPECT_TRUE(Take(a).empty());

  // From a player at no table the record is dropped.
  ReceiveBytes(c, move, sizeof move);
  EXPECT_TRUE(Take(a).empty());
  EXPECT_TRUE(Take(b).empty());
  EXPECT_EQ(counters.notAllowed, 1u);

  // Records only a server (or the hall, to its game) may send are never relayed.
  for (uint32_t forged : {uint32_t(ROOM_GAME_START), uint32_t(ROOM_SNAPSHOT), uint32_t(GAME_SETUP),
                          uint32_t(ROOM_REFUSED), uint32_t(ROOM_IN_PHASE), uint32_t(ROOM_LAG)}) {
    RoomGameStart gs{};
    gs.designated = ua;
    gs.h.id = forged;
    gs.h.size = sizeof gs;
    ReceiveBytes(a, &gs, sizeof gs);
  }
  EXPECT_TRUE(Take(b).empty());
  EXPECT_EQ(counters.notAllowed, 7u);
}

TEST_F(RoomServerTest, ResultIsCheckedAppliedOnceWhenTheReportsAgreeAndBroadcast) {
  ConnId a = Connect(), b = Connect(), c = Connect();
  int32_t ua = Join(a, "player1", "secret1", 1);
  int32_t ub = Join(b, "player2", "secret2", 1);
  int32_t uc = Join(c, "player3", "secret3", 1);
  Action(a, ACTION_SIT, 2, 0);
  Action(b, ACTION_SIT, 2, 1);
  Action(a, ACTION_READY, 2);
  Action(b, ACTION_READY, 2);
  ASSERT_TRUE(server->TableInPlay(1, 2));
  Take(a), Take(b), Take(c);

  auto result = [&](int32_t u1, float d1, uint8_t o1, int32_t u2, float d2, uint8_t o2) {
    RoomGameResult r{};
    r.count = 2;
    r.factor = 1.0f;
    r.userIds[0] = u1;
    r.changes[0] = d1;
    r.outcomes[0] = o1;
    r.userIds[1] = u2;
    r.changes[1] = d2;
    r.outcomes[1] = o2;
    return r;
  };
  struct Bad {
    const char* what;
    RoomGameResult r;
  } bad[] = {
      {"player not at the table", result(ua, 8, 1, uc, -8, 255)},
      {"same player twice", result(ua, 8, 1, ua, -8, 255)},
      {"outcome not known", result(ua, 8, 2, ub, -8, 255)},
      {"two winners", result(ua, 8, 1, ub, 8, 1)},
  };
  // Each malformed report raises notAllowed by one and does not end the game.
  uint64_t refused = counters.notAllowed;
  for (Bad& k : bad) {
    Receive(a, k.r, ROOM_GAME_RESULT);
    EXPECT_EQ(counters.notAllowed, ++refused) << k.what;
  }
  RoomGameResult tooMany = result(ua, 8, 1, ub, -8, 255);
  // Three entries in a result from a two-seat table is refused as well.
  tooMany.count = 3;
  Receive(a, tooMany, ROOM_GAME_RESULT);
  EXPECT_EQ(counters.notAllowed, ++refused);

  // One side's word, however large its claim, changes nothing.
  RoomGameResult claim = result(ua, 100, 1, ub, -100, 255);
  Receive(a, claim, ROOM_GAME_RESULT);
  EXPECT_EQ(Count(c, ROOM_GAME_RESULT), 0);
  EXPECT_TRUE(server->TableInPlay(1, 2));
  // The other side reports something else: still nothing.
  RoomGameResult other = result(ua, 0, 0, ub, 0, 0);
  Receive(b, other, ROOM_GAME_RESULT);
  EXPECT_EQ(Count(c, ROOM_GAME_RESULT), 0);
  // Once the reports agree the server applies its own changes, zero-sum.
  RoomGameResult agree = result(ub, 3, 255, ua, -3, 1);
  Receive(b, agree, ROOM_GAME_RESULT);
  auto seen = All<RoomGameResult>(c, ROOM_GAME_RESULT);  // the whole room sees it
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].userIds[0], ua);
  EXPECT_EQ(seen[0].outcomes[0], OUTCOME_WIN);
  EXPECT_FLOAT_EQ(seen[0].changes[0], kRatingK / 2);  // equal ratings: half the largest change
  EXPECT_FLOAT_EQ(seen[0].changes[1], -kRatingK / 2);
  EXPECT_FALSE(server->TableInPlay(1, 2));
  // A late copy of the same result comes too late and changes nothing.
  Receive(a, agree, ROOM_GAME_RESULT);
  EXPECT_EQ(Count(c, ROOM_GAME_RESULT), 1);

  auto alice = store->FindByUser("player1");
  auto bob = store->FindByUser("player2");
  GameStats sa = store->Stats(alice->id, 1), sb = store->Stats(bob->id, 1);
  EXPECT_FLOAT_EQ(sa.rating, 1500.0f + kRatingK / 2);
  EXPECT_EQ(sa.wins, 1);
  EXPECT_FLOAT_EQ(sb.rating, 1500.0f - kRatingK / 2);
  EXPECT_EQ(sb.losses, 1);
}

TEST_F(RoomServerTest, AResultTheStoreCannotTakeIsReportedAndLosesNothing) {
  ConnId a = Connect(), b = Connect(), c = Connect();
  int32_t ua = Join(a, "player1", "secret1", 1);
  int32_t ub = Join(b, "player2", "secret2", 1);
  Join(c, "player3", "secret3", 1);
  // Account ids, not the user ids from the welcome, are what the stats table and the triggers key
  // on.
  const int32_t alice = store->FindByUser("player1")->id, bob = store->FindByUser("player2")->id;
  // A game at table 2 that Alice wins, both reporting it.
  auto play = [&] {
    StartGame(a, b, 1, 2);
    for (ConnId from : {a, b}) {
      RoomGameResult r = zanvo::server::test::WinResult(ua, ub);
      Receive(from, r, ROOM_GAME_RESULT);
    }
  };
  // The first game gives Bob a stats row, so the failing write below is an UPDATE; both INSERT and
  // UPDATE triggers are added anyway.
  play();
  ASSERT_EQ(Count(c, ROOM_GAME_RESULT), 1);
  const GameStats aliceBefore = store->Stats(alice, 1), bobBefore = store->Stats(bob, 1);
  ASSERT_EQ(aliceBefore.wins, 1);

  // The database refuses Bob's row once Alice's is written in the same
  // transaction, as a full disk or a broken file would.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir.path() / "r.db").c_str(), &db), SQLITE_OK);
  // The raw handle is closed with sqlite3_close when the test scope ends, after the integrity
  // check.
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> closer(db, &sqlite3_close);
  // Returns an empty string on success, otherwise SQLite's message or "failed" when none was
  // given, so ASSERT_EQ against "" shows the reason.
  auto exec = [db](const std::string& sql) {
    char* error = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    std::string text = error ? error : "";
    sqlite3_free(error);
    return rc == SQLITE_OK ? std::string() : text.empty() ? "failed" : text;
  };
  for (const char* when : {"INSERT", "UPDATE"})
    ASSERT_EQ(exec(std::string("CREATE TRIGGER fail_") + when + " BEFORE " + when + " ON stats WHEN NEW.account = " +
                   std::to_string(bob) + " BEGIN SELECT RAISE(ABORT, 'no room on the disk'); END"),
              "");
  Take(a), Take(b), Take(c);
  // The same table 2 is used again: the first game freed it.
  play();

  // No result goes out, the players are told why, the table is free again
  // and neither row moved.
  for (ConnId who : {a, b, c}) EXPECT_EQ(Count(who, ROOM_GAME_RESULT), 0) << who;
  for (ConnId player : {a, b}) {
    int told = 0;
    for (const Bytes& m : out.sent[player])
      if (IdOf(m) == ROOM_NOTICE && m.size() > sizeof(NetHeader))
        told += std::string(reinterpret_cast<const char*>(m.data() + sizeof(NetHeader))) ==
                "The result could not be stored; no record changed.";
    EXPECT_EQ(told, 1) << player;
  }
  EXPECT_FALSE(server->TableInPlay(1, 2));
  // Alice's row is unchanged too, although her write came first: both rows are written or neither,
  // as one transaction.
  for (auto [id, before] : {std::pair{alice, aliceBefore}, std::pair{bob, bobBefore}}) {
    GameStats now = store->Stats(id, 1);
    EXPECT_FLOAT_EQ(now.rating, before.rating) << id;
    EXPECT_EQ(now.wins, before.wins) << id;
    EXPECT_EQ(now.losses, before.losses) << id;
    EXPECT_EQ(now.draws, before.draws) << id;
  }

  // Once the disk takes writes again the next game is stored whole.
  for (const char* when : {"INSERT", "UPDATE"}) ASSERT_EQ(exec(std::string("DROP TRIGGER fail_") + when), "");
  Take(a), Take(b), Take(c);
  // With the triggers dropped, one more game on the same table is stored whole, and
  // integrity_check must return the single row "ok".
  play();
  EXPECT_EQ(Count(c, ROOM_GAME_RESULT), 1);
  EXPECT_EQ(store->Stats(alice, 1).wins, aliceBefore.wins + 1);
  EXPECT_EQ(store->Stats(bob, 1).losses, bobBefore.losses + 1);
  std::string integrity;
  sqlite3_exec(
      db, "PRAGMA integrity_check",
      [](void* out, int, char** values, char**) {
        *static_cast<std::string*>(out) += values[0] ? values[0] : "";
        return 0;
      },
      &integrity, nullptr);
  EXPECT_EQ(integrity, "ok");
}

TEST_F(RoomServerTest, ChatRules) {
  ConnId a = Connect(), b = Connect(), c = Connect();
  // Alice's account was created with the last flag true, which the room treats as premium for room
  // chat.
  Join(a, "player1", "secret1", 1);  // premium
  Join(b, "player2", "secret2", 1);
  Join(c, "player3", "secret3", 1);
  Action(a, ACTION_SIT, 0, 0);
  Action(b, ACTION_SIT, 0, 1);
  Take(a), Take(b), Take(c);
  auto say = [&](ConnId who, uint8_t scope, const char* line) {
    RoomChat m{};
    m.scope = scope;
    m.target = -1;
    CopyText(m.text, line);
    Receive(who, m, ROOM_CHAT);
  };
  say(a, 0, "Alice: hello room");
  ASSERT_EQ(All<RoomChat>(c, ROOM_CHAT).size(), 1u);
  EXPECT_EQ(TextOf(All<RoomChat>(c, ROOM_CHAT)[0].text), "Alice: hello room");
  // Room chat reaches every connection in the room, the sender included.
  EXPECT_EQ(Count(a, ROOM_CHAT), 1);  // the sender's line comes back to him
  Take(a), Take(b), Take(c);

  // Bob's account lacks that flag, so his room line reaches nobody.
  say(b, 0, "Bob: free accounts may not");
  EXPECT_EQ(Count(a, ROOM_CHAT) + Count(c, ROOM_CHAT), 0);

  // Scope 1 is table chat. Bob and Alice sit at table 0, so Alice hears it, with Bob's real name
  // put in front of the name he typed.
  say(b, 1, "Alice: I resign");  // another's name: prefixed with the real one
  auto line = All<RoomChat>(a, ROOM_CHAT);
  ASSERT_EQ(line.size(), 1u);
  EXPECT_EQ(TextOf(line[0].text), "Bob: Alice: I resign");
  EXPECT_EQ(line[0].scope, 1);
  EXPECT_EQ(Count(c, ROOM_CHAT), 0);  // table chat stays at the table
  Take(a), Take(b);

  // Carol sits at no table, so her table line goes nowhere, not even back to her.
  say(c, 1, "Carol: nobody hears");
  EXPECT_EQ(Count(a, ROOM_CHAT) + Count(b, ROOM_CHAT) + Count(c, ROOM_CHAT), 0);
}

TEST_F(RoomServerTest, LeavingAndDroppingTellTheRoom) {
  ConnId a = Connect(), b = Connect();
  int32_t ua = Join(a, "player1", "secret1", 0);
  int32_t ub = Join(b, "player2", "secret2", 0);
  // Alice was in the room first, so she alone hears one join, Bob's.
  auto joined = All<RoomPlayerJoined>(a, ROOM_PLAYER_JOINED);
  ASSERT_EQ(joined.size(), 1u);
  PLAYERINFO p = PlayerFromWire(joined[0].player);
  EXPECT_EQ(p.userId, ub);
  EXPECT_EQ(TextOf(p.name), "Bob");
  auto snap = All<RoomSnapshot>(b, ROOM_SNAPSHOT);
  ASSERT_EQ(snap.size(), 1u);
  EXPECT_EQ(snap[0].count, 2);
  EXPECT_EQ(PlayerFromWire(snap[0].players[0]).userId, ub);  // the receiver first
  EXPECT_EQ(PlayerFromWire(snap[0].players[1]).userId, ua);
  // A room without tournament hours sends the four hour bytes as one int32 of -1.
  int32_t hours;
  std::memcpy(&hours, snap[0].tournamentHours, 4);
  EXPECT_EQ(hours, -1);
  Take(a), Take(b);

  // The leaver is told of his own leave as well as Alice, and the room count drops to 1.
  Action(b, ACTION_LEAVE_ROOM, 0);
  auto echo = All<RoomAction>(b, ROOM_ACTION);
  ASSERT_EQ(echo.size(), 1u);  // the leaver gets his own echo and closes
  EXPECT_EQ(echo[0].code, ACTION_LEAVE_ROOM);
  EXPECT_EQ(echo[0].actor, ub);
  EXPECT_EQ(All<RoomAction>(a, ROOM_ACTION).size(), 1u);
  EXPECT_EQ(server->RoomPopulation(0), 1);

  ConnId c = Connect();
  Join(c, "player3", "secret3", 0);
  Take(a);
  // A dropped connection is announced as ACTION_DROPPED rather than a leave, and the shared room
  // count drops too.
  server->OnDisconnect(c);
  auto dropped = All<RoomAction>(a, ROOM_ACTION);
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped[0].code, ACTION_DROPPED);
  EXPECT_EQ(counts->Snapshot()[0], 1);
}

TEST_F(RoomServerTest, TournamentSeatsPlaysRoundsAndLeavesOneWinner) {
  // Fixed at 21:05, inside the room's hours 20 to 23. A zero round pause lets each round be paired
  // on one tick and started on the next.
  TimeOfDay now{21, 5, 0, 100};
  server->SetClock([&] { return now; });
  server->SetRoundPause(std::chrono::milliseconds(0));
  ConnId a = Connect(), b = Connect(), c = Connect();
  int32_t ua = Join(a, "player1", "secret1", 2);
  int32_t ub = Join(b, "player2", "secret2", 2);
  int32_t uc = Join(c, "player3", "secret3", 2);
  auto snap = All<RoomSnapshot>(a, ROOM_SNAPSHOT);
  ASSERT_EQ(snap.size(), 1u);
  EXPECT_EQ(snap[0].tournamentHours[0], 20);
  EXPECT_EQ(snap[0].tournamentHours[3], 23);
  // Players cannot seat themselves or declare ready here.
  Action(a, ACTION_SIT, 0, 0);
  EXPECT_EQ(server->SeatHolder(2, 0, 0), -1);

  server->OnTick(Clock::now());  // still check-in time
  EXPECT_EQ(server->SeatHolder(2, 0, 0), -1);
  Take(a), Take(b), Take(c);

  now.minute = 10;
  // At :10 three players fill table 0 and the first seat of table 1; that lone player has no
  // opponent and gets a bye.
  server->OnTick(Clock::now());  // pairs the first round and sends everyone a snapshot
  EXPECT_EQ(Count(a, ROOM_SNAPSHOT), 1);
  std::set<int32_t> seated = {server->SeatHolder(2, 0, 0), server->SeatHolder(2, 0, 1), server->SeatHolder(2, 1, 0)};
  EXPECT_EQ(seated, (std::set<int32_t>{ua, ub, uc}));
  server->OnTick(Clock::now());  // the round starts
  EXPECT_TRUE(server->TableInPlay(2, 0));
  EXPECT_FALSE(server->TableInPlay(2, 1));  // a bye

  int32_t p0 = server->SeatHolder(2, 0, 0), p1 = server->SeatHolder(2, 0, 1);
  ConnId winnerConn = p0 == ua ? a : p0 == ub ? b : c;
  RoomGameResult r{};
  r.count = 2;
  r.userIds[0] = p0;
  r.changes[0] = 5;
  r.outcomes[0] = 1;
  r.userIds[1] = p1;
  r.changes[1] = -5;
  r.outcomes[1] = 255;
  ConnId loserConn = p1 == ua ? a : p1 == ub ? b : c;
  // Both players report the same result with p0 winning, the agreement a plain room needs as well.
  Receive(winnerConn, r, ROOM_GAME_RESULT);
  Receive(loserConn, r, ROOM_GAME_RESULT);
  // The loser is stood up at once; the next round pairs the other two.
  server->OnTick(Clock::now());
  EXPECT_EQ(server->SeatHolder(2, 0, 0) != -1 && server->SeatHolder(2, 0, 1) != -1, true);
  std::set<int32_t> second = {server->SeatHolder(2, 0, 0), server->SeatHolder(2, 0, 1)};
  EXPECT_EQ(second.count(p1), 0u);
  server->OnTick(Clock::now());
  ASSERT_TRUE(server->TableInPlay(2, 0));
  int32_t q0 = server->SeatHolder(2, 0, 0), q1 = server->SeatHolder(2, 0, 1);
  ConnId q0Conn = q0 == ua ? a : q0 == ub ? b : c;
  r.userIds[0] = q0;
  r.userIds[1] = q1;
  Receive(q0Conn, r, ROOM_GAME_RESULT);
  Receive(q1 == ua ? a : q1 == ub ? b : c, r, ROOM_GAME_RESULT);
  // With one player left the tournament ends. Scanning tables 0 to 79 finds one seat held, by the
  // final's winner at table 0, seat 0.
  server->OnTick(Clock::now());  // one player left: the winner keeps a seat
  int holders = 0;
  for (int t = 0; t < 80; ++t)
    for (int s = 0; s < 2; ++s) holders += server->SeatHolder(2, t, s) != -1;
  EXPECT_EQ(holders, 1);
  EXPECT_EQ(server->SeatHolder(2, 0, 0), q0);
  // The same hour does not start a second tournament.
  server->OnTick(Clock::now());
  EXPECT_EQ(server->SeatHolder(2, 0, 0), q0);
  EXPECT_FALSE(server->TableInPlay(2, 0));
}

using zanvo::server::test::ChessMessage;
using zanvo::server::test::ChessMove;

TEST_F(RoomServerTest, LeavingTheSeatOfARunningGameLosesItAndTellsTheOthers) {
  struct Way {
    const char* what;
    std::function<void(ConnId)> leave;
  } ways[] = {
      {"stands up", [&](ConnId a) { Action(a, ACTION_STAND, 0); }},
      {"sits elsewhere", [&](ConnId a) { Action(a, ACTION_SIT, 70, 0); }},
      {"watches another table", [&](ConnId a) { Action(a, ACTION_WATCH, 71); }},
      {"leaves the room", [&](ConnId a) { Action(a, ACTION_LEAVE_ROOM, 1); }},
      {"sends the leave record, calling it no choice", [&](ConnId a) {
         RoomLeaveTable l{};
         l.mode = 0;
         Receive(a, l, ROOM_LEAVE_TABLE);
       }},
      {"drops the connection and stays away past the hold",
       [&](ConnId a) {
         // Ticking past cfg.seatHold plus a second ends the wait for Alice to come back, so the
         // forfeit comes from the tick, not from the disconnect.
         server->OnDisconnect(a);
         server->OnTick(Clock::now() + cfg.seatHold + std::chrono::seconds(1));
       }},
  };
  int32_t aliceAccount = store->FindByUser("player1")->id;
  int losses = 0;
  // Each way gets fresh connections and its own table, numbered by the losses so far (0 to 5), so
  // no game from an earlier way stands in the way. Both connections are dropped at the end, so
  // each pass starts with an empty room.
  for (const Way& w : ways) {
    SCOPED_TRACE(w.what);
    ConnId a = Connect(), b = Connect();
    int32_t ua = Join(a, "player1", "secret1", 1);
    int32_t ub = Join(b, "G", "", 1);  // a guest: no password check to wait for
    int table = losses;
    StartGame(a, b, 1, table);
    Take(a), Take(b);
    w.leave(a);
    EXPECT_FALSE(server->TableInPlay(1, table));
    auto notice = All<RoomLeaveTable>(b, ROOM_LEAVE_TABLE);
    ASSERT_EQ(notice.size(), 1u);
    EXPECT_EQ(notice[0].mode, 1);  // built by the server: the player chose to go
    int32_t who;
    // The leaver's user id is read from the first four bytes of notSet.
    std::memcpy(&who, notice[0].notSet, 4);
    EXPECT_EQ(who, ua);
    auto result = All<RoomGameResult>(b, ROOM_GAME_RESULT);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].count, 2);
    EXPECT_EQ(result[0].userIds[0], ua);
    EXPECT_EQ(result[0].outcomes[0], OUTCOME_LOSS);
    EXPECT_EQ(result[0].userIds[1], ub);
    EXPECT_EQ(result[0].outcomes[1], OUTCOME_WIN);
    // Alice's change is only required to be negative, and her stored losses grow by one on each
    // pass.
    EXPECT_LT(result[0].changes[0], 0.0f);
    EXPECT_EQ(store->Stats(aliceAccount, 1).losses, ++losses);
    server->OnDisconnect(b);
    server->OnDisconnect(a);
  }
}

TEST_F(RoomServerTest, WatchersOnlyListenAndServerNoticesCannotBeForged) {
  ConnId a = Connect(), b = Connect(), w = Connect();
  int32_t ua = Join(a, "player1", "secret1", 4);
  Join(b, "player2", "secret2", 4);
  Join(w, "player3", "secret3", 4);
  StartGame(a, b, 4, 3);
  Action(w, ACTION_WATCH, 3);
  int32_t designated = All<RoomGameStart>(a, ROOM_GAME_START).at(0).designated;
  // sideA is 1 when Alice is the designated player. The designated player plays black, so white is
  // the other one.
  int sideA = designated == ua ? 1 : 0;
  ConnId white = sideA == 0 ? a : b, black = sideA == 0 ? b : a;
  Take(a), Take(b), Take(w);

  // A watcher's time-out, leave notice and move go nowhere.
  Bytes timeOut = ChessMessage(4503, 48, {0, 1, 0, 0});
  // The watcher's three records, including the leave record that stops his watching, all go
  // unrelayed.
  ReceiveBytes(w, timeOut.data(), timeOut.size());
  RoomLeaveTable l{};
  l.mode = 1;
  Receive(w, l, ROOM_LEAVE_TABLE);
  Bytes move = ChessMove(12, 28, 0);
  ReceiveBytes(w, move.data(), move.size());
  // A player's in-phase record and a time-out in his opponent's name neither.
  RoomGameResult dummy{};
  dummy.h.id = ROOM_IN_PHASE;
  dummy.h.size = 40;
  ReceiveBytes(white, &dummy, 40);
  Bytes otherFlag = ChessMessage(4503, 48, {1, 1, 0, 0});
  ReceiveBytes(white, otherFlag.data(), otherFlag.size());
  // None of those ids, 4503, 4501, ROOM_LEAVE_TABLE or ROOM_IN_PHASE, reached either player, and
  // the game goes on.
  for (ConnId c : {a, b}) {
    for (const Bytes& r : out.sent[c]) {
      uint32_t id = IdOf(r);
      EXPECT_TRUE(id != 4503 && id != ROOM_LEAVE_TABLE && id != 4501 && id != ROOM_IN_PHASE) << id;
    }
  }
  EXPECT_TRUE(server->TableInPlay(4, 3));

  // A legal move from the player to move reaches the opponent and the watcher
  // (whom the leave record above stopped: he watches again).
  Action(w, ACTION_WATCH, 3);
  Take(w);
  ReceiveBytes(white, move.data(), move.size());
  EXPECT_EQ(Count(black, 4501), 1);
  EXPECT_EQ(Count(w, 4501), 1);
  // Out of turn and against the rules, it does not.
  Bytes again = ChessMove(11, 27, 0);
  ReceiveBytes(white, again.data(), again.size());
  Bytes jump = ChessMove(52, 28, 1);
  ReceiveBytes(black, jump.data(), jump.size());
  EXPECT_EQ(Count(black, 4501), 1);
  EXPECT_EQ(Count(white, 4501), 0);
}

TEST_F(RoomServerTest, AChessResultIsAppliedWhenTheMovesShowIt) {
  ConnId a = Connect(), b = Connect(), c = Connect();
  int32_t ua = Join(a, "player1", "secret1", 4);
  int32_t ub = Join(b, "player2", "secret2", 4);
  Join(c, "player3", "secret3", 4);
  StartGame(a, b, 4, 0);
  int32_t designated = All<RoomGameStart>(a, ROOM_GAME_START).at(0).designated;
  // The designated player plays black, so uBlack is the designated id and white is the other
  // connection.
  ConnId white = designated == ua ? b : a, black = designated == ua ? a : b;
  int32_t uWhite = designated == ua ? ub : ua, uBlack = designated;
  Take(a), Take(b), Take(c);
  auto claim = [&](ConnId from, int32_t winner, int32_t loser) {
    RoomGameResult r{};
    r.count = 2;
    // The claim carries factor 0.5 and ±100; the applied change below is still kRatingK/2 in size,
    // so neither the claimed change nor the factor is used.
    r.factor = 0.5f;
    r.userIds[0] = winner;
    r.changes[0] = 100;
    r.outcomes[0] = OUTCOME_WIN;
    r.userIds[1] = loser;
    r.changes[1] = -100;
    r.outcomes[1] = OUTCOME_LOSS;
    Receive(from, r, ROOM_GAME_RESULT);
  };
  auto play = [&](ConnId who, int from, int to, int side) {
    Bytes m = ChessMove(from, to, side);
    ReceiveBytes(who, m.data(), m.size());
  };
  play(white, 13, 21, 0);  // f2-f3
  play(black, 52, 36, 1);  // e7-e5
  // After two moves the board shows no end, so the claim is held and nothing is broadcast.
  claim(white, uWhite, uBlack);  // nothing shows it yet
  EXPECT_EQ(Count(c, ROOM_GAME_RESULT), 0);
  play(white, 14, 30, 0);  // g2-g4
  play(black, 59, 31, 1);  // Qd8-h4 mate
  // After the mate white's claim to have won contradicts the board and is not applied.
  claim(white, uWhite, uBlack);  // the board says otherwise
  EXPECT_EQ(Count(c, ROOM_GAME_RESULT), 0);
  // Black's claim alone is enough, with no second report, because the moves the server followed
  // show it.
  claim(black, uBlack, uWhite);
  auto seen = All<RoomGameResult>(c, ROOM_GAME_RESULT);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].userIds[0] == uBlack ? seen[0].outcomes[0] : seen[0].outcomes[1], OUTCOME_WIN);
  EXPECT_FLOAT_EQ(std::fabs(seen[0].changes[0]), kRatingK / 2);  // the server's, not the +100 claimed
  EXPECT_FALSE(server->TableInPlay(4, 0));
  int32_t blackAccount = store->FindByUser(uBlack == ua ? "player1" : "player2")->id;
  EXPECT_EQ(store->Stats(blackAccount, 1).wins, 1);
}

TEST_F(RoomServerTest, AFlagClaimedOnAStalledOpponentDecidesWhenTheServersClockShowsIt) {
  ConnId a = Connect(), b = Connect(), c = Connect();
  int32_t ua = Join(a, "player1", "secret1", 4);
  int32_t ub = Join(b, "player2", "secret2", 4);
  Join(c, "player3", "secret3", 4);
  StartGame(a, b, 4, 0);
  const auto started = Clock::now();
  int32_t designated = All<RoomGameStart>(a, ROOM_GAME_START).at(0).designated;
  ConnId white = designated == ua ? b : a, black = designated == ua ? a : b;
  int32_t uWhite = designated == ua ? ub : ua, uBlack = designated;
  Take(a), Take(b), Take(c);
  auto send = [&](ConnId who, Bytes m) { ReceiveBytes(who, m.data(), m.size()); };
  // By the test's own note this sets one minute plus a second per move. Black's clock runs from
  // white's move, and black never answers.
  send(white, ChessMessage(4502, 48, {5, 0, 4, 0}));  // one minute and a second a move
  send(white, ChessMove(12, 28, 0));                                  // e2-e4; black never answers
  Take(black);
  // White's program claims black's flag early; its report waits with it.
  send(white, ChessMessage(4503, 48, {1, 2, 1, 0}));
  RoomGameResult r = test::WinResult(uWhite, uBlack);
  Receive(white, r, ROOM_GAME_RESULT);
  // 30 s is within black's minute: the flag is not passed on and the game stays in play.
  server->OnTick(started + std::chrono::seconds(30));
  EXPECT_EQ(Count(black, 4503), 0);
  EXPECT_EQ(Count(c, ROOM_GAME_RESULT), 0);
  EXPECT_TRUE(server->TableInPlay(4, 0));
  // At 62 s black's minute has run out by the server's clock, so the held flag goes to black and
  // the held result is applied.
  server->OnTick(started + std::chrono::seconds(62));
  EXPECT_EQ(Count(black, 4503), 1);  // his program hears it now
  EXPECT_EQ(Count(c, ROOM_GAME_RESULT), 1);
  EXPECT_FALSE(server->TableInPlay(4, 0));
  int32_t whiteAccount = store->FindByUser(uWhite == ua ? "player1" : "player2")->id;
  EXPECT_EQ(store->Stats(whiteAccount, 1).wins, 1);
}

TEST_F(RoomServerTest, APlayerOnTheServerKeepsHisLoginTicketAlive) {
  // Tickets that live two seconds; the server renews a present player's once
  // a minute by its own clock, which the test runs a minute per tick.
  LocalTickets brief{std::chrono::seconds(2)};
  // A new server with two-second tickets replaces the fixture's; counts, counters and the outbox
  // are shared with it.
  server = std::make_unique<RoomServer>(cfg, *store, brief, *counts, counters, out, deferrer);
  ConnId a = Connect(), b = Connect();
  RoomLoginOk onServer = Login(a, "player1", "secret1");
  RoomEnterServer enter = EnterFrom(onServer, 1);
  Receive(a, enter, ROOM_ENTER_SERVER);
  ASSERT_EQ(Count(a, ROOM_WELCOME), 1);
  RoomLoginOk onlyLoggedIn = Login(b, "player2", "secret2");  // never enters: nothing renews it
  const auto start = Clock::now();
  auto serverClock = start;
  // Each tick moves the server's clock on by kRenewal while 100 ms of real time passes. Over 3.5 s
  // the two-second ticket lifetime runs out on its own clock, so only a renewed ticket can still
  // be valid.
  while (Clock::now() - start < std::chrono::milliseconds(3500)) {
    serverClock += LoginTickets::kRenewal;
    server->OnTick(serverClock);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the tickets' own clock must pass
  }
  // Alice entered the server, so her ticket was renewed on the ticks; Bob only logged in, and his
  // expired.
  EXPECT_TRUE(brief.Proves(TextOf(onServer.echo60), onServer.accountId));  // the hall can still come back
  EXPECT_FALSE(brief.Proves(TextOf(onlyLoggedIn.echo60), onlyLoggedIn.accountId));
}

TEST_F(RoomServerTest, LoginsHaveADeadlineOneTurnAndABackOff) {
  // 3:00 is outside room 2's hours, so these ticks cannot seat anyone.
  server->SetClock([] { return TimeOfDay{3, 0, 0, 1}; });  // no tournament starts on these ticks
  ConnId hall = Connect();
  Join(hall, "player1", "secret1", 1);
  ConnId idle = Connect();
  auto connected = Clock::now();  // no earlier than the connection
  // Only idle, which never logged in, is closed, and only past kLoginDeadline; hall logged in, so
  // it is never closed.
  server->OnTick(connected + kLoginDeadline - std::chrono::seconds(1));
  EXPECT_TRUE(out.closed.empty());
  server->OnTick(connected + kLoginDeadline + std::chrono::seconds(1));
  EXPECT_EQ(out.closed, std::set<ConnId>{idle});

  // One login per connection.
  ConnId twice = Connect();
  Login(twice, "G", "");
  RoomLogin l{};
  CopyText(l.user, "G");
  // The second login on the same connection gets no second ROOM_LOGIN_OK.
  Receive(twice, l, ROOM_LOGIN);
  EXPECT_EQ(Count(twice, ROOM_LOGIN_OK), 1);

  // After a few wrong passwords even the right one waits, from there.
  for (int i = 0; i <= LoginBackoff::kFreePairFailures; ++i) {
    ConnId c = Connect();
    RoomLogin wrong{};
    CopyText(wrong.user, "player2");
    CopyText(wrong.password, "guess");
    Receive(c, wrong, ROOM_LOGIN);
    EXPECT_EQ(Count(c, ROOM_REFUSED), 1);
  }
  ConnId late = Connect();
  RoomLogin right{};
  CopyText(right.user, "PLAYER2");  // names ignore case
  CopyText(right.password, "secret2");
  // The right password now fails too from this address. Writing the name in capitals does not get
  // past the back-off, since the name is matched regardless of case.
  Receive(late, right, ROOM_LOGIN);
  EXPECT_EQ(Count(late, ROOM_REFUSED), 1);
  EXPECT_EQ(Count(late, ROOM_LOGIN_OK), 0);
  // Other accounts from elsewhere are not held up, nor the owner.
  ConnId other = Connect("10.0.0.9");
  Login(other, "player3", "secret3");
  ConnId owner = Connect("10.0.0.8");
  Login(owner, "player2", "secret2");
}

TEST_F(RoomServerTest, AFullPasswordQueueRefusesAtOnce) {
  // Refuses every job it is given, as a full queue would.
  struct FullDeferrer : Deferrer {
    bool Defer(std::function<void()>, std::function<void()>, Urgency) override { return false; }
  } full;
  RoomServer busy(cfg, *store, tickets, *counts, counters, out, full);
  ConnId c = next++;
  busy.OnConnect(c, "127.0.0.1");
  RoomLogin l{};
  l.h.id = ROOM_LOGIN;
  l.h.size = sizeof l;
  CopyText(l.user, "player1");
  CopyText(l.password, "secret1");
  // This server is driven directly, not through ReceiveBytes, so the header is stamped here.
  chain.Stamp(l.h);
  busy.OnReceive(c, reinterpret_cast<uint8_t*>(&l), sizeof l);
  EXPECT_EQ(Count(c, ROOM_NOTICE), 1);
  EXPECT_EQ(Count(c, ROOM_REFUSED), 1);
  EXPECT_EQ(counters.busy, 1u);
  // Nothing is held for it: the next try is checked again.
  busy.OnReceive(c, reinterpret_cast<uint8_t*>(&l), sizeof l);
  EXPECT_EQ(counters.busy, 2u);
}

TEST_F(RoomServerTest, ChatLinesLoseTheirControlCharacters) {
  ConnId a = Connect(), b = Connect();
  Join(a, "player1", "secret1", 1);
  Join(b, "player2", "secret2", 1);
  Take(a), Take(b);
  RoomChat m{};
  m.scope = 0;
  m.target = -1;
  // ESC, CR, LF, DEL and TAB are removed while printable characters stay, so "\x1b[2J" leaves
  // "[2J": the line becomes "Alice: [2Jhithere!".
  CopyText(m.text, "Alice: \x1b[2Jhi\r\nthere\x7f\t!");
  Receive(a, m, ROOM_CHAT);
  auto got = All<RoomChat>(b, ROOM_CHAT);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(TextOf(got[0].text), "Alice: [2Jhithere!");
}

TEST(LoginTickets, CappedPerAddressRenewedOnUseAndExpiredInOrder) {
  LocalTickets t(std::chrono::seconds(60));
  std::vector<LoginTicket> issued;
  // kTicketsPerAddress + 3 tickets from one address, then one from another: the total is
  // kTicketsPerAddress + 1, so the flood is capped at its own address.
  for (size_t i = 0; i < LoginTickets::kTicketsPerAddress + 3; ++i) issued.push_back(t.Issue(0, "Guest", "10.0.0.1"));
  LoginTicket mine = t.Issue(7, "", "10.0.0.2");
  EXPECT_EQ(t.size(), LoginTickets::kTicketsPerAddress + 1);
  // The flood replaced its own oldest tickets, not the other address's.
  EXPECT_FALSE(t.Check(issued[0].key, issued[0].word, 0, "10.0.0.1"));
  EXPECT_TRUE(t.Check(issued.back().key, issued.back().word, 0, "10.0.0.1"));
  EXPECT_TRUE(t.Check(mine.key, mine.word, 7, "10.0.0.2"));
  EXPECT_FALSE(t.Check(mine.key, mine.word, 7, "10.0.0.3"));
  EXPECT_TRUE(t.Proves(mine.key, 7));
  EXPECT_FALSE(t.Proves(mine.key, 8));
  // Account 0 is a guest, whose ticket proves no account.
  EXPECT_FALSE(t.Proves(issued.back().key, 0));  // a guest proves nothing

  // A zero lifetime expires a ticket at once; it fails both checks and is removed, leaving size 0.
  LocalTickets brief(std::chrono::seconds(0));
  LoginTicket gone = brief.Issue(7, "", "10.0.0.2");
  EXPECT_FALSE(brief.Check(gone.key, gone.word, 7, "10.0.0.2"));
  EXPECT_FALSE(brief.Proves(gone.key, 7));
  EXPECT_EQ(brief.size(), 0u);
}

TEST_F(RoomServerTest, EachRoomHearsItsPlayersRoundTripsAtAFixedPace) {
  ConnId a = Connect(), b = Connect(), c = Connect();
  int32_t ua = Join(a, "player1", "secret1", 1);
  int32_t ub = Join(b, "player2", "secret2", 1);
  int32_t uc = Join(c, "player3", "secret3", 0);
  // c has no entry, so RoundTripMs reports -1 for it.
  out.roundTrips = {{a, 12}, {b, 340}};  // c not measured yet
  auto lagOf = [&](ConnId to) {
    std::map<int32_t, int> seen;
    int records = 0;
    for (const Bytes& rec : Take(to)) {
      if (IdOf(rec) != ROOM_LAG) continue;
      ++records;
      int32_t count;
      // Entry i starts at RoomLagSize(i), so entries follow the header back to back, and a record
      // of count entries is exactly RoomLagSize(count) bytes.
      std::memcpy(&count, rec.data() + offsetof(RoomLag, count), 4);
      EXPECT_EQ(rec.size(), RoomLagSize(count));
      for (int i = 0; i < count; ++i) {
        RoomLagEntry e;
        std::memcpy(&e, rec.data() + RoomLagSize(i), sizeof e);
        seen[e.userId] = e.roundTripMs;
      }
    }
    return std::make_pair(records, seen);
  };
  auto t0 = Clock::now();
  // The first tick sends one ROOM_LAG to each connection, listing only the players of that
  // connection's room: a and b in room 1, c alone in room 0.
  server->OnTick(t0);
  for (ConnId to : {a, b}) {
    auto [records, seen] = lagOf(to);
    EXPECT_EQ(records, 1);
    EXPECT_EQ(seen, (std::map<int32_t, int>{{ua, 12}, {ub, 340}}));  // only the own room's players
  }
  auto [records, seen] = lagOf(c);
  EXPECT_EQ(records, 1);
  EXPECT_EQ(seen, (std::map<int32_t, int>{{uc, -1}}));

  // Half a period after the last report nothing is sent; a full kLagPeriod later the new value 30
  // is reported.
  server->OnTick(t0 + kLagPeriod / 2);  // within the period: nothing
  EXPECT_EQ(lagOf(a).first, 0);
  out.roundTrips[a] = 30;
  server->OnTick(t0 + kLagPeriod);
  EXPECT_EQ(lagOf(a).second.at(ua), 30);
}
