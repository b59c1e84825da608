// zanvo-relaybench: the round trip of a game record through the whole relay
// on loopback, with real processes: game program A -> hall A -> server ->
// hall B -> game program B and back. The server is zanvo-server with a
// scratch demo; each hall is zanvo-cli, the session core without windows,
// which starts the game program as the hall does (`game`); the game program
// is zanvo-relaybench-game on knightcore's link. A stamps chess moves, B
// returns them, A times each round trip: paced (one every --pace ms) and
// back-to-back. Before the game each hall sits idle in the room for
// --idle-seconds, and its processor time over that while is taken from
// /proc. After it, the same paced round trip between two protocol clients at
// another table of the same server: the floor no hall can go below.
//
//   zanvo-relaybench [--count N] [--pace MS] [--idle-seconds S] [--old-game] [--fallback-ms T] [--keep]
//
// --keep leaves the scratch folder with every process's log in place.
// --old-game starts the game programs without the doorbells, so they work
// as games written before them: the halls look at their mailboxes every
// --fallback-ms (10 ms in the hall). Exit status 0 when every round trip
// came back.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "record_client.h"
#include "zanvo/release_version.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace zanvo::bench;

constexpr int kSetupLimitMs = 60000;  // for each step of getting both halls to the table
constexpr int kGameId = 1;
constexpr int kRoom = 0;
constexpr int kServerOnlyTable = 1;  // the halls play at table 0
constexpr int kMoveSerialSlot = 11;  // the move record's slot the benchmark's game uses too

double MsSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Processor time a process used so far (all its threads), in seconds; -1
// when it is gone.
double CpuSeconds(pid_t pid) {
  std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
  size_t nameEnd = stat.rfind(')');  // the name may hold blanks
  if (nameEnd == std::string::npos || nameEnd + 2 > stat.size()) return -1;
  std::istringstream in(stat.substr(nameEnd + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  // Fields 3.. after the name: utime and stime are the 14th and 15th.
  for (int i = 3; i <= 15 && in >> field; ++i) {
    if (i == 14) utime = std::strtoull(field.c_str(), nullptr, 10);
    if (i == 15) stime = std::strtoull(field.c_str(), nullptr, 10);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// One hall: zanvo-cli with its script on standard input and its output
// lines read back.
class Hall {
 public:
  Hall(std::string name, std::string user, std::string password, int seat)
      : name_(std::move(name)), user_(std::move(user)), password_(std::move(password)), seat_(seat) {}
  ~Hall() { stop(); }
  Hall(const Hall&) = delete;
  Hall& operator=(const Hall&) = delete;

  const std::string& name() const { return name_; }
  const std::string& user() const { return user_; }
  const std::string& password() const { return password_; }
  int seat() const { return seat_; }
  pid_t pid() const { return pid_; }

  // Starts the program in `folder` with `env` added to ours; its error
  // output goes to `log`.
  bool start(const fs::path& program, const fs::path& folder, const std::vector<std::string>& env,
             const fs::path& log) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0) return false;
    if (pipe2(out, O_CLOEXEC) != 0) {
      ::close(in[0]);
      ::close(in[1]);
      return false;
    }
    log_ = log;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      if (!std::freopen(log.c_str(), "w", stderr) || chdir(folder.c_str()) != 0) _exit(127);
      for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
      execl(program.c_str(), "zanvo-cli", static_cast<char*>(nullptr));
      _exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    output_ = out[0];
    if (pid_ < 0) {
      stop();
      return false;
    }
    return true;
  }

  bool send(const std::string& line) {
    std::string text = line + "\n";
    return input_ >= 0 && write(input_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }

  // Waits for an output line starting with `prefix`; it, or nullopt (an
  // ERROR line, the end of the output or the time limit).
  std::optional<std::string> waitLine(const std::string& prefix, int limitMs) {
    auto start = Clock::now();
    for (;;) {
      while (next_ < lines_.size()) {
        const std::string& line = lines_[next_++];
        if (line.rfind(prefix, 0) == 0) return line;
        if (line.rfind("ERROR", 0) == 0) {
          std::fprintf(stderr, "%s: %s\n", name_.c_str(), line.c_str());
          return std::nullopt;
        }
      }
      int left = limitMs - static_cast<int>(MsSince(start));
      if (left <= 0 || !readMore(left)) {
        std::fprintf(stderr, "%s: no \"%s\" line%s\n%s", name_.c_str(), prefix.c_str(),
                     left <= 0 ? " in time" : " (the program ended)", ReadText(log_).c_str());
        return std::nullopt;
      }
    }
  }

  // Asks until the hall says it holds a seat; false after `limitMs`.
  bool awaitSeat(int limitMs) {
    auto start = Clock::now();
    while (MsSince(start) < limitMs) {
      send("self");
      std::optional<std::string> self = waitLine("self ", limitMs);
      if (!self) return false;
      if (self->find(" seat -1") == std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::fprintf(stderr, "%s: not seated in time\n", name_.c_str());
    return false;
  }

  // True while the program runs.
  bool running() {
    if (pid_ <= 0) return false;
    if (waitpid(pid_, &status_, WNOHANG) == pid_) pid_ = -1;
    return pid_ > 0;
  }

  // Asks the program to quit, gives it a while, then ends it.
  void stop() {
    if (input_ >= 0) {
      send("quit");
      ::close(input_);
      input_ = -1;
    }
    if (pid_ > 0) {
      auto until = Clock::now() + std::chrono::seconds(10);
      while (running() && Clock::now() < until) readMore(50);
      if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status_, 0);
        pid_ = -1;
      }
    }
    if (output_ >= 0) ::close(output_);
    output_ = -1;
  }

 private:
  // Reads what the program wrote within `ms`; false at the end of its output.
  bool readMore(int ms) {
    if (output_ < 0) return false;
    pollfd p{output_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return true;
    char buffer[4096];
    ssize_t n = read(output_, buffer, sizeof buffer);
    if (n <= 0) return false;
    partial_.append(buffer, static_cast<size_t>(n));
    size_t nl;
    while ((nl = partial_.find('\n')) != std::string::npos) {
      lines_.push_back(partial_.substr(0, nl));
      partial_.erase(0, nl + 1);
    }
    return true;
  }

  std::string name_, user_, password_;
  int seat_;
  pid_t pid_ = -1;
  int status_ = 0;
  int input_ = -1, output_ = -1;
  fs::path log_;
  std::string partial_;
  std::vector<std::string> lines_;
  size_t next_ = 0;
};

struct Figures {
  std::vector<double> ms;
  int lost = 0;
};

void PrintFigures(const char* what, const Figures& f) {
  double max = f.ms.empty() ? 0.0 : *std::max_element(f.ms.begin(), f.ms.end());
  std::printf("%-26s p50 %6.2f  p90 %6.2f  p99 %6.2f  max %7.2f ms  (%zu timed, %d lost)\n", what,
              Percentile(f.ms, 50), Percentile(f.ms, 90), Percentile(f.ms, 99), max, f.ms.size(), f.lost);
}

// Reads the timing game's file: "paced|burst <us>" lines and "lost <p> <b>".
bool ReadFigures(const fs::path& file, Figures& paced, Figures& burst) {
  std::ifstream in(file);
  std::string kind;
  long long value = 0;
  bool lostLine = false;
  while (in >> kind) {
    if (kind == "lost") {
      in >> paced.lost >> burst.lost;
      lostLine = true;
    } else if (in >> value && (kind == "paced" || kind == "burst")) {
      (kind == "paced" ? paced : burst).ms.push_back(static_cast<double>(value) / 1000.0);
    }
  }
  return lostLine;
}

void Usage() {
  std::fprintf(stderr,
               "usage: zanvo-relaybench [--count N] [--pace MS] [--idle-seconds S] [--old-game] [--fallback-ms T] "
               "[--keep]\n");
}

// The next move from the other player (the server echoes our own too).
std::optional<zanvo::testing::Bytes> AwaitMove(zanvo::testing::RecordClient& c, int side, int32_t serial) {
  auto until = Clock::now() + std::chrono::seconds(5);
  for (;;) {
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
    if (left <= 0) return std::nullopt;
    auto m = c.WaitFor(4501, left);
    if (!m || m->size() < 92) return std::nullopt;
    int32_t mover, got;
    std::memcpy(&mover, m->data() + 32 + 4 * 10, 4);
    std::memcpy(&got, m->data() + 32 + 4 * kMoveSerialSlot, 4);
    if (mover != side && got == serial) return m;
  }
}

// The floor: the same paced round trip between two guests' protocol clients
// at a table of the same server, no hall and no game program between.
Figures ServerOnlyRoundTrips(uint16_t port, int count, int paceMs) {
  using zanvo::testing::RecordClient;
  Figures f;
  RecordClient a, b;
  RecordClient* both[] = {&a, &b};
  for (RecordClient* c : both) {
    if (!c->LogInAndEnter("127.0.0.1", port, "", "", kGameId)) {
      std::fprintf(stderr, "server only: a guest could not enter the server\n");
      f.lost = count;
      return f;
    }
    c->Act(zanvo::ACTION_ENTER_ROOM, kRoom);
    if (!c->WaitFor(zanvo::ROOM_SNAPSHOT)) f.lost = count;
  }
  a.Act(zanvo::ACTION_SIT, kServerOnlyTable, 0);
  b.Act(zanvo::ACTION_SIT, kServerOnlyTable, 1);
  for (RecordClient* c : both) c->Pump(200);
  a.Act(zanvo::ACTION_READY, kServerOnlyTable);
  b.Act(zanvo::ACTION_READY, kServerOnlyTable);
  for (RecordClient* c : both)
    if (!c->WaitFor(zanvo::ROOM_GAME_START)) f.lost = count;
  if (f.lost) {
    std::fprintf(stderr, "server only: the guests' game did not start\n");
    return f;
  }
  auto next = Clock::now();
  for (int32_t i = 1; i <= count; ++i) {
    std::this_thread::sleep_until(next);
    next += std::chrono::milliseconds(paceMs);
    std::vector<int32_t> ints(15, 0);
    ints[0] = 12;
    ints[1] = 28;
    ints[kMoveSerialSlot] = i;
    ints[10] = 0;
    auto move = zanvo::testing::ChessMessage(4501, 92, ints);
    auto sent = Clock::now();
    a.SendRoom(move.data(), move.size());
    auto there = AwaitMove(b, 1, i);
    if (!there) {
      ++f.lost;
      continue;
    }
    ints[10] = 1;
    auto back = zanvo::testing::ChessMessage(4501, 92, ints);
    b.SendRoom(back.data(), back.size());
    if (AwaitMove(a, 0, i))
      f.ms.push_back(MsSince(sent));
    else
      ++f.lost;
  }
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (zanvo::PrintVersionIfAsked(argc, argv, "zanvo-relaybench")) return 0;
  int count = 2000, pace = 20, idleSeconds = 30, fallbackMs = 0;
  bool keep = false, oldGame = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--keep" || a == "--old-game") {
      (a == "--keep" ? keep : oldGame) = true;
      continue;
    }
    if (i + 1 >= argc) return Usage(), 2;
    int v = std::atoi(argv[++i]);
    if (a == "--count") count = std::clamp(v, 1, 100000);
    else if (a == "--pace") pace = std::clamp(v, 1, 10000);
    else if (a == "--idle-seconds") idleSeconds = std::clamp(v, 0, 3600);
    else if (a == "--fallback-ms") fallbackMs = std::clamp(v, 1, 1000);
    else return Usage(), 2;
  }
  signal(SIGPIPE, SIG_IGN);  // a hall that ended shows as a failed step instead

  const fs::path bin = fs::canonical("/proc/self/exe").parent_path();
  const fs::path tmp = fs::temp_directory_path() / ("zanvo-relaybench-" + std::to_string(getpid()));
  const fs::path demo = tmp / "demo";
  fs::create_directories(demo);
  fs::permissions(tmp, fs::perms::owner_all);

  // ---- the server: the demo's accounts and hall settings, one plain room --------
  {
    std::ofstream conf(demo / "zanvo-server.conf");
    conf << "bind = 127.0.0.1\ngame_port = " << FreeUdpPort() << "\nlobby_port = " << FreeUdpPort()
         << "\nchat_port = " << FreeUdpPort() << "\nhttp_port = 0\ndatabase = " << (demo / "zanvo.db").string()
         << "\nsite = " << (demo / "site").string() << "\nroom = game=" << kGameId << " seats=2 mode=1\n"
         // Back-to-back round trips are far faster than a game's records:
         // the relay is measured here, not the budget against floods.
         << "relay_records_per_second = 10000\nrelay_bytes_per_second = 1048576\n";
  }
  pid_t server = StartServerProcess(bin / "zanvo-server", {"--demo", demo.string()}, tmp / "server.log");
  if (server < 0) return 1;
  // The port the server took, from its configuration.
  uint16_t gamePort = 0;
  {
    std::ifstream conf(demo / "zanvo-server.conf");
    std::string line;
    while (std::getline(conf, line))
      if (line.rfind("game_port = ", 0) == 0) gamePort = static_cast<uint16_t>(std::atoi(line.c_str() + 12));
  }

  // ---- the halls: logged in, in the room, each with its game program ----------------
  const fs::path results = tmp / "round-trips.txt";
  Hall halls[2] = {{"hall A", "player1", "secret1", 0}, {"hall B", "player2", "secret2", 1}};
  bool ok = true;
  for (Hall& h : halls) {
    bool timing = h.seat() == 0;
    std::vector<std::string> env = {
        "ZANVO_INSTALL_DIR=" + (demo / "hall").string(),
        std::string("ZANVO_RELAYBENCH_ROLE=") + (timing ? "time" : "echo"),
        "ZANVO_RELAYBENCH_COUNT=" + std::to_string(count),
        "ZANVO_RELAYBENCH_PACE_MS=" + std::to_string(pace),
        "ZANVO_RELAYBENCH_OUT=" + results.string(),
    };
    fs::path log = tmp / (h.user() + ".log");
    if (!h.start(bin / "zanvo-cli", demo / "hall", env, log)) {
      std::fprintf(stderr, "%s: zanvo-cli did not start\n", h.name().c_str());
      ok = false;
      break;
    }
    if (fallbackMs) h.send("fallback " + std::to_string(fallbackMs));
    if (oldGame) h.send("bells 0");
    h.send("login " + h.user() + " " + h.password());
    h.send("wait UM_LOGIN_OK " + std::to_string(kSetupLimitMs));
    h.send("server 127.0.0.1 " + std::to_string(gamePort) + " " + std::to_string(kGameId));
    h.send("room " + std::to_string(kRoom) + " 2 1");
    h.send("wait UM_ROOM_ENTERED " + std::to_string(kSetupLimitMs));
    h.send("game " + (bin / "zanvo-relaybench-game").string());
  }
  for (Hall& h : halls) ok = ok && h.waitLine("game queue attached", kSetupLimitMs).has_value();

  // ---- idle in the room ---------------------------------------------------------------
  if (ok && idleSeconds > 0) {
    double before[2] = {CpuSeconds(halls[0].pid()), CpuSeconds(halls[1].pid())};
    auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
    double wall = MsSince(start) / 1000.0;
    for (int i = 0; i < 2; ++i)
      std::printf("idle in the room, %s:     %.2f %% of one core (%.2f s of processor time in %.1f s)\n",
                  halls[i].name().c_str(), 100.0 * (CpuSeconds(halls[i].pid()) - before[i]) / wall,
                  CpuSeconds(halls[i].pid()) - before[i], wall);
  }

  // ---- the game -------------------------------------------------------------------------
  Figures paced, burst;
  if (ok) {
    for (Hall& h : halls) h.send("sit 0 " + std::to_string(h.seat()));
    // Ready counts only once the server seated the player.
    for (Hall& h : halls) ok = ok && h.awaitSeat(kSetupLimitMs);
    for (Hall& h : halls) h.send("ready");
  }
  if (ok) {
    // Every round trip is bounded by the game program's own limit.
    auto until = Clock::now() + std::chrono::milliseconds(kSetupLimitMs) +
                 std::chrono::milliseconds(static_cast<int64_t>(count) * (pace + 100) * 2);
    while (!fs::exists(results) && Clock::now() < until && halls[0].running() && halls[1].running())
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ok = ReadFigures(results, paced, burst);
    if (!ok)
      std::fprintf(stderr, "no round-trip figures; the halls' logs:\n%s\n%s\n", ReadText(tmp / "player1.log").c_str(),
                   ReadText(tmp / "player2.log").c_str());
  }
  for (Hall& h : halls) h.stop();
  Figures floor;
  if (ok) floor = ServerOnlyRoundTrips(gamePort, count, pace);
  if (ok) {
    if (oldGame)
      std::printf("game programs:             without doorbells; the halls look every %d ms\n",
                  fallbackMs ? fallbackMs : 10);
    else
      std::printf("game programs:             with doorbells; the halls wait on them and the socket\n");
    char what[64];
    std::snprintf(what, sizeof what, "round trip, one every %d ms:", pace);
    PrintFigures(what, paced);
    PrintFigures("round trip, back-to-back:", burst);
    PrintFigures("server only, same pace:", floor);
  }

  StopServerProcess(server);
  if (ok && !keep) {
    std::error_code ec;
    fs::remove_all(tmp, ec);
  } else {
    std::fprintf(stderr, "logs kept in %s\n", tmp.c_str());
  }
  return ok && paced.lost == 0 && burst.lost == 0 ? 0 : 1;
}
