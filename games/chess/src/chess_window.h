#pragma once
// The chess program's main window: the board, the players with their clocks,
// the move list and the buttons, and the game logic that drives knightcore
// (rules, record and hall link) and knightmind (the computer opponent).
//
// Threading: everything here runs on the UI thread except the computer's
// searches. The opponent's move (libknightmind.so) and a hint (an engine of
// the window's own) are each searched on a thread of their own, which hands
// the move back with a queued call; while one runs, the window calls neither
// engine, and its destructor waits for both threads.
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "chess_libraries.h"
#include "pgn.h"
#include "zanvo/chess/game_history.h"

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace zanvo::knightmind {
class Engine;
}

namespace zanvo::chessfe {

using chess::DrawRule;
using chess::GameHistory;
using chess::Position;

class BoardWidget;
class GameSounds;
class HallWindowWatch;
class WindowMessageFilter;

class ChessWindow : public QWidget {
  Q_OBJECT

 public:
  enum class Kind {
    None,      // no game yet (or the hall called it off)
    Practice,  // against the computer, on this machine
    Network,   // against another player through the hall
    Watching,  // a spectator at a table
    Study,     // a loaded game: both sides move, nothing is sent
  };

  explicit ChessWindow(ChessLibraries& libs, QWidget* parent = nullptr);
  ~ChessWindow() override;

  // Without a hall: a practice game against the computer at once.
  void startStandalone();
  // Inside the hall: announces the window and waits for the link's notices
  // (a module without them is polled). The window id of the hall's main
  // window is watched; 0 watches nothing.
  bool startHall(uint32_t hallWindow);

  // How a promotion is chosen: given the colour, returns the piece code.
  // Defaults to a small menu; tests replace it.
  void setPromotionChooser(std::function<int(int colour)> chooser) { chooser_ = std::move(chooser); }
  // Answers questions (the opponent's draw offer or take-back, the own
  // resignation); defaults to a dialog.
  void setQuestionHandler(std::function<bool(const QString&)> ask) { ask_ = std::move(ask); }
  // The clocks' time source in milliseconds; defaults to a monotonic clock.
  // Tests move time on by hand.
  void setClockSource(std::function<int64_t()> now);

  // Practice: five strength levels, 1 (beginner) .. 5 (the computer's full
  // strength, the default), and the side the player takes. Both are kept in
  // the user's settings and take effect with the next game.
  enum PracticeSide { PlayWhite = 0, PlayBlack = 1, PlayRandom = 2 };
  void setPracticeLevel(int level);
  void setPracticeSide(PracticeSide side);
  int practiceLevel() const { return level_; }
  PracticeSide practiceSide() const { return chosenSide_; }

  // Notation. The board can show any earlier position of the game; a move
  // played or received goes back to the end.
  void showPly(int ply);
  int shownPly() const;  // the move count of the position on the board
  QString pgnText() const;
  QString fenText() const;  // of the position on the board
  bool savePgn(const QString& path, QString& error) const;
  // Loads the first game of a PGN file onto a board for study; refused while
  // a game at the table or the computer's search runs.
  bool loadPgn(const QString& path, QString& error);
  QString sanOf(int ply) const;  // "" outside the game

  // State, for the tests and the screenshot.
  BoardWidget* board() const { return board_; }
  Kind kind() const { return kind_; }
  bool gameRunning() const { return running_; }
  bool aiThinking() const { return aiThinking_; }
  int moveCount() const { return rows_; }
  QString moveRow(int row) const;  // the raw 13 characters of a record row
  QString statusText() const;
  int ownSide() const { return ownSide_; }
  QPushButton* takeBackButton() const { return takeBackButton_; }
  QPushButton* newGameButton() const { return newGameButton_; }
  QPushButton* resignButton() const { return resignButton_; }
  QPushButton* quitButton() const { return quitButton_; }
  QPushButton* drawButton() const { return drawButton_; }
  QPushButton* hintButton() const { return hintButton_; }
  QPushButton* flipButton() const { return flipButton_; }
  QPushButton* saveButton() const { return saveButton_; }
  QPushButton* loadButton() const { return loadButton_; }
  bool hintThinking() const { return hintThinking_; }
  // The last hint as board squares, -1 while none is shown.
  int hintFrom() const { return hintFrom_; }
  int hintTo() const { return hintTo_; }
  const GameHistory& history() const { return history_; }
  GameSounds* sounds() const { return sounds_; }
  int64_t clockOf(int side) const { return clockMs(side); }
  int ticks() const { return tickCount_; }  // polling rounds run so far (a module without notices)
  bool clockTicking() const { return clockTimer_.isActive(); }
  QString timeControlText() const;  // "10 min + 5 s", empty without clocks

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  enum class ResultDuty { None, SendIfWinner, SendDraw };

  // Game flow.
  // The clocks: redrawn, and the flags looked at, when their shown time
  // changes; nothing ticks while no clock runs.
  void tick();
  void scheduleClock();
  // The hall link: on the module's notice, or on the poll timer of a module
  // without one. `rung`: something came, so the end state is read too.
  void onHallNotice();
  void pollTick();
  void handleHall();
  void pollHall(bool rung);
  void beginGame(const int32_t info[8]);
  void callOff();
  void startPractice(bool hallStarted = false);
  // `reasonNamesWinner`: the reason says who won, nothing is added to it.
  void finish(int winner, const QString& reason, ResultDuty duty, bool reasonNamesWinner = false);
  // "Alice resigns: Bob wins" for the side that resigned.
  QString resignation(int loser) const;
  void endProcess(bool announceRelaunch);

  // Moves.
  void onMoveRequested(int fromView, int toView);
  bool tryMove(int from, int to, int side, bool& promotes, QString& why);
  bool applyMove(int from, int to, int side, int promotionCode, int32_t* sent);
  void recordPosition(int from, int to, bool irreversible, bool doubleStep);
  void resetHistory();
  bool endedByRule(int next);
  void afterMove(int mover);
  void runAi();
  void onAiMove(std::array<int32_t, 66> io);
  void requestHint();
  void onHint(int from, int to, const std::string& fen);
  void joinSearches();
  void loadPracticeSettings();
  void savePracticeSettings() const;
  void receiveMove(const int32_t* move);
  bool hasLegalMove(int side);
  bool kingAttacked(int side);
  int pieceAt(int square) const;
  int viewOf(int square) const { return viewSide_ == 0 ? square : 63 - square; }
  // Where the board widget shows a square: turned when black sits at the
  // bottom.
  int displayOf(int square) const { return bottomSide() == 0 ? square : 63 - square; }
  int bottomSide() const;
  int sideToMove() const { return rows_ % 2; }
  void ensureRecordRoom(int rows);
  void takeBack(int count);
  void lastMoveFromRecord();

  // Messages between the players.
  void pollTakeBack();
  void pollDraw();
  void pollTimeOut();
  void pollSpectator();
  void sendResend();
  bool ask(const QString& question);

  // Clocks.
  void resetClocks(int minutes, bool countdown);
  void setTimeControl(int index, int variant);
  void switchClock(int mover);
  int64_t clockMs(int side) const;
  void updateRely();

  // Display.
  void refreshBoard();
  void refreshMoves();
  void refreshPlayers();
  void refreshButtons();
  void setStatus(const QString& text);
  QString rowText(int row) const;
  QString capturedText(int side) const;
  void onTakeBackClicked();
  void onDrawClicked();
  void onResignClicked();
  void onQuitClicked();
  void onFlipClicked();
  void onSaveClicked();
  void onLoadClicked();
  void copyText(const QString& text);
  void markCheck(bool check, bool mate);
  int historyBase() const { return rows_ - history_.plies(); }
  void claimFlag();
  void onNewGameClicked();
  void onHallMessage(uint32_t message);

  ChessLibraries& libs_;
  const Knightcore& k_;

  // Widgets.
  BoardWidget* board_ = nullptr;
  QLabel* topName_ = nullptr;
  QLabel* topClock_ = nullptr;
  QLabel* topCaptured_ = nullptr;
  QLabel* bottomCaptured_ = nullptr;
  QLabel* bottomName_ = nullptr;
  QLabel* bottomClock_ = nullptr;
  QListWidget* moves_ = nullptr;
  QLabel* status_ = nullptr;
  QPushButton* drawButton_ = nullptr;
  QPushButton* takeBackButton_ = nullptr;
  QPushButton* resignButton_ = nullptr;
  QPushButton* newGameButton_ = nullptr;
  QPushButton* quitButton_ = nullptr;
  QPushButton* hintButton_ = nullptr;
  QPushButton* flipButton_ = nullptr;
  QPushButton* saveButton_ = nullptr;
  QPushButton* loadButton_ = nullptr;
  QPushButton* copyPgnButton_ = nullptr;
  QPushButton* copyFenButton_ = nullptr;
  QPushButton* firstButton_ = nullptr;
  QPushButton* prevButton_ = nullptr;
  QPushButton* nextButton_ = nullptr;
  QPushButton* lastButton_ = nullptr;
  QComboBox* levelBox_ = nullptr;
  QComboBox* sideBox_ = nullptr;
  QLabel* levelLabel_ = nullptr;
  QLabel* sideLabel_ = nullptr;

  // Hall link.
  bool linked_ = false;  // CHESS_Server_Init ran
  bool ended_ = false;   // CHESS_Game_Delete ran
  std::unique_ptr<HallWindowWatch> watch_;
  std::unique_ptr<WindowMessageFilter> filter_;
  QTimer pollTimer_;   // only for a module without notices
  QTimer clockTimer_;  // single shot: the next change of a shown clock
  QSocketNotifier* notice_ = nullptr;     // the link's notices
  QSocketNotifier* hallGone_ = nullptr;   // the watched hall window's events
  bool noticePending_ = false;  // came while the computer searched
  bool moreWaiting_ = false;    // the last look stopped at its bound
  int tickCount_ = 0;
  int lastNetState_ = 0;
  bool soundOn_ = true;
  GameSounds* sounds_ = nullptr;
  bool lowTimeWarned_ = false;
  bool lastCapture_ = false;

  // The game.
  Kind kind_ = Kind::None;
  bool running_ = false;
  int ownSide_ = 0;   // the side the player moves
  int viewSide_ = 0;  // the side knightcore shows the board from
  bool flipped_ = false;  // turned by hand
  std::array<int32_t, 8> info_{};
  std::vector<char> record_;
  int rows_ = 0;
  int result_ = 0;
  int lastFrom_ = -1;
  int lastTo_ = -1;
  GameHistory history_;
  // Per move played (index ply - 1): its SAN and its squares.
  std::vector<std::string> sans_;
  std::vector<std::array<int, 2>> plyMoves_;
  int shownPly_ = -1;  // -1: the current position
  std::string resultTag_ = "*";
  QString playerName_;
  PgnGame loaded_;  // the tags of a game loaded for study
  QString names_[2];
  bool resigned_ = false;
  bool takeBackPending_ = false;
  bool drawOffered_ = false;

  // The computer opponent.
  bool aiReady_ = false;
  bool aiThinking_ = false;
  bool closePending_ = false;
  int aiSide_ = 1;  // the computer's side in practice
  int level_ = 5;
  PracticeSide chosenSide_ = PlayWhite;
  std::array<int32_t, 64> aiBoardBefore_{};
  int aiLastFrom_ = 0;
  int aiLastTo_ = 0;
  std::thread aiThread_;
  // Hints come from an engine of the window's own, set up on the position.
  std::unique_ptr<knightmind::Engine> hintEngine_;
  std::thread hintThread_;
  bool hintThinking_ = false;
  int hintFrom_ = -1;
  int hintTo_ = -1;

  // Clocks: remaining (countdown) or used time per side.
  bool countdown_ = false;
  int64_t initialMs_ = 0;
  int64_t incrementMs_ = 0;
  int timeControl_ = 0;
  int timeMinutes_ = 10;
  int64_t clock_[2] = {0, 0};
  int64_t used_[2] = {0, 0};
  int clockSide_ = -1;  // whose clock runs
  int64_t clockStart_ = 0;  // when it started, in nowMs()
  int64_t nowMs() const;
  QElapsedTimer monotonic_;
  std::function<int64_t()> clockSource_;

  std::function<int(int)> chooser_;
  std::function<bool(const QString&)> ask_;
};

}  // namespace zanvo::chessfe
