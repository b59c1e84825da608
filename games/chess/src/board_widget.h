#pragma once
// The 8 x 8 board: draws the pieces of a position given by view squares
// (view square 0 at the bottom left, as knightcore hands the board out) and
// turns two clicks - one of the player's pieces, then a target square - or a
// drag of the piece onto its target into a move request. The squares the
// picked-up piece may go to are marked.
//
// Without a mouse: the arrow keys move a visible cursor over the squares,
// Space or Enter presses the square under it (as a click does) and Escape
// puts a picked-up piece down. Screen readers see each square as a button
// of its own ("e2, white pawn") whose press action is that click.
#include <QWidget>

#include <array>
#include <functional>
#include <vector>

namespace zanvo::chessfe {

class BoardWidget : public QWidget {
  Q_OBJECT

 public:
  explicit BoardWidget(QWidget* parent = nullptr);

  // Piece codes by view square (-1 empty, 2 x type + colour).
  void setPosition(const std::array<int, 64>& byView);
  const std::array<int, 64>& position() const { return pieces_; }

  // Own side 1 sees the board turned: the labels run h..a and 8..1.
  void setFlipped(bool flipped);
  // The colour whose pieces may be picked up; -1 takes no input.
  void setInputColour(int colour);
  int inputColour() const { return inputColour_; }
  // Marks of the last move and of a king in check, in view squares (-1 none).
  void setLastMove(int fromView, int toView);
  void setCheckSquare(int view);
  // The computer's suggested move, drawn as an arrow (-1 none).
  void setHint(int fromView, int toView);

  int selected() const { return selected_; }
  void clearSelection();

  // What a click on a view square does: picks up an own piece (or puts the
  // picked-up one down again), or asks to move the picked-up piece there.
  void pressSquare(int view);
  // The keyboard's square (a view square), drawn while the board has focus.
  int cursor() const { return cursor_; }
  void setCursor(int view);
  // A square's spoken name in the viewer's orientation, "e2, white pawn" or
  // "e4" when empty.
  QString squareName(int view) const;
  QString squareLabel(int view) const;  // "e2"

  // The legal targets of the piece on a view square, asked when a piece is
  // picked up; without it nothing is marked.
  void setTargetProvider(std::function<std::vector<int>(int view)> provider) { targetsFor_ = std::move(provider); }
  const std::vector<int>& targets() const { return targets_; }
  bool dragging() const { return dragging_; }

  // Geometry, also used by the tests to click on squares.
  QRect squareRect(int view) const;
  int viewSquareAt(const QPoint& pos) const;

  QSize sizeHint() const override { return {480, 480}; }
  QSize minimumSizeHint() const override { return {240, 240}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override { return w; }

 signals:
  void moveRequested(int fromView, int toView);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void announceFocus();
  QRect boardRect() const;
  int margin() const;
  void drawPiece(QPainter& p, const QRect& r, int code) const;
  void select(int view);

  std::array<int, 64> pieces_;
  bool flipped_ = false;
  int inputColour_ = -1;
  int selected_ = -1;
  int cursor_ = 12;  // e2 from white's side
  int lastFrom_ = -1;
  int lastTo_ = -1;
  int checkSquare_ = -1;
  int hintFrom_ = -1;
  int hintTo_ = -1;
  std::function<std::vector<int>(int)> targetsFor_;
  std::vector<int> targets_;
  // A drag starts when the pressed mouse moves off the picked-up piece.
  QPoint pressPos_;
  int pressed_ = -1;  // the view square pressed, while the button is down
  bool dragging_ = false;
  QPoint dragPos_;
};

}  // namespace zanvo::chessfe
