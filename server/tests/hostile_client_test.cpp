// Players who do not play by the rules, over real ENet on loopback: forged
// notices and moves, one-sided results, floods, leaving a lost game.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "record_client.h"
#include "server_fixture.h"
#include "test_support.h"
#include "zanvo/server/chess_referee.h"
#include "zanvo/server/rating.h"

using namespace zanvo;
using namespace zanvo::server;
using zanvo::testing::Bytes;
using zanvo::server::test::ChessMessage;
using zanvo::server::test::ChessMove;
using zanvo::testing::RecordClient;

using zanvo::server::test::IdOf;

namespace {


class HostileClientTest : public test::RefereedRoomTest {
 protected:

  void Send(RecordClient& c, Bytes b) { c.SendRoom(b.data(), b.size()); }
  // Every record `c` received until `marker` arrives (which must).
  std::vector<uint32_t> IdsUntil(RecordClient& c, uint32_t marker) {
    std::vector<uint32_t> ids;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
      c.Pump(5);
      for (Bytes& b : c.TakeAll()) {
        ids.push_back(IdOf(b));
        if (IdOf(b) == marker) return ids;
      }
    }
    ADD_FAILURE() << "record " << marker << " never came";
    return ids;
  }
  RoomGameResult Result(int32_t winner, int32_t loser, float change) {
    return zanvo::server::test::WinResult(winner, loser, change);
  }

};

}  // namespace

TEST_F(HostileClientTest, AWatchersForgedTimeOutLeaveNoticeAndMoveNeverReachThePlayers) {
  StartGame(kChessRoom, 4, true);
  Send(carol, ChessMessage(chess::kMsgTimeOut, 48, {0, 1, 0, 0}));
  Send(carol, ChessMove(12, 28, 0));
  RoomLeaveTable forged{};
  forged.mode = 1;
  carol.Send(forged, ROOM_LEAVE_TABLE);
  // The server's snapshot answer to the leave record shows all three were read.
  ASSERT_TRUE(carol.WaitFor(ROOM_SNAPSHOT));
  // A legal move from white is the marker: whatever came before it, came first.
  Send(*white, ChessMove(12, 28, 0));
  for (uint32_t id : IdsUntil(*black, chess::kMsgMove)) {
    EXPECT_NE(id, uint32_t(chess::kMsgTimeOut));
    EXPECT_NE(id, uint32_t(ROOM_LEAVE_TABLE));
  }
  RoomKeepAlive k{};
  white->Send(k, ROOM_KEEPALIVE);  // its echo: the sender's marker
  for (uint32_t id : IdsUntil(*white, ROOM_KEEPALIVE)) {
    EXPECT_NE(id, uint32_t(chess::kMsgMove));
    EXPECT_NE(id, uint32_t(chess::kMsgTimeOut));
    EXPECT_NE(id, uint32_t(ROOM_LEAVE_TABLE));
  }
  EXPECT_TRUE(server->counters().notAllowed >= 2u);
}

TEST_F(HostileClientTest, AOneSidedResultOfAHundredPointsChangesNothing) {
  StartGame(2, 6, true);
  Send(*white, ChessMove(12, 28, 0));
  RoomGameResult claim = Result(white->userId, black->userId, 100.0f);
  white->Send(claim, ROOM_GAME_RESULT);
  // The keep-alive echo comes after the claim was handled.
  RoomKeepAlive k{};
  white->Send(k, ROOM_KEEPALIVE);
  for (uint32_t id : IdsUntil(*white, ROOM_KEEPALIVE)) EXPECT_NE(id, uint32_t(ROOM_GAME_RESULT));
  for (const char* user : {"player1", "player2"}) {
    GameStats s = server->store().Stats(AccountId(user), 1);
    EXPECT_FLOAT_EQ(s.rating, 1500.0f) << user;
    EXPECT_EQ(s.wins + s.losses + s.draws, 0) << user;
  }
}

TEST_F(HostileClientTest, InPhaseRecordsFromTheOpponentNeverReachTheVictim) {
  StartGame(kChessRoom, 5, true);
  // The hall pauses a second for each in-phase record it receives: 600 of
  // them would stop the victim's hall for ten minutes.
  std::vector<uint8_t> inPhase(40, 0);
  for (int i = 0; i < 600; ++i) {
    NetHeader h{};
    h.id = ROOM_IN_PHASE;
    h.size = 40;
    std::memcpy(inPhase.data(), &h, sizeof h);
    black->SendRoom(inPhase.data(), inPhase.size());
  }
  // The victim's own table chat line comes back to him with nothing before it.
  auto sent = std::chrono::steady_clock::now();
  RoomChat line{};
  line.scope = 1;
  CopyText(line.text, "hello");
  white->Send(line, ROOM_CHAT);
  for (uint32_t id : IdsUntil(*white, ROOM_CHAT)) EXPECT_NE(id, uint32_t(ROOM_IN_PHASE));
  RecordProperty("victim_line_ms", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                        std::chrono::steady_clock::now() - sent)
                                                        .count()));
  // And the flooder's game still runs: nothing was taken from the victim.
  EXPECT_TRUE(black->connected());
}

TEST_F(HostileClientTest, APlayerWhoStandsUpMidGameLosesIt) {
  StartGame(kChessRoom, 7, true);
  Send(*white, ChessMove(12, 28, 0));
  ASSERT_TRUE(black->WaitFor(chess::kMsgMove));
  Act(*black, ACTION_STAND, 0);
  auto notice = white->WaitRecord<RoomLeaveTable>(ROOM_LEAVE_TABLE);
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->mode, 1);
  auto result = white->WaitRecord<RoomGameResult>(ROOM_GAME_RESULT);
  ASSERT_TRUE(result);
  int w = result->userIds[0] == white->userId ? 0 : 1;
  EXPECT_EQ(result->outcomes[w], OUTCOME_WIN);
  EXPECT_EQ(result->outcomes[1 - w], OUTCOME_LOSS);
  EXPECT_FLOAT_EQ(result->changes[w], kRatingK / 2);
  ASSERT_TRUE(carol.WaitRecord<RoomGameResult>(ROOM_GAME_RESULT));  // the room sees it
  const char* loser = black == &alice ? "player1" : "player2";
  EXPECT_EQ(server->store().Stats(AccountId(loser), 1).losses, 1);
}
