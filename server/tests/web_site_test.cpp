/*
 * Checks the avatar bitmap rule and the demo server's published files. One test alters a single
 * field of a valid 24 by 24 bitmap per case and compares ValidAvatarBmp's verdict with the
 * expected one. The other reads the demo catalogue and hall settings back and checks their counts,
 * addresses and ports.
 */
#include <gtest/gtest.h>

#include <functional>

#include "test_support.h"
#include "zanvo/server/demo.h"
#include "zanvo/server/web_site.h"

using namespace zanvo::server;
using zanvo::server::test::MakeAvatarBmp;

// The offsets follow MakeAvatarBmp's layout: 2 file size, 10 pixel offset, 18 width, 22 height, 28
// bits per pixel, 30 compression. A height of -24, stored as its 32-bit two's complement, must
// still pass.
TEST(AvatarBmp, OnlyA24By24TwentyFourBitPictureOfTheRightLengthPasses) {
  auto put32 = [](std::string& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
  struct Case {
    const char* what;
    std::function<void(std::string&)> change;
    bool ok;
  } cases[] = {
      {"valid", [](std::string&) {}, true},
      {"bottom-up or top-down", [&](std::string& b) { put32(b, 22, static_cast<uint32_t>(-24)); }, true},
      {"not BM", [](std::string& b) { b[0] = 'X'; }, false},
      {"23 wide", [&](std::string& b) { put32(b, 18, 23); }, false},
      {"25 high", [&](std::string& b) { put32(b, 22, 25); }, false},
      {"8 bits", [](std::string& b) { b[28] = 8; }, false},
      {"compressed", [&](std::string& b) { put32(b, 30, 1); }, false},
      {"cut short", [](std::string& b) { b.resize(1000); }, false},
      {"longer than 1782", [](std::string& b) { b.push_back(0); }, false},
      {"size field lies", [&](std::string& b) { put32(b, 2, 1700); }, false},
      {"pixels past the end", [&](std::string& b) { put32(b, 10, 200); }, false},
      {"header only", [](std::string& b) { b.resize(20); }, false},
  };
  // Each case starts from a fresh bitmap, so it tests its one change alone; the case name and the
  // reason text label any failed expectation.
  for (const Case& c : cases) {
    std::string b = MakeAvatarBmp();
    c.change(b);
    std::string why;
    EXPECT_EQ(ValidAvatarBmp(b, &why), c.ok) << c.what << ": " << why;
  }
}

TEST(DemoFiles, CatalogueAndSettingsPointAtTheServer) {
  ServerConfig cfg = DemoConfig();
  std::string cat = DemoCatalogue(cfg, "127.0.0.1", 0);
  std::istringstream in(cat);
  std::string version;
  long size;
  int icons, heads, faces;
  in >> version >> size >> icons >> heads >> faces;
  EXPECT_EQ(version, "1.12");
  EXPECT_EQ(icons, 8);
  EXPECT_EQ(heads, 65);
  EXPECT_EQ(faces, 46);
  // One room line per configured room, addressed host:port:room number with
  // the room mode in the fourth code character.
  EXPECT_NE(cat.find(" 127.0.0.1:47088:0 0 0010002 Practice Room 1\n"), std::string::npos) << cat;
  EXPECT_NE(cat.find(" 127.0.0.1:47088:2 0 0011002 Room 1\n"), std::string::npos) << cat;
  EXPECT_NE(cat.find(" 127.0.0.1:47088:4 0 0011002 Tournament Room\n"), std::string::npos) << cat;
  // The hall inserts "Help/" before the 32nd character of a game's address.
  std::string prefix = GamePagePrefix("127.0.0.1", 47080);
  EXPECT_EQ(prefix.size(), 31u);
  EXPECT_NE(cat.find(" " + prefix + "Chess/ 0 001 Chess\n"), std::string::npos);

  std::istringstream g4(DemoHallSettings(cfg, "127.0.0.1"));
  std::vector<std::string> words;
  for (std::string w; g4 >> w;) words.push_back(w);
  // The settings hold six whitespace-separated words; the first two are not checked here.
  ASSERT_EQ(words.size(), 6u);
  EXPECT_EQ(words[2], "47088,127.0.0.1");
  EXPECT_EQ(words[3], "47090,127.0.0.1");
  EXPECT_EQ(words[4], "http://127.0.0.1:47080/zanvo/avatar/");
  EXPECT_EQ(words[5], "47089,127.0.0.1");  // the lobby is not on the hall's default port
}
