/*
 * Builds and drives the friends list beside the room. TFriendTreeView draws each row itself,
 * picking small or big avatars by its indentation, and turns presses and double clicks on a node's
 * picture-and-text area into signals. TFriendsTree owns the view, the "My Friends" root and the
 * right-click menu, rebuilds the nodes from the chat model, and keeps the tab picture blinking
 * while a friend's message is unread. The indentation of 24 or 30 is the single switch for head
 * size, row height and which image list is used.
 */
#include "friends_tree.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTabWidget>
#include <cmath>

#include "profile_dialog.h"
#include "main_window.h"
#include "zanvo/platform/paths.h"
#include "zanvo/social/block_facade.h"
#include "zanvo/social/chat_facade.h"

namespace zanvo::ui {

namespace {

constexpr int kGroupPicture = 0;
constexpr int kAvatarOffset = 4;  // a friend's avatar sits at shown avatar image + 4
const QColor kSelectedBack(189, 224, 251);

}  // namespace

// ---- the tree view -----------------------------------------------------------------

TFriendTreeView::TFriendTreeView(TForm_DodiZadira& form, QWidget* parent) : QTreeWidget(parent), f_(form) {
  setObjectName("bsSkinTreeView_Friend");
  setHeaderHidden(true);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setExpandsOnDoubleClick(false);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setFont(QFont("Arial", 9));
  setStyleSheet("QTreeWidget { background: rgb(222,235,255); }");
}

const QVector<QPixmap>& TFriendTreeView::heads() const {
  // An indentation of 30 means big heads (24-pixel pictures); any other value uses the small list
  // (16 pixels).
  return indentation() == 30 ? f_.ImageList_FriendHead_Big : f_.ImageList_FriendHead;
}

void TFriendTreeView::drawRow(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QTreeWidgetItem* item = itemFromIndex(index);
  if (!item) return;
  const QVector<QPixmap>& list = heads();
  int w = indentation() == 30 ? 24 : 16;
  QRect r = visualRect(index);
  int top = r.top(), h = r.height();
  QFontMetrics fm(font());
  int textH = fm.height();
  auto picture = [&](int n, int x, int y) {
    // Picture indices outside the list, or null pixmaps, are skipped silently.
    if (n >= 0 && n < list.size() && !list[n].isNull()) p->drawPixmap(x, y, list[n]);
  };
  // Centres the picture vertically: a 24-pixel row with 16-pixel pictures gives t = top + 4.
  int t = Trunc(top + (h - w) / 2.0);
  bool root = item->parent() == nullptr;
  // The root's picture sits at the left edge and its text after it; a friend's text starts at left
  // + w + 4 and the picture is drawn to its left.
  int x = root ? r.left() + 2 : r.left() + w + 4;
  QString text = item->text(0);
  int textY = root ? Trunc(top + (h - textH) / 2.0) : top + Trunc((h - textH) / 2.0);
  QRect textRect(root ? x + w + 2 : x, textY, fm.horizontalAdvance(text) + 4, textH);
  if (item->isSelected()) {
    p->fillRect(textRect.adjusted(-1, 0, 1, 0), kSelectedBack);
    p->setPen(Qt::blue);
  } else {
    p->setPen(option.palette.color(QPalette::Text));
  }
  // The root shows its stored picture, which a double click toggles between 0 and 1; friend rows
  // ignore the stored picture and read the friend's state live.
  if (root) {
    picture(item->data(0, TFriendsTree::kPictureRole).toInt(), x, t);
  } else {
    int id = item->data(0, TFriendsTree::kUserRole).toInt();
    NetFriendInfo2 fr = GetFriend(id);
    int avatar = fr.shownAvatar + kAvatarOffset;
    // While a message is unread the avatar jiggles by blinkFrame: with small heads and a row
    // starting at 0, frame 1 draws at x 0, one below; frame 3 at x 2, one below; any other frame
    // at x 1, one above.
    if (fr.info.userId != 0 && fr.unread == 1) {
      switch (fr.blinkFrame) {
        case 1: picture(avatar, x - w - 4, t + 1); break;
        case 3: picture(avatar, x - w - 2, t + 1); break;
        default: picture(avatar, x - w - 3, t - 1); break;
      }
    } else if (fr.info.userId != 0 && fr.info.online == 1) {
      picture(avatar, x - w - 3, t);
    } else {
      // Friends that are offline or unknown draw the shared offline picture.
      picture(TFriendsTree::kOfflinePicture, x - w - 3, t);
    }
  }
  p->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text);
}

void TFriendTreeView::mousePressEvent(QMouseEvent* e) {
  // The base class handler is never called, so selection changes only through the code below.
  pressOnNode = false;
  QPoint pos = e->position().toPoint();
  QTreeWidgetItem* item = itemAt(pos);
  if (item) {
    QRect r = visualRect(indexFromItem(item));
    int w = indentation() == 30 ? 24 : 16;
    bool root = item->parent() == nullptr;
    // The hit area begins where the text begins and reaches one indentation further; for a friend
    // it starts one indentation to the left, taking in the avatar.
    int x = root ? r.left() + 2 + w + 2 : r.left() + w + 4;
    int textW = QFontMetrics(font()).horizontalAdvance(item->text(0)) + 4;
    QRect hit = root ? QRect(x, r.top(), textW + indentation(), r.height())
                     : QRect(x - indentation(), r.top(), textW + indentation(), r.height());
    // Strictly inside: the edges do not count.
    pressOnNode = pos.x() > hit.left() && pos.x() < hit.left() + hit.width() && pos.y() > hit.top() &&
                  pos.y() < hit.top() + hit.height();
  }
  if (!pressOnNode) return;
  setCurrentItem(item);
  item->setSelected(true);
  // The node is selected for any mouse button; TFriendsTree decides which buttons matter.
  emit nodePressed(item, e->button(), e->globalPosition().toPoint());
}

void TFriendTreeView::mouseDoubleClickEvent(QMouseEvent* e) {
  // A double click counts only if its press landed on a node.
  if (!pressOnNode) return;
  QTreeWidgetItem* item = itemAt(e->position().toPoint());
  if (item) emit nodeDoubleClicked(item);
}

// ---- the friends tree --------------------------------------------------------------

TFriendsTree::TFriendsTree(TForm_DodiZadira& form, QWidget* parent) : QObject(parent), f_(form) {
  // The view is parented to the given widget while this object only manages it.
  bsSkinTreeView_Friend = new TFriendTreeView(form, parent);
  root = new QTreeWidgetItem(bsSkinTreeView_Friend, QStringList{tr("My Friends")});
  root->setData(0, kPictureRole, kGroupPicture);
  SetHeadSize(24);

  bsSkinPopupMenu1 = new QMenu(parent);
  bsSkinPopupMenu1->setObjectName("bsSkinPopupMenu1");
  DeleteFriend = bsSkinPopupMenu1->addAction(tr("Delete from Friend List"));
  // "Block" / "Unblock" and the list, found by their names.
  QAction* block = bsSkinPopupMenu1->addAction(tr("Block"));
  block->setObjectName("BlockFriend");
  connect(block, &QAction::triggered, this, [this] {
    // Toggles blocking of the friend last right-clicked; the action is looked up again by name in
    // NodePressed.
    if (selectedFriend != 0) SetBlocked(selectedFriend, !IsBlocked(selectedFriend));
  });
  QAction* list = bsSkinPopupMenu1->addAction(tr("Blocked Players..."));
  list->setObjectName("BlockedFriends");
  connect(list, &QAction::triggered, this, [this] { ShowBlockList(&f_); });
  bsSkinPopupMenu1->addSeparator();
  SizeItem = bsSkinPopupMenu1->addAction(tr("Big Size"));
  connect(DeleteFriend, &QAction::triggered, this, &TFriendsTree::DeleteFriendClick);
  connect(SizeItem, &QAction::triggered, this, &TFriendsTree::SizeClick);
  connect(bsSkinTreeView_Friend, &TFriendTreeView::nodePressed, this, &TFriendsTree::NodePressed);
  connect(bsSkinTreeView_Friend, &TFriendTreeView::nodeDoubleClicked, this, &TFriendsTree::NodeDoubleClicked);
}

void TFriendsTree::AfterLogin() { SetHeadSize(24); }

// Only 30 selects big heads, so SetHeadSize(24) and any other value give 16-pixel pictures.
void TFriendsTree::SetHeadSize(int indent) {
  auto* t = bsSkinTreeView_Friend;
  t->setIndentation(indent);
  int w = indent == 30 ? 24 : 16;
  t->setIconSize(QSize(w, w));
  // Item height follows the indent.
  t->setStyleSheet(QStringLiteral("QTreeWidget { background: rgb(222,235,255); } QTreeView::item { height: %1px; }")
                       .arg(indent));
  t->viewport()->update();
}

// A linear search of the root's direct children by stored user id; returns nullptr if no node
// matches.
QTreeWidgetItem* TFriendsTree::NodeOf(int userId) const {
  for (int i = 0; i < root->childCount(); ++i)
    if (root->child(i)->data(0, kUserRole).toInt() == userId) return root->child(i);
  return nullptr;
}

void TFriendsTree::Rebuild() {
  // Removes and frees every friend node before adding them again from the model, so item pointers
  // taken earlier become invalid.
  qDeleteAll(root->takeChildren());
  int n = GetFriendCount();
  for (int i = 0; i < n; ++i) {
    NetFriendInfo2 fr = GetFriendAt(i);
    // The model's list ends at the first entry with user id 0.
    if (fr.info.userId == 0) break;
    auto* node = new QTreeWidgetItem(root);
    node->setText(0, QString::fromLocal8Bit(fr.info.name, static_cast<int>(qstrnlen(fr.info.name, sizeof fr.info.name))));
    node->setData(0, kUserRole, fr.info.userId);
    // Online friends store their avatar index plus 4; offline ones store 2, the value
    // NodeDoubleClicked treats as offline.
    node->setData(0, kPictureRole, fr.info.online == 1 ? fr.shownAvatar + kAvatarOffset : kOfflinePicture);
  }
  root->setExpanded(true);
  bsSkinTreeView_Friend->viewport()->update();
}

void TFriendsTree::SetTabPicture(int picture) {
  // Stored even when it cannot be shown, so ShowTabPictures can apply it later.
  tabPicture = picture;
  QTabWidget* pages = f_.bsSkinPageControl_List;
  // Pictures outside the tab image list are not applied.
  if (!pages || picture < 0 || picture >= f_.ImageList_TabIma.size()) return;
  int at = pages->indexOf(bsSkinTreeView_Friend);
  if (at >= 0) pages->setTabIcon(at, f_.ImageList_TabIma[picture]);
}

void TFriendsTree::ShowTabPictures() {
  QTabWidget* pages = f_.bsSkinPageControl_List;
  if (!pages) return;
  for (int i = 0; i < pages->count(); ++i) {
    // The tabs were named with these translated texts.
    const QString text = pages->tabText(i);
    // Tabs are told apart by comparing against the same translated texts they were named with;
    // tabs that match neither are left as they are.
    int picture = text == QCoreApplication::translate("zanvo::ui::TForm_DodiZadira", "Chat Room")  ? 0
                  : text == QCoreApplication::translate("zanvo::ui::THallViews", "Help  ") ? 4
                                                                                            : -1;
    if (picture >= 0 && picture < f_.ImageList_TabIma.size()) pages->setTabIcon(i, f_.ImageList_TabIma[picture]);
  }
  SetTabPicture(tabPicture);
}

void TFriendsTree::FriendMessage(int senderId) {
  if (HallSoundsOn()) PlayHallSound(SoundSetFile(HallSoundPreference().soundSet));
  // Only the first unread message starts the blinking; later ones keep the running cycle.
  if (!blinking) {
    blinking = true;
    SetTabPicture(2);
  }
  emit friendMessageArrived(senderId);
}

void TFriendsTree::MessagesRead() {
  blinking = false;
  // Picture 1 is the resting picture shown when no message is unread.
  SetTabPicture(1);
  // Online friends come first; the rest keep the offline picture.
  for (int i = 0; i < GetFriendCount(); ++i) {
    NetFriendInfo2 fr = GetFriendAt(i);
    // Stops at the first offline entry, so only the leading online friends get their avatar
    // picture back.
    if (fr.info.userId == 0 || fr.info.online != 1) break;
    if (QTreeWidgetItem* node = NodeOf(fr.info.userId)) node->setData(0, kPictureRole, fr.shownAvatar + kAvatarOffset);
  }
  bsSkinTreeView_Friend->viewport()->update();
}

void TFriendsTree::FriendGone(int kind, int userId) {
  NetFriendInfo2 fr = GetFriend(userId);
  if (fr.info.userId == 0) return;
  // An avatar index at or above builtinIconCount is a downloaded picture; it is dropped from both
  // image lists and forgotten.
  if (fr.shownAvatar >= f_.builtinIconCount && fr.shownAvatar > 0) {
    int picture = fr.shownAvatar + kAvatarOffset;
    if (picture < f_.ImageList_FriendHead.size()) f_.ImageList_FriendHead.remove(picture);
    if (picture < f_.ImageList_FriendHead_Big.size()) f_.ImageList_FriendHead_Big.remove(picture);
    ForgetAvatarImage(fr.shownAvatar);
  }
  // Dropping the friend and then rebuilding removes its node; the nodes are created anew from the
  // model.
  DropFriend(userId, kind);
  if (QTreeWidgetItem* node = NodeOf(userId)) node->setData(0, kPictureRole, kOfflinePicture);
  Rebuild();
}

void TFriendsTree::TimerTick() {
  if (!blinking) return;
  // ticks_ advances only while blinking; at 100 ms per tick the tab alternates between pictures 2
  // and 3 every 500 ms and rows redraw every 300 ms.
  ++ticks_;
  if (ticks_ % 5 == 0) SetTabPicture(tabPicture == 2 ? 3 : 2);
  if (ticks_ % 3 == 0) bsSkinTreeView_Friend->viewport()->update();
}

void TFriendsTree::NodePressed(QTreeWidgetItem* item, Qt::MouseButton button, QPoint global) {
  // Only right clicks on friend nodes open the menu; the root and other buttons are ignored.
  if (button != Qt::RightButton || item == root) return;
  selectedFriend = item->data(0, kUserRole).toInt();
  // A seat's right click hides the removal item for its own menu.
  DeleteFriend->setVisible(true);
  // The size entry names the other size, the one a click would switch to.
  SizeItem->setText(bsSkinTreeView_Friend->indentation() == 30 ? tr("Small Size") : tr("Big Size"));
  if (auto* block = bsSkinPopupMenu1->findChild<QAction*>("BlockFriend"))
    block->setText(IsBlocked(selectedFriend) ? tr("Unblock") : tr("Block"));
  if (menuPopups) bsSkinPopupMenu1->popup(global);
}

void TFriendsTree::NodeDoubleClicked(QTreeWidgetItem* item) {
  if (item == root) {
    // A double click on the root toggles its picture between 0 and 1.
    root->setData(0, kPictureRole, root->data(0, kPictureRole).toInt() == 0 ? 1 : 0);
    bsSkinTreeView_Friend->viewport()->update();
    return;
  }
  // Pictures below 3, the offline picture 2 among them, mean no talk can be opened, since online
  // avatars are stored as index plus 4.
  if (item->data(0, kPictureRole).toInt() < 3) return;  // offline
  int id = item->data(0, kUserRole).toInt();
  emit talkRequested(id);
  NetFriendInfo2 fr = GetFriend(id);
  // After the talk request the node gets its avatar picture back.
  if (fr.info.userId != 0) item->setData(0, kPictureRole, fr.shownAvatar + kAvatarOffset);
  bsSkinTreeView_Friend->viewport()->update();
}

void TFriendsTree::DeleteFriendClick() {
  // Removal is requested through the chat model with the last right-clicked friend; the tree
  // changes when the model reports back.
  if (selectedFriend != 0) SetFriend(selectedFriend, 0);
}

// Switches between the two head sizes, 24 and 30.
void TFriendsTree::SizeClick() { SetHeadSize(bsSkinTreeView_Friend->indentation() == 30 ? 24 : 30); }

}  // namespace zanvo::ui
