/*
 * Holds one chess position and applies the hall's move rules to it. Squares run 0..63 with file =
 * square % 8 and rank = square / 8. A piece is type * 2 + colour, with pawn..king as 0..5 and
 * white 0, black 1, and -1 marks an empty square. check tests a move by piece type, updates the
 * rule state, moves the pieces, writes a 13-character row into the caller's record text and writes
 * the outcome back into the move array. attacked and attacks answer king-safety questions. replay
 * re-applies stored rows and modifyRecord patches them. The snapshot pair and takeOver replace the
 * whole position.
 */
#include "rules.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace zanvo::chess {

namespace {

// Rook primes feed rookMemory and also serve as castleCode, which tells check which rook to move
// after the king.
constexpr int kRookPrimeA1 = 2;
constexpr int kRookPrimeH1 = 3;
constexpr int kRookPrimeA8 = 5;
constexpr int kRookPrimeH8 = 7;

bool onBoard(int square) { return square >= 0 && square < 64; }
int fileOf(int square) { return square % 8; }
int rankOf(int square) { return square / 8; }
// Pawn 0 up to king 5; an empty square gives -1, which matches no case in the switches below.
int typeOf(int piece) { return piece < 0 ? -1 : piece / 2; }

// The rank mirrored for black, so pawn and castling rules read the same for
// both colours (+8 is one step forward, relative rank 1 the pawn's start).
int relative(int square, int piece) {
  // Only the rank is mirrored. For example, black e7 (52) has file 4 and rank 6, so it becomes 4 +
  // 8 * 1 = 12, the same relative square as white's e2.
  return ColourOf(piece) == 1 ? fileOf(square) + 8 * (7 - rankOf(square)) : square;
}

// A step that leaves the board on one edge and re-enters on the other.
bool wrapsFile(int from, int to) {
  // A step of ±1, ±7 or ±9 can look like a neighbour while jumping from the h-file to the a-file,
  // as 7 → 8 does. Callers pair this test with the step tests.
  return (fileOf(from) == 7 && fileOf(to) == 0) || (fileOf(from) == 0 && fileOf(to) == 7);
}

// Tests only the index difference; edge wrapping is left to wrapsFile.
bool kingStep(int diff) {
  switch (diff) {
    case 1: case -1: case 7: case -7: case 8: case -8: case 9: case -9:
      return true;
    default:
      return false;
  }
}

bool knightPattern(int from, int to) {
  int df = std::abs(fileOf(to) - fileOf(from));
  int dr = std::abs(rankOf(to) - rankOf(from));
  return (df == 1 && dr == 2) || (df == 2 && dr == 1);
}

// For example, square 12 appends "e2".
void appendSquare(std::string& text, int square) {
  text += static_cast<char>('a' + fileOf(square));
  text += static_cast<char>('1' + rankOf(square));
}

// Returns -1 for any character outside a..h or 1..8, which lets replay skip rows that hold no
// move.
int squareOfText(char file, char rank) {
  if (file < 'a' || file > 'h' || rank < '1' || rank > '8') return -1;
  return (file - 'a') + 8 * (rank - '1');
}

}  // namespace

// Even pieces are white (0) and odd pieces black (1). Empty gives -1, so an empty square never
// shares a colour with a piece.
int ColourOf(int piece) { return piece < 0 ? -1 : piece % 2; }

char PieceLetter(int type) {
  static constexpr char kLetters[] = " NBRQK";
  return type >= 0 && type <= 5 ? kLetters[type] : ' ';
}

// Anything not listed, 'K' included, maps to 0, the pawn.
int TypeOfLetter(char c) {
  switch (c) {
    case 'N': return 1;
    case 'B': return 2;
    case 'R': return 3;
    case 'Q': return 4;
    default: return 0;
  }
}

// Empties the board and restores every rule variable, including both castling-loss marks; the
// pieces are laid out by setupBoard.
void Rules::reset(int side) {
  board_.fill(kEmpty);
  state_ = RuleState{};
  state_.ownSide = side;
  castlingLoss_ = {-1, -1};
}

void Rules::setupBoard() {
  // Rook 6, knight 2, bishop 4, queen 8, king 10 for white on rank 0. Black gets the same pieces
  // plus 1 on rank 7, so the kings stand on 4 and 60.
  static constexpr int32_t kBackRank[8] = {6, 2, 4, 8, 10, 4, 2, 6};
  for (int f = 0; f < 8; ++f) {
    board_[f] = kBackRank[f];
    board_[8 + f] = 0;
    board_[48 + f] = 1;
    board_[56 + f] = kBackRank[f] + 1;
  }
  for (int sq = 16; sq < 48; ++sq) board_[sq] = kEmpty;
}

// Multiplies a prime in at most once. Starting from -1, moving the a1 rook gives -2 and then the
// h1 rook gives -6; a second a1 move leaves -6, because -6 % 2 is 0.
void Rules::remember(int32_t& memory, int prime) {
  if (memory % prime != 0) memory *= prime;
}

// Records only the first move index on which the side to move loses a castling right. replay
// clears the mark again.
void Rules::noteCastlingLoss() {
  int32_t& loss = castlingLoss_[state_.turn & 1];
  if (loss == -1) loss = state_.moveCount;
}

// Equal file and rank distance makes the squares share a diagonal. Steps that are multiples of 9
// run along the a1-h8 direction, all others along 7. The target may be empty or hold an enemy
// piece.
bool Rules::diagonalClear(int a, int b) const {
  if (std::abs(fileOf(a) - fileOf(b)) != std::abs(rankOf(a) - rankOf(b))) return false;
  int dist = std::abs(b - a);
  int step = dist % 9 == 0 ? 9 : 7;
  if (b < a) step = -step;
  if (a != b)
    for (int sq = a + step; sq != b; sq += step)
      if (board_[sq] != kEmpty) return false;
  return !(board_[b] != kEmpty && ColourOf(board_[b]) == ColourOf(board_[a]));
}

// Unlike diagonalClear, an empty start square fails here. A difference that is not a multiple of 8
// must stay on one rank; a multiple of 8 is the same file.
bool Rules::lineClear(int a, int b) const {
  if (board_[a] == kEmpty) return false;
  int dist = std::abs(b - a);
  int step;
  if (dist % 8 != 0) {
    if (rankOf(a) != rankOf(b)) return false;
    step = 1;
  } else {
    step = 8;
  }
  if (b < a) step = -step;
  if (a != b)
    for (int sq = a + step; sq != b; sq += step)
      if (board_[sq] != kEmpty) return false;
  return !(board_[b] != kEmpty && ColourOf(board_[b]) == ColourOf(board_[a]));
}

// Whether the piece on from could capture on square. The pawn case needs an enemy on the target,
// which attacked provides by placing a piece there first.
bool Rules::attacks(int from, int square) const {
  int piece = board_[from];
  int colour = ColourOf(piece);
  int target = board_[square];
  switch (typeOf(piece)) {
    case 0: {
      int d = relative(square, piece) - relative(from, piece);
      return (d == 7 || d == 9) && ColourOf(target) == 1 - colour &&
             std::abs(rankOf(square) - rankOf(from)) < 2 && !wrapsFile(from, square);
    }
    case 1:
      return knightPattern(from, square) && ColourOf(target) != colour;
    case 2:
      return diagonalClear(from, square);
    case 3:
      return lineClear(from, square);
    case 4:
      return diagonalClear(from, square) || lineClear(from, square);
    case 5:
      return kingStep(square - from) && !wrapsFile(from, square) && ColourOf(target) != colour;
    default:
      return false;
  }
}

// The piece is put on the square for the scan, so pawn captures and same-colour tests see an
// occupant of that colour. The square's old content is put back before returning, which is why
// this method is not const.
bool Rules::attacked(int square, int piece) {
  int saved = board_[square];
  board_[square] = piece;
  int enemy = 1 - ColourOf(piece);
  bool hit = false;
  for (int i = 0; i < 64 && !hit; ++i)
    if (board_[i] != kEmpty && ColourOf(board_[i]) == enemy && attacks(i, square)) hit = true;
  board_[square] = saved;
  return hit;
}

// Refused moves can still change state: the pawn branch always clears the en passant target and
// may empty the square behind it before deciding.
int Rules::check(int32_t* move, char* recordText) {
  if (!move) return 0;
  // Zeroed on every call, refused or not.
  move[kMoveCleared] = 0;
  const int from = move[kMoveFrom];
  const int to = move[kMoveTo];
  if (!onBoard(from) || !onBoard(to)) return 0;
  const int piece = board_[from];
  // An empty from-square moves nothing; refusing it here also keeps it clear
  // of the pawn rule's side effects on the en passant target.
  if (piece == kEmpty) return 0;
  // A destination holding a piece of the mover's colour is refused; an empty destination has
  // colour -1 and passes.
  if (ColourOf(piece) == ColourOf(board_[to])) return 0;

  const int colour = ColourOf(piece);
  const int relFrom = relative(from, piece);
  const int relTo = relative(to, piece);
  // In mirrored terms one step forward is +8 for both colours. For example, black e7 (52) to e5
  // (36) is relative 12 → 28, a difference of 16.
  const int relDiff = relTo - relFrom;
  const int forwardRanks = rankOf(relTo) - rankOf(relFrom);
  int allowed = 0;
  bool enPassantCapture = false;

  switch (typeOf(piece)) {
    case 0: {  // pawn
      // Example: a white pawn on e5 (36) captures onto the target d6 (43) with relDiff 7. The
      // square behind is relative(43 - 8), which is 35 (d5), where the passed pawn stands.
      if (state_.enPassant != -1 && to == state_.enPassant && (relDiff == 7 || relDiff == 9)) {
        allowed = 1;
        // Back to a board square: the mirror is its own inverse.
        int behind = relative(relTo - 8, piece);
        if (board_[behind] != kEmpty) {
          board_[behind] = kEmpty;
          enPassantCapture = true;
        } else {
          allowed = 0;
        }
      }
      // The target lasts until the next pawn move, because only this branch clears or sets it.
      state_.enPassant = -1;
      if (board_[to] == kEmpty) {
        if (rankOf(relFrom) == 1) {
          // The midpoint is the skipped square. For example, e2 (12) to e4 (28) gives 20 (e3),
          // which becomes the new target.
          int passed = (from + to) / 2;
          if (relDiff == 16 && board_[passed] == kEmpty) {
            allowed = 1;
            state_.enPassant = passed;
          }
        } else if (forwardRanks > 1) {
          allowed = 0;
        }
        // A single step is allowed only onto an empty square, and this overrides the multi-rank
        // refusal above.
        if (relDiff == 8) allowed = 1;
      } else if (ColourOf(board_[to]) == 1 - colour) {
        if (relDiff == 7 || relDiff == 9) allowed = 1;
        if (forwardRanks > 1) allowed = 0;
      }
      // Catches sideways jumps such as a2 (8) to h2 (15). That is relDiff 7 with no rank change,
      // but it crosses the board edge.
      if (wrapsFile(from, to)) allowed = 0;
      // Promotion stays 1 after the move. The turn then does not pass until setBoard places the
      // chosen piece and resets it to -1.
      if (allowed == 1 && relTo >= 56) state_.promotion = 1;
      break;
    }
    case 1:
      if (knightPattern(from, to)) allowed = 1;
      break;
    case 2:
      if (diagonalClear(from, to)) allowed = 1;
      break;
    case 3:
      if (lineClear(from, to)) {
        allowed = 1;
        // Only moves that are allowed mark a rook as moved and record the castling loss.
        if (from == 0) remember(state_.rookMemory, kRookPrimeA1);
        if (from == 7) remember(state_.rookMemory, kRookPrimeH1);
        if (from == 63) remember(state_.rookMemory, kRookPrimeH8);
        if (from == 56) remember(state_.rookMemory, kRookPrimeA8);
        noteCastlingLoss();
      }
      break;
    case 4:
      if (diagonalClear(from, to) || lineClear(from, to)) allowed = 1;
      break;
    case 5: {  // king
      const int kingPrime = colour == 0 ? 2 : 3;
      if (kingStep(to - from) && !wrapsFile(from, to)) allowed = 1;
      // A legal step onto an attacked square yields -1 and an illegal one 0. A castling move that
      // passes the tests below still ends as 1.
      if (attacked(to, piece)) allowed = allowed == 1 ? -1 : 0;
      // Relative 4 is e1 or e8, and relative 6 or 2 is the g- or c-file. Since only ranks are
      // mirrored, relTo picks the king side (6) or queen side (2) for both colours.
      if (relFrom == 4 && (relTo == 6 || relTo == 2)) {
        int rookPrime = colour == 0 ? (relTo == 2 ? kRookPrimeA1 : kRookPrimeH1)
                                    : (relTo == 2 ? kRookPrimeA8 : kRookPrimeH8);
        // e1 (4) → g1 (6) passes f1 (5); e1 → c1 (2) passes d1 (3).
        int passed = (from + to) / 2;
        bool rooksHome =
            (colour == 0 && (rookPrime == kRookPrimeH1 || (rookPrime == kRookPrimeA1 && board_[1] == kEmpty)) &&
             board_[0] == 6 && board_[7] == 6) ||
            (colour == 1 && (rookPrime == kRookPrimeH8 || (rookPrime == kRookPrimeA8 && board_[57] == kEmpty)) &&
             board_[56] == 7 && board_[63] == 7);
        // The memories start at -1, which no prime divides, so castling stays open until that king
        // or that rook has been remembered as moved.
        if (state_.kingMemory % kingPrime != 0 && board_[passed] == kEmpty &&
            state_.rookMemory % rookPrime != 0 && !attacked(passed, piece) && rooksHome) {
          allowed = 1;
          // The rook itself is moved after the king, further down, by the castleCode switch.
          state_.castleCode = rookPrime;
          remember(state_.rookMemory, rookPrime);
          noteCastlingLoss();
        }
      }
      // Every allowed king move, castling included, marks the king as moved.
      if (allowed == 1) {
        remember(state_.kingMemory, kingPrime);
        noteCastlingLoss();
      }
      break;
    }
    default:
      break;
  }

  // From here on the move is carried out and always returns 1.
  if (allowed != 1) return allowed;

  // Row layout: colour digit, piece letter (a space for a pawn), from, 'x' or '-', to. Examples
  // are "0 e2-e4" and "1Ng8xf6"; replay reads these exact offsets.
  std::string text;
  text += static_cast<char>('0' + colour);
  text += PieceLetter(typeOf(piece));
  appendSquare(text, from);
  // Decided before the pieces move. An en passant capture lands on an empty square, so it shows
  // '-' followed by "(e.p.)".
  text += board_[to] != kEmpty ? 'x' : '-';
  appendSquare(text, to);
  if (enPassantCapture) text += "(e.p.)";
  if (state_.promotion == 1) text += "=Q";

  movePiece(from, to);

  // The rook goes a1→d1, h1→f1, a8→d8 or h8→f8, and the row is replaced by "0O-O-O" or "0O-O" with
  // the mover's digit.
  switch (state_.castleCode) {
    case kRookPrimeA1: movePiece(0, 3); break;
    case kRookPrimeH1: movePiece(7, 5); break;
    case kRookPrimeA8: movePiece(56, 59); break;
    case kRookPrimeH8: movePiece(63, 61); break;
    default: break;
  }
  if (state_.castleCode == kRookPrimeA1 || state_.castleCode == kRookPrimeA8)
    text = std::string(1, static_cast<char>('0' + colour)) + "O-O-O";
  else if (state_.castleCode == kRookPrimeH1 || state_.castleCode == kRookPrimeH8)
    text = std::string(1, static_cast<char>('0' + colour)) + "O-O";
  // Cleared so that the next call does not move a rook again.
  state_.castleCode = -1;

  bool whiteKing = false, blackKing = false;
  for (int32_t p : board_) {
    if (p == kWhiteKing) whiteKing = true;
    if (p == kBlackKing) blackKing = true;
  }
  // A game ends only when a king is gone: 2 when black's is missing and 1 when white's is missing.
  state_.result = !blackKing ? 2 : (!whiteKing ? 1 : 0);
  // An en passant capture that removes a king is the one text longer than a
  // row; the row keeps its first 13 characters, so "(e.p.)" (which the replay
  // reads) survives and only the "#" mark is lost. The result field still
  // tells that a king was taken.
  if (state_.result != 0) text += '#';

  // Counted before writing, so the first move fills row 1 and row 0 stays unused, which matches
  // replay starting at i = 1.
  ++state_.moveCount;
  if (recordText && state_.moveCount > 0) {
    char* row = recordText + static_cast<size_t>(state_.moveCount) * kRowWidth;
    // The row is cut or space-padded to exactly 13 characters; no terminator is written.
    size_t n = text.size() < static_cast<size_t>(kRowWidth) ? text.size() : kRowWidth;
    std::memcpy(row, text.data(), n);
    std::memset(row + n, ' ', kRowWidth - n);
  }

  state_.lastFrom = move[kMoveFrom];
  state_.lastTo = move[kMoveTo];
  state_.lastExtra1 = move[kMoveExtra1];
  state_.lastExtra2 = move[kMoveExtra2];
  move[kMovePromotion] = state_.promotion;
  move[kMoveResult] = state_.result;
  move[kMoveFrom] = state_.lastFrom;
  move[kMoveTo] = state_.lastTo;
  move[kMoveExtra1] = state_.lastExtra1;
  move[kMoveExtra2] = state_.lastExtra2;
  move[kMoveCount] = state_.moveCount;

  // A pending promotion keeps the turn with the mover.
  if (state_.promotion != 1) state_.turn = (state_.turn + 1) % 2;
  return 1;
}

void Rules::movePiece(int from, int to) {
  board_[to] = board_[from];
  board_[from] = kEmpty;
}

// Uses the last matching king found; with no king of that colour the answer is 0.
int Rules::kingInCheck(int piece) {
  int king = ColourOf(piece) == 1 ? kBlackKing : kWhiteKing;
  int square = -1;
  for (int i = 0; i < 64; ++i)
    if (board_[i] == king) square = i;
  if (square < 0) return 0;  // no king of that colour: nothing to attack
  return attacked(square, piece) ? 1 : 0;
}

// Returns 1 when the square is attacked by the enemies of piece's colour, and 0 for an off-board
// square.
int Rules::notBeControlled(int piece, int square) {
  if (!onBoard(square)) return 0;
  return attacked(square, piece) ? 1 : 0;
}

// The promotion is cleared and the turn passed even when the square is off the board.
void Rules::setBoard(int square, int piece) {
  if (onBoard(square)) board_[square] = piece;
  state_.promotion = -1;
  state_.turn = (state_.turn + 1) % 2;
}

// For side 1 the view is rotated, so view 0 reads board 63.
int Rules::getBoard(int viewSquare) const {
  if (!onBoard(viewSquare)) return kEmpty;
  return board_[state_.ownSide == 1 ? 63 - viewSquare : viewSquare];
}

// A single slot, overwritten on each save; castlingLoss_ is neither saved nor restored.
void Rules::saveSnapshot() {
  snapshot_.board = board_;
  snapshot_.state = state_;
  haveSnapshot_ = true;
}

void Rules::restoreSnapshot() {
  if (!haveSnapshot_) return;
  board_ = snapshot_.board;
  state_ = snapshot_.state;
}

// Replaces the letter after every '=' in the row. For example, "=Q" becomes "=N" for a knight.
void Rules::modifyRecord(int row, int piece, char* recordText) const {
  if (!recordText || row < 0) return;
  char* text = recordText + static_cast<size_t>(row) * kRowWidth;
  char letter = PieceLetter(typeOf(piece));
  // The letter goes after the "="; an "=" in the last column has no letter
  // position inside its own row.
  for (int pos = 1; pos < kRowWidth - 1; ++pos)
    if (text[pos] == '=') text[pos + 1] = letter;
}

// Applies rows 1..n to the board as it stands. Parity decides colour: odd rows are white
// castlings, and they promote to white pieces.
void Rules::replay(int n, const char* recordText) {
  if (!recordText || n < 0) return;
  for (int i = 1; i <= n; ++i) {
    const char* row = recordText + static_cast<size_t>(i) * kRowWidth;
    const bool white = i % 2 == 1;
    // The five-character "O-O-O" test must come first, because a queen-side row also begins with
    // "O-O".
    if (std::memcmp(row + 1, "O-O-O", 5) == 0) {
      if (white) {
        movePiece(4, 2);
        movePiece(0, 3);
      } else {
        movePiece(60, 58);
        movePiece(56, 59);
      }
    } else if (std::memcmp(row + 1, "O-O", 3) == 0) {
      if (white) {
        movePiece(4, 6);
        movePiece(7, 5);
      } else {
        movePiece(60, 62);
        movePiece(63, 61);
      }
    } else {
      int from = squareOfText(row[2], row[3]);
      int to = squareOfText(row[5], row[6]);
      if (from < 0 || to < 0) continue;  // not a move row: nothing to replay
      movePiece(from, to);
      if (std::memcmp(row + 7, "(e.p.)", 6) == 0) {
        // A white capture moves up the board, so the taken pawn is 8 below the destination; a
        // black capture takes the pawn 8 above.
        int taken = to < from ? to + 8 : (from < to ? to - 8 : -1);
        if (onBoard(taken)) board_[taken] = kEmpty;
      }
      // The colour is (i - 1) % 2, so row 1 promotes to a white piece. An en passant row holds '('
      // at column 7, so it never reaches this branch.
      if (row[7] == '=') board_[to] = 2 * TypeOfLetter(row[8]) + (i - 1) % 2;
    }
  }
  // For example, moveCount 10 replayed to n = 9 gives -1, meaning exactly one move was taken back.
  int32_t taken = n - state_.moveCount;
  state_.moveCount = n;
  state_.turn = (state_.startSide + n) % 2;
  // Taking back exactly the move on which the side now to move first lost a
  // castling right gives both sides their rights back.
  int32_t& loss = castlingLoss_[state_.turn & 1];
  // Trace: if white first lost a right when moveCount was 4, that move is row 5. Replaying to n =
  // 4 with white starting gives taken -1, turn 0 and loss 4 == n, so both memories return to -1.
  if (taken == -1 && loss != -1 && loss == n) {
    state_.kingMemory = -1;
    state_.rookMemory = -1;
    loss = -1;
  }
}

// s[0..6] map onto the rule fields in move-record order, and the 64 board values start at s[24].
// They are rotated for side 1 just as getBoard rotates views, and every other rule variable keeps
// its reset default.
void Rules::takeOver(int side, const int32_t* s) {
  reset(side);
  state_.promotion = s[0];
  state_.result = s[1];
  state_.lastFrom = s[2];
  state_.lastTo = s[3];
  state_.lastExtra1 = s[4];
  state_.lastExtra2 = s[5];
  state_.moveCount = s[6];
  for (int k = 0; k < 64; ++k) board_[side == 1 ? 63 - k : k] = s[24 + k];
}

}  // namespace zanvo::chess
