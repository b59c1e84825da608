/*
 * Draws the hall's own pictures: the main window head banner, its buttons and divider, tool icons,
 * the send button, the login banner, game tree and friend state pictures, and the application
 * icon. Each public function hands a drawing lambda to Supersample with a target size and a
 * factor, and the lambda draws within the W by H it is given. Every head piece fills with
 * headGradient and the same two-row kRoom strip at the bottom, so the banner, buttons and divider
 * line up at the 86 rows Manifest gives them. emblem and outlinedText are shared by the banner,
 * the login banner and the application icon.
 */
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include "assetgen.h"

namespace zanvo::assetgen {
namespace {

// The head panel's gradient depends on the row only, so the buttons drawn on
// it join the banner without a seam.
QLinearGradient headGradient(double h) {
  QLinearGradient g(0, 0, 0, h);
  g.setColorAt(0.0, QColor(186, 222, 255));
  g.setColorAt(0.45, palette::kHead);
  g.setColorAt(0.97, QColor(98, 156, 226));
  g.setColorAt(1.0, palette::kRoom);
  return g;
}

// The pixel size is truncated to an int and kept at 1 or more. If the named family is missing, Qt
// substitutes another.
QFont uiFont(double px, bool bold) {
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setPixelSize(std::max(1, int(px)));
  f.setBold(bold);
  return f;
}

// The text is laid out at the origin, then moved so its bounding box is centred on centre. The
// stroke is drawn first and the fill over it, so only the outer half of the stroke width shows as
// an edge.
void outlinedText(QPainter& p, const QPointF& centre, const QString& text, const QFont& f, const QColor& fill,
                  const QColor& edge, double edgeWidth) {
  QPainterPath path;
  path.addText(0, 0, f, text);
  path.translate(centre - path.boundingRect().center());
  p.save();
  p.setPen(QPen(edge, edgeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawPath(path);
  p.restore();
}

// A round badge holding a knight glyph. The gradient's focus sits up and to the left of centre,
// and the white ring is 5% of the width.
void emblem(QPainter& p, const QRectF& r) {
  QRadialGradient g(r.center() - QPointF(r.width() * 0.2, r.height() * 0.2), r.width() * 0.7);
  g.setColorAt(0, palette::kAccent.lighter(150));
  g.setColorAt(1, palette::kNavy);
  p.setPen(QPen(Qt::white, r.width() * 0.05));
  p.setBrush(g);
  p.drawEllipse(r);
  DrawGlyph(p, Glyph::Knight, r.adjusted(r.width() * 0.2, r.height() * 0.16, -r.width() * 0.2, -r.height() * 0.2),
            Qt::white, palette::kNavy);
}

}  // namespace

QImage HeadBanner(int w, int h, bool rightEnd) {
  return Supersample(w, h, 2, [=](QPainter& p, double W, double H) {
    p.fillRect(QRectF(0, 0, W, H), headGradient(H));
    // Soft light bands give the panel depth without drawing attention.
    p.setPen(Qt::NoPen);
    // Three translucent bands, each lower and more opaque than the last: their bases sit at 55%,
    // 67% and 79% of the height, with alpha 22, 28 and 34.
    for (int i = 0; i < 3; ++i) {
      QPainterPath wave;
      double base = H * (0.55 + 0.12 * i);
      wave.moveTo(0, H);
      wave.lineTo(0, base);
      // Sampled every 8 units. The phase and period differ for each band, so the waves do not line
      // up.
      for (double x = 0; x <= W; x += 8) wave.lineTo(x, base + std::sin((x + i * 90) / (70.0 + i * 25)) * H * 0.06);
      wave.lineTo(W, H);
      wave.closeSubpath();
      p.setBrush(QColor(255, 255, 255, 22 + 6 * i));
      p.drawPath(wave);
    }
    p.fillRect(QRectF(0, H - 2, W, 2), palette::kRoom);
    if (!rightEnd) {
      // A 60-unit emblem centred on the middle row: its top is at H/2-30.
      emblem(p, QRectF(14, H * 0.5 - 30, 60, 60));
      QFont f = uiFont(40, true);
      f.setLetterSpacing(QFont::AbsoluteSpacing, 1);
      outlinedText(p, QPointF(160, H * 0.44), QStringLiteral("Zanvo"), f, Qt::white, palette::kNavy, 5);
      outlinedText(p, QPointF(160, H * 0.78), QStringLiteral("online game hall"), uiFont(12, true),
                   palette::kNavy, QColor(255, 255, 255, 160), 3);
    } else {
      // The right end frames the minimise and close buttons.
      QLinearGradient g(0, 0, W, 0);
      g.setColorAt(0, QColor(255, 255, 255, 0));
      g.setColorAt(1, QColor(255, 255, 255, 70));
      p.setBrush(g);
      // The plate runs from a quarter of the width to W+10, past the right edge, so only its left
      // corners show rounded.
      p.drawRoundedRect(QRectF(W * 0.25, 6, W * 0.75 + 10, H - 14), 12, 12);
    }
  });
}

QImage HeadButton(Glyph g, const QString& label, bool hover) {
  return Supersample(64, 86, 3, [=](QPainter& p, double W, double H) {
    p.fillRect(QRectF(0, 0, W, H), headGradient(H));
    p.fillRect(QRectF(0, H - 2, W, 2), palette::kRoom);
    if (hover) {
      QLinearGradient plate(0, 4, 0, H - 6);
      plate.setColorAt(0, QColor(255, 255, 255, 150));
      plate.setColorAt(1, QColor(255, 255, 255, 40));
      p.setPen(QPen(QColor(255, 255, 255, 200), 1));
      p.setBrush(plate);
      p.drawRoundedRect(QRectF(3, 5, W - 6, H - 12), 8, 8);
    }
    DrawGlyph(p, g, QRectF(14, 10, 36, 36), hover ? QColor(255, 255, 255) : QColor(240, 247, 255), palette::kNavy);
    // The label shrinks until it fits the button.
    QFont f = uiFont(10, true);
    // Tries 10, 9, 8 and 7 pixels and stops at the first size that fits within W-6. A label still
    // too wide at 7 is drawn at 7 anyway.
    for (int px = 10; px > 6; --px) {
      f = uiFont(px, true);
      QPainterPath probe;
      probe.addText(0, 0, f, label);
      if (probe.boundingRect().width() <= W - 6) break;
    }
    outlinedText(p, QPointF(W / 2, 61), label, f, hover ? palette::kGold : Qt::white, palette::kNavy, 2.5);
  });
}

QImage Barrier() {
  // An 8 by 86 divider: a dark one-unit line that fades at both ends, with a light line just to
  // its right.
  return Supersample(8, 86, 3, [](QPainter& p, double W, double H) {
    p.fillRect(QRectF(0, 0, W, H), headGradient(H));
    p.fillRect(QRectF(0, H - 2, W, 2), palette::kRoom);
    QLinearGradient line(0, 0, 0, H);
    line.setColorAt(0, QColor(28, 62, 112, 0));
    line.setColorAt(0.5, QColor(28, 62, 112, 120));
    line.setColorAt(1, QColor(28, 62, 112, 0));
    p.fillRect(QRectF(W / 2 - 1, 8, 1, H - 16), line);
    QLinearGradient hi(0, 0, 0, H);
    hi.setColorAt(0, QColor(255, 255, 255, 0));
    hi.setColorAt(0.5, QColor(255, 255, 255, 170));
    hi.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(QRectF(W / 2, 8, 1, H - 16), hi);
  });
}

QImage IconImage(Glyph g, int size, bool hover) {
  return Supersample(size, size, 4, [=](QPainter& p, double W, double H) {
    // Minimise and close sit on a disc instead of a plate and return early, so the colour rules
    // below do not apply to them.
    const bool caption = g == Glyph::Minimise || g == Glyph::Close;
    if (caption) {
      // Close turns red on hover. Other hover discs are translucent white, and plain discs a
      // translucent navy.
      QColor disc = g == Glyph::Close && hover ? palette::kRed : hover ? QColor(255, 255, 255, 110) : QColor(28, 62, 112, 90);
      p.setPen(QPen(QColor(255, 255, 255, 180), W * 0.05));
      p.setBrush(disc);
      p.drawEllipse(QRectF(W * 0.06, H * 0.06, W * 0.88, H * 0.88));
      DrawGlyph(p, g, QRectF(0, 0, W, H), Qt::white, palette::kNavy);
      return;
    }
    if (hover) {
      // The hover (or "on") state: a light plate behind the symbol.
      QLinearGradient plate(0, 0, 0, H);
      plate.setColorAt(0, QColor(255, 255, 255, 235));
      plate.setColorAt(1, palette::kSelect);
      p.setPen(QPen(palette::kAccent, W * 0.05));
      p.setBrush(plate);
      p.drawRoundedRect(QRectF(W * 0.03, H * 0.03, W * 0.94, H * 0.94), W * 0.18, H * 0.18);
    }
    QColor fg = hover ? QColor(66, 146, 240) : QColor(52, 112, 196);
    // Text formatting glyphs are dark, and colour and envelope glyphs are white. All other glyphs
    // are blue, lighter on hover.
    if (g == Glyph::Bold || g == Glyph::Italic || g == Glyph::Underline || g == Glyph::Font) fg = hover ? palette::kNavy : palette::kInk;
    if (g == Glyph::Color || g == Glyph::Envelope) fg = Qt::white;
    // Leaves a 10% margin on each side of the glyph.
    const double inset = W * 0.1;
    DrawGlyph(p, g, QRectF(inset, inset, W - 2 * inset, H - 2 * inset), fg, palette::kNavy);
  }, true);
}

QImage SendButton(bool hover) {
  return Supersample(64, 24, 3, [=](QPainter& p, double W, double H) {
    p.fillRect(QRectF(0, 0, W, H), palette::kPale);
    QLinearGradient g(0, 0, 0, H);
    g.setColorAt(0, hover ? QColor(120, 190, 255) : QColor(96, 166, 240));
    g.setColorAt(1, hover ? palette::kAccent.lighter(110) : palette::kAccent);
    p.setPen(QPen(palette::kNavy, 1));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(0.5, 0.5, W - 1, H - 1), 5, 5);
    // The glyph fills a 16-unit square at the left, and the label is centred at x=42 in the space
    // beside it.
    DrawGlyph(p, Glyph::Send, QRectF(6, 4, 16, 16), Qt::white, palette::kNavy);
    outlinedText(p, QPointF(42, H / 2), QStringLiteral("Send"), uiFont(11, true), hover ? palette::kGold : Qt::white,
                 palette::kNavy, 2);
  });
}

QImage ChangeHeadFrame() {
  return Supersample(32, 32, 4, [](QPainter& p, double W, double H) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(palette::kOrange, 2.2));
    // Two nested rounded frames with nothing filled: an orange outer frame and a white inner one.
    p.drawRoundedRect(QRectF(1.5, 1.5, W - 3, H - 3), 4, 4);
    p.setPen(QPen(QColor(255, 255, 255, 200), 0.8));
    p.drawRoundedRect(QRectF(3.2, 3.2, W - 6.4, H - 6.4), 3, 3);
  }, true);
}

QImage LoginBanner() {
  return Supersample(386, 128, 2, [](QPainter& p, double W, double H) {
    QLinearGradient sky(0, 0, 0, H);
    sky.setColorAt(0, QColor(92, 156, 230));
    sky.setColorAt(0.6, palette::kHead);
    sky.setColorAt(1, palette::kPale);
    p.fillRect(QRectF(0, 0, W, H), sky);
    p.setPen(Qt::NoPen);
    // Rolling hills.
    for (int i = 0; i < 2; ++i) {
      QPainterPath hill;
      hill.moveTo(0, H);
      for (double x = 0; x <= W; x += 4)
        hill.lineTo(x, H * (0.78 + 0.08 * i) + std::sin(x / (60.0 - 14 * i) + i) * 7);
      hill.lineTo(W, H);
      hill.closeSubpath();
      p.setBrush(i == 0 ? QColor(255, 255, 255, 90) : QColor(255, 255, 255, 170));
      p.drawPath(hill);
    }
    // Sun glow behind the title.
    QRadialGradient glow(QPointF(110, 52), 110);
    glow.setColorAt(0, QColor(255, 255, 255, 120));
    glow.setColorAt(1, QColor(255, 255, 255, 0));
    p.setBrush(glow);
    p.drawEllipse(QPointF(110, 52), 110, 80);
    emblem(p, QRectF(18, 24, 58, 58));
    QFont f = uiFont(42, true);
    outlinedText(p, QPointF(160, 50), QStringLiteral("Zanvo"), f, Qt::white, palette::kNavy, 5);
    outlinedText(p, QPointF(160, 86), QStringLiteral("play chess and more online"), uiFont(12, true), palette::kNavy,
                 QColor(255, 255, 255, 180), 3);
    // The games of the hall, as tokens on the right.
    const Glyph games[] = {Glyph::Knight, Glyph::Cards, Glyph::Draughts};
    // Three tokens 40 units apart. The middle one drops by 26 units, so their tops sit at y 24, 50
    // and 24.
    for (int i = 0; i < 3; ++i) {
      QRectF disc(262 + i * 40, 24 + (i % 2) * 26, 44, 44);
      p.setPen(QPen(Qt::white, 2));
      p.setBrush(QColor(255, 255, 255, 70));
      p.drawEllipse(disc);
      // The knight is drawn in navy and the other two in white.
      DrawGlyph(p, games[i], disc.adjusted(8, 8, -8, -8), i == 0 ? palette::kNavy : Qt::white, palette::kNavy);
    }
  });
}

QImage GameTreeIcon(int n) {
  static const Glyph glyphs[kGameIconCount] = {Glyph::House,   Glyph::Download, Glyph::Folder, Glyph::Globe,
                                               Glyph::Knight,  Glyph::Draughts, Glyph::Cards,  Glyph::Table};
  // An n outside the table is clamped to the nearest end instead of being read out of range.
  const Glyph g = glyphs[std::clamp(n, 0, kGameIconCount - 1)];
  return Supersample(16, 16, 4, [=](QPainter& p, double W, double H) {
    p.fillRect(QRectF(0, 0, W, H), palette::kPale);
    QColor fg = g == Glyph::Knight ? palette::kNavy : g == Glyph::House ? palette::kAccent : QColor(240, 247, 255);
    DrawGlyph(p, g, QRectF(0.5, 0.5, W - 1, H - 1), fg, palette::kNavy);
  });
}

QImage FriendStatePicture(const QString& which, int size) {
  return Supersample(size, size, 4, [=](QPainter& p, double W, double H) {
    p.fillRect(QRectF(0, 0, W, H), palette::kPale);
    const QRectF r(W * 0.08, H * 0.08, W * 0.84, H * 0.84);
    if (which == QLatin1String("Open")) DrawGlyph(p, Glyph::FolderOpen, r, palette::kGold, palette::kNavy);
    else if (which == QLatin1String("Close")) DrawGlyph(p, Glyph::Folder, r, palette::kGold, palette::kNavy);
    else if (which == QLatin1String("NoMan")) DrawGlyph(p, Glyph::Person, r, QColor(196, 202, 212), QColor(130, 138, 150));
    else DrawGlyph(p, Glyph::Person, r, palette::kHead, palette::kAccent);
  });
}

QImage AppIcon(int size) {
  return Supersample(size, size, 4, [](QPainter& p, double W, double H) {
    // The icon is only the emblem, filling 92% of the square.
    emblem(p, QRectF(W * 0.04, H * 0.04, W * 0.92, H * 0.92));
  }, true);
}

}  // namespace zanvo::assetgen
