#pragma once
// knightmind engine: board, move generation and keys, evaluation, search
// and opening book, and the game-level calls behind the exports.
//
// The original kept all of this in module-wide tables; here it is one Engine
// object so that tests can run several independent engines. The shared
// library owns exactly one.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zanvo::knightmind {

// Sides and colours.
inline constexpr int kWhite = 0;
inline constexpr int kBlack = 1;
inline constexpr int kNeutral = 2;

// Piece types; 7 is the black pawn's moving type in the ray tables.
inline constexpr int kEmpty = 0;
inline constexpr int kPawn = 1;
inline constexpr int kKnight = 2;
inline constexpr int kBishop = 3;
inline constexpr int kRook = 4;
inline constexpr int kQueen = 5;
inline constexpr int kKing = 6;
inline constexpr int kBPawn = 7;

// Move entry flags.
inline constexpr int kPieceMask = 7;
inline constexpr int kPromote = 8;
inline constexpr int kCastle = 16;
inline constexpr int kEnPassant = 32;
inline constexpr int kExact = 64;
inline constexpr int kPawnThreat = 128;
inline constexpr int kCapture = 512;
inline constexpr int kDraw = 1024;

inline constexpr int kValueP = 100;
inline constexpr int kValueN = 350;
inline constexpr int kValueB = 355;
inline constexpr int kValueR = 550;
inline constexpr int kValueQ = 1100;
inline constexpr int kValueK = 1200;
inline constexpr int kValue[8] = {0, kValueP, kValueN, kValueB, kValueR, kValueQ, kValueK, 0};

// Attack map control bits.
inline constexpr int kCtlP = 0x4000;
inline constexpr int kCtlN = 0x2800;
inline constexpr int kCtlB = 0x1800;
inline constexpr int kCtlR = 0x0400;
inline constexpr int kCtlQ = 0x0200;
inline constexpr int kCtlK = 0x0100;
inline constexpr int kCtlBQ = 0x1200;
inline constexpr int kCtlRQ = 0x0600;
inline constexpr int kCtlNN = 0x2000;
inline constexpr int kControl[8] = {0, kCtlP, kCtlN, kCtlB, kCtlR, kCtlQ, kCtlK, 0};

// Transposition table flags.
inline constexpr int kTrueScore = 1;
inline constexpr int kLowerBound = 2;
inline constexpr int kUpperBound = 4;

// Sizes. A tree of 2000 entries and per-ply tables of 31 would overflow: a
// quiescence line can reach ply 29 + 11 + 1. Both are sized for the deepest
// reachable ply.
inline constexpr int kMaxPly = 64;
inline constexpr int kTreeSize = 4000;
inline constexpr int kGameListSize = 512;
// Room past the game-list limit for the moves a search makes on top of it.
inline constexpr int kGameListAlloc = kGameListSize + kMaxPly;
inline constexpr int kGameOverLength = 470;
inline constexpr int kTTableSlots = 131072;  // 2 MB of 16-byte slots
inline constexpr int kBookPoolBytes = 32768;
inline constexpr int kMaxSearchDepthDefault = 29;

inline int Row(int sq) { return sq >> 3; }
inline int Column(int sq) { return sq & 7; }

struct Leaf {  // 20 bytes
  int32_t from;
  int32_t to;
  int32_t score;
  int32_t reply;
  int32_t flags;
};
static_assert(sizeof(Leaf) == 20);

struct GameEntry {  // 28 bytes
  int32_t move;
  int32_t score;
  int32_t depth;
  int32_t time;
  int32_t piece;
  int32_t color;
  int32_t nodes;
};
static_assert(sizeof(GameEntry) == 28);

struct HashSlot {
  uint32_t check;
  int32_t move;
  uint8_t flags;
  uint8_t depth;
  int32_t score;
};
static_assert(sizeof(HashSlot) == 16);

struct HashCode {
  uint32_t key;  // index key
  uint32_t bd;   // check key
};

// What MakeMove changed, for UnmakeMove.
struct MoveUndo {
  int capPiece = 0;
  int capColor = kNeutral;
  int svFrom = 0;
  int svTo = 0;
  int capIndex = 0;
  int epBefore = -1;
  // En passant recomputes every statistic; the old ones are kept whole.
  bool snapshot = false;
  int pieceList[2][16];
  int pieceCnt[2];
  int pindex[64];
  int mtl[2];
  int pmtl[2];
  int pawnCnt[2][8];
  uint32_t hashkey;
  uint32_t hashbd;
};

struct TimeControlState {
  int moves[2] = {0, 0};
  int clock[2] = {0, 0};  // seconds
};

// Evaluation weights for one stage of the game.
struct Weights {
  int pedrnk2b, pblok, pdoubled, pweakh, pawnshield, padvncm, padvnci;
  int knightpost, knightstrong, bishopstrong, bishopbonus, rookbonus;
  int rhopn, rhopnx, xray, pinval, khopn, khopnx, kcastld, kmovd, katak;
  int ksfty, atakd, hungp, hungx;
};
Weights WeightsForStage(int stage);

// Evaluation tables, square a1 first.
extern const int kPawnAdvance[64];
extern const int kKnightTable[64];
extern const int kBishopTable[64];
extern const int kKingOpening[64];
extern const int kKingEnding[64];
extern const int kDyingKing[64];
extern const int kKBNK[64];
extern const int kPassedPawn0[8];
extern const int kPassedPawn1[8];
extern const int kPassedPawn2[8];
extern const int kPassedPawn3[8];
extern const int kIsolani[8];
extern const int kBackward[5];
extern const int kBMobility[14];
extern const int kRMobility[15];
extern const int kKThreat[7];

// The opening book "chess.dat" read character by character from `next`
// (EOF at the end): one line of moves per book line, each move from << 8 | to
// (0xFFFF for a token that names no move). False, with `book` empty, when no
// line was read or the lines overflow kBookPoolBytes.
using BookLines = std::vector<std::vector<uint16_t>>;
bool ParseBook(const std::function<int()>& next, BookLines& book);

class Engine {
 public:
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // ---- The calls behind the exports ----
  bool Init();  // allocate, fill tables, load the book
  bool initialised() const { return initialised_; }
  void NewGame();
  bool hasGame() const { return hasGame_; }
  void UndoPair();  // Dll_Ai_Undo
  void UndoOne();
  int ChessAI(int32_t* io);  // Dll_Chess_AI
  void SetPump(void (*pump)()) { pump_ = pump; }

  // ---- Settings that the exports leave at their defaults ----
  // Seconds from a clock of whole seconds; defaults to a monotonic clock.
  void SetClock(std::function<int64_t()> clock) { clock_ = std::move(clock); }
  // The seed source of the book's random choice; defaults to the time.
  void SetBookSeed(std::function<uint32_t()> seed) { bookSeed_ = std::move(seed); }
  // Book file tried before the installed one and the current directory.
  void SetBookPath(std::string path) { bookPathOverride_ = std::move(path); }
  // A time control in force from the next new game on.
  void SetTimeControl(int moves, int minutes, int operatorTime);
  // Practice level 1 (beginner) .. 5 (full strength) for the game just
  // started by NewGame: a depth limit and a shorter clock below 5. Level 5
  // keeps NewGame's own limits; other values change nothing.
  void ApplyLevel(int level);
  int64_t Now() const;

  // ---- Board, moves, keys ----
  void InitRayTables();
  void InitializeStats();
  void SetStartPosition();
  void MoveList(int side, int ply);
  void CaptureList(int side, int ply);
  void MakeMove(int side, const Leaf& node, MoveUndo& undo);
  void UnmakeMove(int side, const Leaf& node, const MoveUndo& undo);
  bool SqAtakd(int sq, int side) const;
  void Ataks(int side, int* a) const;
  bool CastleAllowed(int side, int kf, int kt) const;
  void ZeroRPT();
  void DrawKeys();
  int Distance(int a, int b) const { return distdata_[a][b]; }
  int Taxicab(int a, int b) const { return taxidata_[a][b]; }
  int NextPos(int type, int from, int sq) const { return nextpos_[type][from][sq]; }
  int NextDir(int type, int from, int sq) const { return nextdir_[type][from][sq]; }

  // ---- Evaluation ----
  void UpdateWeights();
  void ExaminePosition();
  int ScorePosition(int side);
  int ScoreLoneKing(int side);
  int Evaluate(int side, int ply, int alpha, int beta);
  bool LoneKing() const;
  // The term of the piece on sq (the per-piece evaluation) from the current
  // attack maps and prepared tables, side being the side to move.
  int PieceTerm(int sq, int side);

  // ---- Search and book ----
  bool LoadBook();
  void ReleaseBook() { book_.clear(); }
  bool hasBook() const { return !book_.empty(); }
  size_t bookLines() const { return book_.size(); }
  const std::vector<std::vector<uint16_t>>& book() const { return book_; }
  void OpeningBook();
  int Repetition() const;
  bool ProbeTTable(int side, int depth, int* alpha, int beta, int* score, bool* exactHit);
  void PutInTTable(int side, int score, int depth, int alpha, int beta, int move);
  void ZeroTTable();
  int Search(int side, int ply, int depth, int alpha, int beta, int* bstline, int* rpt);
  // Chooses and makes a move for side; true when a move was made.
  bool SelectMove(int side);
  void Pick(int p1, int p2);
  void ElapsedTime();
  void ResetTimeControl(int side);

  // ---- State (public for the tests) ----
  // Position.
  int board[64];
  int color[64];
  int PieceList[2][16];
  int PieceCnt[2];
  int Pindex[64];
  int mtl[2];
  int pmtl[2];
  int emtl[2];
  int PawnCnt[2][8];
  int Mvboard[64];
  int HasPawn[2], HasKnight[2], HasBishop[2], HasRook[2], HasQueen[2];
  int epsquare = -1;
  bool castld[2] = {false, false};
  int TOsquare = -1;
  int FROMsquare = -1;
  uint32_t hashkey = 0;
  uint32_t hashbd = 0;
  int svalue[64];
  int INCscore = 0;

  // Evaluation.
  int stage = -1;
  int stage2 = 0;
  Weights w{};
  int atak[2][64];
  int Mpawn[2][64];
  int Mknight[2][64];
  int Mbishop[2][64];
  int Mking[2][64];
  int Kfield[2][64];
  bool Developed[2] = {false, false};
  bool PawnStorm = false;  // kings on opposite wings: never cleared
  int hung[2] = {0, 0};
  bool InChk = false;
  bool slk = false;

  // Search.
  Leaf* Tree = nullptr;
  int TrPnt[kMaxPly + 2];
  int killr0[kMaxPly + 2], killr1[kMaxPly + 2], killr2[kMaxPly + 2], killr3[kMaxPly + 2];
  int PrVar[kMaxPly + 2];
  int ChkFlag[kMaxPly + 2], CptrFlag[kMaxPly + 2], PawnThreat[kMaxPly + 2];
  int Pscore[kMaxPly + 2], Tscore[kMaxPly + 2];
  int tableMove = 0;  // the table's move for the ordering of the next generation
  uint8_t* history = nullptr;
  HashSlot* ttable = nullptr;
  bool hashflag = true;
  int rpthash[2][256];
  GameEntry* GameList = nullptr;
  int GameCnt = 0;
  int Game50 = 0;
  int computer = kBlack;
  int opponent = kWhite;
  int Sdepth = 0;
  int MaxSearchDepth = kMaxSearchDepthDefault;
  int Awindow = 90, Bwindow = 90, contempt = 0;
  int64_t NodeCnt = 0, ETnodes = 0, EvalNodes = 0;
  bool timeout = false;
  int ResponseTime = 0, ExtraTime = 0;
  int64_t et = 0, time0 = 0;
  int Zscore = 0, zwndw = 20;
  int hint = 0;
  bool mate = false;
  bool gameOver = false;
  bool lastWasBook = false;
  int lastRpt = 0;
  int lastScore = 0;
  int maxPlySeen = 0;  // deepest node of the last move choice (statistics)

  // Time control.
  bool TCflag = false;
  bool tcSet = false;
  int TCmoves = 60, TCminutes = 5, OperatorTime = 1;
  TimeControlState TimeControl;
  int64_t lastCallEnd = 0;

 private:
  void GenMoves(int ply, int sq, int side, int xside);
  void LinkMove(int ply, int f, int t, int flags, int side);
  void LinkCapture(int ply, int f, int t, int flags, int score);
  void CastleMove(int side, int kf, int kt, bool make);
  void RemovePiece(int side, int sq);
  void InsertPiece(int side, int sq, int index);
  void HashPiece(int side, int piece, int sq) {
    hashkey ^= hashcode_[side][piece][sq].key;
    hashbd ^= hashcode_[side][piece][sq].bd;
  }
  int SqValue(int sq, int side);
  void BRscan(int sq, int& s, int& mob);
  void KingScan(int sq, int& s);
  bool Trapped(int sq, int piece) const;
  int ScoreKPK(int side, int winner, int loser, int king1, int king2, int sq) const;
  int ScoreKBNK(int winner, int king1, int king2) const;
  int TTSlot(uint32_t k, int side) const { return static_cast<int>(((k & 0xFFFF) << 1) | side); }

  bool initialised_ = false;
  bool hasGame_ = false;
  // Tables allocated by Init.
  std::unique_ptr<uint8_t[]> historyStore_;
  std::unique_ptr<uint8_t[][64][64]> nextpos_;
  std::unique_ptr<uint8_t[][64][64]> nextdir_;
  std::unique_ptr<int32_t[][64]> distdata_;
  std::unique_ptr<int32_t[][64]> taxidata_;
  std::unique_ptr<HashCode[][7][64]> hashcode_;
  std::unique_ptr<Leaf[]> treeStore_;
  std::unique_ptr<GameEntry[]> gameStore_;
  std::unique_ptr<HashSlot[]> ttableStore_;

  // Evaluation context of the side being scored.
  int c1_ = 0, c2_ = 1;
  const int* atk1_ = nullptr;
  const int* atk2_ = nullptr;
  const int* PC1_ = nullptr;
  const int* PC2_ = nullptr;
  int EnemyKing_ = 0;
  int wking_ = 0, bking_ = 0;

  // Move ordering killers of the generation in progress.
  int Swag0_ = 0, Swag1_ = 0, Swag2_ = 0, Swag3_ = 0, Swag4_ = 0;

  // Book.
  std::vector<std::vector<uint16_t>> book_;
  std::string bookPathOverride_;

  void (*pump_)() = nullptr;
  std::function<int64_t()> clock_;
  std::function<uint32_t()> bookSeed_;
};

// Coordinate text of a move ("e2e4", "e7e8q").
std::string MoveText(int from, int to, int flags);

}  // namespace zanvo::knightmind

namespace zanvo::knightmind {

// Helpers for tests and the bench (not exported from the shared library).
// Sets up a position from FEN: board, colours, statistics, the en passant
// square, and moved counts that encode the castling rights (a home square of
// a king or rook without the right gets a count of 1). Returns false on a
// malformed FEN or a position the engine cannot play (not one king a side,
// more than 16 pieces a side, a pawn on the first or last rank, an en passant
// square no pawn passed over); the engine's position is then not usable.
// The side not to move may stand in check: the evaluation's tests need such
// positions. *side receives the side to move.
bool LoadFen(Engine& e, const std::string& fen, int* side);
// Legal-move count to the given depth (moves that leave the own king
// attacked are dropped).
uint64_t Perft(Engine& e, int side, int depth);
// The legal moves of side in the current position.
std::vector<Leaf> LegalMoves(Engine& e, int side);

}  // namespace zanvo::knightmind
