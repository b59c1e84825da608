// The main window's head bar: its pictures, the head and room buttons, their
// layout and their clicks.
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

#include "lag_meter.h"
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

// Every picture loaded below comes from the image\Another folder through this path.
QString Another(const QString& file) { return QStringLiteral("image\\Another\\") + file; }

}  // namespace

// Fills the pictures map, keyed by file name, that the button and layout methods read, then sets
// the fixed head pictures.
void TForm_DodiZadira::LoadHeadPictures() {
  const char* files[] = {
      "Head.bmp", "HeadRight.bmp", "Min.ico", "Min1.ico", "Close.ico", "Close1.ico", "Forum.bmp", "Forum1.bmp",
      "LeaveHouse.bmp", "LeaveHouse1.bmp", "LeaveGame.bmp", "LeaveGame1.bmp", "Play.bmp", "Play1.bmp",
      "Options.bmp", "Options1.bmp", "HomePage.bmp", "HomePage1.bmp", "Buy.bmp", "Buy1.bmp", "Barrier.bmp",
      "SendMessage.bmp", "SendMessage1.bmp", "Wait.ico", "VIP.ico", "SmallMen.ico"};
  for (const char* f : files) pictures.insert(f, LoadPicture(Another(f)));
  // Each base gives two entries, such as WebBack.ico and WebBack1.ico.
  for (const char* base : {"WebBack", "WebForward", "WebStop", "WebRefresh", "MaxWeb", "MinWeb", "Face", "Font",
                           "TalkSetup", "Bold", "Italic", "Underline", "Color", "SendTalk"}) {
    QString b = base;
    pictures.insert(b + ".ico", LoadPicture(Another(b + ".ico")));
    pictures.insert(b + "1.ico", LoadPicture(Another(b + "1.ico")));
  }
  // Cleared so a second call does not add a second set of tab pictures.
  ImageList_TabIma.clear();
  for (const char* f : {"GameTalk.ico", "NoMessage.ico", "HaveMessage1.ico", "HaveMessage2.ico", "Help.ico"})
    ImageList_TabIma.push_back(LoadPicture(Another(f)));

  Image_Head->setPixmap(pictures["Head.bmp"]);
  Image_HeadRight->setPixmap(pictures["HeadRight.bmp"]);
  // The panel takes the head picture's height only when it loaded.
  if (!pictures["Head.bmp"].isNull()) Panel_Head->setFixedHeight(pictures["Head.bmp"].height());
  for (QLabel* b : {Image_Barrier1, Image_Barrier2, Image_Barrier3}) {
    b->setPixmap(pictures["Barrier.bmp"]);
    b->adjustSize();
  }
  if (ImageList_TabIma.size() > 4) {
    bsSkinPageControl_List->setTabIcon(0, ImageList_TabIma[0]);
    bsSkinPageControl_List->setTabIcon(1, ImageList_TabIma[1]);
  }
}

// The first button's pictures depend on view at call time: LeaveHouse in a room, LeaveGame in a
// game, Forum otherwise.
void TForm_DodiZadira::SetHeadButtonPictures() {
  const char* first = view == kViewRoom ? "LeaveHouse" : view == kViewGame ? "LeaveGame" : "Forum";
  auto pair = [this](TMyimage* b, const QString& base, const char* ext) {
    b->setPictures(pictures[base + ext], pictures[base + "1" + ext]);
    // A button without a picture gets 64 by 56, so the layout still has a width to go by.
    if (b->pixmap().isNull()) b->resize(64, 56);
  };
  pair(Image_LeaveHouse, first, ".bmp");
  pair(Image_Play, "Play", ".bmp");
  pair(Image_Setup, "Options", ".bmp");
  pair(Image_HomePage, "HomePage", ".bmp");
  pair(Image_Buy, "Buy", ".bmp");
  pair(Image_Min, "Min", ".ico");
  pair(Image_FromClose, "Close", ".ico");
  // Runs after pair, so the two small buttons end up 16 by 16 rather than 64 by 56.
  if (Image_Min->pixmap().isNull()) Image_Min->resize(16, 16);
  if (Image_FromClose->pixmap().isNull()) Image_FromClose->resize(16, 16);
}

// ---- layout ------------------------------------------------------------------------

void TForm_DodiZadira::LayoutHeadButtons() {
  int cw = Panel_Head->width();
  Image_Head->setGeometry(0, 0, cw, Panel_Head->height());
  QSize hr = Image_HeadRight->pixmap().isNull() ? QSize(0, 0) : Image_HeadRight->pixmap().size();
  // Pinned to the right edge at its own size; zero size when it has no picture.
  Image_HeadRight->setGeometry(cw - hr.width(), 0, hr.width(), hr.height());
  int w = Image_LeaveHouse->width();
  // All five buttons step by the first button's width from here; with cw 800 and w 64, left is
  // Trunc((800 - 320 - 330) / 2 + 130) = 205.
  int left = Trunc((cw - 5.0 * w - 330) / 2 + 130);
  TMyimage* buttons[] = {Image_LeaveHouse, Image_Play, Image_Setup, Image_HomePage, Image_Buy};
  for (int i = 0; i < 5; ++i) {
    buttons[i]->move(left + i * w, 0);
    // Raised above Image_Head, which covers the whole panel.
    buttons[i]->raise();
  }
  // Barriers between the head picture and the buttons.
  QLabel* barriers[] = {Image_Barrier1, Image_Barrier2, Image_Barrier3};
  // Barriers 0, 1 and 2 end 24, 16 and 8 pixels left of the first button.
  for (int i = 0; i < 3; ++i) barriers[i]->move(left - (3 - i) * 8 - barriers[i]->width(), 0);
  int closeW = Image_FromClose->width();
  int headH = Panel_Head->height();
  // Close sits 10 pixels from the right edge and minimise a close width plus 5 further left, both
  // centred vertically.
  Image_FromClose->move(cw - closeW - 10, (headH - Image_FromClose->height()) / 2);
  Image_Min->move(cw - 2 * closeW - 15, (headH - Image_Min->height()) / 2);
  Image_FromClose->raise();
  Image_Min->raise();
}

// Lines the room buttons up leftward from the page control's right edge at one height: leave and
// help share a spot, then play, game operation, quit and the lag meter.
void TForm_DodiZadira::LayoutRoomButtons() {
  QWidget* pc = bsSkinPageControl_R;
  // Without a tab bar, button heights are capped at 20.
  int tabH = pc->findChild<QTabBar*>() ? pc->findChild<QTabBar*>()->sizeHint().height() : 20;
  QPushButton* leave = bsSkinButton_LeaveHouse;
  for (QPushButton* b : {bsSkinButton_LeaveHouse, bsSkinButton_Help, bsSkinButton_BeginGame,
                         bsSkinButton_GameOperation, bsSkinButton_QuitGame})
    b->resize(b->sizeHint().width(), std::min(b->sizeHint().height(), tabH));
  // With height 400, tabH 24 and a leave button 22 high, top is Trunc(400 - 46 / 2.0) = 377.
  int top = Trunc(pc->height() - (tabH + leave->height()) / 2.0);
  int leaveLeft = pc->width() - leave->width() - 15;
  leave->move(leaveLeft, top);
  bsSkinButton_Help->move(leaveLeft, top);
  int playLeft = leaveLeft - 5 - bsSkinButton_BeginGame->width();
  bsSkinButton_BeginGame->move(playLeft, top);
  int setupLeft = playLeft - bsSkinButton_GameOperation->width();
  bsSkinButton_GameOperation->move(setupLeft, top);
  const int quitLeft = setupLeft - 5 - bsSkinButton_QuitGame->width();
  bsSkinButton_QuitGame->move(quitLeft, top);
  // The lag meter is found by object name; when it is absent only the buttons move.
  if (auto* lag = findChild<TLagMeter*>("Label_Lag"))
    lag->move(quitLeft - 10 - lag->width(), top + (leave->height() - lag->height()) / 2);
}

void TForm_DodiZadira::paintEvent(QPaintEvent* e) {
  // Lays the head out on every paint, so the buttons follow width changes.
  LayoutHeadButtons();
  QWidget::paintEvent(e);
}

// ---- head buttons ------------------------------------------------------------------

void TForm_DodiZadira::Image_HeadMouseDown() {
  // Does nothing before the window has a native handle.
  if (QWindow* w = windowHandle()) w->startSystemMove();
}

// In the lobby it opens the last game, in a room it leaves the room, in a game it leaves the table
// only when HallMessage returns 1; other views do nothing.
void TForm_DodiZadira::Image_LeaveHouseClick() {
  switch (view) {
    case kViewLobby: OpenLastGame(); break;
    case kViewRoom: SendLeaveRoom(); break;
    case kViewGame:
      if (HallMessage(this, tr("Quit current game?"), true) == 1) LeaveTable(1);
      break;
  }
}

void TForm_DodiZadira::Image_PlayClick() {
  if (view == kViewLobby) {
    OpenLastGame();
    return;
  }
  // A negative table means no seat; ready is declared only while House is the current page.
  if (GetOwnRecord().table < 0)
    HallMessage(this, tr("Please select a table first."));
  else if (bsSkinPageControl_R->currentWidget() == House)
    DeclareReady();
  else
    HallMessage(this, tr("Please back to the game room first."));
}

void TForm_DodiZadira::Image_SetupClick() {
  TForm_HeadChange* d = Forms().Form_HeadChange;
  // Nothing opens when the form is missing or already shown.
  if (d && !d->isVisible()) d->openFor(false, true);
}

void TForm_DodiZadira::Image_HomePageClick() { CppWebBrowser->navigate(QString::fromStdString(settings.homePage)); }

void TForm_DodiZadira::Image_BuyClick() {
  // An empty or malformed order page has no http or https scheme, so nothing opens.
  QUrl url(QString::fromStdString(settings.orderPage));
  // Only web addresses: the settings file must not make us run anything.
  if (url.scheme() == "http" || url.scheme() == "https") QDesktopServices::openUrl(url);
}

void TForm_DodiZadira::Image_MinClick() { showMinimized(); }

void TForm_DodiZadira::Image_FromCloseClick() { close(); }

void TForm_DodiZadira::OpenLastGame() {
  if (!lastGameNode) return;
  // The node keeps its TTree entry as a pointer stored as a quintptr in Qt::UserRole.
  auto* entry = reinterpret_cast<TTree*>(lastGameNode->data(0, Qt::UserRole).value<quintptr>());
  if (!entry) return;
  // The loading page shows only for installed games, but a game with rooms still opens its first
  // room.
  if (entry->installed)
    CppWebBrowser_Loading->navigate(LocalPageUrl(QStringLiteral("Game\\%1\\House\\Loading.html").arg(entry->name)));
  if (lastGameNode->childCount() == 0) return;
  // The game's first room, as on a double click.
  QTreeWidgetItem* firstRoom = lastGameNode->child(0);
  bsSkinTreeView_Game->setCurrentItem(firstRoom);
  OpenGame(firstRoom);
}

}  // namespace zanvo::ui
