// knightmind-bench: perft speed, fixed-depth search speed and a timed move
// under the default clock. A benchmark tool, not a test.
//
//   knightmind-bench [perft] [search] [timed] [selfplay]   (default: all)
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine.h"

using namespace zanvo::knightmind;

namespace {

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

struct Position {
  const char* name;
  const char* fen;
};

const Position kPositions[] = {
    {"start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
    {"kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"},
    {"pos3", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1"},
    {"pos4", "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1"},
    {"pos5", "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8"},
};

void RunPerft(Engine& e) {
  struct Case {
    int index;
    int depth;
    uint64_t expected;
  };
  const Case cases[] = {{0, 5, 4865609}, {1, 4, 4085603}, {2, 5, 674624}, {3, 4, 422333}, {4, 4, 2103487}};
  std::printf("perft\n");
  uint64_t total = 0;
  double secs = 0;
  for (const Case& c : cases) {
    int side = kWhite;
    LoadFen(e, kPositions[c.index].fen, &side);
    const auto t0 = std::chrono::steady_clock::now();
    const uint64_t n = Perft(e, side, c.depth);
    const auto t1 = std::chrono::steady_clock::now();
    total += n;
    secs += Seconds(t0, t1);
    std::printf("  %-9s depth %d  %10llu nodes  %s  %7.3f s  %6.2f M leaves/s\n", kPositions[c.index].name, c.depth,
                static_cast<unsigned long long>(n), n == c.expected ? "ok   " : "WRONG", Seconds(t0, t1),
                n / Seconds(t0, t1) / 1e6);
  }
  std::printf("  total %llu leaves in %.3f s: %.2f M leaves/s\n", static_cast<unsigned long long>(total), secs,
              total / secs / 1e6);
}

// Middle-game and ending positions for the search (black to move: the AI's side).
const Position kSearchPositions[] = {
    {"after 1.e4", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"},
    {"italian", "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/2PP1N2/PP3PPP/RNBQK2R b KQkq - 0 5"},
    {"sicilian", "r1bqkb1r/pp2pppp/2np1n2/6B1/3NP3/2N5/PPP2PPP/R2QKB1R b KQkq - 4 6"},
    {"qgd", "r1bq1rk1/pppnbppp/4pn2/3p2B1/2PP4/2N1PN2/PP3PPP/R2QKB1R b KQ - 1 7"},
    {"kiwipete-b", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1"},
    {"rook ending", "8/5pk1/6p1/8/R7/6P1/r4PK1/8 b - - 0 1"},
    {"KQK", "8/8/8/4k3/8/8/8/4K2Q b - - 0 1"},
};

void RunSearch(Engine& e, int depth) {
  std::printf("fixed-depth search (depth %d, clock frozen, no book)\n", depth);
  int64_t totalNodes = 0;
  double totalSecs = 0;
  e.SetClock([] { return int64_t{0}; });
  for (const Position& p : kSearchPositions) {
    e.NewGame();
    e.ReleaseBook();
    int side = kBlack;
    LoadFen(e, p.fen, &side);
    e.computer = side;
    e.opponent = 1 - side;
    e.MaxSearchDepth = depth;
    const auto t0 = std::chrono::steady_clock::now();
    e.SelectMove(side);
    const auto t1 = std::chrono::steady_clock::now();
    const int m = e.GameList[e.GameCnt].move;
    totalNodes += e.NodeCnt;
    totalSecs += Seconds(t0, t1);
    std::printf("  %-12s move %s  score %6d  nodes %9lld  full evals %8lld  %7.3f s  %7.0f k nodes/s\n", p.name,
                MoveText(m >> 8, m & 0xFF, 0).c_str(), e.lastScore, static_cast<long long>(e.NodeCnt),
                static_cast<long long>(e.EvalNodes), Seconds(t0, t1), e.NodeCnt / Seconds(t0, t1) / 1e3);
  }
  std::printf("  total %lld nodes in %.3f s: %.0f k nodes/s\n", static_cast<long long>(totalNodes), totalSecs,
              totalNodes / totalSecs / 1e3);
  e.SetClock(nullptr);
}

void RunTimed(Engine& e) {
  std::printf("timed move under the default control (60 moves in 5 minutes, real clock, no book)\n");
  e.SetClock(nullptr);
  for (const Position& p : kSearchPositions) {
    if (std::strcmp(p.name, "after 1.e4") != 0 && std::strcmp(p.name, "sicilian") != 0 &&
        std::strcmp(p.name, "rook ending") != 0)
      continue;
    e.NewGame();
    e.ReleaseBook();
    int side = kBlack;
    LoadFen(e, p.fen, &side);
    const auto t0 = std::chrono::steady_clock::now();
    e.SelectMove(side);
    const auto t1 = std::chrono::steady_clock::now();
    const int m = e.GameList[e.GameCnt].move;
    std::printf("  %-12s move %s  score %6d  response time %d s  reached depth %d  nodes %lld  %.2f s wall\n", p.name,
                MoveText(m >> 8, m & 0xFF, 0).c_str(), e.lastScore, e.ResponseTime, e.GameList[e.GameCnt].depth,
                static_cast<long long>(e.NodeCnt), Seconds(t0, t1));
  }
}

// Two engines, fixed depth, through the exported-call path (board array in,
// move out), to exercise whole games.
void RunSelfPlay(int depth, int maxMoves) {
  std::printf("self-play through ChessAI (depth %d per side, clock frozen)\n", depth);
  Engine white, black;
  white.Init();
  black.Init();
  for (Engine* x : {&white, &black}) x->SetClock([] { return int64_t{0}; });
  white.NewGame();
  black.NewGame();
  white.ReleaseBook();
  black.ReleaseBook();
  // "white" engine plays white: after one undo-style swap it searches for white.
  white.computer = kWhite;
  white.opponent = kBlack;
  int32_t io[66];
  int lastFrom = -1, lastTo = -1;
  const auto t0 = std::chrono::steady_clock::now();
  int moves = 0;
  std::string line;
  for (; moves < maxMoves; ++moves) {
    Engine& mover = moves % 2 == 0 ? white : black;
    Engine& other = moves % 2 == 0 ? black : white;
    (void)other;
    mover.MaxSearchDepth = depth;
    for (int i = 0; i < 64; ++i)
      io[i] = mover.color[i] == kNeutral ? -1 : 2 * (mover.board[i] - 1) + mover.color[i];
    io[64] = lastFrom;
    io[65] = lastTo;
    // The mover's board must be the position before the opponent's move:
    // mover.board is exactly that, since it has not seen the move yet.
    const int r = mover.ChessAI(io);
    mover.ReleaseBook();
    if (r < 0) break;
    lastFrom = io[0];
    lastTo = io[1];
    line += MoveText(lastFrom, lastTo, 0) + " ";
    if (mover.mate) {
      ++moves;
      break;
    }
  }
  const auto t1 = std::chrono::steady_clock::now();
  std::printf("  %d moves in %.2f s\n  %s\n", moves, Seconds(t0, t1), line.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  bool perft = argc < 2, search = argc < 2, timed = argc < 2, selfplay = argc < 2;
  int depth = 5;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "perft")) perft = true;
    if (!std::strcmp(argv[i], "search")) search = true;
    if (!std::strcmp(argv[i], "timed")) timed = true;
    if (!std::strcmp(argv[i], "selfplay")) selfplay = true;
    if (!std::strncmp(argv[i], "--depth=", 8)) depth = std::atoi(argv[i] + 8);
  }
  Engine e;
  if (!e.Init()) {
    std::fprintf(stderr, "Init failed\n");
    return 1;
  }
  e.NewGame();
  if (perft) RunPerft(e);
  if (search) RunSearch(e, depth);
  if (timed) RunTimed(e);
  if (selfplay) RunSelfPlay(4, 120);
  return 0;
}
