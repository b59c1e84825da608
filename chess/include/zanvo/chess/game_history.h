#pragma once
// The positions a game has passed through and the draw rules read from them
// (threefold repetition, the fifty-move rule, insufficient material), plus
// the position's FEN. Plain C++: the chess program's window feeds it the
// board knightcore holds after every move, and the server's referee the board
// it keeps, so both players' programs and the server, seeing the same moves,
// reach the same verdict.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zanvo::chess {

// Castling rights, one bit each.
enum : uint8_t {
  kCastleWhiteKing = 1,
  kCastleWhiteQueen = 2,
  kCastleBlackKing = 4,
  kCastleBlackQueen = 8,
  kCastleAll = 15,
};

// One position as the repetition rule compares them: the pieces (knightcore
// codes, a1 = 0), the side to move, the castling rights and the en passant
// square, which counts only while a capture there is possible (-1 else).
struct Position {
  std::array<int8_t, 64> board{};
  int8_t side = 0;
  uint8_t castling = kCastleAll;
  int8_t enPassant = -1;

  bool operator==(const Position& o) const = default;
};

Position StartPosition();

// The rights left after a move from `from` to `to`: a king or rook leaving
// its home square, or a rook captured on it, loses them.
uint8_t CastlingAfter(uint8_t rights, int from, int to);

// Dead positions: no sequence of legal moves can mate. Kings alone, a king
// with one minor piece against a bare king, and kings with bishops only,
// all of them on squares of one colour.
bool InsufficientMaterial(const std::array<int8_t, 64>& board);

enum class DrawRule { None, Repetition, FiftyMoves, InsufficientMaterial };

class GameHistory {
 public:
  GameHistory() { reset(StartPosition()); }

  // Starts over from `start` (ply 0); `halfmoves` and `fullmove` come from a
  // FEN or are 0 and 1 for a fresh game.
  void reset(const Position& start, int halfmoves = 0, int fullmove = 1);
  // The position after the next move. `irreversible`: the move was a capture
  // or a pawn move, which starts the fifty-move count again.
  void push(const Position& after, bool irreversible);
  // Back to `plies` moves played (take-back, a spectator's resync).
  void truncate(int plies);

  int plies() const { return static_cast<int>(positions_.size()) - 1; }
  const Position& current() const { return positions_.back(); }
  const Position& at(int ply) const { return positions_.at(static_cast<size_t>(ply)); }
  // Half-moves since the last capture or pawn move.
  int halfmoveClock() const { return clocks_.back(); }
  // How often the current position has occurred, itself included.
  int repetitions() const;

  // The rule that ends the game now, if any. Checkmate and stalemate come
  // first and are the caller's: a mate on the hundredth half-move stands.
  DrawRule drawRule() const;

  // The Forsyth-Edwards text of the position after `ply` moves.
  std::string fen(int ply) const;
  std::string fen() const { return fen(plies()); }

 private:
  std::vector<Position> positions_;
  std::vector<int> clocks_;
  int firstFullmove_ = 1;
};

}  // namespace zanvo::chess
