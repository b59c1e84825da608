#pragma once
// The skin file format without Qt: the INI reader, the value parsers and the
// skin-number mapping. Kept free of Qt so that it builds and is tested in the
// sanitizer build too.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zanvo::skin {

// Skin files larger than this are refused: a skin is a few kilobytes, a
// bigger file is not one of ours.
inline constexpr std::size_t kMaxSkinFileSize = 64 * 1024;

// A parsed INI file. Section and key names compare without case; values keep
// their case with surrounding blanks removed. Later keys replace earlier ones.
class IniFile {
 public:
  // Reads the text. Lines that are neither a section header, a comment nor a
  // key=value pair are dropped and described in `problems` (if given).
  // Returns false only when the text is not usable as an INI file at all
  // (empty, too large, or binary data).
  bool parse(std::string_view text, std::vector<std::string>* problems = nullptr);

  std::optional<std::string> value(std::string_view section, std::string_view key) const;
  bool hasSection(std::string_view section) const;
  // Keys of a section, lower case, in sorted order.
  std::vector<std::string> keys(std::string_view section) const;

 private:
  std::map<std::string, std::map<std::string, std::string>> sections_;
};

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// "#RRGGBB", "#RGB" or "R,G,B" with decimal parts 0..255.
std::optional<Rgb> ParseColor(std::string_view text);
std::string FormatColor(Rgb c);  // "#rrggbb"

struct FontSpec {
  std::string family;
  int pointSize = 9;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool operator==(const FontSpec&) const = default;
};

// "Family, size[, style words]" where the style words are any of bold,
// italic, underline separated by blanks. Sizes 4 to 72 points.
std::optional<FontSpec> ParseFont(std::string_view text);

// A whole decimal number within [lo, hi].
std::optional<int> ParseInt(std::string_view text, int lo, int hi);

// The skin file for a skin number: the number is reduced modulo 6 and picks
// ExOS, WinXPBlue, WinXPGreen, WinXPSteel, Wistler or Modern. A negative
// number selects no skin (empty result).
std::string SkinPathForNumber(int n);

// The main window frame skin, loaded beside the numbered skin.
inline constexpr const char* kFrameSkinPath = "Skins\\Wistler\\Skin1.ini";

}  // namespace zanvo::skin
