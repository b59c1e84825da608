// The view rules that need no server: room codes, room addresses, the help
// page address, the full-screen rectangle and help files.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextEdit>
#include <fstream>

#include "views.h"
#include "zanvo/platform/paths.h"

namespace zanvo::ui {
namespace {

TEST(RoomCode, FieldsAndSeatCounts) {
  struct Case {
    const char* code;
    int gameId, mode, variant, layout, seats;
  };
  // Traced from the table: "1010122" splits into game 101, mode 0, variant 12, layout 2;
  // "10210010" gives layout 10, so the layout takes everything after the sixth character. In
  // "101x9x2", the unreadable mode and variant read as 1 and 0 while layout 2 still comes through.
  const Case cases[] = {
      {"1011001", 101, 1, 0, 1, 1},   {"1010122", 101, 0, 12, 2, 2},  {"1010003", 101, 0, 0, 3, 2},
      {"1020004", 102, 0, 0, 4, 3},   {"1020005", 102, 0, 0, 5, 4},   {"1020006", 102, 0, 0, 6, 4},
      {"1020007", 102, 0, 0, 7, 5},   {"1020008", 102, 0, 0, 8, 6},   {"1020009", 102, 0, 0, 9, 6},
      {"10210010", 102, 1, 0, 10, 0}, {"abcX", 1, 1, 0, 0, 0},        {"101x9x2", 101, 1, 0, 2, 2},
      {"101", 101, 1, 0, 0, 0},       {"", 1, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    RoomCode r = ParseRoomCode(c.code);
    EXPECT_EQ(r.gameId, c.gameId);
    EXPECT_EQ(r.mode, c.mode);
    EXPECT_EQ(r.variant, c.variant);
    EXPECT_EQ(r.layout, c.layout);
    EXPECT_EQ(r.seats, c.seats);
  }
  EXPECT_FALSE(ParseRoomCode("abc1").gameIdIsNumber);
  // Leading zeros still count as a numeric game id.
  EXPECT_TRUE(ParseRoomCode("0071").gameIdIsNumber);
}

TEST(RoomAddress, SplitsHostPortAndRoom) {
  std::string host;
  uint16_t port = 0;
  int room = -1;
  // The address has three colon-separated fields: host, port and room.
  ASSERT_TRUE(SplitRoomAddress("games.example:9000:3", host, port, room));
  EXPECT_EQ(host, "games.example");
  EXPECT_EQ(port, 9000);
  EXPECT_EQ(room, 3);
  ASSERT_TRUE(SplitRoomAddress("h:88:x", host, port, room));
  // A room that is not a number reads as 0, but the split still succeeds.
  EXPECT_EQ(room, 0);  // not a number
  // Rejected cases: missing fields, an empty host, a non-numeric port, port 0, a port above 65535
  // and a negative port.
  for (const char* bad : {"", "host", "host:88", ":88:1", "h:port:1", "h:0:1", "h:70000:1", "h:-5:1"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(SplitRoomAddress(bad, host, port, room));
  }
}

TEST(HelpPage, InsertedBeforeThe32ndCharacter) {
  QString game = "http://www.zanvo.com/zanvo/g/g/Chess/";
  ASSERT_GE(game.size(), 31);
  // "Help/" goes after the first 31 characters.
  EXPECT_EQ(HelpPageAddress(game), game.left(31) + "Help/" + game.mid(31));
  // An address shorter than 31 characters gets "Help/" appended at its end.
  EXPECT_EQ(HelpPageAddress("http://h/"), "http://h/Help/");
}

TEST(FullScreen, FourByThreeOnWideScreens) {
  // On 1920 by 1080, the 4:3 width of the height is 1440, centred at (1920 - 1440) / 2 = 240.
  EXPECT_EQ(FullScreenRect(QRect(0, 0, 1920, 1080)), QRect(240, 0, 1440, 1080));
  EXPECT_EQ(FullScreenRect(QRect(0, 0, 800, 600)), QRect(0, 0, 800, 600));
  EXPECT_EQ(FullScreenRect(QRect(0, 0, 1280, 1024)), QRect(0, 0, 1280, 1024));
  // A ratio of 1.4 or below is left whole; only wider screens are narrowed. For 1366 by 768, the
  // width becomes 1024 at x = 171.
  EXPECT_EQ(FullScreenRect(QRect(0, 0, 1400, 1000)), QRect(0, 0, 1400, 1000));  // exactly 1.4
  EXPECT_EQ(FullScreenRect(QRect(0, 0, 1366, 768)), QRect(171, 0, 1024, 768));
}

TEST(HelpText, RichTextIsReducedToItsWords) {
  QTemporaryDir dir;
  SetInstallRoot(dir.path().toStdString());
  // The font and colour tables are dropped, \par becomes a line break, and \'e9 is the hex escape
  // for character 0xe9. The closing \par leaves no trailing newline.
  std::ofstream(dir.filePath("a.rtf").toStdString())
      << "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0\\green0\\blue0;}\\f0\\fs20 Sit at a table\\par "
         "Caf\\'e9\\par}";
  std::ofstream(dir.filePath("b.txt").toStdString()) << "plain";
  EXPECT_EQ(ReadHelpText("a.rtf"), QString("Sit at a table\nCaf") + QChar(0xe9));
  EXPECT_EQ(ReadHelpText("b.txt"), "plain");
  EXPECT_EQ(ReadHelpText("missing.rtf"), "");
  // Resets the install root so later tests do not look in this temporary folder, which is deleted
  // at scope end.
  SetInstallRoot({});
}

TEST(HelpText, HelpPageKeepsItsFormatting) {
  QTemporaryDir dir;
  SetInstallRoot(dir.path().toStdString());
  std::ofstream(dir.filePath("h.rtf").toStdString())
      << "{\\rtf1\\ansi{\\colortbl;\\red200\\green0\\blue0;}\\fs20 Rules\\par "
         "\\b Bold\\b0  {\\i it} \\ul un\\ulnone  \\cf1\\fs32 Big red{\\pict 0a0b}\\par}";
  std::ofstream(dir.filePath("p.txt").toStdString()) << "plain {\\b text}";
  QTextEdit view;
  ShowHelpText(&view, "h.rtf");
  QTextDocument* doc = view.document();
  EXPECT_EQ(doc->findBlockByNumber(0).text(), "Rules");
  // The formatted runs share one paragraph, each with its own character format.
  EXPECT_EQ(doc->findBlockByNumber(1).text(), "Bold it un Big red");
  struct Row {
    const char* text;
    bool bold, italic, underline;
    QColor colour;
    double points;
  } rows[] = {{"Bold", true, false, false, QColor(), 10},
              {"it", false, true, false, QColor(), 10},
              {"un", false, false, true, QColor(), 10},
              {"Big red", false, false, false, QColor(200, 0, 0), 16}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    bool found = false;
    // Every fragment of the second block that holds the row's text is checked, and at least one
    // must exist.
    for (auto it = doc->findBlockByNumber(1).begin(); !it.atEnd(); ++it) {
      if (!it.fragment().text().contains(row.text)) continue;
      found = true;
      QTextCharFormat f = it.fragment().charFormat();
      EXPECT_EQ(f.font().bold(), row.bold);
      EXPECT_EQ(f.font().italic(), row.italic);
      EXPECT_EQ(f.font().underline(), row.underline);
      // A default QColor means the row does not check its colour.
      if (row.colour.isValid()) {
        EXPECT_EQ(f.foreground().color(), row.colour);
      }
      EXPECT_DOUBLE_EQ(f.font().pointSizeF(), row.points);
    }
    EXPECT_TRUE(found);
  }
  // Anything else is shown as it is; a missing file shows nothing.
  ShowHelpText(&view, "p.txt");
  // A file that is not RTF is shown verbatim, braces included.
  EXPECT_EQ(view.toPlainText(), "plain {\\b text}");
  ShowHelpText(&view, "missing.rtf");
  EXPECT_EQ(view.toPlainText(), "");
  SetInstallRoot({});
}

}  // namespace
}  // namespace zanvo::ui
