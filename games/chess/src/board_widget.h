#pragma once
// The 8 x 8 board: draws the pieces of a position given by view squares
// (view square 0 at the bottom left, as knightcore hands the board out) and
// turns two clicks - one of the player's pieces, then a target square - into
// a move request.
#include <QWidget>

#include <array>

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

  int selected() const { return selected_; }
  void clearSelection();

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

 private:
  QRect boardRect() const;
  int margin() const;
  void drawPiece(QPainter& p, const QRect& r, int code) const;

  std::array<int, 64> pieces_;
  bool flipped_ = false;
  int inputColour_ = -1;
  int selected_ = -1;
  int lastFrom_ = -1;
  int lastTo_ = -1;
  int checkSquare_ = -1;
};

}  // namespace zanvo::chessfe
