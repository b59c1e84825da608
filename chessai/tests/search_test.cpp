// Move choice, search, transposition table, repetitions, the opening book
// and the time budget.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>

#include "engine.h"

namespace zanvo::knightmind {
namespace {

constexpr const char* kKiwipeteBlack = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1";

std::string TempFile(const std::string& text) {
  char name[] = "/tmp/knightmind_bookXXXXXX";
  const int fd = mkstemp(name);
  EXPECT_GE(fd, 0);
  const ssize_t n = write(fd, text.data(), text.size());
  EXPECT_EQ(static_cast<ssize_t>(text.size()), n);
  close(fd);
  return name;
}

class SearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(e.Init());
    // A frozen clock: the search never times out; depth limits end it.
    e.SetClock([this] { return now; });
    e.NewGame();
    e.ReleaseBook();
  }
  void TearDown() override {
    for (const auto& f : files) std::remove(f.c_str());
  }
  int Setup(const char* fen) {
    int side = kWhite;
    EXPECT_TRUE(LoadFen(e, fen, &side));
    e.computer = side;
    e.opponent = 1 - side;
    return side;
  }
  Leaf Find(int side, int from, int to) {
    for (const Leaf& l : LegalMoves(e, side))
      if (l.from == from && l.to == to) return l;
    ADD_FAILURE() << "no move " << MoveText(from, to, 0);
    return Leaf{from, to, 0, 0, 0};
  }
  void Play(int side, int from, int to) {
    const Leaf l = Find(side, from, to);
    MoveUndo undo;
    e.MakeMove(side, l, undo);
  }
  int LastMove() const { return e.GameList[e.GameCnt].move; }
  std::string UseBook(const std::string& text) {
    const std::string path = TempFile(text);
    files.push_back(path);
    e.SetBookPath(path);
    e.LoadBook();
    return path;
  }
  Engine e;
  int64_t now = 1000;
  std::vector<std::string> files;
};

// ---- Opening book -------------------------------------------------------------

TEST_F(SearchTest, BookParsing) {
  UseBook(
      "! a comment line\n"
      "e2e4 e7e5 g1f3\n"
      "b8c6\n"
      "\n"
      "d2d4 d7d5 ; comment ends this line\n"
      "c2c4\n"
      "x e2e4\n"  // a one-character token ends the line, the rest is comment
      "e2e4 e7e5 f1c4 g8f6 o-o f8c5\n"
      "\n"
      "e2e4 e7e6 o-o-o o-o\n"
      "\n"
      "g1f3 g8f6\n");  // not closed before the end of the file: dropped
  const auto& book = e.book();
  ASSERT_EQ(5u, book.size());
  EXPECT_EQ((std::vector<uint16_t>{(12 << 8) | 28, (52 << 8) | 36, (6 << 8) | 21, (57 << 8) | 42}), book[0]);
  EXPECT_EQ((std::vector<uint16_t>{(11 << 8) | 27, (51 << 8) | 35}), book[1]);
  EXPECT_EQ((std::vector<uint16_t>{(10 << 8) | 26}), book[2]);
  // o-o for white (5th move) is e1g1; sides alternate from white.
  EXPECT_EQ((4 << 8) | 6, book[3][4]);
  EXPECT_EQ((61 << 8) | 34, book[3][5]);
  // o-o-o on white's move, then o-o on black's.
  EXPECT_EQ((4 << 8) | 2, book[4][2]);
  EXPECT_EQ((60 << 8) | 62, book[4][3]);
}

TEST_F(SearchTest, BookPoolOverflowDropsTheWholeBook) {
  std::string text;
  // 4000 lines of 4 moves take 4000 x 10 bytes > 32768.
  for (int i = 0; i < 4000; ++i) text += "e2e4 e7e5 g1f3 b8c6\n\n";
  UseBook(text);
  EXPECT_FALSE(e.hasBook());
  // 3000 lines fit (30000 bytes).
  text.clear();
  for (int i = 0; i < 3000; ++i) text += "e2e4 e7e5 g1f3 b8c6\n\n";
  UseBook(text);
  EXPECT_EQ(3000u, e.bookLines());
}

TEST_F(SearchTest, ShippedBookLinesAreLegal) {
  e.SetBookPath(KNIGHTMIND_TEST_BOOK);
  ASSERT_TRUE(e.LoadBook());
  const auto book = e.book();
  EXPECT_GE(book.size(), 300u);  // a few hundred mainstream lines
  for (const auto& line : book) {
    e.SetStartPosition();
    e.GameCnt = 0;
    int side = kWhite;
    std::string played;
    for (uint16_t m : line) {
      bool found = false;
      for (const Leaf& l : LegalMoves(e, side))
        if (((l.from << 8) | l.to) == m && !((l.flags & kPromote) && (l.flags & kPieceMask) != kQueen)) {
          MoveUndo undo;
          e.MakeMove(side, l, undo);
          found = true;
          break;
        }
      ASSERT_TRUE(found) << "illegal book move " << MoveText(m >> 8, m & 0xFF, 0) << " after " << played;
      played += MoveText(m >> 8, m & 0xFF, 0) + " ";
      side = 1 - side;
    }
  }
}

TEST_F(SearchTest, BookMoveIsPlayedWithoutSearch) {
  UseBook("e2e4 e7e5 g1f3\n\n");
  Play(kWhite, 12, 28);
  ASSERT_TRUE(e.SelectMove(kBlack));
  EXPECT_EQ((52 << 8) | 36, LastMove());
  EXPECT_TRUE(e.lastWasBook);
  EXPECT_EQ(0, e.NodeCnt);
  EXPECT_EQ((6 << 8) | 21, e.hint);  // the line's move after that
  EXPECT_TRUE(e.hasBook());
}

TEST_F(SearchTest, TwoMatchingLinesGiveARandomChoice) {
  UseBook("e2e4 e7e5\n\ne2e4 c7c5\n\n");
  std::set<int> replies;
  // Seeds like the time the original seeded with.
  for (uint32_t k = 0; k < 40 && replies.size() < 2; ++k) {
    const uint32_t seed = 1700000000u + k * 7919u;
    e.SetBookSeed([seed] { return seed; });
    e.NewGame();
    Play(kWhite, 12, 28);
    ASSERT_TRUE(e.SelectMove(kBlack));
    EXPECT_TRUE(e.lastWasBook);
    replies.insert(LastMove());
  }
  EXPECT_EQ((std::set<int>{(52 << 8) | 36, (50 << 8) | 34}), replies);
}

TEST_F(SearchTest, BookWithoutMatchingMoveIsDropped) {
  UseBook("e2e4 e7e5\n\n");
  Play(kWhite, 11, 27);  // d4: no line follows it
  e.MaxSearchDepth = 2;
  ASSERT_TRUE(e.SelectMove(kBlack));
  EXPECT_FALSE(e.lastWasBook);
  EXPECT_FALSE(e.hasBook());
  EXPECT_GT(e.NodeCnt, 0);
}

// ---- Search ----------------------------------------------------------------

TEST_F(SearchTest, SingleNonLosingMoveStopsAfterTheFirstIteration) {
  // Black king h8: g8 and g7 are covered, only h7 does not lose.
  const int side = Setup("7k/8/5K2/8/8/8/8/6R1 b - - 0 1");
  ASSERT_TRUE(e.SelectMove(side));
  EXPECT_EQ((63 << 8) | 55, LastMove());
  EXPECT_EQ(1, e.GameList[e.GameCnt].depth);
}

TEST_F(SearchTest, FindsMateInOne) {
  // Black rook a2 to a1 mates the white king behind its pawns.
  const int side = Setup("6k1/8/8/8/8/8/r4PPP/6K1 b - - 0 1");
  e.MaxSearchDepth = 3;
  ASSERT_TRUE(e.SelectMove(side));
  EXPECT_EQ((8 << 8) | 0, LastMove());
  EXPECT_EQ(9998, e.lastScore);
  EXPECT_TRUE(e.mate);
}

TEST_F(SearchTest, StalematingMoveIsADraw) {
  // White king a1; black king c2, queen d3: ...Qb3 stalemates. A mate in one
  // (...Qa3) ends a move choice after the first iteration, so the root is
  // searched to depth 2 directly.
  const int side = Setup("8/8/8/8/8/3q4/2k5/K7 b - - 0 1");
  e.ExaminePosition();
  const int score = e.ScorePosition(side);
  e.Pscore[0] = -score;
  e.tableMove = 0;
  e.TrPnt[1] = 0;
  e.MoveList(side, 1);
  e.Sdepth = 2;
  e.timeout = false;
  e.NodeCnt = 0;
  e.ETnodes = int64_t{1} << 40;
  int pv[kMaxPly + 2] = {0};
  int rpt = 0;
  e.Search(side, 1, 2, -20000, 20000, pv, &rpt);  // a window that cuts nothing off
  bool seen = false;
  for (int i = 0; i < e.TrPnt[2]; ++i) {
    const Leaf& l = e.Tree[i];
    if (l.from == 19 && l.to == 17) {
      seen = true;
      EXPECT_TRUE(l.flags & kDraw);
      EXPECT_TRUE(l.flags & kExact);
      EXPECT_EQ(0, l.score);
    }
    if (l.from == 19 && l.to == 16) {
      EXPECT_EQ(9998, l.score);  // ...Qa3 mates
    }
  }
  EXPECT_TRUE(seen);
  EXPECT_EQ(9998, e.Tree[0].score);
}

TEST_F(SearchTest, WinsHangingMaterial) {
  // The white rook on a4 can be taken by the black rook on a2.
  const int side = Setup("8/5pk1/6p1/8/R7/6P1/r4PK1/8 b - - 0 1");
  e.MaxSearchDepth = 4;
  ASSERT_TRUE(e.SelectMove(side));
  EXPECT_EQ((8 << 8) | 24, LastMove());
  EXPECT_GT(e.lastScore, 400);
}

TEST_F(SearchTest, QuiescenceStopsSevenOrElevenPliesBeyondTheIteration) {
  const int side = Setup(kKiwipeteBlack);
  e.MaxSearchDepth = 1;
  ASSERT_TRUE(e.SelectMove(side));
  // Nodes beyond ply 1 + 7 are entered only to return their score.
  EXPECT_EQ(1 + 7 + 1, e.maxPlySeen);
  e.NewGame();
  e.ReleaseBook();
  Setup(kKiwipeteBlack);
  e.MaxSearchDepth = 2;
  ASSERT_TRUE(e.SelectMove(side));
  EXPECT_EQ(2 + 11 + 1, e.maxPlySeen);
}

TEST_F(SearchTest, HistoryAndKillersAreFilled) {
  const int side = Setup(kKiwipeteBlack);
  e.MaxSearchDepth = 3;
  ASSERT_TRUE(e.SelectMove(side));
  int nonzero = 0;
  for (int i = 0; i < 8192; ++i) {
    nonzero += e.history[i] != 0;
    EXPECT_LT(e.history[i], 150 + 2 * 40);
  }
  EXPECT_GT(nonzero, 0);
  int killers = 0;
  for (int p = 1; p < 10; ++p) killers += (e.killr1[p] != 0) + (e.killr3[p] != 0);
  EXPECT_GT(killers, 0);
}

TEST_F(SearchTest, PumpIsCalledWhileSearching) {
  static int calls;
  calls = 0;
  e.SetPump([] { ++calls; });
  const int side = Setup(kKiwipeteBlack);
  e.MaxSearchDepth = 2;
  ASSERT_TRUE(e.SelectMove(side));
  EXPECT_GT(calls, 10);
  // Switched off again: no more calls.
  const int before = calls;
  e.SetPump(nullptr);
  e.NewGame();
  e.ReleaseBook();
  Setup(kKiwipeteBlack);
  e.MaxSearchDepth = 2;
  ASSERT_TRUE(e.SelectMove(side));
  EXPECT_EQ(before, calls);
}

TEST_F(SearchTest, SearchIsDeterministicAtFixedDepth) {
  int side = Setup(kKiwipeteBlack);
  e.MaxSearchDepth = 4;
  ASSERT_TRUE(e.SelectMove(side));
  const int m1 = LastMove();
  const int64_t n1 = e.NodeCnt;
  e.NewGame();
  e.ReleaseBook();
  side = Setup(kKiwipeteBlack);
  e.MaxSearchDepth = 4;
  ASSERT_TRUE(e.SelectMove(side));
  EXPECT_EQ(m1, LastMove());
  EXPECT_EQ(n1, e.NodeCnt);
}

// ---- Repetitions ----------------------------------------------------------------

TEST_F(SearchTest, RepetitionCountsEarlierOccurrences) {
  e.SetStartPosition();
  e.GameCnt = 0;
  e.Game50 = 0;
  EXPECT_EQ(0, e.Repetition());
  Play(kWhite, 6, 21);
  Play(kBlack, 62, 45);
  Play(kWhite, 21, 6);
  EXPECT_EQ(0, e.Repetition());  // only 3 moves since the last irreversible one
  Play(kBlack, 45, 62);
  EXPECT_EQ(1, e.Repetition());
  Play(kWhite, 6, 21);
  Play(kBlack, 62, 45);
  Play(kWhite, 21, 6);
  Play(kBlack, 45, 62);
  EXPECT_EQ(2, e.Repetition());
  // A game-level irreversible move limits the walk.
  e.Game50 = e.GameCnt - 2;
  EXPECT_EQ(0, e.Repetition());
}

TEST_F(SearchTest, RootPositionRepeatedThreeTimesYieldsNoMove) {
  e.SetStartPosition();
  e.GameCnt = 0;
  e.Game50 = 0;
  e.ZeroRPT();
  e.MaxSearchDepth = 2;
  for (int i = 0; i < 3; ++i) {
    Play(kWhite, 6, 21);
    Play(kBlack, 62, 45);
    Play(kWhite, 21, 6);
    Play(kBlack, 45, 62);
  }
  Play(kWhite, 6, 21);  // the position after Nf3 now stands for the 4th time
  const int count = e.GameCnt;
  EXPECT_FALSE(e.SelectMove(kBlack));
  EXPECT_EQ(3, e.lastRpt);
  EXPECT_EQ(count, e.GameCnt);
  // Twice before: the move is made (and marked a draw).
  e.NewGame();
  e.ReleaseBook();
  e.MaxSearchDepth = 2;
  for (int i = 0; i < 2; ++i) {
    Play(kWhite, 6, 21);
    Play(kBlack, 62, 45);
    Play(kWhite, 21, 6);
    Play(kBlack, 45, 62);
  }
  Play(kWhite, 6, 21);
  EXPECT_TRUE(e.SelectMove(kBlack));
  EXPECT_EQ(2, e.lastRpt);
}

// ---- Transposition table -------------------------------------------------------

TEST_F(SearchTest, TranspositionTableStoreAndProbe) {
  e.SetStartPosition();
  int alpha = -100, score = 0;
  bool exact = false;
  EXPECT_FALSE(e.ProbeTTable(kWhite, 1, &alpha, 100, &score, &exact));
  // An exact score (alpha <= score <= beta).
  e.PutInTTable(kWhite, 37, 3, -50, 50, (12 << 8) | 28);
  EXPECT_TRUE(e.ProbeTTable(kWhite, 3, &alpha, 100, &score, &exact));
  EXPECT_TRUE(exact);
  EXPECT_EQ(37, score);
  EXPECT_EQ((12 << 8) | 28, e.tableMove);
  // Deeper requests miss; the other side's slots are separate.
  EXPECT_FALSE(e.ProbeTTable(kWhite, 4, &alpha, 100, &score, &exact));
  EXPECT_FALSE(e.ProbeTTable(kBlack, 1, &alpha, 100, &score, &exact));
  // The same position, a deeper lower bound replaces it.
  e.PutInTTable(kWhite, 80, 5, -50, 50, (11 << 8) | 27);
  alpha = -100;
  EXPECT_TRUE(e.ProbeTTable(kWhite, 5, &alpha, 100, &score, &exact));
  EXPECT_FALSE(exact);
  EXPECT_EQ(79, alpha);  // raised to score - 1
  // A shallower result for the same position does not overwrite it.
  e.PutInTTable(kWhite, 10, 2, -50, 50, (6 << 8) | 21);
  alpha = -100;
  EXPECT_TRUE(e.ProbeTTable(kWhite, 5, &alpha, 100, &score, &exact));
  EXPECT_EQ((11 << 8) | 27, e.tableMove);
  // An upper bound gives the move but no score.
  e.NewGame();
  e.PutInTTable(kBlack, -90, 4, -50, 50, (52 << 8) | 36);
  alpha = -100;
  EXPECT_TRUE(e.ProbeTTable(kBlack, 4, &alpha, 100, &score, &exact));
  EXPECT_FALSE(exact);
  EXPECT_EQ(-100, alpha);
  // A new game clears the depths.
  e.NewGame();
  EXPECT_FALSE(e.ProbeTTable(kBlack, 1, &alpha, 100, &score, &exact));
}

TEST_F(SearchTest, TranspositionTableRehashesOverSevenSlots) {
  e.SetStartPosition();
  const uint32_t key = e.hashkey;
  // Fill the seven slots of this index key with deeper entries of other
  // positions, then store: the seventh slot is replaced.
  // Each deeper than the next, so every store moves on past the ones before.
  for (int i = 0; i < 7; ++i) {
    e.hashbd = 1000 + i;
    e.PutInTTable(kWhite, i, 26 - i, -50, 50, i + 1);
  }
  e.hashkey = key;
  e.hashbd = 7777;
  e.PutInTTable(kWhite, 5, 3, -50, 50, 99);
  int alpha = -100, score = 0;
  bool exact = false;
  EXPECT_TRUE(e.ProbeTTable(kWhite, 3, &alpha, 100, &score, &exact));
  EXPECT_EQ(99, e.tableMove);
  e.hashbd = 1000;
  EXPECT_TRUE(e.ProbeTTable(kWhite, 20, &alpha, 100, &score, &exact));
  e.hashbd = 1006;  // overwritten
  EXPECT_FALSE(e.ProbeTTable(kWhite, 20, &alpha, 100, &score, &exact));
}

// ---- Time budget -----------------------------------------------------------------

TEST_F(SearchTest, ResponseTimeFromTheDefaultControl) {
  const int side = Setup(kKiwipeteBlack);
  e.MaxSearchDepth = 1;
  ASSERT_TRUE(e.SelectMove(side));
  // 300 / (60 + 3) - 1 = 3, plus 3 x 60 / 121 = 1.
  EXPECT_EQ(4, e.ResponseTime);
  // The clock loses the elapsed time (0) plus the operator time.
  EXPECT_EQ(299, e.TimeControl.clock[kBlack]);
  EXPECT_EQ(59, e.TimeControl.moves[kBlack]);
}

TEST_F(SearchTest, TimeOutStopsTheSearch) {
  // A clock that advances one second every 300 reads (about 15000 nodes):
  // the budget runs out during deeper iterations and the best move so far is
  // played.
  int64_t reads = 0;
  e.SetClock([&reads] { return 1000 + (reads++) / 300; });
  const int side = Setup(kKiwipeteBlack);
  ASSERT_TRUE(e.SelectMove(side));
  EXPECT_LT(e.GameList[e.GameCnt].depth, 29);
  EXPECT_GE(e.GameList[e.GameCnt].depth, 2);
  EXPECT_GT(e.GameList[e.GameCnt].time, 0);
}

TEST_F(SearchTest, TimeControlStartsAgainAfterSixtyMoves) {
  e.SetTimeControl(2, 1, 0);
  e.NewGame();
  e.ReleaseBook();
  e.MaxSearchDepth = 1;
  EXPECT_EQ(60, e.TimeControl.clock[kBlack]);
  Play(kWhite, 12, 28);
  ASSERT_TRUE(e.SelectMove(kBlack));
  EXPECT_EQ(1, e.TimeControl.moves[kBlack]);
  Play(kWhite, 11, 27);
  ASSERT_TRUE(e.SelectMove(kBlack));
  EXPECT_EQ(2, e.TimeControl.moves[kBlack]);
  EXPECT_EQ(60, e.TimeControl.clock[kBlack]);
}

}  // namespace
}  // namespace zanvo::knightmind
