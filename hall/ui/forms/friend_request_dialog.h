#pragma once
// TForm_AddFriend: the friend-request dialog. It steps through the chat
// model's queue of requests one at a time; Accept adds the requester to the
// player's own list, Deny or Next goes on without a word to the requester.
#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

namespace zanvo::ui {

class TForm_AddFriend : public QDialog {
  Q_OBJECT
 public:
  explicit TForm_AddFriend(QWidget* parent = nullptr);

  QLabel* Image_Head = nullptr;
  QLabel* bsSkinStdLabel_Name = nullptr;
  QLabel* bsSkinStdLabel_AddFriend = nullptr;
  QCheckBox* bsSkinCheckRadioBox_AddFriend = nullptr;
  QPushButton* bsSkinButton_OK = nullptr;
  QPushButton* bsSkinButton_Cancle = nullptr;

  int32_t shownRequester = 0;  // 0 while none is shown

  // The main window's part (1042): shows the dialog unless it shows already.
  void RequestQueued();
  // Takes the next request from the queue and shows it.
  void ShowNextRequest();
  void bsSkinButton_OKClick();
  void bsSkinButton_CancleClick();
  void bsSkinCheckRadioBox_AddFriendClick();

 protected:
  void done(int r) override;

 private:
  void SetDenyCaption();
};

}  // namespace zanvo::ui
