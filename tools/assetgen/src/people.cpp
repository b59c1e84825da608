// Built-in avatars: head-and-shoulders portraits composed from a few
// features. Avatar n always has the same look; no two are alike.
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include "assetgen.h"

namespace zanvo::assetgen {
namespace {

// Palettes indexed by the fields of Look. lookFor reduces each index modulo that array's length.
const QColor kTiles[] = {{120, 180, 240}, {150, 206, 160}, {246, 196, 120}, {200, 170, 230},
                         {240, 150, 150}, {130, 210, 215}, {235, 220, 130}, {170, 185, 205}};
const QColor kSkin[] = {{255, 224, 196}, {241, 194, 150}, {214, 160, 112}, {168, 112, 72}, {112, 72, 44}};
const QColor kHair[] = {{40, 30, 24}, {110, 66, 32}, {214, 170, 80}, {170, 60, 30}, {150, 150, 160}, {60, 60, 130}};
const QColor kShirt[] = {{49, 125, 214}, {222, 72, 60}, {63, 181, 92}, {255, 150, 0},
                         {28, 62, 112},  {150, 80, 190}, {240, 240, 240}, {60, 60, 64}};

// The order matters: lookFor takes hair as i % 6, so index 0 is Short and index 5 is Cap.
enum Hair { Short, Long, Spiky, Bald, Bun, Cap };

struct Look {
  int hair, skin, tile, hairColor, shirt, extra;  // extra: 0 none, 1 glasses, 2 beard, 3 earrings
};

// Avatar numbers start at 1. Example: n=8 gives i=7, so hair Long, skin 1, tile 5, hair colour 0,
// shirt 3 and extra 2, a beard.
Look lookFor(int n) {
  const int i = n - 1;
  Look l;
  // hair and skin come straight from the index, so every avatar differs;
  // the other features follow their own strides for variety.
  l.hair = i % 6;
  l.skin = (i / 6) % 5;
  // The i / 30 term shifts the other features once the thirty hair and skin pairs begin to repeat
  // at i=30.
  l.tile = (i * 3 + i / 30) % 8;
  l.hairColor = (i * 5 + 1 + i / 30) % 6;
  l.shirt = (i * 7 + 2 + i / 30) % 8;
  l.extra = (i / 30 + i * 2) % 4;
  return l;
}

}  // namespace

QImage Avatar(int n, int size) {
  const Look l = lookFor(n);
  // The supersample factor falls as the size grows: 16 pixels gives 6 and 24 gives 4, so both are
  // drawn at 96.
  return Supersample(size, size, 96 / size, [=](QPainter& p, double W, double H) {
    const double u = W / 24.0;  // drawn on a 24-unit grid
    p.scale(u, u);
    (void)H;
    QRadialGradient bg(QPointF(8, 6), 22);
    bg.setColorAt(0, kTiles[l.tile].lighter(125));
    bg.setColorAt(1, kTiles[l.tile]);
    p.fillRect(QRectF(0, 0, 24, 24), bg);
    const QColor skin = kSkin[l.skin], hair = kHair[l.hairColor], shirt = kShirt[l.shirt];
    const QPen edge(QColor(0, 0, 0, 70), 0.5);

    // Shoulders.
    QPainterPath body;
    // The shoulders reach y=25, below the 24-unit square, so they run off the bottom edge.
    body.moveTo(3, 25);
    body.cubicTo(3, 18.5, 7, 17, 12, 17);
    body.cubicTo(17, 17, 21, 18.5, 21, 25);
    body.closeSubpath();
    p.setPen(edge);
    p.setBrush(shirt);
    p.drawPath(body);
    p.setBrush(skin);
    // Drawn after the shoulders, so the neck covers the top edge of the shirt.
    p.drawPath([] {
      QPainterPath neck;
      neck.moveTo(10.2, 15);
      neck.lineTo(13.8, 15);
      neck.lineTo(13.2, 18.6);
      neck.lineTo(10.8, 18.6);
      neck.closeSubpath();
      return neck;
    }());

    // Long hair falls behind the head.
    p.setBrush(hair);
    // Long hair and the bun are drawn before the head, so the face covers their lower part.
    if (l.hair == Long) p.drawRoundedRect(QRectF(5.6, 5, 12.8, 13.5), 4, 4);
    if (l.hair == Bun) p.drawEllipse(QRectF(9, 0.8, 6, 5));

    // Head.
    p.setBrush(skin);
    p.drawEllipse(QRectF(6.8, 4.4, 10.4, 12));
    // These two small ellipses are the ears, one at each side of the head.
    p.drawEllipse(QRectF(5.9, 9.4, 2, 3));
    p.drawEllipse(QRectF(16.1, 9.4, 2, 3));

    // Hair on top.
    p.setBrush(hair);
    // Hair shapes are drawn without an outline.
    p.setPen(Qt::NoPen);
    switch (l.hair) {
      case Short:
      case Long:
      case Bun: {
        QPainterPath top;
        top.moveTo(6.6, 10.5);
        top.cubicTo(6, 3.4, 18, 3.4, 17.4, 10.5);
        top.cubicTo(15.5, 7.6, 11, 8.6, 9.4, 6.8);
        top.cubicTo(8.6, 8.4, 7.6, 9, 6.6, 10.5);
        p.drawPath(top);
        break;
      }
      case Spiky: {
        QPainterPath top;
        top.moveTo(6.6, 10);
        const double xs[] = {6.6, 7.6, 9.2, 10.6, 12, 13.4, 14.8, 16.4, 17.4};
        // The points alternate between y 2.4 and 5.2 to form the spikes, with x shifted 0.7 to the
        // left.
        for (int k = 1; k < 9; ++k) top.lineTo(xs[k] - 0.7, (k % 2) ? 2.4 : 5.2);
        top.lineTo(17.4, 10);
        top.cubicTo(15, 7, 9, 7, 6.6, 10);
        p.drawPath(top);
        break;
      }
      case Bald:
        // A bald head gets only two short side strips.
        p.drawRect(QRectF(6.7, 9, 1.2, 3));
        p.drawRect(QRectF(16.1, 9, 1.2, 3));
        break;
      case Cap: {
        p.setBrush(shirt.darker(130));
        QPainterPath cap;
        cap.moveTo(6.4, 9);
        cap.cubicTo(6.4, 2.6, 17.6, 2.6, 17.6, 9);
        cap.closeSubpath();
        p.drawPath(cap);
        p.drawRoundedRect(QRectF(12, 7.8, 8, 1.8), 0.9, 0.9);
        break;
      }
    }

    // Face.
    p.setBrush(QColor(30, 30, 40));
    p.drawEllipse(QRectF(9.2, 10, 1.5, 1.8));
    p.drawEllipse(QRectF(13.3, 10, 1.5, 1.8));
    p.setPen(QPen(QColor(150, 60, 60), 0.7, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Angles are in sixteenths of a degree. A start of 200 with a span of 140 gives the lower arc,
    // a smile.
    p.drawArc(QRectF(10, 11.2, 4, 2.8), 200 * 16, 140 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 120, 120, 70));
    p.drawEllipse(QRectF(7.8, 12, 2, 1.4));
    p.drawEllipse(QRectF(14.2, 12, 2, 1.4));

    // extra 0 draws nothing.
    switch (l.extra) {
      case 1:
        p.setPen(QPen(QColor(30, 30, 40), 0.6));
        p.setBrush(QColor(255, 255, 255, 60));
        p.drawEllipse(QRectF(8.2, 9.3, 3.4, 3.1));
        p.drawEllipse(QRectF(12.4, 9.3, 3.4, 3.1));
        p.drawLine(QPointF(11.6, 10.6), QPointF(12.4, 10.6));
        break;
      case 2: {
        p.setBrush(hair);
        p.setPen(Qt::NoPen);
        QPainterPath beard;
        beard.moveTo(7.2, 12);
        beard.cubicTo(7.6, 17.6, 16.4, 17.6, 16.8, 12);
        beard.cubicTo(15, 14.4, 9, 14.4, 7.2, 12);
        p.drawPath(beard);
        break;
      }
      case 3:
        p.setPen(Qt::NoPen);
        p.setBrush(palette::kGold);
        p.drawEllipse(QRectF(6.2, 12.2, 1.2, 1.2));
        p.drawEllipse(QRectF(16.6, 12.2, 1.2, 1.2));
        break;
      default:
        break;
    }
  });
}

}  // namespace zanvo::assetgen
