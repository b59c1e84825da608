/*
 * Tests the command-line client's line parser and its output formatters with table-driven cases.
 * Each line given to ParseCommand must come back as Ok with the expected kind, text, numbers and
 * message id. Blank and comment lines must come back as Empty, and bad lines as Error with a
 * reason substring. Other cases build a game record from parsed hex bytes and read it back with
 * RecordLine. They also pin the exact text of message lines, ratings and words taken from server
 * text, so server data cannot split one output line or start a forged one.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "cli_commands.h"
#include "zanvo/core/messages.h"

using namespace zanvo;
using namespace zanvo::cli;

namespace {

// One expected parse: text holds the string arguments in order, number the integer ones, and
// message the id a wait command resolves, zero for every other command.
struct Good {
  const char* line;
  Kind kind;
  std::vector<std::string> text;
  std::vector<int> number;
  uint32_t message;
};

TEST(CliParse, ValidCommands) {
  // Leading and trailing blanks and a trailing carriage return are ignored, and tabs separate like
  // spaces. The last argument of chat, pm, avatar and game keeps its inner runs of blanks but
  // loses the outer ones. Numbers and text land in separate vectors whatever their position: "pm
  // 17 see you [2] later" gives number {17} and text {"see you [2] later"}.
  const Good cases[] = {
      {"login alice secret", Kind::Login, {"alice", "secret"}, {}, 0},
      {"  guest  ", Kind::Guest, {}, {}, 0},
      {"create bob pw Bobby 44 3", Kind::Create, {"bob", "pw", "Bobby"}, {44, 3}, 0},
      {"server 127.0.0.1 7001 5", Kind::Server, {"127.0.0.1"}, {7001, 5}, 0},
      {"room 2 4 -1", Kind::Room, {}, {2, 4, -1}, 0},
      {"sit 79 5", Kind::Sit, {}, {79, 5}, 0},
      {"stand", Kind::Stand, {}, {}, 0},
      {"ready\r", Kind::Ready, {}, {}, 0},
      {"watch 0", Kind::Watch, {}, {0}, 0},
      {"leavetable 1", Kind::LeaveTable, {}, {1}, 0},
      {"chat  hello   there [3] ", Kind::Chat, {"hello   there [3]"}, {}, 0},
      {"leaveroom", Kind::LeaveRoom, {}, {}, 0},
      {"quit", Kind::Quit, {}, {}, 0},
      {"players", Kind::Players, {}, {}, 0},
      {"table 80", Kind::Table, {}, {80}, 0},
      {"self", Kind::Self, {}, {}, 0},
      {"latency", Kind::Latency, {}, {}, 0},
      {"sleep 0", Kind::Sleep, {}, {0}, 0},
      {"wait\tUM_SERVER_WELCOME 5000", Kind::Wait, {}, {5000}, UM_SERVER_WELCOME},
      {"wait UM_FRIEND_REQUEST 100", Kind::Wait, {}, {100}, 1042},
      {"counts 7089,lobby.example 89", Kind::Counts, {"7089,lobby.example"}, {89}, 0},
      {"profile Alicia 5 187", Kind::Profile, {"Alicia"}, {5, 187}, 0},
      {"friends", Kind::Friends, {}, {}, 0},
      {"friend-add 17", Kind::FriendAdd, {}, {17}, 0},
      {"friend-request 17", Kind::FriendRequest, {}, {17}, 0},
      {"friend-drop 17", Kind::FriendDrop, {}, {17}, 0},
      {"pm 17  see you [2] later ", Kind::Pm, {"see you [2] later"}, {17}, 0},
      {"pm-take 17", Kind::PmTake, {}, {17}, 0},
      {"requests", Kind::Requests, {}, {}, 0},
      {"record 4501 92", Kind::Record, {}, {4501, 92}, 0},
      {"record 3911 40 0a0B", Kind::Record, {}, {3911, 40}, 0},
      {"avatar 12 /tmp/my pictures/12.bmp ", Kind::Avatar, {"/tmp/my pictures/12.bmp"}, {12}, 0},
      {"game /opt/my games/bench", Kind::Game, {"/opt/my games/bench"}, {}, 0},
      {"fallback 1", Kind::Fallback, {}, {1}, 0},
      {"bells 0", Kind::Bells, {}, {0}, 0},
  };
  for (const Good& c : cases) {
    SCOPED_TRACE(c.line);
    Parsed p = ParseCommand(c.line);
    // ASSERT returns from the whole test, so the first failing line hides the cases after it; the
    // parser's error text is printed to show why.
    ASSERT_EQ(p.status, Parsed::Ok) << p.error;
    EXPECT_EQ(p.command.kind, c.kind);
    EXPECT_EQ(p.command.text, c.text);
    EXPECT_EQ(p.command.number, c.number);
    EXPECT_EQ(p.command.message, c.message);
  }
}

TEST(CliParse, BlankAndCommentLinesAreEmpty) {
  for (const char* line : {"", "   ", "\r", "# a comment", "  # indented comment"})
    EXPECT_EQ(ParseCommand(line).status, Parsed::Empty) << '"' << line << '"';
}

TEST(CliParse, BadCommandsAreErrorsWithAReason) {
  struct Bad {
    const char* line;
    const char* reason;
  };
  // Command names are case-sensitive, and a number too large to convert reports "not a number"
  // rather than "out of range". A record needs a size of at least 32 and below 65533, with hex in
  // digit pairs. Because the body starts at offset 32, size 33 holds one byte, so two bytes
  // ("0102") are refused.
  const Bad cases[] = {
      {"dance", "unknown command: dance"},
      {"LOGIN a b", "unknown command"},
      {"login alice", "missing argument"},
      {"login a b c", "too many arguments"},
      {"server host 0 5", "out of range"},
      {"server host 65536 5", "out of range"},
      {"server host 70x 5", "not a number"},
      {"sit 80 0", "out of range"},
      {"sit 1 6", "out of range"},
      {"sit -1 0", "out of range"},
      {"table 0", "out of range"},
      {"table 81", "out of range"},
      {"room 1 7 0", "out of range"},
      {"create u p n 188 0", "out of range"},
      {"leavetable 2", "out of range"},
      {"sleep 99999999999999999999", "not a number"},
      {"sleep -5", "out of range"},
      {"wait UM_NO_SUCH 100", "unknown message name"},
      {"wait UM_LOGIN_OK", "missing argument"},
      {"chat", "missing text"},
      {"chat    ", "missing text"},
      {"counts host 0", "out of range"},
      {"profile nick 1 188", "out of range"},
      {"friend-add 0", "out of range"},
      {"pm 17", "missing text"},
      {"pm x hello", "not a number"},
      {"pm-take", "missing argument"},
      {"record 4501 31", "out of range"},
      {"record 4501 65533", "out of range"},
      {"record 4501 40 abc", "pairs"},
      {"record 4501 40 zz", "not hex"},
      {"record 4501 33 0102", "more bytes than the record holds"},
      {"record 4501 40 00 11", "too many arguments"},
      {"avatar 0 a.bmp", "out of range"},
      {"avatar 12", "missing text"},
      {"game", "missing text"},
      {"fallback 0", "out of range"},
      {"fallback 1001", "out of range"},
      {"bells 2", "out of range"},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.line);
    Parsed p = ParseCommand(c.line);
    ASSERT_EQ(p.status, Parsed::Error);
    // Only a substring is matched, so an error may carry more context, such as the usage text
    // checked below.
    EXPECT_NE(p.error.find(c.reason), std::string::npos) << p.error;
  }
  // A known command's error names its usage.
  EXPECT_NE(ParseCommand("sit 1").error.find("usage: sit <table"), std::string::npos);
}

// Parsed hex becomes bytes, then GameRecord writes the id at offset 0 and the size at 4 and copies
// the bytes from offset 32. For size 48 that puts 1 at byte 32 and 0xff at byte 36, and the last
// byte, 47, stays 0.
TEST(CliRecord, BodyFillsFromOffset32AndTheLineNamesTheSender) {
  Parsed p = ParseCommand("record 4503 48 01000000ff");
  ASSERT_EQ(p.status, Parsed::Ok) << p.error;
  EXPECT_EQ(p.command.bytes, (std::vector<uint8_t>{1, 0, 0, 0, 0xff}));
  std::vector<uint8_t> rec = GameRecord(4503, 48, p.command.bytes);
  ASSERT_EQ(rec.size(), 48u);
  uint32_t id, size;
  std::memcpy(&id, rec.data(), 4);
  std::memcpy(&size, rec.data() + 4, 4);
  EXPECT_EQ(id, 4503u);
  EXPECT_EQ(size, 48u);
  EXPECT_EQ(rec[32], 1);
  EXPECT_EQ(rec[36], 0xff);
  EXPECT_EQ(rec[47], 0);
  // The sender is written at offset 8 by hand; RecordLine prints it after the id and size.
  int32_t sender = 77;
  std::memcpy(rec.data() + 8, &sender, 4);
  EXPECT_EQ(RecordLine(rec.data(), rec.size()), "RECORD 4503 48 77");
}

TEST(CliOutput, MessageLines) {
  EXPECT_EQ(MessageLine(UM_LOGIN_OK, 0, 0), "MSG UM_LOGIN_OK 0 0");
  EXPECT_EQ(MessageLine(UM_PLAYER_LEFT, 0, 4711), "MSG UM_PLAYER_LEFT 0 4711");
  // Known ids print by name, and the last value is printed as a signed 32-bit number, so
  // 0xFFFFFFFF shows as -1. An id without a name prints in decimal: WM_USER + 500 gives 1524.
  EXPECT_EQ(MessageLine(UM_PLAYERS_CHANGED, 0, 0xFFFFFFFFu), "MSG UM_PLAYERS_CHANGED 0 -1");
  EXPECT_EQ(MessageLine(WM_USER + 500, 1, 2), "MSG 1524 1 2");
  EXPECT_EQ(MessageLine(1039, 0, 0), "MSG UM_FRIENDS_CHANGED 0 0");
  EXPECT_EQ(MessageLine(1048, 0, 0), "MSG UM_ONLINE_COUNTS 0 0");
}

// The rating is cut, not rounded, toward zero: 12.349 gives 12.34, not 12.35, and -0.019 gives
// -0.01 with its sign kept.
TEST(CliOutput, RatingHasTwoTruncatedDecimals) {
  const std::pair<float, const char*> cases[] = {
      {1500.0f, "1500.00"}, {12.349f, "12.34"}, {0.05f, "0.05"}, {-3.5f, "-3.50"}, {-0.019f, "-0.01"}, {0.0f, "0.00"},
  };
  for (auto [value, text] : cases) EXPECT_EQ(FormatRating(value), text) << value;
}

// Word replaces each blank or control byte, including newline, tab and 0x7f, with '_', and turns
// an empty string into "-", so a server value always stays one field. LineText replaces the
// newline but keeps the spaces.
TEST(CliOutput, ServerTextBecomesOneSafeWord) {
  EXPECT_EQ(Word("Alice"), "Alice");
  EXPECT_EQ(Word(""), "-");
  EXPECT_EQ(Word("two words"), "two_words");
  EXPECT_EQ(Word("x\nMSG UM_LOGIN_OK 0 0"), "x_MSG_UM_LOGIN_OK_0_0");
  EXPECT_EQ(Word(std::string_view("a\tb\x7f", 4)), "a_b_");
  // A message text keeps its blanks but cannot start a new output line.
  EXPECT_EQ(LineText("see you [2]\nMSG X"), "see you [2]_MSG X");
}

}  // namespace
