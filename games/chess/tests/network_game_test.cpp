// A networked game in the window with knightcore's real rules and an
// in-memory stand-in for its hall link: the opponent's moves, resignation
// and time-outs come in through the link's receive calls, and what the
// program sends (moves, time-outs, results) is recorded.
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "board_widget.h"
#include "chess_libraries.h"
#include "chess_window.h"
#include "game_sounds.h"
#include "test_app.h"

namespace {

using namespace zanvo::chessfe;
using Clock = std::chrono::steady_clock;
using Move = std::array<int32_t, KC_MOVE_RECORD_INTS>;
using Four = std::array<int32_t, 4>;

// The move record's int that receive() fills with a clock value.
constexpr int kMoveClockField = 11;
constexpr int kVariantFast = 1;  // three minutes a side
// Start-record mode that makes FakeCore's Game_Begin report the game as called off.
constexpr int kModeCalledOff = -1;

// The stand-in link's queues and what the program sent.
struct FakeLink {
  // Each queue is emptied from the front by one replacement function. The vectors record what the
  // program sent and which results it reported.
  std::deque<std::array<int32_t, KC_GAME_START_INTS>> starts;
  std::deque<Move> moves;
  std::deque<Four> timeOuts;
  std::deque<int> draws;
  std::vector<Move> sent;
  std::vector<Four> sentTimeOuts;
  std::vector<int> results;
};

// The replacements are captureless lambdas, so they reach the test's link through this global.
// start() sets it and TearDown clears it.
FakeLink* g_link = nullptr;
// Keeps the real functions, so a game start can still reset the rules.
Knightcore g_real;

Knightcore FakeCore(const Knightcore& real) {
  Knightcore k = real;  // the rules stay knightcore's own
  k.CHESS_Server_Init = [] {};
  k.CHESS_Game_LoadOver = [] {};
  k.CHESS_GameNet_GameOption = [](int32_t*) { return 0; };
  // Returns 0 while no start is queued and -1 for a called-off start. Otherwise it copies the
  // start record into info, resets the rules for the side in info[0], and returns 1.
  k.CHESS_Game_Begin = [](int32_t* info) {
    if (g_link->starts.empty()) return 0;
    if (g_link->starts.front()[2] == kModeCalledOff) {
      g_link->starts.pop_front();
      return -1;
    }
    std::copy(g_link->starts.front().begin(), g_link->starts.front().end(), info);
    g_link->starts.pop_front();
    g_real.CHESS_GameNet_Init(info[0]);  // the rules reset of a game start
    return 1;
  };
  k.CHESS_GameNet_Clear = [] {};
  k.CHESS_Send = [](const int32_t* mv) {
    Move m;
    std::copy(mv, mv + KC_MOVE_RECORD_INTS, m.begin());
    g_link->sent.push_back(m);
  };
  k.CHESS_LoadSHR = [](int32_t* mv) {
    // Gives the program at most one queued opponent move per call.
    if (g_link->moves.empty()) return 0;
    std::copy(g_link->moves.front().begin(), g_link->moves.front().end(), mv);
    g_link->moves.pop_front();
    return 1;
  };
  k.CHESS_Game_SendMoveBack = [](int, int, int, int) {};
  k.CHESS_Game_RecMoveBack = [](int32_t*) { return 0; };
  k.CHESS_Game_SendTimeOut = [](int a, int b, int c, int d) { g_link->sentTimeOuts.push_back({a, b, c, d}); };
  k.CHESS_Game_RecTimeOut = [](int32_t* out) {
    if (g_link->timeOuts.empty()) return 0;
    std::copy(g_link->timeOuts.front().begin(), g_link->timeOuts.front().end(), out);
    g_link->timeOuts.pop_front();
    return 1;
  };
  k.CHESS_GameNet_SendDraw = [](int, int) {};
  k.CHESS_GameNet_RecDraw = [] {
    // 0 means that no draw message is waiting.
    if (g_link->draws.empty()) return 0;
    int code = g_link->draws.front();
    g_link->draws.pop_front();
    return code;
  };
  k.CHESS_GameNet_Resend = [](const int32_t*) {};
  k.CHESS_GameNet_RecResend = [](int32_t*) { return 0; };
  k.CHESS_GameNet_SendRestart = [] {};
  k.CHESS_GameNet_RecRestart = [] { return 0; };
  k.CHESS_GameNet_InPhase = [] { return 0; };
  k.CHESS_Game_ComputeRely = [](const float*) {};
  k.CHESS_Game_SendResult = [](int won) { g_link->results.push_back(won); };
  k.CHESS_GameNet_QuitGame = [] { return 0; };
  k.CHESS_GameNet_PlayerName = [](int which) { return which == 0 ? "bob" : "alice"; };
  k.CHESS_GameNet_FinalQuit = [] {};
  k.CHESS_GameNet_Escape = [] {};
  k.CHESS_Game_Delete = [] {};
  k.CHESS_GameNet_Notifier = [] { return -1; };  // a module without notices: the window polls it
  return k;
}

// Square index from a name such as "e2": 4 + 8*1 = 12.
int sq(const char* name) { return (name[0] - 'a') + 8 * (name[1] - '1'); }

class NetworkGameTest : public ::testing::Test {
 protected:
  // Runs once for the suite. If loading fails, libs_ stays null and each start() fails with
  // error_.
  static void SetUpTestSuite() {
    TestApp();
    UseOwnWorkingFolder();
    libs_ = new ChessLibraries;
    if (!libs_->load(DefaultLibraryFolders(), error_)) {
      delete libs_;
      libs_ = nullptr;
      return;
    }
    g_real = libs_->core();
    libs_->replaceCore(FakeCore(g_real));
  }

  // A game at a table: `own` is the program's side.
  void start(int own, int soundOption = 0) {
    ASSERT_NE(libs_, nullptr) << error_;
    // Set before the window exists, so the replaced functions find the link from the first poll
    // on.
    g_link = &link_;
    own_ = own;
    window_ = std::make_unique<ChessWindow>(*libs_);
    // The window reads time only from now_, so clocks move only when a test changes now_.
    window_->setClockSource([this] { return now_; });
    // Answers any question, such as a request to confirm a resignation, with answer_.
    window_->setQuestionHandler([this](const QString&) { return answer_; });
    window_->sounds()->setPlayHook([this](GameSounds::Sound s) { heard_.push_back(s); });
    window_->startHall(0);
    window_->resize(800, 560);
    // The start record gives the own side, 502, mode 2, the fast variant and the sound option;
    // Game_Begin hands it over on a later poll.
    link_.starts.push_back({own, 502, 2, 0, kVariantFast, soundOption, 0, 0});
    ASSERT_TRUE(waitFor([&] { return window_->gameRunning(); }));
  }

  void TearDown() override {
    window_.reset();
    g_link = nullptr;
  }

  template <typename F>
  bool waitFor(F done) {
    auto end = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < end) {
      if (done()) return true;
      QTest::qWait(10);
    }
    return false;
  }
  // Two polling rounds: whatever the link held has been seen.
  void settle() {
    // ticks() counts polling rounds; two more rounds mean the link was polled after anything
    // already queued.
    const int seen = window_->ticks();
    ASSERT_TRUE(waitFor([&] { return window_->ticks() >= seen + 2; }));
  }

  void click(int square) {
    BoardWidget* b = window_->board();
    // With black as its own side the view is flipped, e.g. e7 (52) becomes view 11.
    const int view = own_ == 0 ? square : 63 - square;
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, b->squareRect(view).center());
  }
  // The program's own move, by clicks.
  void play(const std::string& m) {
    const int before = window_->moveCount();
    click(sq(m.c_str()));
    click(sq(m.c_str() + 2));
    // The two clicks must add exactly one move; otherwise the status text shows why.
    ASSERT_EQ(window_->moveCount(), before + 1) << m << ": " << window_->statusText().toStdString();
  }
  // The opponent's move, through the link.
  void receive(const std::string& m) {
    const int before = window_->moveCount();
    Move mv{};
    mv[KC_MOVE_FROM] = sq(m.c_str());
    mv[KC_MOVE_TO] = sq(m.c_str() + 2);
    mv[KC_MOVE_EXTRA1] = -1;
    // The move belongs to the opponent's side, 1 - own_.
    mv[KC_MOVE_SIDE] = 1 - own_;
    mv[kMoveClockField] = 170000;
    link_.moves.push_back(mv);
    ASSERT_TRUE(waitFor([&] { return window_->moveCount() == before + 1; })) << m;
  }

  static ChessLibraries* libs_;
  static std::string error_;
  FakeLink link_;
  std::unique_ptr<ChessWindow> window_;
  int own_ = 0;
  int64_t now_ = 1000;
  bool answer_ = true;
  std::vector<GameSounds::Sound> heard_;
};

ChessLibraries* NetworkGameTest::libs_ = nullptr;
std::string NetworkGameTest::error_;

TEST_F(NetworkGameTest, RepetitionDrawIsReportedByTheSideToMove) {
  struct Case {
    const char* name;
    int own;
    bool reports;
  } cases[] = {{"white moves next and reports", 0, true}, {"black made the last move and stays silent", 1, false}};
  // The knights go out and back twice, so the start position comes back a third time after move 8,
  // with white to move.
  const char* moves[] = {"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1", "f6g8"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    link_ = FakeLink{};
    start(c.own);
    for (int i = 0; i < 8; ++i) {
      // Even indexes are white's moves, so the program plays exactly the moves of its own side.
      if (i % 2 == c.own)
        play(moves[i]);
      else
        receive(moves[i]);
      if (i < 7) {
        EXPECT_TRUE(window_->gameRunning()) << i;
      }
    }
    EXPECT_FALSE(window_->gameRunning());
    EXPECT_TRUE(window_->statusText().contains(QStringLiteral("three times"))) << window_->statusText().toStdString();
    // Only the side to move after the repetition reports a result, and it reports 0.
    EXPECT_EQ(link_.results, c.reports ? std::vector<int>{0} : std::vector<int>{});
    window_.reset();
  }
}

TEST_F(NetworkGameTest, ResignationAsksFirstAndTellsTheOpponent) {
  start(0);
  play("e2e4");
  receive("e7e5");
  // A declined confirmation must leave the game running with nothing sent.
  answer_ = false;
  window_->resignButton()->click();
  EXPECT_TRUE(window_->gameRunning());
  EXPECT_TRUE(link_.sentTimeOuts.empty());

  answer_ = true;
  window_->resignButton()->click();
  EXPECT_FALSE(window_->gameRunning());
  ASSERT_EQ(link_.sentTimeOuts.size(), 1u);
  // Side 0 lost (value 1) after two moves, by resignation (reason 1); the
  // winner's module reports the result.
  EXPECT_EQ(link_.sentTimeOuts[0], (Four{0, 1, 2, 1}));
  EXPECT_TRUE(link_.results.empty());
}

// Both programs name who resigned and who won, and keep saying so when the
// hall calls the game off after the server has scored it; a game called off
// while it runs says that instead.
TEST_F(NetworkGameTest, AResignationNamesBothPlayersAndOutlastsTheCallOff) {
  struct Case {
    const char* name;
    int own;
    bool ownResigns;
    const char* shown;
  } cases[] = {
      {"white resigns at this board", 0, true, "alice resigns: bob wins"},
      {"black resigns at this board", 1, true, "bob resigns: alice wins"},
      {"white's resignation reaches black", 1, false, "alice resigns: bob wins"},
      {"black's resignation reaches white", 0, false, "bob resigns: alice wins"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    link_ = FakeLink{};
    start(c.own);
    if (c.ownResigns)
      window_->resignButton()->click();
    else
      link_.timeOuts.push_back({1 - c.own, 1, 0, 1});
    ASSERT_TRUE(waitFor([&] { return !window_->gameRunning(); }));
    EXPECT_EQ(window_->statusText().toStdString(), c.shown);
    // A called-off start after the game has ended. Waiting until it is taken and for two more
    // rounds shows that the status text stayed the same.
    link_.starts.push_back({0, 0, kModeCalledOff, 0, 0, 0, 0, 0});
    ASSERT_TRUE(waitFor([&] { return link_.starts.empty(); }));
    settle();
    EXPECT_EQ(window_->statusText().toStdString(), c.shown);
    window_.reset();
  }
  link_ = FakeLink{};
  start(0);
  // Called off while the game runs, the game ends with its own message.
  link_.starts.push_back({0, 0, kModeCalledOff, 0, 0, 0, 0, 0});
  ASSERT_TRUE(waitFor([&] { return !window_->gameRunning(); }));
  EXPECT_EQ(window_->statusText().toStdString(), "The game was called off.");
}

TEST_F(NetworkGameTest, OpponentsFallenFlagIsClaimedAfterTheGrace) {
  start(0);
  play("e2e4");
  // Three minutes for black, whose clock runs from the own move on.
  now_ += 180000 + 2000;
  // 182000 ms on black's clock is still within the grace, so nothing is claimed.
  settle();
  EXPECT_TRUE(window_->gameRunning());  // within the grace
  EXPECT_TRUE(link_.sentTimeOuts.empty());
  now_ += 2000;
  ASSERT_TRUE(waitFor([&] { return !window_->gameRunning(); }));
  ASSERT_EQ(link_.sentTimeOuts.size(), 1u);
  // Black's side, value 2 after one move, reason 0; the claimant's module reports the win as 1.
  EXPECT_EQ(link_.sentTimeOuts[0], (Four{1, 2, 1, 0}));  // black's flag, claimed
  EXPECT_EQ(link_.results, std::vector<int>{1});
}

TEST_F(NetworkGameTest, OwnFlagFallingLosesAndAClaimIsAccepted) {
  start(0);
  // Three minutes without a move: the program's own flag falls, and it reports the loss without
  // sending a result.
  now_ += 180000;
  ASSERT_TRUE(waitFor([&] { return !window_->gameRunning(); }));
  ASSERT_EQ(link_.sentTimeOuts.size(), 1u);
  EXPECT_EQ(link_.sentTimeOuts[0], (Four{0, 1, 0, 0}));
  EXPECT_TRUE(link_.results.empty());

  // The other way: the opponent claims on the own clock.
  window_.reset();
  link_ = FakeLink{};
  // The time goes back, so the new game's clocks start as the first game's did.
  now_ = 1000;
  start(1);
  receive("e2e4");
  // The opponent claims a time-out on the program's clock, with black's side, value 2, one move
  // and reason 0.
  link_.timeOuts.push_back({1, 2, 1, 0});
  ASSERT_TRUE(waitFor([&] { return !window_->gameRunning(); }));
  EXPECT_TRUE(window_->statusText().contains(QStringLiteral("You lose"))) << window_->statusText().toStdString();
  EXPECT_TRUE(link_.results.empty());
}

TEST_F(NetworkGameTest, SoundsFollowTheGameAndTheHallsOption) {
  using S = GameSounds;
  // Sound option 1 in the start record turns the sounds on.
  start(0, 1);
  play("e2e4");
  receive("d7d5");
  play("e4d5");
  receive("d8d5");
  play("b1c3");
  receive("d5e5");  // check
  window_->resignButton()->click();
  // Game start, the two pawn moves, the two captures on d5, Nc3, Qe5 with check, then the game end
  // on resigning.
  EXPECT_EQ(heard_, (std::vector<S::Sound>{S::GameStart, S::Move, S::Move, S::Capture, S::Capture, S::Move, S::Check,
                                           S::GameEnd}));

  // The option off: silence.
  window_.reset();
  link_ = FakeLink{};
  heard_.clear();
  // With option 0 no sound is played at all.
  start(0, 0);
  play("e2e4");
  receive("e7e5");
  EXPECT_TRUE(heard_.empty());
}

}  // namespace
