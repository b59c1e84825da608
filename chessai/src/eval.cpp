// Static evaluation.
#include <cstdlib>
#include <cstring>

#include "engine.h"

namespace zanvo::knightmind {

// clang-format off
const int kPawnAdvance[64] = {
   0,  0,  0,  0,  0,  0,  0,  0,
   4,  4,  4,  0,  0,  4,  4,  4,
   6,  8,  2, 10, 10,  2,  8,  6,
   6,  8, 12, 16, 16, 12,  8,  6,
   8, 12, 16, 24, 24, 16, 12,  8,
  12, 16, 24, 32, 32, 24, 16, 12,
  12, 16, 24, 32, 32, 24, 16, 12,
   0,  0,  0,  0,  0,  0,  0,  0,
};
// Base knight value for both colours, copied unmirrored into Mknight by ExaminePosition. Row 0
// reads like row 7 and row 1 like row 6, so black can use the same squares as white.
const int kKnightTable[64] = {
   0,  4,  8, 10, 10,  8,  4,  0,
   4,  8, 16, 20, 20, 16,  8,  4,
   8, 16, 24, 28, 28, 24, 16,  8,
  10, 20, 28, 32, 32, 28, 20, 10,
  10, 20, 28, 32, 32, 28, 20, 10,
   8, 16, 24, 28, 28, 24, 16,  8,
   4,  8, 16, 20, 20, 16,  8,  4,
   0,  4,  8, 10, 10,  8,  4,  0,
};
// Base of Mbishop for both colours, read unmirrored like kKnightTable. Every row reads the same as
// its mirror row.
const int kBishopTable[64] = {
  14, 14, 14, 14, 14, 14, 14, 14,
  14, 22, 18, 18, 18, 18, 22, 14,
  14, 18, 22, 22, 22, 22, 18, 14,
  14, 18, 22, 22, 22, 22, 18, 14,
  14, 18, 22, 22, 22, 22, 18, 14,
  14, 18, 22, 22, 22, 22, 18, 14,
  14, 22, 18, 18, 18, 18, 22, 14,
  14, 14, 14, 14, 14, 14, 14, 14,
};
// Blended with kKingEnding by stage in ExaminePosition. Stage 0 uses this table alone and stage 10
// uses kKingEnding alone.
const int kKingOpening[64] = {
    0,   0,  -4, -10, -10,  -4,   0,   0,
   -4,  -4,  -8, -12, -12,  -8,  -4,  -4,
  -12, -16, -20, -20, -20, -20, -16, -12,
  -16, -20, -24, -24, -24, -24, -20, -16,
  -16, -20, -24, -24, -24, -24, -20, -16,
  -12, -16, -20, -20, -20, -20, -16, -12,
   -4,  -4,  -8, -12, -12,  -8,  -4,  -4,
    0,   0,  -4, -10, -10,  -4,   0,   0,
};
// Example: at stage 5 the square d4 (27) gets (-24*5 + 36*5)/10 = 6 in Mking.
const int kKingEnding[64] = {
   0,  6, 12, 18, 18, 12,  6,  0,
   6, 12, 18, 24, 24, 18, 12,  6,
  12, 18, 24, 30, 30, 24, 18, 12,
  18, 24, 30, 36, 36, 30, 24, 18,
  18, 24, 30, 36, 36, 30, 24, 18,
  12, 18, 24, 30, 30, 24, 18, 12,
   6, 12, 18, 24, 24, 18, 12,  6,
   0,  6, 12, 18, 18, 12,  6,  0,
};
// Indexed by the losing king's square in ScoreLoneKing and subtracted there, so the winner's score
// falls as that king stands on squares with larger entries.
const int kDyingKing[64] = {
   0,  8, 16, 24, 24, 16,  8,  0,
   8, 32, 40, 48, 48, 40, 32,  8,
  16, 40, 56, 64, 64, 56, 40, 16,
  24, 48, 64, 72, 72, 64, 48, 24,
  24, 48, 64, 72, 72, 64, 48, 24,
  16, 40, 56, 64, 64, 56, 40, 16,
   8, 32, 40, 48, 48, 40, 32,  8,
   0,  8, 16, 24, 24, 16,  8,  0,
};
// Indexed by the bare king's square in ScoreKBNK. It is read as given for a bishop on the squares
// of a1, and mirrored left to right otherwise.
const int kKBNK[64] = {
  99, 90, 80, 70, 60, 50, 40, 40,
  90, 80, 60, 50, 40, 30, 20, 40,
  80, 60, 40, 30, 20, 10, 30, 50,
  70, 50, 30, 10,  0, 20, 40, 60,
  60, 40, 20,  0, 10, 30, 50, 70,
  50, 30, 10, 20, 30, 40, 60, 80,
  40, 20, 30, 40, 50, 60, 80, 90,
  40, 40, 50, 60, 70, 80, 90, 99,
};
// The four passed-pawn tables are indexed by rank counted from the pawn's own side (0..7). SqValue
// picks one of them from how free the pawn's path is.
const int kPassedPawn0[8] = {0, 60, 80, 120, 200, 360, 600, 800};
const int kPassedPawn1[8] = {0, 30, 40, 60, 100, 180, 300, 800};
const int kPassedPawn2[8] = {0, 15, 25, 35, 50, 90, 140, 800};
const int kPassedPawn3[8] = {0, 5, 10, 15, 20, 30, 140, 800};
// Indexed by file; added for a pawn with no own pawn on either neighbouring file.
const int kIsolani[8] = {-12, -16, -20, -24, -24, -20, -16, -12};
// Indexed by the enemy's count of attackers on the pawn, capped at 4 by Clamp.
const int kBackward[5] = {-6, -10, -15, -21, -28};
// Mobility tables are indexed by the count of empty squares on the piece's rays, capped at the
// last index (13 for bishops, 14 for rooks).
const int kBMobility[14] = {-2, 0, 2, 4, 6, 8, 10, 12, 13, 14, 15, 16, 16, 16};
const int kRMobility[15] = {0, 2, 4, 6, 8, 10, 11, 12, 13, 14, 14, 14, 14, 14, 14};
// Indexed by the count of threatened king-line squares, capped at 6, then scaled by ksfty/16 in
// KingScan.
const int kKThreat[7] = {0, -8, -20, -36, -52, -68, -80};
// clang-format on

namespace {
// Home squares of the kings (e1, e8). A nonzero Mvboard entry on them counts as the king having
// moved.
constexpr int kHomeKing[2] = {4, 60};
// Row index of each side's seventh rank, used for the rook bonus.
constexpr int kRank7[2] = {6, 1};
// Only caps from above; callers pass counts that are never negative, which keeps the table indices
// in range.
inline int Clamp(int v, int hi) { return v > hi ? hi : v; }
}  // namespace

// Weights for stages 0 (opening) to 10 (ending). Example: stage 0 gives pawnshield 10, ksfty 16,
// khopn -15, kmovd -40. Stage 10 gives pawnshield 0, ksfty 0, khopn 0, kmovd -3.
Weights WeightsForStage(int stage) {
  Weights w{};
  w.pedrnk2b = -15;
  w.pblok = -4;
  w.pdoubled = -14;
  w.pweakh = -4;
  w.pawnshield = 10 - stage;
  w.padvncm = 10;
  w.padvnci = 7;
  // Integer division: knightpost is 0 at stage 0 and 4 at stage 10.
  w.knightpost = (stage + 2) / 3;
  w.knightstrong = (stage + 6) / 2;
  w.bishopstrong = (stage + 6) / 2;
  w.bishopbonus = 2 * stage;
  w.rookbonus = 6 * stage;
  w.rhopn = 10;
  w.rhopnx = 4;
  w.xray = 8;
  w.pinval = 10;
  // Negative until stage 10. Example: stage 4 gives (12-30)/2 = -9 and khopnx -4, because division
  // truncates toward zero.
  w.khopn = (3 * stage - 30) / 2;
  w.khopnx = w.khopn / 2;
  w.kcastld = 10 - stage;
  // The +1 keeps stage 0 from dividing by zero.
  w.kmovd = -40 / (stage + 1);
  w.katak = (10 - stage) / 2;
  // Zero from stage 8 on. SqValue then skips KingScan altogether.
  w.ksfty = stage > 7 ? 0 : 16 - 2 * stage;
  w.atakd = -6;
  w.hungp = -8;
  w.hungx = -12;
  return w;
}

// emtl is the non-pawn material without the king. The starting position has 3610 a side, 7220 in
// all, which gives stage 0.
void Engine::UpdateWeights() {
  emtl[kWhite] = mtl[kWhite] - pmtl[kWhite] - kValueK;
  emtl[kBlack] = mtl[kBlack] - pmtl[kBlack] - kValueK;
  const int tmtl = emtl[kWhite] + emtl[kBlack];
  // Example: tmtl 4000 gives (6600-4000)/520 = 5. Anything at or under 1400 gives 10.
  const int s1 = tmtl > 6600 ? 0 : (tmtl < 1400 ? 10 : (6600 - tmtl) / 520);
  // stage2 grows only below 3600. Example: tmtl 2000 gives stage 8 and stage2 (3600-2000)/220 = 7.
  stage2 = tmtl > 3600 ? 0 : (tmtl < 1400 ? 10 : (3600 - tmtl) / 220);
  // Weights are rebuilt only when the stage changes. The initial stage of -1 forces a build on the
  // first call.
  if (s1 != stage) {
    stage = s1;
    w = WeightsForStage(stage);
  }
}

// True when one side has only its king and the other side lacks either pawns or pieces. A king
// facing both pawns and pieces does not count.
bool Engine::LoneKing() const {
  const int ew = mtl[kWhite] - pmtl[kWhite] - kValueK;
  const int eb = mtl[kBlack] - pmtl[kBlack] - kValueK;
  return (mtl[kWhite] == kValueK && (pmtl[kBlack] == 0 || eb == 0)) ||
         (mtl[kBlack] == kValueK && (pmtl[kWhite] == 0 || ew == 0));
}

// Preparing the tables, once per move choice.
void Engine::ExaminePosition() {
  // Relies on the king being entry 0 of each piece list.
  wking_ = PieceList[kWhite][0];
  bking_ = PieceList[kBlack][0];
  // Both attack maps must be current before the race targets and strong-square tests below read
  // them.
  Ataks(kWhite, atak[kWhite]);
  Ataks(kBlack, atak[kBlack]);
  UpdateWeights();
  for (int side = kWhite; side <= kBlack; ++side) {
    // The loops run from PieceCnt down to 0 inclusive, so PieceCnt is the last index, not a count.
    // The king at index 0 falls into the default case.
    HasPawn[side] = HasKnight[side] = HasBishop[side] = HasRook[side] = HasQueen[side] = 0;
    for (int i = PieceCnt[side]; i >= 0; --i) switch (board[PieceList[side][i]]) {
        case kPawn: ++HasPawn[side]; break;
        case kKnight: ++HasKnight[side]; break;
        case kBishop: ++HasBishop[side]; break;
        case kRook: ++HasRook[side]; break;
        case kQueen: ++HasQueen[side]; break;
        default: break;
      }
  }
  // Once true, Developed is never recomputed. A minor piece returning to b1, c1, f1 or g1 does not
  // undo it.
  if (!Developed[kWhite])
    Developed[kWhite] = board[1] != kKnight && board[2] != kBishop && board[5] != kBishop &&
                        board[6] != kKnight;
  if (!Developed[kBlack])
    Developed[kBlack] = board[57] != kKnight && board[58] != kBishop && board[61] != kBishop &&
                        board[62] != kKnight;
  // Set only while stage is under 5, and never cleared.
  if (!PawnStorm && stage < 5)
    PawnStorm = (Column(wking_) < 3 && Column(bking_) > 4) ||
                (Column(wking_) > 4 && Column(bking_) < 3);

  for (int sq = 0; sq < 64; ++sq) {
    Mknight[kWhite][sq] = Mknight[kBlack][sq] = kKnightTable[sq];
    Mbishop[kWhite][sq] = Mbishop[kBlack][sq] = kBishopTable[sq];
    Mking[kWhite][sq] = Mking[kBlack][sq] =
        (kKingOpening[sq] * (10 - stage) + kKingEnding[sq] * stage) / 10;
  }

  // Pawn race targets: two steps ahead, one from the seventh rank; counted
  // five times for a pawn whose path is free of enemy pawn control and pawns.
  int targets[32];
  int weight[32];
  int nt = 0;
  // At most 32 pawns are recorded; further pawns are skipped.
  for (int i = 0; i < 64; ++i) {
    if (board[i] != kPawn || nt >= 32) continue;
    bool pp = true;
    int z;
    if (color[i] == kWhite) {
      // Example: a white pawn on e2 (12) targets e4 (28), and one on e7 (52) targets e8 (60).
      z = Row(i) == 6 ? i + 8 : i + 16;
      for (int j = i + 8; j < 64; j += 8)
        if (atak[kBlack][j] >= kCtlP || board[j] == kPawn) pp = false;
    } else {
      z = Row(i) == 1 ? i - 8 : i - 16;
      for (int j = i - 8; j >= 0; j -= 8)
        if (atak[kWhite][j] >= kCtlP || board[j] == kPawn) pp = false;
    }
    // Keeps the target a board index.
    if (z < 0 || z > 63) z = i;
    targets[nt] = z;
    // The path test reads squares only up the file: any pawn of either colour there, or any enemy
    // pawn control, drops the weight to 1.
    weight[nt] = pp ? 5 : 1;
    ++nt;
  }

  // Chooses which pawn-shield rule applies below.
  const bool wKingMoved = Mvboard[kHomeKing[kWhite]] != 0;
  const bool bKingMoved = Mvboard[kHomeKing[kBlack]] != 0;
  for (int sq = 0; sq < 64; ++sq) {
    const int fyle = Column(sq);
    const int rank = Row(sq);
    bool wstrong = true;
    bool bstrong = true;
    // A square is strong for white when no black pawn controls it or any square beyond it up the
    // file; the mirror test holds for black.
    for (int i = sq; i < 64; i += 8)
      if (atak[kBlack][i] >= kCtlP) wstrong = false;
    for (int i = sq; i >= 0; i -= 8)
      if (atak[kWhite][i] >= kCtlP) bstrong = false;
    int wpadv = w.padvncm;
    int bpadv = w.padvncm;
    // A pawn with no own pawns on the neighbouring files advances at padvnci (7) rather than
    // padvncm (10).
    if ((fyle == 0 || PawnCnt[kWhite][fyle - 1] == 0) && (fyle == 7 || PawnCnt[kWhite][fyle + 1] == 0))
      wpadv = w.padvnci;
    if ((fyle == 0 || PawnCnt[kBlack][fyle - 1] == 0) && (fyle == 7 || PawnCnt[kBlack][fyle + 1] == 0))
      bpadv = w.padvnci;
    // Example: a white pawn on d4 (27) with neighbours at stage 0 gives 10*16/10 + 0 = 16. Black
    // reads the table mirrored through 63-sq.
    Mpawn[kWhite][sq] = (wpadv * kPawnAdvance[sq]) / 10 + stage;
    Mpawn[kBlack][sq] = (bpadv * kPawnAdvance[63 - sq]) / 10 + stage;

    // A moved king rewards wing pawns within distance 2 of it. An unmoved king rewards pawns on
    // files a, b, g and h near its home ranks at half weight.
    if (wKingMoved) {
      if ((fyle < 3 || fyle > 4) && Distance(sq, wking_) < 3) Mpawn[kWhite][sq] += w.pawnshield;
    } else if (rank < 3 && (fyle < 2 || fyle > 5)) {
      Mpawn[kWhite][sq] += w.pawnshield / 2;
    }
    if (bKingMoved) {
      if ((fyle < 3 || fyle > 4) && Distance(sq, bking_) < 3) Mpawn[kBlack][sq] += w.pawnshield;
    } else if (rank > 4 && (fyle < 2 || fyle > 5)) {
      Mpawn[kBlack][sq] += w.pawnshield / 2;
    }

    // With kings on opposite wings, pawns on the wing away from the own king score higher as they
    // advance. For white, 3*rank-21 runs from -18 on rank 1 up to 0 on rank 7.
    if (PawnStorm) {
      if ((Column(wking_) < 4 && fyle > 4) || (Column(wking_) > 3 && fyle < 3))
        Mpawn[kWhite][sq] += 3 * rank - 21;
      if ((Column(bking_) < 4 && fyle > 4) || (Column(bking_) > 3 && fyle < 3))
        Mpawn[kBlack][sq] -= 3 * rank;
    }

    // Rises as the square nears both kings, and can be negative.
    const int kdist = 10 - Distance(sq, wking_) - Distance(sq, bking_);
    Mknight[kWhite][sq] += kdist;
    Mknight[kBlack][sq] += kdist;
    Mbishop[kWhite][sq] += w.bishopbonus;
    Mbishop[kBlack][sq] += w.bishopbonus;
    // Every enemy piece within distance 2, the king included, adds knightpost.
    for (int i = PieceCnt[kBlack]; i >= 0; --i)
      if (Distance(sq, PieceList[kBlack][i]) < 3) Mknight[kWhite][sq] += w.knightpost;
    for (int i = PieceCnt[kWhite]; i >= 0; --i)
      if (Distance(sq, PieceList[kWhite][i]) < 3) Mknight[kBlack][sq] += w.knightpost;
    if (wstrong) {
      Mknight[kWhite][sq] += w.knightstrong;
      Mbishop[kWhite][sq] += w.bishopstrong;
    }
    if (bstrong) {
      Mknight[kBlack][sq] += w.knightstrong;
      Mbishop[kBlack][sq] += w.bishopstrong;
    }
    // Pair bonuses apply only for exactly two bishops or two knights.
    if (HasBishop[kWhite] == 2) Mbishop[kWhite][sq] += 8;
    if (HasBishop[kBlack] == 2) Mbishop[kBlack][sq] += 8;
    if (HasKnight[kWhite] == 2) Mknight[kWhite][sq] += 5;
    if (HasKnight[kBlack] == 2) Mknight[kBlack][sq] += 5;

    // Kfield[side] marks squares next to the enemy king. BRscan adds it along each ray of side's
    // bishops and rooks.
    Kfield[kWhite][sq] = Kfield[kBlack][sq] = 0;
    if (Distance(sq, wking_) == 1) Kfield[kBlack][sq] = w.katak;
    if (Distance(sq, bking_) == 1) Kfield[kWhite][sq] = w.katak;

    int pd = 0;
    // Weighted taxicab distance to all race targets. Example: one free pawn whose target is 4
    // away, at stage2 5, gives pd 20 and lowers Mking by 10.
    for (int i = 0; i < nt; ++i) pd += weight[i] * Taxicab(sq, targets[i]);
    // stage2 is 0 above 3600 material, so nothing changes until then.
    if (pd != 0) {
      const int val = (pd * stage2) / 10;
      Mking[kWhite][sq] -= val;
      Mking[kBlack][sq] -= val;
    }
  }
}

// Trapped: no move reaches a square that is not the side's own and either
// is not attacked by the enemy or holds an enemy piece of at least its type.
bool Engine::Trapped(int sq, int piece) const {
  // For a pawn, the first ray of its moving type holds its push squares and the direction chain
  // holds its capture squares.
  if (piece == kPawn) {
    const int type = c1_ == kWhite ? kPawn : kBPawn;
    const uint8_t* ppos = nextpos_[type][sq];
    const uint8_t* pdir = nextdir_[type][sq];
    int u = ppos[sq];
    if (u != sq) {
      // A free push square counts as an escape when the own side controls it at least as strongly
      // as the enemy.
      if (color[u] == kNeutral && atk1_[u] >= atk2_[u]) return false;
      // The second push square is looked at only when the enemy has no pawn control on the first.
      if (atk2_[u] < kCtlP) {
        const int u2 = ppos[u];
        if (u2 != sq && color[u2] == kNeutral && atk1_[u2] >= atk2_[u2]) return false;
      }
    }
    // Any enemy piece on a capture square frees the pawn.
    for (u = pdir[sq]; u != sq; u = pdir[u])
      if (color[u] == c2_) return false;
    return true;
  }
  // Other pieces walk their rays: an empty square continues the ray and an occupied one ends it.
  const uint8_t* ppos = nextpos_[piece][sq];
  const uint8_t* pdir = nextdir_[piece][sq];
  int u = ppos[sq];
  while (u != sq) {
    if (color[u] != c1_) {
      if (atk2_[u] == 0) return false;
      if (color[u] == c2_ && board[u] >= piece) return false;
    }
    // Stepping through ppos on an empty square and pdir on an occupied one visits each reachable
    // square once.
    u = color[u] == kNeutral ? ppos[u] : pdir[u];
  }
  return true;
}

// Ray scan of bishops and rooks: king field, mobility, pins and discovered
// attacks.
void Engine::BRscan(int sq, int& s, int& mob) {
  // Kfield of the scanning side credits rays that pass next to the enemy king.
  const int* kf = Kfield[c1_];
  mob = 0;
  const int piece = board[sq];
  const uint8_t* ppos = nextpos_[piece][sq];
  const uint8_t* pdir = nextdir_[piece][sq];
  int u = ppos[sq];
  int pin = -1;
  while (u != sq) {
    s += kf[u];
    // ppos equal to pdir means u is the last square of its ray.
    const bool lastOnRay = ppos[u] == pdir[u];
    if (color[u] == kNeutral) {
      ++mob;
      if (lastOnRay) pin = -1;
      u = ppos[u];
    } else if (pin < 0) {
      // Pawns, kings and a piece at the ray's end stop the ray at once. Any other first piece
      // becomes a candidate for a pin or discovered attack.
      if (board[u] == kPawn || board[u] == kKing || lastOnRay) {
        u = pdir[u];
      } else {
        pin = u;
        u = ppos[u];
      }
    } else {
      // The piece behind the candidate counts only when it is an enemy of a higher type or is
      // unprotected. The bonus is pinval when the candidate is an enemy piece and xray when it is
      // an own piece.
      if (color[u] == c2_ && (board[u] > piece || atk2_[u] == 0)) {
        if (color[pin] == c2_) {
          s += w.pinval;
          // A pinned piece that is unprotected, or whose attack word exceeds its own control value
          // plus one, also counts as hung.
          if (atk2_[pin] == 0 || atk1_[pin] > kControl[board[pin]] + 1) ++hung[c2_];
        } else {
          s += w.xray;
        }
      }
      pin = -1;
      u = pdir[u];
    }
  }
}

void Engine::KingScan(int sq, int& s) {
  int cnt = 0;
  // Threat tests a square on a line from the king. An enemy-held square is skipped. A square the
  // own side does not cover, or one with more than one enemy attacker in the low byte, is counted;
  // otherwise it costs 3.
  auto threat = [&](int u) {
    if (color[u] == c2_) return;
    if (atk1_[u] == 0 || (atk2_[u] & 0xFF) > 1)
      ++cnt;
    else
      s -= 3;
  };
  if (HasBishop[c2_] || HasQueen[c2_]) {
    const uint8_t* ppos = nextpos_[kBishop][sq];
    const uint8_t* pdir = nextdir_[kBishop][sq];
    int u = ppos[sq];
    while (u != sq) {
      if (atk2_[u] & kCtlBQ) threat(u);
      u = color[u] == kNeutral ? ppos[u] : pdir[u];
    }
  }
  if (HasRook[c2_] || HasQueen[c2_]) {
    const uint8_t* ppos = nextpos_[kRook][sq];
    const uint8_t* pdir = nextdir_[kRook][sq];
    int u = ppos[sq];
    while (u != sq) {
      if (atk2_[u] & kCtlRQ) threat(u);
      u = color[u] == kNeutral ? ppos[u] : pdir[u];
    }
  }
  if (HasKnight[c2_]) {
    const uint8_t* pdir = nextdir_[kKnight][sq];
    for (int u = pdir[sq]; u != sq; u = pdir[u])
      if (atk2_[u] & kCtlNN) threat(u);
  }
  // Example: at stage 0 (ksfty 16) three threatened squares give 16*-36/16 = -36. At stage 4
  // (ksfty 8) they give -18.
  s += (w.ksfty * kKThreat[Clamp(cnt, 6)]) / 16;

  cnt = 0;
  bool ok = false;
  const uint8_t* pdir = nextdir_[kKing][sq];
  // The second pass reads only the king's neighbour squares.
  for (int u = pdir[sq]; u != sq; u = pdir[u]) {
    if (board[u] == kPawn && color[u] == c1_) ok = true;
    if (atk2_[u] > atk1_[u]) {
      ++cnt;
      // A neighbour square held by an enemy queen with support, and not covered by the own side at
      // queen level, costs four times ksfty.
      if ((atk2_[u] & kCtlQ) && atk2_[u] > kCtlQ + 1 && atk1_[u] < kCtlQ) s -= 4 * w.ksfty;
    }
  }
  // Costs ksfty each when no own pawn stands beside the king and when more than one neighbour
  // square is attacked more strongly by the enemy.
  if (!ok) s -= w.ksfty;
  if (cnt > 1) s -= w.ksfty;
}

// The term of the piece on sq, for side c1_; side is the side to move.
int Engine::SqValue(int sq, int side) {
  const int piece = board[sq];
  // The mask clears the 0x1000 and 0x2000 bits and everything above 0x4000 before values are
  // compared.
  const int a1 = atk1_[sq] & 0x4FFF;
  const int a2 = atk2_[sq] & 0x4FFF;
  const int rank = Row(sq);
  const int fyle = Column(sq);
  int s = 0;

  if (piece == kPawn) {
    const bool white = c1_ == kWhite;
    const int fwd = white ? 8 : -8;
    const int ahead = sq + fwd;  // a pawn never stands on its last rank
    const bool aheadOk = ahead >= 0 && ahead < 64;
    s = Mpawn[c1_][sq];
    // Blocking a pawn on d2/e2 (or d7/e7) costs pedrnk2b.
    if ((white && (sq == 11 || sq == 12)) || (!white && (sq == 51 || sq == 52)))
      if (color[ahead] != kNeutral) s += w.pedrnk2b;
    // Isolated and doubled are exclusive: an isolated pawn does not also pay the doubled penalty.
    if ((fyle == 0 || PC1_[fyle - 1] == 0) && (fyle == 7 || PC1_[fyle + 1] == 0))
      s += kIsolani[fyle];
    else if (PC1_[fyle] > 1)
      s += w.pdoubled;
    // Backward: neither the pawn nor its stop square is covered by an own pawn. A half-open file
    // and a blocker add to the penalty.
    if (aheadOk && a1 < kCtlP && (atk1_[ahead] & 0x4FFF) < kCtlP) {
      s += kBackward[Clamp(a2 & 0xFF, 4)];
      if (PC2_[fyle] == 0) s += w.pweakh;
      if (color[ahead] != kNeutral) s += w.pblok;
    }
    // Passed here means only that no enemy pawn stands on the same file.
    if (PC2_[fyle] == 0) {
      // Ranks counted from the pawn's side.
      const int rr = white ? rank : 7 - rank;
      // With the enemy to move, its king gains a tempo, so the square of the pawn is measured one
      // rank back.
      const int r = side == c2_ ? rr - 1 : rr;
      const int ekRank = white ? Row(EnemyKing_) : 7 - Row(EnemyKing_);
      const bool inSquare = ekRank >= r && Distance(sq, EnemyKing_) < 8 - r;
      // The value of e is 0 when the path is free, 1 when a path square is attacked or occupied
      // (or the pawn is attacked with the enemy to move), and 2 when enemy pawns control the path.
      int e = (a2 == 0 || side == c1_) ? 0 : 1;
      for (int j = sq + fwd; j >= 0 && j < 64; j += fwd) {
        if (atk2_[j] >= kCtlP) {
          e = 2;
          break;
        }
        if (atk2_[j] > 0 || color[j] != kNeutral) e = 1;
      }
      // Example: a white pawn on rank 6 (rr 5) at stage 6 with a free path and enemy pieces left
      // gives 6*180/10 = 108. With no enemy pieces it gives a flat 360.
      if (e == 2)
        s += (stage * kPassedPawn3[rr]) / 10;
      else if (inSquare || e == 1)
        s += (stage * kPassedPawn2[rr]) / 10;
      else if (emtl[c2_] > 0)
        s += (stage * kPassedPawn1[rr]) / 10;
      else
        s += kPassedPawn0[rr];
    }
  } else if (piece == kKnight) {
    s = Mknight[c1_][sq];
  } else if (piece == kBishop) {
    s = Mbishop[c1_][sq];
    int mob = 0;
    BRscan(sq, s, mob);
    s += kBMobility[Clamp(mob, 13)];
  } else if (piece == kRook) {
    // Rooks start from rookbonus alone, as there is no square table for them.
    s += w.rookbonus;
    int mob = 0;
    BRscan(sq, s, mob);
    s += kRMobility[Clamp(mob, 14)];
    if (PC1_[fyle] == 0) s += w.rhopn;
    if (PC2_[fyle] == 0) s += w.rhopnx;
    // The seventh-rank bonus needs the enemy to have more than one pawn.
    if (rank == kRank7[c1_] && pmtl[c2_] > kValueP) s += 10;
    // From stage 3, closeness to the enemy king adds up to 14.
    if (stage > 2) s += 14 - Taxicab(sq, EnemyKing_);
  } else if (piece == kQueen) {
    if (Distance(sq, EnemyKing_) < 3) s += 12;
    if (stage > 2) s += 14 - Taxicab(sq, EnemyKing_);
  } else if (piece == kKing) {
    s = Mking[c1_][sq];
    // The king scan runs only while ksfty is positive, and before stage 1 only once the enemy has
    // developed.
    if (w.ksfty > 0)
      if (Developed[c2_] || stage > 0) KingScan(sq, s);
    if (castld[c1_])
      s += w.kcastld;
    else if (Mvboard[kHomeKing[c1_]])
      s += w.kmovd;
    // Open files near the king. Example: a king on g looks at files g and h; one on c looks at c,
    // b and a; one on f looks at f, g and h.
    auto openFile = [&](int f) {
      if (PC1_[f] == 0) s += w.khopn;
      if (PC2_[f] == 0) s += w.khopnx;
    };
    openFile(fyle);
    switch (fyle) {
      case 1:
      case 2:
      case 3:
      case 7: openFile(fyle - 1); break;
      default: openFile(fyle + 1); break;  // files a, e, f, g
    }
    if (fyle == 2)
      openFile(0);
    else if (fyle == 5)
      openFile(7);
  }

  // Being attacked.
  if (a2 > 0) {
    // v is the piece's own control value, masked like the attack words.
    const int v = kControl[piece] & 0x4FFF;
    if (a1 != 0 && a2 <= v + 1) {
      if (piece == kPawn) {
        if (a1 < a2) s += w.atakd;
      } else if (piece == kKing) {
        s += w.atakd;
      } else if (!(a2 < v && a1 >= kCtlP)) {
        s += w.atakd;
      }
    } else {
      // An undefended piece, or one whose attack word exceeds v+1, counts as hung. A non-king that
      // is also trapped counts twice.
      s += w.hungp;
      ++hung[c1_];
      if (piece != kKing && Trapped(sq, piece)) ++hung[c1_];
    }
  }
  return s;
}

// Sets the same context as ScorePosition for the piece on sq only. hung is not reset, and the
// attack maps and Mpawn/Mknight/Mbishop/Mking tables must already be prepared.
int Engine::PieceTerm(int sq, int side) {
  wking_ = PieceList[kWhite][0];
  bking_ = PieceList[kBlack][0];
  UpdateWeights();
  c1_ = color[sq];
  c2_ = 1 - c1_;
  EnemyKing_ = c1_ == kWhite ? bking_ : wking_;
  atk1_ = atak[c1_];
  atk2_ = atak[c2_];
  PC1_ = PawnCnt[c1_];
  PC2_ = PawnCnt[c2_];
  return SqValue(sq, side);
}

// The attack maps must be current. hung is reset here and each piece term is also kept in svalue
// for its square.
int Engine::ScorePosition(int side) {
  wking_ = PieceList[kWhite][0];
  bking_ = PieceList[kBlack][0];
  UpdateWeights();
  const int xside = 1 - side;
  int pscore[2] = {0, 0};
  hung[kWhite] = hung[kBlack] = 0;
  for (int c = kWhite; c <= kBlack; ++c) {
    c1_ = c;
    c2_ = 1 - c;
    EnemyKing_ = c == kWhite ? bking_ : wking_;
    atk1_ = atak[c1_];
    atk2_ = atak[c2_];
    PC1_ = PawnCnt[c1_];
    PC2_ = PawnCnt[c2_];
    for (int i = PieceCnt[c]; i >= 0; --i) {
      const int sq = PieceList[c][i];
      const int s = SqValue(sq, side);
      pscore[c] += s;
      svalue[sq] = s;
    }
  }
  // hungx is charged once when two or more hung counts build up on a side.
  if (hung[kWhite] > 1) pscore[kWhite] += w.hungx;
  if (hung[kBlack] > 1) pscore[kBlack] += w.hungx;

  // The side to move gets +10.
  int score = mtl[side] - mtl[xside] + pscore[side] - pscore[xside] + 10;
  // Example: a side ahead with no pawns and only a bishop (355, under a rook) scores 0. With a
  // rook or more, a lead under a rook's value is halved.
  if (score > 0 && pmtl[side] == 0) {
    if (emtl[side] < kValueR)
      score = 0;
    else if (score < kValueR)
      score /= 2;
  }
  if (score < 0 && pmtl[xside] == 0) {
    if (emtl[xside] < kValueR)
      score = 0;
    else if (-score < kValueR)
      score /= 2;
  }
  // A bare enemy king facing more than a bishop's worth of pieces adds 200.
  if (mtl[xside] == kValueK && emtl[side] > kValueB) score += 200;
  if (mtl[side] == kValueK && emtl[xside] > kValueB) score -= 200;
  return score;
}

// ---------------------------------------------------------------------------
// Bare-king endings

int Engine::ScoreKPK(int side, int winner, int loser, int king1, int king2, int sq) const {
  // The base is 50 when the winner has one piece besides the king, and 120 otherwise.
  int s = PieceCnt[winner] == 1 ? 50 : 120;
  if (winner == kWhite) {
    // Example: a white pawn on e5 (row 4) with white to move and the black king on row 6 within
    // distance 3 gives 50 + 40 = 90. Outside the square it gives 500 + 200.
    const int r = side == loser ? Row(sq) - 1 : Row(sq);
    if (Row(king2) >= r && Distance(sq, king2) < 8 - r)
      s += 10 * Row(sq);
    else
      s = 500 + 50 * Row(sq);
    // The king distances are then measured to a point two squares ahead of the pawn, or one square
    // ahead from the seventh rank.
    if (Row(sq) < 6)
      sq += 16;
    else if (Row(sq) == 6)
      sq += 8;
  } else {
    const int r = side == loser ? Row(sq) + 1 : Row(sq);
    if (Row(king2) <= r && Distance(sq, king2) < r + 1)
      s += 10 * (7 - Row(sq));
    else
      s = 500 + 50 * (7 - Row(sq));
    if (Row(sq) > 1)
      sq -= 16;
    else if (Row(sq) == 1)
      sq -= 8;
  }
  // Rewards the winner's king for being nearer that point than the losing king.
  s += 8 * Taxicab(king2, sq) - 8 * Taxicab(king1, sq);
  return s;
}

int Engine::ScoreKBNK(int winner, int king1, int king2) const {
  // A bishop on the dark squares (those of a1) reads the table directly,
  // one on the light squares reads it mirrored left-right.
  bool dark = true;
  // The bishop's square colour comes from parity: equal row and column parity are the squares of
  // a1.
  for (int i = 1; i <= PieceCnt[winner]; ++i) {
    const int sq = PieceList[winner][i];
    if (board[sq] == kBishop) dark = (Row(sq) % 2) == (Column(sq) % 2);
  }
  // Subtracting 300 keeps this below the 500 base used for other winning material.
  int s = emtl[winner] - 300;
  // The table's largest entries are squares 0 and 63. Mirroring moves them to the other two
  // corners for a bishop of the other colour.
  if (dark)
    s += kKBNK[king2];
  else
    s += kKBNK[Row(king2) * 8 + (7 - Column(king2))];
  s -= Taxicab(king1, king2);
  // Assumes the bishop and the knight are list entries 1 and 2.
  s -= Distance(PieceList[winner][1], king2);
  s -= Distance(PieceList[winner][2], king2);
  return s;
}

// The winner is the side with more material. The result is from side's view.
int Engine::ScoreLoneKing(int side) {
  UpdateWeights();
  const int winner = mtl[kWhite] > mtl[kBlack] ? kWhite : kBlack;
  const int loser = 1 - winner;
  const int king1 = PieceList[winner][0];
  const int king2 = PieceList[loser][0];
  int s = 0;
  // With pawns, every non-king piece in the winner's list is scored with ScoreKPK and the results
  // are summed.
  if (pmtl[winner] > 0) {
    for (int i = 1; i <= PieceCnt[winner]; ++i)
      s += ScoreKPK(side, winner, loser, king1, king2, PieceList[winner][i]);
  } else if (emtl[winner] == kValueB + kValueN) {
    s = ScoreKBNK(winner, king1, king2);
  } else if (emtl[winner] > kValueB) {
    // More than a bishop drives the losing king toward the edge and the winner's king toward it. A
    // lone minor piece scores 0.
    s = 500 + emtl[winner] - kDyingKing[king2] - 2 * Distance(king1, king2);
  }
  return side == winner ? s : -s;
}

// ---------------------------------------------------------------------------
// The score of a search node, cheap or full.

int Engine::Evaluate(int side, int ply, int alpha, int beta) {
  // Scores side's node, reusing the parent's positional score where it can.
  const int xside = 1 - side;
  hung[kWhite] = hung[kBlack] = 0;
  slk = LoneKing();
  // The estimate is the negated parent positional part, minus INCscore, plus the material
  // difference.
  int s = -Pscore[ply - 1] - INCscore + mtl[side] - mtl[xside];
  // The full evaluation runs at ply 1 and below Sdepth. One or two plies past Sdepth it runs only
  // within Awindow/Bwindow of the bounds; deeper it runs only within 25.
  const bool evflag =
      !slk && (ply == 1 || ply < Sdepth ||
               ((ply == Sdepth + 1 || ply == Sdepth + 2) && s > alpha - Awindow && s < beta + Bwindow) ||
               (ply > Sdepth + 2 && s >= alpha - 25 && s <= beta + 25));
  if (evflag) {
    ++EvalNodes;
    Ataks(side, atak[side]);
    // If side attacks the enemy king, the previous move left that king en prise. The node returns
    // 10001-ply before the second map is built.
    if (atak[side][PieceList[xside][0]] > 0) return 10001 - ply;
    Ataks(xside, atak[xside]);
    InChk = atak[xside][PieceList[side][0]] > 0;
    s = ScorePosition(side);
  } else {
    if (SqAtakd(PieceList[xside][0], side)) return 10001 - ply;
    InChk = SqAtakd(PieceList[side][0], xside);
    if (slk) s = ScoreLoneKing(side);
  }
  // Only the positional part is stored, for the child's estimate.
  Pscore[ply] = s - mtl[side] + mtl[xside];
  // When in check, records the piece index on the last destination square for the parent ply;
  // otherwise records 0.
  ChkFlag[ply - 1] = InChk && TOsquare >= 0 ? Pindex[TOsquare] : 0;
  return s;
}

}  // namespace zanvo::knightmind
