// Evaluation weights, tables, per-piece terms and bare-king endings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "engine.h"

namespace zanvo::knightmind {
namespace {

int Dist(int a, int b) { return std::max(std::abs((a & 7) - (b & 7)), std::abs((a >> 3) - (b >> 3))); }
int Taxi(int a, int b) { return std::abs((a & 7) - (b & 7)) + std::abs((a >> 3) - (b >> 3)); }

class EvalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(e.Init());
    e.NewGame();
    e.ReleaseBook();
  }
  int Setup(const char* fen) {
    int side = kWhite;
    EXPECT_TRUE(LoadFen(e, fen, &side));
    return side;
  }
  Engine e;
};

// ---- Weights and tables --------------------------------------------------

TEST(Weights, Stage0) {
  const Weights w = WeightsForStage(0);
  EXPECT_EQ(-15, w.pedrnk2b);
  EXPECT_EQ(-4, w.pblok);
  EXPECT_EQ(-14, w.pdoubled);
  EXPECT_EQ(-4, w.pweakh);
  EXPECT_EQ(10, w.pawnshield);
  EXPECT_EQ(10, w.padvncm);
  EXPECT_EQ(7, w.padvnci);
  EXPECT_EQ(0, w.knightpost);
  EXPECT_EQ(3, w.knightstrong);
  EXPECT_EQ(3, w.bishopstrong);
  EXPECT_EQ(0, w.bishopbonus);
  EXPECT_EQ(0, w.rookbonus);
  EXPECT_EQ(10, w.rhopn);
  EXPECT_EQ(4, w.rhopnx);
  EXPECT_EQ(8, w.xray);
  EXPECT_EQ(10, w.pinval);
  EXPECT_EQ(-15, w.khopn);
  EXPECT_EQ(-7, w.khopnx);
  EXPECT_EQ(10, w.kcastld);
  EXPECT_EQ(-40, w.kmovd);
  EXPECT_EQ(5, w.katak);
  EXPECT_EQ(16, w.ksfty);
  EXPECT_EQ(-6, w.atakd);
  EXPECT_EQ(-8, w.hungp);
  EXPECT_EQ(-12, w.hungx);
}

TEST(Weights, Stage5) {
  const Weights w = WeightsForStage(5);
  EXPECT_EQ(-15, w.pedrnk2b);
  EXPECT_EQ(-4, w.pblok);
  EXPECT_EQ(-14, w.pdoubled);
  EXPECT_EQ(-4, w.pweakh);
  EXPECT_EQ(5, w.pawnshield);
  EXPECT_EQ(10, w.padvncm);
  EXPECT_EQ(7, w.padvnci);
  EXPECT_EQ(2, w.knightpost);
  EXPECT_EQ(5, w.knightstrong);
  EXPECT_EQ(5, w.bishopstrong);
  EXPECT_EQ(10, w.bishopbonus);
  EXPECT_EQ(30, w.rookbonus);
  EXPECT_EQ(10, w.rhopn);
  EXPECT_EQ(4, w.rhopnx);
  EXPECT_EQ(8, w.xray);
  EXPECT_EQ(10, w.pinval);
  EXPECT_EQ(-7, w.khopn);
  EXPECT_EQ(-3, w.khopnx);
  EXPECT_EQ(5, w.kcastld);
  EXPECT_EQ(-6, w.kmovd);
  EXPECT_EQ(2, w.katak);
  EXPECT_EQ(6, w.ksfty);
  EXPECT_EQ(-6, w.atakd);
  EXPECT_EQ(-8, w.hungp);
  EXPECT_EQ(-12, w.hungx);
}

TEST(Weights, Stage10) {
  const Weights w = WeightsForStage(10);
  EXPECT_EQ(0, w.pawnshield);
  EXPECT_EQ(4, w.knightpost);
  EXPECT_EQ(8, w.knightstrong);
  EXPECT_EQ(8, w.bishopstrong);
  EXPECT_EQ(20, w.bishopbonus);
  EXPECT_EQ(60, w.rookbonus);
  EXPECT_EQ(0, w.khopn);
  EXPECT_EQ(0, w.khopnx);
  EXPECT_EQ(0, w.kcastld);
  EXPECT_EQ(-3, w.kmovd);
  EXPECT_EQ(0, w.katak);
  EXPECT_EQ(0, w.ksfty);
  EXPECT_EQ(-12, w.hungx);
  // The safety factor is 0 from stage 8 on.
  EXPECT_EQ(2, WeightsForStage(7).ksfty);
  EXPECT_EQ(0, WeightsForStage(8).ksfty);
}

TEST(Tables, SmallTablesHoldTheirValues) {
  const int pp0[8] = {0, 60, 80, 120, 200, 360, 600, 800};
  const int pp1[8] = {0, 30, 40, 60, 100, 180, 300, 800};
  const int pp2[8] = {0, 15, 25, 35, 50, 90, 140, 800};
  const int pp3[8] = {0, 5, 10, 15, 20, 30, 140, 800};
  const int iso[8] = {-12, -16, -20, -24, -24, -20, -16, -12};
  const int back[5] = {-6, -10, -15, -21, -28};
  const int bm[14] = {-2, 0, 2, 4, 6, 8, 10, 12, 13, 14, 15, 16, 16, 16};
  const int rm[15] = {0, 2, 4, 6, 8, 10, 11, 12, 13, 14, 14, 14, 14, 14, 14};
  const int kt[7] = {0, -8, -20, -36, -52, -68, -80};
  EXPECT_TRUE(std::equal(pp0, pp0 + 8, kPassedPawn0));
  EXPECT_TRUE(std::equal(pp1, pp1 + 8, kPassedPawn1));
  EXPECT_TRUE(std::equal(pp2, pp2 + 8, kPassedPawn2));
  EXPECT_TRUE(std::equal(pp3, pp3 + 8, kPassedPawn3));
  EXPECT_TRUE(std::equal(iso, iso + 8, kIsolani));
  EXPECT_TRUE(std::equal(back, back + 5, kBackward));
  EXPECT_TRUE(std::equal(bm, bm + 14, kBMobility));
  EXPECT_TRUE(std::equal(rm, rm + 15, kRMobility));
  EXPECT_TRUE(std::equal(kt, kt + 7, kKThreat));
}

// Ranks given once for 1/8, 2/7, 3/6 and 4/5, mirrored for the others.
void ExpectSymmetricRows(const int* table, const int (&rows)[4][8]) {
  for (int r = 0; r < 8; ++r) {
    const int* row = rows[r < 4 ? r : 7 - r];
    for (int c = 0; c < 8; ++c) EXPECT_EQ(row[c], table[r * 8 + c]) << "rank " << r + 1 << " file " << c;
  }
}

TEST(Tables, SquareTablesHoldTheirValues) {
  ExpectSymmetricRows(kKnightTable, {{0, 4, 8, 10, 10, 8, 4, 0},
                                     {4, 8, 16, 20, 20, 16, 8, 4},
                                     {8, 16, 24, 28, 28, 24, 16, 8},
                                     {10, 20, 28, 32, 32, 28, 20, 10}});
  ExpectSymmetricRows(kBishopTable, {{14, 14, 14, 14, 14, 14, 14, 14},
                                     {14, 22, 18, 18, 18, 18, 22, 14},
                                     {14, 18, 22, 22, 22, 22, 18, 14},
                                     {14, 18, 22, 22, 22, 22, 18, 14}});
  ExpectSymmetricRows(kKingOpening, {{0, 0, -4, -10, -10, -4, 0, 0},
                                     {-4, -4, -8, -12, -12, -8, -4, -4},
                                     {-12, -16, -20, -20, -20, -20, -16, -12},
                                     {-16, -20, -24, -24, -24, -24, -20, -16}});
  ExpectSymmetricRows(kKingEnding, {{0, 6, 12, 18, 18, 12, 6, 0},
                                    {6, 12, 18, 24, 24, 18, 12, 6},
                                    {12, 18, 24, 30, 30, 24, 18, 12},
                                    {18, 24, 30, 36, 36, 30, 24, 18}});
  ExpectSymmetricRows(kDyingKing, {{0, 8, 16, 24, 24, 16, 8, 0},
                                   {8, 32, 40, 48, 48, 40, 32, 8},
                                   {16, 40, 56, 64, 64, 56, 40, 16},
                                   {24, 48, 64, 72, 72, 64, 48, 24}});
  const int adv[8][8] = {{0, 0, 0, 0, 0, 0, 0, 0},         {4, 4, 4, 0, 0, 4, 4, 4},
                         {6, 8, 2, 10, 10, 2, 8, 6},       {6, 8, 12, 16, 16, 12, 8, 6},
                         {8, 12, 16, 24, 24, 16, 12, 8},   {12, 16, 24, 32, 32, 24, 16, 12},
                         {12, 16, 24, 32, 32, 24, 16, 12}, {0, 0, 0, 0, 0, 0, 0, 0}};
  const int kbnk[8][8] = {{99, 90, 80, 70, 60, 50, 40, 40}, {90, 80, 60, 50, 40, 30, 20, 40},
                          {80, 60, 40, 30, 20, 10, 30, 50}, {70, 50, 30, 10, 0, 20, 40, 60},
                          {60, 40, 20, 0, 10, 30, 50, 70},  {50, 30, 10, 20, 30, 40, 60, 80},
                          {40, 20, 30, 40, 50, 60, 80, 90}, {40, 40, 50, 60, 70, 80, 90, 99}};
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) {
      EXPECT_EQ(adv[r][c], kPawnAdvance[r * 8 + c]);
      EXPECT_EQ(kbnk[r][c], kKBNK[r * 8 + c]);
    }
}

// ---- Stage -----------------------------------------------------------------

TEST_F(EvalTest, StageFromPieceMaterial) {
  Setup("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  e.UpdateWeights();
  EXPECT_EQ(0, e.stage);  // 7220
  EXPECT_EQ(0, e.stage2);
  Setup("rn2k3/8/8/8/8/8/8/RN1QK3 w - - 0 1");  // Q+R+N vs R+N: 2000 + 900 = 2900
  e.UpdateWeights();
  EXPECT_EQ((6600 - 2900) / 520, e.stage);
  EXPECT_EQ((3600 - 2900) / 220, e.stage2);
  Setup("r3k3/8/8/8/8/8/8/R3K3 w - - 0 1");  // 1100 < 1400
  e.UpdateWeights();
  EXPECT_EQ(10, e.stage);
  EXPECT_EQ(10, e.stage2);
  EXPECT_EQ(WeightsForStage(10).rookbonus, e.w.rookbonus);
}

// ---- Prepared tables at stages 0, 5 and 10 -----------------------------------

TEST_F(EvalTest, PreparedTablesStage0) {
  Setup("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  e.ExaminePosition();
  EXPECT_EQ(0, e.stage);
  for (int sq = 0; sq < 64; ++sq) EXPECT_EQ(kKingOpening[sq], e.Mking[kWhite][sq]);
  // Pawn tables: factor 10 (neighbours everywhere) x advance / 10 + stage 0;
  // an unmoved king gives half the shelter weight on a, b, g, h of the
  // first three ranks.
  EXPECT_EQ(16, e.Mpawn[kWhite][28]);        // e4
  EXPECT_EQ(4 + 5, e.Mpawn[kWhite][8]);      // a2
  EXPECT_EQ(8 + 5, e.Mpawn[kWhite][22]);     // g3
  EXPECT_EQ(2, e.Mpawn[kWhite][18]);         // c3
  EXPECT_EQ(16, e.Mpawn[kBlack][36]);        // e5 reads e4
  EXPECT_EQ(4 + 5, e.Mpawn[kBlack][48]);     // a7
  // Knight d5: 32 + (10 - 4 - 3) + 5 (two knights); not a hole (c7/e7 pawns
  // attack d6), near-enemy weight 0 at stage 0.
  EXPECT_EQ(40, e.Mknight[kWhite][35]);
  // Bishop d5: 22 + 8 (two bishops).
  EXPECT_EQ(30, e.Mbishop[kWhite][35]);
  // A hole: e4 for black is not attacked by white pawns from e4 down? e3 is
  // attacked by d2/f2, so not a hole; a white hole: a4 for white? b5 is not
  // attacked by black pawns (a7/c7 attack b6): a4..a8 contains a6? no: b6.
  // Knight on a4 (24): 10 + (10 - 4 - 4) + 3 (hole: a5..a8 not attacked by
  // black pawns: b6 attacks a5? no, b7 attacks a6) ...
  {
    bool hole = true;
    for (int i = 24; i < 64; i += 8)
      if (e.atak[kBlack][i] >= kCtlP) hole = false;
    EXPECT_EQ(10 + (10 - Dist(24, 4) - Dist(24, 60)) + 5 + (hole ? 3 : 0), e.Mknight[kWhite][24]);
  }
  // King field: squares next to the enemy king get (10 - 0) / 2.
  EXPECT_EQ(5, e.Kfield[kWhite][59]);
  EXPECT_EQ(5, e.Kfield[kBlack][12]);
  EXPECT_EQ(0, e.Kfield[kWhite][12]);
  EXPECT_EQ(8, e.HasPawn[kWhite]);
  EXPECT_EQ(2, e.HasKnight[kBlack]);
  EXPECT_FALSE(e.Developed[kWhite]);
}

TEST_F(EvalTest, PreparedTablesStage5) {
  // Q+R+N a side, no pawns: T = 4000, stage 5, late stage 0.
  Setup("rn1qk3/8/8/8/8/8/8/RN1QK3 w Qq - 0 1");
  e.ExaminePosition();
  ASSERT_EQ(5, e.stage);
  ASSERT_EQ(0, e.stage2);
  for (int sq = 0; sq < 64; ++sq)
    EXPECT_EQ((kKingOpening[sq] * 5 + kKingEnding[sq] * 5) / 10, e.Mking[kWhite][sq]) << sq;
  // Knight on e4 (28): table 32, 10 - d(e4,e1) - d(e4,e8) = 10 - 3 - 4,
  // near-enemy 2 per black piece within 2 (none), hole (no pawns) 5.
  EXPECT_EQ(32 + 3 + 5, e.Mknight[kWhite][28]);
  // Knight on c7 (50) for white: near a8 rook? d(c7,a8)=2, b8 knight 1,
  // d8 queen 1, e8 king 2: 4 pieces x 2.
  EXPECT_EQ(16 + (10 - Dist(50, 4) - Dist(50, 60)) + 4 * 2 + 5, e.Mknight[kWhite][50]);
  // Bishop: table + 2 x 5 + hole 5.
  EXPECT_EQ(22 + 10 + 5, e.Mbishop[kBlack][28]);
  // Pawn table: no pawns anywhere, factor 7; king unmoved: half shelter
  // (5 / 2 = 2) on a, b, g, h of the first three ranks.
  EXPECT_EQ(7 * 16 / 10 + 5, e.Mpawn[kWhite][28]);
  EXPECT_EQ(7 * 4 / 10 + 5 + 2, e.Mpawn[kWhite][9]);
  // King field (10 - 5) / 2.
  EXPECT_EQ(2, e.Kfield[kWhite][59]);
}

TEST_F(EvalTest, PreparedTablesStage10) {
  Setup("r3k3/8/8/8/8/8/8/R3K3 w - - 0 1");
  e.ExaminePosition();
  ASSERT_EQ(10, e.stage);
  for (int sq = 0; sq < 64; ++sq) EXPECT_EQ(kKingEnding[sq], e.Mking[kBlack][sq]);
  EXPECT_EQ(0, e.Kfield[kWhite][59]);
  EXPECT_EQ(14 + 20 + 8, e.Mbishop[kWhite][0]);
  // With a pawn the race term enters the king tables, scaled by late stage:
  // white pawn e2 (free path: five times) targets e4.
  Setup("r3k3/8/8/8/8/8/4P3/R3K3 w - - 0 1");
  e.ExaminePosition();
  ASSERT_EQ(10, e.stage2);
  for (int sq : {0, 28, 63})
    EXPECT_EQ(kKingEnding[sq] - (5 * Taxi(sq, 28) * 10) / 10, e.Mking[kWhite][sq]) << sq;
}

TEST_F(EvalTest, ShelterAfterTheKingMovedAndOppositeWings) {
  // White king on g1 having moved: squares of files a-c/f-h within 2 of it
  // get the full shelter weight (stage 0: 10).
  Setup("r1bqk2r/pppppppp/2n2n2/8/8/8/PPPPPPPP/RNBQ1RK1 w kq - 0 1");
  e.Mvboard[4] = 1;
  e.castld[kWhite] = true;
  e.PawnStorm = false;
  e.ExaminePosition();
  ASSERT_EQ(0, e.stage);
  EXPECT_EQ(10 * kPawnAdvance[14] / 10 + 10, e.Mpawn[kWhite][14]);  // g2
  EXPECT_EQ(10 * kPawnAdvance[12] / 10, e.Mpawn[kWhite][12]);       // e2: file e
  EXPECT_EQ(10 * kPawnAdvance[8] / 10, e.Mpawn[kWhite][8]);         // a2: too far
  EXPECT_FALSE(e.PawnStorm);  // black king on e: not opposite wings
  // Kings on opposite wings with stage below 5 set the flag for good.
  Setup("2kr1b1r/pppppppp/2n2n2/8/8/8/PPPPPPPP/RNBQ1RK1 w - - 0 1");
  e.ExaminePosition();
  ASSERT_LT(e.stage, 5);
  EXPECT_TRUE(e.PawnStorm);
  // White king on g (files e-h): white pawn table gains 3r - 21 on a-c.
  const int r = 3, sq = r * 8 + 1;  // b4
  Setup("2kr1b1r/pppppppp/2n2n2/8/8/8/PPPPPPPP/RNBQ1RK1 w - - 0 1");
  e.Mvboard[4] = 1;
  e.Mvboard[60] = 1;
  e.ExaminePosition();
  EXPECT_EQ(10 * kPawnAdvance[sq] / 10 + e.stage + (3 * r - 21), e.Mpawn[kWhite][sq]);
  // Black king on c (files a-d): black table loses 3r on f-h.
  const int bsq = 5 * 8 + 6;  // g6
  EXPECT_EQ(10 * kPawnAdvance[63 - bsq] / 10 + e.stage - 3 * 5, e.Mpawn[kBlack][bsq]);
  // The flag survives a new game.
  e.NewGame();
  EXPECT_TRUE(e.PawnStorm);
}

TEST_F(EvalTest, DevelopedFlagSetOnceAndKept) {
  Setup("rnbqkbnr/pppppppp/8/8/8/2N2N2/PPPPPPPP/R1BQKB1R w KQkq - 0 1");
  e.ExaminePosition();
  EXPECT_FALSE(e.Developed[kWhite]);  // bishops still home
  Setup("rnbqkbnr/pppppppp/8/8/2B1P3/2N1BN2/PPPP1PPP/R2QK2R w KQkq - 0 1");
  e.ExaminePosition();
  EXPECT_TRUE(e.Developed[kWhite]);
  EXPECT_FALSE(e.Developed[kBlack]);
  Setup("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  e.ExaminePosition();
  EXPECT_TRUE(e.Developed[kWhite]);  // never cleared within a game
}

// ---- Being attacked ---------------------------------------------------------

TEST_F(EvalTest, BeingAttackedKnight) {
  // White knight d4, black pawn d7 (so the d-file is not open for a pawn).
  Setup("4k3/3p4/8/8/3N4/8/8/K7 w - - 0 1");
  e.ExaminePosition();
  const int sq = 27;
  const int base = e.Mknight[kWhite][sq];
  auto term = [&](int attack, int defence) {
    e.atak[kBlack][sq] = attack;
    e.atak[kWhite][sq] = defence;
    return e.PieceTerm(sq, kWhite) - base;
  };
  EXPECT_EQ(0, term(0, 0));
  EXPECT_EQ(-8, term(kCtlP | 1, kCtlP | 1));  // attacked by a pawn, defended: hanging
  EXPECT_EQ(-8, term(kCtlR | 1, 0));          // undefended
  EXPECT_EQ(0, term(kCtlR | 1, kCtlP | 1));   // lower class attacker, pawn defends
  EXPECT_EQ(-6, term(kCtlR | 1, kCtlB | 1));  // defended by a bishop only
  EXPECT_EQ(-6, term(kCtlN | 1, kCtlP | 1));  // one attacker of its own class
  EXPECT_EQ(-6, term(kCtlB | 1, kCtlP | 1));  // knights and bishops are one class
  EXPECT_EQ(-8, term(kCtlN | 2, kCtlP | 1));  // two of its own class
  EXPECT_EQ(0, term(kCtlQ | kCtlR | 2, kCtlP | 1));  // two lower-class attackers
}

TEST_F(EvalTest, BeingAttackedPawnAndKing) {
  // White pawn d4 with a black pawn on d7 (no passed-pawn term).
  Setup("4k3/3p4/8/8/3P4/8/8/K7 w - - 0 1");
  e.ExaminePosition();
  const int sq = 27;
  auto term = [&](int attack, int defence) {
    e.atak[kBlack][sq] = attack;
    e.atak[kWhite][sq] = defence;
    return e.PieceTerm(sq, kWhite);
  };
  // Defended by a pawn: no backward term, so only the attack test varies.
  const int basePawnDefended = term(0, kCtlP | 1);
  EXPECT_EQ(basePawnDefended, term(kCtlN | 1, kCtlP | 1));      // d >= a
  EXPECT_EQ(basePawnDefended, term(kCtlP | 1, kCtlP | 1));      // a pawn for a pawn
  EXPECT_EQ(basePawnDefended - 8, term(kCtlP | 2, kCtlP | 1));  // two pawns: hanging
  // Defended by a knight only: the pawn is also backward, with the table
  // read by the number of attackers.
  const int baseKnightDefended = term(0, kCtlN | 1);
  EXPECT_EQ(baseKnightDefended + (kBackward[1] - kBackward[0]) - 6, term(kCtlP | 1, kCtlN | 1));
  // King: any defended single attack of its own class or none below: -6.
  Setup("4k3/8/8/8/8/8/8/K7 w - - 0 1");
  e.ExaminePosition();
  const int ksq = 0;
  e.atak[kBlack][ksq] = 0;
  const int kbase = e.PieceTerm(ksq, kWhite);
  e.atak[kBlack][ksq] = kCtlK | 1;
  e.atak[kWhite][ksq] = kCtlR | 1;
  EXPECT_EQ(kbase - 6, e.PieceTerm(ksq, kWhite));
  e.atak[kBlack][ksq] = kCtlN | 1;  // a knight gives check: hanging, never trapped
  EXPECT_EQ(kbase - 8, e.PieceTerm(ksq, kWhite));
}

TEST_F(EvalTest, PieceAttackedByPawnAndDefendedHangs) {
  // Knight d4 defended by the pawn e3, attacked by the pawn e5.
  const int side = Setup("k7/8/8/4p3/3N4/4P3/8/7K w - - 0 1");
  e.ExaminePosition();
  e.ScorePosition(side);
  EXPECT_EQ(1, e.hung[kWhite]);
  EXPECT_EQ(-8, e.svalue[27] - e.Mknight[kWhite][27]);
}

TEST_F(EvalTest, TwoHangingPiecesCostTwelveMore) {
  // Knight d4 attacked by the pawn e5, knight b4 attacked by the pawn a5,
  // each defended by a pawn; black's pieces are safe.
  const int side = Setup("k7/8/8/p3p3/1N1N4/2P1P3/8/7K w - - 0 1");
  e.ExaminePosition();
  const int score = e.ScorePosition(side);
  ASSERT_EQ(2, e.hung[kWhite]);
  ASSERT_LE(e.hung[kBlack], 1);
  EXPECT_EQ(-8, e.svalue[27] - e.Mknight[kWhite][27]);
  EXPECT_EQ(-8, e.svalue[25] - e.Mknight[kWhite][25]);
  int ps[2] = {0, 0};
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i <= e.PieceCnt[c]; ++i) ps[c] += e.svalue[e.PieceList[c][i]];
  EXPECT_EQ(e.mtl[kWhite] - e.mtl[kBlack] + ps[kWhite] - 12 - ps[kBlack] + 10, score);
}

TEST_F(EvalTest, TrappedPieceCountsTwice) {
  // Knight a1 attacked by the pawn b2; b3 and c2 both covered by black
  // pawns (c4, d3): trapped, so hanging counts twice and costs 12 alone.
  const int side = Setup("k7/8/8/8/2p5/3p4/1p5P/N6K w - - 0 1");
  e.ExaminePosition();
  const int score = e.ScorePosition(side);
  EXPECT_EQ(2, e.hung[kWhite]);
  EXPECT_EQ(-8, e.svalue[0] - e.Mknight[kWhite][0]);
  int ps[2] = {0, 0};
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i <= e.PieceCnt[c]; ++i) ps[c] += e.svalue[e.PieceList[c][i]];
  const int hx = e.hung[kBlack] > 1 ? -12 : 0;
  EXPECT_EQ(e.mtl[kWhite] - e.mtl[kBlack] + ps[kWhite] - 12 - ps[kBlack] - hx + 10, score);
}

// ---- Piece terms -------------------------------------------------------------

TEST_F(EvalTest, RookTerm) {
  // Rook d1 on an open file (no pawns of either side on d): base + scan +
  // mobility + 10 + 4; stage 10 here adds 14 - taxicab to the enemy king.
  Setup("4k3/p7/8/8/8/8/P7/3RK3 w - - 0 1");
  e.ExaminePosition();
  ASSERT_EQ(10, e.stage);
  // Mobility: d2..d7 (6), c1 b1 a1 (3), e1 holds the king: 9 empty squares;
  // d8 is empty too (the black king is on e8): 10.
  const int expected = e.w.rookbonus + kRMobility[10] + 10 + 4 + 14 - Taxi(3, 60);
  EXPECT_EQ(expected, e.PieceTerm(3, kWhite));
}

TEST_F(EvalTest, QueenTerm) {
  Setup("4k3/p7/8/3Q4/8/8/P7/4K3 w - - 0 1");
  e.ExaminePosition();
  // d5 is 3 from e8: no 12; stage (T = 1100) 10: 14 - taxicab(d5, e8) = 14 - 4.
  EXPECT_EQ(10, e.PieceTerm(35, kWhite));
  Setup("4k3/p7/3Q4/8/8/8/P7/4K3 w - - 0 1");
  e.ExaminePosition();
  EXPECT_EQ(12 + 14 - Taxi(43, 60), e.PieceTerm(43, kWhite));
}

TEST_F(EvalTest, PinAndDiscoveredAttack) {
  // Bishop b2 pins the black knight d4 against the black rook f6 (higher
  // type, undefended): pin weight 10, and the knight's enemy count rises.
  Setup("k7/8/5r2/8/3n4/8/1B6/7K w - - 0 1");
  e.ExaminePosition();
  e.hung[kBlack] = 0;
  const int withPin = e.PieceTerm(9, kWhite);
  EXPECT_GE(e.hung[kBlack], 1);
  // The same with a white rook behind instead: no pin, same mobility.
  Setup("k7/8/5R2/8/3n4/8/1B6/7K w - - 0 1");
  e.ExaminePosition();
  const int noPin = e.PieceTerm(9, kWhite);
  EXPECT_EQ(10, withPin - noPin);
  // An own piece in between gives the discovered-attack weight 8.
  Setup("k7/8/5r2/8/3N4/8/1B6/7K w - - 0 1");
  e.ExaminePosition();
  const int xray = e.PieceTerm(9, kWhite);
  Setup("k7/8/5R2/8/3N4/8/1B6/7K w - - 0 1");
  e.ExaminePosition();
  EXPECT_EQ(8, xray - e.PieceTerm(9, kWhite));
}

TEST_F(EvalTest, PassedPawnTables) {
  // White pawn e6 (rank 6 from white's side: index 5), black king far on a1
  // side? Black king h1 cannot catch; black has a rook: normal table scaled.
  Setup("8/8/4P3/8/8/8/r7/K6k w - - 0 1");
  e.ExaminePosition();
  const int st = e.stage;
  const int sq = 44;
  // Path e7, e8: attacked by the black rook? a2 rook does not reach e7/e8.
  const int base = e.Mpawn[kWhite][sq] + kIsolani[4] + kBackward[0] + e.w.pweakh;
  EXPECT_EQ(base + st * kPassedPawn1[5] / 10, e.PieceTerm(sq, kWhite));
  // Without black pieces: the first table, unscaled.
  Setup("8/8/4P3/8/8/8/8/K6k w - - 0 1");
  e.ExaminePosition();
  EXPECT_EQ(e.Mpawn[kWhite][sq] + kIsolani[4] + kBackward[0] + e.w.pweakh + kPassedPawn0[5],
            e.PieceTerm(sq, kWhite));
  // The black king in the square (e8 area): third table, scaled.
  Setup("5k2/8/4P3/8/8/8/8/K7 w - - 0 1");
  e.ExaminePosition();
  // f8 attacks e7 too, so the path is attacked as well: third table.
  EXPECT_EQ(e.Mpawn[kWhite][sq] + kIsolani[4] + kBackward[0] + e.w.pweakh + e.stage * kPassedPawn2[5] / 10,
            e.PieceTerm(sq, kWhite));
}

TEST_F(EvalTest, DoubledAndBlockedCentrePawns) {
  // White pawns d2 and d3 and c2: d2 is blocked (d3 occupied), d-file doubled.
  Setup("4k3/2ppp3/8/8/8/3P4/2PP4/4K3 w - - 0 1");
  e.ExaminePosition();
  const int t = e.PieceTerm(11, kWhite);
  // d2: table, blocked -15, doubled -14; defended? c2 does not defend d2;
  // e1 king defends it but not a pawn: backward unless d3... the square in
  // front (d3) is covered by c2: not backward.
  EXPECT_EQ(e.Mpawn[kWhite][11] - 15 - 14, t);
}

// ---- Full score -----------------------------------------------------------------

TEST_F(EvalTest, StartPositionScoresTheMoveBonus) {
  // Symmetric position: both sides' terms cancel, leaving the 10 for the move.
  Setup("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  e.ExaminePosition();
  EXPECT_EQ(10, e.ScorePosition(kWhite));
  EXPECT_EQ(10, e.ScorePosition(kBlack));
}

TEST_F(EvalTest, PawnlessScoresAreDamped) {
  // Two knights against a bare-king-and-pawn? White: K + N (350 < 550): a
  // positive score without pawns is 0.
  Setup("4k3/8/8/8/8/8/8/3NK3 w - - 0 1");
  e.ExaminePosition();
  // The bare black king makes this a bare-king ending for the search, but
  // the full score applies its own rule.
  EXPECT_EQ(0, e.ScorePosition(kWhite));
  // Rook + bishop vs rook: positive and below 550: halved.
  Setup("3rk3/8/8/8/8/8/8/2BRK3 w - - 0 1");
  e.ExaminePosition();
  const int s = e.ScorePosition(kWhite);
  EXPECT_GT(s, 0);
  EXPECT_LT(s, 550);
}

TEST_F(EvalTest, BareKingBonus) {
  Setup("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
  e.ExaminePosition();
  const int s = e.ScorePosition(kWhite);
  int ps[2] = {0, 0};
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i <= e.PieceCnt[c]; ++i) ps[c] += e.svalue[e.PieceList[c][i]];
  const int hx = (e.hung[kWhite] > 1 ? -12 : 0) - (e.hung[kBlack] > 1 ? -12 : 0);
  EXPECT_EQ(550 + ps[kWhite] - ps[kBlack] + hx + 10 + 200, s);
  EXPECT_EQ(-550 - ps[kWhite] + ps[kBlack] - hx + 10 - 200, e.ScorePosition(kBlack));
}

// ---- Bare-king endings -------------------------------------------------------------

TEST_F(EvalTest, KingAndRookDrivesTheBareKing) {
  // s = 500 + 550 - bare-king[L] - 2 x distance(kings).
  Setup("8/8/8/3k4/8/8/8/R3K3 w - - 0 1");
  ASSERT_TRUE(e.LoneKing());
  EXPECT_EQ(1050 - 72 - 2 * 4, e.ScoreLoneKing(kWhite));
  EXPECT_EQ(-(1050 - 72 - 2 * 4), e.ScoreLoneKing(kBlack));
  Setup("k7/8/8/8/8/8/8/R3K3 w - - 0 1");
  const int edge = e.ScoreLoneKing(kWhite);
  EXPECT_EQ(1050 - 0 - 2 * 7, edge);
  EXPECT_GT(edge, 1050 - 72 - 8);
  Setup("k7/8/2K5/8/8/8/8/R7 w - - 0 1");
  EXPECT_EQ(1050 - 0 - 2 * 2, e.ScoreLoneKing(kWhite));
}

int KbnkExpected(int wk, int b, int n, int lk, bool dark) {
  const int table = dark ? kKBNK[lk] : kKBNK[(lk >> 3) * 8 + (7 - (lk & 7))];
  return 705 - 300 + table - Taxi(wk, lk) - Dist(b, lk) - Dist(n, lk);
}

std::string KbnkFen(int wk, int b, int n, int lk) {
  char sq[64];
  for (char& c : sq) c = '.';
  sq[wk] = 'K';
  sq[b] = 'B';
  sq[n] = 'N';
  sq[lk] = 'k';
  std::string fen;
  for (int r = 7; r >= 0; --r) {
    int empty = 0;
    for (int c = 0; c < 8; ++c) {
      const char p = sq[r * 8 + c];
      if (p == '.') {
        ++empty;
        continue;
      }
      if (empty) fen += static_cast<char>('0' + empty);
      empty = 0;
      fen += p;
    }
    if (empty) fen += static_cast<char>('0' + empty);
    if (r) fen += '/';
  }
  return fen + " w - - 0 1";
}

TEST_F(EvalTest, KingBishopKnightCornersFollowTheBishopColour) {
  // Winner's pieces in the centre; the bare king visits the four corners.
  const int wk = 27, n = 29;  // d4, f4
  for (int b : {19 /* d3, light */, 20 /* e3, dark */}) {
    const bool dark = ((b >> 3) % 2) == ((b & 7) % 2);
    int score[64];
    for (int lk : {0, 7, 56, 63}) {
      Setup(KbnkFen(wk, b, n, lk).c_str());
      ASSERT_TRUE(e.LoneKing());
      // The first and second pieces are the list entries 1 and 2.
      const int p1 = e.PieceList[kWhite][1], p2 = e.PieceList[kWhite][2];
      const int bb = e.board[p1] == kBishop ? p1 : p2;
      const int nn = bb == p1 ? p2 : p1;
      score[lk] = e.ScoreLoneKing(kWhite);
      EXPECT_EQ(KbnkExpected(wk, bb, nn, lk, dark), score[lk]) << "bishop " << b << " king " << lk;
    }
    if (dark) {
      EXPECT_GT(std::min(score[0], score[63]), std::max(score[7], score[56]));
    } else {
      EXPECT_GT(std::min(score[7], score[56]), std::max(score[0], score[63]));
    }
  }
}

TEST_F(EvalTest, KingAndPawnAgainstBareKing) {
  // White K e1, P e2; black K e8, white to move: base 50 + 10 x 1 (the king
  // catches it), target e4: + 8 x taxicab(e8, e4) - 8 x taxicab(e1, e4).
  Setup("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
  EXPECT_EQ(50 + 10 + 8 * 4 - 8 * 3, e.ScoreLoneKing(kWhite));
  // Black king far away (a8) from a pawn on h5 with white to move: it cannot
  // catch it: 500 + 50 x 4; target h7.
  Setup("k7/8/8/7P/8/8/8/4K3 w - - 0 1");
  EXPECT_EQ(500 + 50 * 4 + 8 * Taxi(56, 55) - 8 * Taxi(4, 55), e.ScoreLoneKing(kWhite));
  // Black's pawn: base 50, caught: + 70 - 10 x row.
  Setup("4k3/4p3/8/8/8/8/8/4K3 b - - 0 1");
  EXPECT_EQ(50 + 70 - 10 * 6 + 8 * Taxi(4, 36) - 8 * Taxi(60, 36), e.ScoreLoneKing(kBlack));
}

TEST_F(EvalTest, EvaluateUsesTheBareKingScoreAndDetectsKingCapture) {
  Setup("k7/8/8/8/8/8/8/1R2K3 w - - 0 1");
  e.Sdepth = 1;
  e.Pscore[0] = 0;
  e.INCscore = 0;
  e.TOsquare = -1;
  EXPECT_EQ(e.ScoreLoneKing(kWhite), e.Evaluate(kWhite, 1, -20000, 20000));
  // White to move with the black king attacked: 10001 - ply.
  Setup("k7/8/8/8/8/8/8/R3K3 w - - 0 1");
  e.board[0] = kEmpty;
  e.color[0] = kNeutral;
  e.board[48] = kRook;
  e.color[48] = kWhite;
  e.InitializeStats();
  EXPECT_EQ(10001 - 3, e.Evaluate(kWhite, 3, -20000, 20000));
}

}  // namespace
}  // namespace zanvo::knightmind
