/*
 * Paints the board and turns mouse clicks and drags, keys and accessible presses into
 * moveRequested signals. The setters store view-square data and schedule a repaint. select() is
 * the one place in this file that changes the picked-up piece, and it refreshes targets_ from the
 * provider. pressSquare is shared by keyboard, accessibility and mouse clicks on non-own squares.
 * Mouse handling records the pressed square in pressed_ to decide on release whether to put the
 * piece down, and a move past the drag distance turns the press into a drag. All geometry is
 * derived from boardRect on each call, so squareRect and viewSquareAt agree at any widget size.
 */
#include "board_widget.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>

#include "board_accessible.h"

namespace zanvo::chessfe {

namespace {

// The colours with an alpha value are painted over the square colour, so the square still shows
// through.
const QColor kLight(240, 217, 181);
const QColor kDark(181, 136, 99);
const QColor kLastMove(205, 210, 106, 170);
const QColor kSelected(106, 170, 90, 190);
const QColor kCheck(220, 60, 60, 170);
const QColor kHint(40, 110, 200, 170);
const QColor kTarget(20, 85, 30, 110);

// Codes 0..11 are 2 x type + colour for six types and two colours; -1 and anything outside the
// range count as empty.
bool validCode(int code) { return code >= 0 && code <= 11; }

// The solid glyphs (U+265A king .. U+265F pawn) serve both colours: they are
// filled white or black and outlined, which reads better than the hollow
// white set at small sizes.
QChar glyphFor(int type) {
  // Indexed by type in kLetters' order; callers pass code / 2 of a valid code, so type stays
  // within 0..5.
  static const char16_t glyphs[6] = {0x265F, 0x265E, 0x265D, 0x265C, 0x265B, 0x265A};
  return QChar(glyphs[type]);
}

const char* kLetters = "PNBRQK";

// Spoken names by piece code (2 x type + colour, type in kLetters' order).
const char* const kPieceNames[12] = {
    QT_TRANSLATE_NOOP("zanvo::chessfe::BoardWidget", "white pawn"),
    QT_TRANSLATE_NOOP("zanvo::chessfe::BoardWidget", "black pawn"),
    QT_TRANSLATE_NOOP("zanvo::chessfe::BoardWidget", "white knight"),
    QT_TRANSLATE_NOOP("zanvo::chessfe::BoardWidget", "black knight"),
    QT_TRANSLATE_NOOP("zanvo::chessfe::BoardWidget", "white bishop"),
    QT_TRANSLATE_NOOP("zanvo::chessfe::BoardWidget", "black bishop"),
    QT_TRANSLATE_NOOP("zanvo::chessfe::BoardWidget", "white rook"),
    QT_TRANSLATE_NOOP("zanvo::chessfe::BoardWidget", "black rook"),
    QT_TRANSLATE_NOOP("zanvo::chessfe::BoardWidget", "white queen"),
    QT_TRANSLATE_NOOP("zanvo::chessfe::BoardWidget", "black queen"),
    QT_TRANSLATE_NOOP("zanvo::chessfe::BoardWidget", "white king"),
    QT_TRANSLATE_NOOP("zanvo::chessfe::BoardWidget", "black king"),
};

const QColor kCursor(30, 90, 220);

}  // namespace

BoardWidget::BoardWidget(QWidget* parent) : QWidget(parent) {
  // Every square starts empty until setPosition is called.
  pieces_.fill(-1);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setMouseTracking(false);
  setFocusPolicy(Qt::StrongFocus);
  InstallBoardAccessibility();
}

void BoardWidget::setPosition(const std::array<int, 64>& byView) {
  // The old position is kept so that NameChanged events go out only for squares whose code
  // changed.
  const std::array<int, 64> before = pieces_;
  pieces_ = byView;
  if (QAccessible::isActive()) {
    for (int v = 0; v < 64; ++v) {
      if (before[v] == pieces_[v]) continue;
      QAccessibleEvent changed(this, QAccessible::NameChanged);
      // Events address a square by its child index, not its view square.
      changed.setChild(BoardAccessibleIndex(v));
      QAccessible::updateAccessibility(&changed);
    }
  }
  // A selection only survives while the selected piece is still there.
  if (selected_ >= 0 && (!validCode(pieces_[selected_]) || pieces_[selected_] % 2 != inputColour_)) select(-1);
  update();
}

void BoardWidget::select(int view) {
  selected_ = view;
  targets_.clear();
  // Targets are asked for only when a provider is set; otherwise targets_ stays empty.
  if (view >= 0 && targetsFor_) targets_ = targetsFor_(view);
  if (view < 0) {
    // Clearing the press and drag state here means a mouse release after a deselect does nothing.
    dragging_ = false;
    pressed_ = -1;
  }
  update();
}

void BoardWidget::setFlipped(bool flipped) {
  flipped_ = flipped;
  update();
}

void BoardWidget::setInputColour(int colour) {
  inputColour_ = colour;
  // Switching input off also puts down any picked-up piece.
  if (colour < 0) select(-1);
  update();
}

void BoardWidget::setLastMove(int fromView, int toView) {
  lastFrom_ = fromView;
  lastTo_ = toView;
  update();
}

void BoardWidget::setCheckSquare(int view) {
  checkSquare_ = view;
  update();
}

void BoardWidget::setHint(int fromView, int toView) {
  hintFrom_ = fromView;
  hintTo_ = toView;
  update();
}

void BoardWidget::clearSelection() { select(-1); }

QString BoardWidget::squareLabel(int view) const {
  if (view < 0 || view > 63) return {};
  // Unflipped view 12 gives 'a' + 4 and '1' + 1, "e2"; flipped it gives 'h' - 4 and '8' - 1, "d7".
  const QChar file(flipped_ ? 'h' - view % 8 : 'a' + view % 8);
  const QChar rank(flipped_ ? '8' - view / 8 : '1' + view / 8);
  return QString(file) + rank;
}

QString BoardWidget::squareName(int view) const {
  if (view < 0 || view > 63) return {};
  // An empty square is named by its label alone.
  if (!validCode(pieces_[view])) return squareLabel(view);
  //: A square of the board and the piece on it, as in "e2, white pawn".
  return tr("%1, %2").arg(squareLabel(view), tr(kPieceNames[pieces_[view]]));
}

void BoardWidget::pressSquare(int v) {
  // Ignored for squares off the board and while the board takes no input.
  if (v < 0 || v > 63 || inputColour_ < 0) return;
  const int code = pieces_[v];
  // An own piece toggles the selection; any other square, empty or the opponent's, asks to move
  // the picked-up piece there. No legality check is made here.
  if (validCode(code) && code % 2 == inputColour_) {
    select(selected_ == v ? -1 : v);
    return;
  }
  if (selected_ < 0) return;
  const int from = selected_;
  // The selection is cleared before the signal, so handlers see no picked-up piece.
  select(-1);
  emit moveRequested(from, v);
}

void BoardWidget::setCursor(int view) {
  // An unchanged cursor returns early, so no duplicate focus event is sent.
  if (view < 0 || view > 63 || view == cursor_) return;
  cursor_ = view;
  update();
  announceFocus();
}

void BoardWidget::announceFocus() {
  // Focus events are sent only while the board has focus and an assistive tool is active.
  if (!hasFocus() || !QAccessible::isActive()) return;
  QAccessibleEvent focus(this, QAccessible::Focus);
  focus.setChild(BoardAccessibleIndex(cursor_));
  QAccessible::updateAccessibility(&focus);
}

void BoardWidget::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  update();
  announceFocus();
}

void BoardWidget::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
}

bool BoardWidget::event(QEvent* event) {
  // The arrow keys are the window's shortcuts for stepping through the game;
  // while the board has focus they move its cursor instead.
  if (event->type() == QEvent::ShortcutOverride) {
    // Accepting ShortcutOverride makes Qt deliver the unmodified arrows as key presses to the
    // board instead of firing the window's shortcuts.
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() == Qt::NoModifier &&
        (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right || key->key() == Qt::Key_Up ||
         key->key() == Qt::Key_Down)) {
      event->accept();
      return true;
    }
  }
  return QWidget::event(event);
}

void BoardWidget::keyPressEvent(QKeyEvent* event) {
  // Moves clamp at the edges, so Right on file 7 leaves the cursor in place. Up raises the rank
  // because view 0 is at the bottom left.
  const int file = cursor_ % 8, rank = cursor_ / 8;
  switch (event->key()) {
    case Qt::Key_Left: setCursor(rank * 8 + std::max(0, file - 1)); break;
    case Qt::Key_Right: setCursor(rank * 8 + std::min(7, file + 1)); break;
    case Qt::Key_Up: setCursor(std::min(7, rank + 1) * 8 + file); break;
    case Qt::Key_Down: setCursor(std::max(0, rank - 1) * 8 + file); break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter: pressSquare(cursor_); break;
    case Qt::Key_Escape:
      // With nothing picked up, Escape goes to the base class so ancestors can handle it.
      if (selected_ < 0) {
        QWidget::keyPressEvent(event);
        return;
      }
      select(-1);
      break;
    default: QWidget::keyPressEvent(event); return;
  }
  event->accept();
}

// At least 14 pixels, else 1/28 of the shorter side: 560 pixels gives 20.
int BoardWidget::margin() const { return std::max(14, std::min(width(), height()) / 28); }

QRect BoardWidget::boardRect() const {
  int m = margin();
  // At 480 x 480 the margin is 17 and side 446 rounds down to 440, a multiple of 8, so squares are
  // 55 pixels and the board starts at 20, 20.
  int side = std::max(8, std::min(width(), height()) - 2 * m);
  side -= side % 8;
  int x = (width() - side) / 2;
  int y = (height() - side) / 2;
  return {x, y, side, side};
}

QRect BoardWidget::squareRect(int view) const {
  if (view < 0 || view > 63) return {};
  QRect b = boardRect();
  int s = b.width() / 8;
  int file = view % 8;
  int rank = view / 8;
  // Rank 0 is drawn in the bottom row: with the board above, view 12 has its corner at 20 + 4 * 55
  // = 240, 20 + 6 * 55 = 350.
  return {b.left() + file * s, b.top() + (7 - rank) * s, s, s};
}

int BoardWidget::viewSquareAt(const QPoint& pos) const {
  QRect b = boardRect();
  if (!b.contains(pos)) return -1;
  int s = b.width() / 8;
  int file = (pos.x() - b.left()) / s;
  int row = (pos.y() - b.top()) / s;
  // Rows are counted from the top and turned back into a rank on return.
  if (file < 0 || file > 7 || row < 0 || row > 7) return -1;
  return (7 - row) * 8 + file;
}

void BoardWidget::mousePressEvent(QMouseEvent* event) {
  // Other buttons, and any click while input is off, go to the base class.
  if (event->button() != Qt::LeftButton || inputColour_ < 0) {
    QWidget::mousePressEvent(event);
    return;
  }
  int v = viewSquareAt(event->position().toPoint());
  if (v < 0) return;
  setCursor(v);  // the keyboard goes on from the clicked square
  const int code = pieces_[v];
  const bool own = validCode(code) && code % 2 == inputColour_;
  if (own) {
    // Picking up another own piece changes the selection; clicking the
    // selected one again puts it down (unless the press becomes a drag).
    pressPos_ = event->position().toPoint();
    // pressed_ is -1 with no press, v for a press that picked up the piece, and -2 - v for a
    // second press on the already picked-up piece (v = 12 gives -14). Either of the last two lets
    // mouseMoveEvent start a drag.
    pressed_ = v;
    if (selected_ != v) select(v);
    else pressed_ = -2 - v;  // released without a drag: put down
    return;
  }
  // A non-own square acts on press, not on release.
  pressSquare(v);
}

void BoardWidget::mouseMoveEvent(QMouseEvent* event) {
  // A drag needs the button held, a press that landed on an own piece, and a piece still picked
  // up.
  if (!(event->buttons() & Qt::LeftButton) || pressed_ == -1 || selected_ < 0) return;
  const QPoint pos = event->position().toPoint();
  // Movement under the platform's drag distance keeps the press a click.
  if (!dragging_ && (pos - pressPos_).manhattanLength() < QApplication::startDragDistance()) return;
  dragging_ = true;
  dragPos_ = pos;
  update();
}

void BoardWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // The press is taken and reset before acting, so each press is handled once.
  const int pressed = pressed_;
  pressed_ = -1;
  if (dragging_) {
    dragging_ = false;
    const int target = viewSquareAt(event->position().toPoint());
    const int from = selected_;
    // A drop off the board or on the starting square keeps the piece picked up.
    if (target >= 0 && target != from && from >= 0) {
      select(-1);
      emit moveRequested(from, target);
    } else {
      update();  // dropped back: the piece stays picked up
    }
    return;
  }
  // Only a second press on the picked-up piece, released without a drag, puts it down.
  if (pressed <= -2) select(-1);  // a second click on the picked-up piece
}

void BoardWidget::drawPiece(QPainter& p, const QRect& r, int code) const {
  const int type = code / 2;
  const bool white = code % 2 == 0;
  QFont font(QStringLiteral("DejaVu Sans"));
  // The glyph is 4/5 of the square's height, at least 8 pixels.
  font.setPixelSize(std::max(8, r.height() * 4 / 5));
  QFontMetricsF fm(font);
  QColor fill = white ? QColor(250, 250, 246) : QColor(30, 30, 30);
  QColor outline = white ? QColor(40, 40, 40) : QColor(235, 235, 235);
  QPainterPath path;
  // Falls back to the disc when the font has no glyph for this type.
  if (fm.inFont(glyphFor(type))) {
    path.addText(0, 0, font, QString(glyphFor(type)));
    // The glyphs' inner contours overlap; winding keeps them solid.
    path.setFillRule(Qt::WindingFill);
  } else {
    // No chess glyphs in the fonts at hand: a disc with the piece letter.
    QRectF disc(r.adjusted(r.width() / 8, r.height() / 8, -r.width() / 8, -r.height() / 8));
    p.setPen(QPen(outline, 1.5));
    p.setBrush(fill);
    p.drawEllipse(disc);
    QFont letters = font;
    letters.setPixelSize(std::max(6, r.height() / 2));
    letters.setBold(true);
    p.setFont(letters);
    p.setPen(outline);
    p.drawText(disc, Qt::AlignCenter, QString(QChar(kLetters[type])));
    return;
  }
  QRectF bounds = path.boundingRect();
  // addText places the glyph at the origin's baseline, so the path is moved until its bounding box
  // is centred on the square.
  QPointF shift = QRectF(r).center() - bounds.center();
  path.translate(shift);
  // The outline thickens with the square, at least one pixel.
  p.setPen(QPen(outline, std::max(1.0, r.height() / 40.0)));
  p.setBrush(fill);
  p.drawPath(path);
}

void BoardWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), palette().window());
  QRect b = boardRect();
  for (int v = 0; v < 64; ++v) {
    QRect r = squareRect(v);
    // Even rank plus file is dark, so view 0 in the bottom left is dark.
    bool dark = ((v / 8) + (v % 8)) % 2 == 0;
    p.fillRect(r, dark ? kDark : kLight);
    // Overlays are painted in this order, so a check mark covers a selection and a selection
    // covers the last-move mark.
    if (v == lastFrom_ || v == lastTo_) p.fillRect(r, kLastMove);
    if (v == selected_) p.fillRect(r, kSelected);
    if (v == checkSquare_) p.fillRect(r, kCheck);
  }
  // Where the picked-up piece may go: a dot on an empty square, a ring
  // round a piece it takes.
  for (int v : targets_) {
    const QRectF r = squareRect(v);
    p.setPen(Qt::NoPen);
    p.setBrush(kTarget);
    // Two ellipses in one path with the default odd-even fill leave the inner one hollow, giving a
    // ring.
    if (validCode(pieces_[v])) {
      QPainterPath ring;
      ring.addEllipse(r.adjusted(1, 1, -1, -1));
      ring.addEllipse(r.adjusted(r.width() / 9, r.height() / 9, -r.width() / 9, -r.height() / 9));
      p.drawPath(ring);
    } else {
      const qreal d = r.width() / 3.2;
      p.drawEllipse(r.center(), d / 2, d / 2);
    }
  }
  p.setPen(QPen(QColor(60, 40, 20), 2));
  p.setBrush(Qt::NoBrush);
  // The frame is moved one pixel out so it does not overlap the squares.
  p.drawRect(b.adjusted(-1, -1, 0, 0));
  if (hasFocus()) {
    // The keyboard's square: a frame thick enough to see on both colours.
    const QRect r = squareRect(cursor_);
    const int w = std::max(3, r.width() / 14);
    p.setPen(QPen(kCursor, w, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    // Inset by half the pen width so the frame stays inside its square.
    p.drawRect(r.adjusted(w / 2, w / 2, -(w + 1) / 2, -(w + 1) / 2));
  }

  for (int v = 0; v < 64; ++v)
    if (validCode(pieces_[v]) && !(dragging_ && v == selected_)) drawPiece(p, squareRect(v), pieces_[v]);

  if (hintFrom_ >= 0 && hintTo_ >= 0) {
    // An arrow from the piece to its target, over the pieces.
    const QPointF a = QRectF(squareRect(hintFrom_)).center(), c = QRectF(squareRect(hintTo_)).center();
    const qreal unit = squareRect(0).width();
    p.setPen(QPen(kHint, unit / 7, Qt::SolidLine, Qt::RoundCap));
    QLineF line(a, c);
    // The shaft stops a third of a square short so its round cap does not stick out past the arrow
    // head, whose tip is at the target's centre.
    line.setLength(std::max<qreal>(0, line.length() - unit / 3));
    p.drawLine(line);
    QLineF back(c, a);
    QPolygonF head;
    head << c;
    // The two wings point back towards the start at plus and minus 25 degrees, each a little under
    // half a square long.
    for (qreal turn : {25.0, -25.0}) {
      QLineF wing(c, a);
      wing.setAngle(back.angle() + turn);
      wing.setLength(unit / 2.2);
      head << wing.p2();
    }
    p.setPen(Qt::NoPen);
    p.setBrush(kHint);
    p.drawPolygon(head);
  }

  // The dragged piece follows the mouse, over everything else.
  if (dragging_ && selected_ >= 0 && validCode(pieces_[selected_])) {
    QRect r = squareRect(selected_);
    // The dragged piece keeps its square's size, centred on the mouse.
    r.moveCenter(dragPos_);
    drawPiece(p, r, pieces_[selected_]);
  }

  // Coordinates around the board, in the viewer's orientation.
  QFont f = font();
  f.setPixelSize(std::max(9, margin() * 2 / 3));
  p.setFont(f);
  p.setPen(palette().windowText().color());
  const int s = b.width() / 8;
  for (int i = 0; i < 8; ++i) {
    QChar file(flipped_ ? 'h' - i : 'a' + i);
    QChar rank(flipped_ ? '8' - i : '1' + i);
    // File letters sit in the margin below each column; rank i's number sits left of row 7 - i,
    // counted from the top.
    QRect below(b.left() + i * s, b.bottom() + 1, s, margin());
    p.drawText(below, Qt::AlignHCenter | Qt::AlignTop, QString(file));
    QRect left(b.left() - margin(), b.top() + (7 - i) * s, margin() - 2, s);
    p.drawText(left, Qt::AlignRight | Qt::AlignVCenter, QString(rank));
  }
}

}  // namespace zanvo::chessfe
