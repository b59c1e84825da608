/*
 * Parses skin INI text and the single values in it. IniFile::parse splits the text into lines and
 * files each key=value under the last good section header. Section and key names are lowercased,
 * and bad lines are recorded in an optional problem list. value, hasSection and keys look names up
 * in the same lowercased way. ParseColor, ParseFont and ParseInt turn values into colours, font
 * specs and bounded integers, all built on the strict toInt, and FormatColor writes a colour back
 * in the six-digit form ParseColor reads. SkinPathForNumber maps a skin number to a relative skin
 * file path.
 */
#include "zanvo/skin/skin_format.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

namespace zanvo::skin {
namespace {

// Each char goes through unsigned char because std::tolower is undefined for negative values other
// than EOF.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// std::from_chars takes no '+' or inner spaces, and the whole trimmed text must be consumed, so
// "9x" and "1.5" give nullopt; a number beyond int range reports an error and gives nullopt too.
std::optional<int> toInt(std::string_view s) {
  s = trim(s);
  if (s.empty()) return std::nullopt;
  int v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool IniFile::parse(std::string_view text, std::vector<std::string>* problems) {
  sections_.clear();
  // The map is cleared first, so an empty or oversized text leaves no sections at all.
  if (text.empty() || text.size() > kMaxSkinFileSize) return false;
  // A NUL byte means this is not a text file.
  if (text.find('\0') != std::string_view::npos) return false;
  // Tolerate a UTF-8 byte order mark written by some editors.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);

  std::string section;
  int lineNo = 0;
  while (!text.empty()) {
    // Every line is counted, blank and comment lines too, so problem messages give the line number
    // as it stands in the file.
    ++lineNo;
    size_t nl = text.find('\n');
    // trim also strips a trailing '\r', so CRLF text parses like LF text.
    std::string_view line = trim(text.substr(0, nl));
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      // size < 3 rejects "[]". A rejected header keeps the previous section current, so later keys
      // land there. "[ ]" passes and trims to "", the same section as keys written before any
      // header.
      if (line.back() != ']' || line.size() < 3) {
        if (problems) problems->push_back("line " + std::to_string(lineNo) + ": bad section header");
        continue;
      }
      section = lower(trim(line.substr(1, line.size() - 2)));
      // Creates the section even if no key follows, so hasSection still reports it.
      sections_[section];
      continue;
    }
    size_t eq = line.find('=');
    // "=x" with an empty key is refused; an empty value such as "key=" is kept as "".
    if (eq == std::string_view::npos || trim(line.substr(0, eq)).empty()) {
      if (problems) problems->push_back("line " + std::to_string(lineNo) + ": not a key=value line");
      continue;
    }
    // A repeated key overwrites the earlier one; only the key is lowercased, and the value keeps
    // its case.
    sections_[section][lower(trim(line.substr(0, eq)))] = std::string(trim(line.substr(eq + 1)));
  }
  return true;
}

std::optional<std::string> IniFile::value(std::string_view section, std::string_view key) const {
  auto s = sections_.find(lower(section));
  if (s == sections_.end()) return std::nullopt;
  auto k = s->second.find(lower(key));
  if (k == s->second.end()) return std::nullopt;
  return k->second;
}

bool IniFile::hasSection(std::string_view section) const { return sections_.count(lower(section)) != 0; }

std::vector<std::string> IniFile::keys(std::string_view section) const {
  std::vector<std::string> out;
  auto s = sections_.find(lower(section));
  if (s != sections_.end())
    for (const auto& [k, v] : s->second) out.push_back(k);
  return out;
}

std::optional<Rgb> ParseColor(std::string_view text) {
  text = trim(text);
  if (text.empty()) return std::nullopt;
  if (text.front() == '#') {
    text.remove_prefix(1);
    // After '#' there must be exactly 3 or 6 digits; "#" alone leaves size 0 and fails.
    if (text.size() != 6 && text.size() != 3) return std::nullopt;
    std::array<int, 6> d{};
    for (size_t i = 0; i < text.size(); ++i) {
      d[i] = hexDigit(text[i]);
      if (d[i] < 0) return std::nullopt;
    }
    // Multiplying by 17 doubles a short digit: "#f80" gives 15*17=255, 8*17=136 and 0.
    if (text.size() == 3)
      return Rgb{static_cast<std::uint8_t>(d[0] * 17), static_cast<std::uint8_t>(d[1] * 17),
                 static_cast<std::uint8_t>(d[2] * 17)};
    // For "#ff8000" this gives 15*16+15=255, 8*16+0=128 and 0.
    return Rgb{static_cast<std::uint8_t>(d[0] * 16 + d[1]), static_cast<std::uint8_t>(d[2] * 16 + d[3]),
               static_cast<std::uint8_t>(d[4] * 16 + d[5])};
  }
  std::array<int, 3> parts{};
  for (int i = 0; i < 3; ++i) {
    size_t comma = text.find(',');
    // The first two parts must end at a comma and the third must not. "1,2" fails at i=1 with no
    // comma left, and "1,2,3,4" fails at i=2 with one still present.
    if ((i < 2) != (comma != std::string_view::npos)) return std::nullopt;
    auto v = toInt(text.substr(0, comma));
    if (!v || *v < 0 || *v > 255) return std::nullopt;
    parts[i] = *v;
    text.remove_prefix(comma == std::string_view::npos ? text.size() : comma + 1);
  }
  return Rgb{static_cast<std::uint8_t>(parts[0]), static_cast<std::uint8_t>(parts[1]),
             static_cast<std::uint8_t>(parts[2])};
}

std::string FormatColor(Rgb c) {
  // Digits are lowercase and each channel always takes two, so the result is seven characters; for
  // example, 171 gives "ab".
  static const char* hex = "0123456789abcdef";
  std::string s = "#";
  for (int v : {c.r, c.g, c.b}) {
    s.push_back(hex[v >> 4]);
    s.push_back(hex[v & 15]);
  }
  return s;
}

std::optional<FontSpec> ParseFont(std::string_view text) {
  text = trim(text);
  size_t comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  FontSpec f;
  f.family = std::string(trim(text.substr(0, comma)));
  if (f.family.empty()) return std::nullopt;
  text.remove_prefix(comma + 1);
  comma = text.find(',');
  // The size is the text up to a second comma, or all the rest when there is none, and it must lie
  // in 4..72.
  auto size = ParseInt(text.substr(0, comma), 4, 72);
  if (!size) return std::nullopt;
  f.pointSize = *size;
  if (comma != std::string_view::npos) {
    std::string_view styles = text.substr(comma + 1);
    // Style words are split on spaces and tabs, with case ignored. Any unknown word, including
    // "bold,italic" joined by a comma, rejects the whole font, while a repeated word is harmless.
    while (!styles.empty()) {
      styles = trim(styles);
      size_t sp = styles.find_first_of(" \t");
      std::string word = lower(styles.substr(0, sp));
      styles.remove_prefix(sp == std::string_view::npos ? styles.size() : sp);
      // A word is empty only when styles held nothing but whitespace, and the remove_prefix above
      // has then emptied styles, so the loop ends.
      if (word.empty()) continue;
      if (word == "bold") f.bold = true;
      else if (word == "italic") f.italic = true;
      else if (word == "underline") f.underline = true;
      else return std::nullopt;
    }
  }
  return f;
}

std::optional<int> ParseInt(std::string_view text, int lo, int hi) {
  auto v = toInt(text);
  // Both bounds are inclusive.
  if (!v || *v < lo || *v > hi) return std::nullopt;
  return v;
}

std::string SkinPathForNumber(int n) {
  static const char* const names[6] = {"ExOS", "WinXPBlue", "WinXPGreen", "WinXPSteel", "Wistler", "Modern"};
  // Non-negative numbers wrap modulo 6, so 6 maps like 0; negatives give an empty string.
  if (n < 0) return {};
  return std::string("Skins\\") + names[n % 6] + "\\skin.ini";
}

}  // namespace zanvo::skin
