// The main window after login: the web pane's first page, the catalogue file
// read into the game tree, and the avatar and flag picture lists.
#include "main_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QThread>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWindow>
#include <cmath>
#include <system_error>

#include "login_dialog.h"
#include "dialogs.h"
#include "friends_tree.h"
#include "hall_forms.h"
#include "player_list.h"
#include "room_chat.h"
#include "social_sites.h"
#include "tournament_view.h"
#include "room_view.h"
#include "views.h"
#include "zanvo/core/session_facade.h"
#include "zanvo/core/messages.h"
#include "zanvo/platform/message_box.h"
#include "zanvo/platform/paths.h"
#include "zanvo/platform/tick.h"
#include "zanvo/ui/ui_messages.h"


namespace zanvo::ui {

namespace {

const QColor kPlayerFrame(180, 216, 255);
const QColor kFriendFrame(49, 125, 214);

}  // namespace

// ---- after login -------------------------------------------------------------------

void TForm_DodiZadira::ShowBrowserAfterLogin() {
  bsSkinPageControl_R->setTabVisible(bsSkinPageControl_R->indexOf(bsSkinTabSheet_Loading), false);
  bsSkinPageControl_R->setTabVisible(bsSkinPageControl_R->indexOf(bsSkinTabSheet_RGame), true);
  bsSkinPageControl_R->setCurrentWidget(bsSkinTabSheet_RGame);
  CppWebBrowser->navigate(QString::fromStdString(settings.homePage));
  bsSkinEdit_WebAddress->setText(QString::fromStdString(settings.homePage));
}

void TForm_DodiZadira::LoadCatalogue() {
  auto cat = ReadCatalogue(InstallPath("Game\\dat\\G5.dat"));
  if (cat) cat->applyInstalled(LoadInstalledList());
  bsSkinTreeView_Game->clear();
  lastGameNode = nullptr;
  catalogue = std::move(cat);
  FillImageLists();

  RoomChat->AfterLogin();
  FriendsTree->AfterLogin();
  LobbyConnectForOnlineCounts(settings.lobbyHost);
  int heads = catalogue ? catalogue->headCount : 0;
  builtinIconCount = heads;
  SetBuiltinIconCount(heads);
  ChatSetStandardAvatarCount(heads);
  Image_LeaveHouse->setEnabled(true);
  Image_Setup->setEnabled(true);
  Image_Play->setEnabled(true);
  facePage = 1;
  PlayerList->AfterLogin();
  faceCodes.clear();
  int faces = catalogue ? catalogue->faceCount : 0;
  for (int n = 0; n < faces; ++n) faceCodes << QStringLiteral("[%1]").arg(n);

  lastGameId = ReadLastGameId(InstallPath("Game\\dat\\G6.dat"));
  BuildGameTree();
}

void TForm_DodiZadira::FillImageLists() {
  ImageList_GameIcon.clear();
  ImageList_FriendHead.clear();
  ImageList_FriendHead_Big.clear();
  ImageList_PlayerIcon.clear();
  ImageList_PlayIcon_Small.clear();
  ImageList_Face.clear();
  if (!catalogue) return;
  for (int n = 0; n < catalogue->iconCount; ++n) {
    QPixmap p = LoadPicture(QStringLiteral("image\\GameTreeIcon\\%1.bmp").arg(n));
    ImageList_GameIcon.push_back(p.isNull() ? p : p.scaled(16, 16));
  }
  for (const char* f : {"Open", "Close", "NoMan", "Back"}) {
    QPixmap s = LoadPicture(QStringLiteral("image\\SmallHead\\%1.bmp").arg(f));
    QPixmap b = LoadPicture(QStringLiteral("image\\Head\\%1.bmp").arg(f));
    bool framed = QString(f) == "NoMan";
    ImageList_FriendHead.push_back(framed ? FramedPicture(s, 16, kFriendFrame) : (s.isNull() ? s : s.scaled(16, 16)));
    ImageList_FriendHead_Big.push_back(framed ? FramedPicture(b, 24, kFriendFrame) : (b.isNull() ? b : b.scaled(24, 24)));
  }
  for (int n = 1; n <= catalogue->headCount; ++n) {
    QPixmap s = LoadPicture(QStringLiteral("image\\SmallHead\\%1.bmp").arg(n));
    QPixmap b = LoadPicture(QStringLiteral("image\\Head\\%1.bmp").arg(n));
    ImageList_FriendHead.push_back(FramedPicture(s, 16, kFriendFrame));
    ImageList_FriendHead_Big.push_back(FramedPicture(b, 24, kFriendFrame));
    ImageList_PlayerIcon.push_back(FramedPicture(b, 24, kPlayerFrame));
    ImageList_PlayIcon_Small.push_back(FramedPicture(s, 16, kPlayerFrame));
  }
  for (int n = 0; n < catalogue->faceCount; ++n) {
    QPixmap p = LoadPicture(QStringLiteral("image\\Face\\%1.bmp").arg(n));
    ImageList_Face.push_back(p.isNull() ? p : p.scaled(20, 20));
  }
}

void TForm_DodiZadira::PrepareAvatarsForAccountCreation() {
  builtinIconCount = 65;
  for (int n = 1; n <= 65; ++n)
    ImageList_PlayerIcon.push_back(
        FramedPicture(LoadPicture(QStringLiteral("image\\Head\\%1.bmp").arg(n)), 24, kPlayerFrame));
}

void TForm_DodiZadira::BuildGameTree() {
  bsSkinTreeView_Game->clear();
  lastGameNode = nullptr;
  if (!catalogue || !catalogue->root()) return;
  // The root's sibling chain is the top level; every child chain sits under
  // its entry. Children before siblings, depth first.
  AddTreeNode(catalogue->root(), nullptr);
  QTreeWidgetItem* rootItem = bsSkinTreeView_Game->topLevelItem(0);
  if (lastGameNode) {
    bsSkinTreeView_Game->setCurrentItem(lastGameNode);
    bsSkinTreeView_Game->scrollToItem(lastGameNode);
    lastGameNode->setExpanded(true);
  } else if (rootItem) {
    bsSkinTreeView_Game->setCurrentItem(rootItem);
  }
  bsSkinTreeView_Game->setFocus();
}

void TForm_DodiZadira::AddTreeNode(TTree* first, QTreeWidgetItem* parent) {
  for (TTree* e = first; e; e = e->next) {
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(bsSkinTreeView_Game);
    item->setText(0, QString::fromLocal8Bit(e->name));
    item->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(e)));
    int picture = e->installed ? e->icon : 1;
    if (picture >= 0 && picture < ImageList_GameIcon.size()) item->setIcon(0, ImageList_GameIcon[picture]);
    // The last game's node is the game itself: the game when it is the
    // first match (it comes before its rooms), a room's parent otherwise.
    if (!lastGameNode && lastGameId >= 0 && GameIdOf(e->code, 1) == lastGameId)
      lastGameNode = IsGameEntry(*e) ? item : parent;
    if (e->firstChild) AddTreeNode(e->firstChild, item);
    item->setExpanded(e->installed || !IsGameEntry(*e));
  }
}

}  // namespace zanvo::ui
