/*
 * Tests the readers and writers of the hall's small local files: the saved login, the
 * installed-games list in text and binary form, the skin number, hall settings, the last game id,
 * the per-user marks file, the catalogue and house file paths. Most of these files live under an
 * install root pointed at a fresh temporary folder, and paths are given Windows-style and resolved
 * through InstallPath. Many cases feed hand-made or random malformed input and check that parsing
 * stays within its bounds.
 */
#include "zanvo/ui/local_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>

#include "zanvo/platform/paths.h"

namespace zanvo {
namespace {
namespace fs = std::filesystem;

class LocalFiles : public ::testing::Test {
 protected:
  // Each test gets its own folder, named by process id and test name, with Game/dat already
  // present. The install root points at it until TearDown resets it.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("zanvo-files-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "Game" / "dat");
    SetInstallRoot(dir_);
  }
  void TearDown() override {
    SetInstallRoot({});
    fs::remove_all(dir_);
  }
  void put(const std::string& winPath, std::string_view data) {
    // Writes raw bytes, so tests can plant files in any format, including formats the writers
    // never produce.
    std::ofstream(InstallPath(winPath), std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
  }
  // An unreadable file reads as "<missing>", so comparing it with real content fails visibly.
  std::string get(const std::string& winPath) { return ReadFileText(InstallPath(winPath)).value_or("<missing>"); }
  fs::path dir_;
};

// ---- G1.dat -------------------------------------------------------------------

TEST_F(LocalFiles, SavedLoginRoundTripKeepsNameAndNeverThePassword) {
  // The file is three 32-byte blocks, 96 bytes in all. The flag block starts "1 " and is padded
  // with NULs. The name block holds every byte complemented, its terminator included, which so
  // becomes 0xFF. The password block stays all zero.
  fs::path f = InstallPath("Game\\dat\\G1.dat");
  const std::string name = "abcdefghijklmno";  // 15 characters
  ASSERT_TRUE(WriteSavedLogin(f, true, name, true));
  std::string bytes = get("Game\\dat\\G1.dat");
  ASSERT_EQ(bytes.size(), 96u);
  EXPECT_EQ(bytes.substr(0, 3), std::string("1 \0", 3));
  for (size_t i = 0; i < name.size(); ++i) EXPECT_EQ(static_cast<uint8_t>(bytes[32 + i]), static_cast<uint8_t>(~name[i]));
  EXPECT_EQ(static_cast<uint8_t>(bytes[32 + name.size()]), 0xFF);  // complemented terminator
  EXPECT_EQ(bytes.substr(64), std::string(32, '\0'));              // no password on disk

  SavedLogin s = ReadSavedLogin(f);
  EXPECT_TRUE(s.saved);
  EXPECT_EQ(s.user, name);
  EXPECT_EQ(s.password, "");
}

TEST_F(LocalFiles, SavedLoginWritesOnlyTheFlagBlockWhenNothingIsSaved) {
  fs::path f = InstallPath("Game\\dat\\G1.dat");
  // Saving needs the save flag, a non-empty name and a password. If any is missing, only the
  // 32-byte block "0 " plus 30 NULs is written, and reading it back gives no name.
  struct Case {
    bool save;
    std::string user;
    bool havePassword;
  } cases[] = {{true, "alice", false}, {true, "", true}, {false, "alice", true}};
  for (const auto& c : cases) {
    ASSERT_TRUE(WriteSavedLogin(f, c.save, c.user, c.havePassword));
    std::string bytes = get("Game\\dat\\G1.dat");
    EXPECT_EQ(bytes, std::string("0 ") + std::string(30, '\0'));
    SavedLogin s = ReadSavedLogin(f);
    EXPECT_FALSE(s.saved);
    EXPECT_TRUE(s.user.empty());
  }
}

TEST_F(LocalFiles, SavedLoginReadsOlderFilesAndSurvivesMalformedOnes) {
  // Pads to n bytes, then complements every byte, the way names and passwords are stored.
  auto complement = [](std::string s, size_t n) {
    s.resize(n, '\0');
    for (auto& c : s) c = static_cast<char>(~static_cast<uint8_t>(c));
    return s;
  };
  std::string flag1 = std::string("1 ") + std::string(30, '\0');
  // A file from a hall that stored the password.
  std::string old = flag1 + complement("bob", 32) + complement("secret", 32);
  // A 96-byte file with a stored password is still decoded, password included.
  SavedLogin s = DecodeSavedLogin(reinterpret_cast<const uint8_t*>(old.data()), old.size());
  EXPECT_TRUE(s.saved);
  EXPECT_EQ(s.user, "bob");
  EXPECT_EQ(s.password, "secret");

  // A block counts only when it has its full 32 bytes. The flag is a positive number that may have
  // leading blanks and trailing junk. A name block of 0x9e bytes complements to 'a' with no
  // terminator and is cut to 31 characters. A name block shorter than 32 bytes leaves the name
  // empty while the flag still holds.
  struct Case {
    std::string bytes;
    bool saved;
    std::string user;
  } cases[] = {
      {"", false, ""},
      {"1 ", false, ""},                                          // shorter than a block
      {std::string(" 7x") + std::string(29, '\0'), true, ""},     // number with leading blank, no name block
      {std::string("-1") + std::string(30, '\0'), false, ""},     // not positive
      {std::string("abc") + std::string(29, '\0'), false, ""},    // not a number
      {flag1 + std::string(32, '\x9e'), true, std::string(31, 'a')},  // name without terminator: cut at 31
      {flag1 + complement("eve", 32).substr(0, 10), true, ""},    // truncated name block
  };
  for (const auto& c : cases) {
    SavedLogin d = DecodeSavedLogin(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
    EXPECT_EQ(d.saved, c.saved) << c.bytes.size();
    EXPECT_EQ(d.user, c.user);
  }
  EXPECT_FALSE(ReadSavedLogin(dir_ / "nothing.dat").saved);
}

// ---- installed games ----------------------------------------------------------

TEST_F(LocalFiles, InstalledTextWithOneGameAndTerminator) {
  // The count includes the END terminator, so one game is written as 2. Versions print with six
  // decimals, and formatting reproduces the input exactly.
  InstalledList l = ParseInstalledText("2\n1.500000 123456 Chess\n-1.000000 0 END\n");
  ASSERT_EQ(l.games.size(), 1u);
  EXPECT_EQ(l.games[0].name, "Chess");
  EXPECT_FLOAT_EQ(l.games[0].version, 1.5f);
  EXPECT_EQ(l.games[0].size, 123456);
  EXPECT_EQ(FormatInstalledText(l), "2\n1.500000 123456 Chess\n-1.000000 0 END\n");
}

TEST_F(LocalFiles, InstalledTextMalformedInputs) {
  std::string longName(100, 'x');
  // A count that is zero, negative or not a number yields nothing. Otherwise entries are read
  // until the count, the END line or the text runs out. Names keep their spaces, lose the CR and
  // are cut to 61 characters. A bad size on the first entry leaves the list empty, B included, and
  // a name missing at the end gives an empty one.
  struct Case {
    std::string text;
    std::vector<std::string> names;
  } cases[] = {
      {"", {}},
      {"0\n1.0 5 A\n", {}},
      {"-3\n1.0 5 A\n", {}},
      {"x\n1.0 5 A\n", {}},
      {"5\n1.0 5 A\n", {"A"}},                       // count larger than the entries
      {"3\n1.0 5 A\n2.0 6 B\n", {"A", "B"}},         // no terminator
      {"3\n1.0 5 A\n-1 0 END\n2.0 6 B\n", {"A"}},    // stops at the terminator
      {"3\r\n1.0 5 Two Words\r\n-1 0 END\r\n", {"Two Words"}},
      {"3\n1.0 5 " + longName + "\n2.0 6 B\n-1 0 END\n", {std::string(61, 'x'), "B"}},
      {"3\n1.0 oops A\n2.0 6 B\n", {}},
      {"2\n1.0 5\n", {""}},                          // name missing at end of file
  };
  for (const auto& c : cases) {
    InstalledList l = ParseInstalledText(c.text);
    std::vector<std::string> names;
    for (auto& g : l.games) names.push_back(g.name);
    EXPECT_EQ(names, c.names) << c.text;
  }
  // More than 51 lines: at most 50 games are kept.
  std::string many = "80\n";
  // 80 entries under a count of 80 are cut to 50 games.
  for (int i = 0; i < 80; ++i) many += "1.0 1 G" + std::to_string(i) + "\n";
  EXPECT_EQ(ParseInstalledText(many).games.size(), 50u);
}

TEST_F(LocalFiles, InstalledBinaryRoundTripAndDamage) {
  InstalledList l;
  l.record("Chess", 1.25f, 1000);
  l.record("Go", 2.0f, 2000);
  auto bytes = FormatInstalledBinary(l);
  ASSERT_EQ(bytes.size(), kInstalledBinarySize);
  // Byte 0 is the complement of the count: 3, for two games plus the terminator.
  EXPECT_EQ(bytes[0], static_cast<uint8_t>(~3));  // count includes the terminator, complemented
  InstalledList back = ParseInstalledBinary(bytes.data(), bytes.size());
  ASSERT_EQ(back.games.size(), 2u);
  EXPECT_EQ(back.games[1].name, "Go");
  EXPECT_EQ(back.games[1].size, 2000);

  // Truncated file, absurd count, names without terminator, random bytes.
  EXPECT_EQ(ParseInstalledBinary(bytes.data(), 100).games.size(), 1u);
  // A 100-byte prefix still holds the first entry whole; 3 bytes hold none.
  EXPECT_TRUE(ParseInstalledBinary(bytes.data(), 3).games.empty());
  std::vector<uint8_t> junk(kInstalledBinarySize, 0x00);  // complements to 0xFF: count -1
  EXPECT_TRUE(ParseInstalledBinary(junk.data(), junk.size()).games.empty());
  std::vector<uint8_t> big(kInstalledBinarySize, 0xBE);  // huge count, positive versions, no NULs
  InstalledList b = ParseInstalledBinary(big.data(), big.size());
  // Whatever the count says, at most 50 games come out, with names of at most 63 characters.
  EXPECT_LE(b.games.size(), 50u);
  ASSERT_FALSE(b.games.empty());  // the names below are checked
  for (auto& g : b.games) EXPECT_LE(g.name.size(), 63u);
  // The fixed seed keeps the 200 random inputs the same on every run; their lengths reach up to 49
  // bytes past a full file.
  std::mt19937 rng(7);
  for (int i = 0; i < 200; ++i) {
    std::vector<uint8_t> r(rng() % (kInstalledBinarySize + 50));
    for (auto& x : r) x = static_cast<uint8_t>(rng());
    EXPECT_LE(ParseInstalledBinary(r.data(), r.size()).games.size(), 50u);
  }
}

TEST_F(LocalFiles, InstallingAddsThenUpdatesTheSameSlot) {
  // A new name goes in before the terminator and the count rises to 3; recording the same name
  // again overwrites its line in place.
  put("Game\\dat\\G22.dat", "2\n1.000000 10 Old\n-1.000000 0 END\n");
  InstalledList l = LoadInstalledList();
  ASSERT_TRUE(l.record("Chess", 1.5f, 500));
  ASSERT_TRUE(SaveInstalledList(l));
  EXPECT_EQ(get("Game\\dat\\G22.dat"), "3\n1.000000 10 Old\n1.500000 500 Chess\n-1.000000 0 END\n");
  l = LoadInstalledList();
  ASSERT_TRUE(l.record("Chess", 1.6f, 600));
  ASSERT_TRUE(SaveInstalledList(l));
  EXPECT_EQ(get("Game\\dat\\G22.dat"), "3\n1.000000 10 Old\n1.600000 600 Chess\n-1.000000 0 END\n");
  // With a text list present, no binary G2.dat exists after saving.
  EXPECT_FALSE(fs::exists(InstallPath("Game\\dat\\G2.dat")));

  InstalledList full;
  // 50 names fill the list. A 51st new name is refused, but a known name is still updated.
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(full.record("G" + std::to_string(i), 1, 1));
  EXPECT_FALSE(full.record("One too many", 1, 1));
  EXPECT_TRUE(full.record("G3", 2, 2));  // updating still works
}

TEST_F(LocalFiles, BinaryListIsUsedOnlyWithoutTheTextList) {
  // With no list file at all, saving writes the fixed-size binary G2.dat, which loads back. Once a
  // text G22.dat exists it is read instead, even when it lists no games.
  EXPECT_TRUE(LoadInstalledList().games.empty());  // neither file
  InstalledList l;
  l.record("Chess", 1.0f, 42);
  ASSERT_TRUE(SaveInstalledList(l));
  EXPECT_EQ(fs::file_size(InstallPath("Game\\dat\\G2.dat")), kInstalledBinarySize);
  ASSERT_EQ(LoadInstalledList().games.size(), 1u);
  put("Game\\dat\\G22.dat", "1\n-1.000000 0 END\n");
  EXPECT_TRUE(LoadInstalledList().games.empty());  // the text list wins
}

// ---- G3, G4, G6 ------------------------------------------------------------------

TEST_F(LocalFiles, SkinNumberFile) {
  fs::path f = InstallPath("Game\\dat\\G3.dat");
  // A missing file or non-numeric text gives no number, leading blanks are allowed, and the
  // default skin is written as "4".
  EXPECT_FALSE(ReadSkinNumber(f).has_value());
  put("Game\\dat\\G3.dat", "  17\n");
  EXPECT_EQ(ReadSkinNumber(f), 17);
  put("Game\\dat\\G3.dat", "blue");
  EXPECT_FALSE(ReadSkinNumber(f).has_value());
  ASSERT_TRUE(WriteSkinNumber(f, kDefaultSkin));
  EXPECT_EQ(get("Game\\dat\\G3.dat"), "4");
  // By these cases, skins 4 and 10 map to Wistler, 0 to ExOS, and a negative number to no file.
  EXPECT_EQ(SkinFileFor(4), "Skins\\Wistler\\skin.ini");
  EXPECT_EQ(SkinFileFor(10), "Skins\\Wistler\\skin.ini");
  EXPECT_EQ(SkinFileFor(0), "Skins\\ExOS\\skin.ini");
  EXPECT_EQ(SkinFileFor(-1), "");
}

TEST_F(LocalFiles, HallSettingsUseTheFirstSixWords) {
  // Words are split on any whitespace, line breaks included, and go in order to six settings.
  // Extra words are ignored and missing ones stay empty, so "only two" fills just the first two.
  HallSettings s = ParseHallSettings(
      "http://h/home  http://h/order\n9000,game.example 90,chat.example\nhttp://h/av/ lobby.example extra words\n");
  EXPECT_EQ(s.homePage, "http://h/home");
  EXPECT_EQ(s.orderPage, "http://h/order");
  EXPECT_EQ(s.gameServer, "9000,game.example");
  EXPECT_EQ(s.chatServer, "90,chat.example");
  EXPECT_EQ(s.avatarBase, "http://h/av/");
  EXPECT_EQ(s.lobbyHost, "lobby.example");
  HallSettings few = ParseHallSettings("only two");
  EXPECT_EQ(few.orderPage, "two");
  EXPECT_EQ(few.gameServer, "");
  EXPECT_EQ(ReadHallSettings(dir_ / "missing").homePage, "");

  // A word reads "port,host". The port is used only when it is a number from 1 to 65535; otherwise
  // the default, 88 here, applies, and the host after the comma is kept.
  struct Case {
    std::string word;
    std::string host;
    uint16_t port;
  } cases[] = {
      {"9000,game.example", "game.example", 9000}, {"game.example", "game.example", 88},
      {"abc,game.example", "game.example", 88},    {"70000,h", "h", 88},
      {"0,h", "h", 88},                            {",h", "h", 88},
      {"-5,h", "h", 88},                           {"", "", 88},
  };
  for (const auto& c : cases) {
    HostPort hp = ParseHostPort(c.word, kDefaultGamePort);
    EXPECT_EQ(hp.host, c.host) << c.word;
    EXPECT_EQ(hp.port, c.port) << c.word;
  }
  // The origin is the scheme, host and port without the path; text with no scheme or an empty host
  // gives an empty origin.
  EXPECT_EQ(SiteOrigin("http://127.0.0.1:8080/zanvo/index.html"), "http://127.0.0.1:8080");
  EXPECT_EQ(SiteOrigin("https://example.org"), "https://example.org");
  EXPECT_EQ(SiteOrigin("example.org/x"), "");
  EXPECT_EQ(SiteOrigin("http:///x"), "");
}

TEST_F(LocalFiles, LastGameIdFile) {
  fs::path f = InstallPath("Game\\dat\\G6.dat");
  // A missing file and a blank line both read as -1.
  EXPECT_EQ(ReadLastGameId(f), -1);
  ASSERT_TRUE(WriteLastGameId(f, 105));
  EXPECT_EQ(ReadLastGameId(f), 105);
  put("Game\\dat\\G6.dat", "\n");
  EXPECT_EQ(ReadLastGameId(f), -1);
}

TEST_F(LocalFiles, MachineMarkKeepsOtherValues) {
  // Points XDG_CONFIG_HOME at the test folder so the marks land in zanvo/marks.ini there; the old
  // value is put back at the end.
  std::string old = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
  setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
  // An unknown key reads 0. Writing one key keeps the others, and writing the same value twice
  // still leaves one line per key.
  EXPECT_EQ(ReadMachineMark("Refuse"), 0);
  ASSERT_TRUE(WriteMachineMark("Other", 7));
  ASSERT_TRUE(WriteMachineMark("Refuse", 1));
  ASSERT_TRUE(WriteMachineMark("Refuse", 1));
  EXPECT_EQ(ReadMachineMark("Refuse"), 1);
  EXPECT_EQ(ReadMachineMark("Other"), 7);
  EXPECT_EQ(ReadFileText(dir_ / "zanvo" / "marks.ini").value_or(""), "Other=7\nRefuse=1\n");
  if (old.empty())
    unsetenv("XDG_CONFIG_HOME");
  else
    setenv("XDG_CONFIG_HOME", old.c_str(), 1);
}

// Where the mark lives for each environment: never in a folder shared with
// other users, even without a home.
TEST_F(LocalFiles, MachineMarksFileFollowsTheEnvironment) {
  // Both variables are saved first and restored at the end, unset again if they were unset.
  struct Saved {
    const char* name;
    std::optional<std::string> value;
  } saved[] = {{"XDG_CONFIG_HOME", {}}, {"HOME", {}}};
  for (Saved& v : saved)
    if (const char* now = std::getenv(v.name)) v.value = now;
  // An absolute XDG_CONFIG_HOME wins, and a relative one is ignored in favour of HOME/.config.
  // Without an absolute HOME, the file falls back to Game/dat under the install root.
  struct Case {
    const char* what;
    const char* xdg;   // nullptr: unset
    const char* home;  // nullptr: unset
    fs::path file;
  } cases[] = {
      {"config home", "/cfg", "/home/p", "/cfg/zanvo/marks.ini"},
      {"home only", nullptr, "/home/p", "/home/p/.config/zanvo/marks.ini"},
      {"relative config home", "cfg", "/home/p", "/home/p/.config/zanvo/marks.ini"},
      {"no home", nullptr, nullptr, dir_ / "Game" / "dat" / "marks.ini"},
      {"empty home", "", "", dir_ / "Game" / "dat" / "marks.ini"},
      {"relative home", nullptr, "p", dir_ / "Game" / "dat" / "marks.ini"},
  };
  auto put = [](const char* name, const char* value) {
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put("XDG_CONFIG_HOME", c.xdg);
    put("HOME", c.home);
    EXPECT_EQ(MachineMarksFile(), c.file);
  }
  // Without a home the mark is kept and read there.
  put("XDG_CONFIG_HOME", nullptr);
  // With both variables unset, the mark is written to and read from that fallback file.
  put("HOME", nullptr);
  ASSERT_TRUE(WriteMachineMark("Refuse", 1));
  EXPECT_EQ(ReadMachineMark("Refuse"), 1);
  EXPECT_TRUE(fs::exists(dir_ / "Game" / "dat" / "marks.ini"));
  for (const Saved& v : saved) put(v.name, v.value ? v.value->c_str() : nullptr);
}

// ---- G5.dat ---------------------------------------------------------------------

const char* kCatalogue =
    "1.12 245760\n8 65 46\n"
    "0 0 0 1.0 http://h/ 0 000 Zanvo Games\n"
    "1 -1 2 1.0 http://h/board 0 000 Board Games\n"   // 1: top-level
    "1 1 5 1.5 http://h/chess 5000 101 Chess\n"      // 2: game under 1
    "1 2 2 0 127.0.0.1:9000:1 0 101001 Beginners\n"  // 3: room under 2
    "1 2 2 1 127.0.0.1:9000:2 0 101002 Masters\n"    // 4: room under 2
    "1 0 0 1.0 http://h/news 0 000 News\n"           // 5: child of the root
    "1 9 4 1.0 http://h/x 0 200 Orphan\n"            // 6: names no earlier entry
    "1 6 4 1.0 http://h/y 0 200 Self\n";             // 7: parent 6 is earlier: linked

// The header gives the version and then three counts, 8, 65 and 46. An entry's second number names
// its parent's index, -1 for top level. Top-level entries are chained after the root through next,
// and children hang from firstChild, chained through next; the root's child is News, entry 5.
// Entry 6 names no earlier index, so it is linked nowhere, yet it still takes entry 7, which names
// it.
TEST_F(LocalFiles, CatalogueLinksEntries) {
  auto c = ParseCatalogue(kCatalogue);
  ASSERT_TRUE(c);
  EXPECT_FLOAT_EQ(c->hallVersion, 1.12f);
  EXPECT_EQ(c->iconCount, 8);
  EXPECT_EQ(c->headCount, 65);
  EXPECT_EQ(c->faceCount, 46);
  ASSERT_EQ(c->entries.size(), 8u);  // trailing newline adds nothing
  TTree* root = c->root();
  EXPECT_STREQ(root->name, "Zanvo Games");
  EXPECT_EQ(root->next, c->entries[1].get());
  EXPECT_EQ(root->next->next, nullptr);
  EXPECT_EQ(root->firstChild, c->entries[5].get());
  TTree* chess = c->entries[1]->firstChild;
  ASSERT_NE(chess, nullptr);
  EXPECT_STREQ(chess->name, "Chess");
  EXPECT_STREQ(chess->code, "101");
  EXPECT_EQ(chess->packageSize, 5000);
  EXPECT_STREQ(chess->firstChild->name, "Beginners");
  EXPECT_STREQ(chess->firstChild->next->address, "127.0.0.1:9000:2");
  EXPECT_EQ(c->entries[6]->next, nullptr);  // the orphan links nowhere...
  for (auto& e : c->entries) EXPECT_NE(e->firstChild, c->entries[6].get());
  EXPECT_EQ(c->entries[6]->firstChild, c->entries[7].get());  // ...but keeps its number
  // Chess counts as a game; the group above it does not.
  EXPECT_TRUE(IsGameEntry(*chess));
  EXPECT_FALSE(IsGameEntry(*c->entries[1]));
}

TEST_F(LocalFiles, CatalogueLineEndingsAndLimits) {
  // count gives the number of entries after the root, or -1 when nothing parses. The five header
  // numbers may share one line.
  std::string header = "1.12 0 1 1 1\n0 0 0 1 a 0 000 Root\n";
  auto count = [](const std::string& text) {
    auto c = ParseCatalogue(text);
    return c ? static_cast<int>(c->entries.size()) - 1 : -1;
  };
  // A last entry without a newline counts. Blank lines and CRLF add nothing. A bad number stops at
  // that entry and drops the rest, and an entry cut short is dropped. A missing root or a bad
  // version rejects the whole text.
  EXPECT_EQ(count(header + "1 -1 1 1 a 0 000 A\n1 -1 1 1 a 0 000 B"), 2);
  EXPECT_EQ(count(header + "1 -1 1 1 a 0 000 A\n\n\n   \n"), 1);
  EXPECT_EQ(count(header + "1 -1 1 1 a 0 000 A\r\n1 -1 1 1 a 0 000 B\r\n"), 2);
  EXPECT_EQ(count(header + "1 -1 1 1 a 0 000 A\n1 -1 1 oops a 0 000 B\n1 -1 1 1 a 0 000 C\n"), 1);
  EXPECT_EQ(count(header + "1 -1 1 1 a 0"), 0);  // cut inside an entry
  EXPECT_EQ(count("1.12 0 1 1 1\n"), -1);        // no root entry
  EXPECT_EQ(count("version 0 1 1 1\n0 0 0 1 a 0 000 Root\n"), -1);

  std::string many = header;
  for (int i = 0; i < 120; ++i) many += "1 -1 1 1 a 0 000 E" + std::to_string(i) + "\n";
  // 120 entries after the root are cut to 99, which is 100 with the root.
  EXPECT_EQ(count(many), 99);

  // The header plus 10240 spaces is too big for the parser, and both file readers refuse it too.
  std::string big = header + std::string(10240, ' ');
  EXPECT_EQ(count(big), -1);
  put("Game\\dat\\G5.dat", big);
  EXPECT_FALSE(ReadCatalogue(InstallPath("Game\\dat\\G5.dat")));
  EXPECT_FALSE(ReadPublishedVersion(InstallPath("Game\\dat\\G5.dat")));

  // Over-long fields are cut to their sizes, names keep at most 61 characters.
  auto c = ParseCatalogue(header + "1 -1 1 1 " + std::string(300, 'u') + " 0 " + std::string(40, '7') + " " +
                          std::string(90, 'n') + "\n1 -1 1 1 a 0 000 Next\n");
  // A 300-character address is cut to 127, a 40-digit code to 15 and a 90-character name to 61,
  // and the next entry still parses.
  ASSERT_TRUE(c);
  ASSERT_EQ(c->entries.size(), 3u);
  EXPECT_EQ(std::string(c->entries[1]->address).size(), 127u);
  EXPECT_EQ(std::string(c->entries[1]->code).size(), 15u);
  EXPECT_EQ(std::string(c->entries[1]->name), std::string(61, 'n'));
  EXPECT_STREQ(c->entries[2]->name, "Next");

  auto counts = ParseCatalogue("1.12 0 -5 999999 7\n0 0 0 1 a 0 000 Root\n");
  // Asset counts are clamped: -5 becomes 0 and 999999 becomes kMaxAssetCount.
  ASSERT_TRUE(counts);
  EXPECT_EQ(counts->iconCount, 0);
  EXPECT_EQ(counts->headCount, kMaxAssetCount);

  std::mt19937 rng(11);
  const char alphabet[] = "0123456789 -.\n\rabc";
  int parsed = 0;
  for (int i = 0; i < 300; ++i) {
    // Every other input starts like a catalogue, so that some are read.
    std::string r = i % 2 ? "1.12 245760\n8 65 46\n0 0 0 1.0 http://h/ 0 000 Root\n" : "";
    // Seed 11 fixes the inputs. Odd-numbered ones start with a valid header and root so that some
    // parse, and each one that parses must hold at most 100 entries.
    for (size_t n = rng() % 2000; n > 0; --n) r.push_back(alphabet[rng() % (sizeof alphabet - 1)]);
    auto p = ParseCatalogue(r);
    if (p) {
      ++parsed;
      EXPECT_LE(p->entries.size(), 100u);
    }
  }
  EXPECT_GT(parsed, 0) << "no input was read as a catalogue: the bound was never checked";
}

TEST_F(LocalFiles, InstalledFlagNeedsAVersionWithinFiveThousandths) {
  // Chess's catalogue version is 1.5, so installed versions from 1.496 to 1.504 count and 1.494 or
  // 1.506 do not; only a counted version copies the installed size, 777. Entries that are not
  // games are always marked installed.
  struct Case {
    float installedVersion;
    uint8_t installed;
  } cases[] = {{1.5f, 1}, {1.504f, 1}, {1.496f, 1}, {1.506f, 0}, {1.494f, 0}, {2.0f, 0}};
  for (const auto& c : cases) {
    auto cat = ParseCatalogue(kCatalogue);
    ASSERT_TRUE(cat);
    InstalledList l;
    l.record("Chess", c.installedVersion, 777);
    l.record("Board Games", 9, 9);
    cat->applyInstalled(l);
    TTree* chess = cat->entries[2].get();
    EXPECT_EQ(chess->installed, c.installed) << c.installedVersion;
    EXPECT_EQ(chess->installedSize, c.installed ? 777 : 0);
    EXPECT_EQ(cat->entries[1]->installed, 1);  // not a game: always usable
    EXPECT_EQ(cat->entries[3]->installed, 1);
  }
  // Rooms with game-like icons under their game are not games themselves.
  auto rooms = ParseCatalogue(
      "1.12 0 8 1 1\n0 -1 0 1 a 0 000 Root\n1 -1 2 1 a 0 000 Group\n2 1 4 1 a 0 001 Chess\n"
      "3 2 5 1 h:1:0 0 0010002 Room\n4 1 5 1 a 0 002 Draughts\n");
  // The room has the same icon as Draughts, yet only Draughts counts as a game: the room sits
  // under the game Chess, while Draughts sits under a group. With an empty installed list, the
  // games get 0 and the room gets 1.
  ASSERT_TRUE(rooms);
  rooms->applyInstalled({});
  EXPECT_EQ(rooms->entries[2]->installed, 0);
  EXPECT_EQ(rooms->entries[3]->installed, 1);
  EXPECT_EQ(rooms->entries[4]->installed, 0);
  EXPECT_TRUE(rooms->isGame(2));
  EXPECT_FALSE(rooms->isGame(3));
  // GameIdOf takes a code and a fallback: "101001" gives 101 and "42" gives 42, while a code with
  // a non-digit, or an empty code, gives the fallback.
  EXPECT_EQ(GameIdOf("101001", 0), 101);
  EXPECT_EQ(GameIdOf("1x1", 0), 0);
  EXPECT_EQ(GameIdOf("", 1), 1);
  EXPECT_EQ(GameIdOf("42", 0), 42);
}

TEST_F(LocalFiles, PublishedVersion) {
  fs::path f = InstallPath("Game\\dat\\G5.dat");
  // A missing file gives nothing, leading blanks and four decimals are read, and "nan" is refused.
  EXPECT_FALSE(ReadPublishedVersion(f));
  put("Game\\dat\\G5.dat", "  1.1205 0\n");
  EXPECT_NEAR(*ReadPublishedVersion(f), 1.1205f, 1e-6);
  put("Game\\dat\\G5.dat", "nan 0\n");
  EXPECT_FALSE(ReadPublishedVersion(f));
}

// Help and room pictures are found by catalogue names: a name that could
// leave the game's folder yields no path at all.
TEST(HouseFiles, CatalogueNamesPassTheFolderCheck) {
  struct Case {
    const char* what;
    const char* game;
    const char* code;
    std::string path;
  } cases[] = {
      {"room file", "Chess", "R2", "Game\\Chess\\House\\R2\\HouseHelp.rtf"},
      {"game file", "Chess", "", "Game\\Chess\\House\\HouseHelp.rtf"},
      {"code climbing out", "Chess", "..", ""},
      {"code with a separator", "Chess", "a/../../etc", ""},
      {"code with a backslash", "Chess", "..\\..\\x", ""},
      {"game climbing out", "..", "R2", ""},
      {"empty game", "", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(HouseFilePath(c.game, c.code, "HouseHelp.rtf"), c.path) << c.what;
}

}  // namespace
}  // namespace zanvo
