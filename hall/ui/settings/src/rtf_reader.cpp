/*
 * Converts RTF into styled UTF-8 text runs, bounded by limits on group depth and total text size.
 * Reader scans the input once. Braces save and restore a copy of the formatting State, control
 * words change that state or emit a character, and plain bytes go through Windows-1252. shown()
 * appends each character to the current run, and flush() closes the run whenever the style
 * changes. Colour-table entries gathered from \red, \green and \blue are what \cf indexes. Hidden
 * destinations set a skip flag that lasts until their group closes.
 */
#include "zanvo/ui/rtf_reader.h"

#include <algorithm>
#include <cstring>

namespace zanvo {

namespace {

// Windows-1252 bytes 0x80..0x9F; the rest of the page is Latin-1.
const uint16_t kCp1252High[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                  0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// Writes 1 to 4 bytes by range: 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, uint32_t c) {
  if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;  // no lone surrogates
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Only 0x80..0x9F go through the table; 0x93 maps to 0x201C, while 0xE9 stays U+00E9.
uint32_t FromCp1252(uint8_t b) { return b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : b; }

// -1 lets the caller detect a damaged \' escape.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Destinations whose text is not shown.
bool SkippedDestination(std::string_view word) {
  // Names match exactly and case-sensitively. They count only as the first control word of a
  // group.
  static const char* const kSkipped[] = {
      "fonttbl",  "stylesheet", "info",     "pict",      "object",    "header",    "headerl",   "headerr",
      "headerf",  "footer",     "footerl",  "footerr",   "footerf",   "footnote",  "fldinst",   "themedata",
      "listtable", "listoverridetable", "rsidtbl", "generator", "xmlnstbl", "datastore", "latentstyles",
      "colorschememapping", "filetbl", "revtbl", "annotation", "atnid", "atnauthor", "bkmkstart", "bkmkend",
      "shpinst", "nonshppict", "template", "docvar", "userprops", "operator", "author", "title", "subject",
      "keywords", "comment", "doccomm", "company", "manager", "category", "buptim", "creatim", "revtim",
      "printim", "pgdsctbl", "mmathPr", "wgrffmtfilter", "panose", "falt"};
  for (const char* s : kSkipped)
    if (word == s) return true;
  return false;
}

// Copied onto the stack at '{' and restored at '}', so changes, including skip and colourTable,
// end with their group.
struct State {
  bool bold = false, italic = false, underline = false;
  int colourIndex = 0;  // 0: the default colour
  int halfPoints = 0;
  bool skip = false;
  bool colourTable = false;
  int unicodeSkip = 1;  // \ucN: characters that stand in for a \uN
};

class Reader {
 public:
  Reader(std::string_view data, const RtfLimits& limits) : d_(data), limits_(limits) {}

  // The runs are moved out, so each Reader is used once.
  std::vector<RtfRun> run() {
    // Capped at 64 so that a huge maxDepth does not allocate up front.
    stack_.reserve(std::min<size_t>(limits_.maxDepth, 64));
    while (at_ < d_.size() && !full_) {
      char c = d_[at_];
      if (c == '{') {
        ++at_;
        push();
      } else if (c == '}') {
        ++at_;
        pop();
      } else if (c == '\\') {
        ++at_;
        control();
      } else if (c == '\r' || c == '\n') {
        ++at_;
      } else {
        ++at_;
        // Text ends the group start, so a later \* or destination name in the same group is not
        // honoured.
        destinationStart_ = false;
        if (pendingSkip_ > 0) {
          --pendingSkip_;
          continue;
        }
        // Inside the colour table only ';' matters; it closes one entry.
        if (state_.colourTable) {
          if (c == ';') endColour();
          continue;
        }
        character(static_cast<uint8_t>(c));
      }
    }
    flush();
    return std::move(runs_);
  }

 private:
  void push() {
    // A pending fallback count never crosses a brace.
    pendingSkip_ = 0;
    // Beyond maxDepth, groups are only counted and their pops uncounted, so the deepest state
    // stays in force and the stack stops growing.
    if (extraDepth_ > 0 || stack_.size() >= limits_.maxDepth) {
      ++extraDepth_;  // deeper groups keep the deepest state
      return;
    }
    stack_.push_back(state_);
    destinationStart_ = true;
  }

  void pop() {
    pendingSkip_ = 0;
    destinationStart_ = false;
    if (extraDepth_ > 0) {
      --extraDepth_;
      return;
    }
    // A stray '}' with nothing saved is ignored.
    if (stack_.empty()) return;  // an unbalanced brace: ignored
    state_ = stack_.back();
    stack_.pop_back();
  }

  void control() {
    if (at_ >= d_.size()) return;
    char c = d_[at_];
    bool wasStart = destinationStart_;
    destinationStart_ = false;
    if (!IsLetter(c)) {
      ++at_;
      symbol(c, wasStart);
      return;
    }
    size_t begin = at_;
    while (at_ < d_.size() && IsLetter(d_[at_]) && at_ - begin < 32) ++at_;
    std::string_view word = d_.substr(begin, at_ - begin);
    while (at_ < d_.size() && IsLetter(d_[at_])) ++at_;  // an overlong word is cut
    bool hasValue = false, negative = false;
    long value = 0;
    // '-' is a sign only when a digit follows it.
    if (at_ < d_.size() && d_[at_] == '-' && at_ + 1 < d_.size() && IsDigit(d_[at_ + 1])) {
      negative = true;
      ++at_;
    }
    size_t digits = 0;
    while (at_ < d_.size() && IsDigit(d_[at_])) {
      if (digits < 9) value = value * 10 + (d_[at_] - '0');
      ++digits;
      ++at_;
      hasValue = true;
    }
    if (negative) value = -value;
    if (at_ < d_.size() && d_[at_] == ' ') ++at_;
    keyword(word, hasValue, value, wasStart);
  }

  void symbol(char c, bool wasStart) {
    switch (c) {
      case '\\':
      case '{':
      case '}': literal(static_cast<uint8_t>(c)); break;
      case '~': shown(0xA0); break;
      case '_': shown(0x2011); break;
      case '\r':
      case '\n': shown('\n'); break;
      case '*':
        // Only "{\*" right after a brace hides the group.
        if (wasStart) state_.skip = true;  // an ignorable destination
        break;
      case '\'': {
        int hi = at_ < d_.size() ? HexValue(d_[at_]) : -1;
        int lo = at_ + 1 < d_.size() ? HexValue(d_[at_ + 1]) : -1;
        // at_ is not advanced here, so the characters after \' are then read as text.
        if (hi < 0 || lo < 0) break;  // damaged: dropped
        at_ += 2;
        if (pendingSkip_ > 0) {
          --pendingSkip_;
          break;
        }
        shown(FromCp1252(static_cast<uint8_t>(hi * 16 + lo)));
        break;
      }
      default: break;  // \- and the rest show nothing
    }
  }

  void literal(uint8_t c) {
    if (pendingSkip_ > 0) {
      --pendingSkip_;
      return;
    }
    character(c);
  }

  void keyword(std::string_view w, bool hasValue, long value, bool wasStart) {
    // Destination names are checked before anything else, and only at a group start.
    if (wasStart && SkippedDestination(w)) {
      state_.skip = true;
      return;
    }
    if (w == "colortbl") {
      state_.colourTable = true;
      // Each \colortbl starts a fresh table.
      colours_.clear();
      colourSet_ = false;
      red_ = green_ = blue_ = 0;
      return;
    }
    // While the table is read, only red, green and blue matter, each clamped to 0..255.
    if (state_.colourTable) {
      int v = static_cast<int>(std::clamp<long>(value, 0, 255));
      int* part = w == "red" ? &red_ : w == "green" ? &green_ : w == "blue" ? &blue_ : nullptr;
      if (part) {
        *part = v;
        colourSet_ = true;
      }
      return;
    }
    if (w == "bin") {
      // Binary data: skipped whole, never read as text.
      size_t n = hasValue && value > 0 ? static_cast<size_t>(value) : 0;
      at_ += std::min(n, d_.size() - at_);
      return;
    }
    if (w == "par" || w == "line" || w == "sect" || w == "page" || w == "row") return shown('\n');
    if (w == "tab" || w == "cell") return shown('\t');
    if (w == "emdash") return shown(0x2014);
    if (w == "endash") return shown(0x2013);
    if (w == "bullet") return shown(0x2022);
    if (w == "lquote") return shown(0x2018);
    if (w == "rquote") return shown(0x2019);
    if (w == "ldblquote") return shown(0x201C);
    if (w == "rdblquote") return shown(0x201D);
    // A bare word or a non-zero value turns a style on: "\b" on, "\b0" off.
    bool on = !hasValue || value != 0;
    if (w == "b") return void(state_.bold = on);
    if (w == "i") return void(state_.italic = on);
    if (w == "ul" || w == "uld" || w == "uldb" || w == "ulw") return void(state_.underline = on);
    if (w == "ulnone") return void(state_.underline = false);
    if (w == "plain") {
      state_.bold = state_.italic = state_.underline = false;
      state_.colourIndex = 0;
      state_.halfPoints = 0;
      return;
    }
    if (w == "cf") return void(state_.colourIndex = hasValue ? static_cast<int>(std::clamp<long>(value, 0, 65535)) : 0);
    // Font size in half points: \fs24 is 12 pt.
    if (w == "fs") return void(state_.halfPoints = hasValue ? static_cast<int>(std::clamp<long>(value, 0, 4000)) : 0);
    if (w == "uc") return void(state_.unicodeSkip = static_cast<int>(std::clamp<long>(value, 0, 16)));
    if (w == "u" && hasValue) {
      long c = value < 0 ? value + 65536 : value;
      shown(static_cast<uint32_t>(std::clamp<long>(c, 0, 0xFFFF)));
      pendingSkip_ = state_.unicodeSkip;
      return;
    }
    // Anything else changes nothing the page shows.
  }

  void endColour() {
    // An entry with no parts is kAuto: "{\colortbl;\red255\green0\blue0;}" gives {kAuto,
    // 0xFF0000}, so \cf1 is red.
    colours_.push_back(colourSet_ ? (static_cast<uint32_t>(red_) << 16 | static_cast<uint32_t>(green_) << 8 |
                                     static_cast<uint32_t>(blue_))
                                  : kAuto);
    colourSet_ = false;
    red_ = green_ = blue_ = 0;
    // Past 4096 entries the table stops collecting.
    if (colours_.size() > 4096) state_.colourTable = false;  // enough of a table
  }

  void character(uint8_t c) {
    // Raw control bytes other than tab are dropped; CR and LF never get here.
    if (c < 0x20 && c != '\t') return;
    shown(FromCp1252(c));
  }

  void shown(uint32_t c) {
    if (state_.skip || state_.colourTable) return;
    RtfRun style;
    style.bold = state_.bold;
    style.italic = state_.italic;
    style.underline = state_.underline;
    // Colour applies only when the index falls inside the table and the entry is not kAuto.
    if (state_.colourIndex > 0 && static_cast<size_t>(state_.colourIndex) < colours_.size() &&
        colours_[static_cast<size_t>(state_.colourIndex)] != kAuto) {
      style.hasColour = true;
      style.colour = colours_[static_cast<size_t>(state_.colourIndex)];
    }
    style.halfPoints = state_.halfPoints;
    // A style change closes the run, so each run has a single style.
    if (!SameStyle(style, current_)) {
      flush();
      current_ = style;
    }
    // size_ plus the open run gives the total; the extra 4 is room for the longest UTF-8
    // character, so the text never passes maxText. Once full_ is set, run() stops.
    if (size_ + current_.text.size() + 4 > limits_.maxText) {
      full_ = true;
      return;
    }
    AppendUtf8(current_.text, c);
  }

  void flush() {
    // No empty runs are emitted.
    if (current_.text.empty()) return;
    size_ += current_.text.size();
    runs_.push_back(std::move(current_));
    current_ = RtfRun{};
  }

  // The text is deliberately not compared; only the formatting is.
  static bool SameStyle(const RtfRun& a, const RtfRun& b) {
    return a.bold == b.bold && a.italic == b.italic && a.underline == b.underline && a.hasColour == b.hasColour &&
           a.colour == b.colour && a.halfPoints == b.halfPoints;
  }
  static bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

  // Cannot collide with a 24-bit RGB value.
  static constexpr uint32_t kAuto = 0xFFFFFFFF;

  std::string_view d_;
  RtfLimits limits_;
  size_t at_ = 0;
  State state_;
  std::vector<State> stack_;
  // Number of open groups beyond maxDepth.
  size_t extraDepth_ = 0;
  bool destinationStart_ = false;
  int pendingSkip_ = 0;
  std::vector<uint32_t> colours_;
  int red_ = 0, green_ = 0, blue_ = 0;
  bool colourSet_ = false;
  RtfRun current_;
  std::vector<RtfRun> runs_;
  // Bytes in the runs already flushed.
  size_t size_ = 0;
  bool full_ = false;
};

}  // namespace

// substr clamps, so input shorter than five bytes simply fails. The match is case-sensitive.
bool LooksLikeRtf(std::string_view data) { return data.substr(0, 5) == "{\\rtf"; }

std::vector<RtfRun> ReadRtf(std::string_view data, const RtfLimits& limits) { return Reader(data, limits).run(); }

}  // namespace zanvo
