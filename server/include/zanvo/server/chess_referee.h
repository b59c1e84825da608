#pragma once
// Follows one chess game through the records its two players relay, with the
// chess module's own rules, so that the server can refuse moves out of turn
// or against the rules and judge a claimed result.
//
// Side 0 plays white and moves first; side 1 is the player the server
// designates at the game's start, as the chess module assigns them. The
// messages are the chess module's (chess_messages.h).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "chess_messages.h"

namespace zanvo::chess {
class Rules;
}

namespace zanvo::server {

class ChessReferee {
 public:
  ChessReferee();
  ~ChessReferee();
  ChessReferee(const ChessReferee&) = delete;
  ChessReferee& operator=(const ChessReferee&) = delete;

  // Reads one record a player of `side` sends to the table. False when the
  // record must not reach the others: a move out of turn or against the
  // rules, or a chess message that speaks for the other side.
  bool Accept(int side, uint32_t id, const uint8_t* data, size_t length);

  // What the game has shown so far for `side`: OUTCOME_WIN, OUTCOME_LOSS or
  // OUTCOME_DRAW (a king taken, mate, stalemate, a fallen flag confessed by
  // its own side, a draw offered and accepted); nullopt while it is open.
  std::optional<uint8_t> Proven(int side);

  int moves() const { return static_cast<int>(moves_.size()); }
  int sideToMove() const { return turn_; }

 private:
  struct Move {
    int from, to, side, promotion;
  };
  bool PlayMove(const Move& m);
  void Rebuild();
  bool HasLegalMove(int side);
  bool KingAttacked(int side);

  std::unique_ptr<chess::Rules> rules_;
  std::vector<Move> moves_;
  int turn_ = 0;
  int kingTakenBy_ = -1;
  int flagFell_ = -1;         // the side that confessed its time ran out
  int drawOfferedBy_ = -1;
  bool drawAgreed_ = false;
  int takeBackAskedBy_ = -1;  // pending request and what it asked for
  int takeBackCount_ = 0;
  int takeBackRows_ = 0;
};

}  // namespace zanvo::server
