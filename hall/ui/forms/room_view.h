#pragma once
// The room picture on the "Game Room" page: 80 numbered tables in a grid,
// a chair on each free seat, the holder's avatar, name, rating bar and
// waiting mark on each taken one. The whole room is drawn into an
// off-screen picture once per change; scrolling only copies the visible
// band. Clicking a seat sits down or watches, a right click opens the
// player's menu.
#include <QColor>
#include <QFont>
#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QString>

class QLabel;
class QPainter;
class QScrollBar;

namespace zanvo::ui {

class TForm_DodiZadira;

// ---- geometry without widgets -------------------------------------------------

constexpr int kRoomTables = 80;
constexpr int kTableWidth = 80;
constexpr int kTableHeight = 60;
constexpr int kSeatSize = 24;
constexpr int kCellMargin = 25;
constexpr int kRoomTopMargin = 10;
constexpr int kWaitMarkSize = 16;
constexpr int kRoomFontSize = 7;

// The font of everything written on the room picture, the tournament line
// included (its redraw and its timer write it alike).
QFont RoomPictureFont();

// Seats per table the room picture can draw; 0 for any other layout.
int DrawnSeats(int layout);

struct RoomGrid {
  int layout = 0;
  int cellW = 0, cellH = 0;
  int columns = 0, rows = 0;
  int left = 0, top = kRoomTopMargin;
  int height = 0;  // of the whole picture
  bool valid() const { return cellW > 0; }
  // Top-left corner of cell `index` (0..79) in the whole picture.
  QPoint cell(int index) const;
};
// The grid for a picture `width` pixels wide; invalid for a layout that
// draws nothing.
RoomGrid ComputeRoomGrid(int width, int layout);

struct SeatHit {
  int table = -1;  // 0..79
  int seat = -1;
  bool hit() const { return table >= 0 && seat >= 0; }
};
// The seat under (x, y) of the whole picture (the scroll position already
// added to y). A point on a seat's edge line is not on the seat.
SeatHit SeatUnder(const RoomGrid& g, int x, int y);

// Offsets from a cell's top-left corner.
QPoint SeatOffset(const RoomGrid& g, int seat);
QPoint TableOffset(const RoomGrid& g);
QPoint WaitMarkOffset(const RoomGrid& g, int seat);

// What the rating bar fills for a value (-1 for an outline only).
struct RatingBarFill {
  int length = 0;  // 0: outline only
  QColor colour;
  int overlay = 0;  // orange overlay length, 0 for none
};
RatingBarFill RatingBarFor(int value, int flag);
void DrawRatingBar(QPainter& p, int bx, int by, int value, int flag);

// ---- the room view -------------------------------------------------------------

class TRoomView : public QObject {
  Q_OBJECT
 public:
  explicit TRoomView(TForm_DodiZadira& form);
  ~TRoomView() override;

  // Loads the room's table and chair pictures from
  // "Game\<game>\House\<room code>\" (entering the room view).
  void LoadRoomPictures();
  // Forgets the pictures (after login and when the window closes).
  void ResetRoomPictures();

  // Draws the whole room and shows the visible band; only in room view with
  // the room data and the game program ready.
  void Redraw();
  // Copies the visible band and writes the tournament line (scrolling).
  void ShowVisibleBand();

  // Mouse, in Image_House coordinates.
  void Image_HouseMouseMove(const QPoint& pos);
  void Image_HouseMouseDown(Qt::MouseButton button, const QPoint& pos, const QPoint& globalPos);
  void bsSkinScrollBar_HouseHChange(int position);

  const RoomGrid& grid() const { return grid_; }
  int scrollPosition() const;

  // The seats one by one, for screen readers: index = table x seats per
  // table + seat, over the drawn room (0 seats before it is drawn).
  int SeatCount() const;
  QString SeatName(int index) const;  // "Table 3, seat 2: free"
  QRect SeatRect(int index) const;    // in Image_House coordinates
  // What a left click on the seat does.
  void ClickSeat(int index);

  QLabel* Image_Housebuf = nullptr;  // hidden: holds the whole room
  QScrollBar* bsSkinScrollBar_HouseH = nullptr;
  QLabel* Image_ChairButton = nullptr;
  int selectedPlayer = -1;  // the holder of the seat right-clicked last

  // The room pictures (empty when missing; a plain stand-in is drawn).
  QPixmap inGameTable, notInGameTable, chair, chairButton;

 signals:
  // The player information menu for a seat's holder; opened from the room,
  // so without the friend-removal item.
  void playerMenuRequested(int userId, const QPoint& globalPos);

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void LayoutPanel();
  void DrawTable(QPainter& p, int n);
  void DrawTablePicture(QPainter& p, const QPoint& at, bool inGame);
  void DrawChair(QPainter& p, const QPoint& at);
  void DrawHolder(QPainter& p, int n, int seat, const QPoint& cell, const QPoint& seatAt, int32_t userId);
  void DrawName(QPainter& p, const QString& name, int x, int top, bool rightAligned);
  void LeftClick(const QPoint& pos);
  void ClickedSeat(const SeatHit& hit);
  void RightClick(const QPoint& pos, const QPoint& globalPos);
  SeatHit HitAt(const QPoint& pos) const;

  TForm_DodiZadira& f_;
  RoomGrid grid_;
  bool drawn_ = false;
};

}  // namespace zanvo::ui
