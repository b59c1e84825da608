// The hall link across processes: this test plays the hall. It creates the
// hall's mailbox, starts the stand-in front-end with the hall's command line,
// and relays records between it (and, for two-player cases, a second one)
// the way the hall and the server do.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "zanvo/chess/knightcore.h"
#include "zanvo/core/records.h"
#include "zanvo/core/shared_mailbox.h"
#include "zanvo/platform/window_messages.h"
#include "needs_display.h"
#include "x11_test_window.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Record = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// Generous: only a hung or crashed child runs into it.
constexpr auto kDeadline = 20s;

constexpr uint32_t kMove = 4501, kTakeBack = 4502, kTimeOut = 4503, kDraw = 4504, kResend = 4505,
                   kRestart = 4506;

int32_t i32(const Record& r, size_t off) {
  int32_t v;
  std::memcpy(&v, r.data() + off, 4);
  return v;
}
float f32(const Record& r, size_t off) {
  float v;
  std::memcpy(&v, r.data() + off, 4);
  return v;
}
uint32_t idOf(const Record& r) { return r.size() >= 4 ? static_cast<uint32_t>(i32(r, 0)) : 0; }

Record message(uint32_t id, uint32_t size, const std::vector<int32_t>& payload = {}) {
  Record r(size, 0);
  std::memcpy(r.data(), &id, 4);
  std::memcpy(r.data() + 4, &size, 4);
  for (size_t i = 0; i < payload.size(); ++i) std::memcpy(r.data() + 32 + 4 * i, &payload[i], 4);
  return r;
}

struct Player {
  const char* name;
  int32_t id;
  float rating;
};

// GAME_SETUP as the hall builds it for a networked start (mode 2), a
// practice game (1) or a reset (-1).
Record gameSetup(int32_t own, int32_t designated, int32_t mode, Player first, Player second, int32_t variant = 0) {
  zanvo::GameSetup s{};
  s.h.id = zanvo::GAME_SETUP;
  s.h.size = sizeof s;
  s.resultId = zanvo::ROOM_GAME_RESULT;
  s.leaveId = zanvo::ROOM_LEAVE_TABLE;
  s.inPhaseId = zanvo::ROOM_IN_PHASE;
  s.refusedId = zanvo::ROOM_REFUSED;
  s.ownUserId = own;
  s.designated = designated;
  s.players = mode;
  s.variant = variant;
  for (auto& seat : s.seats) seat = zanvo::EmptyPlayer();
  zanvo::CopyText(s.seats[0].name, first.name);
  s.seats[0].userId = first.id;
  s.seats[0].rating = first.rating;
  zanvo::CopyText(s.seats[1].name, second.name);
  s.seats[1].userId = second.id;
  s.seats[1].rating = second.rating;
  s.option[0] = 3;
  s.option[2] = 5;
  s.more[0] = 600;
  Record r(sizeof s);
  std::memcpy(r.data(), &s, sizeof s);
  return r;
}

const Player kAlice{"alice", 501, 1003.5f};
const Player kBob{"bob", 502, 1000.0f};

std::vector<std::string> split(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> v;
  std::string t;
  while (in >> t) v.push_back(t);
  return v;
}

std::string uniqueName(const char* prefix) {
  static std::atomic<int> counter{0};
  return std::string(prefix) + std::to_string(getpid()) + "_" + std::to_string(counter++);
}

// The hall's main window: a window of our own that collects the messages.
using HallWindow = zanvo::test::X11TestWindow;

// The one-time number the hall hands every game on its command line.
constexpr uint64_t kAnnouncement = 0xfedcba9876543210ULL;
constexpr const char* kAnnouncementText = "fedcba9876543210";

// One game process as the hall sees it: the two mailboxes and the process,
// remote-controlled through its standard input and output.
class Frontend {
 public:
  struct Options {
    bool arguments = true;
    bool hallQueue = true;  // create the hall's queue before the start
    std::string myData;     // contents of "mydata.dat"; none when empty
    uint32_t window = 0;
    bool bells = false;     // hand over the doorbells as the hall does
  };

  explicit Frontend(const Options& o) {
    dir_ = std::filesystem::temp_directory_path() / uniqueName("knightcore_link_");
    std::filesystem::create_directories(dir_);
    if (!o.myData.empty()) std::ofstream(dir_ / "mydata.dat") << o.myData;
    inName_ = uniqueName("kc_msgin_");
    outName_ = uniqueName("kc_msgout_");
    if (o.hallQueue) toGame_.createWriter(inName_.c_str(), 0);

    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    std::string err = (dir_ / "stderr.txt").string();
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&fa, dir_.c_str());
    std::string exe = FRONTEND_CHILD_PATH;
    std::string window = std::to_string(o.window);
    std::string announcement = kAnnouncementText;
    std::vector<char*> argv{exe.data()};
    if (o.arguments) {
      argv.push_back(inName_.data());
      argv.push_back(outName_.data());
      argv.push_back(window.data());
      argv.push_back(announcement.data());
    }
    std::string bellsWord = "3,4";
    int copies[2] = {-1, -1};
    if (o.bells && gameBell_.create() && hallBell_.create()) {
      copies[0] = fcntl(gameBell_.fd(), F_DUPFD_CLOEXEC, 10);
      copies[1] = fcntl(hallBell_.fd(), F_DUPFD_CLOEXEC, 10);
      posix_spawn_file_actions_adddup2(&fa, copies[0], 3);
      posix_spawn_file_actions_adddup2(&fa, copies[1], 4);
      argv.push_back(bellsWord.data());
      toGame_.setPeerBell(&gameBell_);
      fromGame_.setPeerBell(&gameBell_);
    }
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, exe.c_str(), &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    for (int c : copies)
      if (c >= 0) close(c);
    close(in[0]);
    close(out[1]);
    toChild_ = in[1];
    fromChild_ = out[0];
  }

  ~Frontend() {
    if (pid_ > 0) {
      call("exit");
      close(toChild_);
      int status = 0;
      waitpid(pid_, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "front-end ended badly: " << status;
    }
    if (fromChild_ >= 0) close(fromChild_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  bool running() const { return pid_ > 0; }

  // Runs one export in the child; the reply's words after "ok".
  std::vector<std::string> call(const std::string& command) {
    std::string line = command + "\n";
    if (write(toChild_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
      ADD_FAILURE() << "front-end gone before " << command;
      return {};
    }
    auto end = Clock::now() + kDeadline;
    size_t nl;
    while ((nl = buffer_.find('\n')) == std::string::npos) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      pollfd p{fromChild_, POLLIN, 0};
      char chunk[4096];
      ssize_t got = left > 0 && ::poll(&p, 1, static_cast<int>(left)) > 0 ? read(fromChild_, chunk, sizeof chunk) : -1;
      if (got <= 0) {
        ADD_FAILURE() << "no answer to " << command;
        return {};
      }
      buffer_.append(chunk, static_cast<size_t>(got));
    }
    auto words = split(buffer_.substr(0, nl));
    buffer_.erase(0, nl + 1);
    if (words.empty() || words[0] != "ok") {
      ADD_FAILURE() << command << " -> " << (words.empty() ? "" : words[0]);
      return {};
    }
    words.erase(words.begin());
    return words;
  }

  // The integer results of a call.
  std::vector<int> ints(const std::string& command) {
    std::vector<int> v;
    for (auto& w : call(command)) v.push_back(std::atoi(w.c_str()));
    return v;
  }

  // Repeats a polling export until its result is not 0.
  std::vector<int> poll(const std::string& command) {
    auto end = Clock::now() + kDeadline;
    std::vector<int> v;
    do {
      v = ints(command);
      if (v.empty() || v[0] != 0) return v;
      std::this_thread::sleep_for(2ms);
    } while (Clock::now() < end);
    ADD_FAILURE() << command << " kept returning 0";
    return v;
  }

  void init() {
    call("init");
    fromGame_.openReader(zanvo::FILE_MAP_WRITE | zanvo::FILE_MAP_READ, outName_.c_str());
  }

  // Hands a record to the game and waits until the mailbox has taken it in.
  void deliver(const Record& r) {
    ASSERT_TRUE(toGame_.post(r.data()));
    auto end = Clock::now() + kDeadline;
    while (toGame_.pendingCount() > 0 && Clock::now() < end) {
      std::this_thread::sleep_for(1ms);
      toGame_.flush();
    }
    ASSERT_EQ(toGame_.pendingCount(), 0u);
  }

  // The next record the game wrote for the hall.
  Record receive() {
    Record r;
    auto end = Clock::now() + kDeadline;
    while (Clock::now() < end) {
      if (fromGame_.take(r)) return r;
      std::this_thread::sleep_for(1ms);
    }
    ADD_FAILURE() << "nothing from the game";
    return {};
  }

  // Proves that nothing was sent before: the restart record always goes
  // out, and the queue keeps its order.
  void expectNothingSent() {
    call("restart");
    Record r = receive();
    EXPECT_EQ(idOf(r), kRestart) << "an earlier record went out: id " << idOf(r);
  }

  void startGame(const Record& setup) {
    deliver(setup);
    ASSERT_EQ(poll("begin").at(0), 1);
    call("setup");
  }

  std::string stderrText() const {
    std::ifstream in(dir_ / "stderr.txt");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const std::string& inName() const { return inName_; }
  zanvo::CSMsgShare& toGame() { return toGame_; }
  zanvo::CDoorbell& gameBell() { return gameBell_; }
  zanvo::CDoorbell& hallBell() { return hallBell_; }

 private:
  std::filesystem::path dir_;
  std::string inName_, outName_;
  zanvo::CDoorbell gameBell_, hallBell_;  // before the queues that ring them
  zanvo::CSMsgShare toGame_, fromGame_;
  pid_t pid_ = -1;
  int toChild_ = -1, fromChild_ = -1;
  std::string buffer_;
};

Frontend::Options withWindow(uint32_t window, std::string myData = "") {
  Frontend::Options o;
  o.window = window;
  o.myData = std::move(myData);
  return o;
}

std::unique_ptr<Frontend> startFrontend(Frontend::Options o = {}) {
  auto f = std::make_unique<Frontend>(o);
  EXPECT_TRUE(f->running());
  return f;
}

// The relayed record as the server hands it on: unchanged.
Record relay(Frontend& from, Frontend& to) {
  Record r = from.receive();
  if (!r.empty()) to.deliver(r);
  return r;
}

TEST(KnightcoreLink, NetworkedGameFromSetupToResult) {
  HallWindow hall;
  ZANVO_NEEDS_DISPLAY(hall.available()) << "the announcement goes to a hall window";
  auto game = startFrontend(withWindow(hall.id(), "4242 rest"));
  game->init();
  game->call("loadover");
  auto m = hall.next();
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->message, 1124u);
  EXPECT_EQ(m->wParam, 1u);
  EXPECT_EQ(m->lParam, 4242u);
  EXPECT_EQ(m->tag, kAnnouncement) << "the launch's number comes back with the window";

  zanvo::GameOptions options{};
  options.h.id = zanvo::GAME_OPTIONS;
  options.h.size = sizeof options;
  options.option[0] = 7;
  options.option[2] = 9;
  options.more[0] = 300;
  Record o(sizeof options);
  std::memcpy(o.data(), &options, sizeof options);
  game->deliver(o);
  EXPECT_EQ(game->poll("option"), (std::vector<int>{1, 7, 9, 300}));

  // Alice (seat 0) plays; Bob is the designated player, so he has side 1.
  game->deliver(gameSetup(kAlice.id, kBob.id, 2, kAlice, kBob));
  EXPECT_EQ(game->poll("begin"), (std::vector<int>{1, 0, kBob.id, 2, 5, 0, 3, 600, 0}));
  EXPECT_EQ(game->call("name 0"), std::vector<std::string>{"[bob]"});
  EXPECT_EQ(game->call("name 1"), std::vector<std::string>{"[alice]"});
  game->call("setup");

  // Own move: checked, then sent with the own side in field 10.
  auto checked = game->ints("check 12 28 0");
  ASSERT_EQ(checked.at(0), 1);
  std::string send = "send";
  for (size_t i = 1; i < checked.size(); ++i) send += " " + std::to_string(checked[i]);
  game->call(send);
  Record move = game->receive();
  ASSERT_EQ(move.size(), 92u);
  EXPECT_EQ(idOf(move), kMove);
  EXPECT_EQ(i32(move, 4), 92);
  const int32_t expected[15] = {-1, 0, 12, 28, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 15; ++i) EXPECT_EQ(i32(move, 32 + 4 * static_cast<size_t>(i)), expected[i]) << i;

  // The server sends the move to both players: the own echo is dropped.
  game->deliver(move);
  EXPECT_EQ(game->poll("loadshr").at(0), 2);

  // Bob's e7-e5 arrives and is handed over unchanged.
  game->deliver(message(kMove, 92, {-1, 0, 52, 36, 4, 5, 2, 0, 0, 0, 1, 11, 12, 13, 14}));
  EXPECT_EQ(game->poll("loadshr"), (std::vector<int>{1, -1, 0, 52, 36, 4, 5, 2, 0, 0, 0, 1, 11, 12, 13, 14}));
  EXPECT_EQ(game->ints("loadshr"), std::vector<int>(16, 0));
  EXPECT_EQ(game->ints("check 52 36 1").at(0), 1);

  // Alice wins after half of the game's measure against an unrated Bob.
  game->call("rely 4000");
  game->call("result 1");
  Record result = game->receive();
  ASSERT_EQ(result.size(), 184u);
  EXPECT_EQ(idOf(result), zanvo::ROOM_GAME_RESULT);
  EXPECT_EQ(i32(result, 4), 184);
  EXPECT_EQ(i32(result, 32), 2);
  EXPECT_FLOAT_EQ(f32(result, 36), 0.5f);
  EXPECT_EQ(i32(result, 40), kAlice.id);
  EXPECT_EQ(i32(result, 44), kBob.id);
  EXPECT_FLOAT_EQ(f32(result, 104), 1.0f);
  EXPECT_EQ(f32(result, 108), 0.0f);
  EXPECT_EQ(static_cast<int8_t>(result[168]), 1);
  EXPECT_EQ(static_cast<int8_t>(result[169]), -1);
  for (size_t off : {48u, 112u, 170u}) EXPECT_EQ(result[off], 0) << "unfilled entries stay zero";

  game->deliver(message(zanvo::GAME_CLOSE, 36));
  EXPECT_EQ(game->poll("quit").at(0), 1);
  game->call("delete");
  game->call("delete");  // a second stop finds no channel
}

struct RatingCase {
  const char* name;
  float rating1, rating2;
  bool ownIsFirst;
  int relyThousandths;
  int variant;
  int won;
  float weight, change1, change2;
  int outcome1, outcome2;
};

void PrintTo(const RatingCase& c, std::ostream* os) { *os << c.name; }

class KnightcoreRating : public ::testing::TestWithParam<RatingCase> {};

TEST_P(KnightcoreRating, ResultRecordCarriesWeightAndChanges) {
  const RatingCase& c = GetParam();
  auto game = startFrontend();
  game->init();
  Player first{"first", 701, c.rating1}, second{"second", 702, c.rating2};
  game->startGame(gameSetup(c.ownIsFirst ? first.id : second.id, second.id, 2, first, second, c.variant));
  game->call("rely " + std::to_string(c.relyThousandths));
  game->call("result " + std::to_string(c.won));
  Record r = game->receive();
  ASSERT_EQ(r.size(), 184u);
  EXPECT_FLOAT_EQ(f32(r, 36), c.weight);
  EXPECT_EQ(i32(r, 40), first.id);
  EXPECT_EQ(i32(r, 44), second.id);
  EXPECT_FLOAT_EQ(f32(r, 104), c.change1);
  EXPECT_FLOAT_EQ(f32(r, 108), c.change2);
  EXPECT_EQ(static_cast<int8_t>(r[168]), c.outcome1);
  EXPECT_EQ(static_cast<int8_t>(r[169]), c.outcome2);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KnightcoreRating,
    ::testing::Values(
        RatingCase{"HalfPlayedWinOverUnrated", 1003.5f, 1000.0f, true, 4000, 0, 1, 0.5f, 1.0f, 0.0f, 1, -1},
        RatingCase{"WinOverRatedCountsFully", 1200.0f, 1001.0f, true, 0, 0, 1, 1.0f, 2.0f, -1.0f, 1, -1},
        RatingCase{"SecondWinsTooShortAGame", 1000.0f, 1100.0f, false, 1000, 0, 1, 0.0f, 0.0f, 0.0f, -1, 1},
        RatingCase{"SecondWinsWithDivisorThree", 1000.5f, 1100.0f, false, 1500, 1, 1, 1.0f, -0.5f, 2.0f, -1, 1},
        RatingCase{"SecondWinsOverUnratedDivisorThree", 1000.0f, 1100.0f, false, 1500, 1, 1, 0.5f, 0.0f, 1.0f, -1,
                   1},
        RatingCase{"DrawWeightIsNotClamped", 1200.0f, 1300.0f, true, 12000, 0, 0, 1.5f, 0.0f, 0.0f, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KnightcoreLink, TwoPlayersExchangeTakeBacksTimeOutsAndDraws) {
  auto white = startFrontend();
  auto black = startFrontend();
  white->init();
  black->init();
  // Bob is designated: he plays side 1 on both machines.
  white->startGame(gameSetup(kAlice.id, kBob.id, 2, kAlice, kBob));
  black->startGame(gameSetup(kBob.id, kBob.id, 2, kAlice, kBob));
  EXPECT_EQ(black->ints("turn").at(0), 0);

  // A move travels to the other player's module.
  ASSERT_EQ(white->ints("check 12 28 0").at(0), 1);
  white->call("send -1 0 12 28 0 0 1 0 0 0 0 0 0 0 0");
  relay(*white, *black);
  auto got = black->poll("loadshr");
  EXPECT_EQ(got.at(0), 1);
  EXPECT_EQ(got.at(3), 12);
  EXPECT_EQ(got.at(4), 28);
  EXPECT_EQ(black->ints("check 12 28 0").at(0), 1);

  // Take-back: the first two integers arrive swapped.
  white->call("moveback 5 0 7 8");
  Record tb = relay(*white, *black);
  EXPECT_EQ(idOf(tb), kTakeBack);
  EXPECT_EQ(tb.size(), 48u);
  EXPECT_EQ(black->poll("recmoveback"), (std::vector<int>{5, 0, 5, 7, 8}));
  // An answer of 0 or 1 addressed to the own side yields 0.
  black->call("moveback 1 0 0 0");
  relay(*black, *white);
  auto answer = white->ints("recmoveback");
  for (int i = 0; answer.at(2) == 0 && i < 5000; ++i) {
    std::this_thread::sleep_for(2ms);
    answer = white->ints("recmoveback");
  }
  EXPECT_EQ(answer, (std::vector<int>{0, 0, 1, 0, 0}));

  // Draw offers: the other side sees the code, the echo is ignored.
  white->call("draw 0 3");
  Record draw = relay(*white, *black);
  EXPECT_EQ(draw.size(), 40u);
  EXPECT_EQ(black->poll("recdraw").at(0), 3);
  white->deliver(draw);
  black->call("draw 1 4");
  relay(*black, *white);
  EXPECT_EQ(white->poll("recdraw").at(0), 4);  // the own offer before it gave 0

  // Restart reaches the player but only spectators act on it.
  white->call("restart");
  Record restart = relay(*white, *black);
  EXPECT_EQ(idOf(restart), kRestart);
  EXPECT_EQ(restart.size(), 36u);

  // Black's clock ran out: white's module claims the win by itself.
  black->call("timeout 1 1 0 9");
  Record to = relay(*black, *white);
  EXPECT_EQ(idOf(to), kTimeOut);
  EXPECT_EQ(white->poll("rectimeout"), (std::vector<int>{1, 1, 1, 0, 9}));
  Record win = white->receive();
  EXPECT_EQ(idOf(win), zanvo::ROOM_GAME_RESULT);
  EXPECT_EQ(static_cast<int8_t>(win[168]), 1);
  EXPECT_EQ(white->ints("quit").at(0), 2);
  EXPECT_EQ(black->ints("recrestart").at(0), 0);
}

TEST(KnightcoreLink, LeaveNoticesInPhaseAndClose) {
  auto game = startFrontend();
  game->init();
  game->startGame(gameSetup(kAlice.id, kBob.id, 2, kAlice, kBob));

  // A spectator leaving (-1) changes nothing.
  game->deliver(message(zanvo::ROOM_LEAVE_TABLE, 44, {kBob.id, -1}));
  game->deliver(message(zanvo::ROOM_REFUSED, 40));
  EXPECT_EQ(game->poll("inphase").at(0), 1);
  EXPECT_EQ(game->ints("inphase").at(0), 0);
  EXPECT_EQ(game->ints("quit").at(0), 0);
  game->expectNothingSent();

  // The opponent chose to leave: the own win goes out.
  game->deliver(message(zanvo::ROOM_LEAVE_TABLE, 44, {kBob.id, 1}));
  Record win = game->receive();
  ASSERT_EQ(win.size(), 184u);
  EXPECT_EQ(static_cast<int8_t>(win[168]), 1);
  EXPECT_EQ(static_cast<int8_t>(win[169]), -1);
  EXPECT_EQ(game->ints("quit").at(0), 2);

  // The own leave only ends the game; a short notice is dropped.
  game->startGame(gameSetup(kAlice.id, kBob.id, 2, kAlice, kBob));
  game->deliver(message(zanvo::ROOM_LEAVE_TABLE, 36, {kBob.id}));
  game->deliver(message(zanvo::ROOM_LEAVE_TABLE, 44, {kAlice.id, 1}));
  EXPECT_EQ(game->poll("quit").at(0), 2);
  game->expectNothingSent();
}

TEST(KnightcoreLink, SpectatorFollowsWithoutSending) {
  auto player = startFrontend();
  auto watcher = startFrontend();
  player->init();
  watcher->init();
  player->startGame(gameSetup(kBob.id, kBob.id, 2, kAlice, kBob));
  watcher->deliver(gameSetup(999, kBob.id, 2, kAlice, kBob));
  EXPECT_EQ(watcher->poll("begin"), (std::vector<int>{1, 0, kBob.id, 2, 5, 0, 3, 600, 1}));

  watcher->call("send -1 0 12 28 0 0 1 0 0 0 0 0 0 0 0");
  watcher->call("moveback 1 2 3 4");
  watcher->call("timeout 0 1 0 0");
  watcher->call("draw 0 1");
  watcher->call("result 1");
  watcher->expectNothingSent();

  // Every move reaches a spectator, whatever side made it.
  watcher->deliver(message(kMove, 92, {-1, 0, 12, 28, 0, 0, 1, 0, 0, 0, 0}));
  EXPECT_EQ(watcher->poll("loadshr").at(0), 1);

  // The player sends the state; the spectator rebuilds it from black's view.
  player->call("check 52 36 1");
  std::string state = "resend -1 0 52 36 0 0 7";
  std::vector<int> squares(100, 0);
  for (int k = 0; k < 64; ++k) squares[24 + k] = -1;
  squares[24 + 0] = 10;  // view square 0 of side 1 is h8
  squares[24 + 63] = 11;
  squares[24 + 10] = 1;
  for (int i = 7; i < 100; ++i) state += " " + std::to_string(i == 20 ? 1 : squares[static_cast<size_t>(i)]);
  player->call(state);
  Record resend = relay(*player, *watcher);
  ASSERT_EQ(resend.size(), 464u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(resend.data() + 432)), "bob");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(resend.data() + 448)), "alice");
  auto took = watcher->poll("recresend");
  EXPECT_EQ(took.at(0), 1);
  EXPECT_EQ(took.at(1 + 20), 1);
  EXPECT_EQ(watcher->call("name 0"), std::vector<std::string>{"[bob]"});
  auto board = watcher->ints("board");
  EXPECT_EQ(board.at(0), 10);
  EXPECT_EQ(board.at(63), 11);
  EXPECT_EQ(board.at(10), 1);
  EXPECT_EQ(board.at(11), -1);
  // The move count came over: the next move writes row 8.
  EXPECT_EQ(watcher->ints("check 63 62 0").at(0), 1);
  EXPECT_EQ(watcher->call("row 8"), std::vector<std::string>{"0Kh8-g8______"});

  // A player does not take a resend. The draw offer behind it shows that
  // the reader has filed the resend first.
  player->deliver(resend);
  player->deliver(message(kDraw, 40, {0, 6}));
  EXPECT_EQ(player->poll("recdraw").at(0), 6);
  EXPECT_EQ(player->ints("recresend").at(0), 0);

  // A spectator refuses a resend that is no game state.
  board = watcher->ints("board");
  // Kings: a second white one, none for white, a result out of range, and a
  // result that says the white king was taken while it stands.
  const std::pair<int, int32_t> broken[] = {{20, 5},     {20, -1},     {6, -1}, {6, KC_MAX_RESEND_MOVES + 1},
                                            {24 + 5, 12}, {24 + 5, -2}, {24 + 5, 10}, {24 + 0, -1},
                                            {1, 3},       {1, 1}};
  for (auto [index, value] : broken) {
    Record r = resend;
    std::memcpy(r.data() + 32 + 4 * static_cast<size_t>(index), &value, 4);
    watcher->deliver(r);
  }
  player->call("restart");
  relay(*player, *watcher);
  EXPECT_EQ(watcher->poll("recrestart").at(0), 1);
  for (size_t i = 0; i < std::size(broken); ++i) EXPECT_EQ(watcher->ints("recresend").at(0), 0) << i;
  EXPECT_EQ(watcher->ints("board"), board);
}

TEST(KnightcoreLink, PracticeGameKeepsMovesOnThisMachine) {
  auto game = startFrontend();
  game->init();
  game->deliver(gameSetup(kAlice.id, 0, 1, kAlice, kAlice));
  EXPECT_EQ(game->poll("begin"), (std::vector<int>{1, 0, 0, 1, 5, 0, 3, 600, 0}));
  game->call("setup");
  game->call("send -1 0 12 28 0 0 1 0 0 0 0 0 0 0 0");
  game->call("send -1 0 52 36 0 0 2 0 0 0 1 0 0 0 0");
  EXPECT_EQ(game->ints("loadshr"), (std::vector<int>{1, -1, 0, 12, 28, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(game->ints("loadshr").at(0), 1);
  EXPECT_EQ(game->ints("loadshr").at(0), 0);
  game->call("moveback 1 0 0 0");
  game->call("timeout 0 1 0 0");
  game->call("draw 0 1");
  game->expectNothingSent();

  // Clearing a practice game starts the rules afresh.
  EXPECT_EQ(game->ints("check 12 28 0").at(0), 1);
  game->call("clear");
  EXPECT_EQ(game->ints("turn").at(0), 0);
  EXPECT_EQ(game->ints("board"), std::vector<int>(64, -1));
}

// A peer flooding moves the front-end does not read cannot make the module
// hold them all: each incoming list takes 512 and drops the rest.
TEST(KnightcoreLink, IncomingListsAreBounded) {
  auto game = startFrontend();
  game->init();
  game->deliver(gameSetup(kAlice.id, 0, 1, kAlice, kAlice));
  ASSERT_EQ(game->poll("begin").at(0), 1);
  for (int i = 0; i < 600; ++i) game->deliver(message(kMove, 92, {-1, 0, 12, 28, 0, 0, i, 0, 0, 0, 1}));
  // The reader files in arrival order: once the time-out is there, every
  // move before it has been filed or dropped.
  game->deliver(message(kTimeOut, 48, {0, 0}));
  ASSERT_EQ(game->poll("rectimeout").at(0), 1);
  int moves = 0;
  while (moves <= 600 && game->ints("loadshr").at(0) != 0) ++moves;
  EXPECT_EQ(moves, 512);
}

TEST(KnightcoreLink, BeginWaitsForAStartAndReportsACalledOffGame) {
  auto game = startFrontend();
  game->init();
  game->call("setup");
  ASSERT_EQ(game->ints("check 12 28 0").at(0), 1);
  auto before = game->ints("board");
  EXPECT_EQ(game->ints("begin").at(0), 0);
  EXPECT_EQ(game->ints("board"), before);
  EXPECT_EQ(game->ints("turn").at(0), 1);

  game->deliver(gameSetup(kAlice.id, 0, -1, kAlice, kBob));
  EXPECT_EQ(game->poll("begin").at(0), -1);
  EXPECT_EQ(game->ints("board"), before);
  // A result needs a game started by the hall.
  game->call("result 1");
  game->expectNothingSent();
}

TEST(KnightcoreLink, DeleteHandsOverQueuedRecordsBeforeClosing) {
  auto game = startFrontend();
  game->init();
  game->startGame(gameSetup(kAlice.id, kBob.id, 2, kAlice, kBob));
  // One record fills the mailbox, the other two wait in the queue.
  game->call("result 1");
  game->call("restart");
  game->call("draw 0 2");
  std::vector<uint32_t> ids;
  std::thread hall([&] {
    for (int i = 0; i < 3; ++i) ids.push_back(idOf(game->receive()));
  });
  game->call("delete");
  hall.join();
  EXPECT_EQ(ids, (std::vector<uint32_t>{zanvo::ROOM_GAME_RESULT, kRestart, kDraw}));
}

// Handed the doorbells, the link rings the hall once at start and its reader
// waits on the game's bell alone: a record the hall put in without ringing
// stays in the mailbox, the ring brings it in; the link rings the hall when
// it took it and when it wrote, and rings its notice for the front-end.
TEST(KnightcoreLink, WithDoorbellsTheLinkMovesOnTheRingsAlone) {
  Frontend::Options o;
  o.bells = true;
  auto game = startFrontend(o);
  game->init();
  auto readable = [](zanvo::CDoorbell& bell, int ms) {
    pollfd p{bell.fd(), POLLIN, 0};
    return ::poll(&p, 1, ms) == 1;
  };

  // It says at once that it rings.
  ASSERT_TRUE(readable(game->hallBell(), 5000)) << "no first ring";
  game->hallBell().drain();

  zanvo::CSMsgShare& toGame = game->toGame();
  zanvo::GameOptions options{};
  options.h.id = zanvo::GAME_OPTIONS;
  options.h.size = sizeof options;
  // A rung record first: once it is taken the reader waits on its bell.
  ASSERT_TRUE(toGame.post(&options));
  ASSERT_TRUE(readable(game->hallBell(), 5000)) << "no ring for the record taken";
  game->hallBell().drain();
  EXPECT_EQ(game->poll("notice").at(0), 1);  // filed just after the take
  EXPECT_EQ(game->ints("option").at(0), 1);

  toGame.setPeerBell(nullptr);  // the next goes in silently
  ASSERT_TRUE(toGame.post(gameSetup(kAlice.id, kBob.id, 2, kAlice, kBob).data()));
  ASSERT_TRUE(toGame.post(&options));
  // A looking reader takes a record within 3 ms; this one must not.
  EXPECT_FALSE(readable(game->hallBell(), 200)) << "the link took a record nobody rang for";
  toGame.flush();
  EXPECT_EQ(toGame.pendingCount(), 1u);
  EXPECT_EQ(game->ints("notice").at(0), 0);

  toGame.setPeerBell(&game->gameBell());
  game->gameBell().ring();
  ASSERT_TRUE(readable(game->hallBell(), 5000)) << "no ring for the record taken";
  game->hallBell().drain();
  toGame.flush();  // rings the game for the waiting one
  EXPECT_EQ(toGame.pendingCount(), 0u);
  ASSERT_TRUE(readable(game->hallBell(), 5000));
  game->hallBell().drain();
  EXPECT_EQ(game->poll("begin").at(0), 1);
  EXPECT_EQ(game->poll("option").at(0), 1);

  // The game's own record comes with a ring.
  game->call("restart");
  ASSERT_TRUE(readable(game->hallBell(), 5000)) << "no ring for the game's record";
  EXPECT_EQ(idOf(game->receive()), kRestart);
}

TEST(KnightcoreLink, WindowMessagesReachTheHallWindow) {
  HallWindow hall;
  ZANVO_NEEDS_DISPLAY(hall.available());
  auto game = startFrontend(withWindow(hall.id()));  // no mydata.dat
  game->init();
  game->call("loadover");
  game->call("finalquit");
  game->call("escape");
  const uint32_t expected[3][3] = {{1124, 1, 0}, {1130, 0, 0}, {1133, 0, 0}};
  for (auto& e : expected) {
    auto m = hall.next();
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->handle, hall.id());
    EXPECT_EQ(m->message, e[0]);
    EXPECT_EQ(m->wParam, e[1]);
    EXPECT_EQ(m->lParam, e[2]);
  }
}

TEST(KnightcoreLink, StartupFailuresAreReportedAndLeaveTheExportsHarmless) {
  {
    Frontend::Options o;
    o.arguments = false;
    auto game = startFrontend(o);
    game->call("init");
    EXPECT_EQ(game->ints("begin").at(0), 0);
    game->call("send 0 0 12 28 0 0 0 0 0 0 0 0 0 0 0");
    game->call("result 1");
    game->call("loadover");
    game->call("delete");
    EXPECT_NE(game->stderrText().find("command line failed"), std::string::npos) << game->stderrText();
  }
  {
    Frontend::Options o;
    o.hallQueue = false;
    auto game = startFrontend(o);
    game->call("init");
    EXPECT_EQ(game->ints("loadshr").at(0), 0);
    std::string err = game->stderrText();
    EXPECT_NE(err.find("open msg failed"), std::string::npos) << err;
    EXPECT_NE(err.find(game->inName()), std::string::npos) << err;
  }
}

}  // namespace
