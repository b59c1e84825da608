#pragma once
// The friends tree of the room aside: one "My Friends" root with a node per
// friend, avatars that shake while a friend's message is unread, the tab
// picture that blinks meanwhile, and the friend's pop-up menu.
#include <QObject>
#include <QString>
#include <QTreeWidget>
#include <functional>

#include "hall_sounds.h"
#include "zanvo/core/session_facade.h"

class QAction;
class QMenu;

namespace zanvo::ui {

class TForm_DodiZadira;

class TFriendTreeView : public QTreeWidget {
  Q_OBJECT
 public:
  explicit TFriendTreeView(TForm_DodiZadira& form, QWidget* parent = nullptr);
  bool pressOnNode = false;  // the last press counted as on a node

 signals:
  void nodePressed(QTreeWidgetItem* item, Qt::MouseButton button, QPoint global);
  void nodeDoubleClicked(QTreeWidgetItem* item);

 protected:
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  const QVector<QPixmap>& heads() const;
  TForm_DodiZadira& f_;
};

class TFriendsTree : public QObject {
  Q_OBJECT
 public:
  TFriendsTree(TForm_DodiZadira& form, QWidget* parent);

  TFriendTreeView* bsSkinTreeView_Friend = nullptr;
  QTreeWidgetItem* root = nullptr;  // "My Friends"
  QMenu* bsSkinPopupMenu1 = nullptr;
  QAction* DeleteFriend = nullptr;  // "Delete from Friend List"
  QAction* SizeItem = nullptr;      // "Small Size" / "Big Size"
  int selectedFriend = 0;
  bool blinking = false;
  bool menuPopups = true;  // tests skip the modal menu
  // The invitation dialog's "Don't bother me anymore" box.
  std::function<bool()> dontBother = [] { return GetRefuseInvites(); };

  static constexpr int kUserRole = Qt::UserRole;        // the friend's user id
  static constexpr int kPictureRole = Qt::UserRole + 1;  // picture index
  static constexpr int kOfflinePicture = 2;              // an offline friend's picture

  void AfterLogin();
  void SetHeadSize(int indent);  // 24 or 30
  void Rebuild();                // 1039
  void FriendMessage(int senderId);   // 1040
  void MessagesRead();                // 1041
  void FriendGone(int kind, int userId);  // 1032 with wParam 1 or 2
  void TimerTick();                   // the main window's 100 ms timer
  void DeleteFriendClick();
  void SizeClick();
  QTreeWidgetItem* NodeOf(int userId) const;
  void SetTabPicture(int picture);
  // "Chat Room" 0, "My Friends" its current picture, "Help  " 4.
  void ShowTabPictures();
  int tabPicture = 1;

 signals:
  // A double click on an online friend: open the private talk window.
  void talkRequested(int userId);
  // A private message from `senderId` arrived (1040).
  void friendMessageArrived(int senderId);

 private:
  void NodePressed(QTreeWidgetItem* item, Qt::MouseButton button, QPoint global);
  void NodeDoubleClicked(QTreeWidgetItem* item);
  TForm_DodiZadira& f_;
  int ticks_ = 0;
};

}  // namespace zanvo::ui
