#include "zanvo/ui/game_options_file.h"

#include <algorithm>
#include <cctype>
#include <climits>

#include "zanvo/ui/local_files.h"

namespace zanvo {

namespace {

// Even a hostile count reads no further than the file goes; this bounds what a
// list may hold before that.
constexpr int kMaxItems = 1000;
// fgets into a 255-byte buffer: at most 254 characters per read.
constexpr size_t kItemChars = 254;
// Four lists of kMaxItems items and the numbers fit well within this; a file
// beyond it is read as far as it goes.
constexpr size_t kFileLimit = 4u << 20;

// The file's text read the way the C library's stream functions read it.
class SetupReader {
 public:
  explicit SetupReader(std::string_view text) : s_(text) {}

  // A decimal integer after white space, as "%d" reads it; out-of-range
  // values saturate instead of being undefined.
  bool readInt(int& out) {
    while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) ++pos_;
    size_t p = pos_;
    bool negative = false;
    if (p < s_.size() && (s_[p] == '-' || s_[p] == '+')) negative = s_[p++] == '-';
    if (p >= s_.size() || !std::isdigit(static_cast<unsigned char>(s_[p]))) {
      // A lone sign is consumed, as fgetc/ungetc leave it.
      pos_ = p;
      return false;
    }
    long long v = 0;
    for (; p < s_.size() && std::isdigit(static_cast<unsigned char>(s_[p])); ++p)
      if (v <= INT_MAX) v = v * 10 + (s_[p] - '0');
    pos_ = p;
    if (negative) v = -v;
    out = static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
    return true;
  }

  // One item: up to the end of the line or kItemChars characters, without
  // line ends and without one leading blank. False at the end of the text.
  bool readItem(std::string& out) {
    if (pos_ >= s_.size()) return false;
    size_t end = s_.find('\n', pos_);
    size_t lineEnd = end == std::string_view::npos ? s_.size() : end + 1;
    size_t take = std::min(lineEnd - pos_, kItemChars);
    std::string_view taken = s_.substr(pos_, take);
    pos_ += take;
    out.clear();
    // fgets stops at a zero byte as a C string would end there.
    taken = taken.substr(0, std::min(taken.find('\0'), taken.size()));
    for (char c : taken)
      if (c != '\n' && c != '\r') out.push_back(c);
    if (!out.empty() && out.front() == ' ') out.erase(out.begin());
    return true;
  }

 private:
  std::string_view s_;
  size_t pos_ = 0;
};

}  // namespace

GameOptionsFile ParseGameOptions(std::string_view text) {
  GameOptionsFile s;
  s.readable = true;
  SetupReader r(text);
  if (!r.readInt(s.soundEffects) || !r.readInt(s.music) || !r.readInt(s.fullScreen)) return s;
  for (std::vector<std::string>& list : s.lists) {
    int count = 0;
    if (!r.readInt(count)) return s;
    for (int i = 0; i < count && i < kMaxItems; ++i) {
      std::string item;
      if (!r.readItem(item)) return s;
      list.push_back(std::move(item));
    }
  }
  return s;
}

GameOptionsFile ReadGameOptions(const std::filesystem::path& path) {
  std::optional<std::string> text = ReadFileText(path, kFileLimit);
  if (!text) return {};
  return ParseGameOptions(*text);
}

}  // namespace zanvo
