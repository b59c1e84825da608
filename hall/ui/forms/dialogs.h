#pragma once
// The dialogs created at start-up with the main window.
#include <QDialog>

#include "friend_request_dialog.h"
#include "invite_dialog.h"
#include "result_dialog.h"
#include "setup_dialog.h"

namespace zanvo::ui {

// The profile dialog: account creation or the player's options.
class TForm_HeadChange : public QDialog {
  Q_OBJECT
 public:
  explicit TForm_HeadChange(QWidget* parent = nullptr);
  bool createMode = false;
  bool avatarEnabled = true;
  // Shows the dialog in account-creation mode ("Create free account") or in
  // options mode ("Options").
  void openFor(bool create, bool avatarButtonEnabled);
};

}  // namespace zanvo::ui
