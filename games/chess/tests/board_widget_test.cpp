// Move input on the board: which clicks make a move request.
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QAccessible>
#include <QAccessibleActionInterface>

#include "board_accessible.h"
#include "board_widget.h"
#include "test_app.h"

namespace {

using zanvo::chessfe::BoardWidget;

// Builds the start position in the widget's codes: -1 for an empty square, even codes for white,
// each black piece one more than the white one, and a1 = 0.
std::array<int, 64> startPosition() {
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

class BoardWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApp();
    owned_ = std::make_unique<BoardWidget>();
    board = owned_.get();
    // Sized and shown, so squareRect gives the positions where clicks and key events land.
    board->resize(400, 400);
    board->setPosition(startPosition());
    board->show();
  }
  // Takes a view square; the board is unflipped here, so view 12 is e2.
  void click(int view) { QTest::mouseClick(board, Qt::LeftButton, Qt::NoModifier, board->squareRect(view).center()); }

  std::unique_ptr<BoardWidget> owned_;
  BoardWidget* board = nullptr;
};

// One click sequence with the expected (from, to) request, or nullopt when no request may be
// emitted.
struct InputCase {
  const char* name;
  int inputColour;
  std::vector<int> clicks;
  std::optional<std::pair<int, int>> expected;
};

TEST_F(BoardWidgetTest, ClicksBecomeMoveRequests) {
  // Squares are unflipped views: 12 is e2, 28 e4, 11 d2, 27 d4 and 52 the black pawn on e7; an
  // input colour of -1 accepts input from neither side.
  const InputCase cases[] = {
      {"own piece then target", 0, {12, 28}, std::make_pair(12, 28)},
      {"empty square first", 0, {28, 36}, std::nullopt},
      {"opponent piece first", 0, {52, 44}, std::nullopt},
      {"another own piece changes the selection", 0, {12, 11, 27}, std::make_pair(11, 27)},
      {"clicking the selected piece puts it down", 0, {12, 12, 28}, std::nullopt},
      {"target with an opponent piece", 0, {12, 52}, std::make_pair(12, 52)},
      {"black picks up black", 1, {52, 36}, std::make_pair(52, 36)},
      {"no input colour", -1, {12, 28}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the selection and sets the colour for each case, so one case's leftover selection
    // cannot change the next.
    board->clearSelection();
    board->setInputColour(c.inputColour);
    // A new spy for each case, so its count covers only that case's clicks.
    QSignalSpy spy(board, &BoardWidget::moveRequested);
    for (int v : c.clicks) click(v);
    if (c.expected) {
      ASSERT_EQ(spy.count(), 1);
      EXPECT_EQ(spy.at(0).at(0).toInt(), c.expected->first);
      EXPECT_EQ(spy.at(0).at(1).toInt(), c.expected->second);
      // A request also drops the selection.
      EXPECT_EQ(board->selected(), -1);
    } else {
      EXPECT_EQ(spy.count(), 0);
    }
  }
}

struct KeyCase {
  const char* name;
  std::vector<Qt::Key> keys;  // from the cursor on e2
  std::optional<std::pair<int, int>> expected;
};

TEST_F(BoardWidgetTest, KeysMoveTheCursorAndPlay) {
  // From e2 (12), six Lefts stop at a2 (8) and one Up reaches a3 (16). Down, then Right twice
  // reaches g1 (6); two Ups and one Right reach h3 (23).
  const KeyCase cases[] = {
      {"space picks up, up twice, space plays", {Qt::Key_Space, Qt::Key_Up, Qt::Key_Up, Qt::Key_Space},
       std::make_pair(12, 28)},
      {"enter does the same", {Qt::Key_Return, Qt::Key_Up, Qt::Key_Return}, std::make_pair(12, 20)},
      {"escape puts the piece down", {Qt::Key_Space, Qt::Key_Escape, Qt::Key_Up, Qt::Key_Space}, std::nullopt},
      {"the cursor stops at the edge",
       {Qt::Key_Left, Qt::Key_Left, Qt::Key_Left, Qt::Key_Left, Qt::Key_Left, Qt::Key_Left, Qt::Key_Space,
        Qt::Key_Up, Qt::Key_Space},
       std::make_pair(8, 16)},
      {"down and right reach the knight", {Qt::Key_Down, Qt::Key_Right, Qt::Key_Right, Qt::Key_Space, Qt::Key_Up,
                                           Qt::Key_Up, Qt::Key_Right, Qt::Key_Space},
       std::make_pair(6, 23)},
  };
  board->setInputColour(0);
  board->setFocus();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    board->clearSelection();
    // Each case starts with the cursor on e2 and nothing picked up.
    board->setCursor(12);
    QSignalSpy spy(board, &BoardWidget::moveRequested);
    for (Qt::Key k : c.keys) QTest::keyClick(board, k);
    if (c.expected) {
      ASSERT_EQ(spy.count(), 1);
      EXPECT_EQ(spy.at(0).at(0).toInt(), c.expected->first);
      EXPECT_EQ(spy.at(0).at(1).toInt(), c.expected->second);
    } else {
      EXPECT_EQ(spy.count(), 0);
    }
  }
}

// What a screen reader finds: 64 named squares in reading order whose press
// action plays like a click, named in the viewer's orientation.
TEST_F(BoardWidgetTest, SquaresAreNamedButtonsThatPress) {
  board->setInputColour(0);
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(board);
  ASSERT_NE(iface, nullptr);
  ASSERT_EQ(iface->childCount(), 64);
  // Children come in reading order, so child 0 is a8 and 63 is h1; BoardAccessibleIndex maps a
  // view square onto that order.
  auto square = [&](int view) { return iface->child(zanvo::chessfe::BoardAccessibleIndex(view)); };
  EXPECT_EQ(iface->child(0)->text(QAccessible::Name), QStringLiteral("a8, black rook"));
  EXPECT_EQ(iface->child(63)->text(QAccessible::Name), QStringLiteral("h1, white rook"));
  EXPECT_EQ(square(12)->text(QAccessible::Name), QStringLiteral("e2, white pawn"));
  EXPECT_EQ(square(28)->text(QAccessible::Name), QStringLiteral("e4"));
  EXPECT_EQ(square(12)->role(), QAccessible::Button);
  EXPECT_EQ(iface->indexOfChild(square(12)), zanvo::chessfe::BoardAccessibleIndex(12));
  EXPECT_EQ(square(12)->parent(), iface);
  // The square's place is where it is drawn: a hit test finds it again.
  EXPECT_EQ(iface->childAt(square(12)->rect().center().x(), square(12)->rect().center().y()), square(12));

  // Pressing squares through the accessible action must give the same request as two clicks.
  QSignalSpy spy(board, &BoardWidget::moveRequested);
  auto press = [&](int view) {
    QAccessibleActionInterface* action = square(view)->actionInterface();
    ASSERT_NE(action, nullptr);
    action->doAction(QAccessibleActionInterface::pressAction());
  };
  press(12);
  EXPECT_TRUE(square(12)->state().selected);
  press(28);
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.at(0).at(0).toInt(), 12);
  EXPECT_EQ(spy.at(0).at(1).toInt(), 28);

  // Flipping changes which board square the same view square names.
  board->setFlipped(true);
  EXPECT_EQ(square(12)->text(QAccessible::Name), QStringLiteral("d7, white pawn"));
  board->setFlipped(false);
  board->setInputColour(-1);
  // Without an input colour, every square reports itself disabled.
  EXPECT_TRUE(square(12)->state().disabled);
}

TEST_F(BoardWidgetTest, SquaresMapBackAndViewSquareZeroIsBottomLeft) {
  for (bool flipped : {false, true}) {
    board->setFlipped(flipped);
    // Every view square's centre maps back to that square in both orientations.
    for (int v = 0; v < 64; ++v) ASSERT_EQ(board->viewSquareAt(board->squareRect(v).center()), v);
    QRect a = board->squareRect(0), h = board->squareRect(63);
    // View square 0 is left of and below view 63 whether the board is flipped or not.
    EXPECT_LT(a.left(), h.left());
    EXPECT_GT(a.top(), h.top());
  }
  EXPECT_EQ(board->viewSquareAt(QPoint(0, 0)), -1);  // the margin is not a square
}

TEST_F(BoardWidgetTest, SelectionIsDroppedWhenThePieceGoes) {
  board->setInputColour(0);
  click(12);
  ASSERT_EQ(board->selected(), 12);
  auto moved = startPosition();
  // The pawn leaves the selected square e2 for e4, so the selection must go.
  moved[12] = -1;
  moved[28] = 0;
  board->setPosition(moved);
  EXPECT_EQ(board->selected(), -1);
}

TEST_F(BoardWidgetTest, DrawsLightAndDarkSquaresAndPieces) {
  QImage image = board->grab().toImage();
  // Reads the pixel at an offset from a square's top-left corner, where no piece is drawn.
  auto colourAt = [&](int view, QPoint offset) { return image.pixelColor(board->squareRect(view).topLeft() + offset); };
  // a1 is dark, b1 light; the corner of a square stays free of the piece.
  EXPECT_NE(colourAt(0, {2, 2}), colourAt(1, {2, 2}));
  // An occupied square shows more than its plain colour at its centre.
  QRect e2 = board->squareRect(12), e4 = board->squareRect(28);
  // Samples a sixth of the square's height below the centre of the occupied square.
  EXPECT_NE(image.pixelColor(e2.center() + QPoint(0, e2.height() / 6)), colourAt(12, {2, 2}));
  EXPECT_EQ(image.pixelColor(e4.center()), colourAt(28, {2, 2}));
}

}  // namespace
