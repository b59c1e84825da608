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
namespace fs = std::filesystem;

namespace {

const QColor kPlayerFrame(180, 216, 255);
const QColor kFriendFrame(49, 125, 214);

QString Another(const QString& file) { return QStringLiteral("image\\Another\\") + file; }

}  // namespace

bool IsGameProcessMessage(uint32_t message) {
  switch (message) {
    case UM_GAME_WINDOW:
    case UM_GAME_KEEPALIVE:
    case UM_GAME_RELAUNCH:
    case UM_GAME_ATTENTION:
    case UM_GAME_QUIT_REQUEST:
    case UM_GAME_FOCUS_CHAT: return true;
    default: return false;
  }
}

namespace {

// trunc(v) for the layout rules: the fraction dropped toward zero.
int Trunc(double v) { return static_cast<int>(std::trunc(v)); }

}  // namespace

TForm_DodiZadira::TForm_DodiZadira(QWidget* parent) : QWidget(parent) {
  setObjectName("Form_DodiZadira");
  setWindowTitle("Zanvo");
  setWindowFlag(Qt::FramelessWindowHint);
  pump_ = std::make_unique<WindowMessagePump>([this](const WindowMessage& m) { dispatchMessage(m); });

  table_ = {
      {UM_ROOM_ENTERED, &TForm_DodiZadira::HandleRoomEntered},
      {UM_PLAYERS_CHANGED, &TForm_DodiZadira::HandlePlayersChanged},
      {UM_CHAT_LINE, &TForm_DodiZadira::HandleChatLine},
      {UM_GAME_STARTED, &TForm_DodiZadira::HandleGameStarted},
      {ui::UM_AVATAR_LOADED, &TForm_DodiZadira::HandleAvatarLoaded},
      {UM_PLAYER_LEFT, &TForm_DodiZadira::HandlePlayerLeft},
      {UM_SERVER_CONNECTED, &TForm_DodiZadira::HandleServerConnected},
      {UM_SERVER_WELCOME, &TForm_DodiZadira::HandleServerWelcome},
      {UM_OPPONENT_READY, &TForm_DodiZadira::HandleOpponentReady},
      {ui::UM_FRIENDS_CHANGED, &TForm_DodiZadira::HandleFriendsChanged},
      {ui::UM_FRIEND_MESSAGE, &TForm_DodiZadira::HandleFriendMessage},
      {ui::UM_FRIEND_MESSAGES_READ, &TForm_DodiZadira::HandleFriendMessagesRead},
      {ui::UM_FRIEND_REQUEST, &TForm_DodiZadira::HandleFriendRequest},
      {UM_GAME_RESULT, &TForm_DodiZadira::HandleGameResult},
      {UM_LEFT_TABLE, &TForm_DodiZadira::HandleLeftTable},
      {UM_CONNECTION_LOST, &TForm_DodiZadira::HandleConnectionLost},
      {ui::UM_ONLINE_COUNTS, &TForm_DodiZadira::HandleOnlineCounts},
      {UM_TIMEOUT, &TForm_DodiZadira::HandleTimeout},
      {UM_OPPONENT_ARRIVED, &TForm_DodiZadira::HandleOpponentArrived},
      {UM_TOURNAMENT_STATUS, &TForm_DodiZadira::HandleTournamentStatus},
      {UM_GAME_WINDOW_LOST, &TForm_DodiZadira::HandleGameWindowLost},
      {UM_OPPONENT_HAND_UP, &TForm_DodiZadira::HandleOpponentHandUp},
      {UM_GAME_WINDOW, &TForm_DodiZadira::HandleGameWindow},
      {UM_GAME_KEEPALIVE, &TForm_DodiZadira::HandleGameKeepAlive},
      {UM_GAME_RELAUNCH, &TForm_DodiZadira::HandleGameRelaunch},
      {UM_GAME_QUIT_REQUEST, &TForm_DodiZadira::HandleGameQuitRequest},
      {UM_GAME_FOCUS_CHAT, &TForm_DodiZadira::HandleGameFocusChat},
  };

  BuildControls();
  FormCreate();
}

TForm_DodiZadira::~TForm_DodiZadira() {
  windowAlive = false;
  if (hookInstalled_ && qApp) qApp->removeEventFilter(this);
  SetMainWindowHandle(0);
  SetMessageBoxHook({});
}

TForm_Telnet* TForm_DodiZadira::loginDialog() const { return Form_Telnet.data(); }
void TForm_DodiZadira::setLoginDialog(TForm_Telnet* d) { Form_Telnet = d; }

WindowHandle TForm_DodiZadira::crossProcessHandle() { return static_cast<WindowHandle>(winId()); }

void TForm_DodiZadira::dispatchMessage(const WindowMessage& m) {
  if (!windowAlive) return;  // late notifications during and after close
  auto it = table_.find(m.message);
  if (it == table_.end()) return;
  handledCount[m.message]++;
  (this->*(it->second))(m);
}

// ---- controls ----------------------------------------------------------------------

void TForm_DodiZadira::BuildControls() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  Panel_Head = new QFrame(this);
  Panel_Head->setObjectName("Panel_Head");
  Panel_Head->setFixedHeight(60);
  Panel_Head->setAutoFillBackground(true);
  Image_Head = new QLabel(Panel_Head);
  Image_Head->setScaledContents(true);
  Image_HeadRight = new QLabel(Panel_Head);
  Image_Barrier1 = new QLabel(Panel_Head);
  Image_Barrier2 = new QLabel(Panel_Head);
  Image_Barrier3 = new QLabel(Panel_Head);
  auto makeButton = [this](const char* name) {
    auto* b = new TMyimage(Panel_Head);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    return b;
  };
  Image_LeaveHouse = makeButton("Image_LeaveHouse");
  Image_Play = makeButton("Image_Play");
  Image_Setup = makeButton("Image_Setup");
  Image_HomePage = makeButton("Image_HomePage");
  Image_Buy = makeButton("Image_Buy");
  Image_Min = makeButton("Image_Min");
  Image_FromClose = makeButton("Image_FromClose");
  connect(Image_LeaveHouse, &TMyimage::clicked, this, &TForm_DodiZadira::Image_LeaveHouseClick);
  connect(Image_Play, &TMyimage::clicked, this, &TForm_DodiZadira::Image_PlayClick);
  connect(Image_Setup, &TMyimage::clicked, this, &TForm_DodiZadira::Image_SetupClick);
  connect(Image_HomePage, &TMyimage::clicked, this, &TForm_DodiZadira::Image_HomePageClick);
  connect(Image_Buy, &TMyimage::clicked, this, &TForm_DodiZadira::Image_BuyClick);
  connect(Image_Min, &TMyimage::clicked, this, &TForm_DodiZadira::Image_MinClick);
  connect(Image_FromClose, &TMyimage::clicked, this, &TForm_DodiZadira::Image_FromCloseClick);
  Image_Head->installEventFilter(this);
  Image_HeadRight->installEventFilter(this);
  outer->addWidget(Panel_Head);

  bsSkinSplitter_Mid = new QSplitter(Qt::Horizontal, this);
  bsSkinSplitter_Mid->setChildrenCollapsible(false);
  outer->addWidget(bsSkinSplitter_Mid, 1);

  bsSkinPageControl_Game = new QTabWidget(bsSkinSplitter_Mid);
  bsSkinTreeView_Game = new QTreeWidget;
  bsSkinTreeView_Game->setObjectName("bsSkinTreeView_Game");
  bsSkinTreeView_Game->setHeaderHidden(true);
  bsSkinTreeView_Game->setIndentation(28);
  bsSkinTreeView_Game->setRootIsDecorated(false);
  bsSkinTreeView_Game->setEditTriggers(QAbstractItemView::NoEditTriggers);
  bsSkinTreeView_Game->setIconSize(QSize(16, 16));
  bsSkinTreeView_Game->setFont(QFont("Arial", 9));
  bsSkinTreeView_Game->setStyleSheet(
      "QTreeWidget { background: rgb(222,235,255); color: rgb(1,0,0); }"
      "QTreeWidget::item:selected { background: rgb(189,224,251); color: blue; }");
  bsSkinPageControl_Game->addTab(bsSkinTreeView_Game, "Games");
  bsSkinPageControl_Game->setMinimumWidth(200);

  Panel_Right = new QWidget(bsSkinSplitter_Mid);
  auto* right = new QVBoxLayout(Panel_Right);
  right->setContentsMargins(0, 0, 0, 0);
  right->setSpacing(0);

  bsSkinPageControl_R = new QTabWidget(Panel_Right);
  bsSkinPageControl_R->setObjectName("bsSkinPageControl_R");
  bsSkinPageControl_R->setTabPosition(QTabWidget::South);
  bsSkinTabSheet_Loading = new QWidget;
  auto* loadingLayout = new QVBoxLayout(bsSkinTabSheet_Loading);
  loadingLayout->setContentsMargins(0, 0, 0, 0);
  CppWebBrowser_Loading = new THallBrowser(bsSkinTabSheet_Loading);
  loadingLayout->addWidget(CppWebBrowser_Loading);

  House = new QWidget;
  auto* houseLayout = new QVBoxLayout(House);
  houseLayout->setContentsMargins(0, 0, 0, 0);
  Panel_House = new QFrame(House);
  Panel_House->setAutoFillBackground(true);
  Image_House = new QLabel(Panel_House);
  houseLayout->addWidget(Panel_House);
  m_GamePanel = new QFrame(House);
  m_GamePanel->setAutoFillBackground(true);
  m_GamePanel->hide();

  bsSkinTabSheet_RGame = new QWidget;
  auto* webLayout = new QVBoxLayout(bsSkinTabSheet_RGame);
  webLayout->setContentsMargins(0, 0, 0, 0);
  webLayout->setSpacing(0);
  CppWebBrowser = new TWebPane(bsSkinTabSheet_RGame);
  bsSkinPanel_RPageGT = CppWebBrowser->bsSkinPanel_RPageGT;
  bsSkinEdit_WebAddress = CppWebBrowser->bsSkinEdit_Web;
  webLayout->addWidget(CppWebBrowser, 1);

  bsSkinPageControl_R->addTab(bsSkinTabSheet_Loading, "Loading");
  bsSkinPageControl_R->addTab(House, "Game Room");
  bsSkinPageControl_R->addTab(bsSkinTabSheet_RGame, "Browser");
  bsSkinPageControl_R->installEventFilter(this);
  right->addWidget(bsSkinPageControl_R, 1);

  auto roomButton = [this](const char* name, const char* caption) {
    auto* b = new QPushButton(caption, bsSkinPageControl_R);
    b->setObjectName(name);
    b->hide();
    return b;
  };
  bsSkinButton_LeaveHouse = roomButton("bsSkinButton_LeaveHouse", "Leave Room");
  bsSkinButton_Help = roomButton("bsSkinButton_Help", "Help");
  bsSkinButton_BeginGame = roomButton("bsSkinButton_BeginGame", "Play Now");
  bsSkinButton_GameOperation = roomButton("bsSkinButton_GameOperation", "Setup");
  bsSkinButton_QuitGame = roomButton("bsSkinButton_QuitGame", "Quit Game");

  Panel_List = new QWidget(Panel_Right);
  Panel_List->setFixedHeight(190);
  // The aside: the player grid on top, the "Chat Room" and "My Friends"
  // pages below it (the help page joins with the views).
  auto* listLayout = new QHBoxLayout(Panel_List);
  listLayout->setContentsMargins(0, 2, 0, 0);
  auto* listSplit = new QSplitter(Qt::Vertical, Panel_List);
  listSplit->setChildrenCollapsible(false);
  PlayerList = new TPlayerList(*this, listSplit);
  listSplit->addWidget(PlayerList->bsSkinStringGrid_PlayList);
  bsSkinPageControl_List = new QTabWidget(listSplit);
  bsSkinPageControl_List->setObjectName("bsSkinPageControl_List");
  listSplit->addWidget(bsSkinPageControl_List);
  auto* chatPage = new QWidget;
  RoomChat = new TRoomChat(*this, *PlayerList, chatPage);
  FriendsTree = new TFriendsTree(*this, bsSkinPageControl_List);
  bsSkinPageControl_List->addTab(chatPage, "Chat Room");
  bsSkinPageControl_List->addTab(FriendsTree->bsSkinTreeView_Friend, "My Friends");
  listSplit->setSizes({200, 260});
  listLayout->addWidget(listSplit, 1);
  right->addWidget(Panel_List);
  bsSkinStringGrid_Player = PlayerList->bsSkinStringGrid_PlayList;
  bsSkinRichEdit_Talk = RoomChat->bsSkinRichEdit_HouseTalk;
  bsSkinEdit_Talk = RoomChat->bsSkinEdit_Text;
  bsSkinTreeView_Friend = FriendsTree->bsSkinTreeView_Friend;
  bsSkinPanel_Face = RoomChat->bsSkinPanel_Face;
  bsSkinCheckListBox_TalkSetup = RoomChat->bsSkinCheckListBox_TalkSetup;

  bsSkinSplitter_Mid->setStretchFactor(0, 0);
  bsSkinSplitter_Mid->setStretchFactor(1, 1);
  bsSkinSplitter_Mid->setSizes({220, 800});

  Timer_Glint = new QTimer(this);
  Timer_Glint->setInterval(100);
  connect(Timer_Glint, &QTimer::timeout, this, &TForm_DodiZadira::Timer_GlintTimer);
}

// ---- creation ----------------------------------------------------------------------

void TForm_DodiZadira::FormCreate() {
  // 1. Alive, and the handle published for everyone who posts.
  windowAlive = true;
  SetMainWindowHandle(handle());
  // The core's own messages (the low-speed warning) come through here; they
  // may be raised off the Qt thread.
  SetMessageBoxHook([this](const std::string& text, const std::string&) {
    QString t = QString::fromStdString(text);
    QPointer<TForm_DodiZadira> self(this);
    auto show = [self, t] {
      if (self) HallMessage(self, t);
    };
    if (QThread::currentThread() == thread())
      show();
    else
      QMetaObject::invokeMethod(qApp, show, Qt::QueuedConnection);
  });

  // 2. The frame skin.
  bsSkinData_ForSaloon.load(FrameSkinFile());

  // 3. The two queue names, each with its own random number.
  SeedRandom(timeGetTime());
  channelIn = QStringLiteral("msgin_%1").arg(Random15());
  channelOut = QStringLiteral("msgout_%1").arg(Random15());
  // 4.
  CreateGameInChannel(channelIn.toStdString());

  // 5. G3.dat is read, but skin 4 is applied whatever it holds.
  (void)ReadSkinNumber(InstallPath("Game\\dat\\G3.dat"));
  skinNumber = kDefaultSkin;
  QString skinFile = SkinFileForNumber(skinNumber);
  if (!skinFile.isEmpty() && bsSkinData_LoadSkin.load(skinFile)) ApplySkin(*qApp, bsSkinData_LoadSkin);

  // 6. Pictures.
  LoadHeadPictures();
  SetHeadButtonPictures();
  RoomChat->SetButtonPictures();

  // 7. The hall settings words.
  settings = ReadHallSettings(InstallPath("Game\\dat\\G4.dat"));

  // 8, 9.
  gameWindow = 0;
  gameName.clear();
  installPending = false;
  Image_LeaveHouse->setEnabled(false);
  Image_Play->setEnabled(false);
  Image_Setup->setEnabled(false);

  // 10. Colours.
  auto fill = [](QWidget* w, QColor c) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    w->setPalette(p);
  };
  fill(Panel_Head, QColor(140, 195, 255));
  fill(Panel_House, QColor(82, 113, 156));
  fill(m_GamePanel, QColor(82, 113, 156));
  if (bsSkinData_ForSaloon.isLoaded()) {
    QColor c = bsSkinData_ForSaloon.color("head");
    if (c.isValid()) fill(Panel_Head, c);
  }

  // 11. Only "Loading" shows; its page takes no clicks.
  bsSkinSplitter_Mid->handle(1)->setEnabled(false);
  bsSkinPageControl_R->setTabVisible(bsSkinPageControl_R->indexOf(House), false);
  bsSkinPageControl_R->setTabVisible(bsSkinPageControl_R->indexOf(bsSkinTabSheet_RGame), false);
  bsSkinPageControl_R->setCurrentWidget(bsSkinTabSheet_Loading);
  CppWebBrowser_Loading->navigate(LocalPageUrl("Game\\Loading.html"));
  CppWebBrowser_Loading->setEnabled(false);

  // 12. Outside full screen the window is at most 1024 by 768.
  QRect avail = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
  resize(std::min(1024, avail.width()), std::min(768, avail.height()));
  move(avail.topLeft());

  // 13. The mouse hook.
  qApp->installEventFilter(this);
  hookInstalled_ = true;

  // 14. A leftover "Zanvo1.exe" goes; the running program never does.
  DeleteLeftoverExecutable();

  Timer_Glint->start();

  // The view switching takes over the right side and the game panel.
  Views = new THallViews(*this);
  RoomView = new TRoomView(*this);
  // A right click on a taken seat opens the holder's information menu,
  // without the friends list's removal item.
  connect(RoomView, &TRoomView::playerMenuRequested, this, [this](int userId, const QPoint& at) {
    if (FriendsTree && FriendsTree->DeleteFriend) FriendsTree->DeleteFriend->setVisible(false);
    if (PlayerList) PlayerList->ShowPlayerMenu(userId, at);
  });
  Tournament = new TTournamentView(*this);
  FriendsTree->ShowTabPictures();
}

void TForm_DodiZadira::DeleteLeftoverExecutable() {
  std::error_code ec;
  fs::path leftover = InstallPath("Zanvo1.exe");
  if (!fs::is_regular_file(leftover, ec)) return;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) self = QCoreApplication::applicationFilePath().toStdString();
  if (fs::equivalent(leftover, self, ec)) return;
  fs::remove(leftover, ec);
}

void TForm_DodiZadira::LoadHeadPictures() {
  const char* files[] = {
      "Head.bmp", "HeadRight.bmp", "Min.ico", "Min1.ico", "Close.ico", "Close1.ico", "Forum.bmp", "Forum1.bmp",
      "LeaveHouse.bmp", "LeaveHouse1.bmp", "LeaveGame.bmp", "LeaveGame1.bmp", "Play.bmp", "Play1.bmp",
      "Options.bmp", "Options1.bmp", "HomePage.bmp", "HomePage1.bmp", "Buy.bmp", "Buy1.bmp", "Barrier.bmp",
      "SendMessage.bmp", "SendMessage1.bmp", "Wait.ico", "VIP.ico", "SmallMen.ico"};
  for (const char* f : files) pictures.insert(f, LoadPicture(Another(f)));
  for (const char* base : {"WebBack", "WebForward", "WebStop", "WebRefresh", "MaxWeb", "MinWeb", "Face", "Font",
                           "TalkSetup", "Bold", "Italic", "Underline", "Color", "SendTalk"}) {
    QString b = base;
    pictures.insert(b + ".ico", LoadPicture(Another(b + ".ico")));
    pictures.insert(b + "1.ico", LoadPicture(Another(b + "1.ico")));
  }
  ImageList_TabIma.clear();
  for (const char* f : {"GameTalk.ico", "NoMessage.ico", "HaveMessage1.ico", "HaveMessage2.ico", "Help.ico"})
    ImageList_TabIma.push_back(LoadPicture(Another(f)));

  Image_Head->setPixmap(pictures["Head.bmp"]);
  Image_HeadRight->setPixmap(pictures["HeadRight.bmp"]);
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

void TForm_DodiZadira::SetHeadButtonPictures() {
  const char* first = view == kViewRoom ? "LeaveHouse" : view == kViewGame ? "LeaveGame" : "Forum";
  auto pair = [this](TMyimage* b, const QString& base, const char* ext) {
    b->setPictures(pictures[base + ext], pictures[base + "1" + ext]);
    if (b->pixmap().isNull()) b->resize(64, 56);
  };
  pair(Image_LeaveHouse, first, ".bmp");
  pair(Image_Play, "Play", ".bmp");
  pair(Image_Setup, "Options", ".bmp");
  pair(Image_HomePage, "HomePage", ".bmp");
  pair(Image_Buy, "Buy", ".bmp");
  pair(Image_Min, "Min", ".ico");
  pair(Image_FromClose, "Close", ".ico");
  if (Image_Min->pixmap().isNull()) Image_Min->resize(16, 16);
  if (Image_FromClose->pixmap().isNull()) Image_FromClose->resize(16, 16);
}

// ---- layout ------------------------------------------------------------------------

void TForm_DodiZadira::LayoutHeadButtons() {
  int cw = Panel_Head->width();
  Image_Head->setGeometry(0, 0, cw, Panel_Head->height());
  QSize hr = Image_HeadRight->pixmap().isNull() ? QSize(0, 0) : Image_HeadRight->pixmap().size();
  Image_HeadRight->setGeometry(cw - hr.width(), 0, hr.width(), hr.height());
  int w = Image_LeaveHouse->width();
  int left = Trunc((cw - 5.0 * w - 330) / 2 + 130);
  TMyimage* buttons[] = {Image_LeaveHouse, Image_Play, Image_Setup, Image_HomePage, Image_Buy};
  for (int i = 0; i < 5; ++i) {
    buttons[i]->move(left + i * w, 0);
    buttons[i]->raise();
  }
  // Barriers between the head picture and the buttons.
  QLabel* barriers[] = {Image_Barrier1, Image_Barrier2, Image_Barrier3};
  for (int i = 0; i < 3; ++i) barriers[i]->move(left - (3 - i) * 8 - barriers[i]->width(), 0);
  int closeW = Image_FromClose->width();
  int headH = Panel_Head->height();
  Image_FromClose->move(cw - closeW - 10, (headH - Image_FromClose->height()) / 2);
  Image_Min->move(cw - 2 * closeW - 15, (headH - Image_Min->height()) / 2);
  Image_FromClose->raise();
  Image_Min->raise();
}

void TForm_DodiZadira::LayoutRoomButtons() {
  QWidget* pc = bsSkinPageControl_R;
  int tabH = pc->findChild<QTabBar*>() ? pc->findChild<QTabBar*>()->sizeHint().height() : 20;
  QPushButton* leave = bsSkinButton_LeaveHouse;
  for (QPushButton* b : {bsSkinButton_LeaveHouse, bsSkinButton_Help, bsSkinButton_BeginGame,
                         bsSkinButton_GameOperation, bsSkinButton_QuitGame})
    b->resize(b->sizeHint().width(), std::min(b->sizeHint().height(), tabH));
  int top = Trunc(pc->height() - (tabH + leave->height()) / 2.0);
  int leaveLeft = pc->width() - leave->width() - 15;
  leave->move(leaveLeft, top);
  bsSkinButton_Help->move(leaveLeft, top);
  int playLeft = leaveLeft - 5 - bsSkinButton_BeginGame->width();
  bsSkinButton_BeginGame->move(playLeft, top);
  int setupLeft = playLeft - bsSkinButton_GameOperation->width();
  bsSkinButton_GameOperation->move(setupLeft, top);
  bsSkinButton_QuitGame->move(setupLeft - 5 - bsSkinButton_QuitGame->width(), top);
}

void TForm_DodiZadira::paintEvent(QPaintEvent* e) {
  LayoutHeadButtons();
  QWidget::paintEvent(e);
}

// ---- first show, close -------------------------------------------------------------

void TForm_DodiZadira::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  LayoutHeadButtons();
  LayoutRoomButtons();
  if (shownOnce_) return;
  shownOnce_ = true;
  // Other processes on the display may only send what a game program sends;
  // the session's own notifications come through the in-process queue.
  x11_ = std::make_unique<X11MessageFilter>([this](const WindowMessage& m) {
    if (IsGameProcessMessage(m.message)) dispatchMessage(m);
  });
  x11_->setWindow(crossProcessHandle());

  // 1. One hall per user.
  instance_ = std::make_unique<SingleInstance>("zanvo1");
  if (!instance_->acquired()) {
    HallMessage(this, "The program is running!");
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    return;
  }
  // 2.
  showLoginDialog();
  // 3. Centre on screens wider than 1024.
  if (QScreen* s = screen()) {
    QRect g = s->geometry();
    if (g.width() > 1024) move(g.x() + Trunc((g.width() - width()) / 2.0), g.y() + Trunc((g.height() - height()) / 2.0));
  }
  // The login dialog sits in the middle of the window's final place.
  if (Form_Telnet) {
    QPoint c = geometry().center();
    Form_Telnet->move(c - QPoint(Form_Telnet->width() / 2, Form_Telnet->height() / 2));
  }
}

void TForm_DodiZadira::showLoginDialog() {
  if (!Form_Telnet) Form_Telnet = new TForm_Telnet(this);
  QRect g = frameGeometry();
  Form_Telnet->move(g.center() - QPoint(Form_Telnet->width() / 2, Form_Telnet->height() / 2));
  Form_Telnet->show();
  Form_Telnet->raise();
  Form_Telnet->activateWindow();
}

void TForm_DodiZadira::closeEvent(QCloseEvent* e) {
  if (closing_) {
    e->accept();
    return;
  }
  closing_ = true;
  // 1. From here on notifications do nothing.
  windowAlive = false;
  Timer_Glint->stop();
  // 2, 3.
  QuitServer();
  ChatSendOffline();
  // 4. The catalogue and the face codes.
  bsSkinTreeView_Game->clear();
  lastGameNode = installNode = nullptr;
  currentRoom = nullptr;
  catalogue.reset();
  faceCodes.clear();
  // 5. The mouse hook.
  if (hookInstalled_) {
    qApp->removeEventFilter(this);
    hookInstalled_ = false;
  }
  // 8. The skin number; a failure is ignored.
  (void)WriteSkinNumber(InstallPath("Game\\dat\\G3.dat"), skinNumber);
  // 9. Pictures.
  pictures.clear();
  ImageList_TabIma.clear();
  if (Form_Telnet) Form_Telnet->hide();
  e->accept();
  QuitHall();
}

// ---- mouse hook and resize watch ---------------------------------------------------

bool TForm_DodiZadira::eventFilter(QObject* watched, QEvent* e) {
  if (watched == bsSkinPageControl_R && e->type() == QEvent::Resize) {
    LayoutRoomButtons();
    return false;
  }
  if ((watched == Image_Head || watched == Image_HeadRight) && e->type() == QEvent::MouseButtonPress) {
    Image_HeadMouseDown();
    return true;
  }
  if (e->type() == QEvent::MouseButtonPress) {
    auto* me = static_cast<QMouseEvent*>(e);
    if (me->button() == Qt::LeftButton || me->button() == Qt::RightButton) {
      QPoint g = me->globalPosition().toPoint();
      for (QWidget* w : {static_cast<QWidget*>(bsSkinPanel_Face), static_cast<QWidget*>(bsSkinCheckListBox_TalkSetup)}) {
        if (!w->isVisible()) continue;
        QPoint local = w->mapFromGlobal(g);
        // Edges count as inside.
        if (!QRect(0, 0, w->width() + 1, w->height() + 1).contains(local)) w->hide();
      }
      TalkWindowHideFacePanelUnlessHit(g.x(), g.y());
    }
  }
  return false;  // always passed on
}

// ---- head buttons ------------------------------------------------------------------

void TForm_DodiZadira::Image_HeadMouseDown() {
  if (QWindow* w = windowHandle()) w->startSystemMove();
}

void TForm_DodiZadira::Image_LeaveHouseClick() {
  switch (view) {
    case kViewLobby: OpenLastGame(); break;
    case kViewRoom: SendLeaveRoom(); break;
    case kViewGame:
      if (HallMessage(this, "Quit current game?", true) == 1) LeaveTable(1);
      break;
  }
}

void TForm_DodiZadira::Image_PlayClick() {
  if (view == kViewLobby) {
    OpenLastGame();
    return;
  }
  if (GetOwnRecord().table < 0)
    HallMessage(this, "Please select a table first.");
  else if (bsSkinPageControl_R->currentWidget() == House)
    DeclareReady();
  else
    HallMessage(this, "Please back to the game room first.");
}

void TForm_DodiZadira::Image_SetupClick() {
  TForm_HeadChange* d = Forms().Form_HeadChange;
  if (d && !d->isVisible()) d->openFor(false, true);
}

void TForm_DodiZadira::Image_HomePageClick() { CppWebBrowser->navigate(QString::fromStdString(settings.homePage)); }

void TForm_DodiZadira::Image_BuyClick() {
  QUrl url(QString::fromStdString(settings.orderPage));
  // Only web addresses: the settings file must not make us run anything.
  if (url.scheme() == "http" || url.scheme() == "https") QDesktopServices::openUrl(url);
}

void TForm_DodiZadira::Image_MinClick() { showMinimized(); }

void TForm_DodiZadira::Image_FromCloseClick() { close(); }

void TForm_DodiZadira::OpenLastGame() {
  if (!lastGameNode) return;
  auto* entry = reinterpret_cast<TTree*>(lastGameNode->data(0, Qt::UserRole).value<quintptr>());
  if (!entry) return;
  if (entry->installed)
    CppWebBrowser_Loading->navigate(LocalPageUrl(QStringLiteral("Game\\%1\\House\\Loading.html").arg(entry->name)));
  if (lastGameNode->childCount() > 0) bsSkinTreeView_Game->setCurrentItem(lastGameNode->child(0));
  // Entering the room (connecting to its game server) joins with the room view.
}

// ---- timer -------------------------------------------------------------------------

void TForm_DodiZadira::Timer_GlintTimer() {
  tick = (tick + 1) % 10;
  if (Form_Telnet && Form_Telnet->busy > 0) Form_Telnet->advanceProgress();
  FriendsTree->TimerTick();
  if (Tournament) Tournament->TimerTick();
}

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

// ---- notification handlers ---------------------------------------------------------

void TForm_DodiZadira::HandleRoomEntered(const WindowMessage&) { Views->RoomEntered(); }

void TForm_DodiZadira::HandlePlayersChanged(const WindowMessage& m) {
  try {
    if (m.lParam == 0 && RoomView) RoomView->Redraw();
    PlayerList->FillPlayerGrid();
  } catch (...) {
    ErrorBox(5);
  }
}

void TForm_DodiZadira::HandleChatLine(const WindowMessage&) { RoomChat->ChatLineReceived(); }

void TForm_DodiZadira::HandleGameStarted(const WindowMessage&) {
  try {
    if (Forms().Form_GameResult && Forms().Form_GameResult->isVisible()) Forms().Form_GameResult->close();
    Views->GameStarted();
  } catch (...) {
    ErrorBox(4);
  }
}

void TForm_DodiZadira::HandleAvatarLoaded(const WindowMessage&) {}
void TForm_DodiZadira::HandlePlayerLeft(const WindowMessage& m) {
  // wParam 1 and 2 come from the chat service: a friend went offline or was
  // removed. wParam 0 is the room's own use.
  if (m.wParam == 1 || m.wParam == 2) {
    FriendsTree->FriendGone(static_cast<int>(m.wParam), static_cast<int32_t>(m.lParam));
    return;
  }
  int32_t userId = static_cast<int32_t>(m.lParam);
  PLAYERINFO p = GetPlayerById(userId);
  if (p.userId < 0 || p.userId != userId) return;
  if (userId == GetMyUserId()) {
    Views->PlayerLeft(m);
    return;
  }
  // A downloaded picture leaves both icon lists; the model shifts the
  // numbers of the pictures after it.
  if (p.shownIcon >= builtinIconCount && p.shownIcon < ImageList_PlayerIcon.size()) {
    ImageList_PlayerIcon.remove(p.shownIcon);
    if (p.shownIcon < ImageList_PlayIcon_Small.size()) ImageList_PlayIcon_Small.remove(p.shownIcon);
    IconRemoved(p.shownIcon);
  }
  RemovePlayer(userId);
  if (RoomView) RoomView->Redraw();
  if (!InPracticeGame()) PlayerList->FillPlayerGrid();
}
void TForm_DodiZadira::HandleServerConnected(const WindowMessage&) { Views->ServerConnected(); }
void TForm_DodiZadira::HandleServerWelcome(const WindowMessage&) { Views->ServerWelcome(); }
void TForm_DodiZadira::HandleOpponentReady(const WindowMessage&) {}
void TForm_DodiZadira::HandleFriendsChanged(const WindowMessage&) { FriendsTree->Rebuild(); }
void TForm_DodiZadira::HandleFriendMessage(const WindowMessage& m) {
  FriendsTree->FriendMessage(static_cast<int32_t>(m.lParam));
}
void TForm_DodiZadira::HandleFriendMessagesRead(const WindowMessage&) { FriendsTree->MessagesRead(); }
void TForm_DodiZadira::HandleFriendRequest(const WindowMessage&) {}
void TForm_DodiZadira::HandleGameResult(const WindowMessage&) {
  if (Forms().Form_GameResult) Forms().Form_GameResult->ShowResult();
}
void TForm_DodiZadira::HandleLeftTable(const WindowMessage&) { Views->LeftTable(); }

void TForm_DodiZadira::HandleConnectionLost(const WindowMessage& m) { Views->ConnectionLost(m); }

void TForm_DodiZadira::HandleOnlineCounts(const WindowMessage&) {}

void TForm_DodiZadira::HandleTimeout(const WindowMessage&) { Views->Timeout(); }

void TForm_DodiZadira::HandleOpponentArrived(const WindowMessage&) {}
void TForm_DodiZadira::HandleTournamentStatus(const WindowMessage&) {
  if (Tournament) Tournament->StatusChanged();
}

void TForm_DodiZadira::HandleGameWindowLost(const WindowMessage&) { close(); }

void TForm_DodiZadira::HandleOpponentHandUp(const WindowMessage&) {
  if (FriendsTree->soundSet != "OFF" && !FriendsTree->dontBother()) PlayHallSound("Game\\dat\\HandUp.wav");
}

void TForm_DodiZadira::HandleGameWindow(const WindowMessage& m) { Views->GameLoaded(m); }

void TForm_DodiZadira::HandleGameKeepAlive(const WindowMessage& m) { SetKeepAlive(static_cast<int>(m.wParam)); }

void TForm_DodiZadira::HandleGameRelaunch(const WindowMessage&) { Views->GameRelaunch(); }
void TForm_DodiZadira::HandleGameQuitRequest(const WindowMessage&) { Views->GameQuitRequest(); }

void TForm_DodiZadira::HandleGameFocusChat(const WindowMessage&) { RoomChat->FocusChatInput(); }

}  // namespace zanvo::ui
