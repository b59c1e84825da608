// Fuzz target: every local file parser of the hall that is plain C++. The
// first byte picks the format, the rest is the file: the catalogue (G5.dat),
// the hall settings (G4.dat) and their server words, both installed-games
// forms (G22.dat text, G2.dat binary), the saved login (G1.dat), the skin
// files and their values, a game's Setup.dat, the catalogue's room codes and
// addresses, the chess AI's opening book and the help pages' rich text. What
// was read stays within the formats' bounds.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "engine.h"
#include "zanvo/skin/skin_format.h"
#include "zanvo/ui/game_options_file.h"
#include "zanvo/ui/local_files.h"
#include "zanvo/ui/room_code.h"
#include "zanvo/ui/rtf_reader.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void Catalogue(std::string_view text) {
  auto c = zanvo::ParseCatalogue(text);
  if (!c) return;
  Check(c->entries.size() == c->parents.size());
  Check(c->entries.size() <= static_cast<size_t>(zanvo::kMaxCatalogueEntries) + 1);
  for (size_t i = 0; i < c->entries.size(); ++i) {
    const zanvo::TTree& e = *c->entries[i];
    Check(e.name[sizeof e.name - 1] == 0 && e.address[sizeof e.address - 1] == 0 && e.code[sizeof e.code - 1] == 0);
    Check(c->parents[i] >= -1 && c->parents[i] < static_cast<int>(c->entries.size()));
    // Walking a tree never loops: at most every entry once.
    size_t steps = 0;
    for (const zanvo::TTree* k = e.firstChild; k; k = k->next) Check(++steps <= c->entries.size());
    zanvo::GameIdOf(e.code, -1);
    zanvo::HouseFilePath(e.name, e.code, "HouseHelp.rtf");
  }
}

void Installed(std::string_view text, const uint8_t* data, size_t size, bool binary) {
  zanvo::InstalledList list = binary ? zanvo::ParseInstalledBinary(data, size) : zanvo::ParseInstalledText(text);
  Check(list.games.size() <= static_cast<size_t>(zanvo::kMaxInstalledGames));
  // Whatever was read can be written in both forms and read again.
  std::string again = zanvo::FormatInstalledText(list);
  Check(zanvo::ParseInstalledText(again).games.size() <= list.games.size() + 1);
  std::vector<uint8_t> image = zanvo::FormatInstalledBinary(list);
  Check(image.size() == zanvo::kInstalledBinarySize);
  Check(zanvo::ParseInstalledBinary(image.data(), image.size()).games.size() <= list.games.size());
}

void Settings(std::string_view text) {
  zanvo::HallSettings s = zanvo::ParseHallSettings(text);
  for (const std::string* w : {&s.gameServer, &s.chatServer, &s.lobbyHost}) {
    zanvo::ParseHostPort(*w, zanvo::kDefaultGamePort);
  }
  zanvo::SiteOrigin(s.homePage);
  zanvo::SiteOrigin(text);
}

void Login(const uint8_t* data, size_t size) {
  zanvo::SavedLogin l = zanvo::DecodeSavedLogin(data, size);
  Check(l.user.size() < zanvo::kLoginBlock && l.password.size() < zanvo::kLoginBlock);
  std::vector<uint8_t> image = zanvo::EncodeSavedLogin(l.saved, l.user, true);
  // Never a password on disk, whatever was read.
  if (image.size() >= 3 * zanvo::kLoginBlock)
    for (size_t i = 2 * zanvo::kLoginBlock; i < 3 * zanvo::kLoginBlock; ++i) Check(image[i] == 0);
}

void Skin(std::string_view text) {
  zanvo::skin::IniFile ini;
  std::vector<std::string> problems;
  if (ini.parse(text, &problems)) {
    for (const std::string& k : ini.keys("Colors")) {
      if (auto v = ini.value("Colors", k)) zanvo::skin::ParseColor(*v);
    }
  }
  zanvo::skin::ParseColor(text);
  if (auto f = zanvo::skin::ParseFont(text)) Check(f->pointSize >= 4 && f->pointSize <= 72);
  zanvo::skin::ParseInt(text, -1000, 1000);
}

void GameOptions(std::string_view text) {
  zanvo::GameOptionsFile s = zanvo::ParseGameOptions(text);
  Check(s.readable);
  for (const auto& list : s.lists) {
    Check(list.size() <= 1000);
    for (const std::string& item : list) {
      Check(item.size() <= 254);
      Check(item.find_first_of("\r\n") == std::string::npos);
    }
  }
}

void Room(std::string_view text) {
  std::string word(text);
  zanvo::ui::RoomCode r = zanvo::ui::ParseRoomCode(word);
  Check(r.seats == zanvo::ui::SeatsForLayout(r.layout) && r.seats >= 0 && r.seats <= 6);
  Check(r.mode >= 0 && r.mode <= 9);
  Check(r.gameIdIsNumber || r.gameId == 1);
  std::string host;
  uint16_t port = 0;
  int room = -1;
  if (zanvo::ui::SplitRoomAddress(word, host, port, room)) {
    Check(!host.empty() && host.find(':') == std::string::npos && port >= 1);
    Check(word.compare(0, host.size(), host) == 0);
  }
}

void OpeningBook(std::string_view text) {
  size_t at = 0;
  zanvo::knightmind::BookLines book;
  bool any = zanvo::knightmind::ParseBook(
      [&] { return at < text.size() ? static_cast<unsigned char>(text[at++]) : EOF; }, book);
  Check(any == !book.empty());
  size_t pool = 0;
  for (const auto& line : book) {
    Check(!line.empty());
    pool += (line.size() + 1) * sizeof(uint16_t);
    for (uint16_t m : line) Check(m == 0xFFFF || ((m >> 8) < 64 && (m & 0xFF) < 64));
  }
  Check(pool <= static_cast<size_t>(zanvo::knightmind::kBookPoolBytes));
}

void HelpText(std::string_view text) {
  zanvo::RtfLimits limits;
  limits.maxText = 4096;
  limits.maxDepth = 8;
  size_t kept = 0;
  for (const zanvo::RtfRun& run : zanvo::ReadRtf(text, limits)) {
    kept += run.text.size();
    Check(!run.hasColour || run.colour <= 0xFFFFFF);
  }
  // The bound holds up to the last character, which may take a few bytes.
  Check(kept <= limits.maxText + 4);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t* body = data + 1;
  size_t n = size - 1;
  std::string_view text(reinterpret_cast<const char*>(body), n);
  switch (data[0] % 10) {
    case 0: Catalogue(text); break;
    case 1: Installed(text, body, n, false); break;
    case 2: Installed(text, body, n, true); break;
    case 3: Settings(text); break;
    case 4: Login(body, n); break;
    case 5: Skin(text); break;
    case 6: GameOptions(text); break;
    case 7: Room(text); break;
    case 8: OpeningBook(text); break;
    case 9: HelpText(text); break;
  }
  return 0;
}
