/*
 * Shows the options dialog, retitled for account creation when asked, keeping the mode and
 * avatar-button flag in members before raising it.
 */
#include "dialogs.h"

namespace zanvo::ui {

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

}  // namespace zanvo::ui
