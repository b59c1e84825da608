#pragma once
// The dialogs created at start-up whose contents other parts of the hall
// fill: for now each is its captioned, empty dialog.
#include <QDialog>

#include "result_dialog.h"
#include "setup_dialog.h"

namespace zanvo::ui {

class TForm_AddFriend : public QDialog {
  Q_OBJECT
 public:
  explicit TForm_AddFriend(QWidget* parent = nullptr);
};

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

class TForm_Invite : public QDialog {
  Q_OBJECT
 public:
  explicit TForm_Invite(QWidget* parent = nullptr);
};

}  // namespace zanvo::ui
