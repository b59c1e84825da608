#include "chess_window.h"

#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QFileDialog>
#include <QSaveFile>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSettings>
#include <QVBoxLayout>
#include <QWindow>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "board_widget.h"
#include "engine.h"
#include "game_sounds.h"
#include "zanvo/chessai/knightmind.h"
#include "hall_watch.h"
#include "zanvo/chess/time_controls.h"

namespace zanvo::chessfe {

namespace {

constexpr int kPollMs = 50;               // a module without notices is looked at this often
constexpr int kIdleQuitPollTicks = 10;    // and between games its end state twice a second
constexpr int kRecordRow = KC_RECORD_ROW;
constexpr int kMaxMovesPerTick = 8;
constexpr int64_t kMaxClockMs = 24LL * 3600 * 1000;

// Window messages of the hall.
constexpr uint32_t kAttention = 1132;

// Take-back codes (the second integer of a take-back message is the sender's
// side) and draw codes; 0 and 1 are left alone for take-backs because the
// module reserves them.
constexpr int kTakeBackAsk = 2, kTakeBackYes = 3, kTakeBackNo = 4;
constexpr int kDrawOffer = 1, kDrawAccept = 2, kDrawDecline = 3;

// MoveRecord fields this program uses beyond the module's own: the promotion
// piece travels as extra 1, the mover's remaining clock in field 11.
constexpr int kMovePromotionPiece = KC_MOVE_EXTRA1;
constexpr int kMoveClock = 11;

// Time-out messages: [0] the side concerned, [1] the value, [2] the move
// count, [3] the reason. Value 1 makes the other module send its win; value
// 2 tells a player that the opponent has claimed the win on his clock.
using chess::kReasonResign;
using chess::kReasonTime;
using chess::kTimeOutClaimed;
using chess::kTimeOutLost;
// Below this the player hears that his time runs short, once a game.
constexpr int64_t kLowTimeMs = 10000;

// Hints search as the fourth practice level does: a second or two.
constexpr int kHintLevel = 4;
constexpr int kDefaultLevel = KNIGHTMIND_LEVEL_MAX;

// The opponent's flag is claimed only this long after it fell here, so that
// his own time-out, delayed on the way, normally arrives first.
constexpr int64_t kClaimGraceMs = 3000;

// Resend integers beyond the module's: the two clocks, the side to move and
// whether the game runs.
constexpr int kResendWhiteClock = 8, kResendBlackClock = 9, kResendTurn = 10, kResendRunning = 11;
constexpr int kResendBaseMs = 12, kResendIncrementMs = 13;

// Time controls offered by the game's options (the first choice list of
// Setup.dat, option 4). White's program tells black's which one counts.
using chess::kTakeBackTimeControl;
using chess::kTimeControls;
using chess::TimeControl;

bool validCode(int code) { return code >= 0 && code <= 11; }
int colourOf(int code) { return validCode(code) ? code % 2 : -1; }
int kingCode(int side) { return side == 0 ? KC_WHITE_KING : KC_BLACK_KING; }

QString clockText(int64_t ms, bool countdown) {
  bool negative = ms < 0;
  int64_t s = (negative ? 0 : ms) / 1000;
  if (countdown && !negative && ms < 60000) {
    // The last minute shows tenths so a close finish is visible.
    return QString::asprintf("0:%02d.%d", static_cast<int>(s), static_cast<int>((ms % 1000) / 100));
  }
  return QString::asprintf("%d:%02d", static_cast<int>(s / 60), static_cast<int>(s % 60));
}

}  // namespace

ChessWindow::ChessWindow(ChessLibraries& libs, QWidget* parent)
    : QWidget(parent), libs_(libs), k_(libs.core()) {
  setWindowTitle(tr("Chess"));
  resize(780, 560);

  sounds_ = new GameSounds(this);
  board_ = new BoardWidget(this);
  connect(board_, &BoardWidget::moveRequested, this, &ChessWindow::onMoveRequested);
  board_->setTargetProvider([this](int view) {
    std::vector<int> targets;
    const int from = displayOf(view);
    bool promotes = false;
    QString why;
    for (int to = 0; to < 64; ++to)
      if (to != from && colourOf(pieceAt(to)) != ownSide_ && tryMove(from, to, ownSide_, promotes, why))
        targets.push_back(displayOf(to));
    return targets;
  });

  QFont nameFont = font();
  nameFont.setBold(true);
  nameFont.setPointSizeF(nameFont.pointSizeF() * 1.15);
  QFont clockFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  clockFont.setPointSizeF(nameFont.pointSizeF() * 1.4);
  clockFont.setBold(true);
  auto makePlayer = [&](QLabel*& name, QLabel*& clock, QLabel*& captured) {
    auto* row = new QHBoxLayout;
    name = new QLabel(this);
    name->setFont(nameFont);
    captured = new QLabel(this);
    QFont glyphs(QStringLiteral("DejaVu Sans"));
    glyphs.setPointSizeF(nameFont.pointSizeF());
    captured->setFont(glyphs);
    clock = new QLabel(QStringLiteral("0:00"), this);
    clock->setFont(clockFont);
    clock->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    clock->setMinimumWidth(90);
    clock->setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout;
    column->addWidget(name);
    column->addWidget(captured);
    row->addLayout(column, 1);
    row->addWidget(clock);
    return row;
  };

  moves_ = new QListWidget(this);
  moves_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  moves_->setSelectionMode(QAbstractItemView::SingleSelection);
  moves_->setFocusPolicy(Qt::NoFocus);
  moves_->setAccessibleName(tr("Moves"));

  drawButton_ = new QPushButton(tr("Offer draw"), this);
  takeBackButton_ = new QPushButton(tr("Take back"), this);
  resignButton_ = new QPushButton(tr("Resign"), this);
  newGameButton_ = new QPushButton(tr("New game"), this);
  connect(drawButton_, &QPushButton::clicked, this, &ChessWindow::onDrawClicked);
  connect(takeBackButton_, &QPushButton::clicked, this, &ChessWindow::onTakeBackClicked);
  connect(resignButton_, &QPushButton::clicked, this, &ChessWindow::onResignClicked);
  quitButton_ = new QPushButton(tr("Quit game"), this);
  connect(quitButton_, &QPushButton::clicked, this, &ChessWindow::onQuitClicked);
  flipButton_ = new QPushButton(tr("Flip board"), this);
  connect(flipButton_, &QPushButton::clicked, this, &ChessWindow::onFlipClicked);
  saveButton_ = new QPushButton(tr("Save game"), this);
  connect(saveButton_, &QPushButton::clicked, this, &ChessWindow::onSaveClicked);
  loadButton_ = new QPushButton(tr("Load game"), this);
  connect(loadButton_, &QPushButton::clicked, this, &ChessWindow::onLoadClicked);
  copyPgnButton_ = new QPushButton(tr("Copy PGN"), this);
  connect(copyPgnButton_, &QPushButton::clicked, this, [this] { copyText(pgnText()); });
  copyFenButton_ = new QPushButton(tr("Copy FEN"), this);
  connect(copyFenButton_, &QPushButton::clicked, this, [this] { copyText(fenText()); });
  // Stepping through the game; the arrow keys do the same.
  auto makeStep = [this](const QString& glyph, const QString& spoken, QKeySequence key, auto toPly) {
    auto* b = new QPushButton(glyph, this);
    b->setAccessibleName(spoken);
    b->setToolTip(spoken);
    b->setShortcut(key);
    connect(b, &QPushButton::clicked, this, [this, toPly] { showPly(toPly()); });
    return b;
  };
  firstButton_ = makeStep(QStringLiteral("|\u25C0"), tr("First position"), QKeySequence(Qt::Key_Home),
                          [this] { return historyBase(); });
  prevButton_ = makeStep(QStringLiteral("\u25C0"), tr("Previous move"), QKeySequence(Qt::Key_Left),
                         [this] { return shownPly() - 1; });
  nextButton_ = makeStep(QStringLiteral("\u25B6"), tr("Next move"), QKeySequence(Qt::Key_Right),
                         [this] { return shownPly() + 1; });
  lastButton_ = makeStep(QStringLiteral("\u25B6|"), tr("Last position"), QKeySequence(Qt::Key_End),
                         [this] { return rows_; });
  connect(moves_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    showPly(historyBase() + item->data(Qt::UserRole).toInt());
  });
  hintButton_ = new QPushButton(tr("Hint"), this);
  connect(hintButton_, &QPushButton::clicked, this, &ChessWindow::requestHint);

  // Practice settings: take effect with the next game.
  levelBox_ = new QComboBox(this);
  for (const char* name : {QT_TR_NOOP("Beginner"), QT_TR_NOOP("Casual"), QT_TR_NOOP("Club player"),
                           QT_TR_NOOP("Advanced"), QT_TR_NOOP("Full strength")})
    levelBox_->addItem(tr(name));
  sideBox_ = new QComboBox(this);
  sideBox_->addItem(tr("White"), PlayWhite);
  sideBox_->addItem(tr("Black"), PlayBlack);
  sideBox_->addItem(tr("Random"), PlayRandom);
  levelLabel_ = new QLabel(tr("&Level:"), this);
  levelLabel_->setBuddy(levelBox_);
  sideLabel_ = new QLabel(tr("&Play as:"), this);
  sideLabel_->setBuddy(sideBox_);
  levelBox_->setAccessibleName(tr("Computer strength"));
  sideBox_->setAccessibleName(tr("Your colour"));
  loadPracticeSettings();
  connect(levelBox_, &QComboBox::activated, this, [this](int index) { setPracticeLevel(index + 1); });
  connect(sideBox_, &QComboBox::activated, this,
          [this](int index) { setPracticeSide(static_cast<PracticeSide>(sideBox_->itemData(index).toInt())); });
  connect(newGameButton_, &QPushButton::clicked, this, &ChessWindow::onNewGameClicked);

  // Screen readers read these out; the texts are the buttons' own.
  for (QPushButton* b : {drawButton_, takeBackButton_, resignButton_, newGameButton_, quitButton_, hintButton_,
                         flipButton_, saveButton_, loadButton_, copyPgnButton_, copyFenButton_})
    b->setAccessibleName(b->text());
  board_->setAccessibleName(tr("Chess board"));

  status_ = new QLabel(this);
  status_->setWordWrap(true);
  status_->setMinimumHeight(40);

  auto* side = new QVBoxLayout;
  side->addLayout(makePlayer(topName_, topClock_, topCaptured_));
  side->addWidget(moves_, 1);
  auto* steps = new QHBoxLayout;
  for (QPushButton* b : {firstButton_, prevButton_, nextButton_, lastButton_}) steps->addWidget(b);
  side->addLayout(steps);
  side->addLayout(makePlayer(bottomName_, bottomClock_, bottomCaptured_));
  auto* practiceRow = new QHBoxLayout;
  practiceRow->addWidget(levelLabel_);
  practiceRow->addWidget(levelBox_, 1);
  practiceRow->addWidget(sideLabel_);
  practiceRow->addWidget(sideBox_, 1);
  side->addLayout(practiceRow);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(drawButton_);
  buttons->addWidget(takeBackButton_);
  buttons->addWidget(hintButton_);
  buttons->addWidget(flipButton_);
  side->addLayout(buttons);
  auto* buttons2 = new QHBoxLayout;
  buttons2->addWidget(resignButton_);
  buttons2->addWidget(newGameButton_);
  buttons2->addWidget(quitButton_);
  side->addLayout(buttons2);
  auto* files = new QHBoxLayout;
  for (QPushButton* b : {saveButton_, loadButton_, copyPgnButton_, copyFenButton_}) files->addWidget(b);
  side->addLayout(files);
  side->addWidget(status_);

  auto* layout = new QHBoxLayout(this);
  layout->addWidget(board_, 3);
  layout->addLayout(side, 2);

  pollTimer_.setInterval(kPollMs);
  connect(&pollTimer_, &QTimer::timeout, this, &ChessWindow::pollTick);
  clockTimer_.setSingleShot(true);
  clockTimer_.setTimerType(Qt::PreciseTimer);
  connect(&clockTimer_, &QTimer::timeout, this, &ChessWindow::tick);

  record_.assign(static_cast<size_t>(kRecordRow) * 256, ' ');
  monotonic_.start();

  if (libs_.hasAi() && libs_.ai().Dll_Ai_Init) aiReady_ = libs_.ai().Dll_Ai_Init() != 0;

  refreshPlayers();
  refreshButtons();
}

ChessWindow::~ChessWindow() {
  pollTimer_.stop();
  clockTimer_.stop();
  joinSearches();
  if (filter_) qApp->removeNativeEventFilter(filter_.get());
  if (linked_ && !ended_) {
    ended_ = true;
    k_.CHESS_Game_Delete();
  }
}

// ---- start-up ------------------------------------------------------------------

void ChessWindow::startStandalone() {
  linked_ = false;
  startPractice();
  refreshPlayers();
}

bool ChessWindow::startHall(uint32_t hallWindow) {
  // Until the hall takes the window in, nobody is to see it: no window
  // manager frame and a place off the screen. Set before the native window
  // exists, since changing the flags later would make a new one.
  setWindowFlag(Qt::X11BypassWindowManagerHint, true);
  move(-30000, -30000);

  // The hall takes the game window from "mydata.dat" (read by the link at
  // start-up), so the window must exist - though not yet be shown - first.
  const WId id = winId();
  QFile data(QStringLiteral("mydata.dat"));
  bool wrote = data.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text) &&
               data.write(QByteArray::number(static_cast<qulonglong>(id)) + '\n') > 0;
  data.close();
  if (!wrote) std::fprintf(stderr, "Chess: cannot write mydata.dat in the working folder\n");

  k_.CHESS_Server_Init();
  linked_ = true;

  // The hall can only embed a window that has been mapped once.
  show();
  QElapsedTimer waited;
  waited.start();
  while (windowHandle() && !windowHandle()->isExposed() && waited.elapsed() < 1000)
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  QApplication::processEvents();
  k_.CHESS_Game_LoadOver();

  watch_ = std::make_unique<HallWindowWatch>(hallWindow);
  // The hall window's end comes as an event on the watch's own connection.
  if (watch_->fd() >= 0) {
    hallGone_ = new QSocketNotifier(static_cast<qintptr>(watch_->fd()), QSocketNotifier::Read, this);
    auto check = [this] {
      if (!ended_ && watch_ && watch_->gone()) endProcess(false);
    };
    connect(hallGone_, &QSocketNotifier::activated, this, check);
    QTimer::singleShot(0, this, check);  // events read in already, or a window gone before
  }
  if (watch_->messageAtom() != 0) {
    filter_ = std::make_unique<WindowMessageFilter>(
        watch_->messageAtom(), static_cast<uint32_t>(id),
        [this](uint32_t message, uint32_t, uint32_t) { onHallMessage(message); });
    qApp->installNativeEventFilter(filter_.get());
  }
  setStatus(tr("Waiting for the game to start."));
  refreshButtons();
  // The link rings its notice when the hall sent something; a module
  // without one is looked at on a timer.
  const int notice = k_.CHESS_GameNet_Notifier ? k_.CHESS_GameNet_Notifier() : -1;
  if (notice >= 0) {
    notice_ = new QSocketNotifier(static_cast<qintptr>(notice), QSocketNotifier::Read, this);
    connect(notice_, &QSocketNotifier::activated, this, &ChessWindow::onHallNotice);
    handleHall();  // what came before the notifier was there
  } else {
    pollTimer_.start();
  }
  return wrote;
}

void ChessWindow::endProcess(bool announceRelaunch) {
  pollTimer_.stop();
  clockTimer_.stop();
  if (notice_) notice_->setEnabled(false);
  if (hallGone_) hallGone_->setEnabled(false);
  if (linked_ && !ended_) {
    if (announceRelaunch) k_.CHESS_GameNet_FinalQuit();
    ended_ = true;
    k_.CHESS_Game_Delete();
  }
  closePending_ = false;
  QApplication::exit(0);
}

void ChessWindow::closeEvent(QCloseEvent* event) {
  if (aiThinking_) {
    // The search runs below this handler; leave once it has returned.
    closePending_ = true;
    event->ignore();
    return;
  }
  if (linked_ && !ended_) {
    // Inside the hall the hall decides when the game ends: closing asks it
    // to leave the table, as the quit button does.
    event->ignore();
    onQuitClicked();
    return;
  }
  pollTimer_.stop();
  clockTimer_.stop();
  event->accept();
}

// ---- the hall link and the clocks ----------------------------------------------------

void ChessWindow::onHallNotice() {
  uint64_t rings = 0;
  [[maybe_unused]] ssize_t n = ::read(static_cast<int>(notice_->socket()), &rings, sizeof rings);
  // The computer's search pumps events; nothing may touch the libraries
  // underneath it. Its end looks at what came meanwhile.
  if (aiThinking_) {
    noticePending_ = true;
    return;
  }
  handleHall();
}

void ChessWindow::handleHall() {
  if (aiThinking_ || ended_) return;
  pollHall(true);
  if (ended_) return;
  refreshPlayers();
  // More than one look's worth waited: the rest after the events queued.
  if (moreWaiting_) QTimer::singleShot(0, this, &ChessWindow::handleHall);
}

void ChessWindow::pollTick() {
  if (aiThinking_ || ended_) return;
  ++tickCount_;
  pollHall(false);
  if (ended_) return;
  tick();
}

void ChessWindow::tick() {
  if (aiThinking_ || ended_) return;
  // Clocks, and the own flag falling in a networked game.
  if (running_ && countdown_ && kind_ == Kind::Network && sideToMove() == ownSide_ && clockMs(ownSide_) <= 0) {
    k_.CHESS_Game_SendTimeOut(ownSide_, kTimeOutLost, rows_, kReasonTime);
    finish(1 - ownSide_, tr("Your time is up."), ResultDuty::None);
  }
  claimFlag();
  if (running_ && countdown_ && kind_ == Kind::Network && sideToMove() == ownSide_ && !lowTimeWarned_ &&
      clockMs(ownSide_) < kLowTimeMs) {
    lowTimeWarned_ = true;
    sounds_->play(GameSounds::LowTime);
  }
  refreshPlayers();
}

void ChessWindow::scheduleClock() {
  if (!running_ || clockSide_ < 0 || ended_) {
    clockTimer_.stop();
    return;
  }
  // Until the running clock shows another value: whole seconds, tenths in
  // a countdown's last minute; past zero, until the flag may be claimed.
  const int64_t v = clockMs(clockSide_);
  int64_t wait;
  if (!countdown_) {
    wait = 1000 - v % 1000;
  } else if (v > 0) {
    const int64_t step = v <= 60000 ? 100 : 1000;
    wait = v % step == 0 ? step : v % step;
  } else {
    wait = std::max<int64_t>(1, std::min<int64_t>(1000, v + kClaimGraceMs + 1));
  }
  clockTimer_.start(static_cast<int>(std::clamp<int64_t>(wait, 1, 1000)));
}

void ChessWindow::pollHall(bool rung) {
  moreWaiting_ = false;
  int32_t options[3] = {};
  if (k_.CHESS_GameNet_GameOption(options) == 1) {
    soundOn_ = options[0] != 0;
    sounds_->setEnabled(soundOn_);
  }

  // A new start (or a call-off) replaces whatever runs. All waiting starts
  // are taken before any move, so a move never lands in the game before.
  int32_t info[KC_GAME_START_INTS] = {};
  bool started = false;
  for (int n = 0; n < kMaxMovesPerTick; ++n) {
    int begun = k_.CHESS_Game_Begin(info);
    if (begun == 0) break;
    if (n + 1 == kMaxMovesPerTick) moreWaiting_ = true;
    started = true;
    if (begun == 1)
      beginGame(info);
    else
      callOff();
  }
  if (!started && !running_ && kind_ != Kind::Watching) {
    // Between games, late messages of the last one must not reach the next.
    k_.CHESS_GameNet_Clear();
  }

  if (kind_ == Kind::Watching) {
    pollSpectator();
  } else if (running_) {
    int32_t move[KC_MOVE_RECORD_INTS];
    for (int n = 0; n < kMaxMovesPerTick && running_; ++n) {
      int got = k_.CHESS_LoadSHR(move);
      if (got == 0) break;
      if (n + 1 == kMaxMovesPerTick) moreWaiting_ = true;
      // Practice games loop the own moves back; those are already played.
      if (got == 1 && kind_ == Kind::Network && move[KC_MOVE_SIDE] != ownSide_) receiveMove(move);
    }
    if (running_ && kind_ == Kind::Network) {
      pollTakeBack();
      pollDraw();
      pollTimeOut();
      if (running_ && k_.CHESS_GameNet_InPhase() == 1) sendResend();
    }
  }

  // The end state: 1 when the hall closes the game, 2 when a player left or
  // the game was decided by the module. Reading it costs a short sleep once
  // it is set, so between games it is read only when something came.
  if (rung || running_ || lastNetState_ == 0 || tickCount_ % kIdleQuitPollTicks == 0) {
    int state = k_.CHESS_GameNet_QuitGame();
    lastNetState_ = state;
    if (state == 1) {
      endProcess(true);
      return;
    }
    if (state == 2 && running_ && kind_ == Kind::Network) {
      finish(-1, resigned_ ? tr("You left the game.") : tr("Your opponent left the table."), ResultDuty::None);
      resultTag_ = "*";
    }
  }
}

void ChessWindow::beginGame(const int32_t info[8]) {
  std::copy(info, info + KC_GAME_START_INTS, info_.begin());
  const int mode = info[2];
  const bool spectator = info[7] != 0;
  ownSide_ = info[0] == 1 ? 1 : 0;
  viewSide_ = ownSide_;
  resigned_ = takeBackPending_ = drawOffered_ = false;
  lastNetState_ = 0;
  soundOn_ = info[5] != 0;
  sounds_->setEnabled(soundOn_);
  lowTimeWarned_ = false;

  if (mode == 1) {
    // Practice at the hall: the module runs in local mode.
    const char* own = k_.CHESS_GameNet_PlayerName(0);
    playerName_ = QString::fromLocal8Bit(own, static_cast<qsizetype>(strnlen(own, 16)));
    startPractice(true);
    return;
  } else {
    kind_ = spectator ? Kind::Watching : Kind::Network;
    k_.CHESS_SetupBoard();
    rows_ = 0;
    result_ = 0;
    lastFrom_ = lastTo_ = -1;
    std::fill(record_.begin(), record_.end(), ' ');
    // Name A plays black (side 1), name B white.
    const char* a = k_.CHESS_GameNet_PlayerName(0);
    const char* b = k_.CHESS_GameNet_PlayerName(1);
    names_[1] = QString::fromLocal8Bit(a, static_cast<qsizetype>(strnlen(a, 16)));
    names_[0] = QString::fromLocal8Bit(b, static_cast<qsizetype>(strnlen(b, 16)));
    // Variant 0 is the standard game, any other a fast one.
    running_ = true;
    setTimeControl(info[6], info[4]);
    resetClocks(timeMinutes_, true);
    if (kind_ == Kind::Network) {
      // White's restart tells the spectators that a new game begins; it
      // leaves before white's first move.
      if (ownSide_ == 0) {
        k_.CHESS_GameNet_SendRestart();
        k_.CHESS_Game_SendMoveBack(kTakeBackTimeControl, ownSide_, timeControl_, 0);
      }
      setStatus(ownSide_ == 0 ? tr("The game begins: you play white.") : tr("The game begins: you play black."));
      updateRely();
    } else {
      setStatus(tr("Watching the game."));
    }
  }
  resetHistory();
  refreshBoard();
  refreshMoves();
  refreshPlayers();
  refreshButtons();
  if (kind_ == Kind::Network) sounds_->play(GameSounds::GameStart);
}

void ChessWindow::callOff() {
  // The hall dropped the game (the player left the table or a practice
  // ended): nothing of it counts. The hall also calls off every game the
  // server has scored; one that ended here keeps its result in view.
  const bool wasRunning = running_;
  running_ = false;
  kind_ = Kind::None;
  clockSide_ = -1;
  k_.CHESS_GameNet_Clear();
  if (wasRunning) setStatus(tr("The game was called off."));
  refreshButtons();
  refreshPlayers();
}

void ChessWindow::startPractice(bool hallStarted) {
  // knightcore plays practice in its local mode, from white's side; the
  // player's colour only decides who moves and how the board is turned. A
  // start the hall sent has reset the module already, and clearing now
  // would drop what came in behind it.
  if (!hallStarted) {
    if (linked_) k_.CHESS_GameNet_Clear();
    else k_.CHESS_GameNet_Init(0);
  }
  k_.CHESS_SetupBoard();
  kind_ = Kind::Practice;
  viewSide_ = 0;
  ownSide_ = chosenSide_ == PlayRandom ? static_cast<int>(QRandomGenerator::global()->bounded(2))
                                       : static_cast<int>(chosenSide_);
  aiSide_ = 1 - ownSide_;
  rows_ = 0;
  result_ = 0;
  lastFrom_ = lastTo_ = -1;
  hintFrom_ = hintTo_ = -1;
  resigned_ = false;
  std::fill(record_.begin(), record_.end(), ' ');
  names_[ownSide_] = playerName_.isEmpty() ? tr("You") : playerName_;
  names_[aiSide_] = tr("Computer");
  if (aiReady_) {
    // knightmind takes the level from its environment when a game starts.
    qputenv(KNIGHTMIND_LEVEL_VARIABLE, QByteArray::number(level_));
    libs_.ai().Dll_Ai_NewGame();
  }
  running_ = aiReady_;
  resetClocks(0, false);
  resetHistory();
  // The computer playing white opens: no move of the player before it.
  for (int s = 0; s < 64; ++s) aiBoardBefore_[static_cast<size_t>(s)] = pieceAt(s);
  aiLastFrom_ = aiLastTo_ = 0;
  refreshBoard();
  refreshMoves();
  refreshPlayers();
  refreshButtons();
  if (aiReady_) {
    setStatus(ownSide_ == 0 ? tr("Practice game: you play white.") : tr("Practice game: you play black."));
    sounds_->play(GameSounds::GameStart);
    if (aiSide_ == 0) QTimer::singleShot(0, this, &ChessWindow::runAi);
  } else {
    QString why = libs_.aiError().empty() ? tr("the engine did not start") : QString::fromStdString(libs_.aiError());
    setStatus(tr("No computer opponent: %1").arg(why));
  }
}

void ChessWindow::loadPracticeSettings() {
  QSettings settings;
  level_ = std::clamp(settings.value(QStringLiteral("practice/level"), kDefaultLevel).toInt(), 1, kDefaultLevel);
  const int side = settings.value(QStringLiteral("practice/side"), PlayWhite).toInt();
  chosenSide_ = side == PlayBlack ? PlayBlack : side == PlayRandom ? PlayRandom : PlayWhite;
  levelBox_->setCurrentIndex(level_ - 1);
  sideBox_->setCurrentIndex(sideBox_->findData(chosenSide_));
}

void ChessWindow::savePracticeSettings() const {
  QSettings settings;
  settings.setValue(QStringLiteral("practice/level"), level_);
  settings.setValue(QStringLiteral("practice/side"), static_cast<int>(chosenSide_));
}

void ChessWindow::setPracticeLevel(int level) {
  level_ = std::clamp(level, 1, kDefaultLevel);
  levelBox_->setCurrentIndex(level_ - 1);
  savePracticeSettings();
  if (kind_ == Kind::Practice && running_) setStatus(tr("The new level counts from the next game on."));
}

void ChessWindow::setPracticeSide(PracticeSide side) {
  chosenSide_ = side;
  sideBox_->setCurrentIndex(sideBox_->findData(side));
  savePracticeSettings();
  if (kind_ == Kind::Practice && running_) setStatus(tr("The new colour counts from the next game on."));
}

QString ChessWindow::resignation(int loser) const {
  auto name = [this](int side) {
    return names_[side].isEmpty() ? (side == 0 ? tr("White") : tr("Black")) : names_[side];
  };
  return tr("%1 resigns: %2 wins").arg(name(loser), name(1 - loser));
}

void ChessWindow::finish(int winner, const QString& reason, ResultDuty duty, bool reasonNamesWinner) {
  if (!running_) return;
  running_ = false;
  switchClock(-1);
  takeBackPending_ = drawOffered_ = false;
  resultTag_ = winner == 0 ? "1-0" : winner == 1 ? "0-1" : "1/2-1/2";
  QString outcome;
  if (winner == -1 || reasonNamesWinner)
    outcome = reason;
  else if (kind_ == Kind::Watching || kind_ == Kind::Study)
    outcome = tr("%1 %2 wins.").arg(reason, winner == 0 ? tr("White") : tr("Black"));
  else
    outcome = tr("%1 %2").arg(reason, winner == ownSide_ ? tr("You win.") : tr("You lose."));

  setStatus(outcome);
  sounds_->play(GameSounds::GameEnd);
  refreshBoard();
  refreshPlayers();
  refreshButtons();
  // The display is done first: in practice the clear below empties the
  // module's board, while the final position stays on screen.
  if (linked_ && (kind_ == Kind::Network || kind_ == Kind::Practice)) {
    updateRely();
    // A game against the computer is not rated: its result stays here.
    if (kind_ == Kind::Network) {
      if (duty == ResultDuty::SendIfWinner && winner == ownSide_) k_.CHESS_Game_SendResult(1);
      if (duty == ResultDuty::SendDraw) k_.CHESS_Game_SendResult(0);
    }
    lastNetState_ = k_.CHESS_GameNet_QuitGame();
    k_.CHESS_GameNet_Clear();
  }
}

// ---- moves ------------------------------------------------------------------------

int ChessWindow::pieceAt(int square) const { return k_.CHESS_GetBoard(0, viewOf(square)); }

void ChessWindow::ensureRecordRoom(int rows) {
  // knightcore writes row n at 13 * n without knowing the buffer's size.
  size_t need = static_cast<size_t>(kRecordRow) * static_cast<size_t>(rows + 2);
  if (record_.size() < need) record_.resize(std::max(need, record_.size() * 2), ' ');
}

bool ChessWindow::kingAttacked(int side) {
  const int king = kingCode(side);
  for (int s = 0; s < 64; ++s)
    if (pieceAt(s) == king) return k_.CHESS_kingInCheck(king) == 1;
  return false;  // no king on the board: nothing to attack
}

bool ChessWindow::tryMove(int from, int to, int side, bool& promotes, QString& why) {
  promotes = false;
  const int piece = pieceAt(from);
  if (colourOf(piece) != side) {
    why = tr("That is not your piece.");
    return false;
  }
  // Castling out of check is checked before the try changes the board.
  const bool castling = KC_PieceType(piece) == KC_KING && std::abs(to - from) == 2;
  const bool inCheck = castling && kingAttacked(side);
  ensureRecordRoom(rows_ + 1);
  // Try the move on a saved position and look whether the own king is safe.
  k_.CHESS_SetBoard2();
  int32_t mv[KC_MOVE_RECORD_INTS] = {};
  mv[KC_MOVE_FROM] = from;
  mv[KC_MOVE_TO] = to;
  mv[KC_MOVE_SIDE] = side;
  int verdict = k_.CHESS_Check(mv, record_.data());
  bool legal = verdict == 1 && !kingAttacked(side);
  promotes = verdict == 1 && mv[KC_MOVE_PROMOTED] == 1;
  k_.CHESS_ReSetBoard2();
  if (verdict == -1) {
    why = tr("The king cannot step onto an attacked square.");
    return false;
  }
  if (verdict != 1) {
    why = tr("That move is not allowed.");
    return false;
  }
  // The module lets a king castle out of check; the rules do not.
  if (legal && castling && inCheck) legal = false;
  if (!legal) why = tr("That move leaves your king in check.");
  return legal;
}

bool ChessWindow::hasLegalMove(int side) {
  bool promotes = false;
  QString why;
  for (int from = 0; from < 64; ++from) {
    if (colourOf(pieceAt(from)) != side) continue;
    for (int to = 0; to < 64; ++to) {
      if (to == from || colourOf(pieceAt(to)) == side) continue;
      if (tryMove(from, to, side, promotes, why)) return true;
    }
  }
  return false;
}

bool ChessWindow::applyMove(int from, int to, int side, int promotionCode, int32_t* sent) {
  ensureRecordRoom(rows_ + 1);
  const int moving = pieceAt(from);
  const bool pawn = KC_PieceType(moving) == KC_PAWN;
  // A pawn changing files onto an empty square captures en passant.
  const bool capture = pieceAt(to) != KC_EMPTY || (pawn && from % 8 != to % 8);
  // SAN names the from-square's file or rank when another piece of the same
  // kind could go to the same square.
  bool fileNeeded = false, rankNeeded = false;
  const int type = KC_PieceType(moving);
  if (type != KC_PAWN && type != KC_KING) {
    bool other = false, sameFile = false, sameRank = false, promotes = false;
    QString why;
    for (int s = 0; s < 64; ++s) {
      if (s == from || pieceAt(s) != moving || !tryMove(s, to, side, promotes, why)) continue;
      other = true;
      sameFile = sameFile || s % 8 == from % 8;
      sameRank = sameRank || s / 8 == from / 8;
    }
    fileNeeded = other && (!sameFile || sameRank);
    rankNeeded = other && sameFile;
  }
  int32_t mv[KC_MOVE_RECORD_INTS] = {};
  mv[KC_MOVE_FROM] = from;
  mv[KC_MOVE_TO] = to;
  mv[kMovePromotionPiece] = -1;
  mv[KC_MOVE_SIDE] = side;
  if (k_.CHESS_Check(mv, record_.data()) != 1) return false;
  if (mv[KC_MOVE_PROMOTED] == 1) {
    // The pawn waits on the last rank for its new piece; anything but a
    // knight, bishop, rook or queen of the mover's colour becomes a queen.
    int type = validCode(promotionCode) ? KC_PieceType(promotionCode) : KC_QUEEN;
    if (colourOf(promotionCode) != side || type < KC_KNIGHT || type > KC_QUEEN) type = KC_QUEEN;
    const int code = KC_MakePiece(type, side);
    k_.CHESS_SetBoard(to, code);
    k_.CHESS_modifyRec(mv[KC_MOVE_COUNT], code, record_.data());
    mv[kMovePromotionPiece] = code;
  }
  const int promoted = mv[KC_MOVE_PROMOTED] == 1 ? KC_PieceType(mv[kMovePromotionPiece]) : -1;
  rows_ = mv[KC_MOVE_COUNT];
  result_ = mv[KC_MOVE_RESULT];
  hintFrom_ = hintTo_ = -1;
  shownPly_ = -1;
  const size_t index = static_cast<size_t>(std::max(0, rows_ - 1));
  sans_.resize(index, "?");
  plyMoves_.resize(index, {-1, -1});
  sans_.push_back(FormatSan(type, from, to, capture, promoted, fileNeeded, rankNeeded));
  plyMoves_.push_back({from, to});
  lastFrom_ = from;
  lastTo_ = to;
  recordPosition(from, to, pawn || capture, pawn && std::abs(to - from) == 16);
  lastCapture_ = capture;
  if (sent) std::memcpy(sent, mv, sizeof mv);
  return true;
}

void ChessWindow::recordPosition(int from, int to, bool irreversible, bool doubleStep) {
  Position p;
  for (int s = 0; s < 64; ++s) p.board[static_cast<size_t>(s)] = static_cast<int8_t>(pieceAt(s));
  p.side = static_cast<int8_t>(sideToMove());
  p.castling = chess::CastlingAfter(history_.current().castling, from, to);
  if (doubleStep) {
    // The square passed over counts for the repetition rule only while a
    // pawn of the side to move can really take there.
    const int target = (from + to) / 2;
    bool promotes = false;
    QString why;
    for (int beside : {to - 1, to + 1}) {
      if (beside / 8 != to / 8 || beside < 0 || beside > 63) continue;
      if (pieceAt(beside) != KC_MakePiece(KC_PAWN, p.side)) continue;
      if (tryMove(beside, target, p.side, promotes, why)) p.enPassant = static_cast<int8_t>(target);
    }
  }
  history_.push(p, irreversible);
}

void ChessWindow::markCheck(bool check, bool mate) {
  if (sans_.empty() || !check) return;
  std::string& last = sans_.back();
  if (!last.empty() && (last.back() == '+' || last.back() == '#')) return;
  last += mate ? '#' : '+';
}

void ChessWindow::resetHistory() {
  sans_.assign(static_cast<size_t>(rows_), "?");
  plyMoves_.assign(static_cast<size_t>(rows_), {-1, -1});
  shownPly_ = -1;
  resultTag_ = "*";
  // The history starts at the board knightcore shows now: the start
  // position of a fresh game, or where a spectator joined.
  Position p;
  for (int s = 0; s < 64; ++s) p.board[static_cast<size_t>(s)] = static_cast<int8_t>(pieceAt(s));
  p.side = static_cast<int8_t>(sideToMove());
  const Position start = chess::StartPosition();
  p.castling = p.board == start.board ? chess::kCastleAll : 0;
  history_.reset(p, 0, 1 + rows_ / 2);
}

bool ChessWindow::endedByRule(int next) {
  QString why;
  switch (history_.drawRule()) {
    case DrawRule::None: return false;
    case DrawRule::Repetition: why = tr("The same position came up three times: the game is drawn."); break;
    case DrawRule::FiftyMoves: why = tr("Fifty moves without a capture or a pawn move: the game is drawn."); break;
    case DrawRule::InsufficientMaterial: why = tr("Neither side has the material to mate: the game is drawn."); break;
  }
  // Both sides reach this verdict; the side to move reports it, as for a
  // stalemate.
  finish(-1, why, next == ownSide_ ? ResultDuty::SendDraw : ResultDuty::None);
  return true;
}

void ChessWindow::onMoveRequested(int fromView, int toView) {
  if (!running_ || aiThinking_ || kind_ == Kind::Watching || sideToMove() != ownSide_) return;
  const int from = displayOf(fromView);
  const int to = displayOf(toView);
  bool promotes = false;
  QString why;
  if (!tryMove(from, to, ownSide_, promotes, why)) {
    setStatus(why);
    return;
  }
  int promotion = 2 * 4 + ownSide_;
  // The computer only understands queens: practice games promote to one.
  if (promotes && kind_ != Kind::Practice) {
    if (chooser_) {
      promotion = chooser_(ownSide_);
    } else {
      QMenu menu(this);
      const char* names[] = {"Queen", "Rook", "Bishop", "Knight"};
      const int types[] = {4, 3, 2, 1};
      for (int i = 0; i < 4; ++i) menu.addAction(tr(names[i]))->setData(2 * types[i] + ownSide_);
      QAction* chosen = menu.exec(QCursor::pos());
      if (chosen) promotion = chosen->data().toInt();
      // The position may have changed while the menu was open.
      if (!running_ || sideToMove() != ownSide_ || !tryMove(from, to, ownSide_, promotes, why)) return;
    }
  }
  // The computer is told the position before the player's move.
  for (int s = 0; s < 64; ++s) aiBoardBefore_[s] = pieceAt(s);
  aiLastFrom_ = from;
  aiLastTo_ = to;

  int32_t mv[KC_MOVE_RECORD_INTS];
  if (!applyMove(from, to, ownSide_, promotion, mv)) {
    setStatus(tr("That move is not allowed."));
    return;
  }
  switchClock(ownSide_);
  mv[kMoveClock] = static_cast<int32_t>(std::clamp<int64_t>(clock_[ownSide_], -1, kMaxClockMs));
  if (linked_) k_.CHESS_Send(mv);
  if (kind_ == Kind::Network) sendResend();
  setStatus(QString());
  afterMove(ownSide_);
  if (running_ && kind_ == Kind::Practice) QTimer::singleShot(0, this, &ChessWindow::runAi);
}

void ChessWindow::receiveMove(const int32_t* move) {
  const int side = 1 - ownSide_;
  const int from = move[KC_MOVE_FROM], to = move[KC_MOVE_TO];
  if (move[KC_MOVE_SIDE] != side || from < 0 || from > 63 || to < 0 || to > 63 || sideToMove() != side ||
      !applyMove(from, to, side, move[kMovePromotionPiece], nullptr)) {
    setStatus(tr("A move of your opponent could not be played and was ignored."));
    return;
  }
  switchClock(side);
  if (move[kMoveClock] >= 0 && move[kMoveClock] <= kMaxClockMs) clock_[side] = move[kMoveClock];
  setStatus(QString());
  afterMove(side);
}

void ChessWindow::afterMove(int mover) {
  const int next = 1 - mover;
  const bool check = result_ == 0 && kingAttacked(next);
  const bool canMove = result_ != 0 || hasLegalMove(next);
  markCheck(check, !canMove);
  if (kind_ == Kind::Study) ownSide_ = next;  // a study board moves both sides
  sounds_->play(check ? GameSounds::Check : lastCapture_ ? GameSounds::Capture : GameSounds::Move);
  updateRely();
  refreshBoard();
  refreshMoves();
  refreshPlayers();
  refreshButtons();
  if (result_ != 0) {
    // A king was taken: the module's own end of the game.
    finish(result_ == 2 ? 0 : 1, tr("The king was taken."), ResultDuty::SendIfWinner);
    return;
  }
  if (!canMove) {
    if (check)
      finish(mover, tr("Checkmate."), ResultDuty::SendIfWinner);
    else
      // Both sides see the stalemate; the stalemated side reports it.
      finish(-1, tr("Stalemate: the game is drawn."), next == ownSide_ ? ResultDuty::SendDraw : ResultDuty::None);
  } else if (endedByRule(next)) {
    return;
  } else if (check) {
    setStatus(next == ownSide_ && kind_ != Kind::Watching && kind_ != Kind::Study ? tr("Check!") : tr("Check."));
  }
}

void ChessWindow::runAi() {
  if (!running_ || kind_ != Kind::Practice || aiThinking_ || sideToMove() != aiSide_ || !aiReady_) return;
  // knightmind always plays black: playing white it gets the board mirrored.
  const bool mirrored = aiSide_ == 0;
  std::array<int32_t, 66> io;
  for (int s = 0; s < 64; ++s)
    io[static_cast<size_t>(s)] = mirrored ? KM_MirrorPiece(aiBoardBefore_[static_cast<size_t>(KM_MirrorSquare(s))])
                                          : aiBoardBefore_[static_cast<size_t>(s)];
  io[64] = mirrored ? KM_MirrorSquare(aiLastFrom_) : aiLastFrom_;
  io[65] = mirrored ? KM_MirrorSquare(aiLastTo_) : aiLastTo_;
  aiThinking_ = true;
  setStatus(tr("The computer is thinking..."));
  refreshBoard();
  refreshButtons();
  if (aiThread_.joinable()) aiThread_.join();
  auto chessAI = libs_.ai().Dll_Chess_AI;
  aiThread_ = std::thread([this, chessAI, io]() mutable {
    chessAI(io.data());
    QMetaObject::invokeMethod(this, [this, io] { onAiMove(io); }, Qt::QueuedConnection);
  });
}

void ChessWindow::onAiMove(std::array<int32_t, 66> io) {
  if (aiThread_.joinable()) aiThread_.join();
  aiThinking_ = false;
  if (noticePending_) {
    noticePending_ = false;
    QTimer::singleShot(0, this, &ChessWindow::handleHall);
  }
  if (closePending_) {
    close();
    return;
  }
  if (!running_ || kind_ != Kind::Practice) return;
  setStatus(QString());
  int from = io[0], to = io[1];
  if (from < 0 || from > 63 || to < 0 || to > 63) {
    // No move: the engine sees a mate, a stalemate or a repetition.
    if (!hasLegalMove(aiSide_))
      finish(kingAttacked(aiSide_) ? ownSide_ : -1,
             kingAttacked(aiSide_) ? tr("Checkmate.") : tr("Stalemate: the game is drawn."), ResultDuty::None);
    else
      finish(-1, tr("The position has been repeated: the game is drawn."), ResultDuty::None);
    return;
  }
  if (aiSide_ == 0) {
    from = KM_MirrorSquare(from);
    to = KM_MirrorSquare(to);
  }
  bool promotes = false;
  QString why;
  if (!tryMove(from, to, aiSide_, promotes, why) ||
      !applyMove(from, to, aiSide_, KC_MakePiece(KC_QUEEN, aiSide_), nullptr)) {
    finish(-1, tr("The computer made a move the rules do not allow; the game is stopped."), ResultDuty::None);
    return;
  }
  switchClock(aiSide_);
  afterMove(aiSide_);
}

void ChessWindow::requestHint() {
  if (!running_ || kind_ != Kind::Practice || aiThinking_ || hintThinking_ || sideToMove() != ownSide_) return;
  if (!hintEngine_) {
    hintEngine_ = std::make_unique<knightmind::Engine>();
    if (!hintEngine_->Init()) {
      hintEngine_.reset();
      setStatus(tr("No hint: the engine did not start."));
      return;
    }
  }
  hintThinking_ = true;
  setStatus(tr("Looking for a good move..."));
  refreshButtons();
  if (hintThread_.joinable()) hintThread_.join();
  const std::string fen = history_.fen();
  knightmind::Engine* engine = hintEngine_.get();
  hintThread_ = std::thread([this, engine, fen] {
    // A fresh game on the position, without the book: its lines follow the
    // game from the start, which the engine does not see here.
    engine->NewGame();
    engine->ReleaseBook();
    engine->ApplyLevel(kHintLevel);
    int side = 0;
    int from = -1, to = -1;
    if (knightmind::LoadFen(*engine, fen, &side)) {
      engine->computer = side;
      engine->opponent = 1 - side;
      if (engine->SelectMove(side)) {
        const int m = engine->GameList[engine->GameCnt].move;
        from = (m >> 8) & 63;
        to = m & 63;
      }
    }
    QMetaObject::invokeMethod(this, [this, from, to, fen] { onHint(from, to, fen); }, Qt::QueuedConnection);
  });
}

void ChessWindow::onHint(int from, int to, const std::string& fen) {
  if (hintThread_.joinable()) hintThread_.join();
  hintThinking_ = false;
  refreshButtons();
  // A hint for a position that has gone is dropped.
  if (!running_ || kind_ != Kind::Practice || sideToMove() != ownSide_ || history_.fen() != fen) return;
  if (from < 0) {
    setStatus(tr("No hint for this position."));
    return;
  }
  hintFrom_ = from;
  hintTo_ = to;
  setStatus(tr("Hint: %1-%2").arg(QChar('a' + from % 8) + QString::number(from / 8 + 1),
                                  QChar('a' + to % 8) + QString::number(to / 8 + 1)));
  refreshBoard();
}

void ChessWindow::joinSearches() {
  // A search cannot be cut short; the threads end when it does.
  if (aiThread_.joinable()) aiThread_.join();
  if (hintThread_.joinable()) hintThread_.join();
}

void ChessWindow::takeBack(int count) {
  const int n = std::max(0, rows_ - count);
  k_.CHESS_SetupBoard();
  k_.CHESS_ReBoard(n, record_.data());
  rows_ = n;
  result_ = 0;
  history_.truncate(n);
  sans_.resize(static_cast<size_t>(std::min<int>(n, static_cast<int>(sans_.size()))));
  plyMoves_.resize(sans_.size());
  shownPly_ = -1;
  if (kind_ == Kind::Study) ownSide_ = sideToMove();
  lastMoveFromRecord();
  switchClock(1 - sideToMove());
  refreshBoard();
  refreshMoves();
  refreshPlayers();
  refreshButtons();
}

void ChessWindow::lastMoveFromRecord() {
  lastFrom_ = lastTo_ = -1;
  if (rows_ < 1) return;
  const char* raw = record_.data() + static_cast<size_t>(kRecordRow) * static_cast<size_t>(rows_);
  auto square = [](char f, char r) { return (f >= 'a' && f <= 'h' && r >= '1' && r <= '8') ? (f - 'a') + 8 * (r - '1') : -1; };
  if (std::strncmp(raw + 1, "O-O", 3) == 0) {
    const bool white = rows_ % 2 == 1;
    const bool queenSide = std::strncmp(raw + 1, "O-O-O", 5) == 0;
    lastFrom_ = white ? 4 : 60;
    lastTo_ = lastFrom_ + (queenSide ? -2 : 2);
    return;
  }
  lastFrom_ = square(raw[2], raw[3]);
  lastTo_ = square(raw[5], raw[6]);
}

// ---- messages between the players ----------------------------------------------

bool ChessWindow::ask(const QString& question) {
  if (ask_) return ask_(question);
  return QMessageBox::question(this, tr("Chess"), question) == QMessageBox::Yes;
}

void ChessWindow::pollTakeBack() {
  int32_t out[4];
  int code = k_.CHESS_Game_RecMoveBack(out);
  if (code == 0 || out[0] == ownSide_) return;  // nothing, or our own message coming back
  if (code == kTakeBackTimeControl) {
    // White's choice counts; black's clocks are set again from it, the time
    // already used kept.
    if (ownSide_ != 1 || out[2] == timeControl_) return;
    setTimeControl(out[2], info_[4]);
    initialMs_ = static_cast<int64_t>(timeMinutes_) * 60000;
    for (int side = 0; side < 2; ++side) {
      const int moves = (rows_ + (side == 0 ? 1 : 0)) / 2;
      clock_[side] = initialMs_ - used_[side] + moves * incrementMs_;
    }
    refreshPlayers();
    return;
  }
  const int count = out[2];
  const bool fits = (count == 1 || count == 2) && count <= rows_ && out[3] == rows_;
  if (code == kTakeBackAsk) {
    if (!fits) {
      k_.CHESS_Game_SendMoveBack(kTakeBackNo, ownSide_, count, rows_);
      return;
    }
    const int seenRows = rows_;
    bool yes = ask(count == 1 ? tr("Your opponent asks to take back the last move. Allow it?")
                              : tr("Your opponent asks to take back the last two moves. Allow it?"));
    // A move may have come in while the question was open.
    if (!running_ || rows_ != seenRows) yes = false;
    k_.CHESS_Game_SendMoveBack(yes ? kTakeBackYes : kTakeBackNo, ownSide_, count, seenRows);
    if (yes) {
      takeBack(count);
      sendResend();
      setStatus(tr("Moves taken back."));
    }
  } else if (code == kTakeBackYes) {
    if (takeBackPending_ && fits) {
      takeBack(count);
      setStatus(tr("Your opponent agreed: moves taken back."));
    }
    takeBackPending_ = false;
    refreshButtons();
  } else if (code == kTakeBackNo) {
    if (takeBackPending_) setStatus(tr("Your opponent refused the take-back."));
    takeBackPending_ = false;
    refreshButtons();
  }
}

void ChessWindow::pollDraw() {
  int code = k_.CHESS_GameNet_RecDraw();
  if (code == kDrawOffer) {
    if (ask(tr("Your opponent offers a draw. Accept?")) && running_) {
      k_.CHESS_GameNet_SendDraw(ownSide_, kDrawAccept);
      // The side that accepts reports the draw.
      finish(-1, tr("Draw agreed."), ResultDuty::SendDraw);
    } else if (running_) {
      k_.CHESS_GameNet_SendDraw(ownSide_, kDrawDecline);
    }
  } else if (code == kDrawAccept && drawOffered_) {
    finish(-1, tr("Draw agreed."), ResultDuty::None);
  } else if (code == kDrawDecline && drawOffered_) {
    drawOffered_ = false;
    setStatus(tr("Your opponent declined the draw."));
    refreshButtons();
  }
}

void ChessWindow::pollTimeOut() {
  int32_t out[4];
  if (k_.CHESS_Game_RecTimeOut(out) != 1) return;
  if (out[0] != ownSide_ && out[1] == kTimeOutLost) {
    // The module has sent the own win already.
    if (out[3] == kReasonResign)
      finish(ownSide_, resignation(1 - ownSide_), ResultDuty::None, true);
    else
      finish(ownSide_, tr("Your opponent's time is up."), ResultDuty::None);
  } else if (out[0] == ownSide_ && out[1] == kTimeOutClaimed) {
    // The opponent saw the own clock run out and has reported his win.
    finish(1 - ownSide_, tr("Your time is up."), ResultDuty::None);
  }
}

void ChessWindow::claimFlag() {
  // An opponent whose program does not report his own time-out (it hangs,
  // or was made not to) loses on the clock all the same.
  const int opponent = 1 - ownSide_;
  if (!running_ || !countdown_ || kind_ != Kind::Network || sideToMove() != opponent) return;
  if (clockMs(opponent) > -kClaimGraceMs) return;
  k_.CHESS_Game_SendTimeOut(opponent, kTimeOutClaimed, rows_, kReasonTime);
  finish(ownSide_, tr("Your opponent's time is up."), ResultDuty::SendIfWinner);
}

void ChessWindow::sendResend() {
  int32_t s[KC_RESEND_INTS] = {};
  s[0] = -1;
  s[1] = result_;
  s[2] = lastFrom_;
  s[3] = lastTo_;
  s[6] = rows_;
  s[kResendWhiteClock] = static_cast<int32_t>(std::clamp<int64_t>(clockMs(0), 0, kMaxClockMs));
  s[kResendBlackClock] = static_cast<int32_t>(std::clamp<int64_t>(clockMs(1), 0, kMaxClockMs));
  s[kResendTurn] = sideToMove();
  s[kResendRunning] = running_ ? 1 : 0;
  s[kResendBaseMs] = static_cast<int32_t>(std::clamp<int64_t>(initialMs_, 0, kMaxClockMs));
  s[kResendIncrementMs] = static_cast<int32_t>(std::clamp<int64_t>(incrementMs_, 0, kMaxClockMs));
  s[20] = 0;  // spectators see the board from white's side
  for (int sq = 0; sq < 64; ++sq) s[24 + sq] = pieceAt(sq);
  k_.CHESS_GameNet_Resend(s);
}

void ChessWindow::pollSpectator() {
  if (k_.CHESS_GameNet_RecRestart() == 1) {
    k_.CHESS_GameNet_Init(viewSide_);
    k_.CHESS_SetupBoard();
    rows_ = 0;
    result_ = 0;
    lastFrom_ = lastTo_ = -1;
    std::fill(record_.begin(), record_.end(), ' ');
    running_ = true;
    resetClocks(static_cast<int>(initialMs_ / 60000), true);
    resetHistory();
    setStatus(tr("A new game begins."));
    refreshBoard();
    refreshMoves();
  }
  int32_t move[KC_MOVE_RECORD_INTS];
  for (int n = 0; n < kMaxMovesPerTick; ++n) {
    if (k_.CHESS_LoadSHR(move) != 1) break;
    const int side = move[KC_MOVE_SIDE];
    // Spectators may lag behind; a resend puts them right again.
    if (side != sideToMove() || !running_) continue;
    const int from = move[KC_MOVE_FROM], to = move[KC_MOVE_TO];
    if (from < 0 || from > 63 || to < 0 || to > 63) continue;
    if (!applyMove(from, to, side, move[kMovePromotionPiece], nullptr)) continue;
    switchClock(side);
    if (move[kMoveClock] >= 0 && move[kMoveClock] <= kMaxClockMs) clock_[side] = move[kMoveClock];
    afterMove(side);
  }
  int32_t s[KC_RESEND_INTS];
  while (k_.CHESS_GameNet_RecResend(s) == 1) {
    viewSide_ = s[20] == 1 ? 1 : 0;
    const int count = s[6];
    ensureRecordRoom(count + 1);
    // Rows this spectator has not seen are shown as unknown.
    for (int r = rows_ + 1; r <= count; ++r) {
      char* row = record_.data() + static_cast<size_t>(kRecordRow) * static_cast<size_t>(r);
      std::memset(row, ' ', kRecordRow);
      row[0] = static_cast<char>('0' + (r - 1) % 2);
      row[1] = ' ';
      row[2] = '?';
    }
    rows_ = count;
    result_ = s[1];
    lastFrom_ = s[2] >= 0 && s[2] < 64 ? s[2] : -1;
    lastTo_ = s[3] >= 0 && s[3] < 64 ? s[3] : -1;
    clock_[0] = std::clamp<int64_t>(s[kResendWhiteClock], 0, kMaxClockMs);
    clock_[1] = std::clamp<int64_t>(s[kResendBlackClock], 0, kMaxClockMs);
    running_ = s[kResendRunning] != 0;
    initialMs_ = std::clamp<int64_t>(s[kResendBaseMs], 0, kMaxClockMs);
    incrementMs_ = std::clamp<int64_t>(s[kResendIncrementMs], 0, 60000);
    countdown_ = true;
    clockSide_ = running_ ? sideToMove() : -1;
    clockStart_ = nowMs();
    resetHistory();
    refreshBoard();
    refreshMoves();
  }
  if (k_.CHESS_GameNet_InPhase() == 1) {
    // Spectators have no state to offer.
  }
  int32_t out[4];
  while (k_.CHESS_Game_RecTimeOut(out) == 1) {
    if ((out[1] == kTimeOutLost || out[1] == kTimeOutClaimed) && running_)
      finish(1 - (out[0] == 1 ? 1 : 0), out[3] == kReasonResign ? resignation(out[0] == 1 ? 1 : 0) : tr("Time is up."),
             ResultDuty::None, out[3] == kReasonResign);
  }
  while (k_.CHESS_Game_RecMoveBack(out) != 0) {
  }
  while (k_.CHESS_GameNet_RecDraw() != 0) {
  }
}

// ---- clocks ------------------------------------------------------------------------

void ChessWindow::setTimeControl(int index, int variant) {
  if (index < 0 || index >= static_cast<int>(std::size(kTimeControls))) index = 0;
  timeControl_ = index;
  const TimeControl& tc = kTimeControls[index];
  timeMinutes_ = index == 0 ? (variant == 0 ? chess::kRoomMinutes : chess::kFastRoomMinutes) : tc.minutes;
  incrementMs_ = static_cast<int64_t>(tc.incrementSeconds) * 1000;
}

QString ChessWindow::timeControlText() const {
  if (!countdown_) return {};
  const int minutes = static_cast<int>(initialMs_ / 60000);
  if (incrementMs_ <= 0) return tr("%n min", nullptr, minutes);
  return tr("%1 min + %2 s").arg(minutes).arg(incrementMs_ / 1000);
}

void ChessWindow::resetClocks(int minutes, bool countdown) {
  countdown_ = countdown;
  initialMs_ = static_cast<int64_t>(minutes) * 60000;
  clock_[0] = clock_[1] = countdown ? initialMs_ : 0;
  used_[0] = used_[1] = 0;
  clockSide_ = running_ ? 0 : -1;
  clockStart_ = nowMs();
}

void ChessWindow::setClockSource(std::function<int64_t()> now) {
  clockSource_ = std::move(now);
  clockStart_ = nowMs();
}

int64_t ChessWindow::nowMs() const { return clockSource_ ? clockSource_() : monotonic_.elapsed(); }

void ChessWindow::switchClock(int mover) {
  if (clockSide_ >= 0) {
    int64_t elapsed = nowMs() - clockStart_;
    used_[clockSide_] += elapsed;
    clock_[clockSide_] += countdown_ ? -elapsed : elapsed;
    // The increment is earned by the move that stops the clock.
    if (countdown_ && mover == clockSide_ && clock_[clockSide_] > 0)
      clock_[clockSide_] = std::min(clock_[clockSide_] + incrementMs_, kMaxClockMs);
  }
  clockStart_ = nowMs();
  clockSide_ = (mover >= 0 && running_) ? 1 - mover : -1;
}

int64_t ChessWindow::clockMs(int side) const {
  int64_t value = clock_[side];
  if (side == clockSide_) value += countdown_ ? -(nowMs() - clockStart_) : nowMs() - clockStart_;
  return value;
}

void ChessWindow::updateRely() {
  if (!linked_ || kind_ == Kind::Watching) return;
  // How much of the game was played: minutes on both clocks together.
  int64_t used = used_[0] + used_[1];
  if (clockSide_ >= 0) used += nowMs() - clockStart_;
  float rely = static_cast<float>(static_cast<double>(used) / 60000.0);
  k_.CHESS_Game_ComputeRely(&rely);
}

// ---- display -----------------------------------------------------------------------

int ChessWindow::bottomSide() const {
  // Practice is played on knightcore's white view whatever the player's
  // colour; networked games come turned for the own side already.
  const int base = kind_ == Kind::Practice ? ownSide_ : viewSide_;
  return flipped_ ? 1 - base : base;
}

void ChessWindow::onFlipClicked() {
  flipped_ = !flipped_;
  refreshBoard();
  refreshPlayers();
}

void ChessWindow::refreshBoard() {
  // The board shows the history's positions: knightcore's board after each
  // move, kept also when the module's board is cleared at the game's end.
  const bool past = shownPly_ >= 0 && shownPly_ < rows_;
  const Position& position = past ? history_.at(shownPly_ - historyBase()) : history_.current();
  std::array<int, 64> shown;
  for (int s = 0; s < 64; ++s) shown[static_cast<size_t>(displayOf(s))] = position.board[static_cast<size_t>(s)];
  board_->setPosition(shown);
  board_->setFlipped(bottomSide() == 1);
  auto mark = [this](int square) { return square >= 0 && square < 64 ? displayOf(square) : -1; };
  int from = lastFrom_, to = lastTo_;
  if (past) {
    const int index = shownPly_ - 1;
    from = index >= 0 && index < static_cast<int>(plyMoves_.size()) ? plyMoves_[static_cast<size_t>(index)][0] : -1;
    to = index >= 0 && index < static_cast<int>(plyMoves_.size()) ? plyMoves_[static_cast<size_t>(index)][1] : -1;
  }
  board_->setLastMove(mark(from), mark(to));
  board_->setHint(past ? -1 : mark(hintFrom_), past ? -1 : mark(hintTo_));
  int check = -1;
  if (running_ && !past) {
    const int side = sideToMove();
    for (int s = 0; s < 64; ++s)
      if (pieceAt(s) == kingCode(side)) {
        if (k_.CHESS_kingInCheck(kingCode(side)) == 1) check = displayOf(s);
        break;
      }
  }
  board_->setCheckSquare(check);
  const bool input = running_ && !past && !aiThinking_ && kind_ != Kind::Watching && sideToMove() == ownSide_;
  board_->setInputColour(input ? ownSide_ : -1);
}

QString ChessWindow::moveRow(int row) const {
  if (row < 1 || row > rows_) return {};
  const char* raw = record_.data() + static_cast<size_t>(kRecordRow) * static_cast<size_t>(row);
  return QString::fromLatin1(raw, kRecordRow);
}

QString ChessWindow::rowText(int row) const {
  // The colour digit is dropped; a pawn's blank piece letter too.
  return moveRow(row).mid(1).trimmed();
}

void ChessWindow::refreshMoves() {
  // One line per move pair in SAN; a row this program did not see (a
  // spectator's before joining) in the module's own notation.
  auto text = [this](int row) {
    const QString san = sanOf(row);
    return san.isEmpty() || san == QStringLiteral("?") ? rowText(row) : san;
  };
  moves_->clear();
  const int base = historyBase();
  for (int r = 1; r <= rows_; r += 2) {
    QString white = text(r);
    QString black = r + 1 <= rows_ ? text(r + 1) : QString();
    auto* item = new QListWidgetItem(
        QString::asprintf("%3d. %-9s %s", (r + 1) / 2, qPrintable(white), qPrintable(black)), moves_);
    // A click shows the position after the line's last move.
    item->setData(Qt::UserRole, std::min(r + 1, rows_) - base);
  }
  const int shown = shownPly();
  if (shown >= 1 && shown <= rows_) moves_->setCurrentRow((shown - 1) / 2);
  if (shownPly_ < 0) moves_->scrollToBottom();
}

QString ChessWindow::sanOf(int ply) const {
  if (ply < 1 || ply > static_cast<int>(sans_.size())) return {};
  return QString::fromStdString(sans_[static_cast<size_t>(ply - 1)]);
}

int ChessWindow::shownPly() const { return shownPly_ >= 0 ? shownPly_ : rows_; }

void ChessWindow::showPly(int ply) {
  ply = std::clamp(ply, historyBase(), rows_);
  shownPly_ = ply == rows_ ? -1 : ply;
  refreshBoard();
  refreshMoves();
  refreshPlayers();
  refreshButtons();
}

QString ChessWindow::fenText() const {
  return QString::fromStdString(history_.fen(shownPly() - historyBase()));
}

QString ChessWindow::pgnText() const {
  PgnGame game;
  if (kind_ == Kind::Study) game.tags = loaded_.tags;
  auto setTag = [&game](const std::string& name, const std::string& value) {
    for (auto& t : game.tags)
      if (t.first == name) {
        t.second = value;
        return;
      }
    game.tags.emplace_back(name, value);
  };
  if (kind_ != Kind::Study) {
    setTag("Event", kind_ == Kind::Practice ? "Practice game" : "Zanvo game");
    setTag("Site", "Zanvo");
    setTag("Date", QDate::currentDate().toString(QStringLiteral("yyyy.MM.dd")).toStdString());
    setTag("Round", "-");
    setTag("White", (names_[0].isEmpty() ? tr("White") : names_[0]).toStdString());
    setTag("Black", (names_[1].isEmpty() ? tr("Black") : names_[1]).toStdString());
  }
  game.result = running_ ? "*" : resultTag_;
  // Moves this program did not see cannot be written; the game is cut there.
  for (const std::string& san : sans_) {
    if (san == "?") {
      game.moves.clear();
      game.result = "*";
      break;
    }
    game.moves.push_back(san);
  }
  return QString::fromStdString(WritePgn(game));
}

bool ChessWindow::savePgn(const QString& path, QString& error) const {
  QSaveFile file(path);
  const QByteArray text = pgnText().toUtf8();
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text) || file.write(text) != text.size() || !file.commit()) {
    error = file.errorString();
    return false;
  }
  return true;
}

bool ChessWindow::loadPgn(const QString& path, QString& error) {
  if (aiThinking_ || hintThinking_ || (running_ && (kind_ == Kind::Network || kind_ == Kind::Watching))) {
    error = tr("A game is being played.");
    return false;
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    error = file.errorString();
    return false;
  }
  PgnGame game;
  std::string why;
  error.clear();
  // One byte past the reader's limit, so that a larger file is refused.
  if (!ReadPgn(file.read((1 << 20) + 1).toStdString(), game, why)) {
    error = tr("Not a game this board can load: %1").arg(QString::fromStdString(why));
    return false;
  }
  // Replayed on knightcore's board, from the start, white's side up.
  k_.CHESS_GameNet_Init(0);
  k_.CHESS_SetupBoard();
  kind_ = Kind::Study;
  viewSide_ = 0;
  ownSide_ = 0;
  rows_ = 0;
  result_ = 0;
  lastFrom_ = lastTo_ = -1;
  hintFrom_ = hintTo_ = -1;
  std::fill(record_.begin(), record_.end(), ' ');
  running_ = true;
  resetClocks(0, false);
  resetHistory();
  loaded_ = game;
  names_[0] = QString::fromStdString(game.tag("White"));
  names_[1] = QString::fromStdString(game.tag("Black"));
  for (size_t i = 0; i < game.moves.size(); ++i) {
    SanMove san;
    const int side = sideToMove();
    int from = -1, to = -1;
    if (ParseSan(game.moves[i], san)) {
      if (san.castle != SanMove::None) {
        from = side == 0 ? 4 : 60;
        to = from + (san.castle == SanMove::KingSide ? 2 : -2);
      } else {
        to = san.to;
        int found = 0;
        bool promotes = false;
        QString whyNot;
        for (int s = 0; s < 64; ++s) {
          if (pieceAt(s) != KC_MakePiece(san.piece, side)) continue;
          if ((san.fromFile >= 0 && s % 8 != san.fromFile) || (san.fromRank >= 0 && s / 8 != san.fromRank)) continue;
          if (!tryMove(s, to, side, promotes, whyNot)) continue;
          from = s;
          ++found;
        }
        if (found != 1) from = -1;
      }
    }
    bool promotes = false;
    QString whyNot;
    const int promotion = san.promotion > 0 ? KC_MakePiece(san.promotion, side) : KC_MakePiece(KC_QUEEN, side);
    if (from < 0 || !tryMove(from, to, side, promotes, whyNot) || !applyMove(from, to, side, promotion, nullptr)) {
      error = tr("Move %1 (%2) cannot be played.")
                  .arg(static_cast<int>(i / 2 + 1))
                  .arg(QString::fromStdString(game.moves[i]));
      // What was replayed stays on the board for study.
      break;
    }
    const int next = sideToMove();
    const bool check = kingAttacked(next);
    markCheck(check, check && !hasLegalMove(next));
  }
  ownSide_ = sideToMove();
  resultTag_ = game.result;
  showPly(historyBase());
  refreshPlayers();
  if (!error.isEmpty()) {
    setStatus(error);
    return false;
  }
  setStatus(tr("Game loaded for study: %1 - %2, %3.")
                .arg(names_[0], names_[1], QString::fromStdString(game.result)));
  return true;
}

void ChessWindow::onSaveClicked() {
  const QString path = QFileDialog::getSaveFileName(this, tr("Save game"), QString(), tr("Chess games (*.pgn)"));
  if (path.isEmpty()) return;
  QString error;
  if (!savePgn(path, error)) setStatus(tr("The game could not be saved: %1").arg(error));
  else setStatus(tr("Game saved."));
}

void ChessWindow::onLoadClicked() {
  const QString path = QFileDialog::getOpenFileName(this, tr("Load game"), QString(), tr("Chess games (*.pgn)"));
  if (path.isEmpty()) return;
  QString error;
  if (!loadPgn(path, error)) setStatus(error);
}

void ChessWindow::copyText(const QString& text) {
  QApplication::clipboard()->setText(text);
  setStatus(tr("Copied to the clipboard."));
}

QString ChessWindow::capturedText(int side) const {
  // The opponent's pieces missing from the board, and the material lead.
  const bool past = shownPly_ >= 0 && shownPly_ < rows_;
  const Position& p = past ? history_.at(shownPly_ - historyBase()) : history_.current();
  static const int kStartCount[5] = {8, 2, 2, 2, 1};
  static const int kValue[5] = {1, 3, 3, 5, 9};
  static const char16_t kGlyph[5] = {0x265F, 0x265E, 0x265D, 0x265C, 0x265B};
  int count[2][5] = {};
  for (int8_t code : p.board) {
    const int type = KC_PieceType(code);
    if (type >= KC_PAWN && type < KC_KING) ++count[KC_PieceColour(code)][type];
  }
  QString text;
  int lead = 0;
  for (int type = KC_QUEEN; type >= KC_PAWN; --type) {
    for (int n = count[1 - side][type]; n < kStartCount[type]; ++n) text += QChar(kGlyph[type]);
    lead += kValue[type] * (count[side][type] - count[1 - side][type]);
  }
  if (lead > 0) text += QStringLiteral(" +%1").arg(lead);
  return text;
}

void ChessWindow::refreshPlayers() {
  // The players sit on their sides of the board.
  const int bottom = bottomSide();
  const int top = 1 - bottom;
  auto label = [&](int side) {
    QString name = names_[side].isEmpty() ? (side == 0 ? tr("White") : tr("Black")) : names_[side];
    bool moving = running_ && sideToMove() == side;
    return QStringLiteral("%1 %2%3").arg(side == 0 ? QStringLiteral("\u25CB") : QStringLiteral("\u25CF"), name,
                                         moving ? QStringLiteral("  \u25C0") : QString());
  };
  topName_->setText(label(top));
  bottomName_->setText(label(bottom));
  topCaptured_->setText(capturedText(top));
  bottomCaptured_->setText(capturedText(bottom));
  // With an increment the clocks carry it: "4:58 +3".
  const QString increment =
      countdown_ && incrementMs_ > 0 ? QStringLiteral(" +%1").arg(incrementMs_ / 1000) : QString();
  topClock_->setText(clockText(clockMs(top), countdown_) + increment);
  bottomClock_->setText(clockText(clockMs(bottom), countdown_) + increment);
  const QString control = timeControlText();
  topClock_->setToolTip(control);
  bottomClock_->setToolTip(control);
  topClock_->setAccessibleName(tr("Clock of %1").arg(label(top)));
  bottomClock_->setAccessibleName(tr("Clock of %1").arg(label(bottom)));
  scheduleClock();
}

void ChessWindow::refreshButtons() {
  const bool practice = kind_ == Kind::Practice;
  const bool network = kind_ == Kind::Network;
  const bool idle = !aiThinking_;
  drawButton_->setVisible(!practice);
  drawButton_->setEnabled(network && running_ && !drawOffered_);
  // Practice takes back the player's move and the computer's reply.
  const bool takeBack = kind_ == Kind::Study ? rows_ >= 1
                       : practice            ? (running_ && idle && rows_ >= 2 && sideToMove() == ownSide_)
                                 : (network && running_ && !takeBackPending_ &&
                                    (sideToMove() == ownSide_ ? rows_ >= 2 : rows_ >= 1));
  takeBackButton_->setEnabled(takeBack);
  resignButton_->setVisible(kind_ != Kind::Watching);
  resignButton_->setEnabled(running_ && idle && (practice || network));
  quitButton_->setVisible(linked_);
  quitButton_->setEnabled(idle && kind_ != Kind::None);
  newGameButton_->setVisible(practice || !linked_);
  newGameButton_->setEnabled(idle && aiReady_);
  const int shown = shownPly();
  firstButton_->setEnabled(shown > historyBase());
  prevButton_->setEnabled(shown > historyBase());
  nextButton_->setEnabled(shown < rows_);
  lastButton_->setEnabled(shown < rows_);
  loadButton_->setEnabled(idle && !hintThinking_ && !(running_ && (network || kind_ == Kind::Watching)));
  saveButton_->setEnabled(rows_ > 0);
  copyPgnButton_->setEnabled(rows_ > 0);
  hintButton_->setVisible(practice);
  hintButton_->setEnabled(practice && running_ && idle && !hintThinking_ && sideToMove() == ownSide_);
  for (QWidget* w : {static_cast<QWidget*>(levelBox_), static_cast<QWidget*>(sideBox_),
                     static_cast<QWidget*>(levelLabel_), static_cast<QWidget*>(sideLabel_)})
    w->setVisible(practice || !linked_);
}

void ChessWindow::setStatus(const QString& text) { status_->setText(text); }

QString ChessWindow::statusText() const { return status_->text(); }

void ChessWindow::onTakeBackClicked() {
  if (kind_ == Kind::Study && rows_ >= 1) {
    running_ = true;
    takeBack(1);
    return;
  }
  if (!running_ || aiThinking_) return;
  if (kind_ == Kind::Practice) {
    if (rows_ < 2 || sideToMove() != ownSide_) return;
    takeBack(2);
    libs_.ai().Dll_Ai_Undo();
    setStatus(tr("Your last move and the computer's reply were taken back."));
    return;
  }
  if (kind_ != Kind::Network || takeBackPending_) return;
  // Back to before the own last move: one move if the opponent has not
  // answered it yet, else two.
  const int count = sideToMove() == ownSide_ ? 2 : 1;
  if (count > rows_) return;
  k_.CHESS_Game_SendMoveBack(kTakeBackAsk, ownSide_, count, rows_);
  takeBackPending_ = true;
  setStatus(tr("Take-back requested."));
  refreshButtons();
}

void ChessWindow::onDrawClicked() {
  if (!running_ || kind_ != Kind::Network || drawOffered_) return;
  k_.CHESS_GameNet_SendDraw(ownSide_, kDrawOffer);
  drawOffered_ = true;
  setStatus(tr("Draw offered."));
  refreshButtons();
}

void ChessWindow::onResignClicked() {
  if (aiThinking_ || !running_) return;
  if (kind_ == Kind::Network) {
    if (!ask(tr("Do you really want to resign this game?")) || !running_) return;
    // The opponent's module reports his win, as for a time-out.
    k_.CHESS_Game_SendTimeOut(ownSide_, kTimeOutLost, rows_, kReasonResign);
  } else if (kind_ != Kind::Practice) {
    return;
  }
  if (kind_ == Kind::Network)
    finish(1 - ownSide_, resignation(ownSide_), ResultDuty::None, true);
  else
    finish(1 - ownSide_, tr("You resigned."), ResultDuty::None);
}

void ChessWindow::onQuitClicked() {
  if (aiThinking_ || !linked_) return;
  // The hall asks the player and leaves the table; the game then ends
  // through the link's end state.
  resigned_ = true;
  k_.CHESS_GameNet_Escape();
}

void ChessWindow::onNewGameClicked() {
  if (aiThinking_ || !aiReady_) return;
  startPractice();
}

void ChessWindow::onHallMessage(uint32_t message) {
  if (message != kAttention) return;
  // An opponent arrived at the table or declared ready.
  sounds_->play(GameSounds::GameStart);
  QApplication::alert(this);
  if (!running_ || kind_ == Kind::Practice) setStatus(tr("An opponent is at the table."));
}

}  // namespace zanvo::chessfe
