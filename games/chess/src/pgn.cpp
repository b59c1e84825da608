/*
 * Writes a PgnGame as PGN text, reads the first game out of PGN text, and takes single SAN moves
 * apart or builds them. ReadPgn walks the text one character at a time. It collects tags, skips
 * comments, variations, annotation glyphs and move numbers, and checks each remaining token with
 * ParseSan. It keeps the cleaned token text rather than the parsed SanMove. WritePgn writes the
 * roster tags first and wraps the movetext. ParseSan, FormatSan and pieceOfLetter all index
 * kPieceLetters by piece type, so a letter and its type always agree.
 */
#include "pgn.h"

#include <cctype>

namespace zanvo::chessfe {

namespace {

// Limit for one line of movetext; a single token longer than this still gets a line of its own.
constexpr size_t kLineWidth = 80;
// A file larger than this is not a chess game.
constexpr size_t kMaxPgnBytes = 1 << 20;
// Order in which WritePgn writes the roster tags; it is also used to leave these names out when
// the remaining tags are written, so none appears twice.
const char* const kRoster[] = {"Event", "Site", "Date", "Round", "White", "Black", "Result"};
// Indexed by piece type, 0 pawn to 5 king, as in SanMove; the trailing terminator is never read.
const char kPieceLetters[] = "PNBRQK";

int pieceOfLetter(char c) {
  // Starts at 1, so 'P' gives -1 and a pawn is recognised by having no letter.
  for (int t = 1; t < 6; ++t)
    if (kPieceLetters[t] == c) return t;
  return -1;
}

// The four PGN game-termination markers; ReadPgn stores whichever one it meets as the game's
// result.
bool isResult(const std::string& t) { return t == "1-0" || t == "0-1" || t == "1/2-1/2" || t == "*"; }

// Backslash-escapes quotes and backslashes so the value fits between quotes, e.g. a"b becomes
// a\"b; ReadPgn's tag loop removes the backslash again.
std::string escapeTag(const std::string& value) {
  std::string out;
  for (char c : value) {
    if (c == '"' || c == '\\') out += '\\';
    // Tag values are one line.
    out += (c == '\n' || c == '\r') ? ' ' : c;
  }
  return out;
}

}  // namespace

std::string PgnGame::tag(const std::string& name) const {
  // The first pair with this name wins and later duplicates are never returned; a missing tag
  // gives an empty string, which callers treat as absent.
  for (const auto& t : tags)
    if (t.first == name) return t.second;
  return {};
}

std::string WritePgn(const PgnGame& game) {
  std::string out;
  for (const char* name : kRoster) {
    // Result is taken from game.result, not from tags, and the second loop skips roster names, so
    // a Result entry in tags is never written.
    std::string value = name == std::string("Result") ? game.result : game.tag(name);
    // An empty value is written as "?"; an empty result still ends the movetext as "*".
    if (value.empty()) value = "?";
    out += "[" + std::string(name) + " \"" + escapeTag(value) + "\"]\n";
  }
  for (const auto& t : game.tags) {
    bool roster = false;
    for (const char* name : kRoster) roster = roster || t.first == name;
    if (!roster) out += "[" + t.first + " \"" + escapeTag(t.second) + "\"]\n";
  }
  out += '\n';
  std::string line;
  auto emit = [&](const std::string& token) {
    // Breaks the line when a space plus the token would pass the width, e.g. a 78-character line
    // and "Nf3" gives 78+1+3 = 82 > 80. The emptiness test makes the first token of a line always
    // fit.
    if (!line.empty() && line.size() + 1 + token.size() > kLineWidth) {
      out += line + '\n';
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += token;
  };
  for (size_t i = 0; i < game.moves.size(); ++i) {
    // Numbers only white's moves: i = 0 gives "1.", i = 2 gives "2.". This assumes the list starts
    // with white.
    if (i % 2 == 0) emit(std::to_string(i / 2 + 1) + ".");
    emit(game.moves[i]);
  }
  emit(game.result.empty() ? "*" : game.result);
  // The line is never empty here, because the result was just emitted.
  out += line + '\n';
  return out;
}

bool ReadPgn(const std::string& text, PgnGame& game, std::string& error) {
  // Resets everything, so result starts as "*". On failure the game may still hold what was read
  // before the error.
  game = PgnGame{};
  if (text.size() > kMaxPgnBytes) {
    error = "the file is too large for a game";
    return false;
  }
  size_t i = 0;
  const size_t n = text.size();
  // Counts open parentheses. Tokens inside a variation are dropped, and '[' is a tag only at depth
  // 0.
  int depth = 0;  // of variations
  bool sawMoves = false;
  while (i < n) {
    const char c = text[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '[' && depth == 0) {
      // A tag after moves belongs to the next game, so reading stops here.
      if (sawMoves) break;  // the next game's tags
      const size_t close = text.find(']', i);
      const size_t open = text.find('"', i);
      // A tag needs a quote before its first ']', e.g. [Event] fails because it has no quote.
      if (close == std::string::npos || open == std::string::npos || open > close) {
        error = "a tag is not closed";
        return false;
      }
      // The name is everything between '[' and the quote with trailing spaces cut, e.g. [Event
      // "x"] gives Event; leading spaces are kept.
      std::string name = text.substr(i + 1, open - i - 1);
      while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.pop_back();
      std::string value;
      size_t j = open + 1;
      for (; j < n && text[j] != '"'; ++j) {
        // A backslash takes the next character as it is, so \" adds a quote instead of ending the
        // value.
        if (text[j] == '\\' && j + 1 < n) ++j;
        value += text[j];
      }
      if (j >= n) {
        error = "a tag value is not closed";
        return false;
      }
      // Searched from the closing quote, so a ']' inside the value does not end the tag.
      const size_t end = text.find(']', j);
      if (end == std::string::npos) {
        error = "a tag is not closed";
        return false;
      }
      game.tags.emplace_back(name, value);
      i = end + 1;
    } else if (c == '{') {
      const size_t end = text.find('}', i);
      // Brace comments do not nest; an unclosed one runs to the end of the text.
      i = end == std::string::npos ? n : end + 1;
    } else if (c == ';') {
      const size_t end = text.find('\n', i);
      i = end == std::string::npos ? n : end + 1;
    } else if (c == '(') {
      ++depth;
      ++i;
    } else if (c == ')') {
      if (depth > 0) --depth;
      ++i;
    } else {
      size_t j = i;
      // Only whitespace, '{', '(', ')' and ';' end a token, so a '}' or '[' glued to a move
      // becomes part of it.
      while (j < n && !std::isspace(static_cast<unsigned char>(text[j])) && text[j] != '{' && text[j] != '(' &&
             text[j] != ')' && text[j] != ';')
        ++j;
      std::string token = text.substr(i, j - i);
      i = j;
      // Drops moves inside variations and numeric annotation glyphs such as $1.
      if (depth > 0 || token.empty() || token[0] == '$') continue;
      if (isResult(token)) {
        game.result = token;
        // A result ends the game once tags or moves have been seen; a result seen before either is
        // kept and reading goes on.
        if (sawMoves || !game.tags.empty()) break;
        continue;
      }
      // "12." or "12..." before a move, or glued to it ("12.e4").
      size_t k = 0;
      while (k < token.size() && std::isdigit(static_cast<unsigned char>(token[k]))) ++k;
      // Only digits followed by a dot count as a move number: "12." becomes empty and is skipped,
      // "12...Nf6" becomes "Nf6", and a bare "12" goes on to ParseSan.
      if (k > 0 && k < token.size() && token[k] == '.') {
        while (k < token.size() && token[k] == '.') ++k;
        token = token.substr(k);
        if (token.empty()) continue;
      }
      while (!token.empty() && (token.back() == '!' || token.back() == '?')) token.pop_back();
      SanMove probe;
      if (!ParseSan(token, probe)) {
        error = "\"" + token + "\" is not a move";
        return false;
      }
      // The stored text keeps any '+' or '#'; ParseSan strips them only from its own copy.
      game.moves.push_back(token);
      sawMoves = true;
    }
  }
  // SetUp refuses any value other than "0", while a FEN tag refuses whatever its value.
  if (!game.tag("SetUp").empty() && game.tag("SetUp") != "0") {
    error = "games from a set-up position cannot be loaded";
    return false;
  }
  if (!game.tag("FEN").empty()) {
    error = "games from a set-up position cannot be loaded";
    return false;
  }
  // Tags alone are enough, but a text holding only a result or comments is refused.
  if (game.moves.empty() && game.tags.empty()) {
    error = "no game found";
    return false;
  }
  return true;
}

bool ParseSan(const std::string& input, SanMove& move) {
  // Starts from the defaults, so fields that are not parsed stay -1, None or false.
  move = SanMove{};
  std::string t = input;
  while (!t.empty() && (t.back() == '+' || t.back() == '#')) t.pop_back();
  // Castling accepts either the letter O or the digit zero; it sets the king as the piece and
  // leaves to at -1.
  if (t == "O-O" || t == "0-0") {
    move.castle = SanMove::KingSide;
    move.piece = 5;
    return true;
  }
  if (t == "O-O-O" || t == "0-0-0") {
    move.castle = SanMove::QueenSide;
    move.piece = 5;
    return true;
  }
  // Length after the check marks are removed; "Nbd7" is 4.
  if (t.size() < 2 || t.size() > 8) return false;
  size_t i = 0;
  // Only N, B, R, Q and K are read as piece letters; anything else leaves a pawn.
  if (pieceOfLetter(t[0]) > 0) {
    move.piece = pieceOfLetter(t[0]);
    ++i;
  }
  // The promotion at the end: "=Q" (or a bare "Q" after the rank).
  const size_t eq = t.find('=');
  std::string body = t;
  if (eq != std::string::npos) {
    // The '=' must be second to last, e.g. "e8=Q" has it at 2 with size 4.
    if (eq + 2 != t.size()) return false;
    const int p = pieceOfLetter(t[eq + 1]);
    // Only types 1 to 4, knight to queen, are promotions.
    if (p < 1 || p > 4) return false;
    move.promotion = p;
    body = t.substr(0, eq);
  } else if (move.piece == 0 && t.size() >= 3 && pieceOfLetter(t.back()) >= 1 && pieceOfLetter(t.back()) <= 4) {
    move.promotion = pieceOfLetter(t.back());
    body = t.substr(0, t.size() - 1);
  }
  // What is left after the piece letter: [file][rank][x]file rank.
  std::string rest = body.substr(i);
  if (rest.size() < 2) return false;
  // The last two characters are the target, e.g. "Nbd7" leaves rest "bd7" and to = 3 + 8*6 = 51.
  const char tf = rest[rest.size() - 2], tr = rest[rest.size() - 1];
  if (tf < 'a' || tf > 'h' || tr < '1' || tr > '8') return false;
  move.to = (tf - 'a') + 8 * (tr - '1');
  std::string from = rest.substr(0, rest.size() - 2);
  if (!from.empty() && from.back() == 'x') {
    move.capture = true;
    from.pop_back();
  }
  if (from.size() > 2) return false;
  // Accepts at most one file and one rank, with the file first: "b1" passes, "1b" fails.
  for (char c : from) {
    if (c >= 'a' && c <= 'h' && move.fromFile < 0 && move.fromRank < 0)
      move.fromFile = c - 'a';
    else if (c >= '1' && c <= '8' && move.fromRank < 0)
      move.fromRank = c - '1';
    else
      return false;
  }
  // A pawn's capture names its file; a promotion needs a pawn on the last
  // rank.
  if (move.piece == 0 && move.capture && move.fromFile < 0) return false;
  // Only a pawn may promote, and only on rank index 7 or 0; the side is not checked.
  if (move.promotion >= 0 && (move.piece != 0 || (move.to / 8 != 7 && move.to / 8 != 0))) return false;
  return true;
}

std::string FormatSan(int piece, int from, int to, bool capture, int promotion, bool fileNeeded, bool rankNeeded) {
  // Builds the square's name from its index, e.g. 28 gives file 'a'+4 and rank '1'+3, "e4".
  auto square = [](int s) { return std::string{static_cast<char>('a' + s % 8), static_cast<char>('1' + s / 8)}; };
  // A king step of two squares is castling, e.g. from 4 (e1) to 6 (g1) gives "O-O".
  if (piece == 5 && to - from == 2) return "O-O";
  if (piece == 5 && from - to == 2) return "O-O-O";
  std::string out;
  if (piece == 0) {
    // A pawn capture starts with its own file, e.g. from 12 to 21 with a capture gives "exf3".
    if (capture) out += static_cast<char>('a' + from % 8);
  } else {
    out += kPieceLetters[piece];
    // The file comes before the rank when both are needed, matching the order ParseSan accepts.
    if (fileNeeded) out += static_cast<char>('a' + from % 8);
    if (rankNeeded) out += static_cast<char>('1' + from / 8);
  }
  if (capture) out += 'x';
  out += square(to);
  // Only a positive type adds a promotion, so both -1 and 0 write nothing.
  if (promotion > 0) {
    out += '=';
    out += kPieceLetters[promotion];
  }
  return out;
}

}  // namespace zanvo::chessfe
