/*
 * Unit tests for the skin text parsers. They cover INI sections, keys, comments and problem
 * reports, the size and NUL limits on input, colour, font and integer parsing, and the modulo-six
 * mapping from skin numbers to paths.
 */
#include <gtest/gtest.h>

#include <climits>

#include "zanvo/skin/skin_format.h"

using namespace zanvo::skin;

TEST(SkinIni, SectionsKeysAndComments) {
  IniFile ini;
  std::vector<std::string> problems;
  // The text starts with a byte order mark and mixes CRLF and LF line ends; "top=1" comes before
  // any header and so goes into the section named "".
  ASSERT_TRUE(ini.parse("\xEF\xBB\xBF; a skin\r\n"
                        "top=1\r\n"
                        "[Skin]\r\n"
                        "Name = Wistler Blue \r\n"
                        "# another comment\n"
                        "[colors]\n"
                        "Window=#ffffff\n"
                        "WINDOW=#000000\n"
                        "this line is junk\n"
                        "=no key\n"
                        "[broken\n"
                        "Text = 1,2,3",
                        &problems));
  EXPECT_EQ(ini.value("skin", "name"), "Wistler Blue");
  EXPECT_EQ(ini.value("", "top"), "1");
  // Section and key names ignore case; the later key wins.
  EXPECT_EQ(ini.value("Colors", "window"), "#000000");
  // The bad header is dropped and the keys after it stay in the last good section.
  EXPECT_EQ(ini.value("Colors", "Text"), "1,2,3");
  EXPECT_FALSE(ini.value("Colors", "Missing").has_value());
  EXPECT_FALSE(ini.value("Nope", "Window").has_value());
  EXPECT_TRUE(ini.hasSection("COLORS"));
  // Keys come back lowercased, with "text" before "window" even though Window was written first.
  EXPECT_EQ(ini.keys("Colors"), (std::vector<std::string>{"text", "window"}));
  ASSERT_EQ(problems.size(), 3u);
  EXPECT_NE(problems[0].find("line 9"), std::string::npos);
}

TEST(SkinIni, RefusesWhatIsNoTextFile) {
  IniFile ini;
  EXPECT_FALSE(ini.parse(""));
  // The explicit length keeps the embedded NUL, where a plain C string would end.
  EXPECT_FALSE(ini.parse(std::string_view("[Skin]\0Name=x", 13)));
  // One byte past kMaxSkinFileSize fails while exactly the limit passes, and a text made only of
  // comment lines still parses.
  EXPECT_FALSE(ini.parse(std::string(kMaxSkinFileSize + 1, ';')));
  EXPECT_TRUE(ini.parse(std::string(kMaxSkinFileSize, ';')));
}

TEST(SkinValues, Colors) {
  struct Case {
    const char* text;
    std::optional<Rgb> want;
  } cases[] = {
      {"#ff8000", Rgb{255, 128, 0}},
      {" #FfA0c1 ", Rgb{255, 160, 193}},
      {"#f80", Rgb{255, 136, 0}},
      {"255, 128,0", Rgb{255, 128, 0}},
      {"0,0,0", Rgb{0, 0, 0}},
      {"#ff80", std::nullopt},
      {"#gg0000", std::nullopt},
      {"ff8000", std::nullopt},
      {"256,0,0", std::nullopt},
      {"-1,0,0", std::nullopt},
      {"1,2", std::nullopt},
      {"1,2,3,4", std::nullopt},
      {"1,,3", std::nullopt},
      {"", std::nullopt},
      {"#", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseColor(c.text), c.want) << c.text;
  EXPECT_EQ(FormatColor({1, 171, 255}), "#01abff");
  // A round trip through FormatColor and ParseColor keeps every channel.
  EXPECT_EQ(ParseColor(FormatColor({9, 99, 199})), (Rgb{9, 99, 199}));
}

TEST(SkinValues, Fonts) {
  auto f = ParseFont("DejaVu Sans, 9, bold  italic underline");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->family, "DejaVu Sans");
  EXPECT_EQ(f->pointSize, 9);
  EXPECT_TRUE(f->bold && f->italic && f->underline);
  f = ParseFont("Arial,10");
  ASSERT_TRUE(f);
  EXPECT_FALSE(f->bold || f->italic || f->underline);
  // In order, these fail for: no size, a size that isn't a number, an empty family, a size below
  // 4, a size above 72, an unknown style, and text trailing the number.
  for (const char* bad : {"Arial", "Arial, big", ", 9", "Arial, 3", "Arial, 73", "Arial, 9, heavy", "Arial, 9x"})
    EXPECT_FALSE(ParseFont(bad)) << bad;
}

TEST(SkinValues, Integers) {
  EXPECT_EQ(ParseInt(" 12 ", 0, 20), 12);
  EXPECT_EQ(ParseInt("-3", -5, 0), -3);
  EXPECT_FALSE(ParseInt("21", 0, 20));
  EXPECT_FALSE(ParseInt("1.5", 0, 20));
  // Twenty digits overflow int, so parsing fails even with INT_MAX as the upper bound.
  EXPECT_FALSE(ParseInt("99999999999999999999", 0, INT_MAX));
  EXPECT_FALSE(ParseInt("", 0, 20));
}

TEST(SkinNumbers, MapToFilesModuloSix) {
  struct Case {
    int n;
    const char* path;
  } cases[] = {
      {0, "Skins\\ExOS\\skin.ini"},       {1, "Skins\\WinXPBlue\\skin.ini"}, {2, "Skins\\WinXPGreen\\skin.ini"},
      {3, "Skins\\WinXPSteel\\skin.ini"}, {4, "Skins\\Wistler\\skin.ini"},   {5, "Skins\\Modern\\skin.ini"},
      {6, "Skins\\ExOS\\skin.ini"},       {10, "Skins\\Wistler\\skin.ini"},  {INT_MAX, "Skins\\WinXPBlue\\skin.ini"},
      {-1, ""},                           {INT_MIN, ""},
  };
  // INT_MAX mod 6 is 1, hence WinXPBlue; -1 and INT_MIN are negative and give "".
  for (const auto& c : cases) EXPECT_EQ(SkinPathForNumber(c.n), c.path) << c.n;
}
