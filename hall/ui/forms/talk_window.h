#pragma once
// TForm_TalkWithFriend: the private talk window, one for the whole hall,
// switched from friend to friend. It keeps the last three messages of each
// conversation for the life of the hall and fetches a friend's queued
// messages when it shows that friend.
#include <QString>
#include <QWidget>
#include <cstdint>
#include <vector>

class QFrame;
class QLabel;
class QTextEdit;

namespace zanvo::ui {

class TForm_DodiZadira;
class TMyimage;
class TFacePicker;
class TFontBar;

// The last three messages of one conversation; slot 0 is the newest. A
// sender of 0 is the player himself.
struct TalkContent {
  int32_t friendId = 0;
  int32_t sender[3] = {0, 0, 0};
  QString text[3];
  // Shifts the older slots down and keeps (sender, text) as the newest.
  void store(int32_t from, const QString& message);
};

// Text to send from an input box's text: trailing line ends removed, one at
// a time from the end ("\r\n" or "\n"); empty when nothing else is left.
QString TrimTrailingLineEnds(QString text);

class TForm_TalkWithFriend : public QWidget {
  Q_OBJECT
 public:
  explicit TForm_TalkWithFriend(TForm_DodiZadira& main);
  ~TForm_TalkWithFriend() override;

  static constexpr int kInputMax = 256;

  int32_t friendId = 0;
  std::vector<TalkContent> conversations;  // in the order of first use
  bool maySend = true;

  QFrame* bsSkinPanel_Talk_R = nullptr;
  QLabel* Image_FriendHead = nullptr;
  QLabel* bsSkinStdLabel_FriendName = nullptr;
  QLabel* Image_Countries = nullptr;
  QTextEdit* bsSkinRichEdit_AllTalk = nullptr;
  TMyimage* Image_FaceButton = nullptr;
  TMyimage* Image_Font = nullptr;
  TFontBar* bsSkinPanel_TalkFont = nullptr;
  QTextEdit* bsSkinRichEdit_MyTalk = nullptr;
  TMyimage* Image_SendMyTalk = nullptr;
  TFacePicker* bsSkinPanel_Face = nullptr;

  // The conversation with `id`, created on first use.
  TalkContent& conversation(int32_t id);
  const TalkContent* findConversation(int32_t id) const;

  // The main window's 100 ms timer: one more Enter-key send.
  void AllowSend() { maySend = true; }
  // Sends the input (the send picture); `emptyText` is the box shown for an
  // empty input.
  void SendInput(const QString& emptyText);
  void SendClick();
  void EnterKeySend();
  void FaceButtonMouseDown();
  void HideFacePicker();
  // The main window's mouse hook: a press outside the picker hides it.
  void HideFacePanelUnlessHit(QPoint global);

 public slots:
  // Opens the window on a friend (the friends tree's double click).
  void OpenFor(int userId);
  // A private message from `senderId` arrived: fetched at once while the
  // window shows that friend.
  void MessageArrived(int senderId);
  // The friend's record changed (a downloaded avatar): redrawn when shown.
  void FriendChanged(int userId);

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void ShowFriend();
  void ShowFriendHead();
  void ShowNewMessages();
  void HeaderLine(int32_t sender);
  void MessageBody(const QString& text);
  void ApplyInputStyle();
  void FacePicked(int face);
  QString SenderName(int32_t sender) const;

  TForm_DodiZadira& main_;
};

}  // namespace zanvo::ui
