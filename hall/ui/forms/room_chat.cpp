#include "room_chat.h"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QFontComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>
#include <cmath>

#include "main_window.h"
#include "player_list.h"
#include "views.h"
#include "widgets.h"
#include "zanvo/core/session_facade.h"

namespace zanvo::ui {

namespace {

const QColor kChatBackground(222, 235, 255);
const QColor kNameColour(0, 0, 255);
constexpr int kInputMax = 62;
const char* const kHint =
    "Hints: Only premium members can talk in the public room, but you can still talk after the game starts.";
const char* const kShowPlayers = "Show players chat ";
const char* const kShowAudience = "Show audience chat";

QString OwnName() {
  PLAYERINFO own = GetOwnRecord();
  return QString::fromLocal8Bit(own.name, static_cast<int>(qstrnlen(own.name, sizeof own.name)));
}

}  // namespace

// ---- rules -------------------------------------------------------------------------

FaceGrid FaceGridFor(int width, int height, int face) {
  FaceGrid g;
  g.cellW = face + 10;
  g.cellH = face + 10;
  g.columns = width / g.cellW;
  g.perPage = (width * height) / (g.cellW * g.cellH);
  return g;
}

int FaceGrid::faceAt(int x, int y, int page) const {
  if (x <= 0 || y <= 0) return 0;
  return x / cellW + columns * (y / cellH) + perPage * (page - 1);
}

QList<ChatPiece> SplitFaces(QString s, int faces) {
  QList<ChatPiece> out;
  auto text = [&out](const QString& t) {
    if (!t.isEmpty()) out.push_back({t, -1});
  };
  for (;;) {
    int open = s.indexOf('['), close = s.indexOf(']');
    if (open < 0 || close < 0) {
      text(s);
      break;
    }
    if (close < open) {
      text(s.left(close + 1));
      s.remove(0, close + 1);
      continue;
    }
    if (close - open - 1 > 2) {
      text(s.left(open + 1));
      s.remove(0, open + 1);
      continue;
    }
    QString code = s.mid(open, close - open + 1);
    int match = -1;
    for (int n = 0; n < faces && match < 0; ++n)
      if (code == QStringLiteral("[%1]").arg(n)) match = n;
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

// ---- construction ------------------------------------------------------------------

TRoomChat::TRoomChat(TForm_DodiZadira& form, TPlayerList& players, QWidget* page)
    : QObject(page), f_(form), players_(players) {
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  bsSkinRichEdit_HouseTalk = new QTextEdit(page);
  bsSkinRichEdit_HouseTalk->setObjectName("bsSkinRichEdit_HouseTalk");
  bsSkinRichEdit_HouseTalk->setReadOnly(true);
  QPalette pal = bsSkinRichEdit_HouseTalk->palette();
  pal.setColor(QPalette::Base, kChatBackground);
  bsSkinRichEdit_HouseTalk->setPalette(pal);
  bsSkinRichEdit_HouseTalk->setStyleSheet("QTextEdit { background: rgb(222,235,255); }");
  layout->addWidget(bsSkinRichEdit_HouseTalk, 1);

  Panel_HouseTalkFont = new QFrame(page);
  Panel_HouseTalkFont->setObjectName("Panel_HouseTalkFont");
  auto* font = new QHBoxLayout(Panel_HouseTalkFont);
  font->setContentsMargins(2, 1, 2, 1);
  auto picture = [](QWidget* parent, const char* name) {
    auto* b = new TMyimage(parent);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedSize(20, 20);
    b->setScaledContents(true);
    return b;
  };
  Image_Bold = picture(Panel_HouseTalkFont, "Image_Bold");
  Image_Italic = picture(Panel_HouseTalkFont, "Image_Italic");
  Image_UnderLine = picture(Panel_HouseTalkFont, "Image_UnderLine");
  Image_Color = picture(Panel_HouseTalkFont, "Image_Color");
  bsSkinComboBox_HouseTalkSzie = new QComboBox(Panel_HouseTalkFont);
  bsSkinComboBox_HouseTalkSzie->setObjectName("bsSkinComboBox_HouseTalkSzie");
  bsSkinComboBox_HouseTalkSzie->addItems({"8", "9", "10", "11", "12", "14", "16", "18", "20", "22"});
  bsSkinComboBox_HouseTalkSzie->setCurrentText("10");
  bsSkinFontComboBox_HouseTalk = new QFontComboBox(Panel_HouseTalkFont);
  bsSkinFontComboBox_HouseTalk->setObjectName("bsSkinFontComboBox_HouseTalk");
  bsSkinFontComboBox_HouseTalk->setCurrentFont(QFont("Arial"));
  bsSkinFontComboBox_HouseTalk->setMaximumWidth(110);
  for (QWidget* w : {static_cast<QWidget*>(Image_Bold), static_cast<QWidget*>(Image_Italic),
                     static_cast<QWidget*>(Image_UnderLine), static_cast<QWidget*>(Image_Color),
                     static_cast<QWidget*>(bsSkinComboBox_HouseTalkSzie),
                     static_cast<QWidget*>(bsSkinFontComboBox_HouseTalk)})
    font->addWidget(w);
  font->addStretch(1);
  Panel_HouseTalkFont->hide();
  layout->addWidget(Panel_HouseTalkFont);

  bsSkinPanel_RRBT = new QFrame(page);
  bsSkinPanel_RRBT->setObjectName("bsSkinPanel_RRBT");
  auto* input = new QHBoxLayout(bsSkinPanel_RRBT);
  input->setContentsMargins(2, 1, 2, 1);
  input->setSpacing(2);
  bsSkinEdit_Text = new QLineEdit(bsSkinPanel_RRBT);
  bsSkinEdit_Text->setObjectName("bsSkinEdit_Text");
  bsSkinEdit_Text->setMaxLength(kInputMax);
  bsSkinEdit_Text->installEventFilter(this);
  Image_FaceButton = picture(bsSkinPanel_RRBT, "Image_FaceButton");
  Image_Font = picture(bsSkinPanel_RRBT, "Image_Font");
  Image_TalkSetup = picture(bsSkinPanel_RRBT, "Image_TalkSetup");
  Image_SendTalk = picture(bsSkinPanel_RRBT, "Image_SendTalk");
  input->addWidget(bsSkinEdit_Text, 1);
  for (TMyimage* b : {Image_FaceButton, Image_Font, Image_TalkSetup, Image_SendTalk}) input->addWidget(b);
  layout->addWidget(bsSkinPanel_RRBT);

  // The pop-ups float over the whole form; the mouse hook closes them.
  bsSkinCheckListBox_TalkSetup = new QListWidget(&form);
  bsSkinCheckListBox_TalkSetup->setObjectName("bsSkinCheckListBox_TalkSetup");
  for (const char* item : {kShowPlayers, kShowAudience}) {
    auto* it = new QListWidgetItem(item, bsSkinCheckListBox_TalkSetup);
    it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
    it->setCheckState(Qt::Unchecked);
  }
  // Both pop-ups are placed when they open.
  bsSkinCheckListBox_TalkSetup->setGeometry(250, 500, 150, 44);
  bsSkinCheckListBox_TalkSetup->hide();

  bsSkinPanel_Face = new QFrame(&form);
  bsSkinPanel_Face->setObjectName("bsSkinPanel_Face");
  bsSkinPanel_Face->setFrameShape(QFrame::Box);
  bsSkinPanel_Face->setAutoFillBackground(true);
  bsSkinPanel_Face->setGeometry(250, 400, 319, 161);
  Image_Face = new QLabel(bsSkinPanel_Face);
  Image_Face->setObjectName("Image_Face");
  Image_Face->setGeometry(9, 9, 301, 121);
  Image_Face->installEventFilter(this);
  bsSkinStdLabel_Face = new QLabel("1", bsSkinPanel_Face);
  bsSkinStdLabel_Face->setObjectName("bsSkinStdLabel_Face");
  bsSkinStdLabel_Face->setGeometry(150, 136, 30, 18);
  Myimage2 = picture(bsSkinPanel_Face, "Myimage2");
  Myimage1 = picture(bsSkinPanel_Face, "Myimage1");
  Myimage3 = picture(bsSkinPanel_Face, "Myimage3");
  Myimage2->setText("<");
  Myimage1->setText(">");
  Myimage3->setText("x");
  for (TMyimage* b : {Myimage1, Myimage2, Myimage3}) b->setAlignment(Qt::AlignCenter);
  Myimage2->move(110, 136);
  Myimage1->move(190, 136);
  Myimage3->move(290, 136);
  bsSkinPanel_Face->hide();

  connect(Image_SendTalk, &TMyimage::clicked, this, &TRoomChat::SendTalk);
  connect(Image_Font, &TMyimage::clicked, this, &TRoomChat::FontClick);
  connect(Image_Bold, &TMyimage::clicked, this, &TRoomChat::BoldClick);
  connect(Image_Italic, &TMyimage::clicked, this, &TRoomChat::ItalicClick);
  connect(Image_UnderLine, &TMyimage::clicked, this, &TRoomChat::UnderLineClick);
  connect(Image_Color, &TMyimage::clicked, this, &TRoomChat::ColorClick);
  // Presses, not clicks: the pop-ups open on the button press.
  connect(Image_TalkSetup, &TMyimage::mouseDown, this, [this](Qt::MouseButton, QPoint) { TalkSetupClick(); });
  connect(Image_FaceButton, &TMyimage::mouseDown, this, [this](Qt::MouseButton, QPoint) { FaceButtonClick(); });
  connect(Myimage1, &TMyimage::clicked, this, &TRoomChat::NextFacePage);
  connect(Myimage2, &TMyimage::clicked, this, &TRoomChat::PreviousFacePage);
  connect(Myimage3, &TMyimage::clicked, this, &TRoomChat::CloseFacePicker);
}

void TRoomChat::SetButtonPictures() {
  auto pair = [this](TMyimage* b, const QString& base) {
    b->setPictures(f_.pictures.value(base + ".ico"), f_.pictures.value(base + "1.ico"));
  };
  pair(Image_FaceButton, "Face");
  pair(Image_Font, "Font");
  pair(Image_TalkSetup, "TalkSetup");
  pair(Image_Bold, "Bold");
  pair(Image_Italic, "Italic");
  pair(Image_UnderLine, "Underline");
  pair(Image_Color, "Color");
  pair(Image_SendTalk, "SendTalk");
}

void TRoomChat::AfterLogin() {
  for (int i = 0; i < bsSkinCheckListBox_TalkSetup->count(); ++i)
    bsSkinCheckListBox_TalkSetup->item(i)->setCheckState(Qt::Checked);
  facePage = 1;
  bsSkinStdLabel_Face->setText("1");
}

// ---- display -----------------------------------------------------------------------

void TRoomChat::AppendText(const QString& text, bool styled) {
  QTextCursor c(bsSkinRichEdit_HouseTalk->document());
  c.movePosition(QTextCursor::End);
  QTextCharFormat fmt;
  if (styled) {
    QFont font = bsSkinFontComboBox_HouseTalk->currentFont();
    font.setPointSize(bsSkinComboBox_HouseTalkSzie->currentText().toInt());
    font.setBold(bold);
    font.setItalic(italic);
    font.setUnderline(underline);
    fmt.setFont(font);
    fmt.setForeground(ColorDialog_HouseTalk);
  } else {
    QFont font("Arial", 10);
    fmt.setFont(font);
    fmt.setForeground(kNameColour);
  }
  c.insertText(text, fmt);
}

void TRoomChat::AppendFace(int n) {
  if (n < 0 || n >= f_.ImageList_Face.size()) return;
  QTextDocument* doc = bsSkinRichEdit_HouseTalk->document();
  QUrl name(QStringLiteral("face:%1").arg(n));
  if (doc->resource(QTextDocument::ImageResource, name).isNull())
    doc->addResource(QTextDocument::ImageResource, name, f_.ImageList_Face[n].toImage());
  QTextCursor c(doc);
  c.movePosition(QTextCursor::End);
  QTextImageFormat img;
  img.setName(name.toString());
  img.setWidth(20);
  img.setHeight(20);
  c.insertImage(img);
}

void TRoomChat::AppendLine(const QString& line) {
  if (line.isEmpty()) return;
  bsSkinRichEdit_HouseTalk->moveCursor(QTextCursor::End);
  QString name, text = line;
  int colon = line.indexOf(": ");
  if (colon >= 0) {
    name = line.left(colon + 1);
    text = line.mid(colon + 2);
  }
  AppendText("\n" + name + "\n", false);
  // Faces named by codes the hall has no picture for stay text.
  int faces = std::min<int>(f_.faceCodes.size(), f_.ImageList_Face.size());
  for (const ChatPiece& p : SplitFaces(" " + text, faces)) {
    if (p.face >= 0)
      AppendFace(p.face);
    else
      AppendText(p.text, true);
  }
  QScrollBar* bar = bsSkinRichEdit_HouseTalk->verticalScrollBar();
  bar->setValue(bar->maximum());
}

bool TRoomChat::LineShown(const QString& sender) const {
  if (f_.view != kViewGame) return true;
  if (!sender.isEmpty() && sender == players_.OwnRowName()) return true;
  bool showPlayers = bsSkinCheckListBox_TalkSetup->item(0)->checkState() == Qt::Checked;
  bool showAudience = bsSkinCheckListBox_TalkSetup->item(1)->checkState() == Qt::Checked;
  if (showPlayers && players_.NameInRows(sender, 1)) return true;
  if (showAudience && !players_.NameInRows(sender, 2)) return true;
  return false;
}

void TRoomChat::ChatLineReceived() {
  QTabWidget* pages = f_.bsSkinPageControl_List;
  if (pages && f_.Views && pages->currentWidget() == f_.Views->bsSkinRichEdit_Help)
    pages->setCurrentIndex(0);  // "Chat Room"
  // Every line that arrived since the last pass, in order; the posts of
  // lines already shown find none left.
  std::string text;
  while (TakeChatLine(text)) {
    QString line = QString::fromLocal8Bit(text.c_str());
    int colon = line.indexOf(": ");
    QString sender = colon >= 0 ? line.left(colon) : QString();
    if (LineShown(sender)) AppendLine(line);
  }
}

// ---- sending -----------------------------------------------------------------------

void TRoomChat::SendTalk() {
  QString input = bsSkinEdit_Text->text();
  if (input.isEmpty()) return;
  if (InPracticeGame())
    AppendLine(OwnName() + ": " + input);
  else if (GetServerVip() != 0 || f_.view == kViewGame)
    SendChat(input.toLocal8Bit().toStdString());
  else
    AppendLine(kHint);
  bsSkinEdit_Text->clear();
}

bool TRoomChat::eventFilter(QObject* watched, QEvent* e) {
  if (watched == bsSkinEdit_Text && e->type() == QEvent::KeyRelease) {
    auto* k = static_cast<QKeyEvent*>(e);
    if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && !k->isAutoRepeat()) SendTalk();
  }
  if (watched == Image_Face && e->type() == QEvent::MouseButtonPress) {
    FaceMouseDown(static_cast<QMouseEvent*>(e)->position().toPoint());
    return true;
  }
  return QObject::eventFilter(watched, e);
}

// ---- font bar ----------------------------------------------------------------------

void TRoomChat::FontClick() { Panel_HouseTalkFont->setVisible(Panel_HouseTalkFont->isHidden()); }

namespace {
void ShowFlag(TMyimage* b, bool on, const QHash<QString, QPixmap>& pictures, const QString& base) {
  QPixmap normal = pictures.value(base + (on ? "1.ico" : ".ico"));
  b->setPictures(normal, pictures.value(base + "1.ico"));
}
}  // namespace

void TRoomChat::BoldClick() {
  bold = !bold;
  ShowFlag(Image_Bold, bold, f_.pictures, "Bold");
}
void TRoomChat::ItalicClick() {
  italic = !italic;
  ShowFlag(Image_Italic, italic, f_.pictures, "Italic");
}
void TRoomChat::UnderLineClick() {
  underline = !underline;
  ShowFlag(Image_UnderLine, underline, f_.pictures, "Underline");
}

void TRoomChat::ColorClick() {
  if (!colorDialogs) return;
  QColor c = QColorDialog::getColor(ColorDialog_HouseTalk, &f_);
  if (c.isValid()) ColorDialog_HouseTalk = c;
}

// ---- talk settings -----------------------------------------------------------------

void TRoomChat::TalkSetupClick() {
  QWidget* list = bsSkinCheckListBox_TalkSetup;
  QPoint button = Image_TalkSetup->mapTo(&f_, QPoint(0, 0));
  QPoint panel = bsSkinPanel_RRBT->mapTo(&f_, QPoint(0, 0));
  list->move(button.x(), panel.y() - list->height());
  list->show();
  list->raise();
}

// ---- faces -------------------------------------------------------------------------

FaceGrid TRoomChat::faceGrid() const { return FaceGridFor(Image_Face->width(), Image_Face->height()); }

int TRoomChat::lastFacePage() const { return std::max(1, faceGrid().lastPage(static_cast<int>(f_.ImageList_Face.size()))); }

void TRoomChat::FaceButtonClick() {
  if (bsSkinPanel_Face->isVisible()) return;
  QWidget* p = bsSkinPanel_Face;
  int top = f_.height() - bsSkinPanel_RRBT->height() - p->height() - 4;
  int left = static_cast<int>(std::trunc(f_.width() - bsSkinPanel_RRBT->width() - p->width() / 2.0));
  p->move(left, top);
  DrawFacePage();
  p->show();
  p->raise();
}

void TRoomChat::DrawFacePage() {
  FaceGrid g = faceGrid();
  QPixmap page(Image_Face->size());
  page.fill(kChatBackground);
  QPainter painter(&page);
  painter.setPen(QColor(150, 180, 220));
  int faces = static_cast<int>(f_.ImageList_Face.size());
  for (int k = 0; k < g.perPage && g.columns > 0; ++k) {
    int x = (k % g.columns) * g.cellW, y = (k / g.columns) * g.cellH;
    painter.drawRect(x, y, g.cellW - 1, g.cellH - 1);
    int n = (facePage - 1) * g.perPage + k;
    if (n < faces) painter.drawPixmap(x + 6, y + 6, f_.ImageList_Face[n]);
  }
  painter.end();
  Image_Face->setPixmap(page);
}

void TRoomChat::FaceMouseDown(QPoint at) {
  int n = faceGrid().faceAt(at.x(), at.y(), facePage);
  if (n < 0 || n >= f_.ImageList_Face.size()) return;
  bsSkinEdit_Text->insert(QStringLiteral("[%1]").arg(n));
  bsSkinEdit_Text->end(false);
  bsSkinPanel_Face->hide();
}

void TRoomChat::NextFacePage() {
  facePage = std::min(facePage + 1, lastFacePage());
  bsSkinStdLabel_Face->setText(QString::number(facePage));
  DrawFacePage();
}

void TRoomChat::PreviousFacePage() {
  facePage = std::max(facePage - 1, 1);
  bsSkinStdLabel_Face->setText(QString::number(facePage));
  DrawFacePage();
}

void TRoomChat::CloseFacePicker() { bsSkinPanel_Face->hide(); }

// ---- focus request -----------------------------------------------------------------

void TRoomChat::FocusChatInput() {
  if (!f_.Views || !f_.Views->Panel_RR->isVisible() || f_.fullScreen) return;
  if (f_.bsSkinPageControl_List->currentIndex() != 0) return;
  // The embedded game holds the keyboard: a click into the input line on
  // the player's behalf takes it back, as a real click would.
  f_.activateWindow();
  QPoint at(bsSkinEdit_Text->width() - 3, bsSkinEdit_Text->height() - 3);
  QPoint global = bsSkinEdit_Text->mapToGlobal(at);
  QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(bsSkinEdit_Text, &press);
  QApplication::sendEvent(bsSkinEdit_Text, &release);
  bsSkinEdit_Text->setFocus(Qt::MouseFocusReason);
}

}  // namespace zanvo::ui
