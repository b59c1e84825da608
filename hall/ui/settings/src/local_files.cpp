/*
 * Reads and writes the hall's small data files: the saved login, the installed-games list (text,
 * or complemented binary), the skin number, server settings, the catalogue, the last game and a
 * per-user marks file. Each format has a parse or decode function over bytes, plus a read or load
 * wrapper that takes a bounded prefix through ReadFileText. Writers build the whole content and
 * pass it to WriteFileAtomic. The catalogue owns its TTree entries through unique_ptr in entries
 * and links them into a sibling and child tree; parents holds each entry's parent index, or -1.
 */
#include "zanvo/ui/local_files.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>
#include <vector>

#include "scanner.h"
#include "zanvo/platform/paths.h"

namespace zanvo {
namespace fs = std::filesystem;
using detail::Scanner;

namespace {

// strtol over a NUL-terminated prefix: blanks, sign, digits.
long LeadingNumber(const char* p, size_t size) {
  // Example: "  -42x" gives -42, and no digits give 0. The value stops growing at 100000000, so a
  // long run of digits cannot overflow, though every digit is still consumed.
  size_t i = 0;
  while (i < size && (p[i] == ' ' || p[i] == '\t' || p[i] == '\n' || p[i] == '\r')) ++i;
  bool negative = false;
  if (i < size && (p[i] == '+' || p[i] == '-')) negative = p[i++] == '-';
  long v = 0;
  bool any = false;
  while (i < size && p[i] >= '0' && p[i] <= '9') {
    if (v < 100'000'000L) v = v * 10 + (p[i] - '0');
    ++i;
    any = true;
  }
  if (!any) return 0;
  return negative ? -v : v;
}

// Fixed notation with six decimals: 1.5f gives "1.500000" and -1 gives "-1.000000"; a conversion
// error gives "0.000000".
std::string FormatFixed6(float v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
  if (r.ec != std::errc()) return "0.000000";
  return std::string(buf, r.ptr);
}

// CR, LF and NUL are dropped wherever they appear before the length cap: "a\nb" with a cap of 1
// gives "a".
std::string CleanName(std::string_view name, size_t maxLen) {
  std::string out;
  for (char c : name) {
    if (c == '\n' || c == '\r' || c == '\0') continue;
    if (out.size() >= maxLen) break;
    out.push_back(c);
  }
  return out;
}

// Truncates to cap - 1 bytes and always terminates, so cap must be at least 1.
void CopyField(char* dst, size_t cap, std::string_view src) {
  size_t n = std::min(src.size(), cap - 1);
  std::memcpy(dst, src.data(), n);
  dst[n] = 0;
}

// False for an empty string.
bool IsAsciiDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// ---- helpers -------------------------------------------------------------------

std::optional<std::string> ReadFileText(const fs::path& file, size_t limit) {
  // Reads at most limit bytes. A longer file gives only its first limit bytes, so callers compare
  // the size with the limit to detect a cut file. The buffer is allocated at full size up front.
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string data(limit, '\0');
  in.read(data.data(), static_cast<std::streamsize>(limit));
  data.resize(static_cast<size_t>(in.gcount()));
  return data;
}

// ---- a game's room files -------------------------------------------------------

std::string HouseFilePath(std::string_view game, std::string_view roomCode, std::string_view file) {
  // Empty when the game name, or a non-empty room code, fails IsSafeFolderName. Example: game
  // "abc" with no room code gives "Game\abc\House\" plus the file name.
  if (!IsSafeFolderName(game) || (!roomCode.empty() && !IsSafeFolderName(roomCode))) return {};
  std::string path = "Game\\" + std::string(game) + "\\House\\";
  if (!roomCode.empty()) path += std::string(roomCode) + "\\";
  return path + std::string(file);
}

// ---- G1.dat ------------------------------------------------------------------------

std::vector<uint8_t> EncodeSavedLogin(bool save, std::string_view user, bool havePassword) {
  // The first block holds the flag "0 " or "1 ", which DecodeSavedLogin reads with LeadingNumber.
  // A saved login adds the complemented name block and a zeroed password block.
  std::vector<uint8_t> out(kLoginBlock, 0);
  out[0] = '0';
  out[1] = ' ';
  if (!save || user.empty() || !havePassword) return out;
  out[0] = '1';
  out.resize(3 * kLoginBlock, 0);
  // The name block is complemented whole, so its terminator reads back as 0.
  std::string name = CleanName(user, kLoginBlock - 1);
  // The name is at most kLoginBlock - 1 bytes, so at least one 0 is complemented to 0xFF and
  // decodes back to the terminator.
  for (size_t i = 0; i < kLoginBlock; ++i) {
    uint8_t c = i < name.size() ? static_cast<uint8_t>(name[i]) : 0;
    out[kLoginBlock + i] = static_cast<uint8_t>(~c);
  }
  // The password block stays zero: the secret store keeps the password.
  return out;
}

// The flag must parse to a positive number. A block is empty when the data is too short or its
// first byte is 0, as in the zeroed password block; at most kLoginBlock - 1 characters are read.
SavedLogin DecodeSavedLogin(const uint8_t* data, size_t size) {
  SavedLogin s;
  if (size < kLoginBlock) return s;
  if (LeadingNumber(reinterpret_cast<const char*>(data), kLoginBlock) <= 0) return s;
  s.saved = true;
  auto block = [&](size_t offset) {
    std::string text;
    if (size < offset + kLoginBlock || data[offset] == 0) return text;  // absent or zeroed
    for (size_t i = 0; i < kLoginBlock - 1; ++i) {
      char c = static_cast<char>(static_cast<uint8_t>(~data[offset + i]));
      if (c == 0) break;
      text.push_back(c);
    }
    return text;
  };
  s.user = block(kLoginBlock);
  s.password = block(2 * kLoginBlock);
  return s;
}

SavedLogin ReadSavedLogin(const fs::path& file) {
  // Nothing past the three blocks is read.
  auto text = ReadFileText(file, 3 * kLoginBlock);
  if (!text) return {};
  return DecodeSavedLogin(reinterpret_cast<const uint8_t*>(text->data()), text->size());
}

bool WriteSavedLogin(const fs::path& file, bool save, std::string_view user, bool havePassword) {
  auto bytes = EncodeSavedLogin(save, user, havePassword);
  return WriteFileAtomic(file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// ---- installed games ----------------------------------------------------------

const InstalledGame* InstalledList::find(std::string_view name) const {
  // Linear search; the first entry with that name wins.
  for (const auto& g : games)
    if (g.name == name) return &g;
  return nullptr;
}

// The name is cleaned to 61 characters before it is compared, so updates match the stored form. A
// new name is refused once kMaxInstalledGames entries exist.
bool InstalledList::record(std::string_view name, float version, int32_t size) {
  std::string clean = CleanName(name, 61);
  for (auto& g : games) {
    if (g.name == clean) {
      g.version = version;
      g.size = size;
      return true;
    }
  }
  if (games.size() >= static_cast<size_t>(kMaxInstalledGames)) return false;
  games.push_back({clean, version, size});
  return true;
}

// The count includes the END line, and at most kInstalledSlots lines are read. Reading stops at
// the first malformed line or at version -1, the END marker FormatInstalledText writes; games past
// kMaxInstalledGames are dropped.
InstalledList ParseInstalledText(std::string_view text) {
  InstalledList list;
  Scanner sc(text);
  int32_t count = 0;
  if (!sc.readInt(count) || count <= 0) return list;
  int n = std::min(count, kInstalledSlots);
  for (int i = 0; i < n; ++i) {
    InstalledGame g;
    if (!sc.readFloat(g.version) || !sc.readInt(g.size)) break;
    g.name = sc.restOfLine(62);
    if (g.version == -1.0f) break;
    if (list.games.size() < static_cast<size_t>(kMaxInstalledGames)) list.games.push_back(std::move(g));
  }
  return list;
}

std::string FormatInstalledText(const InstalledList& list) {
  // One more than the games, because the END line is counted too.
  std::string out = std::to_string(list.games.size() + 1) + "\n";
  for (const auto& g : list.games)
    out += FormatFixed6(g.version) + " " + std::to_string(g.size) + " " + CleanName(g.name, 61) + "\n";
  out += FormatFixed6(-1.0f) + " 0 END\n";
  return out;
}

namespace {
// Version (4 bytes), size (4) and name (64).
constexpr size_t kBinarySlot = 72;
constexpr size_t kBinarySlots = (kInstalledBinarySize - 4) / kBinarySlot;  // 64
}  // namespace

// The whole prefix is complemented first. A count sits at offset 0 and slots of 72 bytes follow
// from offset 4, so slot 2 starts at 148. A negative count reads nothing, and a negative version,
// as the END slot has, ends the list.
InstalledList ParseInstalledBinary(const uint8_t* data, size_t size) {
  InstalledList list;
  size = std::min(size, kInstalledBinarySize);
  if (size < 4) return list;
  std::vector<uint8_t> plain(data, data + size);
  for (auto& b : plain) b = static_cast<uint8_t>(~b);
  int32_t count = 0;
  std::memcpy(&count, plain.data(), 4);
  int n = std::min<int>(count, kInstalledSlots);
  for (int i = 0; i < n; ++i) {
    size_t off = 4 + static_cast<size_t>(i) * kBinarySlot;
    if (off + kBinarySlot > plain.size()) break;
    InstalledGame g;
    std::memcpy(&g.version, &plain[off], 4);
    std::memcpy(&g.size, &plain[off + 4], 4);
    char name[64];
    std::memcpy(name, &plain[off + 8], 64);
    name[63] = 0;
    g.name = CleanName(std::string_view(name, std::strlen(name)), 63);
    if (g.version < 0) break;
    if (list.games.size() < static_cast<size_t>(kMaxInstalledGames)) list.games.push_back(std::move(g));
  }
  return list;
}

// Starts zeroed and is complemented last, so unused slots and name padding read back as zeros. A
// name of at most 63 bytes leaves its 64th byte 0 as the terminator.
std::vector<uint8_t> FormatInstalledBinary(const InstalledList& list) {
  std::vector<uint8_t> out(kInstalledBinarySize, 0);
  size_t games = std::min(list.games.size(), static_cast<size_t>(kMaxInstalledGames));
  int32_t count = static_cast<int32_t>(games + 1);
  std::memcpy(out.data(), &count, 4);
  auto put = [&](size_t slot, float version, int32_t size, std::string_view name) {
    size_t off = 4 + slot * kBinarySlot;
    std::memcpy(&out[off], &version, 4);
    std::memcpy(&out[off + 4], &size, 4);
    std::string clean = CleanName(name, 63);
    std::memcpy(&out[off + 8], clean.data(), clean.size());
  };
  for (size_t i = 0; i < games; ++i) put(i, list.games[i].version, list.games[i].size, list.games[i].name);
  put(games, -1.0f, 0, "END");
  static_assert(kBinarySlots >= kInstalledSlots);
  for (auto& b : out) b = static_cast<uint8_t>(~b);
  return out;
}

InstalledList LoadInstalledList() {
  // The text file is used whenever it can be opened; the binary file only otherwise.
  if (auto text = ReadFileText(InstallPath("Game\\dat\\G22.dat"))) return ParseInstalledText(*text);
  auto bin = ReadFileText(InstallPath("Game\\dat\\G2.dat"), kInstalledBinarySize);
  if (!bin) return {};
  return ParseInstalledBinary(reinterpret_cast<const uint8_t*>(bin->data()), bin->size());
}

bool SaveInstalledList(const InstalledList& list) {
  fs::path text = InstallPath("Game\\dat\\G22.dat");
  // Writes the text format when that file exists, and the binary format otherwise.
  if (std::ifstream(text)) return WriteFileAtomic(text, FormatInstalledText(list));
  auto bytes = FormatInstalledBinary(list);
  return WriteFileAtomic(InstallPath("Game\\dat\\G2.dat"),
                         std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// ---- G3.dat ------------------------------------------------------------------------

std::optional<int> ReadSkinNumber(const fs::path& file) {
  // The first integer in the first 256 bytes.
  auto text = ReadFileText(file, 256);
  if (!text) return std::nullopt;
  Scanner sc(*text);
  int32_t v = 0;
  if (!sc.readInt(v)) return std::nullopt;
  return v;
}

bool WriteSkinNumber(const fs::path& file, int skin) { return WriteFileAtomic(file, std::to_string(skin)); }

// Negative numbers give an empty path, and larger ones wrap modulo 6: 7 gives WinXPBlue.
std::string SkinFileFor(int skin) {
  static const char* const kSkins[6] = {"ExOS", "WinXPBlue", "WinXPGreen", "WinXPSteel", "Wistler", "Modern"};
  if (skin < 0) return {};
  return std::string("Skins\\") + kSkins[skin % 6] + "\\skin.ini";
}

// ---- G4.dat ------------------------------------------------------------------------

HallSettings ParseHallSettings(std::string_view text) {
  // Six words in fixed order, each up to 1023 characters. The first missing word leaves it and all
  // later fields empty.
  HallSettings s;
  std::string* words[6] = {&s.homePage, &s.orderPage, &s.gameServer, &s.chatServer, &s.avatarBase, &s.lobbyHost};
  Scanner sc(text);
  for (auto* w : words)
    if (!sc.readWord(*w, 1023)) break;
  return s;
}

HallSettings ReadHallSettings(const fs::path& file) {
  auto text = ReadFileText(file, 64 * 1024);
  return text ? ParseHallSettings(*text) : HallSettings{};
}

// "port,host": "8000,h" gives port 8000 and host "h". With no comma, the whole word is the host. A
// port that is not 1 to 65535 keeps the default but still takes the host, so "0,h" gives the
// default port.
HostPort ParseHostPort(std::string_view word, uint16_t defaultPort) {
  HostPort hp;
  hp.port = defaultPort;
  size_t comma = word.find(',');
  if (comma == std::string_view::npos) {
    hp.host = std::string(word);
    return hp;
  }
  std::string_view port = word.substr(0, comma);
  if (IsAsciiDigits(port) && port.size() <= 5) {
    long v = std::strtol(std::string(port).c_str(), nullptr, 10);
    if (v > 0 && v <= 65535) hp.port = static_cast<uint16_t>(v);
  }
  hp.host = std::string(word.substr(comma + 1));
  return hp;
}

std::string SiteOrigin(std::string_view url) {
  size_t scheme = url.find("://");
  if (scheme == std::string_view::npos || scheme == 0) return {};
  size_t hostStart = scheme + 3;
  size_t end = url.find_first_of("/?#", hostStart);
  if (end == std::string_view::npos) end = url.size();
  if (end == hostStart) return {};
  return std::string(url.substr(0, end));
}

// ---- G5.dat ------------------------------------------------------------------------

int GameIdOf(const char* code, int fallback) {
  // Only up to three leading characters, all digits: "012x" gives 12, while "1a" or an empty code
  // gives fallback.
  size_t n = strnlen(code, 3);
  if (n == 0) return fallback;
  for (size_t i = 0; i < n; ++i)
    if (code[i] < '0' || code[i] > '9') return fallback;
  return std::atoi(std::string(code, n).c_str());
}

bool IsGameEntry(const TTree& entry) { return entry.icon > 3 && GameIdOf(entry.code, 0) != 0; }

namespace {

// One entry from the scanner; false when a field is missing or malformed.
bool ReadEntry(Scanner& sc, TTree& e, int32_t& parent) {
  // Fields in order: valueA, parent, icon, version, address, package size and code; the name is
  // the rest of the line, up to 62 characters.
  std::string address, code;
  if (!sc.readInt(e.valueA) || !sc.readInt(parent) || !sc.readInt(e.icon) || !sc.readFloat(e.version) ||
      !sc.readWord(address, sizeof e.address - 1) || !sc.readInt(e.packageSize) ||
      !sc.readWord(code, sizeof e.code - 1))
    return false;
  CopyField(e.address, sizeof e.address, address);
  CopyField(e.code, sizeof e.code, code);
  CopyField(e.name, sizeof e.name, sc.restOfLine(62));
  return true;
}

// Walks to the end of the sibling chain, so each append costs the chain's length.
void AppendSibling(TTree* first, TTree* e) {
  while (first->next) first = first->next;
  first->next = e;
}

void AppendChild(TTree* parent, TTree* e) {
  if (!parent->firstChild) {
    parent->firstChild = e;
    return;
  }
  AppendSibling(parent->firstChild, e);
}

// Clamped to 0 through kMaxAssetCount.
int ClampCount(int32_t v) { return std::clamp<int32_t>(v, 0, kMaxAssetCount); }

}  // namespace

// A game entry whose parent is not a game entry; an entry with parent -1 qualifies when it is a
// game.
bool Catalogue::isGame(size_t index) const {
  if (index >= entries.size() || !IsGameEntry(*entries[index])) return false;
  int parent = index < parents.size() ? parents[index] : -1;
  return parent < 0 || !IsGameEntry(*entries[static_cast<size_t>(parent)]);
}

// Entries that are not games are always marked installed. A game counts as installed when a listed
// name matches and the versions differ by less than 0.005, which absorbs float rounding between
// the two files.
void Catalogue::applyInstalled(const InstalledList& list) {
  for (size_t i = 0; i < entries.size(); ++i) {
    auto& e = entries[i];
    e->installedSize = 0;
    if (!isGame(i)) {
      e->installed = 1;
      continue;
    }
    e->installed = 0;
    for (const auto& g : list.games) {
      if (g.name == e->name && std::fabs(static_cast<double>(g.version) - static_cast<double>(e->version)) < 0.005) {
        e->installed = 1;
        e->installedSize = g.size;
        break;
      }
    }
  }
}

std::optional<Catalogue> ParseCatalogue(std::string_view text) {
  // Uses the same limit as the version-file download, which rejects a file that reaches it.
  if (text.size() >= kVersionFileLimit) return std::nullopt;
  Scanner sc(text);
  Catalogue c;
  int32_t icons = 0, heads = 0, faces = 0;
  if (!sc.readFloat(c.hallVersion) || !sc.readFloat(c.secondNumber) || !sc.readInt(icons) || !sc.readInt(heads) ||
      !sc.readInt(faces))
    return std::nullopt;
  c.iconCount = ClampCount(icons);
  c.headCount = ClampCount(heads);
  c.faceCount = ClampCount(faces);

  // The root's parent field is read and ignored; a malformed root fails the whole parse.
  auto root = std::make_unique<TTree>();
  int32_t unused = 0;
  if (!ReadEntry(sc, *root, unused)) return std::nullopt;
  c.entries.push_back(std::move(root));
  c.parents.push_back(-1);

  // Checked before each push, so the catalogue holds at most kMaxCatalogueEntries entries plus the
  // root. A malformed entry ends the loop and keeps what was read.
  while (static_cast<int>(c.entries.size()) <= kMaxCatalogueEntries && !sc.atEnd()) {
    auto e = std::make_unique<TTree>();
    int32_t parent = 0;
    if (!ReadEntry(sc, *e, parent)) break;
    TTree* raw = e.get();
    int number = static_cast<int>(c.entries.size());  // this entry's own number
    c.entries.push_back(std::move(e));
    // Only earlier entries can be parents, so an entry can never be its own or a later entry's
    // child. A negative parent puts the entry in the root's sibling chain.
    c.parents.push_back(parent >= 0 && parent < number ? parent : -1);
    if (parent < 0)
      AppendSibling(c.root(), raw);
    else if (parent < number)
      AppendChild(c.entries[static_cast<size_t>(parent)].get(), raw);
    // A parent that names no earlier entry links nowhere: the entry keeps its
    // number but stays out of the tree.
  }
  return c;
}

std::optional<Catalogue> ReadCatalogue(const fs::path& file) {
  auto text = ReadFileText(file, kVersionFileLimit);
  // A file that filled the buffer may have been cut, so it is refused.
  if (!text || text->size() >= kVersionFileLimit) return std::nullopt;
  return ParseCatalogue(*text);
}

// Only the first number of the catalogue is read.
std::optional<float> ReadPublishedVersion(const fs::path& file) {
  auto text = ReadFileText(file, kVersionFileLimit);
  if (!text || text->size() >= kVersionFileLimit) return std::nullopt;
  Scanner sc(*text);
  float v = 0;
  if (!sc.readFloat(v)) return std::nullopt;
  return v;
}

// ---- G6.dat ------------------------------------------------------------------------

int ReadLastGameId(const fs::path& file) {
  // -1 when the file is missing or does not start with an integer.
  auto text = ReadFileText(file, 256);
  if (!text) return -1;
  Scanner sc(*text);
  int32_t v = 0;
  return sc.readInt(v) ? v : -1;
}

bool WriteLastGameId(const fs::path& file, int gameId) { return WriteFileAtomic(file, std::to_string(gameId)); }

// ---- machine marks -----------------------------------------------------------------

fs::path MachineMarksFile() {
  // Only absolute folders count: a relative one would move with the working
  // folder. Without a home the mark stays in the installation, never in a
  // shared folder where another user could plant or remove it.
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/') return fs::path(x) / "zanvo" / "marks.ini";
  if (const char* h = std::getenv("HOME"); h && *h == '/') return fs::path(h) / ".config" / "zanvo" / "marks.ini";
  return InstallPath("Game\\dat\\marks.ini");
}

namespace {

// The lines of the marks file, without their line ends.
std::vector<std::string_view> MarkLines(std::string_view t) {
  // A final newline adds no empty line; "a=1\nb=2\n" gives two lines. A CR before LF stays in the
  // line.
  std::vector<std::string_view> lines;
  size_t pos = 0;
  while (pos < t.size()) {
    size_t end = t.find('\n', pos);
    if (end == std::string_view::npos) end = t.size();
    lines.push_back(t.substr(pos, end - pos));
    pos = end + 1;
  }
  return lines;
}

// True when the line is "name=...".
bool IsMarkOf(std::string_view line, std::string_view name) {
  // The name is everything before the first '='.
  size_t eq = line.find('=');
  return eq != std::string_view::npos && line.substr(0, eq) == name;
}

}  // namespace

// The first matching line wins; its value is read by LeadingNumber, and 0 means absent or not
// numeric.
int ReadMachineMark(std::string_view name) {
  auto text = ReadFileText(MachineMarksFile(), 64 * 1024);
  if (!text) return 0;
  for (std::string_view line : MarkLines(*text)) {
    if (!IsMarkOf(line, name)) continue;
    std::string_view value = line.substr(name.size() + 1);
    return static_cast<int>(LeadingNumber(value.data(), value.size()));
  }
  return 0;
}

// Rewrites the whole file: other non-empty lines are kept in order, every line for this name is
// dropped, and the new value goes at the end.
bool WriteMachineMark(std::string_view name, int value) {
  std::string out;
  if (auto text = ReadFileText(MachineMarksFile(), 64 * 1024)) {
    for (std::string_view line : MarkLines(*text))
      if (!line.empty() && !IsMarkOf(line, name)) out.append(line).push_back('\n');
  }
  out.append(name).append("=").append(std::to_string(value)).push_back('\n');
  return WriteFileAtomic(MachineMarksFile(), out);
}

}  // namespace zanvo
