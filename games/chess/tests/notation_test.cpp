// Notation: SAN taken apart, PGN read past comments and variations, and a
// game with en passant, an under-promotion and both castlings written and
// read back through the window's board.
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "board_widget.h"
#include "chess_libraries.h"
#include "chess_window.h"
#include "pgn.h"
#include "test_app.h"

namespace {

using namespace zanvo::chessfe;

// One expected ParseSan result: squares count file + 8 * rank from a1 = 0 (e4 = 4 + 8*3 = 28, d8 =
// 3 + 56 = 59), -1 means a field not given, and the rows use piece and promotion codes pawn 0,
// knight 1, rook 3, queen 4, king 5.
struct SanCase {
  const char* text;
  bool ok;
  int piece, to, fromFile, fromRank, promotion;
  SanMove::Castle castle;
};

TEST(NotationTest, SanIsTakenApart) {
  // The refused rows are rank 9, a capture with no pawn file, a promotion off the last rank,
  // promotion to a king, trailing squares and the empty text; their other fields are never read.
  const SanCase cases[] = {
      {"e4", true, 0, 28, -1, -1, -1, SanMove::None},
      {"exd5", true, 0, 35, 4, -1, -1, SanMove::None},
      {"Nbd7", true, 1, 51, 1, -1, -1, SanMove::None},
      {"R1e2+", true, 3, 12, -1, 0, -1, SanMove::None},
      {"Qh4xe1#", true, 4, 4, 7, 3, -1, SanMove::None},
      {"cxd8=N", true, 0, 59, 2, -1, 1, SanMove::None},
      {"e8Q", true, 0, 60, -1, -1, 4, SanMove::None},
      {"O-O", true, 5, -1, -1, -1, -1, SanMove::KingSide},
      {"O-O-O+", true, 5, -1, -1, -1, -1, SanMove::QueenSide},
      {"e9", false, 0, 0, 0, 0, 0, SanMove::None},
      {"xd5", false, 0, 0, 0, 0, 0, SanMove::None},
      {"e5=Q", false, 0, 0, 0, 0, 0, SanMove::None},
      {"e8=K", false, 0, 0, 0, 0, 0, SanMove::None},
      {"Nf3g5h", false, 0, 0, 0, 0, 0, SanMove::None},
      {"", false, 0, 0, 0, 0, 0, SanMove::None},
  };
  for (const SanCase& c : cases) {
    SCOPED_TRACE(c.text);
    SanMove m;
    // ASSERT stops the test at the first wrong accept or refuse; the trace names the text.
    ASSERT_EQ(ParseSan(c.text, m), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(m.castle, c.castle);
    EXPECT_EQ(m.piece, c.piece);
    // Castling rows carry no squares, so only castle and piece are compared for them.
    if (c.castle != SanMove::None) continue;
    EXPECT_EQ(m.to, c.to);
    EXPECT_EQ(m.fromFile, c.fromFile);
    EXPECT_EQ(m.fromRank, c.fromRank);
    EXPECT_EQ(m.promotion, c.promotion);
  }
}

TEST(NotationTest, PgnReaderSkipsCommentsAndRefusesWhatItCannotReplay) {
  PgnGame g;
  std::string error;
  // The text mixes an escaped quote in a tag, a brace comment, a $1 annotation, a variation in
  // parentheses, ! and ?! marks, a semicolon comment to the line end, "2.Nf3" with no space and a
  // second game; only the first game's main line may come out.
  ASSERT_TRUE(ReadPgn("[Event \"Club \\\"open\\\"\"]\n[White \"A\"]\n\n1. e4 {best by test} e5 $1 (1... c5 2. Nf3)"
                      " 2.Nf3! ; a comment\nNc6?! 1/2-1/2\n\n[Event \"next\"]\n1. d4 *",
                      g, error))
      << error;
  EXPECT_EQ(g.tag("Event"), "Club \"open\"");
  EXPECT_EQ(g.moves, (std::vector<std::string>{"e4", "e5", "Nf3", "Nc6"}));
  EXPECT_EQ(g.result, "1/2-1/2");

  // Each text must be refused with a reason; g is reused and its contents after a refusal are not
  // checked.
  struct Bad {
    const char* name;
    const char* text;
  } bad[] = {
      {"a set-up position", "[SetUp \"1\"]\n[FEN \"8/8/8/8/8/8/8/K1k5 w - - 0 1\"]\n1. Kb1 *"},
      {"a word that is no move", "1. e4 hello *"},
      {"an open tag", "[Event \"x\n1. e4 *"},
      {"nothing", "   \n"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    EXPECT_FALSE(ReadPgn(b.text, g, error));
    EXPECT_FALSE(error.empty());
  }
}

// Members are destroyed in reverse order, so window_, which is built on libs_, goes before libs_.
class NotationWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The application must exist before any widget is built.
    TestApp();
    std::string error;
    ASSERT_TRUE(libs_.load(DefaultLibraryFolders(), error)) << error;
    window_ = std::make_unique<ChessWindow>(libs_);
    window_->startStandalone();
  }

  QString write(const QString& name, const std::string& text) {
    const QString path = dir_.filePath(name);
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // loadPgn reads it.
    std::ofstream(path.toStdString()) << text;
    return path;
  }

  ChessLibraries libs_;
  std::unique_ptr<ChessWindow> window_;
  QTemporaryDir dir_;
};

// En passant (3. exd6), an under-promotion with a capture (6. cxd8=N) and a
// castling on each side.
const char* const kGame =
    "[Event \"Test\"]\n[Site \"Here\"]\n[Date \"2026.01.02\"]\n[Round \"1\"]\n[White \"Anna\"]\n"
    "[Black \"Ben\"]\n[Result \"*\"]\n\n"
    "1. e4 Nf6 2. e5 d5 3. exd6 e6 4. dxc7 Be7 5. Nf3 O-O 6. cxd8=N Rxd8 7. Be2 Nc6 8. O-O *\n";
// Black to move at move 8, no castling rights left after both castled, halfmove clock 3 from 7.
// Be2, 7... Nc6 and 8. O-O after the last capture 6... Rxd8.
const char* const kFinalFen = "r1br2k1/pp2bppp/2n1pn2/8/8/5N2/PPPPBPPP/RNBQ1RK1 b - - 3 8";

TEST_F(NotationWindowTest, GameWithEnPassantPromotionAndCastlingIsWrittenAndReadBack) {
  QString error;
  ASSERT_TRUE(window_->loadPgn(write("game.pgn", kGame), error)) << error.toStdString();
  EXPECT_EQ(window_->kind(), ChessWindow::Kind::Study);
  // 8 white plus 7 black plies; rows count from 1, so row 5 is 3. exd6, 10 is 5... O-O, 11 is 6.
  // cxd8=N and 15 is 8. O-O.
  ASSERT_EQ(window_->moveCount(), 15);
  EXPECT_EQ(window_->moveRow(5).toStdString(), "0 e5-d6(e.p.)");  // knightcore's own row
  EXPECT_EQ(window_->sanOf(5).toStdString(), "exd6");
  EXPECT_EQ(window_->sanOf(10).toStdString(), "O-O");
  EXPECT_EQ(window_->sanOf(11).toStdString(), "cxd8=N");
  EXPECT_EQ(window_->sanOf(15).toStdString(), "O-O");
  window_->showPly(15);
  EXPECT_EQ(window_->fenText().toStdString(), kFinalFen);

  const QString saved = dir_.filePath("saved.pgn");
  ASSERT_TRUE(window_->savePgn(saved, error)) << error.toStdString();
  std::ifstream in(saved.toStdString());
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The move text is 78 characters up to "Nc6"; adding " 8." would make 81, so the line breaks
  // there.
  for (const char* expected : {"[Event \"Test\"]\n[Site \"Here\"]\n[Date \"2026.01.02\"]\n[Round \"1\"]\n"
                               "[White \"Anna\"]\n[Black \"Ben\"]\n[Result \"*\"]\n\n",
                               // Lines of at most 80 characters.
                               "1. e4 Nf6 2. e5 d5 3. exd6 e6 4. dxc7 Be7 5. Nf3 O-O 6. cxd8=N Rxd8 7. Be2 Nc6\n8. O-O *\n"})
    EXPECT_NE(text.find(expected), std::string::npos) << text;

  // Read back: the same moves to the same position.
  ASSERT_TRUE(window_->loadPgn(saved, error)) << error.toStdString();
  // Loading the saved file replaces the game read before.
  ASSERT_EQ(window_->moveCount(), 15);
  window_->showPly(15);
  EXPECT_EQ(window_->fenText().toStdString(), kFinalFen);
}

TEST_F(NotationWindowTest, SteppingShowsEarlierPositionsAndPlayResumesAtTheEnd) {
  QString error;
  ASSERT_TRUE(window_->loadPgn(write("game.pgn", kGame), error)) << error.toStdString();
  EXPECT_EQ(window_->shownPly(), 0);  // a loaded game starts at its beginning
  EXPECT_EQ(window_->board()->inputColour(), -1);
  EXPECT_EQ(window_->fenText().toStdString(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  window_->showPly(5);
  // After 3. exd6 the halfmove clock is 0 because of the capture; square 43 is d6 (3 + 8*5).
  EXPECT_EQ(window_->fenText().toStdString(), "rnbqkb1r/ppp1pppp/3P1n2/8/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 3");
  EXPECT_EQ(window_->board()->position()[43], KC_WHITE_PAWN);  // d6, white at the bottom
  EXPECT_EQ(window_->board()->inputColour(), -1);              // no moves in the past

  // At the end the side to move plays on the study board.
  window_->showPly(15);
  // After 8. O-O black is to move, so the board takes black's input.
  EXPECT_EQ(window_->board()->inputColour(), 1);
  // A negative ply is clamped to the start.
  window_->showPly(-3);
  EXPECT_EQ(window_->shownPly(), 0);  // clamped
}

// 2. Ke3 moves the king two squares; in the ambiguous case 3. Nd2 fits both the b1 and f3 knights.
// A missing file is refused too.
TEST_F(NotationWindowTest, BadFilesAreRefusedWithAReason) {
  struct Case {
    const char* name;
    const char* text;
  } cases[] = {
      {"an illegal move", "1. e4 e5 2. Ke3 *"},
      {"an ambiguous move", "1. d4 d5 2. Nf3 Nf6 3. Nd2 *"},
      {"no chess at all", "hello world"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QString error;
    // The same file name is rewritten for each case, the stream truncating the text before.
    EXPECT_FALSE(window_->loadPgn(write("bad.pgn", c.text), error));
    EXPECT_FALSE(error.isEmpty());
  }
  QString error;
  EXPECT_FALSE(window_->loadPgn(dir_.filePath("missing.pgn"), error));
  EXPECT_FALSE(error.isEmpty());
}

}  // namespace
