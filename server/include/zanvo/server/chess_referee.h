#pragma once
// Follows one chess game through the records its two players relay, with the
// chess module's own rules, so that the server can refuse moves out of turn
// or against the rules and judge a claimed result. It keeps the clocks too,
// by the time the records reach the server: a player who stops moving and
// never admits his flag fell loses when his opponent claims it and the
// server's clock agrees. The draw rules (threefold repetition, fifty moves,
// no mating material) end the game as they end it in the players' programs.
//
// Side 0 plays white and moves first; side 1 is the player the server
// designates at the game's start, as the chess module assigns them. The
// messages are the chess module's (chess_messages.h).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "chess_messages.h"
#include "zanvo/chess/game_history.h"

namespace zanvo::chess {
class Rules;
}

namespace zanvo::server {

class ChessReferee {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Verdict {
    Relay,   // the others get it
    Refuse,  // it must not reach them
    Hold,    // a claim on the other side's clock the server's does not show yet
  };

  explicit ChessReferee(Clock::time_point start = Clock::now());
  ~ChessReferee();
  ChessReferee(const ChessReferee&) = delete;
  ChessReferee& operator=(const ChessReferee&) = delete;

  // Reads one record a player of `side` sends to the table. False when the
  // record must not reach the others: a move out of turn or against the
  // rules, a chess message that speaks for the other side, a change of the
  // time control once the first move is made, or anything that is not one
  // of the modules' messages at its own length.
  bool Accept(int side, uint32_t id, const uint8_t* data, size_t length) {
    return Judge(side, id, data, length, Clock::now()) == Verdict::Relay;
  }
  Verdict Judge(int side, uint32_t id, const uint8_t* data, size_t length, Clock::time_point now);

  // True once, when a held claim comes due: the claimed side is still to
  // move and the server's clock shows its time is up. The claim then counts
  // as proven and its record may go to the others.
  bool ClaimDue(Clock::time_point now);
  bool claimHeld() const { return claimOn_ >= 0; }

  // What the server's clock leaves `side`, in ms; below zero its flag fell.
  // The clock charges a side from the arrival of the move before its own to
  // the arrival of its own, so it runs a round trip ahead of the player's.
  int64_t RemainingMs(int side, Clock::time_point now) const;

  // What the game has shown so far for `side`: OUTCOME_WIN, OUTCOME_LOSS or
  // OUTCOME_DRAW (a king taken, mate, stalemate, a fallen flag confessed by
  // its own side or claimed by the other and shown by the server's clock, a
  // draw offered and accepted, a draw rule); nullopt while it is open.
  std::optional<uint8_t> Proven(int side);

  int moves() const { return static_cast<int>(moves_.size()); }
  // A move was made (even if taken back since): the game's terms are fixed.
  bool started() const { return movesMade_[0] + movesMade_[1] > 0; }
  int sideToMove() const { return turn_; }

 private:
  struct Move {
    int from, to, side, promotion;
  };
  bool PlayMove(const Move& m);
  void RecordPosition(const Move& m, bool irreversible);
  void Rebuild();
  void Charge(Clock::time_point now);
  bool HasLegalMove(int side);
  bool IsLegal(int side, int from, int to, bool inCheck);
  bool KingAttacked(int side);
  bool Ended() const { return kingTakenBy_ >= 0 || ruleDraw_ != chess::DrawRule::None; }

  std::unique_ptr<chess::Rules> rules_;
  std::vector<Move> moves_;
  int turn_ = 0;
  chess::GameHistory history_;  // the positions, for the draw rules
  int kingTakenBy_ = -1;
  chess::DrawRule ruleDraw_ = chess::DrawRule::None;  // the rule that ended the game
  int flagFell_ = -1;         // the side that confessed its time ran out
  int drawOfferedBy_ = -1;
  bool drawAgreed_ = false;
  int takeBackAskedBy_ = -1;  // pending request and what it asked for
  int takeBackCount_ = 0;
  int takeBackRows_ = 0;
  // Clocks.
  int control_ = 0;  // index into the time controls, as white's program named it
  Clock::time_point turnSince_;
  int64_t usedMs_[2] = {0, 0};
  int movesMade_[2] = {0, 0};  // every move ever made, taken back or not: its increment stays
  int claimOn_ = -1;           // the side whose flag the other claimed, while held
};

}  // namespace zanvo::server
