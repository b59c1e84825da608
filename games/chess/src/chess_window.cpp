#include "chess_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "board_widget.h"
#include "hall_watch.h"

namespace zanvo::chessfe {

namespace {

constexpr int kTickMs = 50;
constexpr int kWatchEveryTicks = 40;      // the hall window is checked every 2 s
constexpr int kIdleQuitPollTicks = 10;    // between games the end state is read twice a second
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
constexpr int kMovePromotion = 4;
constexpr int kMoveClock = 11;

// Resend integers beyond the module's: the two clocks, the side to move and
// whether the game runs.
constexpr int kResendWhiteClock = 8, kResendBlackClock = 9, kResendTurn = 10, kResendRunning = 11;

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

  board_ = new BoardWidget(this);
  connect(board_, &BoardWidget::moveRequested, this, &ChessWindow::onMoveRequested);

  QFont nameFont = font();
  nameFont.setBold(true);
  nameFont.setPointSizeF(nameFont.pointSizeF() * 1.15);
  QFont clockFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  clockFont.setPointSizeF(nameFont.pointSizeF() * 1.4);
  clockFont.setBold(true);
  auto makePlayer = [&](QLabel*& name, QLabel*& clock) {
    auto* row = new QHBoxLayout;
    name = new QLabel(this);
    name->setFont(nameFont);
    clock = new QLabel(QStringLiteral("0:00"), this);
    clock->setFont(clockFont);
    clock->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    clock->setMinimumWidth(90);
    clock->setFrameShape(QFrame::StyledPanel);
    row->addWidget(name, 1);
    row->addWidget(clock);
    return row;
  };

  moves_ = new QListWidget(this);
  moves_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  moves_->setSelectionMode(QAbstractItemView::NoSelection);
  moves_->setFocusPolicy(Qt::NoFocus);

  drawButton_ = new QPushButton(tr("Offer draw"), this);
  takeBackButton_ = new QPushButton(tr("Take back"), this);
  resignButton_ = new QPushButton(tr("Resign"), this);
  newGameButton_ = new QPushButton(tr("New game"), this);
  connect(drawButton_, &QPushButton::clicked, this, &ChessWindow::onDrawClicked);
  connect(takeBackButton_, &QPushButton::clicked, this, &ChessWindow::onTakeBackClicked);
  connect(resignButton_, &QPushButton::clicked, this, &ChessWindow::onResignClicked);
  connect(newGameButton_, &QPushButton::clicked, this, &ChessWindow::onNewGameClicked);

  status_ = new QLabel(this);
  status_->setWordWrap(true);
  status_->setMinimumHeight(40);

  auto* side = new QVBoxLayout;
  side->addLayout(makePlayer(topName_, topClock_));
  side->addWidget(moves_, 1);
  side->addLayout(makePlayer(bottomName_, bottomClock_));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(drawButton_);
  buttons->addWidget(takeBackButton_);
  side->addLayout(buttons);
  auto* buttons2 = new QHBoxLayout;
  buttons2->addWidget(resignButton_);
  buttons2->addWidget(newGameButton_);
  side->addLayout(buttons2);
  side->addWidget(status_);

  auto* layout = new QHBoxLayout(this);
  layout->addWidget(board_, 3);
  layout->addLayout(side, 2);

  tickTimer_.setInterval(kTickMs);
  connect(&tickTimer_, &QTimer::timeout, this, &ChessWindow::tick);

  record_.assign(static_cast<size_t>(kRecordRow) * 256, ' ');

  if (libs_.hasAi() && libs_.ai().Dll_Ai_Init) aiReady_ = libs_.ai().Dll_Ai_Init() != 0;

  refreshPlayers();
  refreshButtons();
}

ChessWindow::~ChessWindow() {
  tickTimer_.stop();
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
  tickTimer_.start();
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
  if (watch_->messageAtom() != 0) {
    filter_ = std::make_unique<WindowMessageFilter>(
        watch_->messageAtom(), static_cast<uint32_t>(id),
        [this](uint32_t message, uint32_t, uint32_t) { onHallMessage(message); });
    qApp->installNativeEventFilter(filter_.get());
  }
  setStatus(tr("Waiting for the game to start."));
  refreshButtons();
  tickTimer_.start();
  return wrote;
}

void ChessWindow::endProcess(bool announceRelaunch) {
  tickTimer_.stop();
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
    onResignClicked();
    return;
  }
  tickTimer_.stop();
  event->accept();
}

// ---- polling --------------------------------------------------------------------

void ChessWindow::tick() {
  // The computer's search pumps events; nothing may touch the libraries
  // underneath it.
  if (aiThinking_ || ended_) return;
  ++tickCount_;
  if (linked_) {
    if (watch_ && tickCount_ % kWatchEveryTicks == 0 && !watch_->windowExists()) {
      endProcess(false);
      return;
    }
    pollHall();
    if (ended_) return;
  }
  // Clocks, and the own flag falling in a networked game.
  if (running_ && countdown_ && kind_ == Kind::Network && sideToMove() == ownSide_ && clockMs(ownSide_) <= 0) {
    k_.CHESS_Game_SendTimeOut(ownSide_, 1, rows_, 0);
    finish(1 - ownSide_, tr("Your time is up."), ResultDuty::None);
  }
  refreshPlayers();
}

void ChessWindow::pollHall() {
  int32_t options[3] = {};
  if (k_.CHESS_GameNet_GameOption(options) == 1) soundOn_ = options[0] != 0;

  // A new start (or a call-off) replaces whatever runs. All waiting starts
  // are taken before any move, so a move never lands in the game before.
  int32_t info[KC_GAME_START_INTS] = {};
  bool started = false;
  for (int n = 0; n < kMaxMovesPerTick; ++n) {
    int begun = k_.CHESS_Game_Begin(info);
    if (begun == 0) break;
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
      // Practice games loop the own moves back; those are already played.
      if (got == 1 && kind_ == Kind::Network && move[10] != ownSide_) receiveMove(move);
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
  // it is set, so between games it is read less often.
  if (running_ || lastNetState_ == 0 || tickCount_ % kIdleQuitPollTicks == 0) {
    int state = k_.CHESS_GameNet_QuitGame();
    lastNetState_ = state;
    if (state == 1) {
      endProcess(true);
      return;
    }
    if (state == 2 && running_ && kind_ == Kind::Network)
      finish(-1, resigned_ ? tr("You left the game.") : tr("Your opponent left the table."), ResultDuty::None);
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

  if (mode == 1) {
    // Practice at the hall: the module runs in local mode.
    kind_ = Kind::Practice;
    k_.CHESS_SetupBoard();
    rows_ = 0;
    result_ = 0;
    lastFrom_ = lastTo_ = -1;
    std::fill(record_.begin(), record_.end(), ' ');
    const char* own = k_.CHESS_GameNet_PlayerName(0);
    names_[0] = QString::fromLocal8Bit(own, static_cast<qsizetype>(strnlen(own, 16)));
    names_[1] = tr("Computer");
    if (aiReady_) libs_.ai().Dll_Ai_NewGame();
    running_ = aiReady_;
    resetClocks(0, false);
    setStatus(aiReady_ ? tr("Practice game: you play white.") : tr("Practice needs the chess engine, which could not be loaded."));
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
    resetClocks(info[4] == 0 ? 10 : 3, true);
    if (kind_ == Kind::Network) {
      // White's restart tells the spectators that a new game begins; it
      // leaves before white's first move.
      if (ownSide_ == 0) k_.CHESS_GameNet_SendRestart();
      setStatus(ownSide_ == 0 ? tr("The game begins: you play white.") : tr("The game begins: you play black."));
      updateRely();
    } else {
      setStatus(tr("Watching the game."));
    }
  }
  board_->setFlipped(viewSide_ == 1);
  refreshBoard();
  refreshMoves();
  refreshPlayers();
  refreshButtons();
  if (soundOn_ && kind_ == Kind::Network) QApplication::beep();
}

void ChessWindow::callOff() {
  // The hall dropped the game (the player left the table or a practice
  // ended): nothing of it counts.
  running_ = false;
  kind_ = Kind::None;
  clockSide_ = -1;
  k_.CHESS_GameNet_Clear();
  setStatus(tr("The game was called off."));
  refreshButtons();
  refreshPlayers();
}

void ChessWindow::startPractice() {
  if (linked_) k_.CHESS_GameNet_Clear();
  else k_.CHESS_GameNet_Init(0);
  k_.CHESS_SetupBoard();
  kind_ = Kind::Practice;
  ownSide_ = viewSide_ = 0;
  rows_ = 0;
  result_ = 0;
  lastFrom_ = lastTo_ = -1;
  resigned_ = false;
  std::fill(record_.begin(), record_.end(), ' ');
  if (names_[0].isEmpty() || !linked_) names_[0] = tr("You");
  names_[1] = tr("Computer");
  if (aiReady_) libs_.ai().Dll_Ai_NewGame();
  running_ = aiReady_;
  resetClocks(0, false);
  board_->setFlipped(false);
  refreshBoard();
  refreshMoves();
  refreshPlayers();
  refreshButtons();
  if (aiReady_) {
    setStatus(tr("Practice game: you play white."));
  } else {
    QString why = libs_.aiError().empty() ? tr("the engine did not start") : QString::fromStdString(libs_.aiError());
    setStatus(tr("No computer opponent: %1").arg(why));
  }
}

void ChessWindow::finish(int winner, const QString& reason, ResultDuty duty) {
  if (!running_) return;
  running_ = false;
  switchClock(-1);
  takeBackPending_ = drawOffered_ = false;
  QString outcome;
  if (winner == -1)
    outcome = reason;
  else if (kind_ == Kind::Watching)
    outcome = tr("%1 %2 wins.").arg(reason, winner == 0 ? tr("White") : tr("Black"));
  else
    outcome = tr("%1 %2").arg(reason, winner == ownSide_ ? tr("You win.") : tr("You lose."));

  setStatus(outcome);
  refreshBoard();
  refreshPlayers();
  refreshButtons();
  // The display is done first: in practice the clear below empties the
  // module's board, while the final position stays on screen.
  if (linked_ && kind_ != Kind::Watching) {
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
  const bool castling = piece / 2 == 5 && std::abs(to - from) == 2;
  const bool inCheck = castling && kingAttacked(side);
  ensureRecordRoom(rows_ + 1);
  // Try the move on a saved position and look whether the own king is safe.
  k_.CHESS_SetBoard2();
  int32_t mv[KC_MOVE_RECORD_INTS] = {};
  mv[2] = from;
  mv[3] = to;
  mv[10] = side;
  int verdict = k_.CHESS_Check(mv, record_.data());
  bool legal = verdict == 1 && !kingAttacked(side);
  promotes = verdict == 1 && mv[0] == 1;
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
  int32_t mv[KC_MOVE_RECORD_INTS] = {};
  mv[2] = from;
  mv[3] = to;
  mv[kMovePromotion] = -1;
  mv[10] = side;
  if (k_.CHESS_Check(mv, record_.data()) != 1) return false;
  if (mv[0] == 1) {
    // The pawn waits on the last rank for its new piece; anything but a
    // knight, bishop, rook or queen of the mover's colour becomes a queen.
    int type = validCode(promotionCode) ? promotionCode / 2 : 4;
    if (colourOf(promotionCode) != side || type < 1 || type > 4) type = 4;
    const int code = 2 * type + side;
    k_.CHESS_SetBoard(to, code);
    k_.CHESS_modifyRec(mv[6], code, record_.data());
    mv[kMovePromotion] = code;
  }
  rows_ = mv[6];
  result_ = mv[1];
  lastFrom_ = from;
  lastTo_ = to;
  if (sent) std::memcpy(sent, mv, sizeof mv);
  return true;
}

void ChessWindow::onMoveRequested(int fromView, int toView) {
  if (!running_ || aiThinking_ || kind_ == Kind::Watching || sideToMove() != ownSide_) return;
  const int from = viewOf(fromView);
  const int to = viewOf(toView);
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
  if (running_ && kind_ == Kind::Practice) QTimer::singleShot(30, this, &ChessWindow::runAi);
}

void ChessWindow::receiveMove(const int32_t* move) {
  const int side = 1 - ownSide_;
  const int from = move[2], to = move[3];
  if (move[10] != side || from < 0 || from > 63 || to < 0 || to > 63 || sideToMove() != side ||
      !applyMove(from, to, side, move[kMovePromotion], nullptr)) {
    setStatus(tr("A move of your opponent could not be played and was ignored."));
    return;
  }
  switchClock(side);
  if (move[kMoveClock] >= 0 && move[kMoveClock] <= initialMs_) clock_[side] = move[kMoveClock];
  if (soundOn_) QApplication::beep();
  setStatus(QString());
  afterMove(side);
}

void ChessWindow::afterMove(int mover) {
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
  const int next = 1 - mover;
  if (!hasLegalMove(next)) {
    if (kingAttacked(next))
      finish(mover, tr("Checkmate."), ResultDuty::SendIfWinner);
    else
      // Both sides see the stalemate; the stalemated side reports it.
      finish(-1, tr("Stalemate: the game is drawn."), next == ownSide_ ? ResultDuty::SendDraw : ResultDuty::None);
  } else if (kingAttacked(next)) {
    setStatus(next == ownSide_ && kind_ != Kind::Watching ? tr("Check!") : tr("Check."));
  }
}

void ChessWindow::pumpEvents() {
  ChessWindow* self = pumpWindow_;
  if (!self) return;
  // Called for every move the search examines: keep it cheap and let Qt run
  // a few times a second only.
  if (self->pumpTimer_.isValid() && self->pumpTimer_.elapsed() < 15) return;
  self->pumpTimer_.restart();
  QApplication::processEvents(QEventLoop::AllEvents, 10);
}

void ChessWindow::runAi() {
  if (!running_ || kind_ != Kind::Practice || aiThinking_ || sideToMove() != 1 || !aiReady_) return;
  const Knightmind& ai = libs_.ai();
  int32_t io[66];
  std::copy(aiBoardBefore_.begin(), aiBoardBefore_.end(), io);
  io[64] = aiLastFrom_;
  io[65] = aiLastTo_;
  aiThinking_ = true;
  setStatus(tr("The computer is thinking..."));
  refreshButtons();
  pumpWindow_ = this;
  if (ai.Dll_Ai_SetPump) ai.Dll_Ai_SetPump(&ChessWindow::pumpEvents);
  pumpTimer_.invalidate();
  int from = ai.Dll_Chess_AI(io);
  if (ai.Dll_Ai_SetPump) ai.Dll_Ai_SetPump(nullptr);
  pumpWindow_ = nullptr;
  aiThinking_ = false;
  if (closePending_) {
    close();
    return;
  }
  setStatus(QString());
  if (from < 0 || io[0] < 0 || io[0] > 63 || io[1] < 0 || io[1] > 63) {
    if (!hasLegalMove(1))
      finish(kingAttacked(1) ? 0 : -1, kingAttacked(1) ? tr("Checkmate.") : tr("Stalemate: the game is drawn."),
             ResultDuty::None);
    else
      finish(-1, tr("The position has been repeated: the game is drawn."), ResultDuty::None);
    return;
  }
  bool promotes = false;
  QString why;
  if (!tryMove(io[0], io[1], 1, promotes, why) || !applyMove(io[0], io[1], 1, KC_BLACK_QUEEN, nullptr)) {
    finish(-1, tr("The computer made a move the rules do not allow; the game is stopped."), ResultDuty::None);
    return;
  }
  switchClock(1);
  afterMove(1);
}

void ChessWindow::takeBack(int count) {
  const int n = std::max(0, rows_ - count);
  k_.CHESS_SetupBoard();
  k_.CHESS_ReBoard(n, record_.data());
  rows_ = n;
  result_ = 0;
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
  // The module has claimed the win already when the opponent's time ran out.
  if (out[0] != ownSide_ && out[1] == 1) finish(ownSide_, tr("Your opponent's time is up."), ResultDuty::None);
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
    setStatus(tr("A new game begins."));
    refreshBoard();
    refreshMoves();
  }
  int32_t move[KC_MOVE_RECORD_INTS];
  for (int n = 0; n < kMaxMovesPerTick; ++n) {
    if (k_.CHESS_LoadSHR(move) != 1) break;
    const int side = move[10];
    // Spectators may lag behind; a resend puts them right again.
    if (side != sideToMove() || !running_) continue;
    if (move[2] < 0 || move[2] > 63 || move[3] < 0 || move[3] > 63) continue;
    if (!applyMove(move[2], move[3], side, move[kMovePromotion], nullptr)) continue;
    switchClock(side);
    if (move[kMoveClock] >= 0 && move[kMoveClock] <= initialMs_) clock_[side] = move[kMoveClock];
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
    clockSide_ = running_ ? sideToMove() : -1;
    clockTimer_.restart();
    board_->setFlipped(viewSide_ == 1);
    refreshBoard();
    refreshMoves();
  }
  if (k_.CHESS_GameNet_InPhase() == 1) {
    // Spectators have no state to offer.
  }
  int32_t out[4];
  while (k_.CHESS_Game_RecTimeOut(out) == 1) {
    if (out[1] == 1 && running_) finish(1 - (out[0] == 1 ? 1 : 0), tr("Time is up."), ResultDuty::None);
  }
  while (k_.CHESS_Game_RecMoveBack(out) != 0) {
  }
  while (k_.CHESS_GameNet_RecDraw() != 0) {
  }
}

// ---- clocks ------------------------------------------------------------------------

void ChessWindow::resetClocks(int minutes, bool countdown) {
  countdown_ = countdown;
  initialMs_ = static_cast<int64_t>(minutes) * 60000;
  clock_[0] = clock_[1] = countdown ? initialMs_ : 0;
  used_[0] = used_[1] = 0;
  clockSide_ = running_ ? 0 : -1;
  clockTimer_.start();
}

void ChessWindow::switchClock(int mover) {
  if (clockSide_ >= 0 && clockTimer_.isValid()) {
    int64_t elapsed = clockTimer_.elapsed();
    used_[clockSide_] += elapsed;
    clock_[clockSide_] += countdown_ ? -elapsed : elapsed;
  }
  clockTimer_.restart();
  clockSide_ = (mover >= 0 && running_) ? 1 - mover : -1;
}

int64_t ChessWindow::clockMs(int side) const {
  int64_t value = clock_[side];
  if (side == clockSide_ && clockTimer_.isValid()) value += countdown_ ? -clockTimer_.elapsed() : clockTimer_.elapsed();
  return value;
}

void ChessWindow::updateRely() {
  if (!linked_ || kind_ == Kind::Watching) return;
  // How much of the game was played: minutes on both clocks together.
  int64_t used = used_[0] + used_[1];
  if (clockSide_ >= 0 && clockTimer_.isValid()) used += clockTimer_.elapsed();
  float rely = static_cast<float>(static_cast<double>(used) / 60000.0);
  k_.CHESS_Game_ComputeRely(&rely);
}

// ---- display -----------------------------------------------------------------------

void ChessWindow::refreshBoard() {
  std::array<int, 64> byView;
  for (int v = 0; v < 64; ++v) byView[v] = k_.CHESS_GetBoard(0, v);
  board_->setPosition(byView);
  board_->setLastMove(lastFrom_ >= 0 ? viewOf(lastFrom_) : -1, lastTo_ >= 0 ? viewOf(lastTo_) : -1);
  int check = -1;
  if (running_) {
    const int side = sideToMove();
    for (int s = 0; s < 64; ++s)
      if (pieceAt(s) == kingCode(side)) {
        if (k_.CHESS_kingInCheck(kingCode(side)) == 1) check = viewOf(s);
        break;
      }
  }
  board_->setCheckSquare(check);
  const bool input = running_ && !aiThinking_ && kind_ != Kind::Watching && sideToMove() == ownSide_;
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
  moves_->clear();
  for (int r = 1; r <= rows_; r += 2) {
    QString white = rowText(r);
    QString black = r + 1 <= rows_ ? rowText(r + 1) : QString();
    moves_->addItem(QString::asprintf("%3d. %-13s %s", (r + 1) / 2, qPrintable(white), qPrintable(black)));
  }
  moves_->scrollToBottom();
}

void ChessWindow::refreshPlayers() {
  // The own side sits at the bottom, as on the board.
  const int bottom = viewSide_;
  const int top = 1 - bottom;
  auto label = [&](int side) {
    QString name = names_[side].isEmpty() ? (side == 0 ? tr("White") : tr("Black")) : names_[side];
    bool moving = running_ && sideToMove() == side;
    return QStringLiteral("%1 %2%3").arg(side == 0 ? QStringLiteral("\u25CB") : QStringLiteral("\u25CF"), name,
                                         moving ? QStringLiteral("  \u25C0") : QString());
  };
  topName_->setText(label(top));
  bottomName_->setText(label(bottom));
  topClock_->setText(clockText(clockMs(top), countdown_));
  bottomClock_->setText(clockText(clockMs(bottom), countdown_));
}

void ChessWindow::refreshButtons() {
  const bool practice = kind_ == Kind::Practice;
  const bool network = kind_ == Kind::Network;
  const bool idle = !aiThinking_;
  drawButton_->setVisible(!practice);
  drawButton_->setEnabled(network && running_ && !drawOffered_);
  // Practice takes back the player's move and the computer's reply.
  const bool takeBack = practice ? (running_ && idle && rows_ >= 2 && sideToMove() == ownSide_)
                                 : (network && running_ && !takeBackPending_ &&
                                    (sideToMove() == ownSide_ ? rows_ >= 2 : rows_ >= 1));
  takeBackButton_->setEnabled(takeBack);
  resignButton_->setText(linked_ ? tr("Quit game") : tr("Resign"));
  resignButton_->setEnabled(linked_ ? (idle && kind_ != Kind::None) : (running_ && idle));
  newGameButton_->setVisible(practice || !linked_);
  newGameButton_->setEnabled(idle && aiReady_);
}

void ChessWindow::setStatus(const QString& text) { status_->setText(text); }

QString ChessWindow::statusText() const { return status_->text(); }

void ChessWindow::onTakeBackClicked() {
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
  if (aiThinking_) return;
  if (linked_) {
    // The hall asks the player and leaves the table; the game then ends
    // through the link's end state.
    resigned_ = true;
    k_.CHESS_GameNet_Escape();
    return;
  }
  if (running_) finish(1 - ownSide_, tr("You resigned."), ResultDuty::None);
}

void ChessWindow::onNewGameClicked() {
  if (aiThinking_ || !aiReady_) return;
  startPractice();
}

void ChessWindow::onHallMessage(uint32_t message) {
  if (message != kAttention) return;
  // An opponent arrived at the table or declared ready.
  if (soundOn_) QApplication::beep();
  QApplication::alert(this);
  if (!running_ || kind_ == Kind::Practice) setStatus(tr("An opponent is at the table."));
}

}  // namespace zanvo::chessfe
