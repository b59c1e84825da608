/*
 * Shared drawing and encoding for the generated assets. Supersample renders a picture at a
 * multiple of its size and scales it down. EncodeImage, EncodeWav and a hand-written ICO writer
 * turn images and samples into file bytes. DrawGlyph draws each Glyph into a given rectangle,
 * working in unit coordinates through Box, which maps 0..1 positions onto that rectangle, and
 * building outlines with small path helpers; it leaves the caller's painter state as it found it.
 */
#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <cstring>

#include "assetgen.h"

namespace zanvo::assetgen {

// The callback draws in the final w by h coordinates because the painter is scaled by `scale`. For
// example, w = h = 24 with scale = 4 paints a 96 by 96 image, and the smooth scaling folds each 4
// by 4 block into one pixel. The painter lives in its own block so it has finished with `big`
// before the image is scaled.
QImage Supersample(int w, int h, int scale, const std::function<void(QPainter&, double, double)>& draw, bool alpha) {
  QImage big(w * scale, h * scale, QImage::Format_ARGB32_Premultiplied);
  big.fill(Qt::transparent);
  {
    QPainter p(&big);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(scale, scale);
    draw(p, w, h);
  }
  QImage small = big.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  // `alpha` picks a format that keeps the transparency; otherwise the result is RGB32, which has
  // no alpha channel.
  return small.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

namespace {

// A single-image 32-bit icon. Written here rather than through Qt's icon
// writer, which leaves padding bytes of the mask uninitialised and so makes
// every run produce different files.
QByteArray encodeIco(const QImage& src) {
  // Each mask row is padded to a multiple of 4 bytes, so w = 48 gives ((48 + 31) / 32) * 4 = 8
  // bytes. For 32 by 32 the colour data is 4096 bytes and the mask is 128, so the image size
  // recorded below is 40 + 4096 + 128 = 4264.
  const QImage img = src.convertToFormat(QImage::Format_ARGB32);
  const int w = img.width(), h = img.height();
  // Sizes outside 1..256 give an empty array, because the directory stores each dimension in one
  // byte, where 0 stands for 256.
  if (w < 1 || h < 1 || w > 256 || h > 256) return {};
  const int maskStride = ((w + 31) / 32) * 4;
  const quint32 pixelBytes = quint32(w * h * 4), maskBytes = quint32(maskStride * h);
  QByteArray out;
  // Little-endian writers: u16 and u32 are built from u8, low byte first.
  auto u8 = [&out](int v) { out.append(static_cast<char>(v & 0xff)); };
  auto u16 = [&u8](int v) { u8(v); u8(v >> 8); };
  auto u32 = [&u16](quint32 v) { u16(int(v & 0xffff)); u16(int(v >> 16)); };
  u16(0);  // reserved
  u16(1);  // icon
  u16(1);  // one image
  u8(w == 256 ? 0 : w);
  u8(h == 256 ? 0 : h);
  u8(0);  // no palette
  u8(0);
  u16(1);   // planes
  u16(32);  // bits per pixel
  u32(40 + pixelBytes + maskBytes);
  // The image data starts after the 6-byte file header and the one 16-byte directory entry.
  u32(6 + 16);
  // BITMAPINFOHEADER; the height counts the colour rows and the mask rows.
  u32(40);
  u32(quint32(w));
  u32(quint32(h * 2));
  u16(1);
  u16(32);
  u32(0);
  u32(pixelBytes + maskBytes);
  u32(0);
  u32(0);
  u32(0);
  u32(0);
  // Rows go out bottom row first, each pixel as blue, green, red and alpha, read from the ARGB32
  // copy so the alpha is not premultiplied.
  for (int y = h - 1; y >= 0; --y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      u8(qBlue(row[x]));
      u8(qGreen(row[x]));
      u8(qRed(row[x]));
      u8(qAlpha(row[x]));
    }
  }
  // The mask marks fully transparent pixels for readers without alpha.
  for (int y = h - 1; y >= 0; --y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    QByteArray bits(maskStride, '\0');
    for (int x = 0; x < w; ++x)
      if (qAlpha(row[x]) == 0) bits[x / 8] = static_cast<char>(bits[x / 8] | (0x80 >> (x % 8)));
    out.append(bits);
  }
  return out;
}

}  // namespace

// ICO goes to the writer above. Other formats go through Qt's image writer into an in-memory
// buffer, and a failed write gives an empty array.
QByteArray EncodeImage(const QImage& img, const char* format) {
  if (std::strcmp(format, "ICO") == 0) return encodeIco(img);
  QByteArray out;
  QBuffer buf(&out);
  buf.open(QIODevice::WriteOnly);
  QImageWriter w(&buf, format);
  // 24-bit bitmaps: the size the hall's avatar loader expects (1782 bytes
  // for 24 by 24).
  QImage src = std::strcmp(format, "BMP") == 0 ? img.convertToFormat(QImage::Format_RGB888) : img;
  if (!w.write(src)) return {};
  return out;
}

// Writes a 44-byte header for 16-bit mono PCM, then the samples, all little-endian. For example,
// 1000 samples give 2000 data bytes and a RIFF size of 36 + 2000 = 2036, which is the file length
// minus the 8 bytes of "RIFF" and the size field itself.
QByteArray EncodeWav(const std::vector<float>& samples, int rate) {
  QByteArray out;
  auto u32 = [&out](quint32 v) {
    for (int i = 0; i < 4; ++i) out.append(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  auto u16 = [&out](quint16 v) {
    out.append(static_cast<char>(v & 0xff));
    out.append(static_cast<char>(v >> 8));
  };
  const quint32 dataBytes = static_cast<quint32>(samples.size() * 2);
  out.append("RIFF", 4);
  u32(36 + dataBytes);
  out.append("WAVEfmt ", 8);
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(static_cast<quint32>(rate));
  // The byte rate is two bytes per sample per second, so 22050 Hz gives 44100. The next two fields
  // are the block size of 2 and the 16 bits per sample.
  u32(static_cast<quint32>(rate) * 2);
  u16(2);
  u16(16);
  out.append("data", 4);
  u32(dataBytes);
  for (float s : samples) {
    // Samples are clamped to -1..1 and scaled by 32000, so full scale maps to ±32000 within the
    // 16-bit range. The signed value is stored in two's complement through the unsigned cast.
    float c = std::clamp(s, -1.0f, 1.0f);
    u16(static_cast<quint16>(static_cast<qint16>(std::lround(c * 32000.0f))));
  }
  return out;
}

namespace {

// Maps unit coordinates onto `r`: with r = (10, 10, 20, 20), the point (0.5, 0.5) becomes (20,
// 20). `s` scales by the width alone, so stroke widths and radii assume a roughly square box.
struct Box {
  QRectF r;
  QPointF operator()(double x, double y) const { return {r.left() + x * r.width(), r.top() + y * r.height()}; }
  double s(double v) const { return v * r.width(); }
  QRectF rect(double x, double y, double w, double h) const {
    return QRectF((*this)(x, y), QSizeF(w * r.width(), h * r.height()));
  }
};

// Joins the points in order with straight lines and closes the outline; an empty list gives an
// empty path.
QPainterPath poly(const Box& b, std::initializer_list<std::pair<double, double>> pts) {
  QPainterPath path;
  bool first = true;
  for (auto [x, y] : pts) {
    if (first) path.moveTo(b(x, y));
    else path.lineTo(b(x, y));
    first = false;
  }
  path.closeSubpath();
  return path;
}

// A seven-point block arrow whose shaft spans 0.38 to 0.62 in height and whose head spans 0.18 to
// 0.82. Its tip is at x = 0.88 when pointing right, or at x = 0.12 when pointing left.
void arrow(QPainter& p, const Box& b, bool right) {
  QPainterPath a = right ? poly(b, {{0.15, 0.38}, {0.5, 0.38}, {0.5, 0.18}, {0.88, 0.5}, {0.5, 0.82}, {0.5, 0.62}, {0.15, 0.62}})
                         : poly(b, {{0.85, 0.38}, {0.5, 0.38}, {0.5, 0.18}, {0.12, 0.5}, {0.5, 0.82}, {0.5, 0.62}, {0.85, 0.62}});
  p.drawPath(a);
}

// Walks teeth * 4 points around the centre. (i / 2) % 2 gives two outer points, then two inner
// ones, so each tooth is a flat-topped step. With 8 teeth that is 32 points 11.25 degrees apart,
// with radii measured in box widths.
QPainterPath gearPath(const Box& b, int teeth, double outer, double inner) {
  QPainterPath path;
  const QPointF c = b(0.5, 0.5);
  for (int i = 0; i < teeth * 4; ++i) {
    double a = (i / double(teeth * 4)) * 2 * M_PI;
    double rad = ((i / 2) % 2 == 0) ? outer : inner;
    QPointF pt(c.x() + std::cos(a) * b.s(rad), c.y() + std::sin(a) * b.s(rad));
    if (i == 0) path.moveTo(pt);
    else path.lineTo(pt);
  }
  path.closeSubpath();
  return path;
}

QPainterPath knightPath(const Box& b) {
  // A knight's head facing left: base, chest, snout, ear and mane.
  QPainterPath k;
  k.moveTo(b(0.2, 0.94));
  k.lineTo(b(0.84, 0.94));
  k.lineTo(b(0.8, 0.78));
  k.cubicTo(b(0.9, 0.52), b(0.86, 0.26), b(0.62, 0.14));
  k.lineTo(b(0.6, 0.02));
  k.lineTo(b(0.48, 0.12));
  k.cubicTo(b(0.34, 0.14), b(0.22, 0.26), b(0.12, 0.5));
  k.cubicTo(b(0.08, 0.6), b(0.14, 0.66), b(0.22, 0.64));
  k.lineTo(b(0.3, 0.58));
  k.cubicTo(b(0.36, 0.58), b(0.42, 0.54), b(0.46, 0.5));
  k.cubicTo(b(0.46, 0.62), b(0.3, 0.7), b(0.3, 0.82));
  k.closeSubpath();
  return k;
}

// Combines a head ellipse and a rounded body into one path, so a single fill and stroke draw the
// whole figure.
QPainterPath personPath(const Box& b) {
  QPainterPath pp;
  pp.addEllipse(b.rect(0.34, 0.1, 0.32, 0.34));
  QPainterPath body;
  body.moveTo(b(0.14, 0.95));
  body.cubicTo(b(0.14, 0.6), b(0.3, 0.5), b(0.5, 0.5));
  body.cubicTo(b(0.7, 0.5), b(0.86, 0.6), b(0.86, 0.95));
  body.closeSubpath();
  return pp.united(body);
}

// Draws the envelope body filled with `fill` and outlined in `shade`. It then strokes the flap as
// an open V with no brush, so the flap itself is not filled.
void envelope(QPainter& p, const Box& b, const QColor& fg, const QColor& shade, const QColor& fill) {
  p.setPen(QPen(shade, b.s(0.07), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(fill);
  p.drawRoundedRect(b.rect(0.1, 0.24, 0.8, 0.56), b.s(0.06), b.s(0.06));
  p.setBrush(Qt::NoBrush);
  QPainterPath flap;
  flap.moveTo(b(0.12, 0.27));
  flap.lineTo(b(0.5, 0.56));
  flap.lineTo(b(0.88, 0.27));
  p.drawPath(flap);
  (void)fg;
}

}  // namespace

// Saves the painter first and restores it last, so pens, brushes and transforms set by any case do
// not reach the caller. Every case starts with a `shade` outline 8% of the box width wide and a
// `fg` fill.
void DrawGlyph(QPainter& p, Glyph g, const QRectF& rect, const QColor& fg, const QColor& shade) {
  p.save();
  Box b{rect};
  const double lw = b.s(0.08);
  QPen outline(shade, lw, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  QPen thick(fg, b.s(0.13), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(outline);
  p.setBrush(fg);
  switch (g) {
    // Chat is one bubble with a tail; Forum adds a second, darker bubble overlapping it at the
    // lower right.
    case Glyph::Forum:
    case Glyph::Chat: {
      p.drawRoundedRect(b.rect(0.06, 0.12, 0.62, 0.44), b.s(0.12), b.s(0.12));
      p.drawPath(poly(b, {{0.18, 0.52}, {0.16, 0.68}, {0.34, 0.54}}));
      if (g == Glyph::Forum) {
        p.setBrush(fg.darker(115));
        p.drawRoundedRect(b.rect(0.36, 0.42, 0.58, 0.38), b.s(0.12), b.s(0.12));
        p.drawPath(poly(b, {{0.78, 0.76}, {0.84, 0.92}, {0.66, 0.78}}));
      }
      break;
    }
    // LeaveGame draws the knight in a smaller box on the left. Both variants then put a gold arrow
    // pointing right over the right side.
    case Glyph::LeaveHouse:
    case Glyph::LeaveGame: {
      if (g == Glyph::LeaveHouse) {
        p.drawRect(b.rect(0.12, 0.1, 0.42, 0.8));
        p.setBrush(shade);
        p.drawEllipse(b.rect(0.42, 0.48, 0.07, 0.07));
      } else {
        p.drawPath(knightPath(Box{b.rect(0.04, 0.06, 0.56, 0.88)}));
      }
      p.setBrush(palette::kGold);
      arrow(p, Box{b.rect(0.42, 0.3, 0.56, 0.42)}, true);
      break;
    }
    case Glyph::Play:
      p.drawEllipse(b.rect(0.1, 0.1, 0.8, 0.8));
      p.setBrush(shade);
      p.setPen(Qt::NoPen);
      p.drawPath(poly(b, {{0.4, 0.3}, {0.72, 0.5}, {0.4, 0.7}}));
      break;
    case Glyph::Options:
    case Glyph::TalkSetup:
      // Eight teeth with an outer radius of 0.42 and an inner radius of 0.32 of the width, then a
      // hole filled in `shade`.
      p.drawPath(gearPath(b, 8, 0.42, 0.32));
      p.setBrush(shade);
      p.drawEllipse(b.rect(0.38, 0.38, 0.24, 0.24));
      break;
    case Glyph::HomePage:
    case Glyph::House:
      p.drawPath(poly(b, {{0.5, 0.1}, {0.92, 0.48}, {0.8, 0.48}, {0.8, 0.9}, {0.2, 0.9}, {0.2, 0.48}, {0.08, 0.48}}));
      p.setBrush(shade);
      p.setPen(Qt::NoPen);
      p.drawRect(b.rect(0.42, 0.6, 0.16, 0.3));
      break;
    // The cart handle is a stroked open line with no brush; the basket and wheels then go back to
    // the default outline and fill.
    case Glyph::Buy: {
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(fg, b.s(0.09), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      QPainterPath cart;
      cart.moveTo(b(0.05, 0.18));
      cart.lineTo(b(0.2, 0.18));
      cart.lineTo(b(0.32, 0.64));
      cart.lineTo(b(0.8, 0.64));
      p.drawPath(cart);
      p.setPen(outline);
      p.setBrush(fg);
      p.drawPath(poly(b, {{0.24, 0.28}, {0.92, 0.28}, {0.82, 0.56}, {0.31, 0.56}}));
      p.drawEllipse(b.rect(0.28, 0.72, 0.16, 0.16));
      p.drawEllipse(b.rect(0.66, 0.72, 0.16, 0.16));
      break;
    }
    case Glyph::Back:
    case Glyph::Forward:
      arrow(p, b, g == Glyph::Forward);
      break;
    // Vertices at 22.5, 67.5, … degrees put flat edges at the top, bottom and sides, at a radius
    // of 0.42 of the width.
    case Glyph::Stop: {
      QPainterPath oct;
      for (int i = 0; i < 8; ++i) {
        double a = (i + 0.5) * M_PI / 4;
        QPointF pt = b(0.5 + 0.42 * std::cos(a), 0.5 + 0.42 * std::sin(a));
        if (i == 0) oct.moveTo(pt);
        else oct.lineTo(pt);
      }
      oct.closeSubpath();
      p.setBrush(palette::kRed);
      p.drawPath(oct);
      p.setPen(QPen(Qt::white, b.s(0.11), Qt::SolidLine, Qt::RoundCap));
      p.drawLine(b(0.34, 0.34), b(0.66, 0.66));
      p.drawLine(b(0.66, 0.34), b(0.34, 0.66));
      break;
    }
    // Qt arc angles are in sixteenths of a degree, so the arc starts at 100 degrees and sweeps
    // 280, leaving an 80-degree gap at the upper right where the arrowhead sits. The wide `shade`
    // arc under the narrower `fg` arc forms the outline.
    case Glyph::Refresh: {
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(shade, b.s(0.2), Qt::SolidLine, Qt::FlatCap));
      p.drawArc(b.rect(0.18, 0.18, 0.64, 0.64), 100 * 16, 280 * 16);
      p.setPen(QPen(fg, b.s(0.12), Qt::SolidLine, Qt::FlatCap));
      p.drawArc(b.rect(0.18, 0.18, 0.64, 0.64), 100 * 16, 280 * 16);
      p.setPen(outline);
      p.setBrush(fg);
      p.drawPath(poly(b, {{0.44, 0.02}, {0.68, 0.18}, {0.44, 0.34}}));
      break;
    }
    // MaxWeb puts the two arrows back to back, pointing out to the sides; MinWeb points them
    // inward at each other.
    case Glyph::MaxWeb:
    case Glyph::MinWeb: {
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(fg, b.s(0.08)));
      p.drawRect(b.rect(0.12, 0.16, 0.76, 0.68));
      p.setBrush(fg);
      p.setPen(outline);
      if (g == Glyph::MaxWeb) {
        arrow(p, Box{b.rect(0.1, 0.26, 0.45, 0.48)}, false);
        arrow(p, Box{b.rect(0.45, 0.26, 0.45, 0.48)}, true);
      } else {
        arrow(p, Box{b.rect(0.1, 0.26, 0.42, 0.48)}, true);
        arrow(p, Box{b.rect(0.48, 0.26, 0.42, 0.48)}, false);
      }
      break;
    }
    case Glyph::Face:
      p.setBrush(palette::kSkinTone);
      p.drawEllipse(b.rect(0.08, 0.08, 0.84, 0.84));
      p.setBrush(shade);
      p.setPen(Qt::NoPen);
      p.drawEllipse(b.rect(0.3, 0.3, 0.12, 0.16));
      p.drawEllipse(b.rect(0.58, 0.3, 0.12, 0.16));
      p.setPen(QPen(shade, b.s(0.08), Qt::SolidLine, Qt::RoundCap));
      p.setBrush(Qt::NoBrush);
      p.drawArc(b.rect(0.26, 0.3, 0.48, 0.42), 200 * 16, 140 * 16);
      break;
    // The letter becomes a path so that it can be centred by its bounding box. The centre lands at
    // (0.5, 0.5), or at (0.5, 0.42) for Font, which leaves room for the red bar at 0.8. The pixel
    // size is kept at least 1 for very small boxes.
    case Glyph::Font:
    case Glyph::Bold:
    case Glyph::Italic:
    case Glyph::Underline: {
      QFont f(QStringLiteral("DejaVu Serif"));
      f.setPixelSize(std::max(1, int(b.s(g == Glyph::Font ? 0.72 : 0.7))));
      f.setBold(g == Glyph::Bold || g == Glyph::Font);
      f.setItalic(g == Glyph::Italic);
      f.setUnderline(g == Glyph::Underline);
      QPainterPath text;
      const QString letter = g == Glyph::Font ? "A" : g == Glyph::Bold ? "B" : g == Glyph::Italic ? "I" : "U";
      text.addText(0, 0, f, letter);
      QRectF tb = text.boundingRect();
      text.translate(b(0.5, g == Glyph::Font ? 0.42 : 0.5) - tb.center());
      p.setPen(QPen(shade, b.s(0.05)));
      p.setBrush(fg);
      p.drawPath(text);
      if (g == Glyph::Font) {
        p.setPen(Qt::NoPen);
        p.setBrush(palette::kRed);
        p.drawRect(b.rect(0.14, 0.8, 0.72, 0.12));
      }
      break;
    }
    case Glyph::Color: {
      p.setBrush(fg);
      p.drawEllipse(b.rect(0.08, 0.12, 0.84, 0.76));
      const QColor dots[] = {palette::kRed, palette::kGold, palette::kGreen, palette::kAccent};
      const double pos[][2] = {{0.26, 0.3}, {0.46, 0.2}, {0.66, 0.3}, {0.7, 0.52}};
      p.setPen(Qt::NoPen);
      for (int i = 0; i < 4; ++i) {
        p.setBrush(dots[i]);
        p.drawEllipse(b.rect(pos[i][0] - 0.08, pos[i][1] - 0.02, 0.16, 0.16));
      }
      p.setBrush(shade);
      p.drawEllipse(b.rect(0.28, 0.56, 0.16, 0.16));
      break;
    }
    case Glyph::Send:
      p.drawPath(poly(b, {{0.06, 0.46}, {0.94, 0.12}, {0.62, 0.9}, {0.48, 0.58}}));
      p.setBrush(fg.darker(125));
      p.drawPath(poly(b, {{0.48, 0.58}, {0.94, 0.12}, {0.4, 0.84}}));
      break;
    case Glyph::Envelope:
      envelope(p, b, fg, shade, fg);
      break;
    case Glyph::EnvelopeNew:
    case Glyph::EnvelopeBlink:
      envelope(p, b, fg, shade, g == Glyph::EnvelopeNew ? palette::kGold : palette::kWhite);
      p.setPen(QPen(Qt::white, b.s(0.05)));
      p.setBrush(palette::kRed);
      p.drawEllipse(b.rect(0.6, 0.04, 0.36, 0.36));
      break;
    case Glyph::Help: {
      p.setBrush(palette::kAccent);
      p.drawEllipse(b.rect(0.08, 0.08, 0.84, 0.84));
      QFont f(QStringLiteral("DejaVu Sans"));
      f.setBold(true);
      f.setPixelSize(std::max(1, int(b.s(0.62))));
      QPainterPath t;
      t.addText(0, 0, f, QStringLiteral("?"));
      t.translate(b(0.5, 0.5) - t.boundingRect().center());
      p.setPen(Qt::NoPen);
      p.setBrush(Qt::white);
      p.drawPath(t);
      break;
    }
    case Glyph::Hourglass:
      p.setBrush(palette::kGold);
      p.drawPath(poly(b, {{0.2, 0.08}, {0.8, 0.08}, {0.56, 0.5}, {0.8, 0.92}, {0.2, 0.92}, {0.44, 0.5}}));
      p.setPen(Qt::NoPen);
      p.setBrush(palette::kOrange);
      p.drawPath(poly(b, {{0.32, 0.84}, {0.68, 0.84}, {0.5, 0.62}}));
      p.drawPath(poly(b, {{0.34, 0.2}, {0.66, 0.2}, {0.5, 0.42}}));
      break;
    case Glyph::Crown:
      p.setBrush(palette::kGold);
      p.drawPath(poly(b, {{0.08, 0.3}, {0.3, 0.52}, {0.5, 0.16}, {0.7, 0.52}, {0.92, 0.3}, {0.82, 0.82}, {0.18, 0.82}}));
      p.setPen(Qt::NoPen);
      p.setBrush(palette::kRed);
      p.drawEllipse(b.rect(0.42, 0.56, 0.16, 0.16));
      break;
    case Glyph::Person:
      p.drawPath(personPath(b));
      break;
    case Glyph::Minimise:
      p.setPen(QPen(fg, b.s(0.16), Qt::SolidLine, Qt::RoundCap));
      p.drawLine(b(0.26, 0.68), b(0.74, 0.68));
      break;
    case Glyph::Close:
      p.setPen(QPen(fg, b.s(0.14), Qt::SolidLine, Qt::RoundCap));
      p.drawLine(b(0.3, 0.3), b(0.7, 0.7));
      p.drawLine(b(0.7, 0.3), b(0.3, 0.7));
      break;
    case Glyph::Globe:
      p.setBrush(palette::kAccent.lighter(130));
      p.drawEllipse(b.rect(0.1, 0.1, 0.8, 0.8));
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(Qt::white, b.s(0.06)));
      p.drawEllipse(b.rect(0.32, 0.12, 0.36, 0.76));
      p.drawLine(b(0.12, 0.5), b(0.88, 0.5));
      p.drawLine(b(0.5, 0.12), b(0.5, 0.88));
      break;
    case Glyph::Folder:
    case Glyph::FolderOpen:
      p.setBrush(palette::kGold.darker(110));
      p.drawPath(poly(b, {{0.06, 0.2}, {0.38, 0.2}, {0.46, 0.3}, {0.94, 0.3}, {0.94, 0.86}, {0.06, 0.86}}));
      p.setBrush(palette::kGold);
      // The open folder's front flap leans right as far as x = 1.0, the edge of the box.
      if (g == Glyph::FolderOpen)
        p.drawPath(poly(b, {{0.2, 0.44}, {1.0, 0.44}, {0.86, 0.86}, {0.06, 0.86}}));
      else
        p.drawRect(b.rect(0.06, 0.38, 0.88, 0.48));
      break;
    case Glyph::Download:
      p.setBrush(palette::kOutline);
      p.drawRoundedRect(b.rect(0.1, 0.62, 0.8, 0.28), b.s(0.06), b.s(0.06));
      p.setBrush(palette::kGreen);
      p.drawPath(poly(b, {{0.38, 0.06}, {0.62, 0.06}, {0.62, 0.38}, {0.8, 0.38}, {0.5, 0.72}, {0.2, 0.38}, {0.38, 0.38}}));
      break;
    case Glyph::Knight:
      p.drawPath(knightPath(b));
      p.setBrush(shade);
      p.setPen(Qt::NoPen);
      p.drawEllipse(b.rect(0.4, 0.28, 0.09, 0.09));
      break;
    // The discs are drawn bottom to top so each upper disc covers the one below it; the top disc
    // is lighter.
    case Glyph::Draughts:
      p.setBrush(palette::kRed);
      p.drawEllipse(b.rect(0.08, 0.46, 0.84, 0.42));
      p.drawEllipse(b.rect(0.08, 0.3, 0.84, 0.42));
      p.setBrush(palette::kRed.lighter(125));
      p.drawEllipse(b.rect(0.08, 0.14, 0.84, 0.42));
      break;
    // The back card is drawn in a rotated frame: the origin moves to (0.5, 0.9) and the frame
    // turns 14 degrees anticlockwise. The inner save and restore return to the unrotated painter
    // for the front card.
    case Glyph::Cards:
      p.setBrush(Qt::white);
      p.save();
      p.translate(b(0.5, 0.9));
      p.rotate(-14);
      p.drawRoundedRect(QRectF(-b.s(0.34), -b.s(0.78), b.s(0.5), b.s(0.7)), b.s(0.06), b.s(0.06));
      p.restore();
      p.drawRoundedRect(b.rect(0.36, 0.14, 0.5, 0.7), b.s(0.06), b.s(0.06));
      p.setPen(Qt::NoPen);
      p.setBrush(palette::kRed);
      p.drawPath(poly(b, {{0.61, 0.3}, {0.75, 0.49}, {0.61, 0.68}, {0.47, 0.49}}));
      break;
    case Glyph::Table:
      p.setBrush(palette::kWood);
      p.drawEllipse(b.rect(0.08, 0.2, 0.84, 0.46));
      p.setBrush(palette::kFelt);
      p.drawEllipse(b.rect(0.2, 0.28, 0.6, 0.3));
      p.setBrush(palette::kWood.darker(120));
      p.drawRect(b.rect(0.44, 0.64, 0.12, 0.26));
      break;
  }
  p.restore();
}

}  // namespace zanvo::assetgen
