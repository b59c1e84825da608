/*
 * Runs the room chat page: the read-only history, a hidden font bar, the input line with four
 * picture buttons, and two pop-ups (the chat filter checklist and the face picker) parented to the
 * main form so they can float over it. ChatLineReceived drains incoming lines through
 * TakeChatLine, LineShown filters them, and AppendLine writes each as a name run followed by the
 * text, with face codes turned into pictures. SendTalk echoes the input locally in a practice
 * game, sends it to the server for premium players or in the game view, and otherwise shows the
 * premium hint. The object shares the main form and player list by reference and is owned by the
 * page.
 */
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

// Also the input line's maximum length, so typing stops at 62 characters.
constexpr int kInputMax = 62;
const char* const kHint = QT_TRANSLATE_NOOP(
    "zanvo::ui::TRoomChat",
    "Hints: Only premium members can talk in the public room, but you can still talk after the game starts.");
const char* const kShowPlayers = QT_TRANSLATE_NOOP("zanvo::ui::TRoomChat", "Show players chat ");
const char* const kShowAudience = QT_TRANSLATE_NOOP("zanvo::ui::TRoomChat", "Show audience chat");

QString OwnName() {
  PLAYERINFO own = GetOwnRecord();
  // The name field need not end in a NUL; qstrnlen keeps the read within the field's size.
  return QString::fromLocal8Bit(own.name, static_cast<int>(qstrnlen(own.name, sizeof own.name)));
}

}  // namespace

// ---- construction ------------------------------------------------------------------

TRoomChat::TRoomChat(TForm_DodiZadira& form, TPlayerList& players, QWidget* page)
    : QObject(page), f_(form), players_(players) {
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  bsSkinRichEdit_HouseTalk = new QTextEdit(page);
  bsSkinRichEdit_HouseTalk->setAccessibleName(tr("Chat Room"));
  bsSkinRichEdit_HouseTalk->setObjectName("bsSkinRichEdit_HouseTalk");
  bsSkinRichEdit_HouseTalk->setReadOnly(true);
  QPalette pal = bsSkinRichEdit_HouseTalk->palette();
  pal.setColor(QPalette::Base, kChatBackground);
  bsSkinRichEdit_HouseTalk->setPalette(pal);
  bsSkinRichEdit_HouseTalk->setStyleSheet("QTextEdit { background: rgb(222,235,255); }");
  layout->addWidget(bsSkinRichEdit_HouseTalk, 1);

  // The font bar builds its own combo boxes under the given object names; its controls are then
  // aliased into this object's fields.
  Panel_HouseTalkFont =
      new TFontBar(form.pictures, "bsSkinComboBox_HouseTalkSzie", "bsSkinFontComboBox_HouseTalk", page);
  Panel_HouseTalkFont->setObjectName("Panel_HouseTalkFont");
  Image_Bold = Panel_HouseTalkFont->Image_Bold;
  Image_Italic = Panel_HouseTalkFont->Image_Italic;
  Image_UnderLine = Panel_HouseTalkFont->Image_UnderLine;
  Image_Color = Panel_HouseTalkFont->Image_Color;
  bsSkinComboBox_HouseTalkSzie = Panel_HouseTalkFont->sizeList;
  bsSkinFontComboBox_HouseTalk = Panel_HouseTalkFont->fontList;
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
  // The filter below watches this line for Return and Enter.
  bsSkinEdit_Text->installEventFilter(this);
  bsSkinEdit_Text->setAccessibleName(tr("Chat message"));
  Image_FaceButton = SmallPicture(bsSkinPanel_RRBT, "Image_FaceButton", tr("Faces"));
  Image_Font = SmallPicture(bsSkinPanel_RRBT, "Image_Font", tr("Font"));
  Image_TalkSetup = SmallPicture(bsSkinPanel_RRBT, "Image_TalkSetup", tr("Talk settings"));
  Image_SendTalk = SmallPicture(bsSkinPanel_RRBT, "Image_SendTalk", tr("Send"));
  input->addWidget(bsSkinEdit_Text, 1);
  for (TMyimage* b : {Image_FaceButton, Image_Font, Image_TalkSetup, Image_SendTalk}) input->addWidget(b);
  layout->addWidget(bsSkinPanel_RRBT);

  // The pop-ups float over the whole form; the mouse hook closes them.
  bsSkinCheckListBox_TalkSetup = new QListWidget(&form);
  bsSkinCheckListBox_TalkSetup->setObjectName("bsSkinCheckListBox_TalkSetup");
  for (const char* item : {kShowPlayers, kShowAudience}) {
    // Each item stores its untranslated source string, translated here under the TRoomChat
    // context.
    auto* it = new QListWidgetItem(tr(item), bsSkinCheckListBox_TalkSetup);
    it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
    it->setCheckState(Qt::Unchecked);
  }
  // Both pop-ups are placed when they open.
  bsSkinCheckListBox_TalkSetup->setGeometry(250, 500, 150, 44);
  bsSkinCheckListBox_TalkSetup->hide();

  bsSkinPanel_Face = new TFacePicker(form.ImageList_Face, "Myimage2", "Myimage1", &form);
  bsSkinPanel_Face->move(250, 400);
  Image_Face = bsSkinPanel_Face->Image_Face;
  bsSkinStdLabel_Face = bsSkinPanel_Face->bsSkinStdLabel_Face;
  Myimage1 = bsSkinPanel_Face->nextPage;
  Myimage2 = bsSkinPanel_Face->previousPage;
  Myimage3 = bsSkinPanel_Face->Myimage3;
  bsSkinPanel_Face->hide();

  connect(Image_SendTalk, &TMyimage::clicked, this, &TRoomChat::SendTalk);
  connect(Image_Font, &TMyimage::clicked, this, &TRoomChat::FontClick);
  // Presses, not clicks: the pop-ups open on the button press.
  connect(Image_TalkSetup, &TMyimage::mouseDown, this, [this](Qt::MouseButton, QPoint) { TalkSetupClick(); });
  connect(Image_FaceButton, &TMyimage::mouseDown, this, [this](Qt::MouseButton, QPoint) { FaceButtonClick(); });
  connect(bsSkinPanel_Face, &TFacePicker::facePicked, this, &TRoomChat::FacePicked);
  connect(bsSkinPanel_Face, &TFacePicker::closeRequested, this, &TRoomChat::CloseFacePicker);
}

void TRoomChat::SetButtonPictures() {
  auto pair = [this](TMyimage* b, const QString& base) {
    // Each button gets its normal picture from "<base>.ico" and its second picture from
    // "<base>1.ico".
    b->setPictures(f_.pictures.value(base + ".ico"), f_.pictures.value(base + "1.ico"));
  };
  pair(Image_FaceButton, "Face");
  pair(Image_Font, "Font");
  pair(Image_TalkSetup, "TalkSetup");
  pair(Image_SendTalk, "SendTalk");
  Panel_HouseTalkFont->SetButtonPictures();
}

void TRoomChat::AfterLogin() {
  // After login both filters are switched on, so in a game the lines of players and audience both
  // show, and the face picker goes back to its first page.
  for (int i = 0; i < bsSkinCheckListBox_TalkSetup->count(); ++i)
    bsSkinCheckListBox_TalkSetup->item(i)->setCheckState(Qt::Checked);
  bsSkinPanel_Face->setPage(1);
}

// ---- display -----------------------------------------------------------------------

void TRoomChat::AppendLine(const QString& line) {
  if (line.isEmpty()) return;
  // The cursor is moved to the end so the new runs follow the history whatever the user selected.
  bsSkinRichEdit_HouseTalk->moveCursor(QTextCursor::End);
  QString name, text = line;
  // The split is at the first ": " only: "Bob: hi: there" gives the name "Bob:" and the text "hi:
  // there"; a line without ": " gets an empty name run and is all text.
  int colon = line.indexOf(": ");
  if (colon >= 0) {
    name = line.left(colon + 1);
    text = line.mid(colon + 2);
  }
  AppendChatRun(bsSkinRichEdit_HouseTalk, "\n" + name + "\n", ChatNameFormat());
  // Faces named by codes the hall has no picture for stay text.
  AppendChatFaces(bsSkinRichEdit_HouseTalk, " " + text, Panel_HouseTalkFont->format(), f_.ImageList_Face,
                  static_cast<int>(f_.faceCodes.size()));
  ScrollChatToEnd(bsSkinRichEdit_HouseTalk);
}

bool TRoomChat::LineShown(const QString& sender) const {
  // Outside the game view every line shows; the filters apply only in a game.
  if (f_.view != kViewGame) return true;
  // The player's own lines always show, whatever the filters say.
  if (!sender.isEmpty() && sender == players_.OwnRowName()) return true;
  bool showPlayers = bsSkinCheckListBox_TalkSetup->item(0)->checkState() == Qt::Checked;
  bool showAudience = bsSkinCheckListBox_TalkSetup->item(1)->checkState() == Qt::Checked;
  if (showPlayers && players_.NameInRows(sender, 1)) return true;
  if (showAudience && !players_.NameInRows(sender, 2)) return true;
  // With both filters unchecked, only the player's own lines show.
  return false;
}

void TRoomChat::ChatLineReceived() {
  QTabWidget* pages = f_.bsSkinPageControl_List;
  // When the help page is in front, the chat page is brought forward so the new line is seen.
  if (pages && f_.Views && pages->currentWidget() == f_.Views->bsSkinRichEdit_Help)
    pages->setCurrentIndex(0);  // "Chat Room"
  // Every line that arrived since the last pass, in order; the posts of
  // lines already shown find none left.
  std::string text;
  while (TakeChatLine(text)) {
    QString line = QString::fromLocal8Bit(text.c_str());
    int colon = line.indexOf(": ");
    // The sender is whatever comes before the first ": ", or empty when the line has none.
    QString sender = colon >= 0 ? line.left(colon) : QString();
    if (LineShown(sender)) AppendLine(line);
  }
}

// ---- sending -----------------------------------------------------------------------

void TRoomChat::SendTalk() {
  QString input = bsSkinEdit_Text->text();
  if (input.isEmpty()) return;
  // In a practice game the line is only echoed locally under the player's own name; when the hint
  // is shown instead, the typed text is dropped, since the input is cleared on every path.
  if (InPracticeGame())
    AppendLine(OwnName() + ": " + input);
  else if (GetServerVip() != 0 || f_.view == kViewGame)
    SendChat(input.toLocal8Bit().toStdString());
  else
    AppendLine(tr(kHint));
  bsSkinEdit_Text->clear();
}

bool TRoomChat::eventFilter(QObject* watched, QEvent* e) {
  if (watched == bsSkinEdit_Text && e->type() == QEvent::KeyRelease) {
    auto* k = static_cast<QKeyEvent*>(e);
    // Sends on key release rather than press and ignores auto-repeat, so holding Return sends
    // once; the event still goes on to the line edit afterwards.
    if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && !k->isAutoRepeat()) SendTalk();
  }
  return QObject::eventFilter(watched, e);
}

// ---- font bar ----------------------------------------------------------------------

void TRoomChat::FontClick() { Panel_HouseTalkFont->setVisible(Panel_HouseTalkFont->isHidden()); }

// ---- talk settings -----------------------------------------------------------------

void TRoomChat::TalkSetupClick() {
  QWidget* list = bsSkinCheckListBox_TalkSetup;
  // Both points are mapped into the form, which owns the list, so the list opens at the button's x
  // with its bottom edge on the input panel's top.
  QPoint button = Image_TalkSetup->mapTo(&f_, QPoint(0, 0));
  QPoint panel = bsSkinPanel_RRBT->mapTo(&f_, QPoint(0, 0));
  list->move(button.x(), panel.y() - list->height());
  list->show();
  list->raise();
}

// ---- faces -------------------------------------------------------------------------

void TRoomChat::FaceButtonClick() {
  // A second press while the picker is open does nothing; it closes through a pick or a close
  // request.
  if (bsSkinPanel_Face->isVisible()) return;
  QWidget* p = bsSkinPanel_Face;
  // The picker sits 4 pixels above the input panel; horizontally, a form 800 wide, a panel 600
  // wide and a picker 200 wide give left = 800 - 600 - 100 = 100.
  int top = f_.height() - bsSkinPanel_RRBT->height() - p->height() - 4;
  int left = static_cast<int>(std::trunc(f_.width() - bsSkinPanel_RRBT->width() - p->width() / 2.0));
  p->move(left, top);
  // The current page is drawn before the picker is shown.
  bsSkinPanel_Face->DrawPage();
  p->show();
  p->raise();
}

void TRoomChat::FacePicked(int face) {
  // Inserts the face code at the cursor, e.g. face 12 inserts "[12]", then moves the cursor to the
  // end without selecting and closes the picker.
  bsSkinEdit_Text->insert(QStringLiteral("[%1]").arg(face));
  bsSkinEdit_Text->end(false);
  bsSkinPanel_Face->hide();
}

void TRoomChat::CloseFacePicker() { bsSkinPanel_Face->hide(); }

// ---- focus request -----------------------------------------------------------------

void TRoomChat::FocusChatInput() {
  // Acts only while the room panel shows, the form is not full screen and the chat page is in
  // front.
  if (!f_.Views || !f_.Views->Panel_RR->isVisible() || f_.fullScreen) return;
  if (f_.bsSkinPageControl_List->currentIndex() != 0) return;
  // The embedded game holds the keyboard: a click into the input line on
  // the player's behalf takes it back, as a real click would.
  f_.activateWindow();
  f_.Views->embedder().takeKeyboardFocus(&f_);
  // A synthetic press and release land 3 pixels in from the input line's bottom-right corner,
  // followed by focus with a mouse reason, so the line edit treats it as a real click.
  QPoint at(bsSkinEdit_Text->width() - 3, bsSkinEdit_Text->height() - 3);
  QPoint global = bsSkinEdit_Text->mapToGlobal(at);
  QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(bsSkinEdit_Text, &press);
  QApplication::sendEvent(bsSkinEdit_Text, &release);
  bsSkinEdit_Text->setFocus(Qt::MouseFocusReason);
}

}  // namespace zanvo::ui
