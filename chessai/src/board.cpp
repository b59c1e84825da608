// Board, ray tables, move generation, making and taking back moves,
// position keys and attack maps.
#include <cstdlib>
#include <cstring>

#include "engine.h"
#include "zanvo/platform/tick.h"

namespace zanvo::knightmind {

namespace {

// Steps (10 x 12 mailbox offsets) and step limits per moving type.
constexpr int kDirec[8][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0},
    {10, 9, 11, 0, 0, 0, 0, 0},
    {8, -8, 12, -12, 19, -19, 21, -21},
    {9, 11, -9, -11, 0, 0, 0, 0},
    {1, 10, -1, -10, 0, 0, 0, 0},
    {1, 10, -1, -10, 9, 11, -9, -11},
    {1, 10, -1, -10, 9, 11, -9, -11},
    {-10, -9, -11, 0, 0, 0, 0, 0},
};
// Indexed by moving type like kDirec: how many of that row's steps are used, and how far each may
// be repeated. Pawns get 2 for the double step, knight and king 1, and the sliders 7, enough to
// cross the board.
constexpr int kDirCount[8] = {0, 3, 8, 4, 4, 8, 8, 3};
constexpr int kMaxSteps[8] = {0, 2, 1, 7, 7, 7, 1, 2};

// Types only, a1 first and rank by rank; SetStartPosition supplies the colours from the square
// index.
constexpr int kStartBoard[64] = {
    kRook, kKnight, kBishop, kQueen, kKing, kBishop, kKnight, kRook,  //
    kPawn, kPawn,   kPawn,   kPawn,  kPawn, kPawn,   kPawn,   kPawn,  //
    0,     0,       0,       0,      0,     0,       0,       0,      //
    0,     0,       0,       0,      0,     0,       0,       0,      //
    0,     0,       0,       0,      0,     0,       0,       0,      //
    0,     0,       0,       0,      0,     0,       0,       0,      //
    kPawn, kPawn,   kPawn,   kPawn,  kPawn, kPawn,   kPawn,   kPawn,  //
    kRook, kKnight, kBishop, kQueen, kKing, kBishop, kKnight, kRook,  //
};

// Picks the table row whose steps point forward for side; the two pawn rows differ only in
// direction.
inline int PawnType(int side) { return side == kWhite ? kPawn : kBPawn; }
// Only pawns need a colour-dependent row; every other piece code is its own row in the ray tables.
inline int MovingType(int piece, int side) { return piece == kPawn ? PawnType(side) : piece; }

}  // namespace

// Coordinate text of a move. With a1 = 0, from 12 to 28 gives "e2e4": Column(12) = 4 gives 'e' and
// Row(12) = 1 gives '2'. A promotion appends the letter indexed by the piece code in the flags.
std::string MoveText(int from, int to, int flags) {
  std::string s;
  s += static_cast<char>('a' + Column(from));
  s += static_cast<char>('1' + Row(from));
  s += static_cast<char>('a' + Column(to));
  s += static_cast<char>('1' + Row(to));
  if (flags & kPromote) s += " pnbrqk"[flags & kPieceMask];
  return s;
}

// Builds, for every moving type and origin square po, two linked lists over squares. nextpos_
// gives the next square on the current ray, continuing into the following ray. nextdir_ gives the
// first square of the following ray, so a walk can skip the rest of a blocked ray. Every walk ends
// when it returns to po.
void Engine::InitRayTables() {
  // nunmap turns a 10 x 12 mailbox index into a board square, or -1 on the border; map is its
  // inverse. For example, e2 (rank 1, file 4) is mailbox 35, and one step of +10 reaches 45, which
  // is e3, square 20.
  int nunmap[120];
  int map[64];
  for (int& v : nunmap) v = -1;
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) {
      nunmap[21 + 10 * r + c] = 8 * r + c;
      map[8 * r + c] = 21 + 10 * r + c;
    }

  // Every entry defaults to the origin square, so following a square that no ray reaches ends the
  // walk at once.
  for (int t = 0; t < 8; ++t)
    for (int po = 0; po < 64; ++po)
      for (int p = 0; p < 64; ++p) {
        nextpos_[t][po][p] = static_cast<uint8_t>(po);
        nextdir_[t][po][p] = static_cast<uint8_t>(po);
      }

  for (int t = 1; t < 8; ++t) {
    const bool pawn = (t == kPawn || t == kBPawn);
    for (int po = 0; po < 64; ++po) {
      uint8_t* ppos = nextpos_[t][po];
      uint8_t* pdir = nextdir_[t][po];
      int ray[8][8];
      int len[8] = {0};
      const bool startRank = (t == kPawn && Row(po) == 1) || (t == kBPawn && Row(po) == 6);
      for (int d = 0; d < kDirCount[t]; ++d) {
        int mb = map[po];
        for (int s = 0; s < kMaxSteps[t]; ++s) {
          mb += kDirec[t][d];
          // The two-deep border keeps even a knight's jump inside the 120 entries; a border square
          // ends the ray.
          if (nunmap[mb] < 0) break;
          // A pawn goes two squares only straight ahead from its start rank.
          if (pawn && s > 0 && (d > 0 || !startRank)) break;
          ray[d][len[d]++] = nunmap[mb];
        }
      }
      // Pawns use ppos for pushes (origin, one square, and on the start rank two squares, then
      // back to the origin) and pdir for the one or two diagonal capture squares. The two chains
      // never share a square, so both fit in one origin row.
      if (pawn) {
        int p0 = po;
        for (int s = 0; s < len[0]; ++s) {
          ppos[p0] = static_cast<uint8_t>(ray[0][s]);
          p0 = ray[0][s];
        }
        p0 = po;
        for (int d = 1; d < 3; ++d) {
          if (len[d] == 0) continue;
          pdir[p0] = static_cast<uint8_t>(ray[d][0]);
          p0 = ray[d][0];
        }
      } else {
        // Rays with no square are skipped.
        int order[8];
        int n = 0;
        for (int d = 0; d < kDirCount[t]; ++d)
          if (len[d] > 0) order[n++] = d;
        if (n == 0) continue;
        // Starting pdir at the origin lets single-step walkers (knight, king, pawn captures) visit
        // each target by following pdir from sq.
        pdir[po] = static_cast<uint8_t>(ray[order[0]][0]);
        int p0 = po;
        for (int k = 0; k < n; ++k) {
          const int d = order[k];
          for (int s = 0; s < len[d]; ++s) {
            ppos[p0] = static_cast<uint8_t>(ray[d][s]);
            p0 = ray[d][s];
            pdir[p0] = static_cast<uint8_t>(k + 1 < n ? ray[order[k + 1]][0] : po);
          }
        }
        // The last square of the last ray leads back to po (already so).
      }
    }
  }

  // distdata_ holds the king distance and taxidata_ the file-plus-rank distance; a1 to c2 gives 2
  // and 3.
  for (int a = 0; a < 64; ++a)
    for (int b = 0; b < 64; ++b) {
      const int df = std::abs(Column(a) - Column(b));
      const int dr = std::abs(Row(a) - Row(b));
      distdata_[a][b] = df > dr ? df : dr;
      taxidata_[a][b] = df + dr;
    }
}

// Keys come from the platform's random generator seeded with 1 (zanvo's
// SeedRandom/Random15: the C library's 15-bit generator).
void Engine::DrawKeys() {
  // The fixed seed makes each call draw the same keys in the same order.
  zanvo::SeedRandom(1);
  for (int c = kWhite; c <= kBlack; ++c)
    for (int p = 0; p < 7; ++p)
      for (int sq = 0; sq < 64; ++sq) {
        // Type index 0 draws no random code; only types 1 to 6 consume generator values.
        if (p == 0) {
          hashcode_[c][p][sq] = HashCode{0, 0};
          continue;
        }
        // Two 15-bit draws fill bits 0-14 and 16-30 of each 32-bit half, so bits 15 and 31 of key
        // and bd are always clear.
        uint32_t r1 = static_cast<uint32_t>(zanvo::Random15());
        uint32_t r2 = static_cast<uint32_t>(zanvo::Random15());
        hashcode_[c][p][sq].key = r1 + r2 * 65536u;
        r1 = static_cast<uint32_t>(zanvo::Random15());
        r2 = static_cast<uint32_t>(zanvo::Random15());
        hashcode_[c][p][sq].bd = r1 + r2 * 65536u;
      }
}

// Colour is set by square range: 0-15 white, 48-63 black. Zero Mvboard entries mark every piece as
// unmoved, which CastleAllowed relies on.
void Engine::SetStartPosition() {
  for (int sq = 0; sq < 64; ++sq) {
    board[sq] = kStartBoard[sq];
    color[sq] = sq < 16 ? kWhite : (sq >= 48 ? kBlack : kNeutral);
    Mvboard[sq] = 0;
    svalue[sq] = 0;
  }
  castld[kWhite] = castld[kBlack] = false;
  InitializeStats();
}

// Rebuilds everything derived from board and color: material, pawn counts per file, piece lists,
// indices and both key halves. Besides the start position, MakeMove calls it after an en passant
// capture.
void Engine::InitializeStats() {
  epsquare = -1;
  std::memset(PawnCnt, 0, sizeof(PawnCnt));
  mtl[kWhite] = mtl[kBlack] = pmtl[kWhite] = pmtl[kBlack] = 0;
  PieceCnt[kWhite] = PieceCnt[kBlack] = 0;
  hashkey = hashbd = 0;
  // The king takes entry 0 even when it is found after other pieces.
  for (int sq = 0; sq < 64; ++sq) {
    if (color[sq] == kNeutral) continue;
    const int c = color[sq];
    const int p = board[sq];
    mtl[c] += kValue[p];
    if (p == kPawn) {
      pmtl[c] += kValueP;
      ++PawnCnt[c][Column(sq)];
    }
    if (p == kKing) {
      Pindex[sq] = 0;
    } else {
      // A sixteenth non-king piece of a colour still adds to the material and pawn counts, but
      // gets no list entry or key.
      if (PieceCnt[c] >= 15) continue;  // not a position of chess
      Pindex[sq] = ++PieceCnt[c];
    }
    PieceList[c][Pindex[sq]] = sq;
    if (p >= kPawn && p <= kKing) HashPiece(c, p, sq);
  }
  // emtl is the material of a side without its pawns and without the king's value.
  for (int c = kWhite; c <= kBlack; ++c) emtl[c] = mtl[c] - pmtl[c] - kValueK;
}

// Clears the counters MakeMove keeps per side and per low byte of hashkey.
void Engine::ZeroRPT() { std::memset(rpthash, 0, sizeof(rpthash)); }

// ---------------------------------------------------------------------------
// Move generation

void Engine::LinkMove(int ply, int f, int t, int flags, int side) {
  // The margin of 4 leaves room for the three extra promotion entries pushed below without another
  // check.
  if (TrPnt[ply + 1] > kTreeSize - 4) return;
  Leaf* node = &Tree[TrPnt[ply + 1]++];
  node->flags = flags;
  node->reply = 0;
  node->from = f;
  node->to = t;
  const int mv = (f << 8) | t;
  int s = 0;
  // Bonuses for the table or first killer move and the other killers, compared in the (f << 8) | t
  // form.
  if (mv == Swag0_)
    s = 2000;
  else if (mv == Swag1_)
    s = 60;
  else if (mv == Swag2_)
    s = 50;
  else if (mv == Swag3_)
    s = 40;
  else if (mv == Swag4_)
    s = 30;
  // History index: 6 bits of from, 6 of to, and bit 12 for black, so 8192 entries.
  int z = (f << 6) | t;
  if (side == kBlack) z |= 0x1000;
  s += history[z];
  // The victim's value minus the attacker's type code, so with equal victims the lower piece code
  // is tried first. Taking the piece that just moved, on TOsquare, earns another 500.
  if (color[t] != kNeutral) {
    node->flags |= kCapture;
    if (t == TOsquare) s += 500;
    s += kValue[board[t]] - board[f];
  } else if (flags & kEnPassant) {
    s += kValueP - board[f];
  }
  if (board[f] == kPawn) {
    // The queen entry keeps node; the knight, rook and bishop entries follow with smaller bonuses
    // and carry the capture flag through base.
    if (Row(t) == 0 || Row(t) == 7) {
      // Entered four times: queen, knight, rook, bishop.
      node->flags |= kPromote | kQueen;
      node->score = s + 800 - 20000;
      static constexpr int kPromo[3][2] = {{kKnight, 600}, {kRook, 550}, {kBishop, 500}};
      const int base = node->flags & ~kPieceMask;
      for (const auto& pr : kPromo) {
        Leaf* n2 = &Tree[TrPnt[ply + 1]++];
        *n2 = Leaf{f, t, s + pr[1] - 20000, 0, base | pr[0]};
      }
      return;
    }
    // A pawn reaching the second or seventh rank is flagged and ranked higher for either colour.
    if (Row(t) == 1 || Row(t) == 6) {
      node->flags |= kPawnThreat;
      s += 600;
    }
  }
  // Every score, promotion or not, carries the same -20000 offset.
  node->score = s - 20000;
}

// Appends the moves of the piece on sq for ply. Pawns push only onto empty squares, and the second
// step only when the first was empty. They capture enemies or the en passant square. Other pieces
// follow ppos over empty squares; at an occupied square they record a capture of an enemy and jump
// to the next ray with pdir.
void Engine::GenMoves(int ply, int sq, int side, int xside) {
  const int piece = board[sq];
  const int type = MovingType(piece, side);
  const uint8_t* ppos = nextpos_[type][sq];
  const uint8_t* pdir = nextdir_[type][sq];
  if (piece == kPawn) {
    int u = ppos[sq];
    if (u != sq && color[u] == kNeutral) {
      LinkMove(ply, sq, u, 0, side);
      u = ppos[u];
      if (u != sq && color[u] == kNeutral) LinkMove(ply, sq, u, 0, side);
    }
    for (u = pdir[sq]; u != sq; u = pdir[u]) {
      if (color[u] == xside)
        LinkMove(ply, sq, u, kCapture, side);
      else if (u == epsquare)
        LinkMove(ply, sq, u, kCapture | kEnPassant, side);
    }
    return;
  }
  int u = ppos[sq];
  while (u != sq) {
    if (color[u] == kNeutral) {
      LinkMove(ply, sq, u, 0, side);
      u = ppos[u];
    } else {
      if (color[u] == xside) LinkMove(ply, sq, u, kCapture, side);
      u = pdir[u];
    }
  }
}

// Rook squares follow from the king's squares. White kingside: e1 (4) to g1 (6), rook h1 (7) to f1
// (5). Queenside: e1 to c1 (2), rook a1 (0) to d1 (3). The b-file square must be empty too. The
// king may not stand on, pass or land on an attacked square.
bool Engine::CastleAllowed(int side, int kf, int kt) const {
  const int home = side == kWhite ? 4 : 60;
  if (kf != home) return false;
  const int xside = 1 - side;
  int rf, rt;
  if (kt > kf) {
    rf = kf + 3;
    rt = kt - 1;
  } else {
    rf = kf - 4;
    rt = kt + 1;
  }
  if (board[kf] != kKing || color[kf] != side) return false;
  if (board[rf] != kRook || color[rf] != side) return false;
  // A nonzero Mvboard means some piece has left or entered that square.
  if (Mvboard[kf] != 0 || Mvboard[rf] != 0) return false;
  if (color[kt] != kNeutral || color[rt] != kNeutral) return false;
  if (kt < kf && color[kt - 1] != kNeutral) return false;
  if (SqAtakd(kf, xside) || SqAtakd(rt, xside) || SqAtakd(kt, xside)) return false;
  return true;
}

// The moves of ply fill Tree from TrPnt[ply] up to TrPnt[ply + 1]. Pieces go from the highest list
// index down, so the king (entry 0) comes last, and castling follows it. The Swag values must be
// set before generation, because LinkMove scores against them.
void Engine::MoveList(int side, int ply) {
  const int xside = 1 - side;
  TrPnt[ply + 1] = TrPnt[ply];
  Swag0_ = tableMove != 0 ? tableMove : killr0[ply];
  Swag1_ = killr1[ply];
  Swag2_ = killr2[ply];
  Swag3_ = killr3[ply];
  // The first killer from two plies back belongs to the same side.
  Swag4_ = ply > 2 ? killr1[ply - 2] : 0;
  for (int i = PieceCnt[side]; i >= 0; --i) GenMoves(ply, PieceList[side][i], side, xside);
  const int kf = side == kWhite ? 4 : 60;
  if (CastleAllowed(side, kf, kf + 2)) LinkMove(ply, kf, kf + 2, kCastle, side);
  if (CastleAllowed(side, kf, kf - 2)) LinkMove(ply, kf, kf - 2, kCastle, side);
}

// Stores a caller-scored entry; no killer or history bonus is applied here.
void Engine::LinkCapture(int ply, int f, int t, int flags, int score) {
  if (TrPnt[ply + 1] >= kTreeSize) return;
  Tree[TrPnt[ply + 1]++] = Leaf{f, t, score, 0, flags};
}

// Captures plus pawn pushes to the last rank; every promotion is to a queen. Captures are scored
// by the victim's value plus its svalue minus the attacker's code. Promotions get a flat kValueQ,
// without the victim's value.
void Engine::CaptureList(int side, int ply) {
  const int xside = 1 - side;
  TrPnt[ply + 1] = TrPnt[ply];
  const int r7 = side == kWhite ? 6 : 1;
  for (int i = PieceCnt[side]; i >= 0; --i) {
    const int sq = PieceList[side][i];
    const int piece = board[sq];
    const int type = MovingType(piece, side);
    const uint8_t* ppos = nextpos_[type][sq];
    const uint8_t* pdir = nextdir_[type][sq];
    if (piece == kPawn) {
      if (Row(sq) == r7) {
        for (int u = pdir[sq]; u != sq; u = pdir[u])
          if (color[u] == xside) LinkCapture(ply, sq, u, kCapture | kPromote | kQueen, kValueQ);
        const int u = ppos[sq];
        if (u != sq && color[u] == kNeutral) LinkCapture(ply, sq, u, kPromote | kQueen, kValueQ);
      } else {
        for (int u = pdir[sq]; u != sq; u = pdir[u])
          if (color[u] == xside)
            LinkCapture(ply, sq, u, kCapture, kValue[board[u]] + svalue[u] - piece);
      }
      continue;
    }
    int u = ppos[sq];
    while (u != sq) {
      if (color[u] == kNeutral) {
        u = ppos[u];
      } else {
        if (color[u] == xside)
          LinkCapture(ply, sq, u, kCapture, kValue[board[u]] + svalue[u] - piece);
        u = pdir[u];
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Making and taking back moves

void Engine::RemovePiece(int side, int sq) {
  // Closes the gap while keeping order, renumbering every shifted entry. Pindex of the vacated
  // square stays stale until the mover overwrites it.
  const int idx = Pindex[sq];
  for (int i = idx; i < PieceCnt[side]; ++i) {
    PieceList[side][i] = PieceList[side][i + 1];
    Pindex[PieceList[side][i]] = i;
  }
  --PieceCnt[side];
}

// Reopens slot index and shifts later entries up, so reinserting at the saved index restores the
// exact earlier order.
void Engine::InsertPiece(int side, int sq, int index) {
  for (int i = PieceCnt[side]; i >= index; --i) {
    PieceList[side][i + 1] = PieceList[side][i];
    Pindex[PieceList[side][i + 1]] = i + 1;
  }
  ++PieceCnt[side];
  PieceList[side][index] = sq;
  Pindex[sq] = index;
}

// Serves both directions. On take-back the swaps make kf and rf the squares being left, so white
// kingside moves g1 to e1 and f1 to h1. The rook keeps its list slot. The same four key updates
// apply either way. Mvboard changes always hit the home squares, so they return to zero after a
// take-back.
void Engine::CastleMove(int side, int kf, int kt, bool make) {
  int rf, rt;
  if (kt > kf) {
    rf = kf + 3;
    rt = kt - 1;
  } else {
    rf = kf - 4;
    rt = kt + 1;
  }
  if (!make) {
    std::swap(kf, kt);
    std::swap(rf, rt);
  }
  // kf/rf are now the squares the pieces leave.
  const int rookIndex = Pindex[rf];
  board[kt] = kKing;
  color[kt] = side;
  Pindex[kt] = 0;
  svalue[kt] = svalue[kf];
  board[kf] = kEmpty;
  color[kf] = kNeutral;
  board[rt] = kRook;
  color[rt] = side;
  Pindex[rt] = rookIndex;
  svalue[rt] = svalue[rf];
  board[rf] = kEmpty;
  color[rf] = kNeutral;
  PieceList[side][0] = kt;
  PieceList[side][rookIndex] = rt;
  HashPiece(side, kKing, kf);
  HashPiece(side, kKing, kt);
  HashPiece(side, kRook, rf);
  HashPiece(side, kRook, rt);
  if (make) {
    castld[side] = true;
    ++Mvboard[kf];
    ++Mvboard[rf];
  } else {
    castld[side] = false;
    --Mvboard[kt];  // kt/rt are the home squares again
    --Mvboard[rt];
  }
}

// Records the move in GameList[++GameCnt] and saves in undo what UnmakeMove needs. INCscore
// collects the score change of this move. The victim is removed before the mover is written to t,
// because RemovePiece reads the victim's Pindex[t].
void Engine::MakeMove(int side, const Leaf& node, MoveUndo& undo) {
  const int xside = 1 - side;
  const int f = node.from;
  const int t = node.to;
  undo.epBefore = epsquare;
  undo.snapshot = false;
  epsquare = -1;
  FROMsquare = f;
  TOsquare = t;
  INCscore = 0;
  ++GameCnt;
  GameEntry& g = GameList[GameCnt];
  g = GameEntry{(f << 8) | t, 0, 0, 0, kEmpty, kNeutral, 0};

  if (node.flags & kCastle) {
    undo.capPiece = kEmpty;
    undo.capColor = kNeutral;
    CastleMove(side, f, t, true);
    return;
  }

  // The en passant path rebuilds all lists with InitializeStats, which may renumber them, so it
  // copies them whole for UnmakeMove to restore.
  if (node.flags & kEnPassant) {
    undo.snapshot = true;
    std::memcpy(undo.pieceList, PieceList, sizeof(PieceList));
    std::memcpy(undo.pieceCnt, PieceCnt, sizeof(PieceCnt));
    std::memcpy(undo.pindex, Pindex, sizeof(Pindex));
    std::memcpy(undo.mtl, mtl, sizeof(mtl));
    std::memcpy(undo.pmtl, pmtl, sizeof(pmtl));
    std::memcpy(undo.pawnCnt, PawnCnt, sizeof(PawnCnt));
    undo.hashkey = hashkey;
    undo.hashbd = hashbd;
  }

  // Counted only for quiet non-pawn moves, as castling returns earlier. UnmakeMove lowers the same
  // counter under the same conditions.
  if (!(node.flags & kCapture) && board[f] != kPawn) ++rpthash[side][hashkey & 0xFF];

  undo.capPiece = board[t];
  undo.capColor = color[t];
  undo.svFrom = svalue[f];
  undo.svTo = svalue[t];
  g.piece = undo.capPiece;
  g.color = undo.capColor;

  if (undo.capColor != kNeutral) {
    undo.capIndex = Pindex[t];
    RemovePiece(xside, t);
    if (undo.capPiece == kPawn) --PawnCnt[xside][Column(t)];
    // Doubled-pawn adjustment for a pawn capture changing file. From d with one pawn and onto an
    // empty e: n = 0, m = 1, so file ct + ct - cf, here f, decides, and an empty f costs 15.
    if (board[f] == kPawn) {
      const int cf = Column(f);
      const int ct = Column(t);
      --PawnCnt[side][cf];
      ++PawnCnt[side][ct];
      const int n = PawnCnt[side][cf];
      const int m = PawnCnt[side][ct];
      if (m > n + 1)
        INCscore -= 15;
      else if (m < n + 1)
        INCscore += 15;
      else if (ct == 0 || ct == 7 || PawnCnt[side][ct + ct - cf] == 0)
        INCscore -= 15;
    }
    mtl[xside] -= kValue[undo.capPiece];
    if (undo.capPiece == kPawn) pmtl[xside] -= kValueP;
    HashPiece(xside, undo.capPiece, t);
    INCscore += undo.svTo;
  }

  // The mover keeps its list slot, so list order is unchanged.
  const int piece = board[f];
  color[t] = side;
  board[t] = piece;
  svalue[t] = svalue[f];
  Pindex[t] = Pindex[f];
  PieceList[side][Pindex[t]] = t;
  color[f] = kNeutral;
  board[f] = kEmpty;
  ++Mvboard[f];
  ++Mvboard[t];
  HashPiece(side, piece, f);
  HashPiece(side, piece, t);

  // The square skipped by a double step becomes capturable en passant for one move.
  if (piece == kPawn) {
    if (t - f == 16)
      epsquare = f + 8;
    else if (f - t == 16)
      epsquare = f - 8;
  }

  // The pawn becomes the new type in material, pawn counts and keys; the Has counters track
  // promoted pieces.
  if (node.flags & kPromote) {
    const int np = node.flags & kPieceMask;
    board[t] = np;
    if (np == kKnight) ++HasKnight[side];
    if (np == kBishop) ++HasBishop[side];
    if (np == kRook) ++HasRook[side];
    if (np == kQueen) ++HasQueen[side];
    --PawnCnt[side][Column(t)];
    mtl[side] += kValue[np] - kValueP;
    pmtl[side] -= kValueP;
    HashPiece(side, kPawn, t);
    HashPiece(side, np, t);
    INCscore -= undo.svFrom;
  }

  // The victim stands one rank behind t: white e5xd6 (36 to 43) removes d5 (35). t was empty, so
  // the capture branch above was not taken, and InitializeStats recounts instead.
  if (node.flags & kEnPassant) {
    const int l = t > f ? t - 8 : t + 8;
    board[l] = kEmpty;
    color[l] = kNeutral;
    InitializeStats();
  }
}

// Takes back the move with the undo filled by MakeMove, in reverse order of making. emtl is
// recomputed because it is not maintained incrementally. The en passant square and GameCnt are
// restored for every kind of move.
void Engine::UnmakeMove(int side, const Leaf& node, const MoveUndo& undo) {
  const int xside = 1 - side;
  const int f = node.from;
  const int t = node.to;

  if (node.flags & kCastle) {
    CastleMove(side, f, t, false);
  } else if (node.flags & kEnPassant) {
    const int l = t > f ? t - 8 : t + 8;
    board[f] = kPawn;
    color[f] = side;
    svalue[f] = undo.svFrom;
    board[t] = kEmpty;
    color[t] = kNeutral;
    svalue[t] = undo.svTo;
    board[l] = kPawn;
    color[l] = xside;
    std::memcpy(PieceList, undo.pieceList, sizeof(PieceList));
    std::memcpy(PieceCnt, undo.pieceCnt, sizeof(PieceCnt));
    std::memcpy(Pindex, undo.pindex, sizeof(Pindex));
    std::memcpy(mtl, undo.mtl, sizeof(mtl));
    std::memcpy(pmtl, undo.pmtl, sizeof(pmtl));
    std::memcpy(PawnCnt, undo.pawnCnt, sizeof(PawnCnt));
    hashkey = undo.hashkey;
    hashbd = undo.hashbd;
    --Mvboard[f];
    --Mvboard[t];
  } else {
    // Demoting first lets the code below move a pawn back like any other piece.
    if (node.flags & kPromote) {
      const int np = board[t];
      if (np == kKnight) --HasKnight[side];
      if (np == kBishop) --HasBishop[side];
      if (np == kRook) --HasRook[side];
      if (np == kQueen) --HasQueen[side];
      board[t] = kPawn;
      ++PawnCnt[side][Column(t)];
      mtl[side] -= kValue[np] - kValueP;
      pmtl[side] += kValueP;
      HashPiece(side, np, t);
      HashPiece(side, kPawn, t);
    }
    const int piece = board[t];
    color[f] = side;
    board[f] = piece;
    svalue[f] = undo.svFrom;
    Pindex[f] = Pindex[t];
    PieceList[side][Pindex[f]] = f;
    HashPiece(side, piece, t);
    HashPiece(side, piece, f);
    board[t] = undo.capPiece;
    color[t] = undo.capColor;
    svalue[t] = undo.svTo;
    // The victim goes back at its saved index, keeping the list order seen before the move.
    if (undo.capColor != kNeutral) {
      InsertPiece(xside, t, undo.capIndex);
      if (undo.capPiece == kPawn) ++PawnCnt[xside][Column(t)];
      if (piece == kPawn) {
        --PawnCnt[side][Column(t)];
        ++PawnCnt[side][Column(f)];
      }
      mtl[xside] += kValue[undo.capPiece];
      if (undo.capPiece == kPawn) pmtl[xside] += kValueP;
      HashPiece(xside, undo.capPiece, t);
    }
    --Mvboard[f];
    --Mvboard[t];
    if (!(node.flags & kCapture) && piece != kPawn) --rpthash[side][hashkey & 0xFF];
  }
  for (int c = kWhite; c <= kBlack; ++c) emtl[c] = mtl[c] - pmtl[c] - kValueK;
  epsquare = undo.epBefore;
  --GameCnt;
}

// ---------------------------------------------------------------------------
// Attacks

bool Engine::SqAtakd(int sq, int side) const {
  const int xside = 1 - side;
  // A pawn of side on a square from which it captures onto sq: those are the
  // capture squares of a pawn of the other side standing on sq.
  const uint8_t* pd = nextdir_[PawnType(xside)][sq];
  for (int u = pd[sq]; u != sq; u = pd[u])
    if (board[u] == kPawn && color[u] == side) return true;
  // A king one square away attacks sq.
  if (distdata_[sq][PieceList[side][0]] == 1) return true;
  {
    const uint8_t* ppos = nextpos_[kBishop][sq];
    const uint8_t* pdir = nextdir_[kBishop][sq];
    int u = ppos[sq];
    while (u != sq) {
      if (color[u] == kNeutral) {
        u = ppos[u];
      } else {
        if (color[u] == side && (board[u] == kBishop || board[u] == kQueen)) return true;
        u = pdir[u];
      }
    }
  }
  {
    const uint8_t* ppos = nextpos_[kRook][sq];
    const uint8_t* pdir = nextdir_[kRook][sq];
    int u = ppos[sq];
    while (u != sq) {
      if (color[u] == kNeutral) {
        u = ppos[u];
      } else {
        if (color[u] == side && (board[u] == kRook || board[u] == kQueen)) return true;
        u = pdir[u];
      }
    }
  }
  const uint8_t* kd = nextdir_[kKnight][sq];
  for (int u = kd[sq]; u != sq; u = kd[u])
    if (board[u] == kKnight && color[u] == side) return true;
  return false;
}

// For each square, the number of side's attacks, with the kControl bits of the attackers OR-ed in.
// Slider walks count the first occupied square of each ray, own pieces included, before jumping
// on. Pawns add only their diagonals.
void Engine::Ataks(int side, int* a) const {
  std::memset(a, 0, 64 * sizeof(int));
  for (int i = PieceCnt[side]; i >= 0; --i) {
    const int sq = PieceList[side][i];
    const int piece = board[sq];
    const int c = kControl[piece];
    if (piece == kBishop || piece == kRook || piece == kQueen) {
      const uint8_t* ppos = nextpos_[piece][sq];
      const uint8_t* pdir = nextdir_[piece][sq];
      int u = ppos[sq];
      while (u != sq) {
        a[u] = (a[u] + 1) | c;
        u = color[u] == kNeutral ? ppos[u] : pdir[u];
      }
    } else if (piece >= kPawn && piece <= kKing) {
      const uint8_t* pdir = nextdir_[MovingType(piece, side)][sq];
      for (int u = pdir[sq]; u != sq; u = pdir[u]) a[u] = (a[u] + 1) | c;
    }
  }
}

}  // namespace zanvo::knightmind
