#pragma once
// The block list page of the profile dialog: the accounts on the player's
// block list, as the chat server keeps them, with a button to unblock the
// selected one.
#include <QWidget>

class QLabel;
class QListWidget;
class QPushButton;

namespace zanvo::ui {

class TBlockListPage : public QWidget {
  Q_OBJECT
 public:
  explicit TBlockListPage(QWidget* parent = nullptr);

  QLabel* Label_Blocked = nullptr;
  QListWidget* List_Blocked = nullptr;  // item data: the account id
  QPushButton* Button_Unblock = nullptr;
  QPushButton* Button_Close = nullptr;

  // Fills the list from the block list (again on every change the server
  // confirms, through RefillBlockList), keeping the selected account.
  void Refill();
  // Asks the server to unblock the selected account; the list changes with
  // its confirmation.
  void UnblockClick();

 signals:
  // "Close": the dialog holding the page closes.
  void closeRequested();
};

// Refills every block list page among `owner`'s descendants (the block list
// changed).
void RefillBlockList(QWidget* owner);

}  // namespace zanvo::ui
