// knightmind-bench: speed of the engine's own search and move generator, and
// a self-play smoke test through the library's exports. A benchmark tool, not
// a test: nothing here runs in CTest.
//
//   knightmind-bench search [depth]        fixed positions at fixed depths
//   knightmind-bench perft "<FEN>" <depth> legal move paths from a position
//   knightmind-bench perft                 the reference positions, checked
//   knightmind-bench timed                 one move under the default clock
//   knightmind-bench selfplay [games] [--lib=PATH]
//                                          whole games through the exports
//   knightmind-bench match LEVEL_A LEVEL_B GAMES
//                                          two practice levels against each
//                                          other; last line "score A/GAMES"
#include <dlfcn.h>

#include <chrono>
#include <functional>
#include <iterator>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "engine.h"
#include "zanvo/chessai/knightmind.h"
#include "zanvo/release_version.h"

#ifndef KNIGHTMIND_SO_PATH
#define KNIGHTMIND_SO_PATH "libknightmind.so"
#endif

using namespace zanvo::knightmind;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

long long Nps(uint64_t nodes, double secs) {
  return secs > 0 ? static_cast<long long>(static_cast<double>(nodes) / secs) : 0;
}

int Usage() {
  std::fprintf(stderr,
               "usage: knightmind-bench search [depth]\n"
               "       knightmind-bench perft \"<FEN>\" <depth>\n"
               "       knightmind-bench perft\n"
               "       knightmind-bench timed\n"
               "       knightmind-bench selfplay [games] [--lib=PATH]\n"
               "       knightmind-bench match LEVEL_A LEVEL_B GAMES\n");
  return 2;
}

// Whole numbers only, within [lo, hi].
bool ParseInt(const char* text, int lo, int hi, int* out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < lo || v > hi) return false;
  *out = static_cast<int>(v);
  return true;
}

bool InitEngine(Engine& e) {
  if (!e.Init()) {
    std::fprintf(stderr, "knightmind-bench: the engine's tables could not be allocated\n");
    return false;
  }
  e.NewGame();
  e.ReleaseBook();
  return true;
}

// ---- perft --------------------------------------------------------------------

// Deep enough for any count that finishes; the move tree holds far more.
constexpr int kMaxPerftDepth = 12;

int RunPerft(const std::string& fen, int depth) {
  Engine e;
  if (!InitEngine(e)) return 1;
  int side = kWhite;
  if (!LoadFen(e, fen, &side)) {
    std::fprintf(stderr, "knightmind-bench: not a usable position: %s\n", fen.c_str());
    return 1;
  }
  // With the side not to move in check the first move would take a king.
  if (e.SqAtakd(e.PieceList[1 - side][0], side)) {
    std::fprintf(stderr, "knightmind-bench: the side not to move is in check: %s\n", fen.c_str());
    return 1;
  }
  const auto t0 = Clock::now();
  const uint64_t n = Perft(e, side, depth);
  const double secs = Seconds(t0, Clock::now());
  std::printf("perft depth %d time %.3f\n", depth, secs);
  std::printf("nodes %llu nps %lld\n", static_cast<unsigned long long>(n), Nps(n, secs));
  return 0;
}

struct PerftReference {
  const char* name;
  const char* fen;
  std::vector<uint64_t> counts;  // depth 1, 2, ...
};

// Published counts of the standard perft positions: the start position, one
// full of castling and en passant traps ("kiwipete"), an ending with en
// passant discoveries, and two with promotions.
const PerftReference kPerftSuite[] = {
    {"start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", {20, 400, 8902, 197281, 4865609, 119060324}},
    {"kiwipete",
     "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
     {48, 2039, 97862, 4085603}},
    {"position 3", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", {14, 191, 2812, 43238, 674624, 11030083}},
    {"position 4",
     "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
     {6, 264, 9467, 422333, 15833292}},
    {"position 5", "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", {44, 1486, 62379, 2103487}},
};

int RunPerftSuite() {
  Engine e;
  if (!InitEngine(e)) return 1;
  uint64_t total = 0;
  double secs = 0;
  int wrong = 0;
  for (const PerftReference& r : kPerftSuite) {
    for (size_t d = 1; d <= r.counts.size(); ++d) {
      int side = kWhite;
      LoadFen(e, r.fen, &side);
      const auto t0 = Clock::now();
      const uint64_t n = Perft(e, side, static_cast<int>(d));
      const double s = Seconds(t0, Clock::now());
      total += n;
      secs += s;
      const bool ok = n == r.counts[d - 1];
      if (!ok) ++wrong;
      std::printf("%-10s depth %zu nodes %llu %s time %.3f nps %lld\n", r.name, d, static_cast<unsigned long long>(n),
                  ok ? "ok" : "WRONG", s, Nps(n, s));
    }
  }
  std::printf("%s\n", wrong == 0 ? "all counts match the published ones" : "COUNTS DIFFER");
  std::printf("nodes %llu nps %lld\n", static_cast<unsigned long long>(total), Nps(total, secs));
  return wrong == 0 ? 0 : 1;
}

// ---- search ---------------------------------------------------------------------

struct SearchPosition {
  const char* name;
  const char* fen;
  int depth;
};

// Openings, a sharp middle game and two endings, each to a depth that takes
// about a second.
const SearchPosition kSearchPositions[] = {
    {"after 1.e4", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", 8},
    {"italian", "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/2PP1N2/PP3PPP/RNBQK2R b KQkq - 0 5", 7},
    {"sicilian", "r1bqkb1r/pp2pppp/2np1n2/6B1/3NP3/2N5/PPP2PPP/R2QKB1R b KQkq - 4 6", 7},
    {"qgd", "r1bq1rk1/pppnbppp/4pn2/3p2B1/2PP4/2N1PN2/PP3PPP/R2QKB1R b KQ - 1 7", 7},
    {"kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1", 7},
    {"rook ending", "8/5pk1/6p1/8/R7/6P1/r4PK1/8 b - - 0 1", 10},
    {"KQK", "8/8/8/4k3/8/8/8/4K2Q b - - 0 1", 10},
};

int RunSearch(int depthOverride) {
  Engine e;
  if (!InitEngine(e)) return 1;
  // Time control off: a frozen clock never runs out, so only the depth limit
  // ends each search.
  e.SetClock([] { return int64_t{0}; });
  uint64_t totalNodes = 0;
  double totalSecs = 0;
  for (const SearchPosition& p : kSearchPositions) {
    e.NewGame();
    e.ReleaseBook();
    e.TCflag = false;
    int side = kBlack;
    LoadFen(e, p.fen, &side);
    e.computer = side;
    e.opponent = 1 - side;
    e.MaxSearchDepth = depthOverride > 0 ? depthOverride : p.depth;
    const auto t0 = Clock::now();
    e.SelectMove(side);
    const double secs = Seconds(t0, Clock::now());
    const int m = e.GameList[e.GameCnt].move;
    const uint64_t nodes = static_cast<uint64_t>(e.NodeCnt);
    totalNodes += nodes;
    totalSecs += secs;
    std::printf("%-12s depth %2d move %s score %6d nodes %llu time %.3f nps %lld\n", p.name, e.MaxSearchDepth,
                MoveText(m >> 8, m & 0xFF, 0).c_str(), e.lastScore, static_cast<unsigned long long>(nodes), secs,
                Nps(nodes, secs));
  }
  std::printf("total nodes %llu time %.3f nps %lld\n", static_cast<unsigned long long>(totalNodes), totalSecs,
              Nps(totalNodes, totalSecs));
  return 0;
}

// One move under the default control with the real clock: the depth the time
// budget reaches.
int RunTimed() {
  Engine e;
  if (!InitEngine(e)) return 1;
  for (const SearchPosition& p : kSearchPositions) {
    e.NewGame();
    e.ReleaseBook();
    int side = kBlack;
    LoadFen(e, p.fen, &side);
    e.computer = side;
    e.opponent = 1 - side;
    const auto t0 = Clock::now();
    e.SelectMove(side);
    const double secs = Seconds(t0, Clock::now());
    const int m = e.GameList[e.GameCnt].move;
    std::printf("%-12s move %s score %6d response time %d s depth %d nodes %lld time %.2f\n", p.name,
                MoveText(m >> 8, m & 0xFF, 0).c_str(), e.lastScore, e.ResponseTime, e.GameList[e.GameCnt].depth,
                static_cast<long long>(e.NodeCnt), secs);
  }
  return 0;
}

// ---- self-play through the exports ------------------------------------------------

// One loaded copy of libknightmind.so. Each copy keeps its own engine, so the
// two players live in separate link-map namespaces.
struct Library {
  void* handle = nullptr;
  int (*init)() = nullptr;
  void (*newGame)() = nullptr;
  void (*undo)() = nullptr;
  int (*chessAI)(int32_t*) = nullptr;
  void (*setPump)(KnightmindPump) = nullptr;

  bool Load(const std::string& path, bool ownNamespace) {
    handle = ownNamespace ? dlmopen(LM_ID_NEWLM, path.c_str(), RTLD_NOW | RTLD_LOCAL)
                          : dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      std::fprintf(stderr, "knightmind-bench: %s\n", dlerror());
      return false;
    }
    init = reinterpret_cast<int (*)()>(dlsym(handle, "Dll_Ai_Init"));
    newGame = reinterpret_cast<void (*)()>(dlsym(handle, "Dll_Ai_NewGame"));
    undo = reinterpret_cast<void (*)()>(dlsym(handle, "Dll_Ai_Undo"));
    chessAI = reinterpret_cast<int (*)(int32_t*)>(dlsym(handle, "Dll_Chess_AI"));
    setPump = reinterpret_cast<void (*)(KnightmindPump)>(dlsym(handle, "Dll_Ai_SetPump"));
    if (!init || !newGame || !undo || !chessAI || !setPump) {
      std::fprintf(stderr, "knightmind-bench: %s lacks an export\n", path.c_str());
      return false;
    }
    return true;
  }
};

long long g_pumped = 0;
void CountPump() { ++g_pumped; }

// The chess module's board codes: -1 empty, 2 x (type - 1) + colour.
void BoardCodes(const Engine& b, int32_t* io) {
  for (int sq = 0; sq < 64; ++sq) io[sq] = b.color[sq] == kNeutral ? -1 : 2 * (b.board[sq] - 1) + b.color[sq];
}

bool InsufficientMaterial(const Engine& b) {
  int minors = 0;
  for (int sq = 0; sq < 64; ++sq) {
    const int p = b.board[sq];
    if (b.color[sq] == kNeutral || p == kKing) continue;
    if (p == kKnight || p == kBishop)
      ++minors;
    else
      return false;
  }
  return minors <= 1;
}

// One side of a game: the call that answers the opponent's move the way
// Dll_Chess_AI does, and whether it sees the board mirrored (a player that
// can only play black, playing white).
struct Player {
  std::function<int(int32_t*)> chessAI;
  bool mirrored = false;
};

enum class Outcome { WhiteWins, Draw, BlackWins, Illegal };

// Plays one game from `fen`; Illegal when a player answered with an illegal
// move.
Outcome PlayGame(Player& white, Player& black, const char* fen, int game, int maxPlies) {
  Engine ref;  // the referee's board
  if (!InitEngine(ref)) return Outcome::Illegal;
  int side = kWhite;
  if (!LoadFen(ref, fen, &side)) return Outcome::Illegal;
  int lastFrom = -1, lastTo = -1;
  int32_t beforeLast[64];  // the codes before the last move, for the one to reply
  BoardCodes(ref, beforeLast);
  int quiet = 0;  // half-moves since the last capture or pawn move
  std::map<std::tuple<uint32_t, uint32_t, int>, int> seen;  // positions by keys and side to move
  ++seen[{ref.hashkey, ref.hashbd, side}];
  std::string moves;
  std::string result;
  Outcome outcome = Outcome::Draw;
  const auto t0 = Clock::now();
  int ply = 0;
  for (; ply < maxPlies; ++ply) {
    const std::vector<Leaf> options = LegalMoves(ref, side);
    if (options.empty()) {
      const bool check = ref.SqAtakd(ref.PieceList[side][0], 1 - side);
      result = check ? (side == kWhite ? "0-1 checkmate" : "1-0 checkmate") : "1/2 stalemate";
      if (check) outcome = side == kWhite ? Outcome::BlackWins : Outcome::WhiteWins;
      break;
    }
    if (quiet >= 100) {
      result = "1/2 fifty moves";
      break;
    }
    if (InsufficientMaterial(ref)) {
      result = "1/2 insufficient material";
      break;
    }
    // The mover's call: the board before the opponent's last move, and that
    // move, both in the mover's own view. A library that always plays black
    // sees the board mirrored when it plays white: ranks and colours swapped.
    Player& mover = side == kWhite ? white : black;
    const bool mirrored = mover.mirrored;
    int32_t io[66];
    for (int sq = 0; sq < 64; ++sq) {
      const int32_t code = beforeLast[mirrored ? KM_MirrorSquare(sq) : sq];
      io[sq] = mirrored ? KM_MirrorPiece(code) : code;
    }
    io[64] = lastFrom < 0 ? 0 : (mirrored ? KM_MirrorSquare(lastFrom) : lastFrom);
    io[65] = lastTo < 0 ? 0 : (mirrored ? KM_MirrorSquare(lastTo) : lastTo);
    const int r = mover.chessAI(io);
    if (r < 0) {
      result = "1/2 the engine claims a repetition or the game's length";
      break;
    }
    int from = io[0], to = io[1];
    if (mirrored) {
      from = KM_MirrorSquare(from);
      to = KM_MirrorSquare(to);
    }
    const Leaf* chosen = nullptr;
    for (const Leaf& l : options)
      if (l.from == from && l.to == to && (!(l.flags & kPromote) || (l.flags & kPieceMask) == kQueen)) chosen = &l;
    if (chosen == nullptr) {
      std::printf("game %d: %s played the illegal move %s after %s\n", game, side == kWhite ? "white" : "black",
                  MoveText(from, to, 0).c_str(), moves.c_str());
      outcome = Outcome::Illegal;
      result = "stopped";
      break;
    }
    BoardCodes(ref, beforeLast);
    const bool irreversible = ref.board[from] == kPawn || (chosen->flags & kCapture);
    MoveUndo undo;
    ref.MakeMove(side, *chosen, undo);
    moves += MoveText(from, to, chosen->flags) + " ";
    lastFrom = from;
    lastTo = to;
    side = 1 - side;
    quiet = irreversible ? 0 : quiet + 1;
    if (++seen[{ref.hashkey, ref.hashbd, side}] >= 3) {
      ++ply;
      result = "1/2 threefold repetition";
      break;
    }
  }
  if (result.empty()) result = "unfinished after " + std::to_string(maxPlies) + " half-moves";
  std::printf("game %d: %d half-moves in %.0f s, %s\n  %s\n", game, ply, Seconds(t0, Clock::now()), result.c_str(),
              moves.c_str());
  std::fflush(stdout);
  return outcome;
}

constexpr const char* kStartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

int RunSelfPlay(int games, const std::string& libPath) {
  // Black: the library as a front-end loads it; white: a second, independent
  // copy playing black on a mirrored board.
  Library black, white;
  if (!black.Load(libPath, false) || !white.Load(libPath, true)) return 1;
  black.init();
  white.init();
  black.setPump(&CountPump);
  white.setPump(&CountPump);
  std::printf("self-play through the exports of %s, %d games under the default clock\n", libPath.c_str(), games);
  std::fflush(stdout);
  Player whitePlayer{white.chessAI, true};
  Player blackPlayer{black.chessAI, false};
  int illegal = 0;
  for (int g = 1; g <= games; ++g) {
    black.newGame();
    white.newGame();
    if (PlayGame(whitePlayer, blackPlayer, kStartFen, g, 400) == Outcome::Illegal) ++illegal;
  }
  std::printf("%d games, %d with an illegal move, %lld pump calls\n", games, illegal, g_pumped);
  return illegal == 0 ? 0 : 1;
}

// ---- two practice levels against each other ----------------------------------

// Positions after a few moves of common openings, so that the games differ
// without a book; each is played twice, with the colours exchanged.
const char* const kMatchOpenings[] = {
    "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2",      // 1.e4 e5
    "rnbqkbnr/pp1ppppp/8/2p5/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2",      // Sicilian
    "rnbqkbnr/ppp1pppp/8/3p4/3P4/8/PPP1PPPP/RNBQKBNR w KQkq - 0 2",      // 1.d4 d5
    "rnbqkb1r/pppppppp/5n2/8/3P4/8/PPP1PPPP/RNBQKBNR w KQkq - 1 2",      // Indian
    "rnbqkbnr/pppp1ppp/4p3/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2",      // French
    "rnbqkbnr/pp1ppppp/2p5/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2",      // Caro-Kann
    "rnbqkbnr/pppppppp/8/8/2P5/8/PP1PPPPP/RNBQKBNR b KQkq - 0 1",        // English
    "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",  // 2.Nf3 Nc6
};

// An engine of its own at a practice level, set up on the opening position
// for the side it plays; no book, so the level alone decides.
std::unique_ptr<Engine> LevelEngine(int level, const char* fen, int side) {
  auto e = std::make_unique<Engine>();
  if (!e->Init()) return nullptr;
  e->NewGame();
  e->ReleaseBook();
  e->ApplyLevel(level);
  int toMove = kWhite;
  if (!LoadFen(*e, fen, &toMove)) return nullptr;
  e->computer = side;
  e->opponent = 1 - side;
  return e;
}

int RunMatch(int levelA, int levelB, int games) {
  std::printf("level %d against level %d, %d games from %zu openings\n", levelA, levelB, games,
              std::size(kMatchOpenings));
  std::fflush(stdout);
  int halfPoints = 0;  // of A
  for (int g = 0; g < games; ++g) {
    const char* fen = kMatchOpenings[static_cast<size_t>(g / 2) % std::size(kMatchOpenings)];
    const bool aWhite = g % 2 == 0;
    auto white = LevelEngine(aWhite ? levelA : levelB, fen, kWhite);
    auto black = LevelEngine(aWhite ? levelB : levelA, fen, kBlack);
    if (!white || !black) {
      std::fprintf(stderr, "knightmind-bench: the engines could not be set up\n");
      return 1;
    }
    Player w{[&](int32_t* io) { return white->ChessAI(io); }, false};
    Player b{[&](int32_t* io) { return black->ChessAI(io); }, false};
    std::printf("game %d: level %d white, level %d black\n", g + 1, aWhite ? levelA : levelB,
                aWhite ? levelB : levelA);
    const Outcome o = PlayGame(w, b, fen, g + 1, 300);
    if (o == Outcome::Illegal) return 1;
    if (o == Outcome::Draw)
      halfPoints += 1;
    else if ((o == Outcome::WhiteWins) == aWhite)
      halfPoints += 2;
  }
  // The last line, for scripts: A's points, a draw counting half.
  if (halfPoints % 2)
    std::printf("score %d.5/%d\n", halfPoints / 2, games);
  else
    std::printf("score %d/%d\n", halfPoints / 2, games);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (zanvo::PrintVersionIfAsked(argc, argv, "knightmind-bench")) return 0;
  if (argc < 2) return Usage();
  const std::string mode = argv[1];
  if (mode == "perft") {
    if (argc == 2) return RunPerftSuite();
    int depth = 0;
    if (argc != 4 || !ParseInt(argv[3], 1, kMaxPerftDepth, &depth)) return Usage();
    return RunPerft(argv[2], depth);
  }
  if (mode == "search") {
    int depth = 0;
    if (argc > 3 || (argc == 3 && !ParseInt(argv[2], 1, kMaxSearchDepthDefault, &depth))) return Usage();
    return RunSearch(depth);
  }
  if (mode == "timed") return argc == 2 ? RunTimed() : Usage();
  if (mode == "selfplay") {
    int games = 3;
    std::string lib = KNIGHTMIND_SO_PATH;
    for (int i = 2; i < argc; ++i) {
      if (std::strncmp(argv[i], "--lib=", 6) == 0)
        lib = argv[i] + 6;
      else if (!ParseInt(argv[i], 1, 100, &games))
        return Usage();
    }
    return RunSelfPlay(games, lib);
  }
  if (mode == "match") {
    int a = 0, b = 0, games = 0;
    if (argc != 5 || !ParseInt(argv[2], KNIGHTMIND_LEVEL_MIN, KNIGHTMIND_LEVEL_MAX, &a) ||
        !ParseInt(argv[3], KNIGHTMIND_LEVEL_MIN, KNIGHTMIND_LEVEL_MAX, &b) || !ParseInt(argv[4], 1, 1000, &games))
      return Usage();
    return RunMatch(a, b, games);
  }
  return Usage();
}
