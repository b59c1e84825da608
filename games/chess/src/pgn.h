#pragma once
// Portable Game Notation: writing a game with the Seven Tag Roster, reading
// the first game of a file, and the parts of a move in standard algebraic
// notation ("Nbd7", "exd5", "O-O-O", "e8=Q+"). Plain C++; which move a SAN
// text means on a board is the caller's to find with the rules.
#include <string>
#include <utility>
#include <vector>

namespace zanvo::chessfe {

struct PgnGame {
  // Tag pairs in file order. Writing puts the seven roster tags first
  // (Event, Site, Date, Round, White, Black, Result), "?" for a missing one.
  std::vector<std::pair<std::string, std::string>> tags;
  std::vector<std::string> moves;  // SAN, white's first
  std::string result = "*";        // "1-0", "0-1", "1/2-1/2" or "*"

  std::string tag(const std::string& name) const;
};

// The game as PGN text: tags, a blank line, the numbered moves in lines of
// at most 80 characters, the result.
std::string WritePgn(const PgnGame& game);

// Reads the first game of `text`. Comments ({...} and ; to the line's end),
// variations in parentheses, numeric annotation glyphs and move numbers are
// skipped; "!" and "?" marks are stripped from the moves. A game that starts
// from a set-up position (a SetUp or FEN tag) is refused: only games from the
// start position can be replayed. False with `error` set on malformed text.
bool ReadPgn(const std::string& text, PgnGame& game, std::string& error);

// One SAN move taken apart. Squares are 0..63 with a1 = 0; piece types as
// knightcore's (0 pawn .. 5 king).
struct SanMove {
  enum Castle { None, KingSide, QueenSide };
  Castle castle = None;
  int piece = 0;
  int to = -1;
  int fromFile = -1;   // disambiguation, -1 none
  int fromRank = -1;
  int promotion = -1;  // piece type, -1 none
  bool capture = false;
};

// False when `text` is not a SAN move.
bool ParseSan(const std::string& text, SanMove& move);

// The SAN text of a move without its check mark; `fileNeeded` and
// `rankNeeded` say which part of the from-square tells it apart from another
// piece of the same kind that could go to the same square.
std::string FormatSan(int piece, int from, int to, bool capture, int promotion, bool fileNeeded, bool rankNeeded);

}  // namespace zanvo::chessfe
