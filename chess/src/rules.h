#pragma once
// The one chess position of the process and the rule variables beside it.
// These are the hall's house rules, applied identically by both players'
// modules: the move test does not check the turn, castling needs both rooks
// of the colour at home, a king may castle out of check, the en passant
// target outlives non-pawn moves, and a game ends only when a king is taken.
#include <array>
#include <cstdint>

namespace zanvo::chess {

constexpr int kEmpty = -1;
constexpr int kWhiteKing = 10;
constexpr int kBlackKing = 11;
constexpr int kRowWidth = 13;

// Rule variables, in snapshot order.
struct RuleState {
  int32_t turn = 0;
  int32_t startSide = 0;
  int32_t enPassant = -1;
  int32_t moveCount = 0;
  int32_t promotion = -1;
  // Products of the primes of the pieces that have moved (rooks: a1 2, h1 3,
  // a8 5, h8 7; kings: white 2, black 3), starting from the neutral -1. A
  // prime is multiplied in only once, so the product stays at most -210 and
  // the divisibility tests stay exact however long the game runs.
  int32_t rookMemory = -1;
  int32_t kingMemory = -1;
  int32_t castleCode = -1;
  int32_t result = 0;
  int32_t lastFrom = 0;
  int32_t lastTo = 0;
  int32_t lastExtra1 = 0;
  int32_t lastExtra2 = 0;
  int32_t ownSide = 0;
};
static_assert(sizeof(RuleState) == 14 * 4);

// Move record fields used by the rules layer.
enum MoveField : int {
  kMovePromotion = 0,
  kMoveResult = 1,
  kMoveFrom = 2,
  kMoveTo = 3,
  kMoveExtra1 = 4,
  kMoveExtra2 = 5,
  kMoveCount = 6,
  kMoveCleared = 9,
  kMoveSide = 10,
};

int ColourOf(int piece);
char PieceLetter(int type);  // ' ' pawn, "NBRQK" for 1..5
int TypeOfLetter(char c);    // N 1, B 2, R 3, Q 4, anything else 0

class Rules {
 public:
  Rules() { reset(0); }

  void reset(int side);
  void setupBoard();

  // 1 carried out, 0 refused, -1 refused: a king step onto an attacked square.
  int check(int32_t* move, char* recordText);
  int kingInCheck(int piece);
  int notBeControlled(int piece, int square);

  void setBoard(int square, int piece);
  int getBoard(int viewSquare) const;
  int turn() const { return state_.turn; }

  void saveSnapshot();
  void restoreSnapshot();

  void modifyRecord(int row, int piece, char* recordText) const;
  void replay(int n, const char* recordText);

  // Spectator takeover: a validated state from the players' resend.
  void takeOver(int side, const int32_t* state100);

  int board(int square) const { return board_[square]; }
  const RuleState& state() const { return state_; }
  int castlingLoss(int side) const { return castlingLoss_[side & 1]; }
  void setTurn(int turn) { state_.turn = turn; }

 private:
  bool attacked(int square, int piece);
  bool attacks(int from, int square) const;
  bool diagonalClear(int a, int b) const;
  bool lineClear(int a, int b) const;
  void noteCastlingLoss();
  void remember(int32_t& memory, int prime);
  void movePiece(int from, int to);

  std::array<int32_t, 64> board_{};
  RuleState state_;
  std::array<int32_t, 2> castlingLoss_{-1, -1};

  struct Snapshot {
    std::array<int32_t, 64> board;
    RuleState state;
  };
  Snapshot snapshot_{};
  bool haveSnapshot_ = false;
};

}  // namespace zanvo::chess
