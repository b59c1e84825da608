#pragma once
// TForm_Invite: the game invitation. Outgoing, it asks whether to invite the
// other player who sat down at the table; incoming, it tells that the other
// player is ready and counts 30 seconds down. OK declares the player ready.
#include <QDialog>
#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;

namespace zanvo::ui {

class WindowMessagePump;

// A nickname cut to fit `width` pixels: while too wide, its first `first`
// characters plus "*", then two fewer, at most three cuts.
QString CutToWidth(const QString& text, const QFontMetrics& metrics, int width, int first);

class TForm_Invite : public QDialog {
  Q_OBJECT
 public:
  explicit TForm_Invite(QWidget* parent = nullptr);
  ~TForm_Invite() override;

  static constexpr int kSeconds = 30;

  bool outgoing = true;  // "Invite this player?" rather than "Invites you to a game."
  int secondsLeft = kSeconds;

  QLabel* Image_Head = nullptr;
  QLabel* bsSkinStdLabel_Name = nullptr;
  QLabel* bsSkinStdLabel_Invite = nullptr;
  QLabel* bsSkinStdLabel_Time = nullptr;
  QCheckBox* bsSkinCheckRadioBox_Invite = nullptr;
  QPushButton* bsSkinButton_OK = nullptr;
  QPushButton* bsSkinButton_Cancle = nullptr;
  QTimer* Timer_Loading = nullptr;

  // The main window's part: marks the dialog open (the room model closes
  // it through its handle) and shows it for the current partner.
  void ShowInvitation(bool isOutgoing);
  bool isOpen() const { return open_; }

  void bsSkinButton_OKClick();
  void Timer_LoadingTimer();
  void bsSkinCheckRadioBox_InviteClick();

 protected:
  void showEvent(QShowEvent* e) override;
  void done(int r) override;

 private:
  void ShowTime();
  std::unique_ptr<WindowMessagePump> pump_;
  bool open_ = false;
};

}  // namespace zanvo::ui
