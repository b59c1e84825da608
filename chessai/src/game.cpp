// Start-up, new game, take-back and the computer's move: the calls behind
// the exports.
#include <chrono>
#include <cstring>
#include <new>

#include "engine.h"
#include "zanvo/chessai/knightmind.h"

namespace zanvo::knightmind {

// Every table starts zeroed and every square neutral. The heap stores are allocated only by Init.
Engine::Engine() {
  std::memset(board, 0, sizeof(board));
  for (int& c : color) c = kNeutral;
  std::memset(PieceList, 0, sizeof(PieceList));
  std::memset(PieceCnt, 0, sizeof(PieceCnt));
  std::memset(Pindex, 0, sizeof(Pindex));
  std::memset(mtl, 0, sizeof(mtl));
  std::memset(pmtl, 0, sizeof(pmtl));
  std::memset(emtl, 0, sizeof(emtl));
  std::memset(PawnCnt, 0, sizeof(PawnCnt));
  std::memset(Mvboard, 0, sizeof(Mvboard));
  std::memset(HasPawn, 0, sizeof(HasPawn));
  std::memset(HasKnight, 0, sizeof(HasKnight));
  std::memset(HasBishop, 0, sizeof(HasBishop));
  std::memset(HasRook, 0, sizeof(HasRook));
  std::memset(HasQueen, 0, sizeof(HasQueen));
  std::memset(svalue, 0, sizeof(svalue));
  std::memset(atak, 0, sizeof(atak));
  std::memset(Mpawn, 0, sizeof(Mpawn));
  std::memset(Mknight, 0, sizeof(Mknight));
  std::memset(Mbishop, 0, sizeof(Mbishop));
  std::memset(Mking, 0, sizeof(Mking));
  std::memset(Kfield, 0, sizeof(Kfield));
  std::memset(TrPnt, 0, sizeof(TrPnt));
  std::memset(killr0, 0, sizeof(killr0));
  std::memset(killr1, 0, sizeof(killr1));
  std::memset(killr2, 0, sizeof(killr2));
  std::memset(killr3, 0, sizeof(killr3));
  std::memset(PrVar, 0, sizeof(PrVar));
  std::memset(ChkFlag, 0, sizeof(ChkFlag));
  std::memset(CptrFlag, 0, sizeof(CptrFlag));
  std::memset(PawnThreat, 0, sizeof(PawnThreat));
  std::memset(Pscore, 0, sizeof(Pscore));
  std::memset(Tscore, 0, sizeof(Tscore));
  std::memset(rpthash, 0, sizeof(rpthash));
  w = WeightsForStage(0);
}

Engine::~Engine() = default;

// Uses the injected clock when one is set, otherwise whole seconds of the steady clock. All timing
// in the engine therefore ticks in seconds.
int64_t Engine::Now() const {
  if (clock_) return clock_();
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Calling this again after success does nothing. Nothrow new yields null instead of throwing, so
// all allocations are checked together. On failure nothing stays allocated and initialised_ stays
// false.
bool Engine::Init() {
  if (initialised_) return true;
  // Allocate everything; on any failure release what was allocated.
  historyStore_.reset(new (std::nothrow) uint8_t[8192]);
  nextpos_.reset(new (std::nothrow) uint8_t[8][64][64]);
  nextdir_.reset(new (std::nothrow) uint8_t[8][64][64]);
  distdata_.reset(new (std::nothrow) int32_t[64][64]);
  taxidata_.reset(new (std::nothrow) int32_t[64][64]);
  hashcode_.reset(new (std::nothrow) HashCode[2][7][64]);
  treeStore_.reset(new (std::nothrow) Leaf[kTreeSize]);
  gameStore_.reset(new (std::nothrow) GameEntry[kGameListAlloc]);
  ttableStore_.reset(new (std::nothrow) HashSlot[kTTableSlots]);
  if (!historyStore_ || !nextpos_ || !nextdir_ || !distdata_ || !taxidata_ || !hashcode_ ||
      !treeStore_ || !gameStore_ || !ttableStore_) {
    historyStore_.reset();
    nextpos_.reset();
    nextdir_.reset();
    distdata_.reset();
    taxidata_.reset();
    hashcode_.reset();
    treeStore_.reset();
    gameStore_.reset();
    ttableStore_.reset();
    return false;
  }
  history = historyStore_.get();
  Tree = treeStore_.get();
  GameList = gameStore_.get();
  ttable = ttableStore_.get();
  // new[] leaves these arrays unset. The history table holds 8192 bytes because Search indexes it
  // with from << 6 | to (12 bits) plus 0x1000 for Black.
  std::memset(history, 0, 8192);
  std::memset(Tree, 0, sizeof(Leaf) * kTreeSize);
  std::memset(GameList, 0, sizeof(GameEntry) * kGameListAlloc);
  std::memset(ttable, 0, sizeof(HashSlot) * kTTableSlots);
  std::memset(hashcode_.get(), 0, sizeof(HashCode) * 2 * 7 * 64);
  InitRayTables();
  LoadBook();
  // The time control is left unset; hashing is on.
  hashflag = true;
  initialised_ = true;
  return true;
}

void Engine::SetTimeControl(int moves, int minutes, int operatorTime) {
  // At least one move per period, since the period restarts when the move count reaches 0.
  // SelectMove also divides by 2 * TCmoves + 1. Setting tcSet stops NewGame and ApplyLevel from
  // overriding these values.
  TCmoves = moves > 0 ? moves : 1;
  TCminutes = minutes;
  OperatorTime = operatorTime;
  tcSet = true;
}

void Engine::ApplyLevel(int level) {
  // Ignored before the first NewGame or for a level outside [KNIGHTMIND_LEVEL_MIN,
  // KNIGHTMIND_LEVEL_MAX).
  if (!hasGame_ || level < KNIGHTMIND_LEVEL_MIN || level >= KNIGHTMIND_LEVEL_MAX) return;
  // Depth is what weakens: the shallow levels overlook two-move tactics. The
  // clock (60 moves in so many minutes) only keeps them quick; it cannot
  // answer in less than its one-second tick.
  struct Limits {
    int depth, minutes;
  };
  // Indexed by level - KNIGHTMIND_LEVEL_MIN. The fourth entry, for example, searches 5 plies with
  // 60 moves in 2 minutes.
  static const Limits kLevels[KNIGHTMIND_LEVEL_MAX - 1] = {{1, 1}, {2, 1}, {3, 1}, {5, 2}};
  const Limits& l = kLevels[level - KNIGHTMIND_LEVEL_MIN];
  MaxSearchDepth = l.depth;
  if (!tcSet) {
    TCmoves = 60;
    TCminutes = l.minutes;
    ResetTimeControl(kWhite);
    ResetTimeControl(kBlack);
  }
}

void Engine::ResetTimeControl(int side) {
  // The clock is kept in seconds: 5 minutes gives 300.
  TimeControl.clock[side] = TCminutes * 60;
  TimeControl.moves[side] = TCmoves;
}

// Needs a successful Init. The computer plays Black by default, and the default clock is 60 moves
// in 5 minutes unless SetTimeControl was called. lastCallEnd is set so the player's first move is
// timed from here.
void Engine::NewGame() {
  if (!initialised_) return;
  SetStartPosition();
  GameCnt = 0;
  Game50 = 0;
  std::memset(GameList, 0, sizeof(GameEntry) * kGameListAlloc);
  ZeroTTable();
  DrawKeys();
  InitializeStats();
  ZeroRPT();
  computer = kBlack;
  opponent = kWhite;
  MaxSearchDepth = kMaxSearchDepthDefault;
  Awindow = Bwindow = 90;
  contempt = 0;
  if (!tcSet) {
    TCmoves = 60;
    TCminutes = 5;
    OperatorTime = 1;
  }
  TCflag = true;
  ResetTimeControl(kWhite);
  ResetTimeControl(kBlack);
  Developed[kWhite] = Developed[kBlack] = false;
  TOsquare = FROMsquare = -1;
  INCscore = 0;
  hint = 0;
  mate = false;
  gameOver = false;
  Sdepth = 0;
  stage = -1;
  UpdateWeights();
  lastCallEnd = Now();
  ReleaseBook();
  LoadBook();
  hasGame_ = true;
}

void Engine::UndoOne() {
  if (!hasGame_ || GameCnt <= 0) return;
  // The move word holds the from-square in bits 8–13 and the to-square in the low six bits. For
  // e2e4: 12 << 8 | 28 = 3100.
  const int m = GameList[GameCnt].move;
  const int f = (m >> 8) & 63;
  const int t = m & 63;
  // The mover is the colour on the to-square, or the computer's colour if that square is empty.
  const int mover = color[t] != kNeutral ? color[t] : computer;
  // Only castling moves a king more than one square. Kingside e1→g1 (4→6) gives rook h1→f1 (7→5);
  // queenside e1→c1 (4→2) gives rook a1→d1 (0→3).
  if (board[t] == kKing && Distance(t, f) > 1) {
    // A castling, taken back as one.
    int rf, rt;
    if (t > f) {
      rf = f + 3;
      rt = t - 1;
    } else {
      rf = f - 4;
      rt = t + 1;
    }
    board[f] = kKing;
    color[f] = mover;
    board[t] = kEmpty;
    color[t] = kNeutral;
    board[rf] = kRook;
    color[rf] = mover;
    board[rt] = kEmpty;
    color[rt] = kNeutral;
    castld[mover] = false;
    // The moved counts drop back, so castling rights that depend on them return.
    --Mvboard[f];
    --Mvboard[rf];
  } else {
    // A piece that went from the seventh to the eighth rank is a pawn again
    // when its path, traced back through the game list, starts on its
    // side's pawn rank.
    if ((color[t] == kWhite && Row(f) == 6 && Row(t) == 7) ||
        (color[t] == kBlack && Row(f) == 1 && Row(t) == 0)) {
      // The game list keeps no promoted piece. The code follows earlier moves whose to-square is
      // the current from-square back to where the piece first stood; a start on the pawn rank
      // means it was a pawn.
      int from = f;
      for (int g = GameCnt - 1; g > 0; --g)
        if ((GameList[g].move & 0xFF) == from) from = (GameList[g].move >> 8) & 63;
      if ((color[t] == kWhite && Row(from) == 1) || (color[t] == kBlack && Row(from) == 6))
        board[t] = kPawn;
    }
    // An en passant capture recorded no captured piece; its pawn is put back
    // behind the to-square.
    const bool enPassant = board[t] == kPawn && Column(f) != Column(t) &&
                           GameList[GameCnt].color == kNeutral;
    board[f] = board[t];
    color[f] = color[t];
    board[t] = GameList[GameCnt].piece;
    color[t] = GameList[GameCnt].color;
    if (enPassant) {
      // The captured pawn stood one rank behind the to-square from the mover's side. White's
      // capture onto 44 (e6) restores a black pawn on 36.
      const int l = t > f ? t - 8 : t + 8;
      board[l] = kPawn;
      color[l] = 1 - color[f];
    }
    --Mvboard[f];
    --Mvboard[t];
  }
  if (TCflag) ++TimeControl.moves[mover];
  --GameCnt;
  // Game50 must never exceed GameCnt; Repetition relies on it as the start of the reversible
  // stretch.
  if (Game50 > GameCnt) Game50 = GameCnt;
  // Taking back one ply changes the side to move, so the roles swap. UndoPair's two swaps cancel
  // out.
  std::swap(computer, opponent);
  mate = false;
  gameOver = false;
  Sdepth = 0;
  InitializeStats();
}

// Takes back the player's move and the computer's reply, keeping each side's role.
void Engine::UndoPair() {
  if (!hasGame_ || GameCnt <= 0) return;
  UndoOne();
  if (GameCnt > 0) UndoOne();
}

// io[0..63] is the board, and io[64] and io[65] are the player's from and to squares. On return
// io[0] and io[1] hold the computer's from and to, and the from-square (or -1) is returned.
int Engine::ChessAI(int32_t* io) {
  if (!hasGame_) {
    io[0] = io[1] = -1;
    return -1;
  }
  const int pf = io[64];
  const int pt = io[65];

  // 1. The chess module's board: type code / 2 + 1, colour code mod 2.
  for (int i = 0; i < 64; ++i) {
    const int code = io[i];
    // Code 7, for example, gives type 7 / 2 + 1 = 4 and colour 7 % 2 = 1. Negative or out-of-range
    // codes become empty squares.
    const int type = code >= 0 ? code / 2 + 1 : 0;
    if (code < 0 || type < kPawn || type > kKing) {
      board[i] = kEmpty;
      color[i] = kNeutral;
    } else {
      board[i] = type;
      color[i] = code % 2;
    }
  }

  if (gameOver) {
    io[0] = io[1] = -1;
    return -1;
  }

  // 2. The player's move, looked up among the opponent's moves by its text.
  if (pf != pt && pf >= 0 && pf < 64 && pt >= 0 && pt < 64) {
    // A pawn reaching the last rank is always taken as a queen promotion.
    const bool promo = board[pf] == kPawn && (Row(pt) == 0 || Row(pt) == 7);
    const std::string text = MoveText(pf, pt, promo ? (kPromote | kQueen) : 0);
    tableMove = 0;
    for (int i = 0; i < kMaxPly + 2; ++i) killr0[i] = killr1[i] = killr2[i] = killr3[i] = 0;
    TrPnt[1] = 0;
    MoveList(opponent, 1);
    int count = 0;
    Leaf found{};
    // Matching by text brings along the generator's flags, such as capture or castling. With no
    // match, or more than one, the player's move is dropped and the computer still moves.
    for (int i = TrPnt[1]; i < TrPnt[2]; ++i)
      if (MoveText(Tree[i].from, Tree[i].to, Tree[i].flags) == text) {
        ++count;
        found = Tree[i];
      }
    if (count == 1) {
      const bool pawnMove = board[found.from] == kPawn;
      MoveUndo undo;
      MakeMove(opponent, found, undo);
      // A move that leaves the player's king attacked is taken back.
      if (SqAtakd(PieceList[opponent][0], computer)) {
        UnmakeMove(opponent, found, undo);
      } else {
        // Pawn moves, captures and castling cannot be repeated, so the fifty-move base and the
        // repetition table restart here.
        if (pawnMove || (found.flags & kCapture) || (found.flags & kCastle)) {
          Game50 = GameCnt;
          ZeroRPT();
        }
        // The player's thinking time is counted from the end of the previous call and clamped at
        // zero.
        int64_t used = Now() - lastCallEnd;
        if (used < 0) used = 0;
        GameEntry& g = GameList[GameCnt];
        g.depth = g.score = g.nodes = 0;
        g.time = static_cast<int32_t>(used);
        if (TCflag) {
          TimeControl.clock[opponent] -= static_cast<int>(used);
          if (--TimeControl.moves[opponent] == 0) ResetTimeControl(opponent);
        }
      }
    }
  }

  // 3. The computer's move.
  const bool moved = SelectMove(computer);
  lastCallEnd = Now();
  if (!moved) {
    io[0] = io[1] = -1;
    return -1;
  }
  // Reads the move that SelectMove just recorded.
  const int m = GameList[GameCnt].move;
  io[0] = (m >> 8) & 63;
  io[1] = m & 63;
  return io[0];
}

}  // namespace zanvo::knightmind
