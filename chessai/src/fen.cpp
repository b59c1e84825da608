// FEN set-up and perft, for the tests and the bench.
#include <cctype>
#include <cstring>
#include <sstream>

#include "engine.h"

namespace zanvo::knightmind {

bool LoadFen(Engine& e, const std::string& fen, int* side) {
  std::istringstream in(fen);
  std::string placement, stm, castling = "-", ep = "-";
  if (!(in >> placement >> stm)) return false;
  in >> castling >> ep;
  int board[64];
  int color[64];
  for (int i = 0; i < 64; ++i) {
    board[i] = kEmpty;
    color[i] = kNeutral;
  }
  int r = 7, c = 0;
  for (char ch : placement) {
    if (ch == '/') {
      --r;
      c = 0;
      continue;
    }
    if (std::isdigit(static_cast<unsigned char>(ch))) {
      c += ch - '0';
      continue;
    }
    const char* pieces = "pnbrqk";
    const char* p = std::strchr(pieces, std::tolower(static_cast<unsigned char>(ch)));
    if (p == nullptr || r < 0 || c > 7) return false;
    board[r * 8 + c] = static_cast<int>(p - pieces) + 1;
    color[r * 8 + c] = std::isupper(static_cast<unsigned char>(ch)) ? kWhite : kBlack;
    ++c;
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
  if (ep != "-" && ep.size() == 2) e.epsquare = (ep[1] - '1') * 8 + (ep[0] - 'a');
  e.GameCnt = 0;
  e.Game50 = 0;
  e.ZeroRPT();
  e.TOsquare = -1;
  *side = stm == "b" ? kBlack : kWhite;
  return true;
}

namespace {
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
    if (!e.SqAtakd(e.PieceList[side][0], 1 - side)) n += depth <= 1 ? 1 : PerftAt(e, 1 - side, depth - 1, ply + 1);
    e.UnmakeMove(side, node, undo);
  }
  return n;
}
}  // namespace

uint64_t Perft(Engine& e, int side, int depth) {
  if (depth <= 0) return 1;
  e.TrPnt[1] = 0;
  return PerftAt(e, side, depth, 1);
}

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
