// Chat faces: 30 expressions on the round yellow face, then 16 small
// objects, all 20 by 20 on the chat background.
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include "assetgen.h"

namespace zanvo::assetgen {
namespace {

// Renders a 20 by 20 chat picture for an index: 0 to 29 pick a row of the expression table, which
// names an eye style, a mouth style, an extra mark and a base face colour, and 30 to 45 pick one
// of the object drawings. ChatFace paints the pale background, then either hands off to drawObject
// or draws the shaded face disc, the left eye, the right eye, the mouth and the extra, in that
// order, so later parts sit on top. The helpers share one QPainter and each sets its own pen and
// brush, because the previous helper leaves its state behind. Arc and chord angles are Qt's
// sixteenths of a degree, counted anticlockwise from three o'clock.
enum Eyes { Dots, Happy, Wink, Closed, Wide, Hearts, Crosses, Shades, Angry, Worried, Spiral, Glasses, Stars, Up, Half };
enum Mouth { Smile, Grin, Frown, Flat, Oh, Tongue, Kiss, Wavy, Laugh, Smirk, Teeth, Zip, Small };
enum Extra { None, Tear, Blush, Sweat, Zzz, Halo, Horns, Question, Note, Bang, JoyTears };

// One table row: the three enum fields choose the cases taken in drawEye, drawMouth and drawExtra,
// and face is the base colour that the radial gradient lightens at the centre and darkens at the
// rim.
struct Expression {
  Eyes eyes;
  Mouth mouth;
  Extra extra;
  QColor face;
};

// Base face colour for most rows; the few rows with their own colour give it inline.
const QColor kYellow = palette::kSkinTone;
// Ink for eyes, brows, mouths and the stroke of most features.
const QColor kInkC{60, 40, 20};

// Indexed directly by the chat face number, so reordering rows changes which picture each number
// produces. For example, row 5 is the worried frowning face with a tear, and rows 7 and 29 are the
// two with an orange-red face.
const Expression kExpressions[30] = {
    {Dots, Smile, None, kYellow},        {Happy, Grin, None, kYellow},       {Wink, Smile, None, kYellow},
    {Dots, Tongue, None, kYellow},       {Worried, Frown, None, kYellow},    {Worried, Frown, Tear, kYellow},
    {Wide, Oh, None, kYellow},           {Angry, Frown, None, {255, 140, 100}}, {Shades, Smirk, None, kYellow},
    {Hearts, Smile, None, kYellow},      {Closed, Laugh, JoyTears, kYellow}, {Dots, Flat, None, kYellow},
    {Dots, Wavy, None, kYellow},         {Closed, Kiss, None, kYellow},      {Happy, Smile, Blush, kYellow},
    {Closed, Small, Zzz, kYellow},       {Spiral, Wavy, None, kYellow},      {Half, Wavy, None, {170, 220, 120}},
    {Angry, Grin, Horns, {190, 120, 230}}, {Happy, Smile, Halo, kYellow},    {Glasses, Teeth, None, kYellow},
    {Dots, Teeth, Sweat, kYellow},       {Up, Smirk, Question, kYellow},     {Stars, Grin, None, kYellow},
    {Crosses, Flat, None, kYellow},      {Dots, Zip, None, kYellow},         {Closed, Small, Note, kYellow},
    {Up, Flat, None, kYellow},           {Worried, Teeth, Blush, kYellow},   {Angry, Oh, Bang, {255, 140, 100}},
};

// Fills a heart whose bottom tip sits 0.9 s below c and whose top notch sits 0.4 s above it, with
// two mirrored cubics bulging out toward 1.4 s on each side. With s = 6 at (10, 10), as the heart
// object uses, the tip is at y 15.4 and the notch at y 7.6. It uses whatever pen and brush the
// caller set.
void heart(QPainter& p, const QPointF& c, double s) {
  QPainterPath h;
  h.moveTo(c.x(), c.y() + s * 0.9);
  h.cubicTo(c.x() - s * 1.4, c.y() - s * 0.1, c.x() - s * 0.6, c.y() - s * 1.2, c.x(), c.y() - s * 0.4);
  h.cubicTo(c.x() + s * 0.6, c.y() - s * 1.2, c.x() + s * 1.4, c.y() - s * 0.1, c.x(), c.y() + s * 0.9);
  p.drawPath(h);
}

// Returns a closed star outline of 2 × points vertices that alternate between the outer and inner
// radius. It starts straight up at -π/2 and steps π/points, so each step is 36 degrees for the
// default five points. The caller fills it with its own brush.
QPainterPath star(const QPointF& c, double outer, double inner, int points = 5) {
  QPainterPath s;
  for (int i = 0; i < points * 2; ++i) {
    double a = -M_PI / 2 + i * M_PI / points;
    double r = (i % 2) ? inner : outer;
    QPointF pt(c.x() + std::cos(a) * r, c.y() + std::sin(a) * r);
    if (i == 0) s.moveTo(pt);
    else s.lineTo(pt);
  }
  s.closeSubpath();
  return s;
}

// Draws one eye centred on c in style e; left says which side of the face it is on, which matters
// only for winks and slanted brows. It starts from an unstroked ink fill, so the plain dot cases
// need no setup, and the other cases reset the pen and brush before drawing.
void drawEye(QPainter& p, Eyes e, const QPointF& c, bool left) {
  const QPen line(kInkC, 1.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(Qt::NoPen);
  p.setBrush(kInkC);
  switch (e) {
    case Dots:
    case Up:
    case Worried:
    case Angry:
      // Up looks upward: a white eyeball with the pupil raised by 1 unit. The other three styles
      // share the plain oval dot.
      if (e == Up) {
        p.setBrush(Qt::white);
        p.setPen(QPen(kInkC, 0.5));
        p.drawEllipse(c, 1.6, 1.9);
        p.setPen(Qt::NoPen);
        p.setBrush(kInkC);
        p.drawEllipse(QPointF(c.x(), c.y() - 1), 0.9, 0.9);
      } else {
        p.drawEllipse(c, 1.1, 1.5);
      }
      if (e == Worried || e == Angry) {
        p.setPen(line);
        // Picks the brow slope from style and side. Angry on the left eye gives dir = 1, which
        // raises the outer end by 0.7 and lowers the end near the nose by 0.7; on the right eye
        // dir = -1 mirrors this. Worried flips both, so its brows rise toward the middle.
        double dir = (e == Angry) == left ? 1 : -1;
        p.drawLine(QPointF(c.x() - 1.6, c.y() - 2.6 - dir * 0.7), QPointF(c.x() + 1.6, c.y() - 2.6 + dir * 0.7));
      }
      break;
    case Happy:
      p.setPen(line);
      p.setBrush(Qt::NoBrush);
      // Spans 20 to 160 degrees, the upper part of the ellipse, which gives an upturned arch.
      p.drawArc(QRectF(c.x() - 1.6, c.y() - 1, 3.2, 3), 20 * 16, 140 * 16);
      break;
    case Wink:
      // Only the left eye stays open; the right one is a short closed line.
      if (left) p.drawEllipse(c, 1.1, 1.5);
      else {
        p.setPen(line);
        p.drawLine(QPointF(c.x() - 1.5, c.y()), QPointF(c.x() + 1.5, c.y()));
      }
      break;
    case Closed:
    case Half:
      p.setPen(line);
      p.setBrush(Qt::NoBrush);
      // Half fills the lower half circle, from 180 degrees on through 360, as a drooping lid.
      // Closed strokes the lower 200 to 340 degree arc instead.
      if (e == Half) {
        p.setBrush(kInkC);
        p.drawChord(QRectF(c.x() - 1.5, c.y() - 1.5, 3, 3), 180 * 16, 180 * 16);
      } else {
        p.drawArc(QRectF(c.x() - 1.6, c.y() - 1.6, 3.2, 3), 200 * 16, 140 * 16);
      }
      break;
    case Wide:
      p.setBrush(Qt::white);
      p.setPen(QPen(kInkC, 0.6));
      p.drawEllipse(c, 1.9, 2.2);
      p.setBrush(kInkC);
      p.setPen(Qt::NoPen);
      p.drawEllipse(c, 0.9, 0.9);
      break;
    case Hearts:
      p.setBrush(palette::kRed);
      heart(p, c, 1.6);
      break;
    case Crosses:
      p.setPen(line);
      p.drawLine(QPointF(c.x() - 1.3, c.y() - 1.3), QPointF(c.x() + 1.3, c.y() + 1.3));
      p.drawLine(QPointF(c.x() + 1.3, c.y() - 1.3), QPointF(c.x() - 1.3, c.y() + 1.3));
      break;
    case Shades:
      // Both lenses are filled ink rounded rectangles; ChatFace draws the bridge between them
      // before the eyes.
      p.drawRoundedRect(QRectF(c.x() - 2.3, c.y() - 1.4, 4.6, 2.9), 1, 1);
      break;
    case Spiral: {
      p.setPen(QPen(kInkC, 0.7));
      p.setBrush(Qt::NoBrush);
      QPainterPath s;
      // Builds 41 points whose angle grows 0.45 radians per step, about 18 radians or close to
      // three turns in all, while the radius grows from 0.1 to 2.1.
      for (int i = 0; i <= 40; ++i) {
        double a = i * 0.45, r = 0.1 + i * 0.05;
        QPointF pt(c.x() + std::cos(a) * r, c.y() + std::sin(a) * r);
        if (i == 0) s.moveTo(pt);
        else s.lineTo(pt);
      }
      p.drawPath(s);
      break;
    }
    case Glasses:
      // The pupil is drawn first, so the translucent white lens (alpha 90) laid over it tints it
      // lighter, and the frame is stroked round the lens.
      p.drawEllipse(c, 0.9, 1.2);
      p.setPen(QPen(kInkC, 0.7));
      p.setBrush(QColor(255, 255, 255, 90));
      p.drawEllipse(c, 2.2, 2.0);
      break;
    case Stars:
      p.setBrush(palette::kOrange);
      // A five-point star of outer radius 2.2 and inner radius 0.9 takes the place of the eye.
      p.drawPath(star(c, 2.2, 0.9));
      break;
  }
}

// Draws the chosen mouth at fixed spots around x = 10, below the eyes at y 8.4. The line pen and
// empty brush are set first because drawEye leaves its own state behind.
void drawMouth(QPainter& p, Mouth m) {
  const QPen line(kInkC, 1.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(line);
  p.setBrush(Qt::NoBrush);
  switch (m) {
    // Smile takes the lower 200 to 340 degree arc of its box. Frown, lower down, takes the upper
    // 30 to 150 degree arc. Smirk uses a shorter lower arc in a box shifted to the right of
    // centre.
    case Smile: p.drawArc(QRectF(6, 8, 8, 6), 200 * 16, 140 * 16); break;
    case Small: p.drawEllipse(QPointF(10, 14), 0.9, 0.9); break;
    case Frown: p.drawArc(QRectF(6.5, 12.6, 7, 5), 30 * 16, 120 * 16); break;
    case Flat: p.drawLine(QPointF(7.2, 13.6), QPointF(12.8, 13.6)); break;
    case Smirk: p.drawArc(QRectF(8.5, 10, 5.5, 4), 220 * 16, 110 * 16); break;
    case Oh:
      p.setBrush(QColor(120, 40, 30));
      p.drawEllipse(QPointF(10, 14), 1.7, 2.1);
      break;
    case Grin:
    case Laugh: {
      QPainterPath g;
      // Laugh opens 0.6 higher than Grin, for a bigger mouth. The path is a straight top edge plus
      // a cubic that sags toward y 17.4. It is filled dark red, then a white teeth strip 1.3 high
      // is laid just under the top edge.
      const double top = m == Laugh ? 11.2 : 11.8;
      g.moveTo(5.8, top);
      g.lineTo(14.2, top);
      g.cubicTo(14, 17.4, 6, 17.4, 5.8, top);
      p.setBrush(QColor(120, 40, 30));
      p.drawPath(g);
      p.setPen(Qt::NoPen);
      p.setBrush(Qt::white);
      p.drawRect(QRectF(6.6, top + 0.4, 6.8, 1.3));
      break;
    }
    case Teeth:
      p.setBrush(Qt::white);
      p.drawRoundedRect(QRectF(6.2, 12, 7.6, 3.2), 1.2, 1.2);
      p.setPen(QPen(kInkC, 0.5));
      // Divider lines fall at x 8.1, 10.0 and 11.9; the next step, 13.8, is not below 13, so three
      // lines split the teeth into four.
      for (double x = 8.1; x < 13; x += 1.9) p.drawLine(QPointF(x, 12), QPointF(x, 15.2));
      p.drawLine(QPointF(6.2, 13.6), QPointF(13.8, 13.6));
      break;
    case Tongue:
      // Tongue reuses the Smile arc and hangs the lower half of a pink ellipse below it.
      p.drawArc(QRectF(6, 8, 8, 6), 200 * 16, 140 * 16);
      p.setPen(QPen(QColor(170, 40, 50), 0.6));
      p.setBrush(QColor(240, 100, 110));
      p.drawChord(QRectF(8.6, 11.6, 3.8, 4.6), 180 * 16, 180 * 16);
      break;
    case Kiss:
      p.setPen(QPen(kInkC, 1.0));
      // A start of 270 with a span of 180 strokes the right half of each small ellipse. The two
      // stacked halves form the puckered lips, and a small heart is drawn to their right.
      p.drawArc(QRectF(9, 11.8, 2.4, 1.8), 270 * 16, 180 * 16);
      p.drawArc(QRectF(9, 13.4, 2.4, 1.8), 270 * 16, 180 * 16);
      p.setPen(Qt::NoPen);
      p.setBrush(palette::kRed);
      heart(p, QPointF(15, 13), 1.1);
      break;
    case Wavy: {
      QPainterPath w;
      w.moveTo(6.6, 14);
      w.cubicTo(8, 12.4, 8.6, 12.4, 10, 14);
      w.cubicTo(11.4, 15.6, 12, 15.6, 13.4, 14);
      p.drawPath(w);
      break;
    }
    case Zip:
      p.drawLine(QPointF(6.4, 13.6), QPointF(13.6, 13.6));
      p.setPen(QPen(kInkC, 0.6));
      // Ticks cross the zip line at x 7.4, 8.7, 10.0, 11.3 and 12.6; the next, 13.9, fails the
      // bound, so there are five.
      for (double x = 7.4; x < 13.4; x += 1.3) p.drawLine(QPointF(x, 12.6), QPointF(x, 14.6));
      break;
  }
}

// Draws the extra mark, which ChatFace calls last so it sits over the face and features. Only the
// pen is reset here; each case other than None sets its own brush or draws its text with the pen.
void drawExtra(QPainter& p, Extra e) {
  p.setPen(Qt::NoPen);
  switch (e) {
    case None: break;
    case Tear:
    case Sweat: {
      p.setBrush(QColor(90, 170, 250));
      QPainterPath d;
      // Tear sits under the left eye and Sweat at the upper right. Both use the same drop shape,
      // pointed 2 above c and rounded 1.6 below it.
      const QPointF c = e == Tear ? QPointF(6.4, 12) : QPointF(16, 5.6);
      d.moveTo(c.x(), c.y() - 2);
      d.cubicTo(c.x() + 1.6, c.y() + 0.2, c.x() + 1.2, c.y() + 1.6, c.x(), c.y() + 1.6);
      d.cubicTo(c.x() - 1.2, c.y() + 1.6, c.x() - 1.6, c.y() + 0.2, c.x(), c.y() - 2);
      p.drawPath(d);
      break;
    }
    case JoyTears:
      p.setBrush(QColor(90, 170, 250));
      // Joy tears are plain ovals at the far left and right edges, level with the lower face.
      p.drawEllipse(QPointF(4.2, 10.6), 1, 1.4);
      p.drawEllipse(QPointF(15.8, 10.6), 1, 1.4);
      break;
    case Blush:
      // Alpha 120 lets the face gradient show through the cheeks.
      p.setBrush(QColor(255, 90, 90, 120));
      p.drawEllipse(QPointF(5.6, 11.6), 1.8, 1.1);
      p.drawEllipse(QPointF(14.4, 11.6), 1.8, 1.1);
      break;
    case Zzz: {
      QFont f(QStringLiteral("DejaVu Sans"));
      f.setBold(true);
      f.setPixelSize(5);
      p.setPen(palette::kAccent);
      p.setFont(f);
      // Two z letters, the smaller one higher and to the right. Text takes its colour from the
      // pen, so the pen, not the brush, sets their colour.
      p.drawText(QPointF(13.4, 5), QStringLiteral("z"));
      f.setPixelSize(4);
      p.setFont(f);
      p.drawText(QPointF(16.2, 3), QStringLiteral("z"));
      break;
    }
    case Halo:
      p.setPen(QPen(palette::kGold.darker(110), 1.2));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QPointF(10, 1.8), 5, 1.3);
      break;
    case Horns:
      p.setBrush(QColor(120, 50, 160));
      // Both horns go into one path built by a lambda that is called at once. Each horn is a
      // closed triangle rising from the upper rim toward a top corner.
      p.drawPath([] {
        QPainterPath h;
        h.moveTo(3.4, 6);
        h.lineTo(2.8, 0.8);
        h.lineTo(6.6, 3.6);
        h.closeSubpath();
        h.moveTo(16.6, 6);
        h.lineTo(17.2, 0.8);
        h.lineTo(13.4, 3.6);
        h.closeSubpath();
        return h;
      }());
      break;
    case Question:
    case Bang:
    case Note: {
      QFont f(QStringLiteral("DejaVu Sans"));
      f.setBold(true);
      f.setPixelSize(8);
      p.setFont(f);
      p.setPen(e == Bang ? palette::kRed : palette::kAccent);
      // All three marks share one 8 pixel bold font and one baseline point at the upper right.
      // Bang is red, the other two use the accent colour, and Note draws a single character given
      // by its code point.
      p.drawText(QPointF(14.4, 6.6), e == Question ? QStringLiteral("?") : e == Bang ? QStringLiteral("!") : QString(QChar(0x266A)));
      break;
    }
  }
}

// Draws object k, 0 to 15, across the 20 by 20 picture; any other k matches no case and leaves
// only the background. Most shapes use the translucent dark edge pen set first, and the rose and
// sun switch back to it after drawing their stem and rays with other pens.
void drawObject(QPainter& p, int k) {
  const QPen edge(QColor(60, 40, 20, 200), 0.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(edge);
  switch (k) {
    case 0:  // heart
      p.setBrush(palette::kRed);
      heart(p, QPointF(10, 10), 6);
      break;
    case 1: {  // broken heart
      p.setBrush(palette::kRed.darker(115));
      heart(p, QPointF(10, 10), 6);
      p.setPen(QPen(palette::kPale, 1.3));
      // A pale zigzag over the darker heart reads as the crack.
      p.drawPolyline(QPolygonF({QPointF(10, 5), QPointF(8.6, 8.6), QPointF(11.2, 11), QPointF(9.4, 15.4)}));
      break;
    }
    case 2:  // rose
      p.setPen(QPen(palette::kGreen.darker(120), 1.2));
      p.drawLine(QPointF(10, 9), QPointF(10, 19));
      p.setBrush(palette::kGreen);
      p.drawEllipse(QPointF(7.6, 14), 2, 1);
      p.setPen(edge);
      p.setBrush(palette::kRed);
      p.drawEllipse(QPointF(10, 6.6), 4.4, 4.2);
      p.setBrush(palette::kRed.darker(125));
      p.drawEllipse(QPointF(10, 6.2), 2, 1.8);
      break;
    case 3:
    case 4: {  // thumbs up / down
      p.save();
      // Thumbs down is the same path turned 180 degrees about the centre: translating and then
      // rotating maps (x, y) to (20 - x, 20 - y). save and restore keep that transform from
      // reaching later drawing.
      if (k == 4) {
        p.translate(20, 20);
        p.rotate(180);
      }
      p.setBrush(palette::kSkinTone);
      QPainterPath t;
      t.moveTo(6.2, 9.2);
      t.lineTo(9.6, 3.2);
      t.cubicTo(11.4, 2.6, 12, 4, 11.4, 5.8);
      t.lineTo(10.8, 8.2);
      t.lineTo(15.6, 8.2);
      t.cubicTo(17, 8.4, 17, 10, 16, 10.6);
      t.cubicTo(17, 11.6, 16.6, 12.6, 15.6, 12.8);
      t.cubicTo(16.4, 13.8, 16, 15, 15, 15);
      t.cubicTo(15.4, 16.4, 14.6, 17, 13.6, 17);
      t.lineTo(6.2, 17);
      t.closeSubpath();
      p.drawPath(t);
      p.setBrush(palette::kAccent);
      p.drawRect(QRectF(2.6, 8.4, 3.6, 9.4));
      p.restore();
      break;
    }
    case 5:
      p.setBrush(palette::kGold);
      p.drawPath(star(QPointF(10, 10.6), 8.6, 3.6));
      break;
    case 6:  // sun
      p.setPen(QPen(palette::kOrange, 1.4, Qt::SolidLine, Qt::RoundCap));
      // Eight rays at 45 degree steps, each running from radius 6.4 to 8.8. The disc of radius 4.8
      // drawn next leaves a gap between itself and the rays.
      for (int i = 0; i < 8; ++i) {
        double a = i * M_PI / 4;
        p.drawLine(QPointF(10 + std::cos(a) * 6.4, 10 + std::sin(a) * 6.4), QPointF(10 + std::cos(a) * 8.8, 10 + std::sin(a) * 8.8));
      }
      p.setPen(edge);
      p.setBrush(palette::kGold);
      p.drawEllipse(QPointF(10, 10), 4.8, 4.8);
      break;
    case 7: {  // moon
      QPainterPath m;
      m.addEllipse(QPointF(10, 10), 7.4, 7.4);
      QPainterPath cut;
      cut.addEllipse(QPointF(13.4, 7.6), 6.4, 6.4);
      p.setBrush(palette::kGold.lighter(115));
      // Subtracting an offset circle from the full disc leaves a crescent.
      p.drawPath(m.subtracted(cut));
      break;
    }
    case 8:  // coffee
      p.setBrush(Qt::white);
      p.drawRoundedRect(QRectF(3.6, 7, 10, 10), 2, 2);
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QPointF(14.6, 11.6), 2.4, 2.4);
      p.setBrush(palette::kWood.darker(140));
      p.drawRect(QRectF(4.6, 7.8, 8, 1.6));
      p.setPen(QPen(palette::kOutline, 0.8));
      p.setBrush(Qt::NoBrush);
      // Two offset half-ellipse arcs, a left half and a right half, form the steam above the cup.
      p.drawArc(QRectF(6, 1.6, 3, 5), 90 * 16, 180 * 16);
      p.drawArc(QRectF(8.6, 1.2, 3, 5), 270 * 16, 180 * 16);
      break;
    case 9:  // cake
      p.setBrush(QColor(250, 200, 210));
      p.drawRect(QRectF(3.4, 10, 13.2, 7.4));
      p.setBrush(Qt::white);
      p.drawRect(QRectF(3.4, 10, 13.2, 2.4));
      p.setBrush(palette::kAccent);
      p.drawRect(QRectF(9.2, 4.6, 1.6, 5.4));
      p.setPen(Qt::NoPen);
      p.setBrush(palette::kOrange);
      p.drawEllipse(QPointF(10, 3.2), 1.1, 1.6);
      break;
    case 10:  // gift
      p.setBrush(palette::kAccent);
      p.drawRect(QRectF(3.6, 8.4, 12.8, 9));
      p.setBrush(palette::kAccent.lighter(120));
      p.drawRect(QRectF(2.8, 6, 14.4, 3));
      p.setBrush(palette::kGold);
      p.drawRect(QRectF(9, 6, 2, 11.4));
      p.drawEllipse(QPointF(8, 4.6), 2.2, 1.4);
      p.drawEllipse(QPointF(12, 4.6), 2.2, 1.4);
      break;
    case 11:  // trophy
      p.setBrush(palette::kGold);
      // The lower half of the chord box forms the cup, and the two open arcs are its handles.
      p.drawChord(QRectF(5, 0.6, 10, 12), 180 * 16, 180 * 16);
      p.setBrush(Qt::NoBrush);
      p.drawArc(QRectF(2.4, 4.2, 4, 4), 90 * 16, 180 * 16);
      p.drawArc(QRectF(13.6, 4.2, 4, 4), 270 * 16, 180 * 16);
      p.setBrush(palette::kGold);
      p.drawRect(QRectF(9, 12.4, 2, 3));
      p.setBrush(palette::kWood);
      p.drawRect(QRectF(6, 15.4, 8, 3));
      break;
    case 12:  // beer
      p.setBrush(palette::kGold);
      p.drawRect(QRectF(4.4, 6, 9, 11.6));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(QRectF(13.4, 8.4, 3, 6), 1.4, 1.4);
      p.setBrush(Qt::white);
      p.drawEllipse(QPointF(6.4, 5.4), 2.4, 2);
      p.drawEllipse(QPointF(9.6, 4.6), 2.6, 2.2);
      p.drawEllipse(QPointF(12, 5.6), 2, 1.8);
      break;
    case 13:  // light bulb
      p.setBrush(palette::kGold.lighter(120));
      p.drawEllipse(QPointF(10, 7.6), 5.4, 5.6);
      p.setBrush(palette::kOutline);
      p.drawRect(QRectF(7.6, 12.8, 4.8, 4));
      p.setPen(QPen(palette::kOrange, 0.8));
      p.drawLine(QPointF(8.6, 10), QPointF(10, 7.2));
      p.drawLine(QPointF(10, 7.2), QPointF(11.4, 10));
      break;
    case 14:  // clock
      p.setBrush(Qt::white);
      p.drawEllipse(QPointF(10, 10), 8, 8);
      p.setPen(QPen(palette::kInk, 1.2, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(10, 10), QPointF(10, 5));
      p.drawLine(QPointF(10, 10), QPointF(13.4, 11.6));
      break;
    case 15:  // bomb
      p.setBrush(QColor(50, 56, 70));
      p.drawEllipse(QPointF(9, 11.6), 6.4, 6.4);
      p.setPen(QPen(palette::kWood, 1.2));
      p.drawLine(QPointF(13, 6.6), QPointF(15.6, 3.4));
      p.setPen(Qt::NoPen);
      p.setBrush(palette::kOrange);
      // A six-point star at the fuse end is the spark, and the translucent white oval is a
      // highlight on the body.
      p.drawPath(star(QPointF(16.4, 2.6), 2.6, 1.1, 6));
      p.setBrush(QColor(255, 255, 255, 120));
      p.drawEllipse(QPointF(6.6, 9.2), 1.6, 1.2);
      break;
  }
}

}  // namespace

// Returns chat picture n, drawn through Supersample at 20 by 20 with factor 5. Any n from 30 up
// selects object n - 30, so 30 is the heart and 45 the bomb; a higher n gives only the background.
QImage ChatFace(int n) {
  return Supersample(20, 20, 5, [n](QPainter& p, double W, double H) {
    p.fillRect(QRectF(0, 0, W, H), palette::kPale);
    if (n >= 30) {
      drawObject(p, n - 30);
      return;
    }
    // n is already below 30 here, so the clamp only moves negative n onto row 0.
    const Expression& e = kExpressions[std::clamp(n, 0, 29)];
    // Centring the gradient at (7, 6), above and left of the face centre, puts the highlight
    // there; it blends to the slightly darker base at radius 12.
    QRadialGradient g(QPointF(7, 6), 12);
    g.setColorAt(0, e.face.lighter(118));
    g.setColorAt(1, e.face.darker(106));
    p.setPen(QPen(QColor(170, 110, 30), 0.8));
    p.setBrush(g);
    p.drawEllipse(QRectF(1, 1, 18, 18));
    // The bridge spans x 7.6 to 12.4 and is drawn before the lenses, which cover its ends.
    if (e.eyes == Shades) {
      p.setPen(QPen(kInkC, 0.8));
      p.drawLine(QPointF(7.6, 8.6), QPointF(12.4, 8.6));
    }
    // The eyes sit 3 units either side of the centre line.
    drawEye(p, e.eyes, QPointF(7, 8.4), true);
    drawEye(p, e.eyes, QPointF(13, 8.4), false);
    drawMouth(p, e.mouth);
    drawExtra(p, e.extra);
  });
}

}  // namespace zanvo::assetgen
