// Board, ray tables, move generation, make/unmake, keys, attacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "engine.h"

namespace zanvo::knightmind {
namespace {

// Positions shared by the make/unmake walk and the perft table. Each is read through Setup, so a
// string LoadFen refuses is reported as a test failure.
constexpr const char* kStartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
constexpr const char* kKiwipete = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
constexpr const char* kPos3 = "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1";
constexpr const char* kPos4 = "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1";
constexpr const char* kPos5 = "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8";

// Each test gets a fresh Engine after Init and NewGame. Tests that never call Setup, such as
// StartPositionStatistics, read the position NewGame leaves.
class BoardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(e.Init());
    e.ReleaseBook();
    e.NewGame();
    e.ReleaseBook();
  }
  // Returns the side to move named in the FEN. A refused FEN is only a non-fatal failure, so the
  // caller still gets kWhite and carries on with whatever board LoadFen left.
  int Setup(const char* fen) {
    int side = kWhite;
    EXPECT_TRUE(LoadFen(e, fen, &side));
    return side;
  }
  // Collects legal moves as text, such as "e1g1", so tests check membership without depending on
  // generation order.
  std::set<std::string> MoveTexts(int side) {
    std::set<std::string> out;
    for (const Leaf& l : LegalMoves(e, side)) out.insert(MoveText(l.from, l.to, l.flags));
    return out;
  }
  Leaf FindMove(int side, int from, int to, int promo = 0) {
    // Clearing tableMove and starting ply 1 at Tree[0] makes every call build a fresh list. That
    // list is scored from the current killers, history and TOsquare, so changes made since the
    // last call show up.
    e.tableMove = 0;
    e.TrPnt[1] = 0;
    e.MoveList(side, 1);
    // Returns the first match. With promo 0, a promotion yields whichever piece was generated
    // first, which for a push to the last rank is the queen.
    for (int i = 0; i < e.TrPnt[2]; ++i)
      if (e.Tree[i].from == from && e.Tree[i].to == to &&
          (promo == 0 || (e.Tree[i].flags & kPieceMask) == promo))
        return e.Tree[i];
    // On a miss the test is marked failed but keeps going with a flagless leaf built from the
    // requested squares.
    ADD_FAILURE() << "move " << MoveText(from, to, 0) << " not generated";
    return Leaf{from, to, 0, 0, 0};
  }
  Engine e;
};

// Copies every array MakeMove touches, so a later comparison shows whether UnmakeMove restored the
// position exactly, keys and game counter included.
struct Snapshot {
  int board[64], color[64], pieceList[2][16], pieceCnt[2], pindex[64], mtl[2], pmtl[2], pawnCnt[2][8], mv[64];
  uint32_t key, bd;
  int ep, gameCnt;
  explicit Snapshot(const Engine& e) {
    std::memcpy(board, e.board, sizeof(board));
    std::memcpy(color, e.color, sizeof(color));
    std::memcpy(pieceList, e.PieceList, sizeof(pieceList));
    std::memcpy(pieceCnt, e.PieceCnt, sizeof(pieceCnt));
    std::memcpy(mtl, e.mtl, sizeof(mtl));
    std::memcpy(pmtl, e.pmtl, sizeof(pmtl));
    std::memcpy(pawnCnt, e.PawnCnt, sizeof(pawnCnt));
    std::memcpy(mv, e.Mvboard, sizeof(mv));
    // Pindex is compared only on occupied squares. Empty squares are set to -1 because a vacated
    // square may keep a stale index.
    for (int i = 0; i < 64; ++i) pindex[i] = e.color[i] == kNeutral ? -1 : e.Pindex[i];
    key = e.hashkey;
    bd = e.hashbd;
    ep = e.epsquare;
    gameCnt = e.GameCnt;
  }
  bool operator==(const Snapshot& o) const {
    // Piece list entries are compared only from 0 to this snapshot's count, since slots past the
    // last piece may hold leftovers. A changed count still fails through the pieceCnt comparison
    // below.
    for (int s = 0; s < 2; ++s)
      for (int i = 0; i <= pieceCnt[s]; ++i)
        if (pieceList[s][i] != o.pieceList[s][i]) return false;
    return std::memcmp(board, o.board, sizeof(board)) == 0 && std::memcmp(color, o.color, sizeof(color)) == 0 &&
           std::memcmp(pieceCnt, o.pieceCnt, sizeof(pieceCnt)) == 0 &&
           std::memcmp(pindex, o.pindex, sizeof(pindex)) == 0 && std::memcmp(mtl, o.mtl, sizeof(mtl)) == 0 &&
           std::memcmp(pmtl, o.pmtl, sizeof(pmtl)) == 0 && std::memcmp(pawnCnt, o.pawnCnt, sizeof(pawnCnt)) == 0 &&
           std::memcmp(mv, o.mv, sizeof(mv)) == 0 && key == o.key && bd == o.bd && ep == o.ep &&
           gameCnt == o.gameCnt;
  }
};

// Keys, material and lists of the current position recomputed from scratch.
void ExpectStatsFresh(Engine& e) {
  // Saves the incrementally kept keys, material and pawn counts, recomputes them with
  // InitializeStats and expects equality, so any drift left by MakeMove shows up here.
  const uint32_t key = e.hashkey, bd = e.hashbd;
  const int mw = e.mtl[kWhite], mb = e.mtl[kBlack], pw = e.pmtl[kWhite], pb = e.pmtl[kBlack];
  int pc[2][8];
  std::memcpy(pc, e.PawnCnt, sizeof(pc));
  const int ep = e.epsquare;
  e.InitializeStats();
  EXPECT_EQ(key, e.hashkey);
  EXPECT_EQ(bd, e.hashbd);
  EXPECT_EQ(mw, e.mtl[kWhite]);
  EXPECT_EQ(mb, e.mtl[kBlack]);
  EXPECT_EQ(pw, e.pmtl[kWhite]);
  EXPECT_EQ(pb, e.pmtl[kBlack]);
  EXPECT_EQ(0, std::memcmp(pc, e.PawnCnt, sizeof(pc)));
  // The en passant square is put back after the recount, so the caller's position is unchanged for
  // the UnmakeMove that follows.
  e.epsquare = ep;
}

TEST_F(BoardTest, RayTablesWalkKnightFromCorner) {
  // Knight on a1: two squares, b3 and c2, in some order, then back to a1.
  std::set<int> seen;
  // Starting from direction 0 and stopping when NextDir yields 0, the origin a1, visits one square
  // per knight direction. From a1 those are only b3 (17) and c2 (10).
  for (int u = e.NextDir(kKnight, 0, 0); u != 0; u = e.NextDir(kKnight, 0, u)) seen.insert(u);
  EXPECT_EQ((std::set<int>{10, 17}), seen);
}

TEST_F(BoardTest, RayTablesRookRaysAreLinked) {
  // Rook on d4 (27): following next position visits all 14 squares once.
  std::set<int> seen;
  int count = 0;
  // NextPos runs along each ray in turn and returns the origin after the last square of the final
  // ray. From d4 that is 3 + 4 squares on the rank and 3 + 4 on the file.
  for (int u = e.NextPos(kRook, 27, 27); u != 27; u = e.NextPos(kRook, 27, u)) {
    seen.insert(u);
    ++count;
  }
  EXPECT_EQ(14, count);
  EXPECT_EQ(14u, seen.size());
  // next direction from the first square skips to the next ray.
  const int first = e.NextPos(kRook, 27, 27);
  EXPECT_EQ(28, first);  // the first ray steps +1 (towards h4)
  EXPECT_EQ(35, e.NextDir(kRook, 27, first));  // next ray: +10 in the mailbox, d5
}

TEST_F(BoardTest, PawnTablesPushesAndCaptures) {
  // White pawn e2 (12): pushes e3, e4; captures d3, f3.
  EXPECT_EQ(20, e.NextPos(kPawn, 12, 12));
  EXPECT_EQ(28, e.NextPos(kPawn, 12, 20));
  EXPECT_EQ(12, e.NextPos(kPawn, 12, 28));
  std::set<int> caps;
  for (int u = e.NextDir(kPawn, 12, 12); u != 12; u = e.NextDir(kPawn, 12, u)) caps.insert(u);
  EXPECT_EQ((std::set<int>{19, 21}), caps);
  // White pawn e3: a single push only.
  EXPECT_EQ(28, e.NextPos(kPawn, 20, 20));
  EXPECT_EQ(20, e.NextPos(kPawn, 20, 28));
  // Black pawn a7 (48): pushes a6, a5; one capture b6.
  EXPECT_EQ(40, e.NextPos(kBPawn, 48, 48));
  EXPECT_EQ(32, e.NextPos(kBPawn, 48, 40));
  // A black pawn on the a-file has one capture square, so the next direction after b6 is already
  // the origin.
  EXPECT_EQ(41, e.NextDir(kBPawn, 48, 48));
  EXPECT_EQ(48, e.NextDir(kBPawn, 48, 41));
}

TEST_F(BoardTest, DistanceTables) {
  // Distance is the larger of the file and rank gaps, and Taxicab is their sum. E2 to g4 is 2 and
  // 2 apart, giving 2 and 4, while e2 to f4 gives 1 + 2 = 3.
  EXPECT_EQ(7, e.Distance(0, 63));
  EXPECT_EQ(14, e.Taxicab(0, 63));
  EXPECT_EQ(2, e.Distance(12, 30));
  EXPECT_EQ(4, e.Taxicab(12, 30));
  EXPECT_EQ(3, e.Taxicab(12, 29));
}

TEST_F(BoardTest, StartPositionStatistics) {
  // Values used are pawn 100, knight 350, bishop 355, rook 550, queen 1100 and king 1200, giving
  // 5610 per side. pmtl counts only the 800 of pawns.
  EXPECT_EQ(8 * 100 + 2 * 350 + 2 * 355 + 2 * 550 + 1100 + 1200, e.mtl[kWhite]);
  EXPECT_EQ(e.mtl[kWhite], e.mtl[kBlack]);
  EXPECT_EQ(800, e.pmtl[kWhite]);
  // PieceCnt is the index of the last list entry, so 15 means 16 pieces. Entry 0 is the king.
  EXPECT_EQ(15, e.PieceCnt[kWhite]);
  EXPECT_EQ(4, e.PieceList[kWhite][0]);
  EXPECT_EQ(60, e.PieceList[kBlack][0]);
  // Others in square order.
  EXPECT_EQ(0, e.PieceList[kWhite][1]);
  EXPECT_EQ(1, e.PieceList[kWhite][2]);
  for (int f = 0; f < 8; ++f) EXPECT_EQ(1, e.PawnCnt[kBlack][f]);
  EXPECT_EQ(-1, e.epsquare);
}

TEST_F(BoardTest, StartPositionHasTwentyMovesAndE4SetsEnPassant) {
  e.tableMove = 0;
  e.TrPnt[1] = 0;
  e.MoveList(kWhite, 1);
  // With TrPnt[1] at 0, the ply-1 list fills Tree[TrPnt[1]] up to Tree[TrPnt[2]].
  EXPECT_EQ(20, e.TrPnt[2] - e.TrPnt[1]);
  const Leaf e4 = FindMove(kWhite, 12, 28);
  MoveUndo undo;
  e.MakeMove(kWhite, e4, undo);
  // After a double push, epsquare is the square passed over, e3 (20). GameList stores the move as
  // from << 8 | to, here 3100, and UnmakeMove restores -1.
  EXPECT_EQ(20, e.epsquare);
  EXPECT_EQ(28, e.TOsquare);
  EXPECT_EQ((12 << 8) | 28, e.GameList[e.GameCnt].move);
  e.UnmakeMove(kWhite, e4, undo);
  EXPECT_EQ(-1, e.epsquare);
}

TEST_F(BoardTest, GenerationOrderAndOrderingScores) {
  // A capture's ordering: value of the captured piece minus the capturer's
  // type, minus 20000; a capture on the opponent's last to-square +500.
  int side = Setup("4k3/8/3p4/8/4N3/8/8/4K3 w - - 0 1");
  (void)side;
  // TOsquare -1 matches no square, so the first capture gets no recapture bonus. Setting it to d6
  // (43), the square captured on, adds 500.
  e.TOsquare = -1;
  const Leaf cap = FindMove(kWhite, 28, 43);
  EXPECT_TRUE(cap.flags & kCapture);
  EXPECT_EQ(100 - kKnight - 20000, cap.score);
  e.TOsquare = 43;
  const Leaf cap2 = FindMove(kWhite, 28, 43);
  EXPECT_EQ(100 - kKnight + 500 - 20000, cap2.score);
  const Leaf quiet = FindMove(kWhite, 28, 45);
  // A quiet move with no killer, history or table-move credit keeps only the -20000 offset.
  EXPECT_EQ(-20000, quiet.score);
}

TEST_F(BoardTest, KillersHistoryAndTableMoveOrdering) {
  Setup(kStartFen);
  // Killers and tableMove use the from << 8 | to encoding, while history is indexed by from << 6 |
  // to, here 788 for e2-e3.
  e.killr0[1] = (12 << 8) | 28;
  e.killr1[1] = (11 << 8) | 27;
  e.killr2[1] = (6 << 8) | 21;
  e.killr3[1] = (1 << 8) | 18;
  e.history[(12 << 6) | 20] = 7;
  e.tableMove = 0;
  e.TrPnt[1] = 0;
  e.MoveList(kWhite, 1);
  auto score = [&](int f, int t) {
    for (int i = 0; i < e.TrPnt[2]; ++i)
      if (e.Tree[i].from == f && e.Tree[i].to == t) return e.Tree[i].score;
    // A missing move yields 1, which none of the expected values equal, so the check fails instead
    // of passing by accident.
    return 1;
  };
  EXPECT_EQ(2000 - 20000, score(12, 28));  // mate killer without a table move
  EXPECT_EQ(60 - 20000, score(11, 27));
  EXPECT_EQ(50 - 20000, score(6, 21));
  EXPECT_EQ(40 - 20000, score(1, 18));
  EXPECT_EQ(7 - 20000, score(12, 20));
  // A table move takes the 2000 instead of the mate killer.
  e.tableMove = (6 << 8) | 21;
  // TrPnt[1] is still 0, so this rebuilds the same list under the new table move.
  e.MoveList(kWhite, 1);
  EXPECT_EQ(-20000, score(12, 28));
  EXPECT_EQ(2000 - 20000, score(6, 21));
  e.tableMove = 0;
}

TEST_F(BoardTest, PromotionsEnteredFourTimesAndPawnThreat) {
  Setup("7k/1P6/8/8/8/8/5P2/K7 w - - 0 1");
  e.tableMove = 0;
  e.TrPnt[1] = 0;
  e.MoveList(kWhite, 1);
  std::vector<Leaf> promos;
  for (int i = 0; i < e.TrPnt[2]; ++i)
    if (e.Tree[i].from == 49) promos.push_back(e.Tree[i]);
  // Each promotion is entered once per piece, ordered queen, knight, rook, bishop, with credits
  // 800, 600, 550 and 500. The f2 pawn's pushes reach neither rank.
  ASSERT_EQ(4u, promos.size());
  EXPECT_EQ(kPromote | kQueen, promos[0].flags);
  EXPECT_EQ(800 - 20000, promos[0].score);
  EXPECT_EQ(kPromote | kKnight, promos[1].flags);
  EXPECT_EQ(600 - 20000, promos[1].score);
  EXPECT_EQ(kPromote | kRook, promos[2].flags);
  EXPECT_EQ(550 - 20000, promos[2].score);
  EXPECT_EQ(kPromote | kBishop, promos[3].flags);
  EXPECT_EQ(500 - 20000, promos[3].score);
  // f2-f4 is not a pawn reaching the seventh; a pawn on the sixth pushing is.
  Setup("7k/8/5P2/8/8/8/8/K7 w - - 0 1");
  // F6-f7 reaches the seventh rank and carries the pawn-threat flag with a credit of 600.
  const Leaf f7 = FindMove(kWhite, 45, 53);
  EXPECT_TRUE(f7.flags & kPawnThreat);
  EXPECT_EQ(600 - 20000, f7.score);
}

TEST_F(BoardTest, CaptureListOrderingAndQueenPromotions) {
  Setup("r3k3/1P6/8/8/8/8/8/4K2R w - - 0 1");
  // The captured square's svalue is added to an ordinary capture's score. As the 1100 below shows,
  // it is not added to a capture that promotes.
  e.svalue[56] = 7;
  e.TrPnt[1] = 0;
  e.CaptureList(kWhite, 1);
  std::vector<Leaf> caps(e.Tree, e.Tree + e.TrPnt[2]);
  // b7xa8=Q and b7-b8=Q, both with ordering 1100; nothing else captures.
  ASSERT_EQ(2u, caps.size());
  EXPECT_EQ(56, caps[0].to);
  EXPECT_EQ(kCapture | kPromote | kQueen, caps[0].flags);
  EXPECT_EQ(1100, caps[0].score);
  EXPECT_EQ(57, caps[1].to);
  EXPECT_EQ(kPromote | kQueen, caps[1].flags);
  EXPECT_EQ(1100, caps[1].score);

  Setup("4k3/8/8/8/3p4/8/8/3RK3 w - - 0 1");
  e.svalue[27] = 12;
  e.TrPnt[1] = 0;
  e.CaptureList(kWhite, 1);
  // The rook on d1 takes d4: the captured pawn's 100 plus its svalue 12, minus the capturer's
  // type.
  ASSERT_EQ(1, e.TrPnt[2]);
  EXPECT_EQ(100 + 12 - kRook, e.Tree[0].score);
}

TEST_F(BoardTest, CastlingRules) {
  int side = Setup("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  auto moves = MoveTexts(side);
  EXPECT_TRUE(moves.count("e1g1"));
  EXPECT_TRUE(moves.count("e1c1"));
  // Through an attacked square (f1 by a rook on f8).
  Setup("r3kr2/8/8/8/8/8/8/R3K2R w KQq - 0 1");
  moves = MoveTexts(kWhite);
  EXPECT_FALSE(moves.count("e1g1"));
  EXPECT_TRUE(moves.count("e1c1"));
  // Out of check.
  Setup("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  // A black rook dropped on e4 gives check down the open e-file. The board was edited without
  // MakeMove, so InitializeStats rebuilds lists and keys before generating.
  e.board[36] = kRook;
  e.color[36] = kBlack;
  e.InitializeStats();
  moves = MoveTexts(kWhite);
  EXPECT_FALSE(moves.count("e1g1"));
  EXPECT_FALSE(moves.count("e1c1"));
  // Into check (g1 attacked by a rook on g8).
  Setup("r3k1r1/8/8/8/8/8/8/R3K2R w KQq - 0 1");
  moves = MoveTexts(kWhite);
  EXPECT_FALSE(moves.count("e1g1"));
  // Queen side needs b1 empty too.
  Setup("r3k2r/8/8/8/8/8/8/RN2K2R w KQkq - 0 1");
  // The knight on b1 blocks only the queen side; the king side stays legal.
  moves = MoveTexts(kWhite);
  EXPECT_FALSE(moves.count("e1c1"));
  EXPECT_TRUE(moves.count("e1g1"));
}

TEST_F(BoardTest, KingThatMovedAndReturnedCannotCastle) {
  Setup("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  const Leaf kf1 = FindMove(kWhite, 4, 5);
  MoveUndo u1;
  e.MakeMove(kWhite, kf1, u1);
  // A hand-made leaf returns the king. Both moves are made as white, so the king is home again
  // with white still to move.
  const Leaf back = Leaf{5, 4, 0, 0, 0};
  MoveUndo u2;
  e.MakeMove(kWhite, back, u2);
  // Mvboard at e1 is nonzero after the round trip. That alone refuses both castlings, although
  // king and rooks stand on their home squares.
  EXPECT_NE(0, e.Mvboard[4]);
  auto moves = MoveTexts(kWhite);
  EXPECT_FALSE(moves.count("e1g1"));
  EXPECT_FALSE(moves.count("e1c1"));
}

TEST_F(BoardTest, CastlingMovesRookAndMarksCastled) {
  Setup("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  const Snapshot before(e);
  const Leaf oo = FindMove(kWhite, 4, 6);
  EXPECT_TRUE(oo.flags & kCastle);
  MoveUndo undo;
  // MakeMove moves the h1 rook to f1 with the king and sets castld. PieceList[kWhite][0] follows
  // the king to g1.
  e.MakeMove(kWhite, oo, undo);
  EXPECT_EQ(kKing, e.board[6]);
  EXPECT_EQ(kRook, e.board[5]);
  EXPECT_EQ(kEmpty, e.board[7]);
  EXPECT_EQ(kEmpty, e.board[4]);
  EXPECT_TRUE(e.castld[kWhite]);
  EXPECT_EQ(6, e.PieceList[kWhite][0]);
  ExpectStatsFresh(e);
  e.UnmakeMove(kWhite, oo, undo);
  EXPECT_FALSE(e.castld[kWhite]);
  EXPECT_TRUE(Snapshot(e) == before);

  // The undo record is reused once the white castling is taken back. Black castles long here
  // although white is to move, since MakeMove takes the side explicitly.
  const Leaf ooo = FindMove(kBlack, 60, 58);
  e.MakeMove(kBlack, ooo, undo);
  EXPECT_EQ(kKing, e.board[58]);
  EXPECT_EQ(kRook, e.board[59]);
  EXPECT_EQ(kEmpty, e.board[56]);
  ExpectStatsFresh(e);
  e.UnmakeMove(kBlack, ooo, undo);
  EXPECT_TRUE(Snapshot(e) == before);
}

TEST_F(BoardTest, EnPassantRemovesPawnBehindAndKeysMatchFresh) {
  Setup("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
  const Snapshot before(e);
  // The pawn on e5 (36) takes on d6 (43), while the captured pawn sits behind it on d5 (35).
  const Leaf ep = FindMove(kWhite, 36, 43);
  EXPECT_EQ(kCapture | kEnPassant, ep.flags);
  MoveUndo undo;
  e.MakeMove(kWhite, ep, undo);
  EXPECT_EQ(kEmpty, e.board[35]);
  EXPECT_EQ(kNeutral, e.color[35]);
  EXPECT_EQ(kPawn, e.board[43]);
  EXPECT_EQ(0, e.pmtl[kBlack]);
  // The keys must match a fresh recount even though the removed pawn is not on the to-square.
  const uint32_t key = e.hashkey, bd = e.hashbd;
  e.InitializeStats();
  EXPECT_EQ(key, e.hashkey);
  EXPECT_EQ(bd, e.hashbd);
  e.UnmakeMove(kWhite, ep, undo);
  EXPECT_TRUE(Snapshot(e) == before);
}

TEST_F(BoardTest, CaptureAndPromotionUpdateMaterialAndCounts) {
  Setup("1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1");
  const Snapshot before(e);
  const Leaf axb8n = FindMove(kWhite, 48, 57, kKnight);
  MoveUndo undo;
  // HasKnight is zeroed first, so the promotion visibly raises it to 1 and UnmakeMove must lower
  // it back.
  e.HasKnight[kWhite] = 0;
  e.MakeMove(kWhite, axb8n, undo);
  EXPECT_EQ(kKnight, e.board[57]);
  // White goes from king plus pawn, 1300, to king plus knight, 1550, and black loses the 550 rook.
  EXPECT_EQ(1200 + 350, e.mtl[kWhite]);
  EXPECT_EQ(0, e.pmtl[kWhite]);
  EXPECT_EQ(1200, e.mtl[kBlack]);
  EXPECT_EQ(1, e.HasKnight[kWhite]);
  // The pawn leaves the a-file and, having promoted, adds nothing to the b-file count.
  EXPECT_EQ(0, e.PawnCnt[kWhite][0]);
  EXPECT_EQ(0, e.PawnCnt[kWhite][1]);
  // GameList at the new GameCnt records the captured piece and its colour.
  EXPECT_EQ(kRook, e.GameList[e.GameCnt].piece);
  EXPECT_EQ(kBlack, e.GameList[e.GameCnt].color);
  ExpectStatsFresh(e);
  e.UnmakeMove(kWhite, axb8n, undo);
  EXPECT_EQ(0, e.HasKnight[kWhite]);
  EXPECT_TRUE(Snapshot(e) == before);
}

TEST_F(BoardTest, IncrementalScoreOfPawnCapturesAndPromotions) {
  // b2xc3 with one white pawn already on c: m = 2, n = 0 -> m > n + 1: -15.
  Setup("4k3/8/8/8/8/2p5/1PP5/4K3 w - - 0 1");
  Leaf m = FindMove(kWhite, 9, 18);
  // The captured pawn's svalue is set after FindMove and enters INCscore on capture, giving -15 +
  // 5.
  e.svalue[18] = 5;
  MoveUndo undo;
  e.MakeMove(kWhite, m, undo);
  EXPECT_EQ(-15 + 5, e.INCscore);
  e.UnmakeMove(kWhite, m, undo);
  // b3xc4 from a doubled b-file to an empty c-file: n = 1, m = 1 -> +15.
  Setup("4k3/8/8/8/2p5/1P6/1P6/4K3 w - - 0 1");
  m = FindMove(kWhite, 17, 26);
  e.svalue[26] = 0;
  e.MakeMove(kWhite, m, undo);
  EXPECT_EQ(15, e.INCscore);
  e.UnmakeMove(kWhite, m, undo);
  // b2xc3, m = n + 1 = 1, and no pawn on the d-file beyond: -15.
  Setup("4k3/8/8/8/8/2p5/1P6/4K3 w - - 0 1");
  m = FindMove(kWhite, 9, 18);
  e.svalue[18] = 0;
  e.MakeMove(kWhite, m, undo);
  EXPECT_EQ(-15, e.INCscore);
  e.UnmakeMove(kWhite, m, undo);
  // Same with a pawn on d: no change.
  Setup("4k3/8/8/8/8/2p5/1P1P4/4K3 w - - 0 1");
  m = FindMove(kWhite, 9, 18);
  e.svalue[18] = 0;
  e.MakeMove(kWhite, m, undo);
  EXPECT_EQ(0, e.INCscore);
  e.UnmakeMove(kWhite, m, undo);
  // A promotion loses the pawn's last positional score.
  Setup("4k3/P7/8/8/8/8/8/4K3 w - - 0 1");
  m = FindMove(kWhite, 48, 56, kQueen);
  // The promoting pawn's own svalue is subtracted from INCscore, and svalue[48] is left as it was
  // after the take-back.
  e.svalue[48] = 33;
  e.MakeMove(kWhite, m, undo);
  EXPECT_EQ(-33, e.INCscore);
  e.UnmakeMove(kWhite, m, undo);
  EXPECT_EQ(33, e.svalue[48]);
}

TEST_F(BoardTest, RepetitionCounterRaisedAndLowered) {
  Setup(kStartFen);
  // rpthash is indexed by side and by the low eight bits of the key of the position before the
  // move.
  const uint32_t key = e.hashkey;
  const Leaf nf3 = FindMove(kWhite, 6, 21);
  MoveUndo undo;
  e.MakeMove(kWhite, nf3, undo);
  // A knight move raises that counter and UnmakeMove lowers it, while a pawn push such as e2-e4
  // leaves it untouched.
  EXPECT_EQ(1, e.rpthash[kWhite][key & 0xFF]);
  e.UnmakeMove(kWhite, nf3, undo);
  EXPECT_EQ(0, e.rpthash[kWhite][key & 0xFF]);
  const Leaf e4 = FindMove(kWhite, 12, 28);
  e.MakeMove(kWhite, e4, undo);
  EXPECT_EQ(0, e.rpthash[kWhite][key & 0xFF]);
  e.UnmakeMove(kWhite, e4, undo);
}

// Make and take back every move, recursively, and compare everything.
void CheckMakeUnmake(Engine& e, int side, int depth, int ply) {
  e.tableMove = 0;
  e.MoveList(side, ply);
  const int begin = e.TrPnt[ply], end = e.TrPnt[ply + 1];
  for (int i = begin; i < end; ++i) {
    const Leaf node = e.Tree[i];
    const Snapshot before(e);
    MoveUndo undo;
    e.MakeMove(side, node, undo);
    {
      // Incremental keys and material equal the recomputed ones, and the
      // piece lists point at the pieces.
      for (int s = 0; s < 2; ++s)
        for (int k = 0; k <= e.PieceCnt[s]; ++k) {
          const int sq = e.PieceList[s][k];
          ASSERT_EQ(s, e.color[sq]) << MoveText(node.from, node.to, node.flags);
          ASSERT_EQ(k, e.Pindex[sq]);
        }
      const uint32_t key = e.hashkey, bd = e.hashbd;
      const int m0 = e.mtl[0], m1 = e.mtl[1];
      Engine* pe = &e;
      // InitializeStats recomputes these from the board, so they are saved and put back. The
      // Snapshot comparison after UnmakeMove checks list order, which must stay the incrementally
      // kept one.
      int pl[2][16], pc[2], pi[64], pw[2][8], pm[2], ep;
      std::memcpy(pl, pe->PieceList, sizeof(pl));
      std::memcpy(pc, pe->PieceCnt, sizeof(pc));
      std::memcpy(pi, pe->Pindex, sizeof(pi));
      std::memcpy(pw, pe->PawnCnt, sizeof(pw));
      std::memcpy(pm, pe->pmtl, sizeof(pm));
      ep = e.epsquare;
      e.InitializeStats();
      ASSERT_EQ(key, e.hashkey) << MoveText(node.from, node.to, node.flags);
      ASSERT_EQ(bd, e.hashbd);
      ASSERT_EQ(m0, e.mtl[0]);
      ASSERT_EQ(m1, e.mtl[1]);
      ASSERT_EQ(0, std::memcmp(pw, e.PawnCnt, sizeof(pw))) << MoveText(node.from, node.to, node.flags);
      std::memcpy(pe->PieceList, pl, sizeof(pl));
      std::memcpy(pe->PieceCnt, pc, sizeof(pc));
      std::memcpy(pe->Pindex, pi, sizeof(pi));
      std::memcpy(pe->PawnCnt, pw, sizeof(pw));
      std::memcpy(pe->pmtl, pm, sizeof(pm));
      e.epsquare = ep;
    }
    // Moves that leave the mover's king attacked are made and unmade but not followed deeper;
    // entry 0 of the piece list is the king.
    if (depth > 1 && !e.SqAtakd(e.PieceList[side][0], 1 - side)) CheckMakeUnmake(e, 1 - side, depth - 1, ply + 1);
    e.UnmakeMove(side, node, undo);
    ASSERT_TRUE(Snapshot(e) == before) << "after " << MoveText(node.from, node.to, node.flags);
  }
}

TEST_F(BoardTest, MakeUnmakeRestoresEverything) {
  for (const char* fen : {kStartFen, kKiwipete, kPos3, kPos4, kPos5}) {
    SCOPED_TRACE(fen);
    const int side = Setup(fen);
    e.TrPnt[1] = 0;
    // At depth 2, every reply to every first move of each position is made and taken back.
    CheckMakeUnmake(e, side, 2, 1);
  }
}

TEST_F(BoardTest, SquareAttackedAndAttackMaps) {
  Setup("4k3/8/8/8/8/2n5/3P4/R3K3 w - - 0 1");
  // SqAtakd(square, side) asks whether side attacks the square. The black knight on c3 covers b1,
  // d1 and a2, but not h1.
  EXPECT_TRUE(e.SqAtakd(1, kBlack));    // b1
  EXPECT_TRUE(e.SqAtakd(3, kBlack));    // d1
  EXPECT_TRUE(e.SqAtakd(18, kWhite));   // d2 pawn attacks c3
  EXPECT_TRUE(e.SqAtakd(2, kWhite));    // rook a1 along the first rank
  EXPECT_TRUE(e.SqAtakd(8, kBlack));    // a2 by the knight
  EXPECT_FALSE(e.SqAtakd(7, kBlack));   // h1
  EXPECT_TRUE(e.SqAtakd(56, kWhite));   // rook a1 up the a-file
  int a[64];
  // Ataks fills each square with the OR of the attacking piece classes plus the attacker count in
  // the low bits. For example, rook and king on d1 give count 2.
  e.Ataks(kWhite, a);
  EXPECT_EQ(kCtlP | 1, a[18]);                  // c3: pawn only
  EXPECT_EQ((kCtlR | kCtlK) | 2, a[3]);         // d1: rook and king
  EXPECT_EQ(kCtlR | 1, a[1]);                   // b1: rook
  EXPECT_EQ(0, a[9] & kCtlR);                   // b2: not the rook
  e.Ataks(kBlack, a);
  EXPECT_EQ(kCtlN | 1, a[12]);                  // e2 by the knight
  EXPECT_EQ(kCtlK | 1, a[52]);                  // e7: only the king
}

TEST_F(BoardTest, FenSetUpRefusesPositionsTheEngineCannotPlay) {
  // The bench takes FEN from its command line: anything the board cannot
  // hold is refused instead of being half read.
  const char* bad[] = {
      "",                                                             // nothing
      "8/8/8/8 w - - 0 1",                                            // four ranks
      "rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",     // nine files
      "rnbqkbnr/ppppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",    // a ninth square
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1",     // side to move
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNX w KQkq - 0 1",     // unknown piece
      "rnbq1bnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQ - 0 1",       // no black king
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBKKBNR w KQkq - 0 1",     // two white kings
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNP w KQkq - 0 1",     // pawn on rank 1
      "rnbqkbnr/pppppppp/8/8/8/QQ6/PPPPPPPP/RNBQKBNR w KQkq - 0 1",   // 18 white pieces
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkx - 0 1",     // castling text
      "4k3/8/8/8/8/8/8/4K3 w - e1 0 1",                               // en passant rank
      "4k3/8/8/8/8/8/8/4K3 w - e6 0 1",                               // no pawn passed e6
      "4k3/8/8/8/4P3/8/8/4K3 w - e3 0 1",                             // white to move, e3
  };
  // Each string breaks one rule and must be refused on its own.
  for (const char* fen : bad) {
    int side = kWhite;
    EXPECT_FALSE(LoadFen(e, fen, &side)) << fen;
  }
  int side = kWhite;
  // An en passant square is accepted behind a pawn that could just have double-pushed for the side
  // not to move. Here that is d6 behind d5 with white to move, and e3 behind e4 with black to
  // move.
  EXPECT_TRUE(LoadFen(e, "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", &side));
  EXPECT_EQ(43, e.epsquare);
  EXPECT_TRUE(LoadFen(e, "4k3/8/8/8/4P3/8/8/4K3 b - e3 0 1", &side));
  EXPECT_EQ(kBlack, side);
  EXPECT_EQ(20, e.epsquare);
}

// One perft entry: the position, the depth and the expected count of leaf nodes.
struct PerftCase {
  const char* fen;
  int depth;
  uint64_t nodes;
};

TEST_F(BoardTest, Perft) {
  const PerftCase cases[] = {
      {kStartFen, 1, 20},    {kStartFen, 2, 400},  {kStartFen, 3, 8902}, {kStartFen, 4, 197281},
      {kStartFen, 5, 4865609},
      {kKiwipete, 1, 48},    {kKiwipete, 2, 2039}, {kKiwipete, 3, 97862}, {kPos3, 3, 2812},
      {kPos4, 3, 9467},      {kPos5, 3, 62379},
  };
  // Each case reloads its FEN, so a failure in one does not carry into the next.
  for (const auto& c : cases) {
    const int side = Setup(c.fen);
    // Perft counts the leaf nodes of the legal move tree to the given depth; the start position at
    // depth 5 is the largest case here.
    EXPECT_EQ(c.nodes, Perft(e, side, c.depth)) << c.fen << " depth " << c.depth;
  }
}

}  // namespace
}  // namespace zanvo::knightmind
