/*
 * Builds and drives the invitation dialog. ShowInvitation registers the dialog's pump handle with
 * the core and shows it; showEvent fills in the partner's picture and name and picks the outgoing
 * or incoming layout; a one-second timer counts secondsLeft down; done stops the timer and clears
 * the handle. The core posts UM_INVITE_CLOSE to that handle to reject an open invitation.
 */
#include "invite_dialog.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "hall_common.h"
#include "hall_forms.h"
#include "main_window.h"
#include "zanvo/core/messages.h"
#include "zanvo/core/session_facade.h"

namespace zanvo::ui {

namespace {
constexpr int kNameWidth = 110;
}  // namespace

// Each cut starts again from the whole text: with first = 8 the tries are 8, 6 and 4 characters
// plus "*", and after the third the result is returned even if still too wide. Text that already
// fits comes back unchanged.
QString CutToWidth(const QString& text, const QFontMetrics& metrics, int width, int first) {
  QString shown = text;
  for (int cut = 0; cut < 3 && metrics.horizontalAdvance(shown) > width; ++cut)
    shown = text.left(first - 2 * cut) + "*";
  return shown;
}

TForm_Invite::TForm_Invite(QWidget* parent) : QDialog(parent) {
  setObjectName("Form_Invite");
  setWindowTitle(tr("Invitation"));
  setFixedSize(224, 148);
  // Blocks input only to its parent's window.
  setWindowModality(Qt::WindowModal);

  Image_Head = new QLabel(this);
  Image_Head->setObjectName("Image_Head");
  Image_Head->setGeometry(12, 12, 24, 24);
  bsSkinStdLabel_Name = new QLabel(tr("Nickname: "), this);
  bsSkinStdLabel_Name->setObjectName("bsSkinStdLabel_Name");
  bsSkinStdLabel_Name->setGeometry(44, 16, 170, 18);
  bsSkinStdLabel_Invite = new QLabel(this);
  bsSkinStdLabel_Invite->setObjectName("bsSkinStdLabel_Invite");
  bsSkinStdLabel_Invite->setGeometry(12, 46, 160, 20);
  bsSkinStdLabel_Time = new QLabel(this);
  bsSkinStdLabel_Time->setObjectName("bsSkinStdLabel_Time");
  bsSkinStdLabel_Time->setGeometry(176, 46, 40, 20);
  bsSkinCheckRadioBox_Invite = new QCheckBox(tr("Don't bother me anymore"), this);
  bsSkinCheckRadioBox_Invite->setObjectName("bsSkinCheckRadioBox_Invite");
  bsSkinCheckRadioBox_Invite->setGeometry(12, 74, 200, 20);
  // Shown by showEvent for an incoming invitation only.
  bsSkinCheckRadioBox_Invite->hide();
  bsSkinButton_OK = new QPushButton(tr("OK"), this);
  bsSkinButton_OK->setObjectName("bsSkinButton_OK");
  bsSkinButton_OK->setGeometry(30, 108, 75, 25);
  bsSkinButton_Cancle = new QPushButton(tr("Cancel"), this);
  bsSkinButton_Cancle->setObjectName("bsSkinButton_Cancle");
  bsSkinButton_Cancle->setGeometry(120, 108, 75, 25);
  Timer_Loading = new QTimer(this);
  // One tick a second, so kSeconds ticks make the 30-second countdown.
  Timer_Loading->setInterval(1000);

  connect(bsSkinButton_OK, &QPushButton::clicked, this, &TForm_Invite::bsSkinButton_OKClick);
  connect(bsSkinButton_Cancle, &QPushButton::clicked, this, &QDialog::reject);
  connect(Timer_Loading, &QTimer::timeout, this, &TForm_Invite::Timer_LoadingTimer);
  connect(bsSkinCheckRadioBox_Invite, &QCheckBox::clicked, this, &TForm_Invite::bsSkinCheckRadioBox_InviteClick);

  // The room model asks an open invitation to close (partner gone, game
  // started, a new invitation); only a running hall acts on it.
  pump_ = std::make_unique<WindowMessagePump>([this](const WindowMessage& m) {
    TForm_DodiZadira* main = Forms().Form_DodiZadira;
    // A close message is dropped when the main form is gone, its window is no longer alive, or the
    // dialog is hidden.
    if (m.message == UM_INVITE_CLOSE && main && main->windowAlive && isVisible()) reject();
  });
}

// Clears the core's handle only while ShowInvitation's registration is still in force.
TForm_Invite::~TForm_Invite() {
  if (open_) SetInviteDialogHandle(0);
}

void TForm_Invite::ShowInvitation(bool isOutgoing) {
  outgoing = isOutgoing;
  open_ = true;
  SetInviteDialogHandle(pump_->handle());
  // A hidden dialog gets a fresh showEvent from show(), which resets the labels and the countdown.
  if (isVisible()) hide();  // shown again below, so the show handling runs
  if (QWidget* owner = parentWidget()) move(owner->frameGeometry().center() - rect().center());
  show();
  raise();
  activateWindow();
}

void TForm_Invite::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  bsSkinButton_OK->setEnabled(true);
  TForm_DodiZadira* main = Forms().Form_DodiZadira;
  int icon = GetOpponentIcon();
  QPixmap head;
  // An icon index outside the main window's list leaves an empty picture.
  if (main && icon >= 0 && icon < main->ImageList_PlayerIcon.size()) head = main->ImageList_PlayerIcon[icon];
  Image_Head->setPixmap(head);
  PLAYERINFO p = GetOpponentRecord();
  // The name field need not hold a terminating zero; qstrnlen bounds it to the array.
  QString name = QString::fromLocal8Bit(p.name, static_cast<int>(qstrnlen(p.name, sizeof p.name)));
  // Fitted to kNameWidth (110 px), starting from 8 characters.
  bsSkinStdLabel_Name->setText(CutToWidth(name, bsSkinStdLabel_Name->fontMetrics(), kNameWidth, 8));
  if (outgoing) {
    bsSkinStdLabel_Time->clear();
    bsSkinStdLabel_Invite->setText(tr("Invite this player?"));
    bsSkinCheckRadioBox_Invite->hide();
    // An outgoing invitation starts counting only when OK is pressed.
    Timer_Loading->stop();
  } else {
    bsSkinStdLabel_Invite->setText(tr("Invites you to a game."));
    bsSkinCheckRadioBox_Invite->show();
    secondsLeft = kSeconds;
    ShowTime();
    Timer_Loading->start();
  }
}

void TForm_Invite::ShowTime() { bsSkinStdLabel_Time->setText(QStringLiteral(" %1 ").arg(secondsLeft)); }

// Outgoing, OK starts the wait countdown; incoming, the countdown already runs. Either way the
// player is declared ready and OK is disabled so it cannot be sent twice.
void TForm_Invite::bsSkinButton_OKClick() {
  if (outgoing) {
    bsSkinStdLabel_Invite->setText(tr("Waiting for accept..."));
    Timer_Loading->start();
    secondsLeft = kSeconds;
    ShowTime();
  } else {
    bsSkinStdLabel_Invite->setText(tr("Invitation accepted."));
  }
  DeclareReady();
  bsSkinButton_OK->setEnabled(false);
}

void TForm_Invite::Timer_LoadingTimer() {
  --secondsLeft;
  ShowTime();
  // Started at 30, the 30th tick shows 0 and falls through to stop the timer.
  if (secondsLeft > 0) return;
  Timer_Loading->stop();
  // The dialog stays open at zero: outgoing it says so, incoming it only disables OK.
  if (outgoing)
    bsSkinStdLabel_Invite->setText(tr("Invitation time out!"));
  else
    bsSkinButton_OK->setEnabled(false);
}

// Checking sends the refusal and disables OK; unchecking withdraws it and enables OK again.
void TForm_Invite::bsSkinCheckRadioBox_InviteClick() {
  bool checked = bsSkinCheckRadioBox_Invite->isChecked();
  SetRefuseInvites(checked ? 1 : 0);
  bsSkinButton_OK->setEnabled(!checked);
}

// Cancel, Escape, the window's close button and the close message all end here through reject, so
// the timer and the handle never outlive the shown dialog.
void TForm_Invite::done(int r) {
  Timer_Loading->stop();
  open_ = false;
  SetInviteDialogHandle(0);
  QDialog::done(r);
}

}  // namespace zanvo::ui
