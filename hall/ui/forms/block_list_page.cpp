/*
 * Builds the block list page: a label, the list of blocked accounts with each item's account id
 * kept under Qt::UserRole, and Unblock and Close buttons. Refill rebuilds the items from
 * GetBlockedList. UnblockClick passes the selected id to SetBlocked with false, and the list
 * itself changes only when Refill runs again; RefillBlockList does that for every page under an
 * owner. Close only emits closeRequested and leaves closing to whatever holds the page.
 */
#include "block_list_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "zanvo/social/block_facade.h"

namespace zanvo::ui {

TBlockListPage::TBlockListPage(QWidget* parent) : QWidget(parent) {
  setObjectName("TBlockListPage");
  Label_Blocked = new QLabel(tr("You see no chat lines, messages, friend requests or invitations from:"), this);
  Label_Blocked->setWordWrap(true);
  List_Blocked = new QListWidget(this);
  List_Blocked->setObjectName("List_Blocked");
  List_Blocked->setAccessibleName(tr("Blocked players"));
  Label_Blocked->setBuddy(List_Blocked);
  Button_Unblock = new QPushButton(tr("Unblock"), this);
  Button_Unblock->setObjectName("Button_Unblock");
  Button_Unblock->setAccessibleName(tr("Unblock the selected player"));
  // Inside a dialog, an auto-default button becomes the default when it gets focus; turning that
  // off keeps Enter from pressing Unblock or Close.
  Button_Unblock->setAutoDefault(false);
  Button_Close = new QPushButton(tr("Close"), this);
  Button_Close->setObjectName("Button_Close");
  Button_Close->setAccessibleName(tr("Close"));
  Button_Close->setAutoDefault(false);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(Button_Unblock);
  buttons->addWidget(Button_Close);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addWidget(Label_Blocked);
  layout->addWidget(List_Blocked, 1);
  layout->addLayout(buttons);

  connect(Button_Unblock, &QPushButton::clicked, this, &TBlockListPage::UnblockClick);
  connect(Button_Close, &QPushButton::clicked, this, &TBlockListPage::closeRequested);
  // currentRowChanged gives -1 when no row is current, as after clear(), so Unblock is enabled
  // only while an account is selected.
  connect(List_Blocked, &QListWidget::currentRowChanged, this,
          [this](int row) { Button_Unblock->setEnabled(row >= 0); });
  Refill();
}

void TBlockListPage::Refill() {
  // Records the selected account id before clear() drops the items, so the same account is
  // selected again if it is still listed; with nothing selected it is 0.
  const int keep = List_Blocked->currentItem() ? List_Blocked->currentItem()->data(Qt::UserRole).toInt() : 0;
  List_Blocked->clear();
  for (const BlockList::Entry& e : GetBlockedList()) {
    QString name = QString::fromStdString(e.nickname);
    // An entry without a nickname shows its id, e.g. "Account 42" for account 42.
    if (name.isEmpty()) name = tr("Account %1").arg(e.accountId);
    auto* item = new QListWidgetItem(name, List_Blocked);
    item->setData(Qt::UserRole, e.accountId);
    if (e.accountId == keep) List_Blocked->setCurrentItem(item);
  }
  // This reflects whether the kept account came back; after the selected account is unblocked and
  // confirmed, it is no longer listed and the button is disabled.
  Button_Unblock->setEnabled(List_Blocked->currentItem() != nullptr);
}

void TBlockListPage::UnblockClick() {
  QListWidgetItem* item = List_Blocked->currentItem();
  // Nothing is removed here; the item stays until the next Refill.
  if (item) SetBlocked(item->data(Qt::UserRole).toInt(), false);
}

void RefillBlockList(QWidget* owner) {
  // findChildren searches recursively by default, so pages nested at any depth are refilled; with
  // none open, nothing happens.
  for (TBlockListPage* page : owner->findChildren<TBlockListPage*>()) page->Refill();
}

}  // namespace zanvo::ui
