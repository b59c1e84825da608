#pragma once
// The chess program's main window: the board, the players with their clocks,
// the move list and the buttons, and the game logic that drives knightcore
// (rules, record and hall link) and knightmind (the computer opponent).
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "chess_libraries.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace zanvo::chessfe {

class BoardWidget;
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
  };

  explicit ChessWindow(ChessLibraries& libs, QWidget* parent = nullptr);
  ~ChessWindow() override;

  // Without a hall: a practice game against the computer at once.
  void startStandalone();
  // Inside the hall: announces the window and polls the link. The window id
  // of the hall's main window is watched; 0 watches nothing.
  bool startHall(uint32_t hallWindow);

  // How a promotion is chosen: given the colour, returns the piece code.
  // Defaults to a small menu; tests replace it.
  void setPromotionChooser(std::function<int(int colour)> chooser) { chooser_ = std::move(chooser); }
  // Answers the opponent's questions (draw, take-back); defaults to a dialog.
  void setQuestionHandler(std::function<bool(const QString&)> ask) { ask_ = std::move(ask); }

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

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  enum class ResultDuty { None, SendIfWinner, SendDraw };

  // Game flow.
  void tick();
  void pollHall();
  void beginGame(const int32_t info[8]);
  void callOff();
  void startPractice();
  void finish(int winner, const QString& reason, ResultDuty duty);
  void endProcess(bool announceRelaunch);

  // Moves.
  void onMoveRequested(int fromView, int toView);
  bool tryMove(int from, int to, int side, bool& promotes, QString& why);
  bool applyMove(int from, int to, int side, int promotionCode, int32_t* sent);
  void afterMove(int mover);
  void runAi();
  static void pumpEvents();
  void receiveMove(const int32_t* move);
  bool hasLegalMove(int side);
  bool kingAttacked(int side);
  int pieceAt(int square) const;
  int viewOf(int square) const { return viewSide_ == 0 ? square : 63 - square; }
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
  void onTakeBackClicked();
  void onDrawClicked();
  void onResignClicked();
  void onNewGameClicked();
  void onHallMessage(uint32_t message);

  ChessLibraries& libs_;
  const Knightcore& k_;

  // Widgets.
  BoardWidget* board_ = nullptr;
  QLabel* topName_ = nullptr;
  QLabel* topClock_ = nullptr;
  QLabel* bottomName_ = nullptr;
  QLabel* bottomClock_ = nullptr;
  QListWidget* moves_ = nullptr;
  QLabel* status_ = nullptr;
  QPushButton* drawButton_ = nullptr;
  QPushButton* takeBackButton_ = nullptr;
  QPushButton* resignButton_ = nullptr;
  QPushButton* newGameButton_ = nullptr;

  // Hall link.
  bool linked_ = false;  // CHESS_Server_Init ran
  bool ended_ = false;   // CHESS_Game_Delete ran
  std::unique_ptr<HallWindowWatch> watch_;
  std::unique_ptr<WindowMessageFilter> filter_;
  QTimer tickTimer_;
  int tickCount_ = 0;
  int lastNetState_ = 0;
  bool soundOn_ = true;

  // The game.
  Kind kind_ = Kind::None;
  bool running_ = false;
  int ownSide_ = 0;   // the side the player moves
  int viewSide_ = 0;  // the side knightcore shows the board from
  std::array<int32_t, 8> info_{};
  std::vector<char> record_;
  int rows_ = 0;
  int result_ = 0;
  int lastFrom_ = -1;
  int lastTo_ = -1;
  QString names_[2];
  bool resigned_ = false;
  bool takeBackPending_ = false;
  bool drawOffered_ = false;

  // The computer opponent.
  bool aiReady_ = false;
  bool aiThinking_ = false;
  bool closePending_ = false;
  std::array<int32_t, 64> aiBoardBefore_{};
  int aiLastFrom_ = 0;
  int aiLastTo_ = 0;
  QElapsedTimer pumpTimer_;
  // The window whose computer is thinking: knightmind's pump takes no
  // argument, so pumpEvents finds the window here.
  inline static ChessWindow* pumpWindow_ = nullptr;

  // Clocks: remaining (countdown) or used time per side.
  bool countdown_ = false;
  int64_t initialMs_ = 0;
  int64_t clock_[2] = {0, 0};
  int64_t used_[2] = {0, 0};
  int clockSide_ = -1;  // whose clock runs
  QElapsedTimer clockTimer_;

  std::function<int(int)> chooser_;
  std::function<bool(const QString&)> ask_;
};

}  // namespace zanvo::chessfe
