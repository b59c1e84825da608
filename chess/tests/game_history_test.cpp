// The draw rules read from a game's positions: insufficient material, the
// threefold repetition (castling rights and en passant make positions
// differ) and the fifty-move rule, each with its near misses.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "zanvo/chess/game_history.h"
#include "zanvo/chess/knightcore.h"

namespace {

using namespace zanvo::chess;

// A FEN's first four fields into a position (test positions only).
Position FromFen(const std::string& fen) {
  Position p;
  // Every square starts empty, so a digit run in the placement only has to advance the file.
  p.board.fill(KC_EMPTY);
  std::istringstream in(fen);
  std::string placement, side, castling, ep;
  in >> placement >> side >> castling >> ep;
  // A piece's code is its index in this string, so white pieces get even codes and black ones odd:
  // 'N' is 2 and 'k' is 11.
  const std::string letters = "PpNnBbRrQqKk";
  // FEN lists rank 8 first, so the walk starts at rank index 7; squares are numbered from a1 = 0
  // to h8 = 63.
  int rank = 7, file = 0;
  for (char c : placement) {
    if (c == '/') {
      --rank;
      file = 0;
    } else if (c >= '1' && c <= '8') {
      file += c - '0';
    } else {
      p.board[static_cast<size_t>(rank * 8 + file++)] = static_cast<int8_t>(letters.find(c));
    }
  }
  // Side 0 is white and 1 is black; any second field other than "b" gives white.
  p.side = side == "b" ? 1 : 0;
  // A "-" field matches none of the four letters and so leaves no castling rights.
  p.castling = 0;
  if (castling.find('K') != std::string::npos) p.castling |= kCastleWhiteKing;
  if (castling.find('Q') != std::string::npos) p.castling |= kCastleWhiteQueen;
  if (castling.find('k') != std::string::npos) p.castling |= kCastleBlackKing;
  if (castling.find('q') != std::string::npos) p.castling |= kCastleBlackQueen;
  return p;
}

// Turns the two characters at `at` into a square number: "e2" gives 4 + 8 * 1 = 12.
int Square(const std::string& s, size_t at) { return (s[at] - 'a') + 8 * (s[at + 1] - '1'); }

// Plays "e2e4" on the history's current position the way the window records
// knightcore's board after a move (the legality is knightcore's, not
// checked here).
void Play(GameHistory& h, const std::string& move) {
  Position p = h.current();
  const int from = Square(move, 0), to = Square(move, 2);
  const int piece = p.board[static_cast<size_t>(from)];
  const bool pawn = KC_PieceType(piece) == KC_PAWN;
  bool capture = p.board[static_cast<size_t>(to)] != KC_EMPTY;
  // A pawn that changes file onto an empty square can only be capturing en passant. The taken pawn
  // stands one rank behind the target as the mover sees it, so white e5 to d6 (43) clears d5 (35).
  if (pawn && from % 8 != to % 8 && !capture) {
    p.board[static_cast<size_t>(to - (p.side == 0 ? 8 : -8))] = KC_EMPTY;  // en passant
    capture = true;
  }
  // A king moving two files is castling. From e1 (4) to g1 (6) the rook goes from h1 (7) to f1
  // (5); to c1 (2) it goes from a1 (0) to d1 (3).
  if (KC_PieceType(piece) == KC_KING && std::abs(to - from) == 2) {
    const int rookFrom = to > from ? from + 3 : from - 4, rookTo = (from + to) / 2;
    p.board[static_cast<size_t>(rookTo)] = p.board[static_cast<size_t>(rookFrom)];
    p.board[static_cast<size_t>(rookFrom)] = KC_EMPTY;
  }
  p.board[static_cast<size_t>(to)] = static_cast<int8_t>(piece);
  p.board[static_cast<size_t>(from)] = KC_EMPTY;
  p.castling = CastlingAfter(p.castling, from, to);
  // The previous target lapses after any move, and a new one is set only below.
  p.enPassant = -1;
  p.side = static_cast<int8_t>(1 - p.side);
  // The side has already flipped, so this looks for a pawn of the side now to move beside the
  // arrival square. The same-rank test keeps a4 from seeing h3. With a black pawn on d4, e2 to e4
  // sets e3 (20).
  if (pawn && std::abs(to - from) == 16) {
    for (int beside : {to - 1, to + 1})
      if (beside / 8 == to / 8 && p.board[static_cast<size_t>(beside)] == KC_MakePiece(KC_PAWN, p.side))
        p.enPassant = static_cast<int8_t>((from + to) / 2);
  }
  // The flag marks a pawn move or a capture; the take-back test shows that such a move brings
  // halfmoveClock back to 0.
  h.push(p, pawn || capture);
}

struct MaterialCase {
  const char* name;
  const char* fen;
  bool dead;
};

TEST(GameHistoryTest, InsufficientMaterial) {
  const MaterialCase cases[] = {
      {"kings alone", "4k3/8/8/8/8/8/8/4K3 w - -", true},
      {"king and bishop", "4k3/8/8/8/8/8/8/2B1K3 w - -", true},
      {"king and knight", "4k3/8/8/3n4/8/8/8/4K3 w - -", true},
      {"bishops on dark squares only", "4k3/8/8/8/5b2/8/8/2B1K3 w - -", true},
      {"two bishops of one side on one colour", "4k3/8/8/8/8/8/1B6/2B1K3 w - -", true},
      {"near miss: bishops on both colours", "2b1k3/8/8/8/8/8/8/2B1K3 w - -", false},
      {"near miss: two knights", "4k3/8/8/8/8/8/8/1NN1K3 w - -", false},
      {"near miss: knight against knight", "4k3/8/8/3n4/8/8/8/1N2K3 w - -", false},
      {"near miss: bishop against knight", "4k3/8/8/3n4/8/8/8/2B1K3 w - -", false},
      {"near miss: bishop and knight", "4k3/8/8/8/8/8/8/1NB1K3 w - -", false},
      {"near miss: a pawn", "4k3/8/8/8/8/8/4P3/4K3 w - -", false},
      {"near miss: a rook", "4k3/8/8/8/8/8/8/R3K3 w - -", false},
      {"near miss: a queen", "3qk3/8/8/8/8/8/8/4K3 w - -", false},
  };
  // Each case is checked twice: on the bare board, and as the rule GameHistory reports right after
  // reset, before any move.
  for (const MaterialCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(InsufficientMaterial(FromFen(c.fen).board), c.dead);
    GameHistory h;
    h.reset(FromFen(c.fen));
    EXPECT_EQ(h.drawRule() == DrawRule::InsufficientMaterial, c.dead);
  }
}

struct SequenceCase {
  const char* name;
  const char* start;  // FEN, empty for the start position
  int halfmoves;      // the FEN's half-move count
  std::vector<std::string> moves;
  int drawnAtPly;  // the ply that ends the game, -1 none
  DrawRule rule;
};

TEST(GameHistoryTest, RepetitionAndFiftyMoves) {
  // These four knight moves bring back the start position. Two rounds show it at ply 0, 4 and 8,
  // so the third sighting ends the game at ply 8.
  const std::vector<std::string> dance = {"g1f3", "g8f6", "f3g1", "f6g8"};
  auto times = [](const std::vector<std::string>& m, int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.insert(out.end(), m.begin(), m.end());
    return out;
  };
  auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // In the fifty-move cases the clock starts at 95, so the fifth quiet ply reaches 100 half-moves.
  // In the capture case a1a2 takes the rook on a2, which restarts the count at once.
  const SequenceCase cases[] = {
      {"knights out and back twice", "", 0, times(dance, 2), 8, DrawRule::Repetition},
      {"near miss: out and back once, then out", "", 0, join(dance, {"g1f3", "g8f6", "f3g1"}), -1, DrawRule::None},
      {"the same position by different move orders", "", 0,
       {"g1f3", "g8f6", "b1c3", "b8c6", "f3g1", "f6g8", "c3b1", "c6b8", "b1c3", "b8c6", "g1f3", "g8f6", "c3b1",
        "c6b8", "f3g1", "f6g8"},
       16, DrawRule::Repetition},
      {"lost castling rights make a new position", "", 0,
       // Ignoring the rights would end it at ply 10 (ply 2, 6, 10); the
       // position after the first king steps (ply 4, 8, 12) comes first.
       join({"e2e4", "e7e5"}, times({"e1e2", "e8e7", "e2e1", "e7e8"}, 3)), 12, DrawRule::Repetition},
      {"a possible en passant capture makes a new position", "4k3/8/8/8/3p4/8/4P3/4K3 w - -", 0,
       // Ignoring the capture would end it at ply 9 (ply 1, 5, 9).
       join({"e2e4"}, times({"e8d8", "e1d1", "d8e8", "d1e1"}, 3)), 10, DrawRule::Repetition},
      {"fifty moves without capture or pawn move", "4k3/8/8/8/8/8/4P3/R3K3 w - -", 95,
       {"a1a2", "e8d8", "a2a3", "d8c8", "a3a4"}, 5, DrawRule::FiftyMoves},
      {"near miss: forty-nine and a half moves", "4k3/8/8/8/8/8/4P3/R3K3 w - -", 95,
       {"a1a2", "e8d8", "a2a3", "d8c8"}, -1, DrawRule::None},
      {"near miss: a pawn move restarts the count", "4k3/8/8/8/8/8/4P3/R3K3 w - -", 95,
       {"a1a2", "e8d8", "a2a3", "d8c8", "e2e3", "c8b8"}, -1, DrawRule::None},
      {"near miss: a capture restarts the count", "4k3/8/8/8/8/8/r3P3/R3K3 w - -", 95,
       {"a1a2", "e8d8", "a2a3", "d8c8", "a3a4"}, -1, DrawRule::None},
  };
  for (const SequenceCase& c : cases) {
    SCOPED_TRACE(c.name);
    GameHistory h;
    h.reset(c.start[0] ? FromFen(c.start) : StartPosition(), c.halfmoves);
    // A position that is already drawn at reset counts as ending at ply 0, and the loop below then
    // plays nothing.
    int drawnAt = h.drawRule() == DrawRule::None ? -1 : 0;
    DrawRule rule = h.drawRule();
    for (size_t i = 0; i < c.moves.size() && drawnAt < 0; ++i) {
      Play(h, c.moves[i]);
      rule = h.drawRule();
      // plies() is compared with drawnAtPly, so the first case expects 8 right after its eighth
      // move.
      if (rule != DrawRule::None) drawnAt = h.plies();
    }
    EXPECT_EQ(drawnAt, c.drawnAtPly);
    EXPECT_EQ(rule, c.rule);
  }
}

TEST(GameHistoryTest, TakeBackForgetsTheLaterPositions) {
  GameHistory h;
  for (const char* m : {"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1"}) Play(h, m);
  EXPECT_EQ(h.repetitions(), 2);  // white to move after f3g1, seen at ply 3 too
  // Cutting back must also drop the cut positions from the repetition count, or the replayed f3g1
  // would match them again.
  h.truncate(5);
  Play(h, "f3g1");
  Play(h, "c7c6");  // a pawn move: nothing before it can recur
  EXPECT_EQ(h.repetitions(), 1);
  EXPECT_EQ(h.halfmoveClock(), 0);
}

TEST(GameHistoryTest, FenOfThePositions) {
  GameHistory h;
  // A fresh history holds the start position, with the clock at 0 and move number 1.
  EXPECT_EQ(h.fen(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  Play(h, "e2e4");
  Play(h, "g8f6");
  // No black pawn stands beside e4, so no e3 target is written. The knight move left the clock at
  // 1, and black's move raised the move number to 2.
  EXPECT_EQ(h.fen(), "rnbqkb1r/pppppppp/5n2/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 1 2");
  Play(h, "e4e5");
  Play(h, "d7d5");  // a white pawn stands beside d5: e6 is a real target
  EXPECT_EQ(h.fen(), "rnbqkb1r/ppp1pppp/5n2/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3");
  Play(h, "e1e2");
  // The king move drops white's two rights, and since it is neither a pawn move nor a capture it
  // sets the clock to 1.
  EXPECT_EQ(h.fen(), "rnbqkb1r/ppp1pppp/5n2/3pP3/8/8/PPPPKPPP/RNBQ1BNR b kq - 1 3");
  // fen(0) reads the first stored position, which the moves played after it leave untouched.
  EXPECT_EQ(h.fen(0), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
}

}  // namespace
