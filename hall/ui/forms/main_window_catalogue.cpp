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
#include <QKeyEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QStyledItemDelegate>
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
#include "download_dialog.h"
#include "zanvo/core/game_launch.h"
#include "zanvo/social/lobby_facade.h"
#include "zanvo/ui/file_loader.h"
#include "zanvo/ui/signature.h"
#include "zanvo/core/session_facade.h"
#include "zanvo/core/messages.h"
#include "zanvo/platform/message_box.h"
#include "zanvo/platform/paths.h"
#include "zanvo/platform/tick.h"
#include "zanvo/ui/ui_messages.h"


namespace zanvo::ui {

namespace {

// Frame colours handed to FramedPicture: the player frame for the player grid's two picture lists,
// the friend frame for the friends tree's two lists. The third colour is the pen for the online
// count that the tree delegate draws.
const QColor kPlayerFrame(180, 216, 255);
const QColor kFriendFrame(49, 125, 214);
const QColor kOnlineCountColour(93, 165, 255);
// The room number of an address without one.
constexpr int kDefaultRoomNumber = 10;
// Where "Help/" and "Order/" go into a game's address.
constexpr int kGamePageInsertAt = 31;

// A room node shows the online-count picture and its count after its text.
class TGameTreeDelegate : public QStyledItemDelegate {
 public:
  // The form pointer is not owned. It gives the delegate the tree, the pictures table and KindOf.
  // The delegate itself is parented to the tree.
  TGameTreeDelegate(TForm_DodiZadira* form, QObject* parent) : QStyledItemDelegate(parent), form_(form) {}

  // Paints the standard item first. Only room nodes then get the online-count picture and the
  // count. The picture goes 10 px past the end of the text and the count 30 px past it. Example:
  // text ending at x=120 puts the 16 px picture at 130..146 and the count at 150.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyledItemDelegate::paint(painter, option, index);
    auto* node = form_->bsSkinTreeView_Game->itemFromIndex(index);
    if (form_->KindOf(node) != TForm_DodiZadira::kNodeRoom) return;
    const TTree* entry = TForm_DodiZadira::EntryOf(node);
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QWidget* w = opt.widget;
    QStyle* style = w ? w->style() : QApplication::style();
    QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, w);
    // Measured from the text's own width rather than the text rect's right edge, so the decoration
    // follows the text however wide the column is.
    int right = text.left() + opt.fontMetrics.horizontalAdvance(opt.text);
    // Centres one line of the font inside the text rect. Example: rect height 20 and font height
    // 14 give top = rect top + 3.
    int top = text.top() + (text.height() - opt.fontMetrics.height()) / 2;
    QPixmap men = form_->pictures.value("SmallMen.ico");
    painter->save();
    // Without the picture only the count is drawn, still at the 30 px offset.
    if (!men.isNull()) painter->drawPixmap(right + 10, top, 16, 16, men);
    painter->setPen(kOnlineCountColour);
    // The entry is non-null here, because KindOf returns kNodeRoom only for nodes that carry an
    // entry.
    painter->drawText(QPoint(right + 30, top + opt.fontMetrics.ascent()), QString::number(entry->onlineCount));
    painter->restore();
  }
  // The extra 60 px make room for the picture and count. It is added to every node, not only
  // rooms.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    return QSize(s.width() + 60, s.height());
  }

 private:
  TForm_DodiZadira* form_;
};

// The tree's mouse rules: a press remembers whether it hit the node that was
// selected already; a single left click on it then opens the menu, once the
// double-click interval has passed without a second click. A right click
// selects and opens the menu at once; a double click opens or installs.
// From the keyboard, Enter on the current node does what the double click
// does (the filter sits on the tree as well as on its viewport).
class TGameTreeMouse : public QObject {
 public:
  // Parented to the form, so the filter lives as long as the window. The single-click timer is
  // made single-shot, so each left click arms at most one menu opening.
  TGameTreeMouse(TForm_DodiZadira* form, QTimer* singleClick,
                 std::function<void(QTreeWidgetItem*, const QPoint&)> click,
                 std::function<void(QTreeWidgetItem*)> doubleClick)
      : QObject(form), form_(form), singleClick_(singleClick), click_(std::move(click)),
        doubleClick_(std::move(doubleClick)) {
    singleClick_->setSingleShot(true);
    // The stored index is persistent, so it becomes invalid if the tree is cleared. In that case
    // itemFromIndex yields null and no menu opens.
    connect(singleClick_, &QTimer::timeout, this, [this] {
      // The tree may have been rebuilt meanwhile: the node must still be there
      // and selected.
      QTreeWidgetItem* node = form_->bsSkinTreeView_Game->itemFromIndex(clicked_);
      if (node && node == form_->bsSkinTreeView_Game->currentItem()) click_(node, clickedAt_);
    });
  }

 protected:
  // Key events come only from the tree itself. Enter and Return are always swallowed there, even
  // with no current node. Every other watched object is treated as the viewport, where only mouse
  // presses, releases and double clicks are looked at.
  bool eventFilter(QObject* watched, QEvent* e) override {
    QTreeWidget* tree = form_->bsSkinTreeView_Game;
    if (watched == tree) {
      if (e->type() != QEvent::KeyPress) return false;
      auto* ke = static_cast<QKeyEvent*>(e);
      if (ke->key() != Qt::Key_Return && ke->key() != Qt::Key_Enter) return false;
      if (QTreeWidgetItem* node = tree->currentItem()) doubleClick_(node);
      return true;
    }
    switch (e->type()) {
      case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(e);
        // A new press cancels any menu still waiting on the timer from an earlier click.
        singleClick_->stop();
        // Read before the press changes the selection, so hit_ can tell whether the press landed
        // on the node that was already selected.
        QTreeWidgetItem* before = tree->currentItem();
        pressed_ = tree->itemAt(me->position().toPoint());
        // The press selects the node it hits, with either button.
        if (pressed_) tree->setCurrentItem(pressed_);
        // Example: a left press on unselected node B selects B with hit_ false, so its release
        // does nothing. A second click on B, now selected, arms the menu. A right press counts on
        // any node.
        hit_ = pressed_ != nullptr && (me->button() == Qt::RightButton || pressed_ == before);
        // Returning false lets the tree handle the press too.
        return false;
      }
      case QEvent::MouseButtonRelease: {
        auto* me = static_cast<QMouseEvent*>(e);
        QTreeWidgetItem* node = tree->itemAt(me->position().toPoint());
        // The release must land on the same node as the press, otherwise nothing happens.
        if (!hit_ || node != pressed_) return false;
        hit_ = false;
        if (me->button() == Qt::RightButton) {
          // Consumed, so the tree sees no right-button release.
          click_(node, me->globalPosition().toPoint());
          return true;
        }
        if (me->button() == Qt::LeftButton) {
          // Kept as a persistent index rather than an item pointer, because a rebuild of the tree
          // deletes the items.
          clicked_ = tree->indexFromItem(node);
          clickedAt_ = me->globalPosition().toPoint();
          singleClick_->start(QApplication::doubleClickInterval());
        }
        return false;
      }
      case QEvent::MouseButtonDblClick: {
        auto* me = static_cast<QMouseEvent*>(e);
        // For a double click Qt delivers press, release, double click, release. The first release
        // armed the timer; stopping it here keeps the menu shut. Clearing hit_ keeps the final
        // release from arming it again.
        singleClick_->stop();
        hit_ = false;
        QTreeWidgetItem* node = tree->itemAt(me->position().toPoint());
        // The first press of the double click already selected the node, so this holds for a
        // normal double click.
        if (me->button() == Qt::LeftButton && node && node == tree->currentItem()) doubleClick_(node);
        return false;
      }
      default:
        return false;
    }
  }

 private:
  TForm_DodiZadira* form_;
  QTimer* singleClick_;
  std::function<void(QTreeWidgetItem*, const QPoint&)> click_;
  std::function<void(QTreeWidgetItem*)> doubleClick_;
  QTreeWidgetItem* pressed_ = nullptr;
  bool hit_ = false;
  QPersistentModelIndex clicked_;
  QPoint clickedAt_;
};

// Counts ancestors: a top-level node is level 0, its children level 1. A null node also gives 0.
int NodeLevel(const QTreeWidgetItem* node) {
  int level = 0;
  for (const QTreeWidgetItem* p = node ? node->parent() : nullptr; p; p = p->parent()) ++level;
  return level;
}

// The room number of a room address "host:port:room".
int RoomNumberOf(const char* address) {
  // Examples: "h:4000:7" gives 7; "h:4000", "h:4000:" and "h:4000:1:2" give the default. The
  // 9-digit limit keeps std::stoi within int range.
  std::string a(address);
  size_t first = a.find(':');
  size_t second = first == std::string::npos ? first : a.find(':', first + 1);
  if (second == std::string::npos) return kDefaultRoomNumber;
  std::string rest = a.substr(second + 1);
  if (rest.empty() || rest.size() > 9 || rest.find_first_not_of("0123456789") != std::string::npos)
    return kDefaultRoomNumber;
  return std::stoi(rest);
}

// The address with `part` inserted before its 32nd character (appended when
// it is shorter).
QString InsertAt(const QString& address, const QString& part) {
  // An address of exactly 31 characters gives the same result either way: part goes at the end.
  if (address.size() < kGamePageInsertAt) return address + part;
  return address.left(kGamePageInsertAt) + part + address.mid(kGamePageInsertAt);
}

}  // namespace

// ---- after login -------------------------------------------------------------------

void TForm_DodiZadira::ShowBrowserAfterLogin() {
  // Swaps the loading sheet for the browser sheet. The home page is then loaded and mirrored in
  // the address box.
  bsSkinPageControl_R->setTabVisible(bsSkinPageControl_R->indexOf(bsSkinTabSheet_Loading), false);
  bsSkinPageControl_R->setTabVisible(bsSkinPageControl_R->indexOf(bsSkinTabSheet_RGame), true);
  bsSkinPageControl_R->setCurrentWidget(bsSkinTabSheet_RGame);
  CppWebBrowser->navigate(QString::fromStdString(settings.homePage));
  bsSkinEdit_WebAddress->setText(QString::fromStdString(settings.homePage));
}

// Reads the catalogue and, only when that succeeded, applies the installed list. The tree's items
// hold pointers to catalogue entries, so the tree and lastGameNode are emptied before the
// catalogue is replaced.
void TForm_DodiZadira::LoadCatalogue() {
  auto cat = ReadCatalogue(InstallPath("Game\\dat\\G5.dat"));
  if (cat) cat->applyInstalled(LoadInstalledList());
  bsSkinTreeView_Game->clear();
  lastGameNode = nullptr;
  catalogue = std::move(cat);
  // Must run before BuildGameTree, because AddTreeNode takes node icons from ImageList_GameIcon.
  FillImageLists();

  RoomChat->AfterLogin();
  FriendsTree->AfterLogin();
  LobbyConnectForOnlineCounts(settings.lobbyHost);
  // With no catalogue the head and face counts are 0 and BuildGameTree leaves the tree empty.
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
  // One code per face picture, "[0]", "[1]" and so on, matching the indexes of ImageList_Face.
  for (int n = 0; n < faces; ++n) faceCodes << QStringLiteral("[%1]").arg(n);

  // Read before the tree is built, so that AddTreeNode can pick out the last game's node.
  lastGameId = ReadLastGameId(InstallPath("Game\\dat\\G6.dat"));
  BuildGameTree();
}

// ---- the tree's nodes, mouse and menu ----------------------------------------------------

TTree* TForm_DodiZadira::EntryOf(const QTreeWidgetItem* node) {
  // Reads back the entry pointer that AddTreeNode stored under Qt::UserRole. A node without that
  // data gives 0, which is nullptr.
  return node ? reinterpret_cast<TTree*>(node->data(0, Qt::UserRole).value<quintptr>()) : nullptr;
}

// The rules are tried in order. No entry (or a null node) means group. A leaf at level 1 with game
// id 0 means web link. A leaf below the top level, with icon other than 3, a non-zero id and a
// game entry as parent, means room. Otherwise the node is a game if IsGameEntry holds, else a
// group.
TForm_DodiZadira::NodeKind TForm_DodiZadira::KindOf(const QTreeWidgetItem* node) const {
  const TTree* e = EntryOf(node);
  if (!e) return kNodeGroup;
  int level = NodeLevel(node);
  int gameId = GameIdOf(e->code, 1);
  bool leaf = node->childCount() == 0;
  if (leaf && level == 1 && gameId == 0) return kNodeWebLink;
  const TTree* parent = EntryOf(node->parent());
  if (leaf && level > 0 && e->icon != 3 && gameId != 0 && parent && IsGameEntry(*parent)) return kNodeRoom;
  if (IsGameEntry(*e)) return kNodeGame;
  return kNodeGroup;
}

void TForm_DodiZadira::BuildCatalogueControls() {
  bsSkinTreeView_Game->setItemDelegate(new TGameTreeDelegate(this, bsSkinTreeView_Game));
  // Off so that a double click only opens or installs, never toggles a node.
  bsSkinTreeView_Game->setExpandsOnDoubleClick(false);
  bsSkinTreeView_Game->setAccessibleName(tr("Games"));
  GameTreeSingleClick = new QTimer(this);
  GameTreeSingleClick->setObjectName("GameTreeSingleClick");
  auto* treeInput = new TGameTreeMouse(
      this, GameTreeSingleClick, [this](QTreeWidgetItem* n, const QPoint& at) { GameTreeClick(n, at); },
      [this](QTreeWidgetItem* n) { GameTreeDoubleClick(n); });
  // Mouse events reach the viewport, key events reach the tree, so one filter watches both.
  bsSkinTreeView_Game->viewport()->installEventFilter(treeInput);
  bsSkinTreeView_Game->installEventFilter(treeInput);

  bsSkinPopupMenu_GameTree = new QMenu(this);
  bsSkinPopupMenu_GameTree->setObjectName("bsSkinPopupMenu_GameTree");
  // Adds a menu action with the given caption, names it and connects its trigger to the given
  // slot.
  auto item = [this](const char* name, const QString& caption, void (TForm_DodiZadira::*slot)()) {
    QAction* a = bsSkinPopupMenu_GameTree->addAction(caption);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  PlaynowWebsite1 = item("PlaynowWebsite1", tr("Enter game room"), &TForm_DodiZadira::PlaynowWebsite1Click);
  Orderpremiumaccount1 =
      item("Orderpremiumaccount1", tr("Premium account"), &TForm_DodiZadira::Orderpremiumaccount1Click);
  Website1 = item("Website1", tr("Player rank"), &TForm_DodiZadira::Website1Click);
  Howtoplay1 = item("Howtoplay1", tr("How to play"), &TForm_DodiZadira::Howtoplay1Click);
  UpGame = item("UpGame", tr("Install new version"), &TForm_DodiZadira::UpGameClick);
}

// Sets up the menu for the node's kind and pops it up; groups and game nodes get no menu. For a
// room of an installed game, the game's Loading.html is also loaded into the loading pane. Rank
// and How to play stay visible for every kind.
void TForm_DodiZadira::GameTreeClick(QTreeWidgetItem* node, const QPoint& globalPos) {
  NodeKind kind = KindOf(node);
  if (kind == kNodeWebLink) {
    PlaynowWebsite1->setText(tr("Play now"));
    Orderpremiumaccount1->setVisible(false);
    UpGame->setVisible(false);
  } else if (kind == kNodeRoom) {
    Orderpremiumaccount1->setVisible(true);
    UpGame->setVisible(true);
    const TTree* game = EntryOf(node->parent());
    if (game->installed) {
      PlaynowWebsite1->setText(tr("Enter game room"));
      CppWebBrowser_Loading->navigate(
          LocalPageUrl(QStringLiteral("Game\\%1\\House\\Loading.html").arg(QString::fromLocal8Bit(game->name))));
    } else {
      // For an uninstalled game the first item reads as an install. Its slot still calls OpenGame,
      // which then falls through to AskInstall.
      PlaynowWebsite1->setText(tr("Install new version"));
      Orderpremiumaccount1->setVisible(false);
      UpGame->setVisible(false);
    }
  } else {
    return;
  }
  bsSkinPopupMenu_GameTree->popup(globalPos);
}

// Installed game nodes, web links and groups do nothing on a double click.
void TForm_DodiZadira::GameTreeDoubleClick(QTreeWidgetItem* node) {
  NodeKind kind = KindOf(node);
  if (kind == kNodeRoom) {
    OpenGame(node);
  } else if (kind == kNodeGame && !EntryOf(node)->installed) {
    AskInstall(node);
  }
}

void TForm_DodiZadira::ShowWebPage(const QString& target) {
  bsSkinPanel_RPageGT->setVisible(true);
  // Navigate unless the address box (without "http://") shows it already.
  if (bsSkinEdit_WebAddress->text().mid(7) != target) CppWebBrowser->navigate(target);
}

// A web link loads its own address in the embedded browser. A room goes through OpenGame, which
// installs when needed.
void TForm_DodiZadira::PlaynowWebsite1Click() {
  QTreeWidgetItem* node = bsSkinTreeView_Game->currentItem();
  if (KindOf(node) == kNodeWebLink) {
    bsSkinPanel_RPageGT->setVisible(true);
    CppWebBrowser->navigate(QString::fromLatin1(EntryOf(node)->address));
  } else if (KindOf(node) == kNodeRoom) {
    OpenGame(node);
  }
}

// A web link shows its address plus "/Rank.asp"; a room shows its game's address. Other kinds do
// nothing.
void TForm_DodiZadira::Website1Click() {
  QTreeWidgetItem* node = bsSkinTreeView_Game->currentItem();
  if (KindOf(node) == kNodeWebLink)
    ShowWebPage(QString::fromLatin1(EntryOf(node)->address) + "/Rank.asp");
  else if (KindOf(node) == kNodeRoom)
    ShowWebPage(QString::fromLatin1(EntryOf(node->parent())->address));
}

// A web link shows its address plus "/help.asp"; a room shows its game's address with "Help/"
// inserted by InsertAt.
void TForm_DodiZadira::Howtoplay1Click() {
  QTreeWidgetItem* node = bsSkinTreeView_Game->currentItem();
  if (KindOf(node) == kNodeWebLink)
    ShowWebPage(QString::fromLatin1(EntryOf(node)->address) + "/help.asp");
  else if (KindOf(node) == kNodeRoom)
    ShowWebPage(InsertAt(QString::fromLatin1(EntryOf(node->parent())->address), "Help/"));
}

// Only rooms. The page opens outside the hall, in the desktop's handler for the URL.
void TForm_DodiZadira::Orderpremiumaccount1Click() {
  QTreeWidgetItem* node = bsSkinTreeView_Game->currentItem();
  if (KindOf(node) != kNodeRoom) return;
  QUrl url(InsertAt(QString::fromLatin1(EntryOf(node->parent())->address), "Order/"));
  // Only web addresses: the catalogue must not make us run anything.
  if (url.scheme() == "http" || url.scheme() == "https") QDesktopServices::openUrl(url);
}

// Asks to install the room's game whether or not it is installed already.
void TForm_DodiZadira::UpGameClick() {
  QTreeWidgetItem* node = bsSkinTreeView_Game->currentItem();
  if (KindOf(node) == kNodeRoom) AskInstall(node->parent());
}

// The counts are indexed by room number. Every leaf with an entry, web links included, takes
// counts[room number]. Example: "h:p:3" with five counts takes counts[3]; a room number of 10 with
// five counts keeps its old count.
void TForm_DodiZadira::HandleOnlineCounts(const WindowMessage&) {
  std::vector<int32_t> counts = GetPlayerCounts();
  std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* node) {
    for (int i = 0; i < node->childCount(); ++i) walk(node->child(i));
    TTree* e = EntryOf(node);
    if (!e || node->childCount() > 0) return;
    int k = RoomNumberOf(e->address);
    // A room the lobby's list does not cover keeps its count.
    if (k >= 0 && static_cast<size_t>(k) < counts.size()) e->onlineCount = counts[static_cast<size_t>(k)];
  };
  for (int i = 0; i < bsSkinTreeView_Game->topLevelItemCount(); ++i) walk(bsSkinTreeView_Game->topLevelItem(i));
  // The counts are drawn by the delegate, so the viewport is repainted to show them.
  bsSkinTreeView_Game->viewport()->update();
}

// ---- opening and installing a game ----------------------------------------------------

void TForm_DodiZadira::OpenGame(QTreeWidgetItem* roomNode) {
  // Enters the room only when GameLaunchPaths succeeds and the program's file size equals the
  // recorded size and is positive. Otherwise it asks to install. Example: a missing file gives
  // size 0, so even a recorded size of 0 leads to AskInstall.
  if (KindOf(roomNode) != kNodeRoom) return;
  QTreeWidgetItem* gameNode = roomNode->parent();
  TTree* game = EntryOf(gameNode);
  // Set before the installed check, so it also changes when the call ends in AskInstall.
  gameWebAddress = QString::fromLatin1(game->address);
  if (game->installed) {
    std::filesystem::path folder, program;
    std::error_code ec;
    int64_t size = 0;
    if (GameLaunchPaths(game->name, folder, program)) {
      auto s = std::filesystem::file_size(InstallRoot() / program, ec);
      size = ec ? 0 : static_cast<int64_t>(s);
    }
    if (size == game->installedSize && size > 0) {
      lastGameNode = gameNode;
      // Only from the lobby view is the room entered; in the room or game view only lastGameNode
      // changes.
      if (view == kViewLobby) Views->EnterRoom(EntryOf(roomNode), game);
      return;
    }
  }
  AskInstall(gameNode);
}

void TForm_DodiZadira::AskInstall(QTreeWidgetItem* gameNode) {
  // Does nothing while a download dialog is open: the QPointer is non-null until that dialog is
  // destroyed.
  if (!gameNode || !EntryOf(gameNode) || Form_DownGame) return;
  installNode = gameNode;
  installPending = true;
  // The window stays disabled until the question is answered or the download fails. When a game is
  // running, it stays disabled until the quit report continues the install.
  SetMainWindowEnabled(false);
  // A running game program is closed first; its quit report (1130) asks.
  if (gameWindow != 0) {
    SendGameClose();
    return;
  }
  installPending = false;
  ContinueInstall();
}

// Any answer other than 1, a missing entry, no package URL, an unsafe folder name or a package
// size of 0 or less re-enables the window and stops.
void TForm_DodiZadira::ContinueInstall() {
  TTree* game = EntryOf(installNode);
  if (!game || HallMessage(this, tr("Install the game?"), true) != 1) {
    SetMainWindowEnabled(true);
    return;
  }
  QString name = QString::fromLocal8Bit(game->name);
  QString url = PackageUrl(*game);
  if (url.isEmpty() || !IsSafeFolderName(name.toStdString()) || game->packageSize <= 0) {
    HallMessage(this, tr("Failed to download the package, please retry later."));
    SetMainWindowEnabled(true);
    return;
  }
  auto* dialog = new TForm_DownGame(this, game);
  Form_DownGame = dialog;
  // The dialog's handle is passed as the notification target of the download. On failure the
  // dialog is deleted, which nulls Form_DownGame so a later AskInstall can run again.
  if (!FileLoader().startPackage(url.toStdString(), InstallPath(TForm_DownGame::PackageFile(name).toStdString()),
                                 game->packageSize, dialog->handle(), LoadVendorKey())) {
    delete dialog;
    HallMessage(this, tr("please retry later."));
    SetMainWindowEnabled(true);
    return;
  }
  // On success the main window stays disabled while the dialog is shown.
  dialog->show();
}

// Example: a game named "Chess" gives the home page's origin followed by
// "/Zanvo/download/Chess.exe". An empty origin gives an empty string, which ContinueInstall treats
// as a failure.
QString TForm_DodiZadira::PackageUrl(const TTree& game) const {
  std::string origin = SiteOrigin(settings.homePage);
  if (origin.empty()) return {};
  return QString::fromStdString(origin) + "/Zanvo/download/" + QString::fromLocal8Bit(game.name) + ".exe";
}

void TForm_DodiZadira::SetMainWindowEnabled(bool on) {
  // The dialogs the window owns stay usable while it is disabled.
  for (QObject* child : children()) {
    auto* w = qobject_cast<QWidget*>(child);
    if (w && !w->isWindow()) w->setEnabled(on);
  }
}

// Marks the entry installed with its new size. The game's picture replaces its list slot only when
// the icon index is in range and the picture loaded. All tree icons are then refreshed, and the
// node being installed is expanded if it belongs to this game.
void TForm_DodiZadira::GameInstalled(TTree* game, int32_t installedSize) {
  game->installed = 1;
  game->installedSize = installedSize;
  QPixmap p = LoadPicture(QStringLiteral("Image\\GameTreeIcon\\%1.bmp").arg(game->icon));
  if (game->icon >= 0 && game->icon < ImageList_GameIcon.size() && !p.isNull())
    ImageList_GameIcon[game->icon] = p.scaled(16, 16);
  RefreshTreePictures();
  if (installNode && EntryOf(installNode) == game) installNode->setExpanded(true);
}

void TForm_DodiZadira::RefreshTreePictures() {
  std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* node) {
    const TTree* e = EntryOf(node);
    // An installed entry shows its own icon, any other entry picture 1. Nodes without an entry, or
    // with an index outside the list, keep their icon.
    int picture = e && e->installed ? e->icon : 1;
    if (e && picture >= 0 && picture < ImageList_GameIcon.size()) node->setIcon(0, ImageList_GameIcon[picture]);
    for (int i = 0; i < node->childCount(); ++i) walk(node->child(i));
  };
  for (int i = 0; i < bsSkinTreeView_Game->topLevelItemCount(); ++i) walk(bsSkinTreeView_Game->topLevelItem(i));
}

// The lists are cleared first so a reload does not append to old pictures; without a catalogue
// they stay empty. Null pictures are pushed too, so each index still matches its number.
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
    // Of the four status pictures only NoMan gets the friend frame; the others are just scaled.
    bool framed = QString(f) == "NoMan";
    ImageList_FriendHead.push_back(framed ? FramedPicture(s, 16, kFriendFrame) : (s.isNull() ? s : s.scaled(16, 16)));
    ImageList_FriendHead_Big.push_back(framed ? FramedPicture(b, 24, kFriendFrame) : (b.isNull() ? b : b.scaled(24, 24)));
  }
  // The four status pictures come first, so head n sits at index n+3 in both friend lists but at
  // n-1 in both player lists. Example: two heads give Open, Close, NoMan, Back, 1, 2.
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
    // Face pictures are scaled to 20x20; picture n pairs with faceCodes entry "[n]".
    ImageList_Face.push_back(p.isNull() ? p : p.scaled(20, 20));
  }
}

void TForm_DodiZadira::PrepareAvatarsForAccountCreation() {
  // Appends without clearing, so heads 1..65 land at indexes 0..64 only when the list starts
  // empty. FillImageLists clears it again after login.
  builtinIconCount = 65;
  for (int n = 1; n <= 65; ++n)
    ImageList_PlayerIcon.push_back(
        FramedPicture(LoadPicture(QStringLiteral("image\\Head\\%1.bmp").arg(n)), 24, kPlayerFrame));
}

// Selects, scrolls to and expands the last game's node when one was found, else selects the first
// top-level node. Focus then moves to the tree.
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
  // Walks the sibling chain and recurses into each child chain before the next sibling. Each item
  // stores its entry's address for EntryOf.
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
    // Set after the children are added. Installed entries and non-game entries open expanded,
    // uninstalled games start collapsed.
    item->setExpanded(e->installed || !IsGameEntry(*e));
  }
}

}  // namespace zanvo::ui
