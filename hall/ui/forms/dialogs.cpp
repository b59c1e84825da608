#include "dialogs.h"

namespace zanvo::ui {

TForm_AddFriend::TForm_AddFriend(QWidget* parent) : QDialog(parent) {
  setObjectName("Form_AddFriend");
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setFixedSize(258, 151);
}

TForm_HeadChange::TForm_HeadChange(QWidget* parent) : QDialog(parent) {
  setObjectName("Form_HeadChange");
  setWindowTitle("Options");
}

void TForm_HeadChange::openFor(bool create, bool avatarButtonEnabled) {
  createMode = create;
  avatarEnabled = avatarButtonEnabled;
  setWindowTitle(create ? "Create free account" : "Options");
  show();
  raise();
}

TForm_Invite::TForm_Invite(QWidget* parent) : QDialog(parent) {
  setObjectName("Form_Invite");
  setWindowTitle("Invitation");
  setFixedSize(224, 148);
}

}  // namespace zanvo::ui
