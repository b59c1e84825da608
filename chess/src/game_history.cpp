/*
 * Builds the start position, updates castling rights, recognises dead material, and keeps
 * GameHistory's two parallel vectors: positions and half-move clocks, one entry per ply with index
 * 0 the start. reset seeds both vectors with one entry, and push and truncate keep them the same
 * length, so plies() is size minus one and halfmoveClock() is the last clock. Repetition, the draw
 * rules and FEN are all read from these vectors.
 */
#include "zanvo/chess/game_history.h"

#include <algorithm>

#include "zanvo/chess/knightcore.h"

namespace zanvo::chess {

namespace {

// The fifty-move rule counts a hundred half-moves by both sides.
constexpr int kFiftyMoveHalfmoves = 100;
constexpr int kRepetitionsForDraw = 3;

// Squares where rank plus file is even are dark: a1 (0) gives 0, dark, and b1 (1) gives 1, light.
bool darkSquare(int square) { return (square / 8 + square % 8) % 2 == 0; }

}  // namespace

Position StartPosition() {
  Position p;
  p.board.fill(static_cast<int8_t>(KC_EMPTY));
  // White's back rank fills squares 0..7 and black's fills 56..63 with colour 1. Pawns go on 8..15
  // and 48..55, and the side, castling and en passant keep the Position defaults.
  const int back[8] = {KC_ROOK, KC_KNIGHT, KC_BISHOP, KC_QUEEN, KC_KING, KC_BISHOP, KC_KNIGHT, KC_ROOK};
  for (int f = 0; f < 8; ++f) {
    p.board[f] = static_cast<int8_t>(KC_MakePiece(back[f], 0));
    p.board[8 + f] = KC_WHITE_PAWN;
    p.board[48 + f] = KC_BLACK_PAWN;
    p.board[56 + f] = static_cast<int8_t>(KC_MakePiece(back[f], 1));
  }
  return p;
}

uint8_t CastlingAfter(uint8_t rights, int from, int to) {
  // Both squares are touched, so leaving a home square and capturing onto one both cost rights. A
  // king leaving 4 turns 15 into 12, and a capture on 56 turns 15 into 7.
  auto touch = [&rights](int square) {
    switch (square) {
      case 4: rights &= ~(kCastleWhiteKing | kCastleWhiteQueen); break;
      case 0: rights &= ~kCastleWhiteQueen; break;
      case 7: rights &= ~kCastleWhiteKing; break;
      case 60: rights &= ~(kCastleBlackKing | kCastleBlackQueen); break;
      case 56: rights &= ~kCastleBlackQueen; break;
      case 63: rights &= ~kCastleBlackKing; break;
      default: break;
    }
  };
  touch(from);
  touch(to);
  return rights;
}

bool InsufficientMaterial(const std::array<int8_t, 64>& board) {
  int minors[2] = {0, 0};
  bool bishopOn[2] = {false, false};  // [dark square]
  int bishops = 0;
  // Any pawn, rook or queen ends the scan at once. Minors are tallied per colour, but only their
  // sum is used below.
  for (int s = 0; s < 64; ++s) {
    const int type = KC_PieceType(board[s]);
    switch (type) {
      case -1:
      case KC_KING: break;
      case KC_KNIGHT: ++minors[KC_PieceColour(board[s])]; break;
      case KC_BISHOP:
        ++minors[KC_PieceColour(board[s])];
        ++bishops;
        bishopOn[darkSquare(s) ? 1 : 0] = true;
        break;
      default: return false;  // a pawn, rook or queen can still mate
    }
  }
  const int total = minors[0] + minors[1];
  // K+B against K+N gives total 2 but only 1 bishop, so the result is false. Two bishops both on
  // dark squares give bishops == total with only bishopOn[1] set, so the result is true.
  if (total <= 1) return true;  // bare kings, or one minor piece
  // Only bishops, all on one colour of squares: no mate is possible.
  return bishops == total && !(bishopOn[0] && bishopOn[1]);
}

void GameHistory::reset(const Position& start, int halfmoves, int fullmove) {
  positions_.assign(1, start);
  // A negative clock becomes 0 and a full-move below 1 becomes 1. assign discards any earlier
  // history.
  clocks_.assign(1, std::max(0, halfmoves));
  firstFullmove_ = std::max(1, fullmove);
}

void GameHistory::push(const Position& after, bool irreversible) {
  positions_.push_back(after);
  // A quiet move adds one to the previous clock, so a clock of 99 followed by a non-pawn,
  // non-capture move reaches 100 and triggers FiftyMoves.
  clocks_.push_back(irreversible ? 0 : clocks_.back() + 1);
}

void GameHistory::truncate(int plies) {
  // Asking for more plies than exist keeps everything, and a negative count keeps only the start.
  // With 10 plies, truncate(4) keeps 5 entries.
  const size_t keep = static_cast<size_t>(std::clamp(plies, 0, this->plies())) + 1;
  positions_.resize(keep);
  clocks_.resize(keep);
}

int GameHistory::repetitions() const {
  // Only positions since the last capture or pawn move can recur.
  const int last = plies();
  // With a clock of 8 at ply 20, plies 20, 18, 16, 14 and 12 are compared. The current position
  // always matches itself, so the count is at least 1.
  const int earliest = std::max(0, last - halfmoveClock());
  int count = 0;
  for (int ply = last; ply >= earliest; ply -= 2)  // same side to move
    if (positions_[static_cast<size_t>(ply)] == positions_.back()) ++count;
  return count;
}

DrawRule GameHistory::drawRule() const {
  // The checks run in this order, so a position that is both dead and repeated reports
  // InsufficientMaterial.
  if (InsufficientMaterial(current().board)) return DrawRule::InsufficientMaterial;
  if (repetitions() >= kRepetitionsForDraw) return DrawRule::Repetition;
  if (halfmoveClock() >= kFiftyMoveHalfmoves) return DrawRule::FiftyMoves;
  return DrawRule::None;
}

std::string GameHistory::fen(int ply) const {
  ply = std::clamp(ply, 0, plies());
  const Position& p = positions_[static_cast<size_t>(ply)];
  static const char kLetters[] = "PpNnBbRrQqKk";
  std::string out;
  for (int rank = 7; rank >= 0; --rank) {
    int empty = 0;
    for (int file = 0; file < 8; ++file) {
      const int code = p.board[static_cast<size_t>(rank * 8 + file)];
      // Codes outside 0..11 are written as empty squares. kLetters is indexed by code, so code
      // 2*type+colour picks the letter directly: code 0 is 'P' and code 1 is 'p'.
      if (code < 0 || code > KC_BLACK_KING) {
        ++empty;
        continue;
      }
      if (empty) out += static_cast<char>('0' + empty);
      empty = 0;
      out += kLetters[code];
    }
    if (empty) out += static_cast<char>('0' + empty);
    if (rank) out += '/';
  }
  out += p.side == 0 ? " w " : " b ";
  std::string castling;
  if (p.castling & kCastleWhiteKing) castling += 'K';
  if (p.castling & kCastleWhiteQueen) castling += 'Q';
  if (p.castling & kCastleBlackKing) castling += 'k';
  if (p.castling & kCastleBlackQueen) castling += 'q';
  out += castling.empty() ? "-" : castling;
  out += ' ';
  // Square 20 is written as 'a'+4 and '1'+2, giving e3.
  if (p.enPassant >= 0 && p.enPassant < 64) {
    out += static_cast<char>('a' + p.enPassant % 8);
    out += static_cast<char>('1' + p.enPassant / 8);
  } else {
    out += '-';
  }
  // The full-move number counts from the history's first position, with
  // white starting it.
  const int startSide = positions_.front().side;
  // If the history starts with black to move and firstFullmove_ is 5, ply 0 gives 5 and ply 1
  // gives 5+(1+1)/2 = 6. If white starts, ply 1 stays at 5 and ply 2 gives 6.
  const int fullmove = firstFullmove_ + (ply + startSide) / 2;
  out += ' ' + std::to_string(clocks_[static_cast<size_t>(ply)]) + ' ' + std::to_string(fullmove);
  return out;
}

}  // namespace zanvo::chess
