// FEN set-up and perft, for the tests and the bench.
#include <cctype>
#include <cstring>
#include <sstream>

#include "engine.h"

namespace zanvo::knightmind {

// Every check runs before the engine is written, so a rejected string leaves the engine and *side
// untouched. The halfmove and fullmove fields are never read, and missing castling or en passant
// fields keep "-".
bool LoadFen(Engine& e, const std::string& fen, int* side) {
  std::istringstream in(fen);
  std::string placement, stm, castling = "-", ep = "-";
  if (!(in >> placement >> stm)) return false;
  in >> castling >> ep;
  if (stm != "w" && stm != "b") return false;
  const int toMove = stm == "b" ? kBlack : kWhite;
  int board[64];
  int color[64];
  for (int i = 0; i < 64; ++i) {
    board[i] = kEmpty;
    color[i] = kNeutral;
  }
  // Eight ranks of eight squares, from rank 8 down.
  int r = 7, c = 0;
  for (char ch : placement) {
    if (ch == '/') {
      // A '/' is accepted only after a full rank, and never after rank 1, which is the last rank
      // read.
      if (c != 8 || r == 0) return false;
      --r;
      c = 0;
      continue;
    }
    if (ch >= '1' && ch <= '8') {
      // A digit skips empty squares. For "3p4", c goes 0 → 3, the pawn lands on column 3, c
      // becomes 4 and then 8.
      c += ch - '0';
      if (c > 8) return false;
      continue;
    }
    const char* pieces = "pnbrqk";
    const char* p = std::strchr(pieces, std::tolower(static_cast<unsigned char>(ch)));
    // The '\0' test is needed because strchr finds the terminator of "pnbrqk" for a NUL character.
    // c > 7 means the rank is already full.
    if (ch == '\0' || p == nullptr || c > 7) return false;
    // Square index is r * 8 + c, so a8 (r 7, c 0) is 56. The piece code is the letter's position
    // in "pnbrqk" plus one.
    board[r * 8 + c] = static_cast<int>(p - pieces) + 1;
    color[r * 8 + c] = std::isupper(static_cast<unsigned char>(ch)) ? kWhite : kBlack;
    ++c;
  }
  if (r != 0 || c != 8) return false;
  // A position the engine can play: one king and at most 16 pieces a side,
  // no pawn on the first or last rank.
  int kings[2] = {0, 0}, count[2] = {0, 0};
  for (int i = 0; i < 64; ++i) {
    if (color[i] == kNeutral) continue;
    ++count[color[i]];
    if (board[i] == kKing) ++kings[color[i]];
    if (board[i] == kPawn && (Row(i) == 0 || Row(i) == 7)) return false;
  }
  if (kings[0] != 1 || kings[1] != 1 || count[0] > 16 || count[1] > 16) return false;
  if (castling != "-" && castling.find_first_not_of("KQkq") != std::string::npos) return false;
  // The square a pawn of the side not to move has just passed over.
  int epSquare = -1;
  if (ep != "-") {
    // The en passant square must be on rank 6 when White is to move and rank 3 when Black is.
    if (ep.size() != 2 || ep[0] < 'a' || ep[0] > 'h' || ep[1] != (toMove == kWhite ? '6' : '3')) return false;
    // For "e6": (6 - 1) * 8 + 4 = 44. The pawn that passed over it then stands on 44 - 8 = 36,
    // which is e5.
    epSquare = (ep[1] - '1') * 8 + (ep[0] - 'a');
    const int pawn = toMove == kWhite ? epSquare - 8 : epSquare + 8;
    if (color[epSquare] != kNeutral || board[pawn] != kPawn || color[pawn] != 1 - toMove) return false;
  }
  for (int i = 0; i < 64; ++i) {
    e.board[i] = board[i];
    e.color[i] = color[i];
    e.Mvboard[i] = 0;
    e.svalue[i] = 0;
  }
  // Castling rights through moved counts.
  if (castling.find('K') == std::string::npos) e.Mvboard[7] = 1;
  if (castling.find('Q') == std::string::npos) e.Mvboard[0] = 1;
  if (castling.find('k') == std::string::npos) e.Mvboard[63] = 1;
  if (castling.find('q') == std::string::npos) e.Mvboard[56] = 1;
  if (castling.find('K') == std::string::npos && castling.find('Q') == std::string::npos)
    e.Mvboard[4] = 1;
  if (castling.find('k') == std::string::npos && castling.find('q') == std::string::npos)
    e.Mvboard[60] = 1;
  e.castld[kWhite] = e.castld[kBlack] = false;
  e.InitializeStats();
  e.epsquare = epSquare;
  e.GameCnt = 0;
  e.Game50 = 0;
  e.ZeroRPT();
  e.TOsquare = -1;
  *side = toMove;
  return true;
}

namespace {
// Counts leaf nodes. MoveList fills Tree from TrPnt[ply] to TrPnt[ply + 1]. A pseudo-legal move
// counts only if, after it is made, the square in PieceList[side][0] is not attacked by the other
// side.
uint64_t PerftAt(Engine& e, int side, int depth, int ply) {
  e.tableMove = 0;
  e.MoveList(side, ply);
  const int begin = e.TrPnt[ply];
  const int end = e.TrPnt[ply + 1];
  uint64_t n = 0;
  for (int i = begin; i < end; ++i) {
    const Leaf node = e.Tree[i];
    MoveUndo undo;
    e.MakeMove(side, node, undo);
    // At depth 1 each legal move is one leaf; otherwise the count recurses with the other side at
    // the next ply.
    if (!e.SqAtakd(e.PieceList[side][0], 1 - side)) n += depth <= 1 ? 1 : PerftAt(e, 1 - side, depth - 1, ply + 1);
    e.UnmakeMove(side, node, undo);
  }
  return n;
}
}  // namespace

uint64_t Perft(Engine& e, int side, int depth) {
  if (depth <= 0) return 1;
  // Root moves start at Tree[0]; deeper plies are stacked after them.
  e.TrPnt[1] = 0;
  return PerftAt(e, side, depth, 1);
}

// The root moves run from Tree[0] up to TrPnt[2]. A move is kept only if it does not leave
// PieceList[side][0] attacked.
std::vector<Leaf> LegalMoves(Engine& e, int side) {
  std::vector<Leaf> out;
  e.tableMove = 0;
  e.TrPnt[1] = 0;
  e.MoveList(side, 1);
  const int end = e.TrPnt[2];
  for (int i = 0; i < end; ++i) {
    const Leaf node = e.Tree[i];
    MoveUndo undo;
    e.MakeMove(side, node, undo);
    if (!e.SqAtakd(e.PieceList[side][0], 1 - side)) out.push_back(node);
    e.UnmakeMove(side, node, undo);
  }
  return out;
}

}  // namespace zanvo::knightmind
