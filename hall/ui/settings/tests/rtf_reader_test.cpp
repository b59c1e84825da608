/*
 * Tests ReadRtf by joining the text of the runs it returns and checking the formatting each run
 * carries. The cases cover formatting, escapes and skipped destinations, damaged input, the text
 * limit set by RtfLimits, and LooksLikeRtf. Text and RunWith are the helpers that every case goes
 * through.
 */
#include "zanvo/ui/rtf_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace zanvo {
namespace {

// Joins all run texts in order, so a case can compare the whole output without caring how the
// reader splits it into runs.
std::string Text(const std::vector<RtfRun>& runs) {
  std::string all;
  for (const RtfRun& r : runs) all += r.text;
  return all;
}

// Returns the first run whose text contains the piece, or nullptr. A piece split across two runs
// is not found, and ASSERT_TRUE then reports it.
const RtfRun* RunWith(const std::vector<RtfRun>& runs, const std::string& text) {
  for (const RtfRun& r : runs)
    if (r.text.find(text) != std::string::npos) return &r;
  return nullptr;
}

// Formatting is set both by control words and by a group ({\i italic}). Each run must carry the
// state in force where its text appears: colours come from colortbl entries 1 and 2, sizes from
// \fs, and \cf0 leaves the run without a colour.
TEST(RtfReader, FormattingIsKept) {
  const char* rtf =
      "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}{\\f1 Times;}}"
      "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
      "{\\*\\generator Riched20;}\\pard\\f0\\fs20 Plain \\b bold\\b0  {\\i italic} \\ul under\\ulnone\\par "
      "\\cf1 red\\cf2\\fs32  big blue\\cf0\\fs20  back\\par}";
  auto runs = ReadRtf(rtf);
  // Each \par becomes "\n" in the joined text.
  EXPECT_EQ(Text(runs), "Plain bold italic under\nred big blue back\n");
  struct Row {
    const char* text;
    bool bold, italic, underline, hasColour;
    uint32_t colour;
    int halfPoints;
  } rows[] = {
      {"Plain", false, false, false, false, 0, 20},     {"bold", true, false, false, false, 0, 20},
      {"italic", false, true, false, false, 0, 20},     {"under", false, false, true, false, 0, 20},
      {"red", false, false, false, true, 0xFF0000, 20}, {"big blue", false, false, false, true, 0x0000FF, 32},
      {"back", false, false, false, false, 0, 20},
  };
  for (const Row& row : rows) {
    // Puts the row's text into any failure message, so a failing row can be told apart.
    SCOPED_TRACE(row.text);
    const RtfRun* r = RunWith(runs, row.text);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->bold, row.bold);
    EXPECT_EQ(r->italic, row.italic);
    EXPECT_EQ(r->underline, row.underline);
    EXPECT_EQ(r->hasColour, row.hasColour);
    // The colour value is compared only for rows that expect a colour.
    if (row.hasColour) {
      EXPECT_EQ(r->colour, row.colour);
    }
    EXPECT_EQ(r->halfPoints, row.halfPoints);
  }
}

// Picture, \* and fldinst destinations give no text, and a field shows only its fldrslt. \bin4
// skips the four bytes after it even though they look like braces and a control word. Raw CR and
// LF are dropped, while backslash-newline gives "\n".
TEST(RtfReader, CharactersAndSkippedDestinations) {
  struct Case {
    const char* name;
    const char* rtf;
    const char* text;
  } cases[] = {
      {"escapes", "{\\rtf1 a\\{b\\}c\\\\d}", "a{b}c\\d"},
      {"hex is windows-1252", "{\\rtf1 Caf\\'e9 \\'80}", "Caf\xC3\xA9 \xE2\x82\xAC"},
      {"unicode with its stand-in", "{\\rtf1 x\\u8364?y}", "x\xE2\x82\xACy"},
      {"negative unicode", "{\\rtf1 \\uc1\\u-4064?}", "\xEF\x80\xA0"},
      {"picture", "{\\rtf1 before{\\pict\\pngblip 89504e470d0a}after}", "beforeafter"},
      {"ignorable destination", "{\\rtf1 a{\\*\\unknown hidden {nested}}b}", "ab"},
      {"field shows its result", "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK x}{\\fldrslt link}}}", "link"},
      {"binary data", "{\\rtf1 a\\bin4 {}\\b}", "a"},
      {"line breaks in the source", "{\\rtf1 a\r\nb\\\nc}", "ab\nc"},
      {"tab and quotes", "{\\rtf1 \\tab\\ldblquote q\\rdblquote}", "\t\xE2\x80\x9Cq\xE2\x80\x9D"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(ReadRtf(c.rtf)), c.text) << c.name;
}

// Malformed input still yields its readable text. Bad hex digits stay as literal characters, an
// over-long word or number and an unknown colour index are ignored, and nesting past the depth the
// reader follows still shows the inner text.
TEST(RtfReader, DamagedFilesGiveWhatTheyCan) {
  struct Case {
    const char* name;
    std::string rtf;
    std::string text;
  } cases[] = {
      {"truncated in a group", "{\\rtf1 start {\\b bold", "start bold"},
      {"extra closing braces", "{\\rtf1 a}}}} b}", "a b"},
      {"backslash at the end", "{\\rtf1 a\\", "a"},
      {"broken hex", "{\\rtf1 a\\'zz b\\'4", "azz b4"},
      {"overlong control word", "{\\rtf1 \\" + std::string(5000, 'x') + " shown}", "shown"},
      {"huge number", "{\\rtf1 \\fs99999999999999999 big\\cf99999999 x}", "bigx"},
      {"colour index beyond the table", "{\\rtf1{\\colortbl;\\red1\\green2\\blue3;}\\cf7 x}", "x"},
      {"nesting deeper than followed", "{\\rtf1 " + std::string(100000, '{') + "deep" + std::string(100000, '}') + "}",
       "deep"},
      {"nul bytes", std::string("{\\rtf1 a\0b}", 11), "ab"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(ReadRtf(c.rtf)), c.text) << c.name;
}

// The output may stop short of maxText but must reach at least 90 of the 100 allowed characters.
TEST(RtfReader, TextIsBounded) {
  std::string rtf = "{\\rtf1 " + std::string(10000, 'a') + "}";
  RtfLimits small;
  small.maxText = 100;
  std::string text = Text(ReadRtf(rtf, small));
  EXPECT_LE(text.size(), 100u);
  EXPECT_GE(text.size(), 90u);
}

// "{\rt" is rejected, so a bare prefix of the marker is not enough.
TEST(RtfReader, Recognised) {
  EXPECT_TRUE(LooksLikeRtf("{\\rtf1\\ansi"));
  EXPECT_FALSE(LooksLikeRtf("plain"));
  EXPECT_FALSE(LooksLikeRtf("{\\rt"));
}

}  // namespace
}  // namespace zanvo
