// Room pictures: tables (80 by 60) and chairs (24 by 24) on the room
// background. Chess rooms get a board table; other games a felt table.
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include "assetgen.h"

namespace zanvo::assetgen {
namespace {

// The name is lowercased before the search, so "Chess" and "CHESS" match, and so does any name
// containing the word; an empty name never matches. The cast to unsigned char keeps bytes above
// 127 valid input for tolower.
bool isChess(const std::string& game) {
  std::string g;
  for (char c : game) g.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  return g.find("chess") != std::string::npos;
}

// Draws a translucent dark copy of the shape, 2 right and 3 down; callers then draw the shape
// itself over it, so the shadow shows only along the lower and right edges. Pen and brush are left
// changed, so callers set both again.
void shadow(QPainter& p, const QRectF& r, double radius) {
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 60));
  p.drawRoundedRect(r.translated(2, 3), radius, radius);
}

}  // namespace

QImage TablePicture(const std::string& game, bool inGame) {
  const bool chess = isChess(game);
  return Supersample(80, 60, 4, [=](QPainter& p, double W, double H) {
    // Layers go in order: background, optional glow, table, then pieces or cards, each covering
    // the one before.
    p.fillRect(QRectF(0, 0, W, H), palette::kRoom);
    if (inGame) {
      // A soft glow marks a table where a game runs.
      QRadialGradient glow(QPointF(W / 2, H / 2), W * 0.55);
      // Amber at alpha 150 in the centre fades to fully transparent at 0.55 W from the centre.
      glow.setColorAt(0, QColor(255, 220, 120, 150));
      glow.setColorAt(1, QColor(255, 220, 120, 0));
      p.fillRect(QRectF(0, 0, W, H), glow);
    }
    if (chess) {
      // Insetting the 52-wide top by 6 on each side leaves a 40-wide board, so each of the 8
      // squares is 40 / 8 = 5 wide.
      const QRectF top(14, 4, 52, 52);
      shadow(p, top, 5);
      QLinearGradient wood(0, top.top(), 0, top.bottom());
      wood.setColorAt(0, palette::kWood.lighter(115));
      wood.setColorAt(1, palette::kWood.darker(115));
      p.setPen(QPen(palette::kWood.darker(160), 1));
      p.setBrush(wood);
      p.drawRoundedRect(top, 5, 5);
      const QRectF board = top.adjusted(6, 6, -6, -6);
      const double sq = board.width() / 8;
      // An odd r + c picks the green, so the top-left square (0, 0) is the light one.
      for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
          p.fillRect(QRectF(board.left() + c * sq, board.top() + r * sq, sq, sq),
                     (r + c) % 2 ? QColor(118, 150, 86) : QColor(238, 238, 210));
      p.setPen(QPen(palette::kWood.darker(170), 0.6));
      p.setBrush(Qt::NoBrush);
      p.drawRect(board);
      if (inGame) {
        // A game in progress: pieces on the board.
        p.setPen(QPen(QColor(0, 0, 0, 120), 0.5));
        // Each entry is {row, column, dark}; {0, 4, 1}, for example, is a dark disc centred at 4.5
        // sq right and 0.5 sq down from the board's corner, with radius 0.34 sq.
        const int pieces[][3] = {{0, 4, 1}, {1, 3, 1}, {1, 5, 1}, {2, 2, 1}, {3, 4, 1}, {4, 3, 0},
                                 {5, 5, 0}, {6, 1, 0}, {6, 6, 0}, {7, 4, 0}, {5, 2, 0}, {2, 6, 1}};
        for (const auto& pc : pieces) {
          p.setBrush(pc[2] ? QColor(40, 40, 46) : QColor(250, 250, 250));
          p.drawEllipse(QPointF(board.left() + (pc[1] + 0.5) * sq, board.top() + (pc[0] + 0.5) * sq), sq * 0.34, sq * 0.34);
        }
      }
    } else {
      // A radius of 24 on a rim 48 high makes its ends fully round. The felt inset by 5 uses a
      // radius of 19, so its curve keeps an even distance from the rim.
      const QRectF top(8, 6, 64, 48);
      shadow(p, top, 24);
      p.setPen(QPen(palette::kWood.darker(160), 1));
      p.setBrush(palette::kWood);
      p.drawRoundedRect(top, 24, 24);
      // The felt's light centre sits 8 up and left of the table's centre.
      QRadialGradient felt(top.center() - QPointF(8, 8), 40);
      felt.setColorAt(0, palette::kFelt.lighter(130));
      felt.setColorAt(1, palette::kFelt);
      p.setBrush(felt);
      p.setPen(QPen(palette::kFelt.darker(140), 0.8));
      p.drawRoundedRect(top.adjusted(5, 5, -5, -5), 19, 19);
      if (inGame) {
        // Three cards sit at x offsets -8, 0 and +8 and angles -14, 0 and +14 degrees, around a
        // point 2 below the centre. save and restore undo each card's translate and rotate, and
        // only the middle card (i == 1) gets the red pip.
        for (int i = 0; i < 3; ++i) {
          p.save();
          p.translate(W / 2 + (i - 1) * 8, H / 2 + 2);
          p.rotate((i - 1) * 14);
          p.setPen(QPen(QColor(0, 0, 0, 110), 0.6));
          p.setBrush(Qt::white);
          p.drawRoundedRect(QRectF(-5, -7.5, 10, 15), 1.5, 1.5);
          p.setPen(Qt::NoPen);
          p.setBrush(i == 1 ? palette::kRed : palette::kInk);
          p.drawEllipse(QPointF(0, 0), 2, 2);
          p.restore();
        }
      }
    }
  });
}

QImage ChairPicture() {
  return Supersample(24, 24, 4, [](QPainter& p, double W, double H) {
    p.fillRect(QRectF(0, 0, W, H), palette::kRoom);
    // The seat, then the darker backrest across its top, then the red cushion are drawn in that
    // order, each covering the one before.
    shadow(p, QRectF(4, 5, 16, 15), 4);
    QLinearGradient seat(0, 4, 0, 22);
    seat.setColorAt(0, palette::kWood.lighter(125));
    seat.setColorAt(1, palette::kWood.darker(110));
    p.setPen(QPen(palette::kWood.darker(170), 0.8));
    p.setBrush(seat);
    p.drawRoundedRect(QRectF(4, 7, 16, 14), 3.5, 3.5);
    p.setBrush(palette::kWood.darker(125));
    p.drawRoundedRect(QRectF(3, 2.5, 18, 5), 2.5, 2.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(180, 60, 50));
    p.drawRoundedRect(QRectF(6.5, 9.5, 11, 9), 2.5, 2.5);
  });
}

// Unlike the other pictures, this one fills no room background. It draws only a gold outline with
// a faint white wash, plus the arrow, and passes true as Supersample's extra argument.
QImage ChairOverlay() {
  return Supersample(24, 24, 4, [](QPainter& p, double W, double H) {
    p.setPen(QPen(palette::kGold, 1.6));
    p.setBrush(QColor(255, 255, 255, 70));
    p.drawRoundedRect(QRectF(1, 1, W - 2, H - 2), 5, 5);
    // A small "sit here" arrow.
    QPainterPath a;
    // The shaft is 8 wide, from y 7 to 12. The head then widens to 14 and meets at a point at y
    // 19, symmetric about W / 2.
    a.moveTo(W / 2 - 4, 7);
    a.lineTo(W / 2 + 4, 7);
    a.lineTo(W / 2 + 4, 12);
    a.lineTo(W / 2 + 7, 12);
    a.lineTo(W / 2, 19);
    a.lineTo(W / 2 - 7, 12);
    a.lineTo(W / 2 - 4, 12);
    a.closeSubpath();
    p.setPen(QPen(palette::kNavy, 0.8));
    p.setBrush(palette::kGold);
    p.drawPath(a);
  }, true);
}

}  // namespace zanvo::assetgen
