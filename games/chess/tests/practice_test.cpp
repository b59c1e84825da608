// A practice game through the real libraries: the player's move goes in by
// clicks on the board, knightcore checks and records it, knightmind replies.
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>

#include "accessible_names.h"
#include "board_widget.h"
#include "chess_libraries.h"
#include "chess_window.h"
#include "test_app.h"

namespace {

using namespace zanvo::chessfe;
using Clock = std::chrono::steady_clock;

std::array<int, 64> startView() {
  std::array<int, 64> b;
  b.fill(-1);
  const int back[8] = {6, 2, 4, 8, 10, 4, 2, 6};
  for (int f = 0; f < 8; ++f) {
    b[f] = back[f];
    b[8 + f] = 0;
    b[48 + f] = 1;
    b[56 + f] = back[f] + 1;
  }
  return b;
}

// Square index from "e2".
int sq(const char* name) { return (name[0] - 'a') + 8 * (name[1] - '1'); }

class PracticeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    TestApp();
    // The computer answers from its opening book when one is in the working
    // folder, which keeps the test quick.
    const std::filesystem::path dir = UseOwnWorkingFolder();
#ifdef CHESS_TEST_BOOK
    std::filesystem::copy_file(CHESS_TEST_BOOK, dir / "chess.dat", std::filesystem::copy_options::overwrite_existing);
#endif
    libs_ = new ChessLibraries;
    if (!libs_->load(DefaultLibraryFolders(), error_)) {
      delete libs_;
      libs_ = nullptr;
    }
  }

  void SetUp() override {
    ASSERT_NE(libs_, nullptr) << error_;
    ASSERT_TRUE(libs_->hasAi()) << libs_->aiError();
    window_ = std::make_unique<ChessWindow>(*libs_);
    window_->startStandalone();
    window_->resize(800, 560);
    window_->show();
  }

  void click(int square) {
    // Practice is played from white's side: view squares are board squares.
    BoardWidget* b = window_->board();
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, b->squareRect(square).center());
  }
  void move(const char* from, const char* to) {
    click(sq(from));
    click(sq(to));
  }
  // Waits for the computer's reply: the move count reaching `rows` with the
  // search finished.
  bool waitForRows(int rows) {
    auto end = Clock::now() + std::chrono::seconds(120);
    while (Clock::now() < end) {
      QTest::qWait(20);
      if (window_->moveCount() >= rows && !window_->aiThinking()) return true;
    }
    return false;
  }

  static ChessLibraries* libs_;
  static std::string error_;
  std::unique_ptr<ChessWindow> window_;
};

ChessLibraries* PracticeTest::libs_ = nullptr;
std::string PracticeTest::error_;

TEST_F(PracticeTest, EveryControlHasAnAccessibleName) {
  const QStringList unnamed = zanvo::test::UnnamedControls(window_.get());
  EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(QStringLiteral(", ")).toStdString();
}

TEST_F(PracticeTest, PlayerMoveIsRecordedAndTheComputerReplies) {
  ASSERT_TRUE(window_->gameRunning());
  EXPECT_EQ(window_->board()->inputColour(), 0);
  move("e2", "e4");
  EXPECT_EQ(window_->moveRow(1).toStdString(), "0 e2-e4      ");
  EXPECT_EQ(window_->board()->position()[sq("e4")], 0);
  EXPECT_EQ(window_->board()->position()[sq("e2")], -1);

  ASSERT_TRUE(waitForRows(2)) << window_->statusText().toStdString();
  EXPECT_EQ(window_->moveCount(), 2);
  EXPECT_EQ(window_->moveRow(2).at(0), QChar('1'));
  // Black has moved one of its pieces; white may move again.
  auto now = window_->board()->position();
  auto start = startView();
  int changed = 0;
  for (int s = 32; s < 64; ++s) changed += now[s] != start[s] ? 1 : 0;
  EXPECT_GE(changed, 2);
  EXPECT_EQ(window_->board()->inputColour(), 0);
  EXPECT_TRUE(window_->gameRunning());
}

TEST_F(PracticeTest, IllegalMovesAreRefused) {
  struct Case {
    const char* from;
    const char* to;
  } cases[] = {{"e2", "e5"}, {"g1", "g3"}, {"a1", "a3"}, {"e1", "e2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from) + "-" + c.to);
    move(c.from, c.to);
    EXPECT_EQ(window_->moveCount(), 0);
    EXPECT_FALSE(window_->statusText().isEmpty());
    EXPECT_EQ(window_->board()->position(), startView());
  }
  // Black's pieces cannot be picked up by the player.
  move("e7", "e5");
  EXPECT_EQ(window_->moveCount(), 0);
}

TEST_F(PracticeTest, TakeBackReturnsToTheStartAndTheComputerStaysInStep) {
  move("d2", "d4");
  ASSERT_TRUE(waitForRows(2));
  ASSERT_TRUE(window_->takeBackButton()->isEnabled());
  window_->takeBackButton()->click();
  EXPECT_EQ(window_->moveCount(), 0);
  EXPECT_EQ(window_->board()->position(), startView());

  // The computer took its reply back too: a new move gets a legal answer.
  move("e2", "e4");
  ASSERT_TRUE(waitForRows(2));
  EXPECT_EQ(window_->moveRow(1).toStdString(), "0 e2-e4      ");
  EXPECT_EQ(window_->moveRow(2).at(0), QChar('1'));
  EXPECT_TRUE(window_->gameRunning());
}

TEST_F(PracticeTest, ResignEndsTheGameAndNewGameStartsAgain) {
  move("e2", "e4");
  ASSERT_TRUE(waitForRows(2));
  window_->resignButton()->click();
  EXPECT_FALSE(window_->gameRunning());
  EXPECT_EQ(window_->board()->inputColour(), -1);
  window_->newGameButton()->click();
  EXPECT_TRUE(window_->gameRunning());
  EXPECT_EQ(window_->moveCount(), 0);
  EXPECT_EQ(window_->board()->position(), startView());
}

TEST_F(PracticeTest, PlayingBlackTheComputerOpensAndTheBoardIsTurned) {
  window_->setPracticeSide(ChessWindow::PlayBlack);
  window_->setPracticeLevel(1);  // quick answers: no book for the computer as white
  window_->newGameButton()->click();
  ASSERT_TRUE(waitForRows(1)) << window_->statusText().toStdString();
  EXPECT_EQ(window_->ownSide(), 1);
  EXPECT_EQ(window_->moveRow(1).at(0), QChar('0'));  // white's move, the computer's
  EXPECT_EQ(window_->board()->inputColour(), 1);
  // Black sits at the bottom: the black king's square e8 is shown at the
  // bottom, where view square 3 (e8 turned) lies.
  EXPECT_EQ(window_->board()->position()[63 - sq("e8")], KC_BLACK_KING);

  // A black move by clicks on the turned board, and the computer answers.
  BoardWidget* b = window_->board();
  QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, b->squareRect(63 - sq("g8")).center());
  QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, b->squareRect(63 - sq("f6")).center());
  ASSERT_EQ(window_->moveCount(), 2) << window_->statusText().toStdString();
  EXPECT_EQ(window_->moveRow(2).toStdString(), "1Ng8-f6      ");
  ASSERT_TRUE(waitForRows(3));
  EXPECT_EQ(window_->moveRow(3).at(0), QChar('0'));

  // Taking back returns to after the computer's opening move.
  window_->takeBackButton()->click();
  EXPECT_EQ(window_->moveCount(), 1);
  window_->setPracticeSide(ChessWindow::PlayWhite);
  window_->setPracticeLevel(5);
}

TEST_F(PracticeTest, HintShowsAMoveThatCanBePlayed) {
  move("e2", "e4");
  ASSERT_TRUE(waitForRows(2));
  ASSERT_TRUE(window_->hintButton()->isEnabled());
  window_->hintButton()->click();
  auto end = Clock::now() + std::chrono::seconds(60);
  while (Clock::now() < end && (window_->hintThinking() || window_->hintFrom() < 0)) QTest::qWait(20);
  ASSERT_GE(window_->hintFrom(), 0) << window_->statusText().toStdString();
  const int from = window_->hintFrom(), to = window_->hintTo();
  EXPECT_EQ(window_->board()->position()[from] % 2, 0);  // one of white's pieces
  click(from);
  click(to);
  EXPECT_EQ(window_->moveCount(), 3) << window_->statusText().toStdString();
  EXPECT_EQ(window_->hintFrom(), -1);  // the hint goes with the move
}

TEST_F(PracticeTest, LevelAndSideAreKeptForTheNextProgramStart) {
  EXPECT_EQ(window_->practiceLevel(), 5);  // full strength unless chosen
  window_->setPracticeLevel(2);
  window_->setPracticeSide(ChessWindow::PlayRandom);
  window_.reset();
  auto again = std::make_unique<ChessWindow>(*libs_);
  EXPECT_EQ(again->practiceLevel(), 2);
  EXPECT_EQ(again->practiceSide(), ChessWindow::PlayRandom);
  again->setPracticeLevel(5);
  again->setPracticeSide(ChessWindow::PlayWhite);
}

// With ZANVO_CHESS_SCREENSHOT naming a file, the board after a short opening
// is saved there: a picked-up piece with its targets, the hint arrow and the
// captured-material strip (games/chess/docs/chess.png is made this way).
TEST_F(PracticeTest, ScreenshotOfTheBoard) {
  const QString path = qEnvironmentVariable("ZANVO_CHESS_SCREENSHOT");
  if (path.isEmpty()) GTEST_SKIP() << "ZANVO_CHESS_SCREENSHOT names no file";
  window_->resize(900, 600);
  for (auto [from, to] : {std::pair{"e2", "e4"}, {"g1", "f3"}, {"f1", "c4"}}) {
    move(from, to);
    ASSERT_TRUE(waitForRows(window_->moveCount() + 1));
    if (!window_->gameRunning()) break;
  }
  window_->hintButton()->click();
  auto end = Clock::now() + std::chrono::seconds(60);
  while (Clock::now() < end && window_->hintThinking()) QTest::qWait(20);
  click(sq("d2"));  // picked up: its targets are marked
  QTest::qWait(50);
  ASSERT_TRUE(window_->grab().save(path));
}

}  // namespace
