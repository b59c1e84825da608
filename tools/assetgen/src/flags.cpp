// Country flags: simple designs from one set of flag colours. Each country
// index gets its own (pattern, colours) pair; index 0 ("Unknown") is a grey
// flag with a question mark.
#include <QPainter>
#include <QPainterPath>
#include <set>
#include <utility>

#include "assetgen.h"

namespace zanvo::assetgen {
namespace {

// Paints a 20 by 14 flag for a country index from a table of designs, each a pattern plus three
// indices into the nine colours here. The table is built once, on first use. Index 0 is a grey
// question-mark flag, and each later index takes the next pattern in turn with a colour triple
// chosen so that adjacent colours differ enough in brightness and no pattern repeats the colours
// it actually shows. CountryFlag clamps the index, copies its design into the drawing lambda and
// finishes every flag with a faint frame.
const QColor kFlagColors[] = {
    {206, 43, 55},   // red
    {255, 255, 255}, // white
    {0, 56, 147},    // blue
    {0, 133, 66},    // green
    {252, 209, 22},  // yellow
    {30, 30, 30},    // black
    {92, 170, 226},  // sky
    {240, 130, 30},  // orange
    {128, 24, 48},   // maroon
};
constexpr int kNumColors = sizeof(kFlagColors) / sizeof(kFlagColors[0]);

// kPatternCount stays last so that it equals the number of patterns, 16, which buildDesigns cycles
// through.
enum Pattern {
  HBands2, HBands3, VBands3, NordicCross, Disc, Diagonal, Canton, HoistTriangle,
  Saltire, CentreCross, HBandsDisc, VBandsStar, Border, Chevron, StarField, HBandsWide,
  kPatternCount
};

// Weighted brightness from 0 to 255. Red here gives about 93.1, blue 49.6 and green 85.6, so red
// and blue (43.5 apart) contrast, while red and green (7.5 apart) do not.
double lum(const QColor& c) { return 0.299 * c.red() + 0.587 * c.green() + 0.114 * c.blue(); }

// Neighbouring colours must be told apart on a 20 by 14 picture.
bool contrasts(int a, int b) { return a != b && std::abs(lum(kFlagColors[a]) - lum(kFlagColors[b])) > 40; }

// pattern is -1 for the unknown flag and otherwise a Pattern value; c holds indices into
// kFlagColors for the first, second and third colour.
struct Design {
  int pattern;
  int c[3];
};

std::vector<Design> buildDesigns() {
  // All colour triples whose neighbours contrast, in a fixed order.
  std::vector<std::array<int, 3>> triples;
  for (int a = 0; a < kNumColors; ++a)
    for (int b = 0; b < kNumColors; ++b)
      for (int c = 0; c < kNumColors; ++c)
        if (contrasts(a, b) && contrasts(b, c) && a != c) triples.push_back({a, b, c});
  // Slot 0 is the unknown flag; the loop appends one design for each index from 1 on.
  std::vector<Design> out(1, Design{-1, {0, 0, 0}});
  std::set<std::pair<int, std::array<int, 3>>> used;
  const size_t n = triples.size();
  for (int i = 1; i < kCountryCount; ++i) {
    // Countries 1 to 16 get patterns 0 to 15 in order, and country 17 starts over at HBands2.
    const int pattern = (i - 1) % kPatternCount;
    // Two-colour patterns only look at the first two colours; make the key
    // reflect what is drawn so that no two flags look the same.
    const bool twoColours = pattern == HBands2 || pattern == Disc || pattern == Diagonal || pattern == NordicCross ||
                            pattern == Saltire || pattern == CentreCross || pattern == Border || pattern == StarField;
    // The starting point is scattered by index and pattern. From there the loop walks forward,
    // wrapping to 0, until it finds a (pattern, shown colours) key not yet taken; for country 1 it
    // starts at 97 modulo the triple count.
    size_t k = (static_cast<size_t>(i) * 97 + pattern * 31) % n;
    for (;; k = (k + 1) % n) {
      auto t = triples[k];
      if (twoColours) t[2] = -1;
      if (used.insert({pattern, t}).second) break;
    }
    // Stores the full triple even for two-colour patterns; only the key drops the third colour.
    out.push_back(Design{pattern, {triples[k][0], triples[k][1], triples[k][2]}});
  }
  return out;
}

const std::vector<Design>& designs() {
  // Built on the first call and then reused, so each index keeps the same design for the life of
  // the process.
  static const std::vector<Design> d = buildDesigns();
  return d;
}

// A five-point star starting at the top, with an inner radius of 0.42 r.
QPainterPath starPath(const QPointF& c, double r) {
  QPainterPath s;
  for (int i = 0; i < 10; ++i) {
    double a = -M_PI / 2 + i * M_PI / 5;
    double rr = (i % 2) ? r * 0.42 : r;
    QPointF pt(c.x() + std::cos(a) * rr, c.y() + std::sin(a) * rr);
    if (i == 0) s.moveTo(pt);
    else s.lineTo(pt);
  }
  s.closeSubpath();
  return s;
}

}  // namespace

QImage CountryFlag(int n) {
  // Out-of-range indices move to the nearest valid one, so a negative index shows the unknown
  // flag.
  n = std::clamp(n, 0, kCountryCount - 1);
  const Design d = designs()[n];
  return Supersample(20, 14, 4, [d](QPainter& p, double W, double H) {
    p.setPen(Qt::NoPen);
    if (d.pattern < 0) {
      p.fillRect(QRectF(0, 0, W, H), QColor(178, 186, 198));
      QFont f(QStringLiteral("DejaVu Sans"));
      f.setBold(true);
      f.setPixelSize(11);
      QPainterPath t;
      // addText puts the baseline at y 0, so the path is shifted until the centre of its bounding
      // box lands on the flag centre.
      t.addText(0, 0, f, QStringLiteral("?"));
      t.translate(QPointF(W / 2, H / 2) - t.boundingRect().center());
      p.setBrush(Qt::white);
      p.drawPath(t);
    } else {
      const QColor a = kFlagColors[d.c[0]], b = kFlagColors[d.c[1]], c = kFlagColors[d.c[2]];
      switch (d.pattern) {
        case HBands2:
          p.fillRect(QRectF(0, 0, W, H / 2), a);
          p.fillRect(QRectF(0, H / 2, W, H / 2), b);
          break;
        case HBands3:
        case HBandsDisc:
          p.fillRect(QRectF(0, 0, W, H / 3), a);
          // The extra 0.01 overlaps the third band, which is painted afterwards and covers it.
          p.fillRect(QRectF(0, H / 3, W, H / 3 + 0.01), b);
          p.fillRect(QRectF(0, 2 * H / 3, W, H / 3), c);
          if (d.pattern == HBandsDisc) {
            p.setBrush(a);
            // The disc takes the top band's colour, which contrasts with the middle band beneath
            // it.
            p.drawEllipse(QPointF(W / 2, H / 2), 2.4, 2.4);
          }
          break;
        case HBandsWide:
          p.fillRect(QRectF(0, 0, W, H), a);
          p.fillRect(QRectF(0, H * 0.25, W, H * 0.5), b);
          // Colour a shows only in the top and bottom quarters; b fills the middle half, and c a
          // strip from 0.42 to 0.58 of the height.
          p.fillRect(QRectF(0, H * 0.42, W, H * 0.16), c);
          break;
        case VBands3:
        case VBandsStar:
          p.fillRect(QRectF(0, 0, W / 3, H), a);
          p.fillRect(QRectF(W / 3, 0, W / 3 + 0.01, H), b);
          p.fillRect(QRectF(2 * W / 3, 0, W / 3, H), c);
          if (d.pattern == VBandsStar) {
            // The star takes the right band's colour and sits over the middle band, which
            // contrasts with it.
            p.setBrush(c);
            p.drawPath(starPath(QPointF(W / 2, H / 2), 3));
          }
          break;
        case NordicCross:
          p.fillRect(QRectF(0, 0, W, H), a);
          // The upright bar, x 5.5 to 8.5, sits toward the hoist, while the crossbar is centred
          // vertically.
          p.fillRect(QRectF(5.5, 0, 3, H), b);
          p.fillRect(QRectF(0, H / 2 - 1.5, W, 3), b);
          break;
        case CentreCross:
          p.fillRect(QRectF(0, 0, W, H), a);
          p.fillRect(QRectF(W / 2 - 1.5, 3, 3, H - 6), b);
          p.fillRect(QRectF(W / 2 - 4.5, H / 2 - 1.5, 9, 3), b);
          break;
        case Disc:
          p.fillRect(QRectF(0, 0, W, H), a);
          p.setBrush(b);
          p.drawEllipse(QPointF(W / 2, H / 2), 4, 4);
          break;
        case Diagonal: {
          p.fillRect(QRectF(0, 0, W, H), a);
          QPainterPath t;
          t.moveTo(W, 0);
          t.lineTo(W, H);
          t.lineTo(0, H);
          t.closeSubpath();
          p.setBrush(b);
          p.drawPath(t);
          break;
        }
        case Canton:
          p.fillRect(QRectF(0, 0, W, H), a);
          // i takes the values 1 and 3, painting the second and fourth of five stripes; with H =
          // 14 they span y 2.8 to 5.6 and 8.4 to 11.2. The canton then covers the top three fifths
          // of the left 9 units, with the star at its centre.
          for (int i = 1; i < 5; i += 2) p.fillRect(QRectF(0, i * H / 5, W, H / 5), b);
          p.fillRect(QRectF(0, 0, 9, 3 * H / 5), c);
          p.setBrush(b);
          p.drawPath(starPath(QPointF(4.5, 3 * H / 10), 2.4));
          break;
        case HoistTriangle: {
          p.fillRect(QRectF(0, 0, W, H / 2), a);
          p.fillRect(QRectF(0, H / 2, W, H / 2), c);
          QPainterPath t;
          t.moveTo(0, 0);
          t.lineTo(W * 0.45, H / 2);
          t.lineTo(0, H);
          t.closeSubpath();
          p.setBrush(b);
          p.drawPath(t);
          break;
        }
        case Saltire:
          p.fillRect(QRectF(0, 0, W, H), a);
          p.setPen(QPen(b, 2.6));
          p.drawLine(QPointF(0, 0), QPointF(W, H));
          p.drawLine(QPointF(W, 0), QPointF(0, H));
          break;
        case Border:
          p.fillRect(QRectF(0, 0, W, H), b);
          // Colour b shows as a 2.5 wide frame round colour a.
          p.fillRect(QRectF(2.5, 2.5, W - 5, H - 5), a);
          break;
        case Chevron: {
          p.fillRect(QRectF(0, 0, W, H), a);
          QPainterPath ch;
          ch.moveTo(0, 0);
          ch.lineTo(W * 0.55, H / 2);
          ch.lineTo(0, H);
          ch.closeSubpath();
          p.setBrush(b);
          p.drawPath(ch);
          p.setBrush(c);
          p.drawPath(starPath(QPointF(W * 0.18, H / 2), 2.2));
          break;
        }
        case StarField:
          p.fillRect(QRectF(0, 0, W, H), a);
          p.setBrush(b);
          p.drawPath(starPath(QPointF(W / 2, H / 2 + 0.4), 5));
          break;
      }
    }
    // A thin edge keeps white flags visible on white lists.
    p.setBrush(Qt::NoBrush);
    // The 0.5 wide pen is centred on a rectangle inset by 0.25, so the stroke covers exactly the
    // outermost half unit without going past the edge.
    p.setPen(QPen(QColor(0, 0, 0, 90), 0.5));
    p.drawRect(QRectF(0.25, 0.25, W - 0.5, H - 0.5));
  });
}

}  // namespace zanvo::assetgen
