#pragma once
// A reader with fscanf's habits ("%d", "%f", "%s", fgets for the rest of a
// line) over text in memory, independent of the process locale. Every read
// is bounded by the text; a failed read leaves the position where it failed.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace zanvo::detail {

class Scanner {
 public:
  explicit Scanner(std::string_view text) : s_(text) {}

  void skipSpace() {
    while (pos_ < s_.size() && isSpace(s_[pos_])) ++pos_;
  }
  bool atEnd() {
    skipSpace();
    return pos_ >= s_.size();
  }

  // "%d": optional sign and decimal digits; values beyond 32 bits clamp.
  bool readInt(int32_t& out) {
    skipSpace();
    size_t p = pos_;
    bool negative = false;
    if (p < s_.size() && (s_[p] == '+' || s_[p] == '-')) negative = s_[p++] == '-';
    size_t digits = p;
    long long v = 0;
    while (p < s_.size() && s_[p] >= '0' && s_[p] <= '9') {
      if (v < 10'000'000'000LL) v = v * 10 + (s_[p] - '0');
      ++p;
    }
    if (p == digits) return false;
    if (negative) v = -v;
    if (v > std::numeric_limits<int32_t>::max()) v = std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) v = std::numeric_limits<int32_t>::min();
    out = static_cast<int32_t>(v);
    pos_ = p;
    return true;
  }

  // "%f" for finite numbers.
  bool readFloat(float& out) {
    skipSpace();
    size_t p = pos_;
    if (p < s_.size() && s_[p] == '+') ++p;
    float v = 0;
    auto r = std::from_chars(s_.data() + p, s_.data() + s_.size(), v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) return false;
    if (r.ec != std::errc() || !std::isfinite(v)) return false;
    out = v;
    pos_ = static_cast<size_t>(r.ptr - s_.data());
    return true;
  }

  // "%s" into a field of maxLen characters: the whole word is consumed, the
  // part that does not fit is dropped.
  bool readWord(std::string& out, size_t maxLen) {
    skipSpace();
    size_t p = pos_;
    while (p < s_.size() && !isSpace(s_[p])) ++p;
    if (p == pos_) return false;
    out.assign(s_.substr(pos_, std::min(p - pos_, maxLen)));
    pos_ = p;
    return true;
  }

  // fgets with a buffer of maxChars + 1: at most maxChars characters up to
  // and including the newline. What is left of an over-long line is skipped
  // so that it cannot be taken for the next entry. Newlines and carriage
  // returns are removed, then one leading blank.
  std::string restOfLine(size_t maxChars) {
    size_t end = s_.find('\n', pos_);
    size_t lineEnd = end == std::string_view::npos ? s_.size() : end + 1;
    std::string_view taken = s_.substr(pos_, std::min(lineEnd - pos_, maxChars));
    pos_ = lineEnd;
    std::string out;
    for (char c : taken)
      if (c != '\n' && c != '\r') out.push_back(c);
    if (!out.empty() && out.front() == ' ') out.erase(out.begin());
    return out;
  }

 private:
  static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
  std::string_view s_;
  size_t pos_ = 0;
};

}  // namespace zanvo::detail
