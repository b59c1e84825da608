#pragma once
// The blocked-players dialog: the accounts on the player's block list, as
// the chat server keeps them, with a button to unblock the selected one.
#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;

namespace zanvo::ui {

class TBlockListDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TBlockListDialog(QWidget* parent = nullptr);

  QLabel* Label_Blocked = nullptr;
  QListWidget* List_Blocked = nullptr;  // item data: the account id
  QPushButton* Button_Unblock = nullptr;
  QPushButton* Button_Close = nullptr;

  // Fills the list from the block list (the main window calls it again on
  // every change the server confirms).
  void Refill();
  void UnblockClick();
};

// Opens the dialog over `owner` (one per owner), filled, and returns it.
TBlockListDialog* ShowBlockList(QWidget* owner);
// Refills the owner's dialog when it is open (the block list changed).
void RefillBlockList(QWidget* owner);

}  // namespace zanvo::ui
