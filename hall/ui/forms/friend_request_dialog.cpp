/*
 * Shows queued friend requests one at a time. RequestQueued opens the dialog when a request
 * arrives and it is hidden; ShowNextRequest pops the next request, shows its avatar and name, and
 * sets the Cancel caption to "Next" or "Cancel" depending on whether more remain. Accept adds the
 * shown requester as a friend and moves on; Next skips it. Every way out goes through done, which
 * empties the rest of the queue and, if the box is ticked, turns on refusing further requests.
 */
#include "friend_request_dialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include "hall_forms.h"
#include "invite_dialog.h"
#include "main_window.h"
#include "zanvo/social/chat_facade.h"

namespace zanvo::ui {

namespace {
constexpr int kNameWidth = 195;
constexpr int kAvatarOffset = 4;  // a friend's avatar sits at its avatar index + 4
}  // namespace

TForm_AddFriend::TForm_AddFriend(QWidget* parent) : QDialog(parent) {
  setObjectName("Form_AddFriend");
  setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint);
  setWindowTitle(tr("Friend request"));
  setFixedSize(258, 151);
  setWindowModality(Qt::WindowModal);

  Image_Head = new QLabel(this);
  Image_Head->setObjectName("Image_Head");
  Image_Head->setGeometry(14, 16, 24, 24);
  bsSkinStdLabel_Name = new QLabel(this);
  bsSkinStdLabel_Name->setObjectName("bsSkinStdLabel_Name");
  bsSkinStdLabel_Name->setGeometry(46, 20, 205, 18);
  bsSkinStdLabel_AddFriend = new QLabel(this);
  bsSkinStdLabel_AddFriend->setObjectName("bsSkinStdLabel_AddFriend");
  bsSkinStdLabel_AddFriend->setGeometry(14, 52, 230, 20);
  bsSkinCheckRadioBox_AddFriend = new QCheckBox(tr("Don't bother me anymore"), this);
  bsSkinCheckRadioBox_AddFriend->setObjectName("bsSkinCheckRadioBox_AddFriend");
  bsSkinCheckRadioBox_AddFriend->setGeometry(14, 80, 230, 20);
  bsSkinButton_OK = new QPushButton(tr("Accept"), this);
  bsSkinButton_OK->setObjectName("bsSkinButton_OK");
  bsSkinButton_OK->setGeometry(40, 112, 80, 26);
  bsSkinButton_Cancle = new QPushButton(tr("Cancel"), this);
  bsSkinButton_Cancle->setObjectName("bsSkinButton_Cancle");
  bsSkinButton_Cancle->setGeometry(138, 112, 80, 26);
  setStyleSheet("QDialog#Form_AddFriend { border: 1px solid rgb(78,94,117); }");

  connect(bsSkinButton_OK, &QPushButton::clicked, this, &TForm_AddFriend::bsSkinButton_OKClick);
  connect(bsSkinButton_Cancle, &QPushButton::clicked, this, &TForm_AddFriend::bsSkinButton_CancleClick);
  connect(bsSkinCheckRadioBox_AddFriend, &QCheckBox::clicked, this,
          &TForm_AddFriend::bsSkinCheckRadioBox_AddFriendClick);
}

void TForm_AddFriend::RequestQueued() {
  // Unless all requests are being refused, a new arrival means more is pending, so the deny button
  // offers "Next".
  if (!bsSkinCheckRadioBox_AddFriend->isChecked()) bsSkinButton_Cancle->setText(tr("Next"));
  if (isVisible()) return;  // keeps its current request
  ShowNextRequest();
  // PopFriendRequest gives user id 0 when nothing was queued, and the dialog then stays hidden.
  if (shownRequester == 0) return;  // the queue was emptied meanwhile
  // Centred over the parent window, which is presumed to be the main window.
  if (QWidget* owner = parentWidget()) move(owner->frameGeometry().center() - rect().center());
  show();
  raise();
  activateWindow();
}

void TForm_AddFriend::ShowNextRequest() {
  NetFriendInfo r = PopFriendRequest();
  shownRequester = r.userId;
  TForm_DodiZadira* main = Forms().Form_DodiZadira;
  // For example avatar 3 shows picture 7 from the big list; a missing main form, user id 0,
  // negative avatar or out-of-range index leaves the picture empty.
  int picture = r.avatar + kAvatarOffset;
  QPixmap head;
  if (main && r.userId != 0 && r.avatar >= 0 && picture < main->ImageList_FriendHead_Big.size())
    head = main->ImageList_FriendHead_Big[picture];
  Image_Head->setPixmap(head);
  // The name field may not be null-terminated, so its length is capped at the array size.
  QString name = QString::fromLocal8Bit(r.name, static_cast<int>(qstrnlen(r.name, sizeof r.name)));
  bsSkinStdLabel_Name->setText(CutToWidth(tr("Nickname: ") + name, bsSkinStdLabel_Name->fontMetrics(), kNameWidth, 18));
  bsSkinStdLabel_AddFriend->setText(tr("has added you to friend list."));
  bsSkinStdLabel_AddFriend->adjustSize();
  // After adjustSize the label is recentred horizontally inside the 258-pixel dialog.
  bsSkinStdLabel_AddFriend->move((width() - bsSkinStdLabel_AddFriend->width()) / 2, bsSkinStdLabel_AddFriend->y());
  SetDenyCaption();
}

void TForm_AddFriend::SetDenyCaption() {
  bsSkinButton_Cancle->setText(HasPendingFriendRequest() ? tr("Next") : tr("Cancel"));
}

void TForm_AddFriend::bsSkinButton_OKClick() {
  // Accepting adds the shown requester to the player's list; the next request, if any, replaces it
  // without closing.
  if (shownRequester != 0) SetFriend(shownRequester, 1);
  if (HasPendingFriendRequest())
    ShowNextRequest();
  else
    accept();
}

void TForm_AddFriend::bsSkinButton_CancleClick() {
  // With the box ticked, Cancel always closes, and done then drops every remaining request.
  if (!bsSkinCheckRadioBox_AddFriend->isChecked() && HasPendingFriendRequest())
    ShowNextRequest();
  else
    reject();
}

void TForm_AddFriend::bsSkinCheckRadioBox_AddFriendClick() {
  bool checked = bsSkinCheckRadioBox_AddFriend->isChecked();
  // Ticking the box disables Accept and makes the deny button a plain "Cancel", since it now ends
  // all requests at once.
  bsSkinButton_OK->setEnabled(!checked);
  if (checked)
    bsSkinButton_Cancle->setText(tr("Cancel"));
  else
    SetDenyCaption();
}

void TForm_AddFriend::done(int r) {
  // Both accept() and reject() end here, so closing the dialog always discards the requests still
  // queued.
  ClearFriendRequests();
  if (bsSkinCheckRadioBox_AddFriend->isChecked()) SetRefuseFriendRequests(1);
  shownRequester = 0;
  QDialog::done(r);
}

}  // namespace zanvo::ui
