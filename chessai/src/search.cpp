// Move choice, node search, transposition table, repetitions and the
// opening book lookup.
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "engine.h"
#include "zanvo/platform/tick.h"

namespace zanvo::knightmind {

// Swaps the highest-scored move in p1..p2 into p1; on ties the earliest one stays. Calling it for
// each position in turn sorts a range in descending order.
void Engine::Pick(int p1, int p2) {
  int s0 = Tree[p1].score;
  int p0 = p1;
  for (int p = p1 + 1; p <= p2; ++p)
    if (Tree[p].score > s0) {
      s0 = Tree[p].score;
      p0 = p;
    }
  if (p0 != p1) std::swap(Tree[p1], Tree[p0]);
}

void Engine::ElapsedTime() {
  et = Now() - time0;
  if (et < 0) et = 0;
  // The time is checked again only after 50 more nodes.
  ETnodes = NodeCnt + 50;
  // Depth 1 is never cut off, so a move always exists.
  if (et > ResponseTime + ExtraTime && Sdepth > 1) timeout = true;
}

void Engine::ZeroTTable() {
  // Clearing depth is enough: a probe needs a stored depth of at least the requested one, and
  // probes happen only with depth > 0.
  for (int i = 0; i < kTTableSlots; ++i) ttable[i].depth = 0;
}

bool Engine::ProbeTTable(int side, int depth, int* alpha, int beta, int* score, bool* exactHit) {
  (void)beta;
  *exactHit = false;
  // Up to seven consecutive slots from the low 16 bits of hashkey are searched, and hashbd decides
  // which one holds this position.
  const uint32_t k = hashkey & 0xFFFF;
  const HashSlot* p = nullptr;
  for (uint32_t i = 0; i < 7; ++i) {
    const HashSlot* q = &ttable[TTSlot(k + i, side)];
    if (q->check == hashbd) {
      p = q;
      break;
    }
  }
  if (p == nullptr || p->depth < depth) return false;
  // Any hit supplies the stored move for ordering. An upper-bound entry supplies nothing more.
  tableMove = p->move;
  if (p->flags & kTrueScore) {
    *score = p->score;
    *exactHit = true;
  } else if (p->flags & kLowerBound) {
    // A lower bound can only raise alpha, to score - 1. Search cuts off when this lifts alpha
    // above beta.
    if (p->score - 1 > *alpha) *alpha = p->score - 1;
  }
  return true;
}

void Engine::PutInTTable(int side, int score, int depth, int alpha, int beta, int move) {
  const uint32_t k = hashkey & 0xFFFF;
  HashSlot* p = &ttable[TTSlot(k, side)];
  // Walks on while the slot holds a deeper entry for another position, up to 6 steps. If all seven
  // are deeper and foreign, the last one is overwritten.
  for (uint32_t i = 1; i <= 6 && p->depth > depth && p->check != hashbd; ++i)
    p = &ttable[TTSlot(k + i, side)];
  if (p->depth > depth && p->check == hashbd) return;
  p->check = hashbd;
  p->depth = static_cast<uint8_t>(depth);
  p->score = score;
  p->move = move;
  // Example with alpha 10 and beta 40: a score of 5 is an upper bound, 50 a lower bound, and 25
  // exact.
  if (score < alpha)
    p->flags = kUpperBound;
  else if (score > beta)
    p->flags = kLowerBound;
  else
    p->flags = kTrueScore;
}

// How often the position has occurred before, counted over the moves since
// the last irreversible one.
int Engine::Repetition() const {
  // b tracks each square's net flow, +1 leaving and -1 arriving, and c counts the squares that are
  // not zero. When c is back to 0, the moves since then cancel out: Ng1-f3 … Nf3-g1 leaves g1 and
  // f3 at zero.
  int cnt = 0;
  if (GameCnt > Game50 + 3) {
    int b[64];
    std::memset(b, 0, sizeof(b));
    int c = 0;
    for (int i = GameCnt; i > Game50; --i) {
      const int m = GameList[i].move;
      const int f = (m >> 8) & 63;
      const int t = m & 63;
      if (b[f]++ == 0)
        ++c;
      else if (b[f] == 0)
        --c;
      if (b[t]-- == 0)
        ++c;
      else if (b[t] == 0)
        --c;
      if (c == 0) ++cnt;
    }
  }
  return cnt;
}

int Engine::Search(int side, int ply, int depth, int alpha, int beta, int* bstline, int* rpt) {
  ++NodeCnt;
  if (ply > maxPlySeen) maxPlySeen = ply;
  const int xside = 1 - side;
  // The repetition walk is costly, so it runs only near the root and only when rpthash marks this
  // key as seen.
  if (ply <= Sdepth + 3 && rpthash[side][hashkey & 0xFF] > 0)
    *rpt = Repetition();
  else
    *rpt = 0;
  // Below the root, one earlier occurrence already scores as a draw.
  if (*rpt == 1 && ply > 1) return 0;

  const int score = Evaluate(side, ply, alpha, beta);
  // Scores above 9000 are mate-range values and are returned at once.
  if (score > 9000) {
    bstline[ply] = 0;
    return score;
  }

  // Depth extensions.
  if (depth < 1) {
    // A quiescence node gets one full ply when in check, after a checking move, or at the first
    // quiescence ply with more than one piece hung. It also gets one when the checks two and four
    // plies back differ.
    if (score >= alpha && (InChk || ChkFlag[ply - 1] || (ply == Sdepth + 1 && hung[side] > 1)))
      depth = 1;
    else if (score <= beta && ply < Sdepth + 4 && ply > 4 && ChkFlag[ply - 2] && ChkFlag[ply - 4] &&
             ChkFlag[ply - 2] != ChkFlag[ply - 4])
      depth = 1;
  } else if (InChk) {
    if (depth < 2) depth = 2;
  } else if (PawnThreat[ply - 1]) {
    ++depth;
  } else if (alpha < score && score < beta && ply > 2 && CptrFlag[ply - 1] && CptrFlag[ply - 2]) {
    ++depth;
  }

  tableMove = 0;
  if (depth > 0 && ply > 1 && hashflag) {
    int hscore = 0;
    bool exactHit = false;
    if (ProbeTTable(side, depth, &alpha, beta, &hscore, &exactHit)) {
      bstline[ply] = tableMove;
      bstline[ply + 1] = 0;
      if (exactHit) return hscore;
      if (alpha > beta) return alpha;
    }
  }

  const int qlimit = Sdepth == 1 ? 7 : 11;
  // Quiescence goes at most 7 plies past the iteration depth at depth 1, and 11 otherwise. A
  // static score above beta stands.
  if (ply > Sdepth + qlimit || (depth < 1 && score > beta)) return score;
  // Keep within the per-ply tables, whatever the extensions did.
  if (ply >= kMaxPly - 2) return score;

  // Root moves come from SelectMove and are reused; quiescence nodes generate captures only.
  if (ply > 1) {
    if (depth > 0)
      MoveList(side, ply);
    else
      CaptureList(side, ply);
  }
  if (TrPnt[ply] == TrPnt[ply + 1]) return score;

  // Below the first quiescence ply, once the static score plus a move's ordering score falls below
  // alpha, the loop stops. Pick keeps later moves' scores no higher, so they cannot do better.
  const bool cf = depth < 1 && ply > Sdepth + 1 && !ChkFlag[ply - 2] && !slk;
  // Full-width nodes start below any score; quiescence nodes start at the static score, so not
  // capturing is always allowed.
  int best = depth > 0 ? -12000 : score;
  if (best > alpha) alpha = best;
  int pbst = TrPnt[ply];
  int nxtline[kMaxPly + 2];

  for (int pnt = TrPnt[ply]; pnt < TrPnt[ply + 1] && best <= beta; ++pnt) {
    if (!timeout && pump_ != nullptr) pump_();
    if (ply > 1) Pick(pnt, TrPnt[ply + 1] - 1);
    Leaf* node = &Tree[pnt];
    const int mv = (node->from << 8) | node->to;
    nxtline[ply + 1] = 0;
    if (cf && score + node->score < alpha) break;

    // After the first root move the time allowance is tuned against Zscore. With zwndw 20, a best
    // 30 below Zscore gives d = -30, so ExtraTime = ResponseTime.
    if (ply == 1 && pnt > TrPnt[1]) {
      const int d = best - Zscore;
      const int g = best - node->score;
      if (best < alpha)
        ExtraTime = 10 * ResponseTime;
      else if (d > -zwndw && g > 4 * zwndw)
        ExtraTime = -ResponseTime / 3;
      else if (d > -zwndw)
        ExtraTime = 0;
      else if (d > -3 * zwndw)
        ExtraTime = ResponseTime;
      else if (d > -9 * zwndw)
        ExtraTime = 3 * ResponseTime;
      else
        ExtraTime = 5 * ResponseTime;
    }

    // Moves marked exact keep their mate or draw score without a new search.
    if (!(node->flags & kExact)) {
      MoveUndo undo;
      MakeMove(side, *node, undo);
      CptrFlag[ply] = node->flags & kCapture;
      PawnThreat[ply] = node->flags & kPawnThreat;
      Tscore[ply] = node->score;
      int crpt = 0;
      node->score = -Search(xside, ply + 1, depth > 0 ? depth - 1 : 0, -beta, -alpha, nxtline, &crpt);
      if (std::abs(node->score) > 9000)
        node->flags |= kExact;
      else if (crpt == 1)
        node->score /= 2;
      // A position seen twice, a hundred reversible plies, or a score of 9999 - ply with
      // ChkFlag[ply] clear is scored as a draw worth contempt to the computer.
      if (crpt > 1 || GameCnt - Game50 > 99 || (node->score == 9999 - ply && !ChkFlag[ply])) {
        node->flags |= kDraw | kExact;
        node->score = side == computer ? contempt : -contempt;
      }
      node->reply = nxtline[ply + 1];
      UnmakeMove(side, *node, undo);
    }

    if (node->score > best && !timeout) {
      // A move that raises alpha gains depth points, so a result found at greater depth ranks
      // ahead.
      if (depth > 0 && node->score > alpha && !(node->flags & kExact)) node->score += depth;
      best = node->score;
      pbst = pnt;
      if (best > alpha) alpha = best;
      int j = ply + 1;
      // Copies the child's principal line, ending it with 0.
      for (; j < kMaxPly && nxtline[j] > 0; ++j) bstline[j] = nxtline[j];
      bstline[j] = 0;
      bstline[ply] = mv;
      // The new best root move moves to the front with the others shifted down, so Tree[TrPnt[1]]
      // always holds the best. SelectMove relies on this.
      if (ply == 1 && pnt > TrPnt[1]) {
        const Leaf tmp = Tree[pnt];
        for (int k = pnt; k > TrPnt[1]; --k) Tree[k] = Tree[k - 1];
        Tree[TrPnt[1]] = tmp;
        pbst = TrPnt[1];
      }
    }

    if (NodeCnt > ETnodes) ElapsedTime();
    // On timeout the result is the negated ordering score that the parent stored for this move; at
    // ply 1 that is the root's static score.
    if (timeout) return -Tscore[ply - 1];
  }

  const Leaf* node = &Tree[pbst];
  const int mv = (node->from << 8) | node->to;
  // Only nodes within the iteration depth, free of repetition, whose best equals alpha are stored.
  if (hashflag && ply <= Sdepth && *rpt == 0 && best == alpha) PutInTTable(side, best, depth, alpha, beta, mv);
  if (depth > 0) {
    int j = (node->from << 6) | node->to;
    if (side == kBlack) j |= 0x1000;
    // The history table stops growing at 150; depth 3, for example, adds 6.
    if (history[j] < 150) history[j] = static_cast<uint8_t>(history[j] + 2 * depth);
    // No killer is recorded for a move onto the square of the last game move. A cutoff pushes
    // killr1 down to killr2; other moves fill killr3.
    if (node->to != (GameList[GameCnt].move & 0xFF)) {
      if (best > beta) {
        if (mv != killr1[ply]) {
          killr2[ply] = killr1[ply];
          killr1[ply] = mv;
        }
      } else {
        killr3[ply] = mv;
      }
    }
    killr0[ply] = best > 9000 ? mv : 0;
  }
  return best;
}

// The opening book: a candidate for every line that follows the game so far.
void Engine::OpeningBook() {
  // Each line whose first GameCnt moves equal the game so far gets a random draw, and the highest
  // draw supplies the move and the hint.
  zanvo::SeedRandom(bookSeed_ ? bookSeed_() : static_cast<uint32_t>(std::time(nullptr)));
  int r0 = -1;
  int m = 0;
  int reply = 0;
  const size_t n = static_cast<size_t>(GameCnt);
  for (const auto& line : book_) {
    if (line.size() <= n) continue;
    bool same = true;
    for (size_t j = 0; j < n; ++j)
      if (static_cast<int>(line[j]) != GameList[j + 1].move) {
        same = false;
        break;
      }
    if (!same) continue;
    const int r = zanvo::Random15();
    if (r > r0) {
      r0 = r;
      m = line[n];
      reply = line.size() > n + 1 ? line[n + 1] : 0;
    }
  }
  if (r0 >= 0) hint = reply;
  for (int pnt = TrPnt[1]; pnt < TrPnt[2]; ++pnt)
    if (((Tree[pnt].from << 8) | Tree[pnt].to) == m && m != 0) Tree[pnt].score = 0;
  if (TrPnt[2] > TrPnt[1]) Pick(TrPnt[1], TrPnt[2] - 1);
  // The book is dropped for the rest of the game when there are no root moves or the top root
  // score after Pick is negative.
  if (TrPnt[2] == TrPnt[1] || Tree[TrPnt[1]].score < 0) book_.clear();
}

bool Engine::SelectMove(int side) {
  timeout = false;
  time0 = Now();
  if (TCflag) {
    if (TimeControl.moves[side] + 3 - OperatorTime != 0)
      ResponseTime = TimeControl.clock[side] / (TimeControl.moves[side] + 3) - OperatorTime;
    else
      ResponseTime = 0;
    ResponseTime += (ResponseTime * TimeControl.moves[side]) / (2 * TCmoves + 1);
  } else {
    ResponseTime = 0;
  }
  if (ResponseTime < 1) ResponseTime = 1;
  ExtraTime = 0;
  et = 0;

  ExaminePosition();
  int score = ScorePosition(side);

  // Fresh choice.
  std::memset(history, 0, 8192);
  for (int i = 0; i < kMaxPly + 2; ++i) {
    killr0[i] = killr1[i] = killr2[i] = killr3[i] = 0;
    PrVar[i] = 0;
    ChkFlag[i] = CptrFlag[i] = PawnThreat[i] = 0;
    Tscore[i] = 0;
  }
  Pscore[0] = -score;
  Tscore[0] = score;
  Sdepth = 0;
  tableMove = 0;
  // The aspiration window is centred on the static score: ±90 by default.
  int alpha = score - Awindow;
  int beta = score + Bwindow;
  int rpt = 0;
  TrPnt[1] = 0;
  MoveList(side, 1);
  for (int i = TrPnt[1]; i < TrPnt[2]; ++i) Pick(i, TrPnt[2] - 1);
  lastWasBook = false;
  if (!book_.empty()) {
    OpeningBook();
    if (!book_.empty()) {
      // A book move is played without searching: the timeout skips the deepening loop.
      timeout = true;
      lastWasBook = true;
    }
  }
  NodeCnt = 0;
  ETnodes = 0;
  EvalNodes = 0;
  maxPlySeen = 0;
  Zscore = 0;
  zwndw = 20;
  bool first = true;

  // Each pass searches one ply deeper. A fail low searches again on (-9000, score) with more time,
  // and a fail high on (score, 9000).
  while (!timeout && Sdepth < MaxSearchDepth) {
    ++Sdepth;
    score = Search(side, 1, Sdepth, alpha, beta, PrVar, &rpt);
    for (int i = 1; i <= Sdepth; ++i) killr0[i] = PrVar[i];
    if (score < alpha) {
      ExtraTime = 10 * ResponseTime;
      score = Search(side, 1, Sdepth, -9000, score, PrVar, &rpt);
    }
    if (score > beta && !(Tree[TrPnt[1]].flags & kExact)) {
      ExtraTime = 0;
      score = Search(side, 1, Sdepth, score, 9000, PrVar, &rpt);
    }
    score = Tree[TrPnt[1]].score;
    if (!timeout)
      for (int i = TrPnt[1] + 1; i < TrPnt[2]; ++i) Pick(i, TrPnt[2] - 1);
    // A missing second root move counts as one that loses.
    const int second = TrPnt[2] - TrPnt[1] > 1 ? Tree[TrPnt[1] + 1].score : -30000;
    if (score > Zscore - zwndw && score > second + 250)
      ExtraTime = 0;
    else if (score > Zscore - 3 * zwndw)
      ExtraTime = ResponseTime;
    else
      ExtraTime = 3 * ResponseTime;
    et = Now() - time0;
    if (et < 0) et = 0;
    bool stop = false;
    if (Tree[TrPnt[1]].flags & kExact) stop = true;
    if (second < -9000) stop = true;
    // A pass stops early on a forced result, on a second move that loses by mate, or once more
    // than half the budget is used. With ResponseTime 4 and ExtraTime 0, it stops after 2 seconds.
    if (4 * et > 2 * ResponseTime + ExtraTime) stop = true;
    if (stop) break;
    if (first) {
      Zscore = score;
      first = false;
    } else {
      Zscore = (Zscore + score) / 2;
    }
    // The window widens with the score's size: a Zscore of 240 gives 40.
    zwndw = 20 + std::abs(Zscore / 12);
    beta = score + Bwindow;
    alpha = (Zscore < score ? Zscore : score) - Awindow - zwndw;
  }

  const bool haveMove = TrPnt[2] > TrPnt[1];
  Leaf root = haveMove ? Tree[TrPnt[1]] : Leaf{0, 0, 0, 0, 0};
  score = root.score;
  if (rpt >= 2 || score < -12000) {
    root.flags |= kDraw;
    if (haveMove) Tree[TrPnt[1]].flags |= kDraw;
  }
  if (!lastWasBook) hint = PrVar[2];
  et = Now() - time0;
  if (et < 0) et = 0;
  lastRpt = rpt;
  lastScore = score;

  bool moved = false;
  // The move is not made when the search reports more than two repetitions or when there are no
  // moves.
  if (rpt <= 2 && haveMove) {
    const bool pawnMove = board[root.from] == kPawn;
    MoveUndo undo;
    MakeMove(side, root, undo);
    moved = true;
    if (pawnMove || (root.flags & kCapture) || (root.flags & kCastle)) {
      Game50 = GameCnt;
      ZeroRPT();
    }
    GameEntry& g = GameList[GameCnt];
    g.score = score;
    g.nodes = static_cast<int32_t>(NodeCnt);
    g.time = static_cast<int32_t>(et);
    g.depth = Sdepth;
  }
  if (score == -9999 || score == 9998) mate = true;
  if (mate) hint = 0;
  if (TCflag) {
    TimeControl.clock[side] -= static_cast<int>(et) + OperatorTime;
    if (--TimeControl.moves[side] == 0) ResetTimeControl(side);
  }
  // Past kGameOverLength moves, ChessAI answers -1 from then on.
  if (GameCnt > kGameOverLength) gameOver = true;
  Sdepth = 0;
  return moved;
}

}  // namespace zanvo::knightmind
