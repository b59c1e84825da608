// zanvo-relaybench-game: the game program of the relay benchmark. The hall
// starts it like any game; it talks to the hall through knightcore's link
// (the chess program's own mailbox code) and sends chess move records. The
// timing side stamps a move, sends it and waits for it to come back; the
// echo side returns every move it receives.
//
// The hall hands its environment on to the game, which is how the
// benchmark sets it up:
//   ZANVO_RELAYBENCH_ROLE     "time" or "echo"
//   ZANVO_RELAYBENCH_COUNT    round trips of each kind, paced and back-to-back
//   ZANVO_RELAYBENCH_PACE_MS  the time from one paced send to the next
//   ZANVO_RELAYBENCH_OUT      where the timing side writes its figures
// Output: one line "paced|burst <microseconds>" per round trip and one line
// "lost <paced> <burst>".
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "zanvo/chess/knightcore.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The front-end's own slots of the move record (the module leaves them as
// they are): which round trip, its kind, and when it was sent.
enum { kSlotSerial = 11, kSlotKind = 12, kSlotSentLow = 13, kSlotSentHigh = 14 };
enum Kind : int32_t { kWarmUp = 0, kPaced = 1, kBurst = 2, kStop = 3 };

// The game waits on knightcore's notice, as the chess program does; a look
// at least this often all the same, for a hall that has gone.
constexpr auto kPoll = 200ms;
constexpr auto kWaitForGame = 60s;  // from the start to the game's beginning
constexpr auto kReplyLimit = 5s;    // a round trip that takes longer counts as lost
constexpr auto kWarmUpLimit = 30s;  // until the first round trip comes through
constexpr auto kEchoIdleLimit = 60s;

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

int EnvNumber(const char* name, int fallback, int lo, int hi) {
  const char* v = std::getenv(name);
  if (!v || !*v) return fallback;
  return std::clamp(std::atoi(v), lo, hi);
}

// The hall is our parent; when it is gone nobody will answer.
bool HallAlive(pid_t hall) { return getppid() == hall; }

// Until the link filed something from the hall, or `limit` passed.
void AwaitNotice(Clock::duration limit) {
  const int fd = CHESS_GameNet_Notifier();
  const int ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(std::min(limit, Clock::duration(kPoll))).count());
  if (fd < 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::max(ms, 1)));
    return;
  }
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, std::max(ms, 1)) == 1) {
    uint64_t rings;
    [[maybe_unused]] ssize_t n = ::read(fd, &rings, sizeof rings);
  }
}

struct Link {
  int side = 0;

  void send(int32_t serial, int32_t kind, int64_t sentNs) {
    int32_t mv[KC_MOVE_RECORD_INTS] = {};
    mv[KC_MOVE_FROM] = 12;  // e2-e4, as any move would
    mv[KC_MOVE_TO] = 28;
    mv[KC_MOVE_EXTRA1] = -1;
    mv[KC_MOVE_SIDE] = side;
    mv[kSlotSerial] = serial;
    mv[kSlotKind] = kind;
    mv[kSlotSentLow] = static_cast<int32_t>(static_cast<uint64_t>(sentNs) & 0xFFFFFFFFu);
    mv[kSlotSentHigh] = static_cast<int32_t>(static_cast<uint64_t>(sentNs) >> 32);
    CHESS_Send(mv);
  }

  // The next move from the opponent; false when none waits.
  static bool receive(int32_t* mv) {
    for (;;) {
      int got = CHESS_LoadSHR(mv);
      if (got == 1) return true;
      if (got == 0) return false;  // 2: our own move came back; look again
    }
  }
};

int64_t SentNs(const int32_t* mv) {
  return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(mv[kSlotSentHigh])) << 32) |
                              static_cast<uint32_t>(mv[kSlotSentLow]));
}

// Waits for the echo of `serial`; its round trip in microseconds, or -1.
int64_t AwaitEcho(int32_t serial, Clock::duration limit, pid_t hall) {
  auto until = Clock::now() + limit;
  int32_t mv[KC_MOVE_RECORD_INTS];
  while (Clock::now() < until && HallAlive(hall)) {
    while (Link::receive(mv))
      if (mv[kSlotSerial] == serial) return (NowNs() - SentNs(mv)) / 1000;
    AwaitNotice(until - Clock::now());
  }
  return -1;
}

int RunTiming(Link& link, pid_t hall) {
  const int count = EnvNumber("ZANVO_RELAYBENCH_COUNT", 1000, 1, 1000000);
  const int paceMs = EnvNumber("ZANVO_RELAYBENCH_PACE_MS", 20, 1, 10000);
  const char* outPath = std::getenv("ZANVO_RELAYBENCH_OUT");
  if (!outPath || !*outPath) {
    std::fprintf(stderr, "relaybench game: ZANVO_RELAYBENCH_OUT is not set\n");
    return 2;
  }
  int32_t serial = 0;
  // The opponent's program may still be starting, and the halls attach the
  // queues as they get to it: warm up until one round trip comes through.
  auto warmUntil = Clock::now() + kWarmUpLimit;
  bool through = false;
  while (!through && Clock::now() < warmUntil && HallAlive(hall)) {
    link.send(++serial, kWarmUp, NowNs());
    through = AwaitEcho(serial, 1s, hall) >= 0;
  }
  if (!through) {
    std::fprintf(stderr, "relaybench game: no round trip came through\n");
    return 1;
  }

  struct Run {
    Kind kind;
    const char* name;
    std::vector<int64_t> us;
    int lost = 0;
  } runs[] = {{kPaced, "paced", {}, 0}, {kBurst, "burst", {}, 0}};
  for (Run& run : runs) {
    auto next = Clock::now();
    for (int i = 0; i < count && HallAlive(hall); ++i) {
      if (run.kind == kPaced) {
        std::this_thread::sleep_until(next);
        next += std::chrono::milliseconds(paceMs);
      }
      link.send(++serial, run.kind, NowNs());
      int64_t us = AwaitEcho(serial, kReplyLimit, hall);
      if (us < 0)
        ++run.lost;
      else
        run.us.push_back(us);
    }
  }
  link.send(++serial, kStop, NowNs());

  // Written aside and renamed: the file appears whole or not at all.
  const std::string part = std::string(outPath) + ".part";
  std::FILE* out = std::fopen(part.c_str(), "w");
  if (!out) {
    std::fprintf(stderr, "relaybench game: cannot write %s\n", part.c_str());
    return 2;
  }
  for (const Run& run : runs)
    for (int64_t us : run.us) std::fprintf(out, "%s %lld\n", run.name, static_cast<long long>(us));
  std::fprintf(out, "lost %d %d\n", runs[0].lost, runs[1].lost);
  if (std::fclose(out) != 0 || std::rename(part.c_str(), outPath) != 0) {
    std::fprintf(stderr, "relaybench game: cannot write %s\n", outPath);
    return 2;
  }
  return 0;
}

int RunEcho(Link& link, pid_t hall) {
  int32_t mv[KC_MOVE_RECORD_INTS];
  auto idleUntil = Clock::now() + kEchoIdleLimit;
  while (Clock::now() < idleUntil && HallAlive(hall)) {
    while (Link::receive(mv)) {
      idleUntil = Clock::now() + kEchoIdleLimit;
      mv[KC_MOVE_SIDE] = link.side;
      CHESS_Send(mv);
      if (mv[kSlotKind] == kStop) return 0;
    }
    AwaitNotice(idleUntil - Clock::now());
  }
  return 0;
}

}  // namespace

int main() {
  const pid_t hall = getppid();
  const char* role = std::getenv("ZANVO_RELAYBENCH_ROLE");
  const bool timing = role && std::strcmp(role, "time") == 0;
  if (!role || (!timing && std::strcmp(role, "echo") != 0)) {
    std::fprintf(stderr, "relaybench game: ZANVO_RELAYBENCH_ROLE must be \"time\" or \"echo\"\n");
    return 2;
  }

  // The command line the hall gave names the two queues.
  CHESS_Server_Init();
  Link link;
  int32_t info[KC_GAME_START_INTS] = {};
  auto until = Clock::now() + kWaitForGame;
  int begun = 0;
  while ((begun = CHESS_Game_Begin(info)) == 0 && Clock::now() < until && HallAlive(hall))
    AwaitNotice(until - Clock::now());
  if (begun != 1) {
    std::fprintf(stderr, "relaybench game: the game did not begin\n");
    CHESS_Game_Delete();
    return 1;
  }
  link.side = info[0];
  int rc = timing ? RunTiming(link, hall) : RunEcho(link, hall);
  CHESS_Game_Delete();  // lets the last records reach the hall
  return rc;
}
