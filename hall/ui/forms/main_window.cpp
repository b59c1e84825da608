// The main window: construction, start-up, first show and close, the mouse
// hook and the 100 ms timer.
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
#include "lag_meter.h"
#include "player_list.h"
#include "room_chat.h"
#include "social_sites.h"
#include "tournament_view.h"
#include "room_view.h"
#include "talk_window.h"
#include "views.h"
#include "zanvo/core/session_facade.h"
#include "zanvo/core/messages.h"
#include "zanvo/core/shared_mailbox.h"
#include "zanvo/platform/message_box.h"
#include "zanvo/platform/paths.h"
#include "zanvo/platform/tick.h"
#include "zanvo/ui/ui_messages.h"


namespace zanvo::ui {

namespace fs = std::filesystem;

// The message pump is made before anything else because its handle is what FormCreate publishes,
// and every message it receives is routed to dispatchMessage.
TForm_DodiZadira::TForm_DodiZadira(QWidget* parent) : QWidget(parent) {
  setObjectName("Form_DodiZadira");
  setWindowTitle(tr("Zanvo"));
  setWindowFlag(Qt::FramelessWindowHint);
  pump_ = std::make_unique<WindowMessagePump>([this](const WindowMessage& m) { dispatchMessage(m); });

  RegisterNotifications();

  BuildControls();
  BuildCatalogueControls();
  // FormCreate runs last because it uses what BuildControls and BuildCatalogueControls made, such
  // as RoomChat, FriendsTree, Panel_Head and the skin data.
  FormCreate();
}

TForm_DodiZadira::~TForm_DodiZadira() {
  // Cleared first, so notifications that arrive during teardown do nothing, just as after
  // closeEvent.
  windowAlive = false;
  // The application-wide filter is removed only when FormCreate installed it and closeEvent has
  // not already removed it.
  if (hookInstalled_ && qApp) qApp->removeEventFilter(this);
  StopSocial();
  // Unpublishes the handle set in FormCreate, and drops the core's message-box hook so later core
  // messages no longer reach this destroyed window.
  SetMainWindowHandle(0);
  SetMessageBoxHook({});
}

// Returns the raw pointer held in Form_Telnet; callers test it before use, as Timer_GlintTimer
// does.
TForm_Telnet* TForm_DodiZadira::loginDialog() const { return Form_Telnet.data(); }
void TForm_DodiZadira::setLoginDialog(TForm_Telnet* d) { Form_Telnet = d; }

// winId() makes Qt create the native window if it does not exist yet; the X11 filter in showEvent
// needs that window.
WindowHandle TForm_DodiZadira::crossProcessHandle() { return static_cast<WindowHandle>(winId()); }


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
  // The object name stays the skin's and the tests' name; the spoken name
  // says what the picture does.
  auto makeButton = [this](const char* name, const QString& spoken) {
    // Every head button is a TMyimage on Panel_Head whose clicked signal is connected to its
    // handler just below.
    auto* b = new TMyimage(Panel_Head);
    b->setObjectName(name);
    b->setAccessibleName(spoken);
    b->setToolTip(spoken);
    b->setCursor(Qt::PointingHandCursor);
    return b;
  };
  Image_LeaveHouse = makeButton("Image_LeaveHouse", tr("Enter or leave the game room"));
  Image_Play = makeButton("Image_Play", tr("Play now"));
  Image_Setup = makeButton("Image_Setup", tr("Options"));
  Image_HomePage = makeButton("Image_HomePage", tr("Home page"));
  Image_Buy = makeButton("Image_Buy", tr("Premium account"));
  Image_Min = makeButton("Image_Min", tr("Minimize"));
  Image_FromClose = makeButton("Image_FromClose", tr("Close"));
  connect(Image_LeaveHouse, &TMyimage::clicked, this, &TForm_DodiZadira::Image_LeaveHouseClick);
  connect(Image_Play, &TMyimage::clicked, this, &TForm_DodiZadira::Image_PlayClick);
  connect(Image_Setup, &TMyimage::clicked, this, &TForm_DodiZadira::Image_SetupClick);
  connect(Image_HomePage, &TMyimage::clicked, this, &TForm_DodiZadira::Image_HomePageClick);
  connect(Image_Buy, &TMyimage::clicked, this, &TForm_DodiZadira::Image_BuyClick);
  connect(Image_Min, &TMyimage::clicked, this, &TForm_DodiZadira::Image_MinClick);
  connect(Image_FromClose, &TMyimage::clicked, this, &TForm_DodiZadira::Image_FromCloseClick);
  // Presses on the two head pictures are caught in eventFilter and handed to Image_HeadMouseDown
  // instead of reaching the labels.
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
  bsSkinPageControl_Game->addTab(bsSkinTreeView_Game, tr("Games"));
  bsSkinPageControl_Game->setMinimumWidth(200);
  bsSkinPageControl_Game->setAccessibleName(tr("Games"));

  Panel_Right = new QWidget(bsSkinSplitter_Mid);
  auto* right = new QVBoxLayout(Panel_Right);
  right->setContentsMargins(0, 0, 0, 0);
  right->setSpacing(0);

  bsSkinPageControl_R = new QTabWidget(Panel_Right);
  bsSkinPageControl_R->setObjectName("bsSkinPageControl_R");
  bsSkinPageControl_R->setTabPosition(QTabWidget::South);
  bsSkinPageControl_R->setAccessibleName(tr("Pages"));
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
  // These are aliases for widgets owned by the web pane, so the rest of the window can reach its
  // panel and address box directly.
  bsSkinPanel_RPageGT = CppWebBrowser->bsSkinPanel_RPageGT;
  bsSkinEdit_WebAddress = CppWebBrowser->bsSkinEdit_Web;
  webLayout->addWidget(CppWebBrowser, 1);

  bsSkinPageControl_R->addTab(bsSkinTabSheet_Loading, tr("Loading"));
  bsSkinPageControl_R->addTab(House, tr("Game Room"));
  bsSkinPageControl_R->addTab(bsSkinTabSheet_RGame, tr("Browser"));
  // A resize of the right page control re-places the floating room buttons (see eventFilter).
  bsSkinPageControl_R->installEventFilter(this);
  right->addWidget(bsSkinPageControl_R, 1);

  auto roomButton = [this](const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, bsSkinPageControl_R);
    b->setObjectName(name);
    // The room buttons float over the page control, start hidden, and are placed by
    // LayoutRoomButtons.
    b->hide();
    return b;
  };
  bsSkinButton_LeaveHouse = roomButton("bsSkinButton_LeaveHouse", tr("Leave Room"));
  bsSkinButton_Help = roomButton("bsSkinButton_Help", tr("Help"));
  bsSkinButton_BeginGame = roomButton("bsSkinButton_BeginGame", tr("Play Now"));
  bsSkinButton_GameOperation = roomButton("bsSkinButton_GameOperation", tr("Setup"));
  bsSkinButton_QuitGame = roomButton("bsSkinButton_QuitGame", tr("Quit Game"));
  new TLagMeter(*this, bsSkinPageControl_R);  // beside the room buttons

  Panel_List = new QWidget(Panel_Right);
  Panel_List->setFixedHeight(190);
  // The aside: the player grid on top, the "Chat Room" and "My Friends"
  // pages below it (the help page joins with the views).
  auto* listLayout = new QHBoxLayout(Panel_List);
  listLayout->setContentsMargins(0, 2, 0, 0);
  auto* listSplit = new QSplitter(Qt::Vertical, Panel_List);
  listSplit->setChildrenCollapsible(false);
  PlayerList = new TPlayerList(*this, listSplit);
  // The grid is owned by TPlayerList but placed directly into the splitter, above the chat and
  // friends tabs.
  listSplit->addWidget(PlayerList->bsSkinStringGrid_PlayList);
  bsSkinPageControl_List = new QTabWidget(listSplit);
  bsSkinPageControl_List->setObjectName("bsSkinPageControl_List");
  bsSkinPageControl_List->setAccessibleName(tr("Chat and friends"));
  listSplit->addWidget(bsSkinPageControl_List);
  auto* chatPage = new QWidget;
  RoomChat = new TRoomChat(*this, *PlayerList, chatPage);
  FriendsTree = new TFriendsTree(*this, bsSkinPageControl_List);
  bsSkinPageControl_List->addTab(chatPage, tr("Chat Room"));
  bsSkinPageControl_List->addTab(FriendsTree->bsSkinTreeView_Friend, tr("My Friends"));
  listSplit->setSizes({200, 260});
  listLayout->addWidget(listSplit, 1);
  right->addWidget(Panel_List);
  // These aliases must be set before FormCreate installs the application-wide filter, because
  // eventFilter uses the face panel and the talk-setup list without a null check.
  bsSkinStringGrid_Player = PlayerList->bsSkinStringGrid_PlayList;
  bsSkinRichEdit_Talk = RoomChat->bsSkinRichEdit_HouseTalk;
  bsSkinEdit_Talk = RoomChat->bsSkinEdit_Text;
  bsSkinTreeView_Friend = FriendsTree->bsSkinTreeView_Friend;
  bsSkinPanel_Face = RoomChat->bsSkinPanel_Face;
  bsSkinCheckListBox_TalkSetup = RoomChat->bsSkinCheckListBox_TalkSetup;

  // With stretch 0 and 1, extra width goes only to the right side; the games pane keeps the 220 px
  // it starts with.
  bsSkinSplitter_Mid->setStretchFactor(0, 0);
  bsSkinSplitter_Mid->setStretchFactor(1, 1);
  bsSkinSplitter_Mid->setSizes({220, 800});

  Timer_Glint = new QTimer(this);
  // At 100 ms, one pass of the 0–9 tick counter in Timer_GlintTimer takes one second.
  Timer_Glint->setInterval(100);
  connect(Timer_Glint, &QTimer::timeout, this, &TForm_DodiZadira::Timer_GlintTimer);
}

// ---- creation ----------------------------------------------------------------------

void TForm_DodiZadira::FormCreate() {
  // 1. Alive, and the handle published for everyone who posts.
  windowAlive = true;
  // The handle is published before the queues and pictures are set up.
  SetMainWindowHandle(handle());
  // The core's own messages (the low-speed warning) come through here; they
  // may be raised off the Qt thread. Their English texts are the source
  // texts of the "Messages" translations.
  SetMessageBoxHook([this](const std::string& text, const std::string&) {
    // QCoreApplication::translate returns the English text unchanged when no translation exists,
    // so an untranslated message still shows.
    QString t = QCoreApplication::translate("Messages", text.c_str());
    // The guarded pointer lets a queued show do nothing if the window is destroyed before it runs.
    QPointer<TForm_DodiZadira> self(this);
    auto show = [self, t] {
      if (self) HallMessage(self, t);
    };
    // On the GUI thread the box shows at once; from any other thread it is queued on qApp, so the
    // widget work still happens on qApp's thread.
    if (QThread::currentThread() == thread())
      show();
    else
      QMetaObject::invokeMethod(qApp, show, Qt::QueuedConnection);
  });

  // 2. The frame skin.
  bsSkinData_ForSaloon.load(FrameSkinFile());

  // 3. The two queue names, each with 64 random bits nobody else can guess;
  // the game's own queue gets a fresh name at every launch.
  SeedRandom(timeGetTime());
  channelIn = QString::fromStdString(NewSectionName("msgin_"));
  channelOut = QString::fromStdString(NewSectionName("msgout_"));
  // 4.
  CreateGameInChannel(channelIn.toStdString());

  // 5. G3.dat is read, but skin 4 is applied whatever it holds.
  (void)ReadSkinNumber(InstallPath("Game\\dat\\G3.dat"));
  // Whatever G3.dat held is discarded, and closeEvent writes this same default back to the file.
  skinNumber = kDefaultSkin;
  QString skinFile = SkinFileForNumber(skinNumber);
  // The skin is applied only when a file name exists and the file loads; otherwise the application
  // keeps its current look.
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
  // A valid "head" colour from a loaded frame skin overrides the light blue set just above;
  // otherwise the blue stays.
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
  // For example, a 1366 by 728 available area gives a window of 1024 by 728 placed at the area's
  // top-left corner.
  resize(std::min(1024, avail.width()), std::min(768, avail.height()));
  move(avail.topLeft());

  // 13. The mouse hook.
  qApp->installEventFilter(this);
  hookInstalled_ = true;

  // 14. A leftover "Zanvo1.exe" goes; the running program never does.
  DeleteLeftoverExecutable();

  // Started once here; Timer_GlintTimer may stop it, and WakeGlint starts it again.
  Timer_Glint->start();

  // The view switching takes over the right side and the game panel.
  Views = new THallViews(*this);
  RoomView = new TRoomView(*this);
  // A right click on a taken seat opens the holder's information menu,
  // without the friends list's removal item.
  connect(RoomView, &TRoomView::playerMenuRequested, this, [this](int userId, const QPoint& at) {
    // The seat menu shares the player list's menu, so the friends-list removal item is hidden
    // before the menu is shown.
    if (FriendsTree && FriendsTree->DeleteFriend) FriendsTree->DeleteFriend->setVisible(false);
    if (PlayerList) PlayerList->ShowPlayerMenu(userId, at);
  });
  Tournament = new TTournamentView(*this);
  FriendsTree->ShowTabPictures();
  ConnectSocial();
}

void TForm_DodiZadira::DeleteLeftoverExecutable() {
  std::error_code ec;
  fs::path leftover = InstallPath("Zanvo1.exe");
  if (!fs::is_regular_file(leftover, ec)) return;
  // The running program's own path comes from the /proc link, or from Qt's applicationFilePath
  // when reading the link fails.
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) self = QCoreApplication::applicationFilePath().toStdString();
  // equivalent compares file identity, so the running program is kept even when it is reached
  // through another path or link.
  if (fs::equivalent(leftover, self, ec)) return;
  fs::remove(leftover, ec);
}

// ---- first show, close -------------------------------------------------------------

void TForm_DodiZadira::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Layout runs on every show; everything after the guard happens only on the first show.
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
    HallMessage(this, tr("The program is running!"));
    // The close is queued, so this showEvent returns before closeEvent runs its full shutdown.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    return;
  }
  // 2.
  showLoginDialog();
  // 3. Centre on screens wider than 1024.
  if (QScreen* s = screen()) {
    QRect g = s->geometry();
    // For example, a 1920 by 1080 screen and a 1024 by 768 window give an offset of 448 by 156
    // from the screen's corner.
    if (g.width() > 1024) move(g.x() + Trunc((g.width() - width()) / 2.0), g.y() + Trunc((g.height() - height()) / 2.0));
  }
  // The login dialog sits in the middle of the window's final place.
  if (Form_Telnet) {
    QPoint c = geometry().center();
    Form_Telnet->move(c - QPoint(Form_Telnet->width() / 2, Form_Telnet->height() / 2));
  }
}

void TForm_DodiZadira::showLoginDialog() {
  // The dialog is made lazily and reused, so a second call only moves it, shows it and brings it
  // to the front.
  if (!Form_Telnet) Form_Telnet = new TForm_Telnet(this);
  QRect g = frameGeometry();
  Form_Telnet->move(g.center() - QPoint(Form_Telnet->width() / 2, Form_Telnet->height() / 2));
  Form_Telnet->show();
  Form_Telnet->raise();
  Form_Telnet->activateWindow();
}

void TForm_DodiZadira::closeEvent(QCloseEvent* e) {
  // A second close event is accepted without running the shutdown again.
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
  // QTreeWidget::clear deletes every item, so pointers to the game nodes and the current room are
  // reset to avoid dangling.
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
  // The login dialog is only hidden here, not deleted.
  if (Form_Telnet) Form_Telnet->hide();
  e->accept();
  QuitHall();
}

// ---- mouse hook and resize watch ---------------------------------------------------

bool TForm_DodiZadira::eventFilter(QObject* watched, QEvent* e) {
  // Any mouse press or key press anywhere in the application restarts the idle timer.
  if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::KeyPress) WakeGlint();
  if (watched == bsSkinPageControl_R && e->type() == QEvent::Resize) {
    LayoutRoomButtons();
    return false;
  }
  if ((watched == Image_Head || watched == Image_HeadRight) && e->type() == QEvent::MouseButtonPress) {
    Image_HeadMouseDown();
    // The press is consumed and does not reach the head label.
    return true;
  }
  if (e->type() == QEvent::MouseButtonPress) {
    auto* me = static_cast<QMouseEvent*>(e);
    if (me->button() == Qt::LeftButton || me->button() == Qt::RightButton) {
      QPoint g = me->globalPosition().toPoint();
      // The face panel and the talk-setup list close on any left or right click outside them;
      // clicks inside leave them open.
      for (QWidget* w : {static_cast<QWidget*>(bsSkinPanel_Face), static_cast<QWidget*>(bsSkinCheckListBox_TalkSetup)}) {
        if (!w->isVisible()) continue;
        QPoint local = w->mapFromGlobal(g);
        // Edges count as inside.
        if (!QRect(0, 0, w->width() + 1, w->height() + 1).contains(local)) w->hide();
      }
      if (Form_TalkWithFriend) Form_TalkWithFriend->HideFacePanelUnlessHit(g);
    }
  }
  // A dialog that disables the window showed or went: the embedded game
  // follows.
  if ((e->type() == QEvent::Show || e->type() == QEvent::Hide) && watched->isWidgetType()) {
    auto* w = static_cast<QWidget*>(watched);
    // Only top-level windows that are modal matter here, and UpdateGameInputBlock is asked again
    // on each show and each hide.
    if (w->isWindow() && w->windowModality() != Qt::NonModal) UpdateGameInputBlock();
  }
  return false;  // always passed on
}

// ---- timer -------------------------------------------------------------------------

void TForm_DodiZadira::Timer_GlintTimer() {
  // The tick counts 0 to 9 and wraps, one step per 100 ms.
  tick = (tick + 1) % 10;
  if (Form_TalkWithFriend) Form_TalkWithFriend->AllowSend();
  // Login progress advances only while the dialog reports busy work.
  if (Form_Telnet && Form_Telnet->busy > 0) Form_Telnet->advanceProgress();
  FriendsTree->TimerTick();
  if (Tournament) Tournament->TimerTick();
  // An idle hall has nothing to animate: the timer stops until a message or
  // the player's input may have started something again.
  if (!GlintNeeded()) Timer_Glint->stop();
}

bool TForm_DodiZadira::GlintNeeded() const {
  // The timer is needed while a friend entry blinks, a login is busy, the talk window is not yet
  // allowed to send, or a tournament room is in view.
  return (FriendsTree && FriendsTree->blinking) || (Form_Telnet && Form_Telnet->busy > 0) ||
         (Form_TalkWithFriend && !Form_TalkWithFriend->maySend) ||
         (Tournament && view == kViewRoom && IsTournamentRoom());
}

void TForm_DodiZadira::WakeGlint() {
  // The timer is started only while the window is alive and only if it is not already running.
  if (windowAlive && Timer_Glint && !Timer_Glint->isActive()) Timer_Glint->start();
}

}  // namespace zanvo::ui
