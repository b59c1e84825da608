// The exported calls at the engine level: the calls behind Dll_Ai_NewGame,
// Dll_Ai_Undo and Dll_Chess_AI, driven the way the chess front-end drives
// them.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine.h"

namespace zanvo::knightmind {
namespace {

// The chess module's board codes: -1 empty, 2 x (type - 1) + colour.
void ToIo(const Engine& b, int32_t* io) {
  for (int i = 0; i < 64; ++i) io[i] = b.color[i] == kNeutral ? -1 : 2 * (b.board[i] - 1) + b.color[i];
}

// The front-end's own position, kept in a second engine used as a board.
class FrontEnd {
 public:
  FrontEnd() {
    EXPECT_TRUE(b.Init());
    b.NewGame();
    b.ReleaseBook();
  }
  bool Play(int from, int to) {
    for (const Leaf& l : LegalMoves(b, side))
      if (l.from == from && l.to == to && (!(l.flags & kPromote) || (l.flags & kPieceMask) == kQueen)) {
        history.push_back(l);
        undos.emplace_back();
        b.MakeMove(side, l, undos.back());
        side = 1 - side;
        return true;
      }
    return false;
  }
  void TakeBack() {
    side = 1 - side;
    b.UnmakeMove(side, history.back(), undos.back());
    history.pop_back();
    undos.pop_back();
  }
  bool Legal(int from, int to) {
    for (const Leaf& l : LegalMoves(b, side))
      if (l.from == from && l.to == to) return true;
    return false;
  }
  Engine b;
  int side = kWhite;
  std::vector<Leaf> history;
  std::vector<MoveUndo> undos;
};

class GameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(e.Init());
    e.SetClock([this] { return now; });
    e.NewGame();
    e.ReleaseBook();
    e.MaxSearchDepth = 3;
  }
  // The front-end's call: the board before the player's move, and the move.
  int Call(int from, int to) {
    ToIo(fe.b, io);
    io[64] = from;
    io[65] = to;
    if (from != to) {
      EXPECT_TRUE(fe.Play(from, to)) << MoveText(from, to, 0);
    }
    return e.ChessAI(io);
  }
  void ExpectSameBoard() {
    for (int i = 0; i < 64; ++i) {
      ASSERT_EQ(fe.b.board[i], e.board[i]) << "square " << i;
      ASSERT_EQ(fe.b.color[i], e.color[i]) << "square " << i;
    }
  }
  Engine e;
  FrontEnd fe;
  int32_t io[66];
  int64_t now = 5000;
};

TEST_F(GameTest, AfterE4TheReplyIsLegal) {
  const int r = Call(12, 28);
  ASSERT_GE(r, 0);
  EXPECT_EQ(r, io[0]);
  EXPECT_TRUE(fe.Legal(io[0], io[1])) << MoveText(io[0], io[1], 0);
  ASSERT_TRUE(fe.Play(io[0], io[1]));
  ExpectSameBoard();
}

TEST_F(GameTest, AfterE4TheBookAnswers) {
  e.SetBookPath(KNIGHTMIND_TEST_BOOK);
  e.NewGame();
  ASSERT_TRUE(e.hasBook());
  const int r = Call(12, 28);
  ASSERT_GE(r, 0);
  EXPECT_TRUE(e.lastWasBook);
  EXPECT_TRUE(fe.Legal(io[0], io[1]));
}

TEST_F(GameTest, BoardCodesAreReadAsTypeAndColour) {
  ToIo(fe.b, io);
  io[64] = io[65] = 0;  // no player's move
  e.computer = kWhite;  // let the AI move first, as white
  e.opponent = kBlack;
  io[27] = 2 * 4 + 1;  // a black queen on d4
  io[8] = 99;          // outside the codes: empty
  ASSERT_GE(e.ChessAI(io), 0);
  EXPECT_EQ(kEmpty, e.board[8]);
  EXPECT_EQ(kNeutral, e.color[8]);
}

TEST_F(GameTest, NoPlayersMoveWhenFromEqualsTo) {
  ToIo(fe.b, io);
  io[64] = io[65] = 12;
  e.computer = kWhite;
  e.opponent = kBlack;
  ASSERT_GE(e.ChessAI(io), 0);
  EXPECT_EQ(1, e.GameCnt);  // only the AI's own move
}

TEST_F(GameTest, UnmatchedPlayersMoveIsIgnored) {
  // Ra1-a4 is blocked by the a2 pawn: no generated move has that text.
  ToIo(fe.b, io);
  io[64] = 0;
  io[65] = 24;
  ASSERT_GE(e.ChessAI(io), 0);
  EXPECT_EQ(1, e.GameCnt);  // the AI moved for itself only, as black
  EXPECT_EQ(kBlack, e.color[io[1]]);
}

TEST_F(GameTest, MoveLeavingTheKingAttackedIsTakenBackAndIgnored) {
  // White king e1, white bishop e2 pinned by a black rook on e8.
  int side = kWhite;
  ASSERT_TRUE(LoadFen(fe.b, "4r1k1/8/8/8/8/8/4B3/4K3 w - - 0 1", &side));
  ASSERT_TRUE(LoadFen(e, "4r1k1/8/8/8/8/8/4B3/4K3 w - - 0 1", &side));
  e.computer = kBlack;
  e.opponent = kWhite;
  ToIo(fe.b, io);
  io[64] = 12;  // Be2-d3 exposes the king
  io[65] = 19;
  ASSERT_GE(e.ChessAI(io), 0);
  // The bishop is still on e2 in the AI's position, and only the AI moved.
  EXPECT_EQ(1, e.GameCnt);
  EXPECT_EQ(kBishop, e.board[12]);
}

TEST_F(GameTest, PromotionIsTakenInAsAQueen) {
  int side = kWhite;
  ASSERT_TRUE(LoadFen(fe.b, "6k1/1P6/8/8/8/8/8/4K3 w - - 0 1", &side));
  ASSERT_TRUE(LoadFen(e, "6k1/1P6/8/8/8/8/8/4K3 w - - 0 1", &side));
  e.computer = kBlack;
  e.opponent = kWhite;
  ToIo(fe.b, io);
  io[64] = 49;  // b7-b8: the front-end's promotion, whatever piece it chose
  io[65] = 57;
  ASSERT_GE(e.ChessAI(io), 0);
  EXPECT_EQ((49 << 8) | 57, e.GameList[1].move);
  // The queen on b8 gives check along the eighth rank; the king cannot take it.
  EXPECT_EQ(kQueen, e.board[57]);
  EXPECT_EQ(kWhite, e.color[57]);
  EXPECT_EQ(1200 + 1100, e.mtl[kWhite]);
}

TEST_F(GameTest, PlayersPawnMoveResetsTheRepetitionData) {
  ASSERT_GE(Call(6, 21), 0);  // Nf3: reversible
  ASSERT_TRUE(fe.Play(io[0], io[1]));
  const int g50 = e.Game50;
  ASSERT_GE(Call(12, 28), 0);  // e4: a pawn move
  EXPECT_GE(e.Game50, 3);
  EXPECT_NE(g50, e.Game50);
}

TEST_F(GameTest, PlayersClockLosesTheTimeBetweenCalls) {
  ASSERT_GE(Call(12, 28), 0);
  ASSERT_TRUE(fe.Play(io[0], io[1]));
  now += 7;
  ASSERT_GE(Call(11, 27), 0);
  EXPECT_EQ(300 - 0 - 7, e.TimeControl.clock[kWhite]);
  EXPECT_EQ(58, e.TimeControl.moves[kWhite]);
  EXPECT_EQ(7, e.GameList[3].time);
  // The AI's clock lost the operator time (1) per move.
  EXPECT_EQ(298, e.TimeControl.clock[kBlack]);
}

TEST_F(GameTest, UndoWithEmptyListDoesNothingAndWithOneMoveTakesItBack) {
  e.UndoPair();
  EXPECT_EQ(0, e.GameCnt);
  EXPECT_EQ(kBlack, e.computer);
  // One move only (the AI moving first as white after a swap).
  ToIo(fe.b, io);
  io[64] = io[65] = 0;
  e.computer = kWhite;
  e.opponent = kBlack;
  ASSERT_GE(e.ChessAI(io), 0);
  ASSERT_EQ(1, e.GameCnt);
  e.UndoPair();
  EXPECT_EQ(0, e.GameCnt);
  ExpectSameBoard();  // the start position again
  // Sides exchanged once.
  EXPECT_EQ(kBlack, e.computer);
}

TEST_F(GameTest, UndoTakesBackAPairAndKeepsTheSides) {
  ASSERT_GE(Call(12, 28), 0);
  ASSERT_TRUE(fe.Play(io[0], io[1]));
  ASSERT_GE(Call(11, 27), 0);
  ASSERT_TRUE(fe.Play(io[0], io[1]));
  ASSERT_EQ(4, e.GameCnt);
  e.UndoPair();
  fe.TakeBack();
  fe.TakeBack();
  EXPECT_EQ(2, e.GameCnt);
  EXPECT_EQ(kBlack, e.computer);
  ExpectSameBoard();
  // Keys and material are recomputed.
  const uint32_t key = e.hashkey;
  e.InitializeStats();
  EXPECT_EQ(key, e.hashkey);
  // And the game goes on.
  ASSERT_GE(Call(3, 39), 0);  // Qh5
  EXPECT_TRUE(fe.Legal(io[0], io[1]));
}

TEST_F(GameTest, UndoOfCastlingPromotionAndEnPassant) {
  // Castling: the AI (black) castles from a prepared position.
  int side = kWhite;
  const char* fen = "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1";
  ASSERT_TRUE(LoadFen(e, fen, &side));
  Leaf oo{4, 6, 0, 0, kCastle};
  MoveUndo u;
  e.MakeMove(kWhite, oo, u);
  e.UndoOne();
  EXPECT_EQ(kKing, e.board[4]);
  EXPECT_EQ(kRook, e.board[7]);
  EXPECT_EQ(kEmpty, e.board[6]);
  EXPECT_EQ(kEmpty, e.board[5]);
  EXPECT_EQ(0, e.Mvboard[4]);
  EXPECT_EQ(0, e.Mvboard[7]);
  EXPECT_FALSE(e.castld[kWhite]);

  // Promotion: a pawn that walked from its rank 2 is a pawn again.
  ASSERT_TRUE(LoadFen(e, "4k3/8/8/8/8/8/P7/4K3 w - - 0 1", &side));
  const int path[][2] = {{8, 24}, {60, 61}, {24, 32}, {61, 60}, {32, 40}, {60, 61}, {40, 48}, {61, 60}};
  int s = kWhite;
  for (const auto& m : path) {
    for (const Leaf& l : LegalMoves(e, s))
      if (l.from == m[0] && l.to == m[1]) {
        e.MakeMove(s, l, u);
        break;
      }
    s = 1 - s;
  }
  ASSERT_EQ(8, e.GameCnt);
  Leaf promo{48, 56, 0, 0, kPromote | kQueen};
  e.MakeMove(kWhite, promo, u);
  EXPECT_EQ(kQueen, e.board[56]);
  e.UndoOne();
  EXPECT_EQ(kPawn, e.board[48]);
  EXPECT_EQ(kEmpty, e.board[56]);
  // A queen that moved from the seventh to the eighth rank but did not come
  // from the pawn rank stays a queen.
  ASSERT_TRUE(LoadFen(e, "4k3/Q7/8/8/8/8/8/4K3 w - - 0 1", &side));
  Leaf q{48, 56, 0, 0, 0};
  e.MakeMove(kWhite, q, u);
  e.UndoOne();
  EXPECT_EQ(kQueen, e.board[48]);

  // En passant: the captured pawn comes back.
  ASSERT_TRUE(LoadFen(e, "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", &side));
  Leaf ep{36, 43, 0, 0, kCapture | kEnPassant};
  e.MakeMove(kWhite, ep, u);
  EXPECT_EQ(kEmpty, e.board[35]);
  e.UndoOne();
  EXPECT_EQ(kPawn, e.board[36]);
  EXPECT_EQ(kWhite, e.color[36]);
  EXPECT_EQ(kPawn, e.board[35]);
  EXPECT_EQ(kBlack, e.color[35]);
  EXPECT_EQ(kEmpty, e.board[43]);
  EXPECT_EQ(100, e.pmtl[kBlack]);
}

TEST_F(GameTest, ThreefoldRootRepetitionReturnsNoMove) {
  // The player and the AI shuffle knights; the AI's moves are forced here by
  // making them on both boards as the AI would have made them.
  e.MaxSearchDepth = 2;
  // Drive the AI's own engine directly for the black moves.
  auto cycle = [&] {
    for (const auto& m : {std::pair{6, 21}, std::pair{62, 45}, std::pair{21, 6}, std::pair{45, 62}}) {
      const int s = fe.side;
      ASSERT_TRUE(fe.Play(m.first, m.second));
      bool made = false;
      for (const Leaf& l : LegalMoves(e, s))
        if (l.from == m.first && l.to == m.second) {
          MoveUndo u;
          e.MakeMove(s, l, u);
          made = true;
          break;
        }
      ASSERT_TRUE(made) << "no move " << m.first << "-" << m.second << " for the AI's board";
    }
  };
  cycle();
  cycle();
  cycle();
  // Now the player plays Nf3 a fourth time: the position with black to move
  // has occurred three times before.
  ToIo(fe.b, io);
  io[64] = 6;
  io[65] = 21;
  ASSERT_TRUE(fe.Play(6, 21));
  EXPECT_EQ(-1, e.ChessAI(io));
  EXPECT_EQ(-1, io[0]);
  EXPECT_EQ(-1, io[1]);
}

TEST_F(GameTest, CallBeforeNewGameReturnsNoMove) {
  Engine fresh;
  ASSERT_TRUE(fresh.Init());
  ToIo(fe.b, io);
  io[64] = 12;
  io[65] = 28;
  EXPECT_EQ(-1, fresh.ChessAI(io));
  EXPECT_EQ(-1, io[0]);
  EXPECT_EQ(-1, io[1]);
}

TEST_F(GameTest, ALongGameWithTakeBacksStaysInStep) {
  std::mt19937 rng(12345);
  e.MaxSearchDepth = 2;
  int aiMoves = 0;
  for (int turn = 0; turn < 40; ++turn) {
    // The player: a random legal move.
    const auto moves = LegalMoves(fe.b, fe.side);
    if (moves.empty()) break;
    const Leaf pm = moves[rng() % moves.size()];
    const int r = Call(pm.from, pm.to);
    if (r < 0) break;
    ASSERT_TRUE(fe.Legal(io[0], io[1])) << "turn " << turn << ": " << MoveText(io[0], io[1], 0);
    ASSERT_TRUE(fe.Play(io[0], io[1]));
    ++aiMoves;
    ExpectSameBoard();
    if (turn % 7 == 6) {
      e.UndoPair();
      fe.TakeBack();
      fe.TakeBack();
      ExpectSameBoard();
    }
    if (e.mate) break;
  }
  EXPECT_GT(aiMoves, 10);
}

}  // namespace
}  // namespace zanvo::knightmind
