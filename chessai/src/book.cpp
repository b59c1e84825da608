// Reading the opening book "chess.dat".
#include <cstdio>
#include <string>

#include "engine.h"

#ifndef KNIGHTMIND_DATA_DIR
#define KNIGHTMIND_DATA_DIR "/usr/local/share/zanvo"
#endif

namespace zanvo::knightmind {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f != nullptr) std::fclose(f);
  }
};

// A move token: "o-o", "o-o-o" (fifth character "o") or a coordinate move
// such as "e2e4". Anything the coordinates cannot name is kept as a move that
// matches nothing.
uint16_t ParseMoveToken(const std::string& s, int side) {
  if (s.size() >= 3 && s.compare(0, 3, "o-o") == 0) {
    const int kf = side == kWhite ? 4 : 60;
    const bool queenSide = s.size() > 4 && s[4] == 'o';
    const int kt = queenSide ? kf - 2 : kf + 2;
    return static_cast<uint16_t>((kf << 8) | kt);
  }
  auto at = [&](size_t i) { return i < s.size() ? s[i] : '\0'; };
  const int c1 = at(0) - 'a';
  const int r1 = at(1) - '1';
  const int c2 = at(2) - 'a';
  const int r2 = at(3) - '1';
  if (c1 < 0 || c1 > 7 || r1 < 0 || r1 > 7 || c2 < 0 || c2 > 7 || r2 < 0 || r2 > 7) return 0xFFFF;
  return static_cast<uint16_t>(((r1 * 8 + c1) << 8) | (r2 * 8 + c2));
}

}  // namespace

bool ParseBook(const std::function<int()>& next, BookLines& book) {
  book.clear();
  std::vector<uint16_t> line;
  int side = kWhite;
  size_t poolUsed = 0;
  for (;;) {
    int c;
    while ((c = next()) == ' ') {
    }
    // The token keeps the character that ended it, as the original did.
    std::string s;
    s.push_back(static_cast<char>(c));
    while (c != ' ' && c != '\n' && c != EOF) {
      c = next();
      s.push_back(static_cast<char>(c));
    }
    if (c == EOF) break;  // a book line not closed by a separator is dropped
    if (s[0] == '!' || s[0] == ';' || s.size() < 3) {
      while (c != '\n' && c != EOF) c = next();
      if (!line.empty()) {
        const size_t bytes = (line.size() + 1) * sizeof(uint16_t);
        if (poolUsed + bytes > static_cast<size_t>(kBookPoolBytes)) {
          book.clear();  // the pool is full: no book at all
          return false;
        }
        poolUsed += bytes;
        book.push_back(std::move(line));
        line.clear();
      }
      side = kWhite;
      continue;
    }
    line.push_back(ParseMoveToken(s, side));
    side = 1 - side;
  }
  return !book.empty();
}

bool Engine::LoadBook() {
  book_.clear();
  std::unique_ptr<std::FILE, FileCloser> fd;
  if (!bookPathOverride_.empty()) fd.reset(std::fopen(bookPathOverride_.c_str(), "rb"));
  if (!fd) fd.reset(std::fopen(KNIGHTMIND_DATA_DIR "/chess.dat", "rb"));
  if (!fd) fd.reset(std::fopen("chess.dat", "rb"));
  if (!fd) return false;
  std::FILE* f = fd.get();
  return ParseBook([f] { return std::getc(f); }, book_);
}

}  // namespace zanvo::knightmind
