// Hostile players against the game server over real ENet on loopback: what
// one player sends costs himself, never another player his game, his rating
// or his connection.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "chess_messages.h"
#include "record_client.h"
#include "server_fixture.h"
#include "test_support.h"
#include "zanvo/chess/time_controls.h"
#include "zanvo/server/rating.h"

using namespace zanvo;
using namespace zanvo::server;
using zanvo::testing::Bytes;
using zanvo::testing::ChessMessage;
using zanvo::testing::ChessMove;
using zanvo::testing::RecordClient;
using Clock = std::chrono::steady_clock;

using zanvo::server::test::IdOf;

namespace {

constexpr int kPlainRoom = 2;

class FairPlayTest : public test::RefereedRoomTest {
 protected:

  const char* UserOf(const RecordClient* c) const { return c == &alice ? "player1" : "player2"; }
  void Send(RecordClient& c, Bytes b) { c.SendRoom(b.data(), b.size()); }
  // Every record `c` received until its keep-alive's echo: what the server
  // sent it before it handled the keep-alive.
  std::vector<uint32_t> IdsUntilEcho(RecordClient& c) {
    RoomKeepAlive k{};
    c.Send(k, ROOM_KEEPALIVE);
    std::vector<uint32_t> ids;
    const auto end = Clock::now() + std::chrono::milliseconds(zanvo::testing::kDefaultWaitMs);
    while (Clock::now() < end) {
      c.Pump(5);
      for (Bytes& b : c.TakeAll()) {
        if (IdOf(b) == ROOM_KEEPALIVE) return ids;
        ids.push_back(IdOf(b));
      }
    }
    ADD_FAILURE() << "the keep-alive's echo never came";
    return ids;
  }
  static size_t Count(const std::vector<uint32_t>& ids, uint32_t id) {
    return static_cast<size_t>(std::count(ids.begin(), ids.end(), id));
  }

};

TEST_F(FairPlayTest, TheTimeControlIsFixedAtTheFirstMoveAndAClaimOnItIsNotWon) {
  StartGame(kChessRoom, 1);
  // White's program names the time control before its first move: black's
  // program hears it.
  Send(*white, ChessMessage(chess::kMsgTakeBack, 48, {chess::kTakeBackTimeControl, 0, 1, 0}));
  Send(*white, ChessMove(12, 28, 0));
  ASSERT_TRUE(black->WaitFor(chess::kMsgTakeBack));
  ASSERT_TRUE(black->WaitFor(chess::kMsgMove));
  Send(*black, ChessMove(52, 36, 1));
  ASSERT_TRUE(white->WaitFor(chess::kMsgMove));
  // Mid-game, the shortest control, then a claim on black's flag and a
  // report of the win: none of it reaches black, and nothing is decided.
  Send(*white, ChessMove(6, 21, 0));
  Send(*white, ChessMessage(chess::kMsgTakeBack, 48, {chess::kTakeBackTimeControl, 0, 4, 0}));
  Send(*white, ChessMessage(chess::kMsgTimeOut, 48, {1, chess::kTimeOutClaimed, 0, chess::kReasonTime}));
  RoomGameResult claim = test::WinResult(white->userId, black->userId, 0.0f);
  white->Send(claim, ROOM_GAME_RESULT);
  IdsUntilEcho(*white);
  std::vector<uint32_t> seen = IdsUntilEcho(*black);
  EXPECT_EQ(Count(seen, chess::kMsgMove), 1u);
  EXPECT_EQ(Count(seen, chess::kMsgTakeBack), 0u);
  EXPECT_EQ(Count(seen, chess::kMsgTimeOut), 0u);
  EXPECT_EQ(Count(seen, ROOM_GAME_RESULT), 0u);
  for (const char* user : {"player1", "player2"}) {
    GameStats s = server->store().Stats(AccountId(user), 1);
    EXPECT_FLOAT_EQ(s.rating, 1500.0f) << user;
    EXPECT_EQ(s.wins + s.losses + s.draws, 0) << user;
  }
}

// A flood at the opponent, while the opponent's hall reads nothing (a slow
// machine): the sender is closed and loses; the victim stays, and wins.
struct Flood {
  const char* name;
  int room;
  uint32_t id;   // what the attacker relays
  size_t bytes;  // each
  std::vector<int32_t> ints;
};

TEST_F(FairPlayTest, ARelayFloodClosesTheSenderAndTheVictimKeepsHisSeatAndWins) {
  const Flood floods[] = {
      {"unknown records in a plain room", kPlainRoom, 4700, 8000, {}},
      {"white's draw offers in a refereed room", kChessRoom, chess::kMsgDraw, 40, {0, 1}},
  };
  for (const Flood& f : floods) {
    SCOPED_TRACE(f.name);
    if (alice.connected()) {
      alice.Disconnect();
      bob.Disconnect();
      alice.ClearQueue();
      bob.ClearQueue();
    }
    StartGame(f.room, 10);
    RecordClient& attacker = *white;
    RecordClient& victim = *black;
    const char* victimUser = UserOf(&victim);
    const float ratingBefore = server->store().Stats(AccountId(victimUser), 1).rating;
    // In the refereed room, records it does not know never pass, whatever
    // their number or size.
    if (f.room == kChessRoom) {
      const uint64_t refused = server->counters().notAllowed.load();
      for (int i = 0; i < 5; ++i) {
        Send(attacker, ChessMessage(4700, 60000, {}));
        attacker.Pump(20);
      }
      IdsUntilEcho(attacker);
      EXPECT_EQ(server->counters().notAllowed.load(), refused + 5);
    }
    const Bytes rec = ChessMessage(f.id, f.bytes, f.ints);
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (attacker.connected() && Clock::now() < end) {
      for (int i = 0; i < 20; ++i) Send(attacker, rec);
      attacker.Pump(100);  // 200 a second: within the connection's own rate
    }
    EXPECT_FALSE(attacker.connected()) << "the flooder was never closed";
    EXPECT_GE(server->counters().relayOverBudget.load(), 1u);
    // The victim's hall catches up: still connected, the game won.
    auto notice = victim.WaitRecord<RoomLeaveTable>(ROOM_LEAVE_TABLE);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->mode, 1);
    auto result = victim.WaitRecord<RoomGameResult>(ROOM_GAME_RESULT);
    ASSERT_TRUE(result);
    const int me = result->userIds[0] == victim.userId ? 0 : 1;
    EXPECT_EQ(result->outcomes[me], OUTCOME_WIN);
    EXPECT_TRUE(victim.connected());
    IdsUntilEcho(victim);
    EXPECT_TRUE(victim.connected());
    EXPECT_GT(server->store().Stats(AccountId(victimUser), 1).rating, ratingBefore);
  }
}

TEST_F(FairPlayTest, AHallThatTakesOneEventATurnStaysThroughASeatActionFloodByFourGuests) {
  RecordClient hall;
  ASSERT_TRUE(Enter(hall, "player3", "secret3", kPlainRoom));
  RecordClient guests[4];
  for (int i = 0; i < 4; ++i) {
    // Each from an address of its own, so that no limit per address is met.
    const std::string from = "127.0.0." + std::to_string(11 + i);
    ASSERT_TRUE(guests[i].Connect("127.0.0.1", server->gamePort(), zanvo::testing::kDefaultWaitMs, from));
    auto ok = guests[i].LogIn("", "");
    ASSERT_TRUE(ok);
    guests[i].SendEnter(*ok, 1);
    ASSERT_TRUE(guests[i].WaitFor(ROOM_WELCOME));
    Act(guests[i], ACTION_ENTER_ROOM, kPlainRoom);
    ASSERT_TRUE(guests[i].WaitFor(ROOM_SNAPSHOT));
  }
  // Fifteen seconds of sitting and standing, as fast as each connection's
  // own rate allows, while the hall takes one event every 5 ms.
  const auto end = Clock::now() + std::chrono::seconds(15);
  auto nextTurn = Clock::now();
  int round = 0;
  while (Clock::now() < end && hall.connected()) {
    // Two guests a turn: a hundred actions a second each, half their
    // connection's own rate.
    for (int i = round % 2; i < 4; i += 2) {
      Act(guests[i], (round / 2) % 2 == 0 ? ACTION_SIT : ACTION_STAND, 20 + i, 0);
      guests[i].Pump(0);
      guests[i].ClearQueue();
    }
    ++round;
    hall.TakeOneEvent();
    hall.ClearQueue();
    nextTurn += std::chrono::milliseconds(5);
    std::this_thread::sleep_until(nextTurn);
  }
  EXPECT_TRUE(hall.connected());
  EXPECT_GT(server->counters().seatActionsLimited.load(), 0u);
  IdsUntilEcho(hall);
  EXPECT_TRUE(hall.connected());
}

}  // namespace
