/*
 * Builds the hall's right side around the main window's widgets, moves the window between its
 * lobby, room and game views, and reads game help files into the help pane. EnterRoom shows the
 * loading page, starts or keeps the game program and connects to the room's game server.
 * RoomEntered and GameLoaded each set one readiness flag on the form, and whichever comes second
 * calls LobbyToRoom. GameStarted embeds the game window through RoomToGame, while LeftTable,
 * PlayerLeft and ConnectionLost walk back through GameToRoom and RoomToLobby. The form's view,
 * gameLoaded, roomDataReady, enterFailed and gameWindow fields are the shared state, and every
 * transition checks the view first, so a transition from the wrong view does nothing.
 */
#include "views.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextEdit>
#include <QTreeWidget>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "main_window.h"
#include "login_dialog.h"
#include "dialogs.h"
#include "hall_forms.h"
#include "player_list.h"
#include "room_view.h"
#include "social_sites.h"
#include "web_pane.h"
#include "zanvo/core/session_facade.h"
#include "zanvo/core/game_launch.h"
#include "zanvo/core/messages.h"
#include "zanvo/core/shared_mailbox.h"
#include "zanvo/platform/paths.h"
#include "zanvo/ui/local_files.h"
#include "zanvo/ui/rtf_reader.h"

namespace zanvo::ui {

namespace {

const QColor kRoomColour(82, 113, 156);
const QColor kHelpColour(222, 235, 255);

// The Windows-style path goes through InstallPath; the error_code overload makes a missing or
// unreadable path give false instead of throwing.
bool FileExists(const QString& winPath) {
  std::error_code ec;
  return std::filesystem::is_regular_file(InstallPath(winPath.toStdString()), ec);
}

// Both roles are set because text editors paint Base and plain widgets paint Window; without
// autoFillBackground a plain widget would not paint its Window colour at all.
void Fill(QWidget* w, const QColor& c) {
  QPalette p = w->palette();
  p.setColor(QPalette::Window, c);
  p.setColor(QPalette::Base, c);
  w->setPalette(p);
  w->setAutoFillBackground(true);
}

// Total games played by the own player; ShowHelpPageIfNew compares it with its limit.
int OwnGames() {
  PLAYERINFO me = GetOwnRecord();
  return me.wins + me.losses + me.draws;
}

}  // namespace

// ---- rules ---------------------------------------------------------------------------

QString HelpPageAddress(const QString& gameWebAddress) {
  // The index is clamped to the length, so an address of 20 characters gets "Help/" appended,
  // while a 40-character one gets it after its 31st character.
  QString a = gameWebAddress;
  a.insert(std::min<qsizetype>(31, a.size()), "Help/");
  return a;
}

QRect FullScreenRect(const QRect& s) {
  // A zero height skips the ratio and returns the screen unchanged. For 1920x1080 the ratio is
  // about 1.78, so w = 1440 and x = 240, giving (240, 0, 1440, 1080); 1280x1024 (1.25) keeps the
  // whole screen.
  if (s.height() > 0 && static_cast<double>(s.width()) / s.height() > 1.4) {
    int w = Trunc(s.height() * 4.0 / 3.0);
    return QRect(s.x() + Trunc((s.width() - w) / 2.0), s.y(), w, s.height());
  }
  return QRect(s.x(), s.y(), s.width(), s.height());
}

namespace {

// Help files larger than this show their first part.
constexpr qint64 kHelpFileMax = 4 << 20;

// A file that cannot be opened gives an empty array; a longer one is cut at kHelpFileMax bytes.
QByteArray ReadHelpFile(const QString& winPath) {
  QFile f(QString::fromStdString(InstallPath(winPath.toStdString()).string()));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.read(kHelpFileMax);
}

}  // namespace

QString ReadHelpText(const QString& winPath) {
  QByteArray bytes = ReadHelpFile(winPath);
  std::string_view data(bytes.constData(), static_cast<size_t>(bytes.size()));
  // Other files are read as Latin-1, one character per byte; rich text runs are decoded as UTF-8,
  // joined, then trimmed.
  if (!LooksLikeRtf(data)) return QString::fromLatin1(bytes);
  QString text;
  for (const RtfRun& r : ReadRtf(data)) text += QString::fromUtf8(r.text.data(), static_cast<qsizetype>(r.text.size()));
  return text.trimmed();
}

void ShowHelpText(QTextEdit* view, const QString& winPath) {
  // Cleared first so an empty or unreadable file leaves an empty pane instead of the previous
  // help.
  view->clear();
  QByteArray bytes = ReadHelpFile(winPath);
  std::string_view data(bytes.constData(), static_cast<size_t>(bytes.size()));
  if (!LooksLikeRtf(data)) {
    view->setPlainText(QString::fromLatin1(bytes));
    return;
  }
  std::vector<RtfRun> runs = ReadRtf(data);
  // The closing paragraph mark would leave an empty last line.
  while (!runs.empty()) {
    // Trailing newlines and spaces are cut from the last run; a run left empty is dropped and the
    // one before it trimmed in turn. For example, runs "Rules\n" and " \n" end as a single run
    // "Rules".
    std::string& t = runs.back().text;
    while (!t.empty() && (t.back() == '\n' || t.back() == ' ')) t.pop_back();
    if (!t.empty()) break;
    runs.pop_back();
  }
  // Each run is inserted at the cursor with its own format; the font starts from the view's font,
  // so anything the run leaves unset keeps the pane's look.
  QTextCursor c(view->document());
  const QFont base = view->font();
  for (const RtfRun& r : runs) {
    QTextCharFormat fmt;
    QFont font = base;
    font.setBold(r.bold);
    font.setItalic(r.italic);
    font.setUnderline(r.underline);
    // Sizes are in half-points: 24 gives 12 pt, and zero keeps the view's size.
    if (r.halfPoints > 0) font.setPointSizeF(r.halfPoints / 2.0);
    fmt.setFont(font);
    if (r.hasColour) fmt.setForeground(QColor::fromRgb(r.colour));
    c.insertText(QString::fromUtf8(r.text.data(), static_cast<qsizetype>(r.text.size())), fmt);
  }
  // Moves back to the start so the pane opens at the top of the text.
  view->moveCursor(QTextCursor::Start);
}

// ---- construction ----------------------------------------------------------------------

THallViews::THallViews(TForm_DodiZadira& form) : QObject(&form), f_(form) {
  // The layout comes first because the connections and the event filter need the panels it
  // creates.
  BuildLayout();
  // The id may be handed to another client at once: stop using it. The
  // main window keeps it until the quit report, which may come after the
  // destruction (the program posts on another connection); a program that
  // ended without one counts as not running when a room is entered.
  connect(&embedder_, &TGameEmbedder::gameWindowDestroyed, this, [](WindowHandle w) { MarkGameWindowGone(w); });
  InstallGameWindowWatch();
}

THallViews::~THallViews() = default;

void THallViews::BuildLayout() {
  // Panel_Left is the game page control itself, so hiding it hides the catalogue side.
  Panel_Left = f_.bsSkinPageControl_Game;

  // The pages and the room aside share the right side, split by RMid.
  QWidget* right = f_.Panel_Right;
  auto* rightLayout = qobject_cast<QBoxLayout*>(right->layout());
  // The new splitter takes bsSkinPageControl_R's place at the top of the right layout; stretch 1
  // and 0 keep extra width for the pages and let the aside keep its own width.
  bsSkinSplitter_RMid = new QSplitter(Qt::Horizontal, right);
  bsSkinSplitter_RMid->setObjectName("bsSkinSplitter_RMid");
  bsSkinSplitter_RMid->setChildrenCollapsible(false);
  if (rightLayout) rightLayout->removeWidget(f_.bsSkinPageControl_R);
  bsSkinSplitter_RMid->addWidget(f_.bsSkinPageControl_R);
  Panel_RR = new QWidget;
  Panel_RR->setObjectName("Panel_RR");
  auto* rr = new QVBoxLayout(Panel_RR);
  rr->setContentsMargins(0, 0, 0, 0);
  bsSkinSplitter_RMid->addWidget(Panel_RR);
  bsSkinSplitter_RMid->setStretchFactor(0, 1);
  bsSkinSplitter_RMid->setStretchFactor(1, 0);
  if (rightLayout) rightLayout->insertWidget(0, bsSkinSplitter_RMid, 1);
  // The player list and the chat live in the aside, the list on top.
  if (QWidget* list = f_.Panel_List) {
    if (rightLayout) rightLayout->removeWidget(list);
    // Height limits are lifted so the list can fill the aside at stretch 1; BottomToTop reverses
    // the order of the list's own children.
    list->setMinimumHeight(0);
    list->setMaximumHeight(QWIDGETSIZE_MAX);
    if (auto* box = qobject_cast<QBoxLayout*>(list->layout())) box->setDirection(QBoxLayout::BottomToTop);
    rr->addWidget(list, 1);
  }
  bsSkinRichEdit_Help = new QTextEdit;
  bsSkinRichEdit_Help->setObjectName("bsSkinRichEdit_Help");
  bsSkinRichEdit_Help->setReadOnly(true);
  bsSkinRichEdit_Help->setAccessibleName(tr("Game help"));
  Fill(bsSkinRichEdit_Help, kHelpColour);
  // The help editor becomes a tab of the list page control; ShowHelpPageIfNew switches to it.
  if (f_.bsSkinPageControl_List) f_.bsSkinPageControl_List->addTab(bsSkinRichEdit_Help, tr("Help  "));
  // Handle 1 lies between the pages and the aside; both stay hidden until a room is entered.
  Panel_RR->hide();
  bsSkinSplitter_RMid->handle(1)->hide();

  // The game panel's own frame inside the "Game Room" sheet.
  Panel_Game = new QFrame(f_.House);
  Panel_Game->setObjectName("Panel_Game");
  Fill(Panel_Game, kRoomColour);
  if (auto* house = qobject_cast<QBoxLayout*>(f_.House->layout())) house->addWidget(Panel_Game, 1);
  f_.m_GamePanel->setParent(Panel_Game);
  f_.m_GamePanel->setObjectName("m_GamePanel");
  f_.m_GamePanel->show();
  Panel_Game->hide();
  Panel_Game->installEventFilter(this);
  Fill(f_.Panel_House, kRoomColour);

  f_.CppWebBrowser->setCataloguePanel(Panel_Left);

  connect(f_.bsSkinButton_Help, &QPushButton::clicked, this, &THallViews::HelpButtonClick);
  connect(f_.bsSkinButton_QuitGame, &QPushButton::clicked, this, &THallViews::QuitGameClick);
  connect(f_.bsSkinButton_BeginGame, &QPushButton::clicked, this, &THallViews::BeginGameClick);
  connect(f_.bsSkinButton_LeaveHouse, &QPushButton::clicked, this, &THallViews::LeaveHouseClick);
  connect(f_.bsSkinButton_GameOperation, &QPushButton::clicked, this, &THallViews::SetupClick);
  connect(f_.bsSkinPageControl_R, &QTabWidget::currentChanged, this, [this](int) { PageChanged(); });
  // Moving the splitter changes the room's size, so the room is redrawn.
  connect(bsSkinSplitter_RMid, &QSplitter::splitterMoved, this, [this](int, int) { DrawEmptyRoom(); });
}

QRect THallViews::screenRect() const {
  // Order: the test override, then the window's screen, then the primary screen, and 1024x768 only
  // when there is no screen at all.
  if (screenOverride_.isValid()) return screenOverride_;
  QScreen* s = f_.screen() ? f_.screen() : QGuiApplication::primaryScreen();
  return s ? s->geometry() : QRect(0, 0, 1024, 768);
}

// ---- helpers ---------------------------------------------------------------------------

void THallViews::SetFirstHeadButton() {
  // Room view gives "LeaveHouse", game view "LeaveGame", any other view "Forum"; the second
  // picture carries a "1" before the extension.
  QString base = f_.view == kViewRoom ? "LeaveHouse" : f_.view == kViewGame ? "LeaveGame" : "Forum";
  f_.Image_LeaveHouse->setPictures(f_.pictures.value(base + ".bmp"), f_.pictures.value(base + "1.bmp"));
}

void THallViews::SetHeadButtonsEnabled(bool on) {
  // All five head buttons and both sides are switched together; EnterRoom disables them while the
  // room loads, and LobbyToRoom and Timeout enable them again.
  for (TMyimage* b : {f_.Image_Buy, f_.Image_HomePage, f_.Image_Setup, f_.Image_LeaveHouse, f_.Image_Play})
    b->setEnabled(on);
  Panel_Left->setEnabled(on);
  f_.Panel_Right->setEnabled(on);
}

void THallViews::ShowTab(QWidget* page, bool shown) {
  f_.bsSkinPageControl_R->setTabVisible(f_.bsSkinPageControl_R->indexOf(page), shown);
}

void THallViews::ShowRoomAside(bool shown) {
  // The handle goes with the aside so the pages span the width when it is hidden. When shown, the
  // aside gets rrWidth_ and the pages the rest, never below 0: a 1000-wide splitter with 280 gives
  // {720, 280}.
  Panel_RR->setVisible(shown);
  QSplitterHandle* h = bsSkinSplitter_RMid->handle(1);
  h->setVisible(shown);
  if (!shown) return;
  // The player grid follows the view being set up.
  if (f_.PlayerList) f_.PlayerList->FillPlayerGrid();
  int total = bsSkinSplitter_RMid->width();
  bsSkinSplitter_RMid->setSizes({std::max(0, total - rrWidth_), rrWidth_});
}

QString THallViews::RoomCodeText() const {
  if (!f_.currentRoom) return {};
  // The code field is not always terminated in the catalogue.
  const char* code = f_.currentRoom->code;
  // strnlen is bounded by the field size, so a full field without a terminator yields exactly that
  // many characters.
  return QString::fromLatin1(code, static_cast<qsizetype>(strnlen(code, sizeof f_.currentRoom->code)));
}

QString THallViews::HelpFile(const char* name) const {
  // Catalogue names that could leave the game folder show no help at all.
  const std::string game = f_.gameName.toStdString();
  // The room's own file wins when its path is non-empty and the file exists; otherwise the
  // game-wide path is returned, and the callers clear the pane when that is empty.
  QString specific = QString::fromStdString(HouseFilePath(game, RoomCodeText().toStdString(), name));
  QString general = QString::fromStdString(HouseFilePath(game, {}, name));
  return !specific.isEmpty() && FileExists(specific) ? specific : general;
}

void THallViews::LoadRoomHelp() {
  // Room and game help share one pane, so each transition reloads the file for its view.
  QString file = HelpFile("HouseHelp.rtf");
  if (file.isEmpty())
    bsSkinRichEdit_Help->clear();
  else
    ShowHelpText(bsSkinRichEdit_Help, file);
}

void THallViews::LoadGameHelp() {
  QString file = HelpFile("help.rtf");
  if (file.isEmpty())
    bsSkinRichEdit_Help->clear();
  else
    ShowHelpText(bsSkinRichEdit_Help, file);
}

void THallViews::ClearRoomChat() {
  if (f_.bsSkinRichEdit_Talk) f_.bsSkinRichEdit_Talk->clear();
}

void THallViews::ShowHelpPageIfNew(int limit) {
  // Callers pass 5: a player with 4 games in total is switched to the help tab, one with 5 is not.
  if (OwnGames() < limit && f_.bsSkinPageControl_List) f_.bsSkinPageControl_List->setCurrentWidget(bsSkinRichEdit_Help);
}

// The tables and chairs come with the room picture; until then the room is
// its background.
void THallViews::DrawEmptyRoom() {
  // Does nothing until the game is loaded, the room data has arrived and the room view is set, so
  // splitter moves in the lobby draw nothing.
  if (!f_.gameLoaded || !f_.roomDataReady || f_.view != kViewRoom) return;
  if (f_.RoomView) {
    f_.RoomView->Redraw();
    return;
  }
  QSize s = f_.Panel_House->size();
  // A panel with no size yet, for example while hidden, gets a 1024x768 picture.
  if (s.isEmpty()) s = QSize(1024, 768);
  QPixmap room(s);
  room.fill(kRoomColour);
  f_.Image_House->setPixmap(room);
  f_.Image_House->setGeometry(0, 0, s.width(), s.height());
}

void THallViews::RemoveDownloadedAvatars() {
  // Icons past the built-in count were added in the room. They are removed from the end, and
  // IconRemoved is told each index while it is still valid: with 10 built-in icons and 13 in the
  // list, it gets 12, 11, then 10. The small list is trimmed to the same count without notice.
  int builtin = f_.builtinIconCount;
  while (f_.ImageList_PlayerIcon.size() > builtin) {
    IconRemoved(static_cast<int>(f_.ImageList_PlayerIcon.size()) - 1);
    f_.ImageList_PlayerIcon.removeLast();
  }
  while (f_.ImageList_PlayIcon_Small.size() > builtin) f_.ImageList_PlayIcon_Small.removeLast();
}

void THallViews::CentreGamePanel() {
  // In full screen the panel belongs to the window, so it is not centred. A 1000x700 frame with an
  // 800x600 panel puts it at (100, 50); it moves only when that position differs.
  if (f_.fullScreen) return;
  QWidget* p = f_.m_GamePanel;
  int x = Trunc((Panel_Game->width() - p->width()) / 2.0);
  int y = Trunc((Panel_Game->height() - p->height()) / 2.0);
  if (p->x() != x || p->y() != y) p->move(x, y);
}

bool THallViews::eventFilter(QObject* watched, QEvent* e) {
  // Only Panel_Game's resizes are acted on; every event still passes on.
  if (watched == Panel_Game && e->type() == QEvent::Resize) CentreGamePanel();
  return QObject::eventFilter(watched, e);
}

void THallViews::ForgetGameWindow() {
  // Registering 0 means the old window no longer matches RegisteredGameWindow when EnterRoom tests
  // whether the program runs.
  embedder_.release();
  f_.gameWindow = 0;
  RegisterGameWindow(0);
}

// ---- entering a room ---------------------------------------------------------------------

void THallViews::EnterRoom(TTree* room, TTree* game) {
  // A missing room or game leaves everything unchanged.
  if (!room || !game) return;
  // 1.
  f_.currentRoom = room;
  f_.gameWebAddress = QString::fromLatin1(game->address);
  // 2. Only the loading page, nothing to click until the room opens.
  ShowTab(f_.bsSkinTabSheet_RGame, false);
  ShowTab(f_.House, false);
  ShowTab(f_.bsSkinTabSheet_Loading, true);
  f_.bsSkinPageControl_R->setCurrentWidget(f_.bsSkinTabSheet_Loading);
  SetHeadButtonsEnabled(false);

  QString name = QString::fromLocal8Bit(game->name);
  // Running means a handle is held and is not the registered window marked gone; with no handle,
  // or a registered handle reported gone, the program counts as not running.
  bool running = f_.gameWindow != 0 && !(RegisteredGameWindow() == f_.gameWindow && RegisteredGameWindowGone());
  // 3. The same game's program runs already: keep it.
  if (!(f_.gameName == name && running)) {
    // 4.
    f_.gameName = name;
    // On failure, Timeout puts the game page and head buttons back.
    if (!SetGameFolder(name.toStdString())) {
      // A catalogue name that could leave the game folder is never used.
      f_.gameName.clear();
      Timeout();
      return;
    }
    // RoomEntered now waits for GameLoaded before switching view.
    f_.gameLoaded = false;
    TTree* firstRoom = game->firstChild;
    // Only a numeric game id from the game's first room is kept; StartGameProgram writes it out.
    if (firstRoom) {
      RoomCode first = ParseRoomCode(firstRoom->code);
      if (first.gameIdIsNumber) f_.lastGameId = first.gameId;
    }
    // 5. Another game's program is told to quit; its quit report starts ours.
    if (running) {
      SendGameClose();
    } else {
      // A handle whose window is gone is released before the new program starts.
      if (f_.gameWindow != 0) ForgetGameWindow();
      StartGameProgram();
    }
  }
  // 6.
  LoadRoomHelp();
  // 7.
  f_.enterFailed = false;
  // 8.
  std::string host;
  uint16_t port = 0;
  int roomNumber = 0;
  if (!SplitRoomAddress(room->address, host, port, roomNumber)) {
    Timeout();  // an address we cannot use fails like a connection that never came
    return;
  }
  MarkGameServerConnection();
  ConnectGameServer(host, port);
  // 9.
  QPixmap blank(1024, 768);
  blank.fill(kRoomColour);
  f_.Image_House->setPixmap(blank);
  // 10.
  f_.roomLayout = ParseRoomCode(room->code).layout;
}

void THallViews::StartGameProgram() {
  // Nothing is launched without a game name, for example after EnterRoom rejected the name.
  if (f_.gameName.isEmpty()) return;
  // The game creates its queue exclusively: a name used by an earlier run
  // (one that crashed and left it behind) would make it fail.
  f_.channelOut = QString::fromStdString(NewSectionName("msgout_"));
  pid_t pid = LaunchGameByName(f_.gameName.toStdString(), f_.channelIn.toStdString(), f_.channelOut.toStdString(),
                               f_.crossProcessHandle());
  // launches_ counts only launches that returned a process id.
  if (pid > 0) ++launches_;
  // A program that could not start leaves no window; the hall says nothing.
  if (f_.lastGameId >= 0) WriteLastGameId(InstallPath("Game\\dat\\G6.dat"), f_.lastGameId);
}

void THallViews::ServerConnected() {
  // No current room, as after a lost connection cleared it, sends nothing.
  if (!f_.currentRoom) return;
  SendEnterServer(ParseRoomCode(f_.currentRoom->code).gameId);
}

void THallViews::ServerWelcome() {
  if (!f_.currentRoom) return;
  std::string host;
  uint16_t port = 0;
  int room = 0;
  // The result is not checked here; EnterRoom already split this room's address before connecting.
  SplitRoomAddress(f_.currentRoom->address, host, port, room);
  RoomCode code = ParseRoomCode(f_.currentRoom->code);
  SendEnterRoom(room, code.seats, code.mode);
  SetVariant(code.variant);
}

void THallViews::RoomEntered() {
  // Set before the checks, so a GameLoaded that arrives later can still finish the entry.
  f_.roomDataReady = true;
  if (!f_.gameLoaded || f_.enterFailed) return;
  if (f_.view == kViewLobby)
    LobbyToRoom();
  else if (f_.view == kViewGame)
    GameToRoom();
}

void THallViews::GameLoaded(const WindowMessage& m) {
  WindowHandle window = m.lParam;
  if (window == 0) return;
  // Any program on the display can send this: only the game we started
  // knows the one-time number of its launch, and a window that names
  // another owner than our game program is not taken either.
  if (!TakeGameAnnouncement(m.tag)) {
    std::fprintf(stderr, "hall: ignored a game window announcement without the launch's number\n");
    return;
  }
  if (!WindowMayBelongToLastGame(window)) {
    std::fprintf(stderr, "hall: ignored a game window of another program\n");
    return;
  }
  // Stored on the form and registered, so EnterRoom and RoomToGame can test whether the window is
  // gone.
  f_.gameWindow = window;
  RegisterGameWindow(window);
  // The watch reports the window's end; one that is already gone is kept as
  // the program's report but never shown.
  if (!embedder_.watchGameWindow(window)) MarkGameWindowGone(window);
  SetWatchAllowed(static_cast<int>(m.wParam));
  f_.gameLoaded = true;
  // Completes the entry only if the room data came first; otherwise RoomEntered does it.
  if (f_.roomDataReady && !f_.enterFailed && f_.view == kViewLobby) LobbyToRoom();
}

void THallViews::Timeout() {
  // The flag stops a late RoomEntered or GameLoaded from switching to the room view.
  f_.enterFailed = true;
  ShowTab(f_.bsSkinTabSheet_RGame, true);
  ShowTab(f_.House, false);
  ShowTab(f_.bsSkinTabSheet_Loading, false);
  f_.bsSkinPageControl_R->setCurrentWidget(f_.bsSkinTabSheet_RGame);
  SetHeadButtonsEnabled(true);
}

// ---- transitions -----------------------------------------------------------------------------

void THallViews::LobbyToRoom() {
  // Only from the lobby, so a repeated call changes nothing.
  if (f_.view != kViewLobby) return;
  // 1.
  ShowTab(f_.bsSkinTabSheet_RGame, true);
  ShowTab(f_.House, true);
  ShowTab(f_.bsSkinTabSheet_Loading, false);
  f_.bsSkinPageControl_R->setCurrentWidget(f_.House);
  // 2.
  ShowRoomAside(true);
  Panel_Left->hide();
  // 3.
  SetHeadButtonsEnabled(true);
  f_.CppWebBrowser->Image_MaxWeb->hide();
  // 5. (4 draws the room once the view is set.)
  f_.Panel_House->show();
  Panel_Game->hide();
  f_.view = kViewRoom;
  SetFirstHeadButton();
  bsSkinSplitter_RMid->handle(1)->setEnabled(true);
  // Pictures load before DrawEmptyRoom so the room is drawn with them.
  if (f_.RoomView) f_.RoomView->LoadRoomPictures();
  DrawEmptyRoom();
  // 6.
  f_.bsSkinButton_BeginGame->setVisible(f_.bsSkinPageControl_R->currentWidget() == f_.House);
  f_.bsSkinButton_LeaveHouse->show();
  f_.bsSkinButton_QuitGame->hide();
  f_.bsSkinButton_GameOperation->hide();
  f_.bsSkinButton_Help->hide();
  // 7, 8.
  ClearRoomChat();
  ShowHelpPageIfNew(5);
}

void THallViews::GameStarted() {
  if (f_.view == kViewRoom) RoomToGame();
}

void THallViews::RoomToGame() {
  // Each numbered step has its own try, so a failure shows its own error number and the later
  // steps still run.
  if (f_.view != kViewRoom) return;
  QSize size;
  try {  // 1, 2
    // The view is set before embedding, so a failed embed still leaves the game view, with
    // gameSize_ keeping its previous value.
    f_.view = kViewGame;
    SetFirstHeadButton();
    if (RegisteredGameWindowGone()) throw std::runtime_error("the game window is gone");
    size = embedder_.embedGameWindow(f_.m_GamePanel, f_.gameWindow);
    if (!size.isValid()) throw std::runtime_error("cannot embed the game window");
    gameSize_ = size;
  } catch (...) {
    ErrorBox(6);
  }
  try {  // 3
    if (!AttachGameOutChannel(f_.channelOut.toStdString())) throw std::runtime_error("no game channel");
  } catch (...) {
    ErrorBox(7);
  }
  try {  // 4
    Panel_Game->show();
    // Aside width = right panel width - game width - 20, floored at 0: 1200 - 800 - 20 gives 380.
    int rr = f_.Panel_Right->contentsRect().width() - gameSize_.width() - 20;
    rrWidth_ = std::max(0, rr);
    ShowRoomAside(true);
    f_.m_GamePanel->resize(gameSize_);
    CentreGamePanel();
    // A disabled handle keeps the aside's width fixed while the game shows.
    bsSkinSplitter_RMid->handle(1)->setEnabled(false);
    f_.Panel_House->hide();
    f_.Image_Play->setEnabled(false);
    f_.bsSkinButton_BeginGame->hide();
    f_.bsSkinButton_LeaveHouse->hide();
  } catch (...) {
    ErrorBox(8);
  }
  try {  // 5
    bool onRoom = f_.bsSkinPageControl_R->currentWidget() == f_.House;
    // Quit and options show only with the House page current; on another page the help button
    // reads "Back to game".
    f_.bsSkinButton_QuitGame->setVisible(onRoom);
    f_.bsSkinButton_GameOperation->setVisible(onRoom);
    f_.bsSkinButton_Help->setText(onRoom ? tr("Help") : tr("Back to game"));
  } catch (...) {
    ErrorBox(9);
  }
  try {  // 6
    f_.bsSkinButton_Help->show();
    ClearRoomChat();
    LoadGameHelp();
  } catch (...) {
    ErrorBox(10);
  }
  try {  // 7
    ShowHelpPageIfNew(5);
  } catch (...) {
    ErrorBox(11);
  }
  // 8. The options dialog follows the game now shown.
  if (Forms().Form_Setup) Forms().Form_Setup->Refresh(f_.gameName);
  // 9. A requested full screen, or a screen too small for the hall.
  QRect s = screenRect();
  // Option 3 or a screen below 1024x768 in either dimension switches to full screen.
  if (GetOption(3) != 0 || s.width() < 1024 || s.height() < 768) EnterFullScreen();
}

void THallViews::LeftTable() {
  if (f_.view == kViewGame) GameToRoom();
}

void THallViews::GameToRoom() {
  if (f_.view != kViewGame) return;
  // 1, 2.
  if (f_.fullScreen) LeaveFullScreen();
  if (Forms().Form_Setup && Forms().Form_Setup->isVisible()) Forms().Form_Setup->close();
  // 3.
  rrWidth_ = 280;
  ShowRoomAside(f_.bsSkinPageControl_R->currentWidget() != f_.bsSkinTabSheet_RGame);
  f_.Panel_House->show();
  Panel_Game->hide();
  f_.view = kViewRoom;
  SetFirstHeadButton();
  bsSkinSplitter_RMid->handle(1)->setEnabled(true);
  f_.Image_Play->setEnabled(true);
  // 4.
  f_.bsSkinButton_BeginGame->setVisible(f_.bsSkinPageControl_R->currentWidget() == f_.House);
  f_.bsSkinButton_LeaveHouse->show();
  f_.bsSkinButton_QuitGame->hide();
  f_.bsSkinButton_GameOperation->hide();
  f_.bsSkinButton_Help->hide();
  // Undoes the "Back to game" text that RoomToGame or PageChanged may have set.
  f_.bsSkinButton_Help->setText(tr("Help"));
  ClearRoomChat();
  // 5, 6, 7.
  LoadRoomHelp();
  ShowHelpPageIfNew(5);
  DrawEmptyRoom();
}

void THallViews::PlayerLeft(const WindowMessage& m) {
  // Only the own player's departure with wParam 0, seen in the room view, leads back to the lobby;
  // other players' departures are ignored.
  if (m.wParam == 0 && static_cast<int32_t>(m.lParam) == GetMyUserId() && f_.view == kViewRoom) RoomToLobby();
}

void THallViews::RoomToLobby() {
  if (f_.view != kViewRoom) return;
  // 1.
  if (f_.CppWebBrowser->bsSkinEdit_Web->text().isEmpty())
    f_.CppWebBrowser->navigate(QString::fromStdString(f_.settings.homePage));
  // 2.
  ShowRoomAside(false);
  Panel_Left->show();
  f_.CppWebBrowser->Image_MaxWeb->show();
  f_.CppWebBrowser->updateCatalogueSwitch();
  ShowTab(f_.bsSkinTabSheet_RGame, true);
  f_.bsSkinPageControl_R->setCurrentWidget(f_.bsSkinTabSheet_RGame);
  ShowTab(f_.House, false);
  f_.Image_House->clear();
  // 3.
  RemoveDownloadedAvatars();
  // 4.
  LeaveRoomCleanup();
  // Cleared so the next entry waits for its own RoomEntered.
  f_.roomDataReady = false;
  f_.view = kViewLobby;
  SetFirstHeadButton();
  for (QPushButton* b : {f_.bsSkinButton_LeaveHouse, f_.bsSkinButton_Help, f_.bsSkinButton_BeginGame,
                         f_.bsSkinButton_GameOperation, f_.bsSkinButton_QuitGame})
    b->hide();
  // 5.
  LobbyConnectForOnlineCounts(f_.settings.lobbyHost);
}

void THallViews::ConnectionLost(const WindowMessage& m) {
  // The two checks run in sequence, so from the game view the window goes game, then room, then
  // lobby.
  if (f_.view == kViewGame) GameToRoom();
  if (f_.view == kViewRoom) RoomToLobby();
  // A positive lParam starts a fresh login: icon lists, tree, nodes, face codes and login state
  // are reset, the loading page shows, and the old login dialog is deleted later from the event
  // loop before a new one is shown.
  if (static_cast<int32_t>(m.lParam) <= 0) return;
  // A new login from scratch.
  f_.ImageList_GameIcon.clear();
  f_.ImageList_PlayIcon_Small.clear();
  f_.ImageList_Face.clear();
  f_.ImageList_FriendHead.clear();
  f_.ImageList_FriendHead_Big.clear();
  f_.ImageList_PlayerIcon.clear();
  f_.bsSkinTreeView_Game->clear();
  f_.lastGameNode = f_.installNode = nullptr;
  f_.currentRoom = nullptr;
  f_.faceCodes.clear();
  LoggedIn() = 0;
  ShowTab(f_.House, false);
  ShowTab(f_.bsSkinTabSheet_RGame, false);
  ShowTab(f_.bsSkinTabSheet_Loading, true);
  f_.bsSkinPageControl_R->setCurrentWidget(f_.bsSkinTabSheet_Loading);
  f_.CppWebBrowser_Loading->navigate(LocalPageUrl("Game\\Loading.html"));
  f_.CppWebBrowser->navigate(QString::fromStdString(f_.settings.homePage));
  if (TForm_Telnet* old = f_.loginDialog()) old->deleteLater();
  f_.setLoginDialog(nullptr);
  f_.showLoginDialog();
}

// ---- the game program --------------------------------------------------------------------

void THallViews::GameRelaunch() {
  if (f_.installPending) return;  // the pending install continues in the catalogue
  // Without a window there is no program to replace.
  if (f_.gameWindow == 0) return;
  ForgetGameWindow();
  StartGameProgram();
}

void THallViews::GameQuitRequest() {
  QRect s = screenRect();
  // In full screen on a screen larger than 800x600, the first request only leaves full screen; on
  // an 800x600 screen, or out of full screen, it asks, and answer 1 leaves the table.
  if (f_.fullScreen && s.width() > 800 && s.height() > 600) {
    LeaveFullScreen();
    return;
  }
  if (HallMessage(&f_, tr("Quit current game?"), true) == 1) LeaveTable(1);
}

void THallViews::QuitGameClick() {
  if (HallMessage(&f_, tr("Quit current game?"), true) == 1) LeaveTable(1);
}

void THallViews::BeginGameClick() {
  // A table index of 0 or more means the player is seated.
  if (GetOwnRecord().table >= 0)
    DeclareReady();
  else
    HallMessage(&f_, tr("Please select a table first."));
}

void THallViews::LeaveHouseClick() { SendLeaveRoom(); }

void THallViews::SetupClick() {
  if (Forms().Form_Setup) Forms().Form_Setup->show();
}

// ---- full screen --------------------------------------------------------------------------

void THallViews::EnterFullScreen() {
  // Only from the game view, and not twice, so normalGeometry_ is not overwritten with the
  // full-screen rect.
  if (f_.view != kViewGame || f_.fullScreen) return;
  normalGeometry_ = f_.geometry();
  QRect target = FullScreenRect(screenRect());
  // The window's size limits are lifted so it can take the target rect; the game panel is then
  // reparented to the window and covers it.
  f_.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  f_.setGeometry(target);
  f_.Panel_Head->hide();
  f_.bsSkinSplitter_Mid->hide();
  f_.m_GamePanel->setParent(&f_);
  f_.m_GamePanel->setGeometry(0, 0, target.width(), target.height());
  f_.m_GamePanel->show();
  f_.m_GamePanel->raise();
  embedder_.resizeGameWindow(f_.m_GamePanel, f_.gameWindow, target.width(), target.height());
  f_.fullScreen = true;
}

void THallViews::LeaveFullScreen() {
  if (!f_.fullScreen) return;
  QRect s = screenRect();
  // Uses the saved geometry, or 1024x768, capped at 1024x768 and centred at the top: a 1920-wide
  // screen puts a 1024-wide window at x = 448.
  QRect g = normalGeometry_.isValid() ? normalGeometry_ : QRect(0, 0, 1024, 768);
  g.setSize(g.size().boundedTo(QSize(1024, 768)));
  g.moveTo(s.x() + Trunc((s.width() - g.width()) / 2.0), s.y());
  f_.setGeometry(g);
  f_.Panel_Head->show();
  f_.bsSkinSplitter_Mid->show();
  f_.m_GamePanel->setParent(Panel_Game);
  f_.m_GamePanel->resize(gameSize_);
  // Cleared before CentreGamePanel, which returns at once while full screen is set.
  f_.fullScreen = false;
  CentreGamePanel();
  f_.m_GamePanel->show();
  embedder_.resizeGameWindow(f_.m_GamePanel, f_.gameWindow, gameSize_.width(), gameSize_.height());
}

// ---- help button and pages ------------------------------------------------------------------

void THallViews::HelpButtonClick() {
  QTabWidget* pc = f_.bsSkinPageControl_R;
  // On the game page the button means "Back to game"; switching to House lets PageChanged restore
  // the buttons.
  if (pc->currentWidget() == f_.bsSkinTabSheet_RGame) {
    pc->setCurrentWidget(f_.House);  // PageChanged does the rest
    return;
  }
  QString help = HelpPageAddress(f_.gameWebAddress);
  // The comparison skips the field's first seven characters, and navigation happens only when the
  // help address is not already shown.
  if (f_.CppWebBrowser->bsSkinEdit_Web->text().mid(7) != help) f_.CppWebBrowser->navigate(help);
  pc->setCurrentWidget(f_.bsSkinTabSheet_RGame);
}

void THallViews::PageChanged() {
  // Page changes in the lobby leave the buttons and the aside alone.
  if (f_.view == kViewLobby) return;
  QTabWidget* pc = f_.bsSkinPageControl_R;
  if (pc->currentWidget() == f_.bsSkinTabSheet_RGame) {
    ShowRoomAside(false);
    bsSkinSplitter_RMid->handle(1)->setCursor(Qt::ArrowCursor);
    f_.bsSkinButton_Help->setText(tr("Back to game"));
    f_.bsSkinButton_BeginGame->hide();
    f_.bsSkinButton_QuitGame->hide();
    f_.bsSkinButton_GameOperation->hide();
    return;
  }
  ShowRoomAside(true);
  bsSkinSplitter_RMid->handle(1)->setCursor(Qt::SplitHCursor);
  f_.bsSkinButton_Help->setText(tr("Help"));
  // The room view gets its begin button and a redraw for the new width; the game view gets quit
  // and options and a recentred panel.
  if (f_.view == kViewRoom) {
    f_.bsSkinButton_BeginGame->show();
    DrawEmptyRoom();
  } else if (f_.view == kViewGame) {
    f_.bsSkinButton_QuitGame->show();
    f_.bsSkinButton_GameOperation->show();
    CentreGamePanel();
  }
}

}  // namespace zanvo::ui
