// The rules and the game record, driven through the exports of the built
// library as a front-end drives them.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "library.h"

namespace {

constexpr int sq(const char* s) { return (s[0] - 'a') + 8 * (s[1] - '1'); }

constexpr int P = 0, p = 1, N = 2, n = 3, B = 4, R = 6, r = 7, Q = 8, q = 9, K = 10, k = 11, E = -1;

using Placement = std::vector<std::pair<const char*, int>>;

class KnightcoreRules : public ::testing::Test {
 protected:
  static Knightcore* kc;

  static void SetUpTestSuite() {
    std::string error;
    kc = LoadKnightcore(KNIGHTCORE_PATH, error);
    ASSERT_NE(kc, nullptr) << error;
    ASSERT_TRUE(kc->missing.empty()) << kc->missing.front();
  }

  void SetUp() override {
    ASSERT_NE(kc, nullptr);
    kc->CHESS_GameNet_Init(0);
    text.assign(13 * 64, '.');
  }

  void start() { kc->CHESS_SetupBoard(); }

  // Puts pieces on the (empty) board and leaves white to move: every
  // CHESS_SetBoard passes the turn, so an odd count is evened out.
  void place(const Placement& pieces) {
    for (auto& [s, code] : pieces) kc->CHESS_SetBoard(sq(s), code);
    if (kc->CHESS_Turn() != 0) kc->CHESS_SetBoard(sq(pieces[0].first), pieces[0].second);
  }

  int move(const char* from, const char* to) { return move(sq(from), sq(to)); }
  int move(int from, int to) {
    mv.fill(0);
    mv[9] = 77;
    mv[2] = from;
    mv[3] = to;
    return kc->CHESS_Check(mv.data(), text.data());
  }
  // Plays a list of moves that must all be allowed.
  void play(const std::vector<std::pair<const char*, const char*>>& moves) {
    for (auto& [f, t] : moves) ASSERT_EQ(move(f, t), 1) << f << "-" << t;
  }

  int at(const char* s) { return kc->CHESS_GetBoard(0, sq(s)); }
  std::vector<int> board() {
    std::vector<int> b;
    for (int v = 0; v < 64; ++v) b.push_back(kc->CHESS_GetBoard(0, v));
    return b;
  }
  std::string row(int i) const { return text.substr(13 * static_cast<size_t>(i), 13); }
  void setRow(int i, const std::string& t) {
    std::string padded = t + std::string(13 - t.size(), ' ');
    text.replace(13 * static_cast<size_t>(i), 13, padded);
  }

  std::array<int32_t, 15> mv{};
  std::string text;
};

Knightcore* KnightcoreRules::kc = nullptr;

TEST_F(KnightcoreRules, ExportsExactlyTheThirtyEightPlainNames) {
  auto names = KnightcoreExportNames();
  ASSERT_EQ(names.size(), 38u);
  std::set<std::string> expected(names.begin(), names.end());

  std::string cmd = std::string("nm -D --defined-only '") + KNIGHTCORE_PATH + "' 2>/dev/null";
  FILE* f = popen(cmd.c_str(), "r");
  ASSERT_NE(f, nullptr);
  std::set<std::string> exported;
  char line[512];
  while (fgets(line, sizeof line, f)) {
    char addr[64], type[8], name[400];
    if (sscanf(line, "%63s %7s %399s", addr, type, name) == 3) exported.insert(name);
  }
  int status = pclose(f);
  if (exported.empty() && status != 0) GTEST_SKIP() << "nm is not available";
  EXPECT_EQ(exported, expected);
}

TEST_F(KnightcoreRules, StartPositionSeenFromEitherSide) {
  start();
  const int back[8] = {R, N, B, Q, K, B, N, R};
  for (int f = 0; f < 8; ++f) {
    EXPECT_EQ(kc->CHESS_GetBoard(0, f), back[f]);
    EXPECT_EQ(kc->CHESS_GetBoard(0, 8 + f), P);
    EXPECT_EQ(kc->CHESS_GetBoard(0, 48 + f), p);
    EXPECT_EQ(kc->CHESS_GetBoard(0, 56 + f), back[f] + 1);
  }
  for (int v = 16; v < 48; ++v) EXPECT_EQ(kc->CHESS_GetBoard(0, v), E);
  EXPECT_EQ(kc->CHESS_Turn(), 0);

  kc->CHESS_GameNet_Init(1);
  start();
  EXPECT_EQ(kc->CHESS_GetBoard(0, 0), r);   // view square 0 is h8
  EXPECT_EQ(kc->CHESS_GetBoard(0, 4), q);   // d8
  EXPECT_EQ(kc->CHESS_GetBoard(0, 63), R);  // a1
  EXPECT_EQ(kc->CHESS_GetBoard(123, 59), K);  // e1; the first argument is not used
  EXPECT_EQ(kc->CHESS_GetBoard(0, 64), E);
  EXPECT_EQ(kc->CHESS_GetBoard(0, -1), E);
}

TEST_F(KnightcoreRules, PawnDoubleStepWritesItsRowAndSetsTheEnPassantTarget) {
  place({{"e1", K}, {"e8", k}, {"e2", P}, {"d4", p}});
  ASSERT_EQ(move("e2", "e4"), 1);
  EXPECT_EQ(row(1), "0 e2-e4      ");
  EXPECT_EQ(mv[0], -1);
  EXPECT_EQ(mv[1], 0);
  EXPECT_EQ(mv[2], sq("e2"));
  EXPECT_EQ(mv[3], sq("e4"));
  EXPECT_EQ(mv[6], 1);
  EXPECT_EQ(mv[9], 0);
  EXPECT_EQ(kc->CHESS_Turn(), 1);
  EXPECT_EQ(row(2), std::string(13, '.'));

  // e3 (square 20) is the target: the d4 pawn takes en passant.
  ASSERT_EQ(move("d4", "e3"), 1);
  EXPECT_EQ(row(2), "1 d4-e3(e.p.)");
  EXPECT_EQ(at("e4"), E);
  EXPECT_EQ(at("e3"), p);
  EXPECT_EQ(mv[6], 2);
}

TEST_F(KnightcoreRules, RefusedMovesChangeNothing) {
  struct Case {
    int from, to;
  };
  const Case cases[] = {
      {sq("e2"), sq("e2")},  // from = to
      {sq("e2"), sq("d2")},  // own piece
      {sq("e3"), sq("e4")},  // empty from-square
      {sq("e3"), sq("e7")},  // empty from-square onto a piece
      {sq("e2"), sq("e5")},  // pawn three squares
      {sq("e2"), sq("d3")},  // pawn diagonal onto an empty square
      {sq("g1"), sq("g3")},  // knight straight
      {sq("f1"), sq("c4")},  // bishop blocked
      {sq("a1"), sq("a3")},  // rook blocked
      {sq("d1"), sq("d3")},  // queen blocked
      {sq("e1"), sq("e2")},  // king onto own piece
      {sq("e2"), 64},        // off the board
      {-1, sq("e4")},
  };
  start();
  auto before = board();
  for (const Case& c : cases) {
    EXPECT_EQ(move(c.from, c.to), 0) << c.from << "-" << c.to;
    EXPECT_EQ(board(), before);
    EXPECT_EQ(kc->CHESS_Turn(), 0);
  }
  EXPECT_EQ(text, std::string(13 * 64, '.'));

  // Moves that would leave one edge of the board and re-enter on the other.
  kc->CHESS_GameNet_Init(0);
  place({{"e1", K}, {"e8", k}, {"h4", P}, {"a6", p}, {"h3", R}, {"b6", n}});
  EXPECT_EQ(move("h4", "a6"), 0);  // pawn capture across the edge
  EXPECT_EQ(move("h3", "a4"), 0);  // rook along "one rank"
  EXPECT_EQ(move("h4", "h3"), 0);  // pawn backward onto own rook
  EXPECT_EQ(move("h4", "g4"), 0);  // pawn sideways
  EXPECT_EQ(move("b6", "b4"), 0);  // knight straight down the file
}

TEST_F(KnightcoreRules, DoubleStepOverAnOccupiedSquareIsRefused) {
  start();
  kc->CHESS_SetBoard(sq("e3"), n);
  EXPECT_EQ(move("e2", "e4"), 0);
  EXPECT_EQ(at("e2"), P);
}

TEST_F(KnightcoreRules, EnPassantCaptureWritesItsRow) {
  place({{"e1", K}, {"e8", k}, {"e5", P}, {"d7", p}});
  ASSERT_EQ(move("d7", "d5"), 1);
  ASSERT_EQ(move("e5", "d6"), 1);
  EXPECT_EQ(row(2), "0 e5-d6(e.p.)");
  EXPECT_EQ(at("d5"), E);
  EXPECT_EQ(at("d6"), P);
  EXPECT_EQ(at("e5"), E);
}

TEST_F(KnightcoreRules, EnPassantTargetOutlivesPieceMovesButNotTheNextPawnMove) {
  const Placement position = {{"e1", K}, {"e8", k}, {"e5", P}, {"d7", p}, {"a2", P}, {"g1", N}, {"g8", n}};
  place(position);
  play({{"d7", "d5"}, {"g1", "f3"}, {"g8", "f6"}});
  ASSERT_EQ(move("e5", "d6"), 1);
  EXPECT_EQ(row(4), "0 e5-d6(e.p.)");

  // A refused pawn move still clears the target.
  kc->CHESS_GameNet_Init(0);
  place(position);
  play({{"d7", "d5"}});
  EXPECT_EQ(move("a2", "a5"), 0);
  EXPECT_EQ(move("e5", "d6"), 0);
  EXPECT_EQ(at("d5"), p);
}

struct CastlingCase {
  const char* name;
  Placement position;
  const char* from;
  const char* to;
  int verdict;
  const char* row;
  const char* rookTo;  // where the castling rook ends up
};

void PrintTo(const CastlingCase& c, std::ostream* os) { *os << c.name; }

class KnightcoreCastling : public KnightcoreRules, public ::testing::WithParamInterface<CastlingCase> {};

TEST_P(KnightcoreCastling, FollowsTheHouseRules) {
  const CastlingCase& c = GetParam();
  place(c.position);
  int rookCode = sq(c.from) < 8 ? R : r;
  EXPECT_EQ(move(c.from, c.to), c.verdict);
  if (c.verdict == 1) {
    EXPECT_EQ(row(1), std::string(c.row) + std::string(13 - std::string(c.row).size(), ' '));
    EXPECT_EQ(at(c.to), sq(c.from) < 8 ? K : k);
    EXPECT_EQ(at(c.rookTo), rookCode);
    EXPECT_EQ(at(c.from), E);
  } else {
    EXPECT_EQ(at(c.from), sq(c.from) < 8 ? K : k);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KnightcoreCastling,
    ::testing::Values(
        CastlingCase{"WhiteKingSide", {{"e1", K}, {"a1", R}, {"h1", R}, {"e8", k}}, "e1", "g1", 1, "0O-O", "f1"},
        CastlingCase{"WhiteQueenSide", {{"e1", K}, {"a1", R}, {"h1", R}, {"e8", k}}, "e1", "c1", 1, "0O-O-O", "d1"},
        CastlingCase{"BlackQueenSide", {{"e8", k}, {"a8", r}, {"h8", r}, {"e1", K}}, "e8", "c8", 1, "1O-O-O", "d8"},
        CastlingCase{"BlackKingSide", {{"e8", k}, {"a8", r}, {"h8", r}, {"e1", K}}, "e8", "g8", 1, "1O-O", "f8"},
        // Both rooks of the colour must be at home.
        CastlingCase{"OtherRookMissing", {{"e1", K}, {"h1", R}, {"e8", k}}, "e1", "g1", 0, "", ""},
        CastlingCase{"SquarePassedAttacked", {{"e1", K}, {"a1", R}, {"h1", R}, {"e8", k}, {"f8", r}}, "e1", "g1", 0,
                     "", ""},
        CastlingCase{"QueenSideKnightOnB1", {{"e1", K}, {"a1", R}, {"b1", N}, {"h1", R}, {"e8", k}}, "e1", "c1", 0,
                     "", ""},
        // Only the square passed over is tested: castling out of check and
        // onto an attacked square are allowed.
        CastlingCase{"OutOfCheck", {{"e1", K}, {"a1", R}, {"h1", R}, {"a8", k}, {"e8", r}}, "e1", "g1", 1, "0O-O",
                     "f1"},
        CastlingCase{"OntoAttackedSquare", {{"e1", K}, {"a1", R}, {"h1", R}, {"a8", k}, {"g8", r}}, "e1", "g1", 1,
                     "0O-O", "f1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KnightcoreRules, RookThatLeftItsCornerEndsThatSideCastlingOnly) {
  place({{"e1", K}, {"a1", R}, {"h1", R}, {"e8", k}});
  play({{"h1", "h2"}, {"e8", "e7"}, {"h2", "h1"}, {"e7", "e8"}});
  EXPECT_EQ(move("e1", "g1"), 0);
  EXPECT_EQ(move("e1", "c1"), 1);
  EXPECT_EQ(row(5), "0O-O-O       ");
}

TEST_F(KnightcoreRules, KingStepOntoAttackedSquareReturnsMinusOneAndChangesNothing) {
  place({{"e1", K}, {"a1", R}, {"h1", R}, {"e8", k}, {"d8", r}});
  auto before = board();
  EXPECT_EQ(move("e1", "d1"), -1);
  EXPECT_EQ(board(), before);
  EXPECT_EQ(kc->CHESS_Turn(), 0);
  EXPECT_EQ(row(1), std::string(13, '.'));
  // The king has not counted as moved: castling is still there.
  EXPECT_EQ(move("e1", "g1"), 1);
  EXPECT_EQ(mv[6], 1);
}

TEST_F(KnightcoreRules, PromotionWaitsForTheChosenPiece) {
  place({{"e1", K}, {"e8", k}, {"a7", P}});
  ASSERT_EQ(move("a7", "a8"), 1);
  EXPECT_EQ(mv[0], 1);
  EXPECT_EQ(row(1), "0 a7-a8=Q    ");
  EXPECT_EQ(kc->CHESS_Turn(), 0);  // the promoting side keeps the turn

  kc->CHESS_SetBoard(sq("a8"), N);
  kc->CHESS_modifyRec(1, N, text.data());
  EXPECT_EQ(at("a8"), N);
  EXPECT_EQ(row(1), "0 a7-a8=N    ");
  EXPECT_EQ(kc->CHESS_Turn(), 1);

  ASSERT_EQ(move("e8", "d8"), 1);
  EXPECT_EQ(mv[0], -1);
  EXPECT_EQ(row(2), "1Ke8-d8      ");
}

TEST_F(KnightcoreRules, TakingAKingEndsTheGame) {
  struct Case {
    Placement position;
    const char* from;
    const char* to;
    int result;
    const char* row;
  };
  const Case cases[] = {
      {{{"h1", K}, {"e1", R}, {"e8", k}}, "e1", "e8", 2, "0Re1xe8#     "},
      {{{"h8", k}, {"d8", q}, {"d1", K}}, "d8", "d1", 1, "1Qd8xd1#     "},
      {{{"h1", K}, {"b7", P}, {"a8", k}}, "b7", "a8", 2, "0 b7xa8=Q#   "},
  };
  for (const Case& c : cases) {
    kc->CHESS_GameNet_Init(0);
    place(c.position);
    ASSERT_EQ(move(c.from, c.to), 1) << c.row;
    EXPECT_EQ(mv[1], c.result) << c.row;
    EXPECT_EQ(row(1), c.row);
  }
}

TEST_F(KnightcoreRules, EnPassantCaptureOfAKingStaysInsideItsRow) {
  // The target survives a knight capture and a king capture on d5, so the
  // pawn's en passant capture removes the black king.
  place({{"h1", K}, {"e5", P}, {"f4", N}, {"c6", k}, {"d7", p}});
  play({{"d7", "d5"}, {"f4", "d5"}, {"c6", "d5"}});
  ASSERT_EQ(move("e5", "d6"), 1);
  EXPECT_EQ(mv[1], 2);
  EXPECT_EQ(row(4), "0 e5-d6(e.p.)");
  EXPECT_EQ(row(5), std::string(13, '.'));
  EXPECT_EQ(at("d5"), E);
}

TEST_F(KnightcoreRules, SnapshotRestoresBoardAndRuleState) {
  place({{"e1", K}, {"e8", k}, {"e2", P}, {"d4", p}, {"h7", p}, {"a2", P}});
  ASSERT_EQ(move("e2", "e4"), 1);
  kc->CHESS_SetBoard2();
  auto saved = board();
  play({{"h7", "h5"}, {"a2", "a4"}, {"h5", "h4"}});
  kc->CHESS_ReSetBoard2();
  EXPECT_EQ(board(), saved);
  EXPECT_EQ(kc->CHESS_Turn(), 1);
  // The en passant target and the move count came back too.
  ASSERT_EQ(move("d4", "e3"), 1);
  EXPECT_EQ(row(2), "1 d4-e3(e.p.)");
  EXPECT_EQ(mv[6], 2);
}

TEST_F(KnightcoreRules, AttackQueries) {
  place({{"e1", K}, {"e8", k}, {"e5", r}, {"d3", p}, {"h2", P}});
  EXPECT_EQ(kc->CHESS_kingInCheck(K), 1);
  EXPECT_EQ(kc->CHESS_kingInCheck(k), 0);
  EXPECT_EQ(kc->CHESS_NotBeCtrol(K, sq("e2")), 1);  // rook on the file
  EXPECT_EQ(kc->CHESS_NotBeCtrol(K, sq("c2")), 1);  // black pawn d3
  EXPECT_EQ(kc->CHESS_NotBeCtrol(K, sq("d1")), 0);
  EXPECT_EQ(kc->CHESS_NotBeCtrol(k, sq("g3")), 1);  // white pawn h2
  EXPECT_EQ(kc->CHESS_NotBeCtrol(k, sq("a4")), 0);  // not across the edge
  EXPECT_EQ(kc->CHESS_NotBeCtrol(K, 99), 0);
  EXPECT_EQ(at("e2"), E);  // the test piece is taken away again
}

TEST_F(KnightcoreRules, ReplayRebuildsAPlayedGame) {
  start();
  std::vector<std::vector<int>> positions{board()};
  const std::vector<std::pair<const char*, const char*>> game = {
      {"e2", "e4"}, {"d7", "d5"}, {"e4", "e5"}, {"f7", "f5"}, {"e5", "f6"},  // en passant
      {"g8", "f6"}, {"g1", "f3"}, {"c8", "g4"}, {"f1", "c4"}, {"b8", "c6"},
      {"e1", "g1"}, {"d8", "d6"}, {"c4", "d5"}, {"e8", "c8"}, {"d5", "c6"},  // castling, capture
  };
  for (auto& [f, t] : game) {
    ASSERT_EQ(move(f, t), 1) << f << "-" << t;
    positions.push_back(board());
  }
  const int total = static_cast<int>(game.size());
  EXPECT_EQ(row(5), "0 e5-f6(e.p.)");
  EXPECT_EQ(row(11), "0O-O         ");
  EXPECT_EQ(row(14), "1O-O-O       ");

  for (int back : {1, 2, 5, total}) {
    int target = total - back;
    start();
    kc->CHESS_ReBoard(target, text.data());
    EXPECT_EQ(board(), positions[static_cast<size_t>(target)]) << "after " << target << " moves";
    EXPECT_EQ(kc->CHESS_Turn(), target % 2);
    // Bring the module back to the end of the game for the next take-back.
    start();
    kc->CHESS_ReBoard(total, text.data());
  }
  EXPECT_EQ(board(), positions.back());
  ASSERT_EQ(move("c8", "d7"), -1);  // d7 is attacked by the c6 bishop
  ASSERT_EQ(move("c8", "b8"), 1);
  EXPECT_EQ(mv[6], total + 1);
}

TEST_F(KnightcoreRules, ReplayReadsCastlingEnPassantAndPromotionRows) {
  place({{"e1", K}, {"e5", P}, {"d5", p}, {"e8", k}, {"a8", r}, {"b7", P}});
  setRow(1, "0 e5-d6(e.p.)");
  setRow(2, "1O-O-O");
  setRow(3, "0 b7-b8=N");
  kc->CHESS_ReBoard(3, text.data());
  EXPECT_EQ(at("d6"), P);
  EXPECT_EQ(at("d5"), E);  // the pawn 8 below the to-square
  EXPECT_EQ(at("c8"), k);
  EXPECT_EQ(at("d8"), r);
  EXPECT_EQ(at("a8"), E);
  EXPECT_EQ(at("e8"), E);
  EXPECT_EQ(at("b8"), N);
  EXPECT_EQ(at("b7"), E);
  EXPECT_EQ(kc->CHESS_Turn(), 1);

  // A row that names no squares moves nothing.
  kc->CHESS_GameNet_Init(0);
  start();
  auto before = board();
  setRow(1, "0 z9-e4");
  setRow(2, "garbage!!");
  kc->CHESS_ReBoard(2, text.data());
  EXPECT_EQ(board(), before);
  EXPECT_EQ(kc->CHESS_Turn(), 0);
}

TEST_F(KnightcoreRules, ModifyRecTouchesOnlyThePromotionLetter) {
  setRow(1, "0 e2-e4");
  kc->CHESS_modifyRec(1, N, text.data());
  EXPECT_EQ(row(1), "0 e2-e4      ");

  setRow(2, "0 g7-g8=Q#");
  kc->CHESS_modifyRec(2, R, text.data());
  EXPECT_EQ(row(2), "0 g7-g8=R#   ");

  // An "=" in the last column has no letter position in its row.
  text.replace(13 * 3, 13, "xxxxxxxxxxxx=");
  kc->CHESS_modifyRec(3, B, text.data());
  EXPECT_EQ(row(3), "xxxxxxxxxxxx=");
  EXPECT_EQ(row(4), std::string(13, '.'));
}

TEST_F(KnightcoreRules, TakingBackTheFirstKingMoveRestoresCastling) {
  const std::vector<std::pair<const char*, const char*>> opening = {
      {"e2", "e4"}, {"e7", "e5"}, {"g1", "f3"}, {"b8", "c6"}, {"f1", "c4"}, {"f8", "c5"}};

  // Take back exactly the king move: castling is back.
  start();
  play(opening);
  play({{"e1", "e2"}});
  start();
  kc->CHESS_ReBoard(6, text.data());
  EXPECT_EQ(kc->CHESS_Turn(), 0);
  EXPECT_EQ(move("e1", "g1"), 1);

  // Take back two moves at once: the king still counts as moved.
  kc->CHESS_GameNet_Init(0);
  start();
  play(opening);
  play({{"e1", "e2"}, {"g8", "f6"}});
  start();
  kc->CHESS_ReBoard(6, text.data());
  EXPECT_EQ(kc->CHESS_Turn(), 0);
  EXPECT_EQ(move("e1", "g1"), 0);
}

}  // namespace
