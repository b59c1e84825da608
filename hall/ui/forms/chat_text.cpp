/*
 * Implements the chat helpers shared by the room chat and private talk. SplitFaces cuts a text
 * into plain runs and face numbers, and AppendChatFaces turns these into text runs and inline
 * images kept as document resources named "face:n". The face picker paints one page of face
 * pixmaps into a single label picture, laid out by FaceGridFor. It maps presses on that label back
 * through FaceGrid::faceAt to the index it emits. The font bar holds the bold, italic, underline
 * and colour choices, swaps the flag pictures and emits styleChanged on any change; format()
 * builds the resulting QTextCharFormat on demand.
 */
#include "chat_text.h"

#include <QColorDialog>
#include <QComboBox>
#include <QEvent>
#include <QFontComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include "widgets.h"

namespace zanvo::ui {

namespace {

const QColor kNameColour(0, 0, 255);
const QColor kCellOutline(150, 180, 220);
constexpr int kFaceSize = 20;

}  // namespace

TMyimage* SmallPicture(QWidget* parent, const char* name, const QString& spoken) {
  auto* b = new TMyimage(parent);
  b->setObjectName(name);
  b->setAccessibleName(spoken);
  b->setCursor(Qt::PointingHandCursor);
  b->setFixedSize(20, 20);
  // With a fixed 20 by 20 size and scaled contents, any picture set on the widget is squeezed to
  // the tool size.
  b->setScaledContents(true);
  return b;
}

// ---- rules -------------------------------------------------------------------------

FaceGrid FaceGridFor(int width, int height, int face) {
  FaceGrid g;
  // Each cell is the face plus 10 pixels. For the picker's 301 by 121 label and 20-pixel faces,
  // cells are 30 square, columns = 301/30 = 10 and perPage = 36421/900 = 40.
  g.cellW = face + 10;
  g.cellH = face + 10;
  g.columns = width / g.cellW;
  g.perPage = (width * height) / (g.cellW * g.cellH);
  return g;
}

int FaceGrid::faceAt(int x, int y, int page) const {
  if (x <= 0 || y <= 0) return 0;
  // Column plus row times columns plus the earlier pages' faces. For example, a press at (75, 40)
  // on page 2 gives 75/30 = 2, 40/30 = 1, so 2 + 10 + 40 = 52. PressAt then checks the result
  // against the face count.
  return x / cellW + columns * (y / cellH) + perPage * (page - 1);
}

QList<ChatPiece> SplitFaces(QString s, int faces) {
  QList<ChatPiece> out;
  auto text = [&out](const QString& t) {
    // Empty runs, as between two adjacent codes, are dropped.
    if (!t.isEmpty()) out.push_back({t, -1});
  };
  // Each pass consumes a prefix of s, so the loop ends when no '[' and ']' pair remains.
  for (;;) {
    int open = s.indexOf('['), close = s.indexOf(']');
    if (open < 0 || close < 0) {
      text(s);
      break;
    }
    // A ']' before the first '[' cannot close a code, so the text up to and including it is
    // emitted; "a]b[1]" yields "a]" first.
    if (close < open) {
      text(s.left(close + 1));
      s.remove(0, close + 1);
      continue;
    }
    // Codes hold at most two characters between the brackets. Otherwise only up to the '[' is
    // emitted, so a later '[' can still start a code: "[abc[1]" gives "[", then "abc" and face 1.
    if (close - open - 1 > 2) {
      text(s.left(open + 1));
      s.remove(0, open + 1);
      continue;
    }
    QString code = s.mid(open, close - open + 1);
    int match = -1;
    for (int n = 0; n < faces && match < 0; ++n)
      if (code == QStringLiteral("[%1]").arg(n)) match = n;
    // An unknown code such as "[7]" with 5 faces gives the separate pieces "[" and then "7]" on
    // the next pass.
    if (match < 0) {
      text(s.left(open + 1));
      s.remove(0, open + 1);
      continue;
    }
    text(s.left(open));
    s.remove(0, close + 1);
    out.push_back({QString(), match});
  }
  return out;
}

// ---- appending ---------------------------------------------------------------------

QTextCharFormat ChatNameFormat() {
  QTextCharFormat fmt;
  fmt.setFont(QFont("Arial", 10));
  fmt.setForeground(kNameColour);
  return fmt;
}

void AppendChatRun(QTextEdit* view, const QString& text, const QTextCharFormat& format) {
  QTextCursor c(view->document());
  c.movePosition(QTextCursor::End);
  c.insertText(text, format);
}

void AppendChatFaces(QTextEdit* view, const QString& text, const QTextCharFormat& format,
                     const QVector<QPixmap>& faces, int faceCount) {
  // Clamping to the pixmap count means SplitFaces yields only indexes below faces.size(), so
  // faces[p.face] stays in range.
  faceCount = std::min<int>(faceCount, static_cast<int>(faces.size()));
  QTextDocument* doc = view->document();
  for (const ChatPiece& p : SplitFaces(text, faceCount)) {
    if (p.face < 0) {
      AppendChatRun(view, p.text, format);
      continue;
    }
    QUrl name(QStringLiteral("face:%1").arg(p.face));
    // The image is added only when the document lacks it, so each face is stored once per document
    // and every later use refers to it by name.
    if (doc->resource(QTextDocument::ImageResource, name).isNull())
      doc->addResource(QTextDocument::ImageResource, name, faces[p.face].toImage());
    // A fresh cursor at the end, like AppendChatRun's, keeps text runs and images in order.
    QTextCursor c(doc);
    c.movePosition(QTextCursor::End);
    QTextImageFormat img;
    img.setName(name.toString());
    // Faces are always shown 20 by 20, whatever size the pixmap has.
    img.setWidth(kFaceSize);
    img.setHeight(kFaceSize);
    c.insertImage(img);
  }
}

void ScrollChatToEnd(QTextEdit* view) {
  QScrollBar* bar = view->verticalScrollBar();
  bar->setValue(bar->maximum());
}

// ---- face picker -------------------------------------------------------------------

TFacePicker::TFacePicker(const QVector<QPixmap>& faces, const char* previousName, const char* nextName,
                         QWidget* parent)
    : QFrame(parent), faces_(faces) {
  setObjectName("bsSkinPanel_Face");
  setFrameShape(QFrame::Box);
  setAutoFillBackground(true);
  // Fixed sizes give the label room for a 10 by 4 grid of 30-pixel cells.
  resize(319, 161);
  Image_Face = new QLabel(this);
  Image_Face->setObjectName("Image_Face");
  Image_Face->setAccessibleName(tr("Faces"));
  Image_Face->setGeometry(9, 9, 301, 121);
  // The label's presses reach eventFilter, which turns them into face picks.
  Image_Face->installEventFilter(this);
  // The page label starts at "1" to match page. The constructor draws nothing, so the grid stays
  // empty until setPage or DrawPage runs.
  bsSkinStdLabel_Face = new QLabel("1", this);
  bsSkinStdLabel_Face->setObjectName("bsSkinStdLabel_Face");
  bsSkinStdLabel_Face->setGeometry(150, 136, 30, 18);
  previousPage = SmallPicture(this, previousName, tr("Previous page"));
  nextPage = SmallPicture(this, nextName, tr("Next page"));
  Myimage3 = SmallPicture(this, "Myimage3", tr("Close"));
  previousPage->setText("<");
  nextPage->setText(">");
  Myimage3->setText("x");
  for (TMyimage* b : {previousPage, nextPage, Myimage3}) b->setAlignment(Qt::AlignCenter);
  previousPage->move(110, 136);
  nextPage->move(190, 136);
  Myimage3->move(290, 136);
  connect(nextPage, &TMyimage::clicked, this, &TFacePicker::NextPage);
  connect(previousPage, &TMyimage::clicked, this, &TFacePicker::PreviousPage);
  connect(Myimage3, &TMyimage::clicked, this, &TFacePicker::closeRequested);
}

// The grid follows the label's current size with the default 20-pixel faces.
FaceGrid TFacePicker::grid() const { return FaceGridFor(Image_Face->width(), Image_Face->height()); }

// At least 1 even with no faces, so std::clamp in setPage always gets a low bound not above the
// high one.
int TFacePicker::lastPage() const { return std::max(1, grid().lastPage(static_cast<int>(faces_.size()))); }

void TFacePicker::setPage(int n) {
  // For example, PreviousPage on page 1 asks for 0, which is clamped to 1 and still redrawn.
  page = std::clamp(n, 1, lastPage());
  bsSkinStdLabel_Face->setText(QString::number(page));
  DrawPage();
}

void TFacePicker::DrawPage() {
  FaceGrid g = grid();
  QPixmap picture(Image_Face->size());
  picture.fill(kChatBackground);
  QPainter painter(&picture);
  painter.setPen(kCellOutline);
  int faces = static_cast<int>(faces_.size());
  // The columns > 0 check avoids dividing by zero when the label is narrower than one cell.
  for (int k = 0; k < g.perPage && g.columns > 0; ++k) {
    // Cell k sits at column k % columns and row k / columns; k = 13 with 10 columns is drawn at
    // (90, 30).
    int x = (k % g.columns) * g.cellW, y = (k / g.columns) * g.cellH;
    painter.drawRect(x, y, g.cellW - 1, g.cellH - 1);
    int n = (page - 1) * g.perPage + k;
    // Faces are inset 6 pixels within their cells. Cells past the last face on the final page keep
    // only their outline.
    if (n < faces) painter.drawPixmap(x + 6, y + 6, faces_[n]);
  }
  // Painting is finished before the pixmap is handed to the label.
  painter.end();
  Image_Face->setPixmap(picture);
}

void TFacePicker::PressAt(QPoint at) {
  int n = grid().faceAt(at.x(), at.y(), page);
  // Presses beyond the face count, as on an empty cell of the last page, emit nothing.
  if (n < 0 || n >= faces_.size()) return;
  emit facePicked(n);
}

bool TFacePicker::eventFilter(QObject* watched, QEvent* e) {
  if (watched == Image_Face && e->type() == QEvent::MouseButtonPress) {
    // The position is in label coordinates because the filter watches the label. Returning true
    // consumes the press.
    PressAt(static_cast<QMouseEvent*>(e)->position().toPoint());
    return true;
  }
  return QFrame::eventFilter(watched, e);
}

// ---- font bar ----------------------------------------------------------------------

TFontBar::TFontBar(const QHash<QString, QPixmap>& pictures, const char* sizeName, const char* fontName,
                   QWidget* parent)
    : QFrame(parent), pictures_(pictures) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(2, 1, 2, 1);
  Image_Bold = SmallPicture(this, "Image_Bold", tr("Bold"));
  Image_Italic = SmallPicture(this, "Image_Italic", tr("Italic"));
  Image_UnderLine = SmallPicture(this, "Image_UnderLine", tr("Underline"));
  Image_Color = SmallPicture(this, "Image_Color", tr("Colour"));
  sizeList = new QComboBox(this);
  sizeList->setObjectName(sizeName);
  sizeList->setAccessibleName(tr("Font size"));
  sizeList->addItems({"8", "9", "10", "11", "12", "14", "16", "18", "20", "22"});
  sizeList->setCurrentText("10");
  fontList = new QFontComboBox(this);
  fontList->setObjectName(fontName);
  fontList->setAccessibleName(tr("Font"));
  fontList->setCurrentFont(QFont("Arial"));
  fontList->setMaximumWidth(110);
  // All six controls share one row, and the trailing stretch keeps them at the left.
  for (QWidget* w : {static_cast<QWidget*>(Image_Bold), static_cast<QWidget*>(Image_Italic),
                     static_cast<QWidget*>(Image_UnderLine), static_cast<QWidget*>(Image_Color),
                     static_cast<QWidget*>(sizeList), static_cast<QWidget*>(fontList)})
    row->addWidget(w);
  row->addStretch(1);
  connect(Image_Bold, &TMyimage::clicked, this, &TFontBar::BoldClick);
  connect(Image_Italic, &TMyimage::clicked, this, &TFontBar::ItalicClick);
  connect(Image_UnderLine, &TMyimage::clicked, this, &TFontBar::UnderLineClick);
  connect(Image_Color, &TMyimage::clicked, this, &TFontBar::ColorClick);
  // List changes emit styleChanged directly, while the flag pictures emit it after their handler
  // toggles the flag.
  connect(sizeList, &QComboBox::currentTextChanged, this, &TFontBar::styleChanged);
  connect(fontList, &QFontComboBox::currentFontChanged, this, &TFontBar::styleChanged);
}

namespace {
// A flag picture shows its "1" variant while the flag is set.
void ShowFlag(TMyimage* b, bool on, const QHash<QString, QPixmap>& pictures, const QString& base) {
  // With Bold set, both pictures are "Bold1.ico"; when it is clear, the pair is "Bold.ico" and
  // "Bold1.ico". A missing key yields an empty pixmap from QHash::value.
  b->setPictures(pictures.value(base + (on ? "1.ico" : ".ico")), pictures.value(base + "1.ico"));
}
}  // namespace

// The constructor sets no pictures, so the four tools show none until this runs.
void TFontBar::SetButtonPictures() {
  ShowFlag(Image_Bold, bold, pictures_, "Bold");
  ShowFlag(Image_Italic, italic, pictures_, "Italic");
  ShowFlag(Image_UnderLine, underline, pictures_, "Underline");
  Image_Color->setPictures(pictures_.value("Color.ico"), pictures_.value("Color1.ico"));
}

void TFontBar::BoldClick() {
  bold = !bold;
  ShowFlag(Image_Bold, bold, pictures_, "Bold");
  emit styleChanged();
}
void TFontBar::ItalicClick() {
  italic = !italic;
  ShowFlag(Image_Italic, italic, pictures_, "Italic");
  emit styleChanged();
}
void TFontBar::UnderLineClick() {
  underline = !underline;
  ShowFlag(Image_UnderLine, underline, pictures_, "Underline");
  emit styleChanged();
}

void TFontBar::ColorClick() {
  // With colorDialogs off, the click does nothing, so no modal dialog opens.
  if (!colorDialogs) return;
  QColor c = QColorDialog::getColor(colour, window());
  // Cancelling returns an invalid colour; the old colour stays and no signal is sent.
  if (!c.isValid()) return;
  colour = c;
  emit styleChanged();
}

QTextCharFormat TFontBar::format() const {
  QTextCharFormat fmt;
  QFont font = fontList->currentFont();
  // The size list holds only whole numbers, so "14" becomes 14 points.
  font.setPointSize(sizeList->currentText().toInt());
  font.setBold(bold);
  font.setItalic(italic);
  font.setUnderline(underline);
  fmt.setFont(font);
  // Only the foreground is set; the text background is left as the view's.
  fmt.setForeground(colour);
  return fmt;
}

}  // namespace zanvo::ui
