// The server's own judging of games: rating changes from outcomes, and the
// chess referee that follows the relayed moves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "test_support.h"
#include "zanvo/chess/time_controls.h"
#include "zanvo/core/records.h"
#include "zanvo/server/chess_referee.h"
#include "zanvo/server/rating.h"

using namespace zanvo;
using namespace zanvo::server;

namespace {

using Bytes = std::vector<uint8_t>;

// Maps a square name to its index as file plus eight times rank, so "a1" is 0, "h1" is 7 and "e4"
// is 4 + 8*3 = 28; it assumes a lowercase file a-h and a rank 1-8 and checks neither.
int Sq(const char* name) { return (name[0] - 'a') + 8 * (name[1] - '1'); }

// The side given here is the one written into the message, which the refusal cases set apart from
// the sender passed to Play.
Bytes Move(const char* from, const char* to, int side) { return test::ChessMove(Sq(from), Sq(to), side); }

// Takes the message id from the first four bytes in host byte order, so the buffer must hold at
// least four bytes; memcpy avoids an unaligned read.
bool Play(ChessReferee& r, int side, const Bytes& b) {
  uint32_t id;
  std::memcpy(&id, b.data(), 4);
  return r.Accept(side, id, b.data(), b.size());
}

// Plays "from-to" pairs, white first; stops at the first refusal.
bool PlayAll(ChessReferee& r, std::initializer_list<std::pair<const char*, const char*>> moves) {
  // Each move is sent by, and carries, the side to move, so only chess legality can refuse it.
  for (const auto& [from, to] : moves)
    if (!Play(r, r.sideToMove(), Move(from, to, r.sideToMove()))) return false;
  return true;
}

}  // namespace

// For every case the changes must be as many as the players, finite, within kRatingK up to float
// rounding, and summing to about zero.
TEST(Rating, ChangesAreBoundedAndZeroSum) {
  struct Case {
    const char* what;
    std::vector<float> ratings;
    std::vector<uint8_t> outcomes;
    // A value of -1001 skips the check for cases whose exact change is not worked out.
    float first;  // the first player's change; < -1000 when not checked
  } cases[] = {
      {"equal, first wins", {1500, 1500}, {OUTCOME_WIN, OUTCOME_LOSS}, kRatingK / 2},
      {"equal, draw", {1500, 1500}, {OUTCOME_DRAW, OUTCOME_DRAW}, 0.0f},
      {"favourite wins: little", {1900, 1500}, {OUTCOME_WIN, OUTCOME_LOSS}, kRatingK * (1 - 1 / 1.1f)},
      {"underdog wins: much", {1100, 1900}, {OUTCOME_WIN, OUTCOME_LOSS}, -1001},
      {"rating far apart", {100, 9000}, {OUTCOME_WIN, OUTCOME_LOSS}, kRatingK},
      {"not a number counts as 1500", {NAN, 1500}, {OUTCOME_WIN, OUTCOME_LOSS}, kRatingK / 2},
      {"three players", {1500, 1600, 1400}, {OUTCOME_WIN, OUTCOME_LOSS, OUTCOME_DRAW}, -1001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // In "favourite wins" a 400-point lead gives an expected score of 1/(1+10^(-400/400)) = 1/1.1,
    // so the winner gains K*(1 - 1/1.1), about 0.09 K; at 100 against 9000 the underdog's expected
    // score is near zero and the win is worth nearly all of K.
    std::vector<float> d = RatingChanges(c.ratings, c.outcomes);
    ASSERT_EQ(d.size(), c.ratings.size());
    double sum = 0;
    for (float x : d) {
      EXPECT_TRUE(std::isfinite(x));
      EXPECT_LE(std::fabs(x), kRatingK + 1e-4f);
      sum += x;
    }
    EXPECT_NEAR(sum, 0.0, 1e-4);
    if (c.ratings.size() == 2) {
      // Plain equality, not a tolerance: the two stored values must be exact negatives.
      EXPECT_EQ(d[0], -d[1]);  // exactly, as stored
    }
    if (c.first > -1000) {
      EXPECT_NEAR(d[0], c.first, 0.05);
    }
  }
  // The favourite gains less by winning than the underdog does.
  EXPECT_LT(RatingChanges({1900, 1500}, {OUTCOME_WIN, OUTCOME_LOSS})[0],
            RatingChanges({1500, 1900}, {OUTCOME_WIN, OUTCOME_LOSS})[0]);
}

// A win must pair with a loss and a draw with a draw; a raw 2 paired with a loss and an empty list
// are both refused.
TEST(Rating, OnlyOutcomesThatEndOneGameFit) {
  EXPECT_TRUE(OutcomesConsistent({OUTCOME_WIN, OUTCOME_LOSS}));
  EXPECT_TRUE(OutcomesConsistent({OUTCOME_DRAW, OUTCOME_DRAW}));
  EXPECT_FALSE(OutcomesConsistent({OUTCOME_WIN, OUTCOME_WIN}));
  EXPECT_FALSE(OutcomesConsistent({OUTCOME_WIN, OUTCOME_DRAW}));
  EXPECT_FALSE(OutcomesConsistent({2, OUTCOME_LOSS}));
  EXPECT_FALSE(OutcomesConsistent({}));
}

// All the refused messages go to the same referee in turn, so each must leave it untouched; the
// legal e2-e4 after them shows it still stands at the start.
TEST(ChessReferee, MovesOutOfTurnOrAgainstTheRulesAreRefused) {
  ChessReferee r;
  // Its first 60 bytes make the message that is cut short.
  const Bytes whole = Move("e2", "e4", 0);
  struct Case {
    const char* what;
    int side;
    Bytes msg;
  } refused[] = {
      {"black moves first", 1, Move("e7", "e5", 1)},
      {"white moves a black piece", 0, Move("e7", "e5", 0)},
      {"side field not the sender's", 0, Move("e2", "e4", 1)},
      {"pawn three squares", 0, Move("e2", "e5", 0)},
      {"off the board", 0, Move("e2", "e4", 0)},
      {"cut short", 0, Bytes(whole.begin(), whole.begin() + 60)},
  };
  // Sq gives indices 0 to 63, so 64 lies one past h8.
  refused[4].msg[32 + 4 * 3] = 64;  // the to-square
  for (const Case& c : refused) EXPECT_FALSE(Play(r, c.side, c.msg)) << c.what;
  EXPECT_EQ(r.moves(), 0);
  EXPECT_TRUE(Play(r, 0, Move("e2", "e4", 0)));
  // White sending again straight after its own move is refused even though d2-d4 would be legal.
  EXPECT_FALSE(Play(r, 0, Move("d2", "d4", 0)));  // twice in a row
  EXPECT_TRUE(Play(r, 1, Move("e7", "e5", 1)));
  EXPECT_EQ(r.moves(), 2);
  // Proven has no value while nothing has decided the game.
  EXPECT_FALSE(r.Proven(0).has_value());
  EXPECT_FALSE(r.Proven(1).has_value());
}

TEST(ChessReferee, MateStalemateAndATakenKingDecide) {
  {
    SCOPED_TRACE("fool's mate");
    ChessReferee r;
    // f3, e5, g4, Qh4 mates white, so black's win is proven.
    ASSERT_TRUE(PlayAll(r, {{"f2", "f3"}, {"e7", "e5"}, {"g2", "g4"}, {"d8", "h4"}}));
    EXPECT_EQ(r.Proven(1), OUTCOME_WIN);
    EXPECT_EQ(r.Proven(0), OUTCOME_LOSS);
  }
  {
    SCOPED_TRACE("check that can be answered");
    ChessReferee r;
    // Qh5 gives check, but black can block with g6, so nothing is decided.
    ASSERT_TRUE(PlayAll(r, {{"e2", "e4"}, {"f7", "f6"}, {"d1", "h5"}}));
    EXPECT_FALSE(r.Proven(0).has_value());
  }
  {
    SCOPED_TRACE("stalemate in ten moves");
    ChessReferee r;
    // After white's Qe6 black is not in check and has no legal move.
    ASSERT_TRUE(PlayAll(r, {{"e2", "e3"}, {"a7", "a5"}, {"d1", "h5"}, {"a8", "a6"}, {"h5", "a5"}, {"h7", "h5"},
                            {"h2", "h4"}, {"a6", "h6"}, {"a5", "c7"}, {"f7", "f6"}, {"c7", "d7"}, {"e8", "f7"},
                            {"d7", "b7"}, {"d8", "d3"}, {"b7", "b8"}, {"d3", "h7"}, {"b8", "c8"}, {"f7", "g6"},
                            {"c8", "e6"}}));
    EXPECT_EQ(r.Proven(0), OUTCOME_DRAW);
    EXPECT_EQ(r.Proven(1), OUTCOME_DRAW);
  }
  {
    SCOPED_TRACE("a king taken ends the game");
    ChessReferee r;
    // The module's rules let a king be taken; the taker has won.
    ASSERT_TRUE(PlayAll(r, {{"e2", "e4"}, {"f7", "f5"}, {"d1", "h5"}, {"g7", "g6"}, {"h5", "g6"}, {"a7", "a6"},
                            {"g6", "e8"}}));
    EXPECT_EQ(r.Proven(0), OUTCOME_WIN);
    // Once a result is proven, further moves are refused.
    EXPECT_FALSE(Play(r, 1, Move("a6", "a5", 1)));  // nothing after that
  }
}

TEST(ChessReferee, TimeOutsDrawsAndTakeBacksNeedTheRightSide) {
  {
    SCOPED_TRACE("a flag is only confessed by its own side");
    ChessReferee r;
    // The same timeout message is refused from black and accepted from white, after which black
    // has won.
    EXPECT_FALSE(Play(r, 1, test::ChessMessage(chess::kMsgTimeOut, 48, {0, 1, 0, 0})));  // black says white's fell
    EXPECT_FALSE(r.Proven(1).has_value());
    EXPECT_TRUE(Play(r, 0, test::ChessMessage(chess::kMsgTimeOut, 48, {0, 1, 0, 0})));
    EXPECT_EQ(r.Proven(1), OUTCOME_WIN);
    EXPECT_EQ(r.Proven(0), OUTCOME_LOSS);
  }
  {
    SCOPED_TRACE("a draw needs an offer and the other's accept");
    ChessReferee r;
    // An accept sent before any offer is taken without deciding anything.
    EXPECT_TRUE(Play(r, 0, test::ChessMessage(chess::kMsgDraw, 40, {0, 2})));  // accepts nothing
    EXPECT_FALSE(r.Proven(0).has_value());
    EXPECT_TRUE(Play(r, 0, test::ChessMessage(chess::kMsgDraw, 40, {0, 1})));
    EXPECT_TRUE(Play(r, 0, test::ChessMessage(chess::kMsgDraw, 40, {0, 2})));  // its own offer
    EXPECT_FALSE(r.Proven(0).has_value());
    // Black is refused when its accept carries white's side; the same accept carrying black's side
    // is taken and decides the draw.
    EXPECT_FALSE(Play(r, 1, test::ChessMessage(chess::kMsgDraw, 40, {0, 2})));  // in the other's name
    EXPECT_TRUE(Play(r, 1, test::ChessMessage(chess::kMsgDraw, 40, {1, 2})));
    EXPECT_EQ(r.Proven(0), OUTCOME_DRAW);
  }
  {
    SCOPED_TRACE("a take-back agreed by the other side undoes the moves");
    ChessReferee r;
    ASSERT_TRUE(PlayAll(r, {{"f2", "f3"}, {"e7", "e5"}, {"g2", "g4"}}));
    // An agreement that answers no request is taken but undoes nothing.
    EXPECT_TRUE(Play(r, 1, test::ChessMessage(chess::kMsgTakeBack, 48, {3, 1, 1, 3})));  // a yes nobody asked for
    EXPECT_EQ(r.moves(), 3);
    // White's request, once black agrees, takes the count from 3 back to 2 and gives the move to
    // white again, so g2-g4 is undone.
    EXPECT_TRUE(Play(r, 0, test::ChessMessage(chess::kMsgTakeBack, 48, {2, 0, 1, 3})));
    EXPECT_TRUE(Play(r, 1, test::ChessMessage(chess::kMsgTakeBack, 48, {3, 1, 1, 3})));
    EXPECT_EQ(r.moves(), 2);
    EXPECT_EQ(r.sideToMove(), 0);
    // The mate that would have followed g2-g4 is no longer there.
    ASSERT_TRUE(PlayAll(r, {{"g1", "h3"}, {"d8", "h4"}}));
    EXPECT_FALSE(r.Proven(1).has_value());
  }
}

// Repeating a position three times draws, and positions differ only where an en passant capture is
// really possible.
TEST(ChessReferee, TheDrawRulesEndTheGameAsThePlayersProgramsDo) {
  using Moves = std::vector<std::pair<const char*, const char*>>;
  // One round of knight moves brings back the start position, so one round makes it occur twice
  // and two rounds make it occur three times.
  const Moves knights = {{"g1", "f3"}, {"g8", "f6"}, {"f3", "g1"}, {"f6", "g8"}};
  auto join = [](std::initializer_list<Moves> parts) {
    Moves all;
    for (const Moves& m : parts) all.insert(all.end(), m.begin(), m.end());
    return all;
  };
  // Black begins so the round returns to the position after e2-e4 with black to move.
  const Moves blackKnights = {{"b8", "c6"}, {"g1", "f3"}, {"c6", "b8"}, {"f3", "g1"}};
  struct Case {
    const char* what;
    Moves moves;
    bool drawn;
  } cases[] = {
      {"the start position twice", knights, false},
      {"the start position a third time", join({knights, knights}), true},
      // d7-d5 beside the e5 pawn: white could take en passant, so that
      // position is not the one the knights come back to.
      {"an en passant chance makes a position differ",
       join({{{"e2", "e4"}, {"a7", "a6"}, {"e4", "e5"}, {"d7", "d5"}}, knights, knights}), false},
      {"the knight's first step a third time after it",
       join({{{"e2", "e4"}, {"a7", "a6"}, {"e4", "e5"}, {"d7", "d5"}}, knights, knights, {{"g1", "f3"}}}), true},
      // After e2-e4 no black pawn can take on e3: the square counts for nothing.
      {"a double step nobody can take counts as none", join({{{"e2", "e4"}}, blackKnights, blackKnights}), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChessReferee r;
    for (const auto& [from, to] : c.moves) ASSERT_TRUE(Play(r, r.sideToMove(), Move(from, to, r.sideToMove())));
    if (!c.drawn) {
      EXPECT_FALSE(r.Proven(0).has_value());
      continue;
    }
    EXPECT_EQ(r.Proven(0), OUTCOME_DRAW);
    EXPECT_EQ(r.Proven(1), OUTCOME_DRAW);
    // The game is over: no more moves, and no flag to claim.
    const int next = r.sideToMove();
    // The side to move tries an ordinary pawn step, which must be refused.
    EXPECT_FALSE(Play(r, next, Move(next == 0 ? "a2" : "h7", next == 0 ? "a3" : "h6", next)));
    // The other side's time-out claim is refused and is not held either.
    EXPECT_FALSE(Play(r, 1 - next, test::ChessMessage(chess::kMsgTimeOut, 48, {next, 2, 0, chess::kReasonTime})));
    EXPECT_FALSE(r.claimHeld());
    EXPECT_EQ(r.Proven(next), OUTCOME_DRAW);
  }
}

namespace {

using Time = ChessReferee::Clock::time_point;
using std::chrono::seconds;

// Like Play, but calls Judge with an explicit time and returns whether the message is relayed,
// held or refused.
ChessReferee::Verdict At(ChessReferee& r, int side, const Bytes& b, Time now) {
  uint32_t id;
  std::memcpy(&id, b.data(), 4);
  return r.Judge(side, id, b.data(), b.size(), now);
}

// The front-end's messages: white names the time control; a claim on the
// other side's clock.
Bytes TimeControl(int side, int index) { return test::ChessMessage(chess::kMsgTakeBack, 48, {5, side, index, 0}); }
// The reason defaults to 0; the claim names the side whose flag has fallen.
Bytes Claim(int flagSide, int reason = 0) { return test::ChessMessage(chess::kMsgTimeOut, 48, {flagSide, 2, 0, reason}); }

}  // namespace

TEST(ChessReferee, AClaimOnTheOthersClockCountsWhenTheServersClockShowsIt) {
  using V = ChessReferee::Verdict;
  const Time t0 = ChessReferee::Clock::now();
  // One minute and a second a move; white plays e4 a second in, then black
  // stops moving.
  auto start = [&](ChessReferee& r) {
    ASSERT_EQ(At(r, 0, TimeControl(0, 4), t0), V::Relay);
    ASSERT_EQ(At(r, 0, Move("e2", "e4", 0), t0 + seconds(1)), V::Relay);
  };
  {
    SCOPED_TRACE("borne out at once");
    ChessReferee r(t0);
    start(r);
    // Black's clock runs from white's move at 1 s, so at 31 s it has 60 - 30 = 30 s left; the flag
    // falls at 61 s.
    EXPECT_EQ(r.RemainingMs(1, t0 + seconds(31)), 30000);
    // At 62 s black has used 61 s of its 60, so the claim holds at once and white wins.
    EXPECT_EQ(At(r, 0, Claim(1), t0 + seconds(62)), V::Relay);
    EXPECT_EQ(r.Proven(0), OUTCOME_WIN);
  }
  {
    SCOPED_TRACE("early: held until it comes due");
    ChessReferee r(t0);
    start(r);
    // At 30 s black still has 31 s, so the claim is held rather than refused.
    EXPECT_EQ(At(r, 0, Claim(1), t0 + seconds(30)), V::Hold);
    EXPECT_FALSE(r.Proven(0).has_value());
    EXPECT_FALSE(r.ClaimDue(t0 + seconds(50)));
    EXPECT_TRUE(r.ClaimDue(t0 + seconds(62)));
    // A held claim comes due only once, after which black's loss stays proven.
    EXPECT_FALSE(r.ClaimDue(t0 + seconds(63)));  // once
    EXPECT_EQ(r.Proven(1), OUTCOME_LOSS);
  }
  {
    SCOPED_TRACE("a move in time voids it, a move after the flag does not count");
    ChessReferee r(t0);
    start(r);
    EXPECT_EQ(At(r, 0, Claim(1), t0 + seconds(30)), V::Hold);
    // Black moves at 50 s, before its flag falls at 61 s, so the held claim is dropped.
    EXPECT_EQ(At(r, 1, Move("e7", "e5", 1), t0 + seconds(50)), V::Relay);
    EXPECT_FALSE(r.claimHeld());
    EXPECT_FALSE(r.ClaimDue(t0 + seconds(300)));
    EXPECT_FALSE(r.Proven(0).has_value());
    // White has used a second and gained one: a minute from its turn.
    EXPECT_EQ(r.RemainingMs(0, t0 + seconds(50)), 60000);

    ChessReferee late(t0);
    start(late);
    EXPECT_EQ(At(late, 0, Claim(1), t0 + seconds(30)), V::Hold);
    // At 70 s black's flag has fallen, so the move is refused and the held claim comes due.
    EXPECT_EQ(At(late, 1, Move("e7", "e5", 1), t0 + seconds(70)), V::Refuse);
    EXPECT_TRUE(late.ClaimDue(t0 + seconds(70)));
    EXPECT_EQ(late.Proven(0), OUTCOME_WIN);
  }
  {
    SCOPED_TRACE("claims refused");
    ChessReferee r(t0);
    start(r);
    // Black cannot claim on white's clock while white is not to move.
    EXPECT_EQ(At(r, 1, Claim(0), t0 + seconds(300)), V::Refuse);  // white is not to move
    EXPECT_EQ(At(r, 0, Claim(1, 1), t0 + seconds(300)), V::Refuse);  // "resigned" is only his own to say
    // With a 1 where Claim puts 2, the message is refused as well.
    EXPECT_EQ(At(r, 0, test::ChessMessage(chess::kMsgTimeOut, 48, {1, 1, 0, 0}), t0 + seconds(300)), V::Refuse);
    EXPECT_FALSE(r.Proven(0).has_value());
  }
  {
    SCOPED_TRACE("black cannot name the time control (it never reaches white); the room's own allows ten minutes");
    ChessReferee r(t0);
    ASSERT_EQ(At(r, 1, TimeControl(1, 4), t0), V::Refuse);
    ASSERT_EQ(At(r, 0, Move("e2", "e4", 0), t0 + seconds(1)), V::Relay);
    // Under the default ten minutes black's flag falls at 1 + 600 = 601 s, so the claim is held at
    // 120 s, is not due at 600 s and comes due at 602 s.
    EXPECT_EQ(At(r, 0, Claim(1), t0 + seconds(120)), V::Hold);
    EXPECT_FALSE(r.ClaimDue(t0 + seconds(600)));
    EXPECT_TRUE(r.ClaimDue(t0 + seconds(602)));
  }
  {
    SCOPED_TRACE("the terms stand once the first move is made");
    // Black thinks 70 s over his first move under ten minutes; white then
    // names a one-minute control to have black's flag fall at once.
    ChessReferee r(t0);
    ASSERT_EQ(At(r, 0, TimeControl(0, 1), t0), V::Relay);
    ASSERT_EQ(At(r, 0, Move("e2", "e4", 0), t0 + seconds(1)), V::Relay);
    // Once the first move is made, white can no longer name a new control, and the claim falls
    // back on the control already in force.
    EXPECT_EQ(At(r, 0, TimeControl(0, 4), t0 + seconds(71)), V::Refuse);
    EXPECT_EQ(At(r, 0, Claim(1), t0 + seconds(71)), V::Hold);
    EXPECT_FALSE(r.ClaimDue(t0 + seconds(72)));
    EXPECT_FALSE(r.Proven(0).has_value());
    // Black's move at 75 s is still in time under that control and is relayed.
    EXPECT_EQ(At(r, 1, Move("e7", "e5", 1), t0 + seconds(75)), V::Relay);
    // Nor after a take-back to the start: the moves made keep their time.
    ChessReferee back(t0);
    ASSERT_EQ(At(back, 0, Move("e2", "e4", 0), t0 + seconds(1)), V::Relay);
    ASSERT_EQ(At(back, 0, test::ChessMessage(chess::kMsgTakeBack, 48, {2, 0, 1, 1}), t0 + seconds(2)), V::Relay);
    ASSERT_EQ(At(back, 1, test::ChessMessage(chess::kMsgTakeBack, 48, {3, 1, 1, 1}), t0 + seconds(3)), V::Relay);
    ASSERT_EQ(back.moves(), 0);
    // Even with the board back at the start, the time control stays closed once a move has been
    // made.
    EXPECT_EQ(At(back, 0, TimeControl(0, 4), t0 + seconds(4)), V::Refuse);
  }
  {
    SCOPED_TRACE("only the modules' messages at their own lengths");
    ChessReferee r(t0);
    Bytes longMove = Move("e2", "e4", 0);
    longMove.resize(64 * 1024);
    // The same move padded to 64 KiB is refused, so a message must match its own length.
    EXPECT_EQ(At(r, 0, longMove, t0), V::Refuse);
    // An unknown message id is refused, as is a draw message at 36 bytes where 40 is accepted.
    EXPECT_EQ(At(r, 0, test::ChessMessage(4599, 40, {}), t0), V::Refuse);
    EXPECT_EQ(At(r, 0, test::ChessMessage(chess::kMsgDraw, 36, {0, 1}), t0), V::Refuse);
    // None of the refused messages changed the referee, so the first move still counts as white's
    // first.
    EXPECT_EQ(At(r, 0, Move("e2", "e4", 0), t0), V::Relay);
  }
}
