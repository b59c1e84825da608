#pragma once
// The hall's local files under "Game\dat\": saved login (G1), installed
// games (G2/G22), skin number (G3), hall settings words (G4), the catalogue
// with the published version (G5) and the last game started (G6). Plain C++
// so that the parsers run in the sanitizer build; every reader takes the
// file as it is and never reads or writes past its own buffers.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zanvo/platform/file_write.h"

namespace zanvo {

// ---- G1.dat: saved login -----------------------------------------------------
// Three 32-byte blocks: "1 "/"0 " flag text, the user name complemented, the
// password complemented. We never put a password on disk: the third block is
// written as zeros and the password lives in the desktop's secret store.
constexpr size_t kLoginBlock = 32;

struct SavedLogin {
  bool saved = false;    // the flag block parsed to a positive number
  std::string user;      // at most 31 characters
  std::string password;  // only from files written by older halls
};

SavedLogin ReadSavedLogin(const std::filesystem::path& file);
// Writes the flag block alone unless `save` and both texts are non-empty;
// then the flag "1 " and the complemented user name follow, and a zero
// password block. The password itself is not an argument: it never goes here.
bool WriteSavedLogin(const std::filesystem::path& file, bool save, std::string_view user, bool havePassword);
// The raw block image WriteSavedLogin puts on disk (96 or 32 bytes).
std::vector<uint8_t> EncodeSavedLogin(bool save, std::string_view user, bool havePassword);
SavedLogin DecodeSavedLogin(const uint8_t* data, size_t size);

// ---- G22.dat / G2.dat: installed games ---------------------------------------
constexpr int kInstalledSlots = 51;  // the terminator takes one
constexpr int kMaxInstalledGames = kInstalledSlots - 1;
constexpr size_t kInstalledBinarySize = 4612;

struct InstalledGame {
  std::string name;  // at most 63 characters
  float version = 0;
  int32_t size = 0;  // bytes of the game's executable when installed
};

struct InstalledList {
  std::vector<InstalledGame> games;  // without the terminator, at most 50

  const InstalledGame* find(std::string_view name) const;
  // Updates the game's entry or appends it; false when the list is full.
  bool record(std::string_view name, float version, int32_t size);
};

InstalledList ParseInstalledText(std::string_view text);
std::string FormatInstalledText(const InstalledList& list);
InstalledList ParseInstalledBinary(const uint8_t* data, size_t size);
std::vector<uint8_t> FormatInstalledBinary(const InstalledList& list);

// Reads "Game\dat\G22.dat", or "Game\dat\G2.dat" when G22.dat cannot be
// opened (a missing G2.dat is an empty list).
InstalledList LoadInstalledList();
// Writes G22.dat when it can be opened for reading, else G2.dat.
bool SaveInstalledList(const InstalledList& list);

// ---- G3.dat: skin number -----------------------------------------------------
constexpr int kDefaultSkin = 4;
std::optional<int> ReadSkinNumber(const std::filesystem::path& file);
bool WriteSkinNumber(const std::filesystem::path& file, int skin);
// "Skins\Wistler\skin.ini" and the others; empty for a negative number.
std::string SkinFileFor(int skin);

// ---- G4.dat: hall settings ---------------------------------------------------
struct HallSettings {
  std::string homePage;     // word 1
  std::string orderPage;    // word 2
  std::string gameServer;   // word 3: "port,host"
  std::string chatServer;   // word 4: "port,host"
  std::string avatarBase;   // word 5
  std::string lobbyHost;    // word 6 (port 89)
};
HallSettings ParseHallSettings(std::string_view text);
HallSettings ReadHallSettings(const std::filesystem::path& file);

struct HostPort {
  std::string host;
  uint16_t port = 0;
};
// "9000,example.org" -> 9000; the default port when the part before the comma
// is not a port number; a word without a comma is a host name alone.
HostPort ParseHostPort(std::string_view word, uint16_t defaultPort);
constexpr uint16_t kDefaultGamePort = 88;
constexpr uint16_t kDefaultChatPort = 90;
constexpr uint16_t kLobbyPort = 89;

// "http://host:port" of an address, "" when it has none; the version file
// and the packages come from the home page's site.
std::string SiteOrigin(std::string_view url);

// ---- G5.dat: version and catalogue -------------------------------------------
constexpr size_t kVersionFileLimit = 10240;  // the file must be smaller
constexpr int kMaxCatalogueEntries = 99;     // after the root
constexpr int kMaxAssetCount = 1000;         // icons, heads, faces: sanity bound

struct TTree {
  char name[64] = {};
  char address[128] = {};
  int32_t packageSize = 0;
  char code[16] = {};
  int32_t valueA = 0;
  int32_t icon = 0;
  float version = 0;
  uint8_t installed = 0;
  int32_t onlineCount = 0;
  int32_t installedSize = 0;
  TTree* next = nullptr;
  TTree* firstChild = nullptr;
};

// The first three characters of a code as a number; `fallback` when they are
// not one (the catalogue loader uses 0, the tree view 1).
int GameIdOf(const char* code, int fallback);
// icon above 3 and a non-zero game id.
bool IsGameEntry(const TTree& entry);

struct Catalogue {
  float hallVersion = 0;
  float secondNumber = 0;
  int iconCount = 0;
  int headCount = 0;
  int faceCount = 0;
  // entries[0] is the root; entries[k] is the entry with parent number k.
  std::vector<std::unique_ptr<TTree>> entries;
  // Index of each entry's parent entry; -1 at the top level or unlinked.
  std::vector<int> parents;

  TTree* root() const { return entries.empty() ? nullptr : entries.front().get(); }
  // A game entry that is not itself inside a game: rooms under a game may
  // carry game-like icons and codes, but are never installed on their own.
  bool isGame(size_t index) const;
  // Sets `installed` and `installedSize` of every entry from the list.
  void applyInstalled(const InstalledList& list);
};

// Reads the first number only (the login dialog's version check); nullopt
// when the file is missing, too big, or does not start with a number.
std::optional<float> ReadPublishedVersion(const std::filesystem::path& file);
// Parses the whole file; nullopt when the header (version, counts, root
// entry) is incomplete or the text is 10,240 bytes or more.
std::optional<Catalogue> ParseCatalogue(std::string_view text);
std::optional<Catalogue> ReadCatalogue(const std::filesystem::path& file);

// ---- a game's room files ----------------------------------------------------
// "Game\<game>\House\<room code>\<file>", or "Game\<game>\House\<file>"
// for an empty room code. Both names come from the downloaded catalogue:
// empty when either fails IsSafeFolderName, the check the game launch uses.
std::string HouseFilePath(std::string_view game, std::string_view roomCode, std::string_view file);

// ---- G6.dat: last game started -----------------------------------------------
int ReadLastGameId(const std::filesystem::path& file);  // -1 when unreadable
bool WriteLastGameId(const std::filesystem::path& file, int gameId);

// ---- machine marks ("Refuse") ------------------------------------------------
// The machine-wide mark of a suspended login. Kept in our own settings file
// ("zanvo/marks.ini" under $XDG_CONFIG_HOME, else ~/.config; without a home,
// "Game\dat\marks.ini" beside the hall's other settings).
std::filesystem::path MachineMarksFile();
int ReadMachineMark(std::string_view name);  // 0 when missing
bool WriteMachineMark(std::string_view name, int value);

// ---- helpers ------------------------------------------------------------------
// The whole file, at most `limit` bytes; nullopt when it cannot be opened.
std::optional<std::string> ReadFileText(const std::filesystem::path& file, size_t limit = 1 << 20);
// Every file here is written with WriteFileAtomic (crash-safe replacement).

}  // namespace zanvo
