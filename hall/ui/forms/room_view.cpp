/*
 * Draws the whole room into a hidden off-screen picture and copies only the scrolled band into the
 * visible label, so scrolling never repaints tables. The free functions hold the widget-free
 * geometry, which the drawing, the hit test and the screen-reader seat list all share through one
 * RoomGrid. Redraw must run before any hit test: until it sets drawn_ and grid_, HitAt, SeatCount
 * and the accessibility calls report no seats. Mouse events reach the view through its event
 * filter on Image_House, and clicks go through ClickedSeat, which checks premium access and then
 * sits, watches or does nothing.
 */
#include "room_view.h"

#include "room_accessible.h"
#include "views.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "main_window.h"
#include "hall_common.h"
#include "lag_meter.h"
#include "zanvo/core/round_trips.h"
#include "zanvo/core/session_facade.h"
#include "zanvo/ui/local_files.h"

#include "zanvo/platform/paths.h"

namespace zanvo::ui {

// Starts from the application font so the family follows the platform; only the point size is
// fixed.
QFont RoomPictureFont() {
  QFont f = QApplication::font();
  f.setPointSize(kRoomFontSize);
  return f;
}

namespace {

const QColor kBackground(82, 113, 156);
const QColor kBarOutline(121, 147, 183);
const QColor kTournamentText(255, 255, 200);
constexpr int kFontSize = kRoomFontSize;

QFont RoomFont() { return RoomPictureFont(); }

// Writes text with its top-left corner at (x, y), as the room's canvas does.
void TextAt(QPainter& p, int x, int y, const QString& text) {
  // QPainter::drawText takes the baseline as y, so adding the ascent turns the top-left corner
  // into a baseline.
  p.drawText(x, y + p.fontMetrics().ascent(), text);
}

// A player's name field: at most 16 bytes, not always terminated on the wire.
QString NameOf(const PLAYERINFO& pl) {
  return QString::fromLocal8Bit(pl.name, static_cast<qsizetype>(strnlen(pl.name, sizeof pl.name)));
}

// Game names and room codes name folders: the one rule the session core
// applies to the names it accepts.
bool SafeFolderName(const QString& s) { return IsSafeFolderName(s.toLocal8Bit().toStdString()); }

}  // namespace

// ---- geometry ----------------------------------------------------------------------

// Layouts past 6 have no picture: only the background is drawn.
int DrawnSeats(int layout) { return layout >= 1 && layout <= 6 ? SeatsForLayout(layout) : 0; }

// Cells fill row by row: with 2 columns, index 5 lands in column 1 of row 2. An invalid grid (no
// columns) gives the origin rather than dividing by zero.
QPoint RoomGrid::cell(int index) const {
  if (columns <= 0) return {};
  return {left + (index % columns) * cellW, top + (index / columns) * cellH};
}

// Each cell has a 25-pixel margin on every side around the table plus one seat strip per side that
// holds seats.
RoomGrid ComputeRoomGrid(int width, int layout) {
  RoomGrid g;
  g.layout = layout;
  const int m2 = 2 * kCellMargin;
  switch (DrawnSeats(layout)) {
    case 1: g.cellW = m2 + kTableWidth; g.cellH = m2 + kTableHeight + kSeatSize; break;
    case 2: g.cellW = m2 + kTableWidth; g.cellH = m2 + kTableHeight + 2 * kSeatSize; break;
    case 3: g.cellW = m2 + kTableWidth + kSeatSize; g.cellH = m2 + kTableHeight + 2 * kSeatSize; break;
    case 4: g.cellW = m2 + kTableWidth + 2 * kSeatSize; g.cellH = m2 + kTableHeight + 2 * kSeatSize; break;
    default: return g;
  }
  // Worked case, layout with 4 seats and width 500: cellW = 50+80+48 = 178, cellH = 50+60+48 =
  // 158, columns = 2, rows = 40, left = (500-356)/2 = 72, height = 40*158+20 = 6340. A window
  // narrower than one cell still gets one column and is cut on the right.
  g.columns = std::max(1, width / g.cellW);
  g.rows = (kRoomTables + g.columns - 1) / g.columns;
  g.left = Trunc((width - g.columns * g.cellW) / 2.0);
  g.height = g.rows * g.cellH + 20;
  return g;
}

// The cell is found first, then the offset inside it (a, b) is tested against the same seat
// rectangles SeatOffset places, with strict bounds so the seat's border pixels miss.
SeatHit SeatUnder(const RoomGrid& g, int x, int y) {
  SeatHit r;
  if (!g.valid()) return r;
  const int dx = x - g.left, dy = y - g.top;
  // A point on the grid's top or left edge, or past the last column or row, hits nothing.
  if (dx <= 0 || dy <= 0 || dx >= g.columns * g.cellW || dy >= g.rows * g.cellH) return r;
  const int t = dx / g.cellW + (dy / g.cellH) * g.columns;
  // The last row may have cells without a table.
  if (t < 0 || t >= kRoomTables) return r;
  // The bounds hold exact halves: compare doubled values.
  const int a = dx % g.cellW, b = dy % g.cellH;
  const int W = g.cellW, H = g.cellH;
  auto in = [](int v, int lo, int hi) { return lo < v && v < hi; };
  auto in2 = [](int v, int lo2, int hi2) { return lo2 < 2 * v && 2 * v < hi2; };
  int seat = -1;
  switch (DrawnSeats(g.layout)) {
    case 1:
      // The one seat sits below the table: its top is at 85 = 25 margin + 60 table height,
      // matching SeatOffset.
      if (in(a, 25, 49) && in(b, 85, H - 25)) seat = 0;
      break;
    case 2:
      if (in(a, 25, 49) && in(b, 25, 49)) seat = 0;
      else if (in(a, 25, 49) && in(b, H - 49, H - 25)) seat = 1;
      break;
    case 3: {
      // Doubling avoids halving an odd width: with W = 154 (three seats) this is 154 < 2a < 202,
      // i.e. 77 < a < 101, the 24-pixel seat starting at 24 + (154-48)/2 = 77.
      bool midA = in2(a, 48 + (W - 48), 48 + W);
      if (in(a, 25, 49) && in2(b, H - 24, H + 24)) seat = 0;
      else if (midA && in(b, 25, 49)) seat = 1;
      else if (midA && in(b, H - 49, H - 25)) seat = 2;
      break;
    }
    case 4: {
      // The side seats are centred vertically: with H = 158, 134 < 2b < 182 gives 67 < b < 91, the
      // seat at (158-24)/2 = 67.
      bool sideB = in2(b, H - 24, H + 24);
      bool midA = in2(a, W - 24, W + 24);
      if (in(a, 25, 49) && sideB) seat = 0;
      else if (in(a, W - 49, W - 25) && sideB) seat = 1;
      else if (midA && in(b, 25, 49)) seat = 2;
      else if (midA && in(b, H - 49, H - 25)) seat = 3;
      break;
    }
    default: break;
  }
  if (seat < 0) return r;
  r.table = t;
  r.seat = seat;
  return r;
}

// Seat 0 of the three- and four-seat tables is on the left, seat 1 of four is on the right, and
// the last two are top and bottom; any other seat number at a two-seat table is placed at the
// bottom.
QPoint SeatOffset(const RoomGrid& g, int seat) {
  const int W = g.cellW, H = g.cellH;
  switch (DrawnSeats(g.layout)) {
    case 1: return seat == 0 ? QPoint(25, 85) : QPoint();
    case 2: return seat == 0 ? QPoint(25, 25) : QPoint(25, H - 49);
    case 3:
      if (seat == 0) return {25, Trunc((H - 24) / 2.0)};
      return {24 + Trunc((W - 48) / 2.0), seat == 1 ? 25 : H - 49};
    case 4:
      if (seat == 0) return {25, Trunc((H - 24) / 2.0)};
      if (seat == 1) return {W - 49, Trunc((H - 24) / 2.0)};
      return {Trunc((W - 24) / 2.0), seat == 2 ? 25 : H - 49};
    default: return {};
  }
}

QPoint TableOffset(const RoomGrid& g) {
  const int W = g.cellW, H = g.cellH;
  switch (DrawnSeats(g.layout)) {
    case 1: return {25, 25};
    case 2: return {25, 49};
    // For three seats the left seat strip is skipped first, so the table is centred in the
    // remaining width.
    case 3: return {Trunc(24 + (W - 104) / 2.0), Trunc((H - 60) / 2.0)};
    case 4: return {Trunc((W - 80) / 2.0), Trunc((H - 60) / 2.0)};
    default: return {};
  }
}

// Marks sit just inside each seat, towards the table: 53 = 25 + 24 + 4 below a top seat, H - 69
// above a bottom one. One-seat tables get none.
QPoint WaitMarkOffset(const RoomGrid& g, int seat) {
  const int W = g.cellW, H = g.cellH;
  switch (DrawnSeats(g.layout)) {
    case 2: return {Trunc((W - 16) / 2.0), seat == 0 ? 53 : H - 69};
    case 3:
      if (seat == 0) return {49, Trunc((H - 16) / 2.0)};
      return {Trunc(24 + (W - 40) / 2.0), seat == 1 ? 53 : H - 69};
    case 4:
      if (seat == 0) return {49, Trunc((H - 16) / 2.0)};
      if (seat == 1) return {W - 65, Trunc((H - 16) / 2.0)};
      return {Trunc((W - 16) / 2.0), seat == 2 ? 53 : H - 69};
    default: return {};
  }
}

// Ratings at or below 1000 fill nothing. Each started 100 points above 1000 adds one pixel, up to
// 19. Example: 1650 gives f = 7, length 7, light green. 3500 gives f = 26, length 19, yellow, and
// an orange overlay of (26-20)/2 = 3 pixels.
RatingBarFill RatingBarFor(int value, int flag) {
  RatingBarFill r;
  if (value == -1) return r;
  const int v = std::max(value, 1000);
  if (v == 1000) return r;
  const int f = (v - 1000) / 100 + 1;
  const int limited = std::min(f, 20);
  r.length = std::min(limited, 19);
  // Only the lowest band depends on the flag; the upper bands ignore it.
  if (limited < 7)
    r.colour = flag == 1 ? QColor(0, 255, 0) : QColor(150, 150, 255);
  else if (limited < 14)
    r.colour = QColor(150, 255, 0);
  else
    r.colour = QColor(255, 255, 0);
  if (f > 20) r.overlay = std::min((f - 20) / 2, 19);
  return r;
}

// The outline is a 22-by-5 arrow pointing right; the fill is 3 pixels high inside it, and the
// overlay paints over the start of the fill.
void DrawRatingBar(QPainter& p, int bx, int by, int value, int flag) {
  p.save();
  p.setPen(kBarOutline);
  p.setBrush(Qt::NoBrush);
  const QPoint outline[] = {{bx, by}, {bx + 19, by}, {bx + 21, by + 2}, {bx + 19, by + 4}, {bx, by + 4}, {bx, by}};
  p.drawPolyline(outline, 6);
  RatingBarFill fill = RatingBarFor(value, flag);
  if (fill.length > 0) p.fillRect(bx + 1, by + 1, fill.length, 3, fill.colour);
  if (fill.overlay > 0) p.fillRect(bx + 1, by + 1, fill.overlay, 3, QColor(255, 150, 0));
  p.restore();  // background brush, transparent text again
}

// ---- the view --------------------------------------------------------------------------

TRoomView::TRoomView(TForm_DodiZadira& form) : QObject(&form), f_(form) {
  QWidget* panel = f_.Panel_House;
  // The bar is vertical; its range stays empty until Redraw knows the room's height.
  bsSkinScrollBar_HouseH = new QScrollBar(Qt::Vertical, panel);
  bsSkinScrollBar_HouseH->setObjectName("bsSkinScrollBar_HouseH");
  bsSkinScrollBar_HouseH->setRange(0, 0);
  bsSkinScrollBar_HouseH->setSingleStep(20);
  connect(bsSkinScrollBar_HouseH, &QScrollBar::valueChanged, this, &TRoomView::bsSkinScrollBar_HouseHChange);

  f_.Image_House->setObjectName("Image_House");
  f_.Image_House->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Tracking lets mouse moves arrive without a pressed button, which the seat hint and the chair
  // overlay need.
  f_.Image_House->setMouseTracking(true);
  f_.Image_House->installEventFilter(this);
  InstallRoomAccessibility(f_.Image_House, this);

  Image_Housebuf = new QLabel(panel);
  Image_Housebuf->setObjectName("Image_Housebuf");
  Image_Housebuf->hide();

  Image_ChairButton = new QLabel(panel);
  Image_ChairButton->setObjectName("Image_ChairButton");
  Image_ChairButton->resize(kSeatSize, kSeatSize);
  Image_ChairButton->setEnabled(false);
  // The overlay sits over the seat; clicks still belong to the picture.
  Image_ChairButton->setAttribute(Qt::WA_TransparentForMouseEvents);
  Image_ChairButton->hide();

  // The panel is watched for resizes, the picture for the mouse.
  panel->installEventFilter(this);
  LayoutPanel();
}

TRoomView::~TRoomView() = default;

int TRoomView::scrollPosition() const { return bsSkinScrollBar_HouseH->value(); }

void TRoomView::LayoutPanel() {
  QWidget* panel = f_.Panel_House;
  // The scroll bar keeps its natural width at the right edge and the picture takes the rest, never
  // a negative width.
  const int sw = bsSkinScrollBar_HouseH->sizeHint().width();
  bsSkinScrollBar_HouseH->setGeometry(panel->width() - sw, 0, sw, panel->height());
  f_.Image_House->setGeometry(0, 0, std::max(0, panel->width() - sw), panel->height());
  bsSkinScrollBar_HouseH->raise();
  Image_ChairButton->raise();
}

bool TRoomView::eventFilter(QObject* watched, QEvent* e) {
  // A resize changes the column count, so the whole room is drawn again, not just the band.
  if (watched == f_.Panel_House && e->type() == QEvent::Resize) {
    LayoutPanel();
    Redraw();
  } else if (watched == f_.Image_House) {
    if (e->type() == QEvent::MouseMove) {
      Image_HouseMouseMove(static_cast<QMouseEvent*>(e)->position().toPoint());
    } else if (e->type() == QEvent::MouseButtonPress) {
      auto* me = static_cast<QMouseEvent*>(e);
      Image_HouseMouseDown(me->button(), me->position().toPoint(), me->globalPosition().toPoint());
      // Presses are consumed here so the label does nothing further with them.
      return true;
    } else if (e->type() == QEvent::Leave) {
      Image_ChairButton->hide();
    } else if (e->type() == QEvent::Wheel) {
      // The wheel over the picture is handed to the scroll bar, which scrolls by its step of 20
      // and calls back into bsSkinScrollBar_HouseHChange.
      QApplication::sendEvent(bsSkinScrollBar_HouseH, e);
      return true;
    }
  }
  return QObject::eventFilter(watched, e);
}

void TRoomView::LoadRoomPictures() {
  ResetRoomPictures();
  if (!f_.currentRoom) return;
  // The code is a fixed-size field that may fill it without a terminator, so its length is bounded
  // by the field size.
  const QString code = QString::fromLatin1(f_.currentRoom->code,
                                           static_cast<qsizetype>(strnlen(f_.currentRoom->code, sizeof f_.currentRoom->code)));
  // The game name was checked when the room was entered; the code comes from
  // the downloaded catalogue.
  if (code.isEmpty() || !SafeFolderName(code)) return;
  auto picture = [&](const char* file) {
    std::string path = HouseFilePath(f_.gameName.toStdString(), code.toStdString(), file);
    // An empty path yields a null pixmap, which the drawing code replaces with a plain shape.
    return path.empty() ? QPixmap() : LoadPicture(QString::fromStdString(path));
  };
  inGameTable = picture("InGameTable.bmp");
  notInGameTable = picture("NotInGameTable.bmp");
  chair = picture("Chair.bmp");
  chairButton = picture("ChairButton.ico");
  Image_ChairButton->setPixmap(chairButton);
}

void TRoomView::ResetRoomPictures() {
  inGameTable = notInGameTable = chair = chairButton = QPixmap();
  Image_ChairButton->clear();
  Image_ChairButton->hide();
  Image_Housebuf->clear();
  // Dropping the grid and drawn_ makes hit tests and the seat list report nothing until the next
  // Redraw.
  grid_ = RoomGrid();
  drawn_ = false;
}

void TRoomView::Redraw() {
  if (!f_.gameLoaded || !f_.roomDataReady || f_.view != kViewRoom) return;
  // 1.
  const int W = f_.Image_House->width();
  // An invalid grid (a layout that draws nothing) still gives a background picture as tall as the
  // visible area.
  grid_ = ComputeRoomGrid(W, f_.roomLayout);
  const int H = grid_.valid() ? grid_.height : f_.Image_House->height();
  if (W <= 0 || H <= 0) return;
  QPixmap room(W, H);
  room.fill(kBackground);
  // 2.
  if (grid_.valid()) {
    QPainter p(&room);
    p.setFont(RoomFont());
    p.setPen(QApplication::palette().color(QPalette::Base));
    p.setBackgroundMode(Qt::TransparentMode);
    // Tables are numbered from 1 on the picture; DrawTable maps number n to cell n-1.
    for (int n = 1; n <= kRoomTables; ++n) DrawTable(p, n);
  }
  Image_Housebuf->setPixmap(room);
  drawn_ = true;
  // 3.
  const int visible = f_.Image_House->height();
  {
    // Without blocking, changing the range could move the value and run ShowVisibleBand before the
    // explicit call below, showing the band twice.
    QSignalBlocker block(bsSkinScrollBar_HouseH);
    bsSkinScrollBar_HouseH->setPageStep(std::max(1, visible));
    // Setting the range clamps the current position, so a shorter room after a resize never
    // scrolls past its end.
    bsSkinScrollBar_HouseH->setRange(0, std::max(0, H - visible));
  }
  // 4, 5.
  ShowVisibleBand();
}

void TRoomView::ShowVisibleBand() {
  const QPixmap room = Image_Housebuf->pixmap();
  if (!drawn_ || room.isNull()) return;
  const int W = f_.Image_House->width(), visible = f_.Image_House->height();
  if (W <= 0 || visible <= 0) return;
  QPixmap band(W, visible);
  band.fill(kBackground);
  QPainter p(&band);
  // Only the visible slice starting at the scroll position is copied; rows past the picture's end
  // keep the background fill.
  p.drawPixmap(0, 0, room, 0, scrollPosition(), W, visible);
  // The tournament line is written on the band, not on the whole room, so it stays at the top
  // while scrolling.
  if (IsTournamentRoom()) {
    p.setFont(RoomFont());
    p.setPen(kTournamentText);
    p.setBackgroundMode(Qt::TransparentMode);
    TextAt(p, 5, 5, f_.tournamentText.isEmpty() ? f_.tournamentBanner : f_.tournamentText);
  }
  p.end();
  f_.Image_House->setPixmap(band);
}

void TRoomView::bsSkinScrollBar_HouseHChange(int) {
  ShowVisibleBand();
  // The overlay was placed for the old scroll position, so it is hidden until the mouse moves
  // again.
  Image_ChairButton->hide();
}

// ---- drawing -----------------------------------------------------------------------------

void TRoomView::DrawTablePicture(QPainter& p, const QPoint& at, bool inGame) {
  const QPixmap& pic = inGame ? inGameTable : notInGameTable;
  if (!pic.isNull()) {
    p.drawPixmap(at, pic);
    return;
  }
  // A room folder without its pictures still shows where the tables are.
  p.save();
  p.setPen(QColor(60, 80, 110));
  p.setBrush(inGame ? QColor(176, 120, 70) : QColor(140, 170, 205));
  p.drawRoundedRect(QRect(at, QSize(kTableWidth - 1, kTableHeight - 1)), 8, 8);
  p.restore();
}

void TRoomView::DrawChair(QPainter& p, const QPoint& at) {
  if (!chair.isNull()) {
    p.drawPixmap(at, chair);
    return;
  }
  p.save();
  p.setPen(QColor(60, 80, 110));
  p.setBrush(QColor(200, 215, 235));
  p.drawRect(QRect(at + QPoint(3, 3), QSize(kSeatSize - 7, kSeatSize - 7)));
  p.restore();
}

void TRoomView::DrawTable(QPainter& p, int n) {
  const QPoint cell = grid_.cell(n - 1);
  const int x = cell.x(), y = cell.y();
  const int W = grid_.cellW, H = grid_.cellH;
  const int seats = DrawnSeats(grid_.layout);
  const TableInfo table = GetTable(n);

  // The number, with the font size standing in for the text's extent.
  int tx = x, tw = W, ty = y, th = H;
  // At three-seat tables the left 24-pixel strip belongs to seat 0, so the number is centred over
  // the rest of the cell.
  if (seats == 3) {
    tx = x + 24;
    tw = W - 24;
  }
  // At one-seat tables the number is centred on the 60-pixel table area instead of the whole cell,
  // which includes the seat.
  if (seats == 1) {
    ty = y + 25;
    th = 60;
  }
  // The table under the number: the picture first.
  DrawTablePicture(p, cell + TableOffset(grid_), seats == 2 && table.inPlay == 1);
  TextAt(p, Trunc(tx + (tw - kFontSize) / 2.0), Trunc(ty + (th - kFontSize) / 2.0), QString::number(n));

  for (int s = 0; s < seats && s < kTableSlots; ++s) {
    const QPoint seatAt = cell + SeatOffset(grid_, s);
    const int32_t holder = table.holder[s];
    // A holder of -1 marks a free seat; any other value is looked up as a user id.
    if (holder == -1) {
      DrawChair(p, seatAt);
      continue;
    }
    DrawHolder(p, n, s, cell, seatAt, holder);
  }
}

void TRoomView::DrawName(QPainter& p, const QString& name, int x, int top, bool rightAligned) {
  const QFontMetrics fm = p.fontMetrics();
  // Long names wrap after 8 characters onto a second line of at most 16 more; a short name is
  // centred in a 32-pixel band instead.
  const QString first = name.left(8);
  const QString second = name.mid(8, 16);
  // Right alignment is measured on the first line only, and both lines shift by that same amount.
  const int shift = rightAligned ? fm.horizontalAdvance(first) : 0;
  if (second.isEmpty()) {
    TextAt(p, x - shift, top + Trunc((32 - fm.height()) / 2.0), first);
    return;
  }
  TextAt(p, x - shift, top, first);
  TextAt(p, x - shift, top + fm.height() + 1, second);
}

void TRoomView::DrawHolder(QPainter& p, int n, int seat, const QPoint& cell, const QPoint& seatAt, int32_t userId) {
  const PLAYERINFO pl = GetPlayerById(userId);
  const TableInfo table = GetTable(n);
  const int seats = DrawnSeats(grid_.layout);
  // The icon index comes from the player record, so it is checked against the list before use.
  if (pl.shownIcon >= 0 && pl.shownIcon < f_.ImageList_PlayerIcon.size())
    p.drawPixmap(seatAt, f_.ImageList_PlayerIcon[pl.shownIcon]);
  // The lag dot on the picture's corner; the figure is in the seat's hint.
  if (const int lag = GetRoundTrip(userId); lag >= 0) {
    p.save();
    p.setPen(QColor(255, 255, 255));
    p.setBrush(LagColour(lag));
    p.drawEllipse(QRect(seatAt + QPoint(kSeatSize - 8, 0), QSize(7, 7)));
    p.restore();
  }
  const QString name = NameOf(pl);
  // Ratings far outside any real value must not overflow the bar's sums.
  const double rating = std::isfinite(pl.rating) ? std::clamp<double>(pl.rating, -1e6, 1e6) : 0.0;
  const int sx = seatAt.x(), sy = seatAt.y();

  if (seats <= 2) {
    // At one- and two-seat tables the name goes right of the seat, cut to 8 or 9 characters, with
    // the bar 7 pixels above it and coloured by the vip field.
    const QString shown = name.left(seats == 1 ? 8 : 9);
    const int t = Trunc(sy + (24 - p.fontMetrics().height()) / 2.0);
    TextAt(p, sx + 28, t + 2, shown);
    DrawRatingBar(p, sx + 28, t - 5, Trunc(rating), pl.vip);
  } else {
    // (seat, name x, name top, right aligned, bar flag)
    struct Place {
      int dx, dy;
      bool right;
      int flag;
    };
    // Each entry places the name beside its seat away from the table: above seat 0, right of the
    // top seat, left of the bottom seat and, with four seats, below seat 1.
    static const Place three[] = {{24, -24, true, 1}, {24, 0, false, 1}, {0, 0, true, 0}};
    static const Place four[] = {{24, -24, true, 1}, {0, 24, false, 0}, {24, 0, false, 1}, {0, 0, true, 0}};
    const Place& pl4 = seats == 3 ? three[seat] : four[seat];
    DrawName(p, name, sx + pl4.dx, sy + pl4.dy, pl4.right);
    // Here the bar is drawn on the seat itself, from the rating minus 1000: a rating of 2650 draws
    // as 1650, seven pixels, light green.
    DrawRatingBar(p, sx, sy, Trunc(rating - 1000), pl4.flag);
  }

  // The waiting mark; at two-seat tables only while no game runs.
  if (seats == 1 || table.ready[seat] <= 0) return;
  if (seats == 2 && table.inPlay != 0) return;
  const QPixmap& wait = f_.pictures.value("Wait.ico");
  if (!wait.isNull()) p.drawPixmap(cell + WaitMarkOffset(grid_, seat), wait);
}

// ---- mouse -------------------------------------------------------------------------------

SeatHit TRoomView::HitAt(const QPoint& pos) const {
  if (!drawn_) return {};
  // View coordinates become whole-picture coordinates by adding the scroll position; before the
  // first draw nothing is hit.
  return SeatUnder(grid_, pos.x(), pos.y() + scrollPosition());
}

QString SeatHint(const SeatHit& hit) {
  if (!hit.hit()) return QString();
  const int32_t holder = GetSeatHolder(hit.table, hit.seat);
  if (holder < 0) return QString();
  const QString name = NameOf(GetPlayerById(holder));
  // A seat held for a reconnecting player shows the seconds left instead of the round trip.
  if (const int held = GetSeatHoldSecondsLeft(holder); held >= 0)
    return QCoreApplication::translate("zanvo::ui::TRoomView", "%1, reconnecting: %2 s").arg(name).arg(held);
  const int lag = GetRoundTrip(holder);
  return lag < 0 ? name : QCoreApplication::translate("zanvo::ui::TRoomView", "%1, round trip %2").arg(name, LagText(lag));
}

void TRoomView::Image_HouseMouseMove(const QPoint& pos) {
  SeatHit hit = HitAt(pos);
  f_.Image_House->setToolTip(SeatHint(hit));
  if (!hit.hit()) {
    Image_ChairButton->hide();
    return;
  }
  // The seat's corner is turned back into view coordinates, then mapped into the panel, because
  // the overlay is a child of the panel and not of the picture.
  QPoint at = grid_.cell(hit.table) + SeatOffset(grid_, hit.seat) - QPoint(0, scrollPosition());
  Image_ChairButton->move(f_.Image_House->mapTo(f_.Panel_House, at));
  Image_ChairButton->show();
  Image_ChairButton->raise();
}

void TRoomView::Image_HouseMouseDown(Qt::MouseButton button, const QPoint& pos, const QPoint& globalPos) {
  if (button == Qt::LeftButton)
    LeftClick(pos);
  else if (button == Qt::RightButton)
    RightClick(pos, globalPos);
}

int TRoomView::SeatCount() const { return drawn_ && grid_.valid() ? kRoomTables * DrawnSeats(grid_.layout) : 0; }

QString TRoomView::SeatName(int index) const {
  if (index < 0 || index >= SeatCount()) return {};
  // Example with four seats: index 13 is table 3, seat 1, read out as "Table 4, seat 2".
  const int seats = DrawnSeats(grid_.layout), table = index / seats, seat = index % seats;
  int holder = -1;
  try {
    // A seat state of 1 reads as free even if a holder is recorded, matching the right-click menu;
    // a failed lookup also reads as free.
    if (GetSeatState(table, seat) != 1) holder = GetSeatHolder(table, seat);
  } catch (...) {
    holder = -1;
  }
  if (holder < 0) return tr("Table %1, seat %2: free").arg(table + 1).arg(seat + 1);
  return tr("Table %1, seat %2: %3").arg(table + 1).arg(seat + 1).arg(NameOf(GetPlayerById(holder)));
}

QRect TRoomView::SeatRect(int index) const {
  if (index < 0 || index >= SeatCount()) return {};
  const int seats = DrawnSeats(grid_.layout);
  // The rectangle may lie above or below the visible area when the seat is scrolled out of view.
  const QPoint at = grid_.cell(index / seats) + SeatOffset(grid_, index % seats) - QPoint(0, scrollPosition());
  return {at, QSize(kSeatSize, kSeatSize)};
}

void TRoomView::ClickSeat(int index) {
  if (index < 0 || index >= SeatCount()) return;
  const int seats = DrawnSeats(grid_.layout);
  // Keyboard and screen-reader clicks take the same path as a mouse click, without hit testing.
  ClickedSeat(SeatHit{index / seats, index % seats});
}

void TRoomView::LeftClick(const QPoint& pos) {
  SeatHit hit;
  try {
    hit = HitAt(pos);
  } catch (...) {
    // The ErrorBox numbers tell apart the stage that failed: 1 hit testing, 2 reading the seat, 3
    // acting on it.
    ErrorBox(1);
    return;
  }
  ClickedSeat(hit);
}

void TRoomView::ClickedSeat(const SeatHit& hit) {
  if (!hit.hit()) return;
  int code = SEAT_CLICK_NOTHING;
  try {
    code = ClassifySeatClick(hit.table, hit.seat);
  } catch (...) {
    ErrorBox(2);
    return;
  }
  try {
    // Rooms whose version is 0 turn away users without server VIP status, except in tournament
    // rooms; the check comes before any seat action.
    const bool premiumRoom = f_.currentRoom && f_.currentRoom->version == 0.0f;
    if (premiumRoom && GetServerVip() == 0 && !IsTournamentRoom()) {
      HallMessage(&f_, tr("Sorry, Only premium members can play in this room."));
      return;
    }
    switch (code) {
      case SEAT_CLICK_TAKE: SendSit(hit.table, hit.seat); break;
      case SEAT_CLICK_WATCH:
        // Watching needs confirmation; only an answer of 1 goes ahead.
        if (HallMessage(&f_, tr("Watch the game?"), true) == 1) WatchTable(hit.table);
        break;
      case SEAT_CLICK_WATCH_SEATED:
        if (HallMessage(&f_, tr("Watch the game?"), true) == 1) WatchTableSeated(hit.table);
        break;
      default: break;
    }
  } catch (...) {
    ErrorBox(3);
  }
}

void TRoomView::RightClick(const QPoint& pos, const QPoint& globalPos) {
  SeatHit hit;
  try {
    hit = HitAt(pos);
  } catch (...) {
    ErrorBox(1);
    return;
  }
  if (!hit.hit()) return;
  int state = 1, holder = -1;
  try {
    state = GetSeatState(hit.table, hit.seat);
    holder = GetSeatHolder(hit.table, hit.seat);
  } catch (...) {
    ErrorBox(2);
    return;
  }
  try {
    // selectedPlayer is updated on every right click on a seat, even a free one, where it becomes
    // -1.
    selectedPlayer = holder;
    // The menu opens only for a taken seat whose state is not 1, at the cursor's screen position.
    if (state != 1 && holder >= 0) emit playerMenuRequested(holder, globalPos);
  } catch (...) {
    ErrorBox(3);
  }
}

}  // namespace zanvo::ui
