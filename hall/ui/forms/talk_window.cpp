/*
 * Implements the single private talk window that is switched from friend to friend. The
 * constructor builds a header, a read-only transcript, tool pictures, a hidden font bar, the input
 * box and a separate floating face picker, and wires their signals. Each showing rebuilds the
 * transcript from the friend's three kept messages, oldest first, then fetches that friend's
 * queued messages and stores each one. Sending trims the input, hands it to the chat facade,
 * records it in the transcript and the conversation, and adds a red warning when it did not go
 * out. Enter sends through the event filter, at most once until the main window calls AllowSend.
 */
#include "talk_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFontComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include "chat_text.h"
#include "hall_common.h"
#include "main_window.h"
#include "player_list.h"
#include "widgets.h"
#include "zanvo/core/session_facade.h"
#include "zanvo/social/chat_facade.h"

namespace zanvo::ui {

namespace {

constexpr int kAvatarOffset = 4;  // a friend's avatar sits at shown avatar image + 4
// These strings are only marked for translation; tr() translates them at use, so the context must
// stay the class name.
const char* const kEmptyNews = QT_TRANSLATE_NOOP("zanvo::ui::TForm_TalkWithFriend", "Please don't send empty news.");
const char* const kEmptyMessage =
    QT_TRANSLATE_NOOP("zanvo::ui::TForm_TalkWithFriend", "Please don't send empty message.");
const char* const kNotSentOffline = QT_TRANSLATE_NOOP(
    "zanvo::ui::TForm_TalkWithFriend",
    "This message was not sent: you are not connected to the chat server. Please send it again later.");
const char* const kNotSentNoFriend = QT_TRANSLATE_NOOP(
    "zanvo::ui::TForm_TalkWithFriend", "This message was not sent: this player is no longer on your friend list.");

// Reads at most size bytes and stops at the first NUL, so a fixed field filled to its end converts
// without reading past it.
QString FixedText(const char* text, size_t size) {
  return QString::fromLocal8Bit(text, static_cast<int>(qstrnlen(text, size)));
}

}  // namespace

void TalkContent::store(int32_t from, const QString& message) {
  // Copies from the oldest end first, so each slot is read before it is overwritten; the old slot
  // 2 is dropped.
  sender[2] = sender[1];
  text[2] = text[1];
  sender[1] = sender[0];
  text[1] = text[0];
  sender[0] = from;
  text[0] = message;
}

QString TrimTrailingLineEnds(QString text) {
  // One line end goes per pass: "hi\n\r\n" becomes "hi\n", then "hi". A lone "\r" stops the loop,
  // so "hi\r" comes back unchanged.
  for (;;) {
    if (text.endsWith("\r\n"))
      text.chop(2);
    else if (text.endsWith('\n') || text.endsWith(QChar::ParagraphSeparator))
      text.chop(1);
    else
      return text;
  }
}

// ---- construction ------------------------------------------------------------------

TForm_TalkWithFriend::TForm_TalkWithFriend(TForm_DodiZadira& main)
    : QWidget(&main, Qt::Window | Qt::WindowStaysOnTopHint), main_(main) {
  setObjectName("Form_TalkWithFriend");
  // Closing this window does not count toward quitting the application.
  setAttribute(Qt::WA_QuitOnClose, false);
  resize(464, 317);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->setSpacing(3);

  bsSkinPanel_Talk_R = new QFrame(this);
  bsSkinPanel_Talk_R->setObjectName("bsSkinPanel_Talk_R");
  auto* top = new QHBoxLayout(bsSkinPanel_Talk_R);
  top->setContentsMargins(4, 2, 4, 2);
  Image_FriendHead = new QLabel(bsSkinPanel_Talk_R);
  Image_FriendHead->setObjectName("Image_FriendHead");
  Image_FriendHead->setFixedSize(24, 24);
  bsSkinStdLabel_FriendName = new QLabel(bsSkinPanel_Talk_R);
  bsSkinStdLabel_FriendName->setObjectName("bsSkinStdLabel_FriendName");
  Image_Countries = new QLabel(bsSkinPanel_Talk_R);
  Image_Countries->setObjectName("Image_Countries");
  top->addWidget(Image_FriendHead);
  top->addWidget(bsSkinStdLabel_FriendName, 1);
  top->addWidget(Image_Countries);
  layout->addWidget(bsSkinPanel_Talk_R);

  auto richEdit = [this](const char* name) {
    auto* e = new QTextEdit(this);
    e->setObjectName(name);
    QPalette pal = e->palette();
    pal.setColor(QPalette::Base, kChatBackground);
    e->setPalette(pal);
    e->setStyleSheet("QTextEdit { background: rgb(222,235,255); }");
    return e;
  };
  bsSkinRichEdit_AllTalk = richEdit("bsSkinRichEdit_AllTalk");
  // Only code appends to the transcript.
  bsSkinRichEdit_AllTalk->setReadOnly(true);
  bsSkinRichEdit_AllTalk->setAccessibleName(tr("Conversation"));
  layout->addWidget(bsSkinRichEdit_AllTalk, 3);

  auto* tools = new QHBoxLayout;
  auto picture = [this](const char* name, const QString& spoken) {
    auto* b = new TMyimage(this);
    b->setObjectName(name);
    b->setAccessibleName(spoken);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumSize(20, 20);
    return b;
  };
  Image_FaceButton = picture("Image_FaceButton", tr("Faces"));
  Image_Font = picture("Image_Font", tr("Font"));
  tools->addWidget(Image_FaceButton);
  tools->addWidget(Image_Font);
  tools->addStretch(1);
  layout->addLayout(tools);

  // The font bar stays hidden until the Font picture toggles it.
  bsSkinPanel_TalkFont = new TFontBar(main.pictures, "bsSkinComboBox_TalkSzie", "bsSkinFontComboBox_Talk", this);
  bsSkinPanel_TalkFont->setObjectName("bsSkinPanel_TalkFont");
  bsSkinPanel_TalkFont->hide();
  layout->addWidget(bsSkinPanel_TalkFont);

  auto* input = new QHBoxLayout;
  bsSkinRichEdit_MyTalk = richEdit("bsSkinRichEdit_MyTalk");
  // Pasted rich text arrives plain, so the font bar alone decides how the input looks.
  bsSkinRichEdit_MyTalk->setAcceptRichText(false);
  bsSkinRichEdit_MyTalk->setAccessibleName(tr("Message"));
  // Routes the input box's key events to eventFilter for Enter sending.
  bsSkinRichEdit_MyTalk->installEventFilter(this);
  Image_SendMyTalk = picture("Image_SendMyTalk", tr("Send"));
  Image_SendMyTalk->setToolTip(tr("Ctrl+Enter"));
  input->addWidget(bsSkinRichEdit_MyTalk, 1);
  input->addWidget(Image_SendMyTalk, 0, Qt::AlignBottom);
  layout->addLayout(input, 1);

  // The picker floats above every window while it shows.
  bsSkinPanel_Face = new TFacePicker(main.ImageList_Face, "Myimage_Left", "Myimage_Right", this);
  // A separate borderless window, so FaceButtonMouseDown places it in global screen coordinates.
  bsSkinPanel_Face->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  bsSkinPanel_Face->hide();

  Image_FaceButton->setPictures(main.pictures.value("Face.ico"), main.pictures.value("Face1.ico"));
  Image_Font->setPictures(main.pictures.value("Font.ico"), main.pictures.value("Font1.ico"));
  Image_SendMyTalk->setPictures(main.pictures.value("SendMessage.bmp"), main.pictures.value("SendMessage1.bmp"));
  // A missing picture falls back to the spoken name as button text, so the button stays visible.
  for (TMyimage* b : {Image_FaceButton, Image_Font, Image_SendMyTalk})
    if (b->normalPicture().isNull()) b->setText(b->accessibleName());
  bsSkinPanel_TalkFont->SetButtonPictures();

  connect(Image_SendMyTalk, &TMyimage::clicked, this, &TForm_TalkWithFriend::SendClick);
  connect(Image_Font, &TMyimage::clicked, this,
          [this] { bsSkinPanel_TalkFont->setVisible(bsSkinPanel_TalkFont->isHidden()); });
  // The picker toggles on the press itself; HideFacePanelUnlessHit ignores presses on this button
  // so the two do not undo each other.
  connect(Image_FaceButton, &TMyimage::mouseDown, this,
          [this](Qt::MouseButton, QPoint) { FaceButtonMouseDown(); });
  connect(bsSkinPanel_TalkFont, &TFontBar::styleChanged, this, &TForm_TalkWithFriend::ApplyInputStyle);
  connect(bsSkinRichEdit_MyTalk, &QTextEdit::textChanged, this, [this] {
    // At most 256 characters; the font follows the font list.
    QString text = bsSkinRichEdit_MyTalk->toPlainText();
    // Signals are blocked while cutting, so the removal does not re-enter this handler; pasting
    // 300 characters keeps the first 256.
    if (text.size() > kInputMax) {
      QSignalBlocker block(bsSkinRichEdit_MyTalk);
      QTextCursor c(bsSkinRichEdit_MyTalk->document());
      c.setPosition(kInputMax);
      c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
      c.removeSelectedText();
      bsSkinRichEdit_MyTalk->moveCursor(QTextCursor::End);
    }
    QTextCharFormat font;
    // The font list's family is merged again on every change, so new typing keeps the chosen
    // family.
    font.setFontFamilies({bsSkinPanel_TalkFont->fontList->currentFont().family()});
    bsSkinRichEdit_MyTalk->mergeCurrentCharFormat(font);
  });
  connect(bsSkinPanel_Face, &TFacePicker::facePicked, this, &TForm_TalkWithFriend::FacePicked);
  connect(bsSkinPanel_Face, &TFacePicker::closeRequested, this, &TForm_TalkWithFriend::HideFacePicker);
  // Gives the empty input the font bar's starting style.
  ApplyInputStyle();
}

TForm_TalkWithFriend::~TForm_TalkWithFriend() = default;

// ---- conversations -----------------------------------------------------------------

TalkContent& TForm_TalkWithFriend::conversation(int32_t id) {
  // Linear search by friend id; a new friend appends an entry that lasts as long as the window.
  for (TalkContent& c : conversations)
    if (c.friendId == id) return c;
  conversations.push_back({});
  conversations.back().friendId = id;
  return conversations.back();
}

// Unlike conversation(), never creates an entry; nullptr for a friend with no kept messages.
const TalkContent* TForm_TalkWithFriend::findConversation(int32_t id) const {
  for (const TalkContent& c : conversations)
    if (c.friendId == id) return &c;
  return nullptr;
}

// ---- opening and showing -----------------------------------------------------------

void TForm_TalkWithFriend::OpenFor(int userId) {
  // Set before showing, since showEvent draws whichever friend this holds.
  friendId = userId;
  // Hidden and shown again, so the show handling runs for an open window too.
  hide();
  // Centres over the owner: the owner's frame centre minus this window's half size.
  if (QWidget* owner = parentWidget()) move(owner->frameGeometry().center() - rect().center());
  showNormal();
  raise();
  // Typing goes to the input box at once, as in a new dialog: the focus is
  // set before the activation is asked for, which a window opened by a
  // double click elsewhere does not get by itself.
  bsSkinRichEdit_MyTalk->setFocus(Qt::ActiveWindowFocusReason);
  activateWindow();
}

void TForm_TalkWithFriend::showEvent(QShowEvent* e) {
  // Every show rebuilds the header and transcript for the current friend.
  QWidget::showEvent(e);
  ShowFriend();
}

void TForm_TalkWithFriend::ShowFriendHead() {
  NetFriendInfo2 fr = GetFriend(friendId);
  // A lookup with userId 0 means no such friend: empty name and, below, no head picture.
  QString name = fr.info.userId != 0 ? FixedText(fr.info.name, sizeof fr.info.name) : QString();
  int avatar = fr.shownAvatar + kAvatarOffset;
  const QVector<QPixmap>& heads = main_.ImageList_FriendHead_Big;
  // shownAvatar 3 gives index 7, drawn only when the big-head list holds more than 7 pictures.
  Image_FriendHead->setPixmap(fr.info.userId != 0 && avatar >= 0 && avatar < heads.size() ? heads[avatar] : QPixmap());
  Image_Countries->setPixmap(main_.ImageList_Countries.flag(fr.info.country));
  setWindowTitle(name);
  bsSkinStdLabel_FriendName->setText(name);
}

void TForm_TalkWithFriend::FriendChanged(int userId) {
  // A hidden window or another friend ignores the change; the next showing redraws anyway.
  if (isVisible() && userId == friendId) ShowFriendHead();
}

void TForm_TalkWithFriend::ShowFriend() {
  ShowFriendHead();
  // Cleared first, so reopening does not repeat earlier lines.
  bsSkinRichEdit_AllTalk->clear();
  if (const TalkContent* c = findConversation(friendId)) {
    // Walks slots 2 down to 0, oldest first, skipping empty ones; one kept message shows only slot
    // 0.
    for (int slot = 2; slot >= 0; --slot) {
      if (c->text[slot].isEmpty()) continue;
      HeaderLine(c->sender[slot]);
      MessageBody(c->text[slot]);
    }
  }
  ShowNewMessages();
}

void TForm_TalkWithFriend::ShowNewMessages() {
  std::vector<NETCHAT> messages = TakeFriendMessages(friendId);
  for (const NETCHAT& m : messages) {
    QString text = FixedText(m.text, sizeof m.text);
    HeaderLine(m.senderId);
    MessageBody(text);
    // Each store shifts the slots, so five new messages leave only the last three kept for the
    // next showing.
    conversation(friendId).store(m.senderId, text);
  }
  // Scrolls once after the batch, even when nothing new came.
  ScrollChatToEnd(bsSkinRichEdit_AllTalk);
}

void TForm_TalkWithFriend::MessageArrived(int senderId) {
  // Messages from other senders wait until the window shows their friend.
  if (isVisible() && senderId == friendId) ShowNewMessages();
}

// ---- transcript --------------------------------------------------------------------

QString TForm_TalkWithFriend::SenderName(int32_t sender) const {
  // Sender 0 is the player; anyone else is looked up among friends and gets an empty name when no
  // longer one.
  if (sender != 0) {
    NetFriendInfo2 fr = GetFriend(sender);
    return fr.info.userId != 0 ? FixedText(fr.info.name, sizeof fr.info.name) : QString();
  }
  PLAYERINFO own = GetOwnRecord();
  QString name = FixedText(own.name, sizeof own.name);
  // An empty own-record name falls back to the login name.
  return name.isEmpty() ? QString::fromLocal8Bit(GetLoginName().c_str()) : name;
}

void TForm_TalkWithFriend::HeaderLine(int32_t sender) {
  // Each message gets a blank line, then "name :" on its own line in the name format.
  AppendChatRun(bsSkinRichEdit_AllTalk, "\n" + SenderName(sender) + " :\n", ChatNameFormat());
}

void TForm_TalkWithFriend::MessageBody(const QString& text) {
  // Empty text adds nothing and does not scroll.
  if (text.isEmpty()) return;
  // Every message, a friend's included, is drawn in the player's current font bar format.
  AppendChatFaces(bsSkinRichEdit_AllTalk, text, bsSkinPanel_TalkFont->format(), main_.ImageList_Face,
                  static_cast<int>(main_.faceCodes.size()));
  ScrollChatToEnd(bsSkinRichEdit_AllTalk);
}

// ---- sending -----------------------------------------------------------------------

void TForm_TalkWithFriend::SendInput(const QString& emptyText) {
  // Only trailing line ends go; leading spaces and inner lines stay.
  QString text = TrimTrailingLineEnds(bsSkinRichEdit_MyTalk->toPlainText());
  if (text.isEmpty()) {
    // An empty input shows a box and sends, records and clears nothing.
    HallMessage(this, emptyText);
    return;
  }
  // The transcript keeps what the player wrote even when it did not go out,
  // but says so: a message lost in silence looks delivered. While the chat
  // is down the text stays in the input, to be sent again.
  const bool sent = SendPrivateMessage(friendId, text.toLocal8Bit().toStdString());
  // The friend lookup runs only after a failed send: userId 0 means the friend is gone, anything
  // else is treated as offline.
  const bool friendGone = !sent && GetFriend(friendId).info.userId == 0;
  HeaderLine(0);
  MessageBody(text);
  conversation(friendId).store(0, text);
  if (!sent) {
    QTextCharFormat warning = ChatNameFormat();
    warning.setForeground(QColor(192, 0, 0));
    AppendChatRun(bsSkinRichEdit_AllTalk,
                  "\n" + (friendGone ? tr(kNotSentNoFriend) : tr(kNotSentOffline)) + "\n", warning);
    ScrollChatToEnd(bsSkinRichEdit_AllTalk);
  }
  // Resending cannot reach a removed friend, so the input is cleared then too; offline, the text
  // stays to be sent again.
  if (sent || friendGone) bsSkinRichEdit_MyTalk->clear();
}

// The send picture and the Enter key differ only in the empty-input text.
void TForm_TalkWithFriend::SendClick() { SendInput(tr(kEmptyNews)); }

void TForm_TalkWithFriend::EnterKeySend() {
  // One Enter send per AllowSend; further presses show a box until the main window's timer allows
  // another.
  if (!maySend) {
    HallMessage(this, tr("Please send later."));
    return;
  }
  SendInput(tr(kEmptyMessage));
  // Cleared even when the input was empty and nothing went out.
  maySend = false;
}

bool TForm_TalkWithFriend::eventFilter(QObject* watched, QEvent* e) {
  // Acting on the release, after the text box has already inserted the newline, lets
  // TrimTrailingLineEnds drop it; auto-repeat is skipped, so holding Enter sends once.
  if (watched == bsSkinRichEdit_MyTalk && e->type() == QEvent::KeyRelease) {
    auto* k = static_cast<QKeyEvent*>(e);
    if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && !k->isAutoRepeat()) EnterKeySend();
  }
  // The event is not consumed, so the text box still handles it.
  return QWidget::eventFilter(watched, e);
}

// ---- formatting --------------------------------------------------------------------

void TForm_TalkWithFriend::ApplyInputStyle() {
  // Merged into the whole input and into the current format, so both written and next-typed text
  // take the style.
  QTextCharFormat fmt = bsSkinPanel_TalkFont->format();
  QTextCursor all(bsSkinRichEdit_MyTalk->document());
  all.select(QTextCursor::Document);
  all.mergeCharFormat(fmt);
  bsSkinRichEdit_MyTalk->mergeCurrentCharFormat(fmt);
}

// ---- faces -------------------------------------------------------------------------

void TForm_TalkWithFriend::FaceButtonMouseDown() {
  // A second press on the face button hides the picker.
  if (bsSkinPanel_Face->isVisible()) {
    HideFacePicker();
    return;
  }
  QPoint inputTop = bsSkinRichEdit_MyTalk->mapToGlobal(QPoint(0, 0));
  // Half the picker's width sits left of this window's left edge, with its top at the input box's
  // top.
  bsSkinPanel_Face->move(frameGeometry().left() - bsSkinPanel_Face->width() / 2, inputTop.y());
  // The page is drawn before showing, so the picker never appears stale.
  bsSkinPanel_Face->DrawPage();
  bsSkinPanel_Face->show();
  bsSkinPanel_Face->raise();
}

void TForm_TalkWithFriend::HideFacePicker() { bsSkinPanel_Face->hide(); }

void TForm_TalkWithFriend::HideFacePanelUnlessHit(QPoint global) {
  if (!bsSkinPanel_Face->isVisible()) return;
  // The face button toggles the picker itself.
  if (Image_FaceButton->rect().contains(Image_FaceButton->mapFromGlobal(global))) return;
  // Edges count as inside.
  if (!bsSkinPanel_Face->frameGeometry().adjusted(0, 0, 1, 1).contains(global)) HideFacePicker();
}

void TForm_TalkWithFriend::FacePicked(int face) {
  QTextCursor c = bsSkinRichEdit_MyTalk->textCursor();
  // Inserts a code such as "[12]" at the cursor, then moves to the end so further typing follows
  // the whole text.
  c.insertText(QStringLiteral("[%1]").arg(face));
  bsSkinRichEdit_MyTalk->moveCursor(QTextCursor::End);
  HideFacePicker();
}

void TForm_TalkWithFriend::closeEvent(QCloseEvent* e) {
  // Closing only hides the window; the conversations stay.
  HideFacePicker();
  // The picker is its own top-level window, so it is hidden explicitly before this window hides;
  // otherwise it would stay on screen alone.
  e->accept();
}

}  // namespace zanvo::ui
