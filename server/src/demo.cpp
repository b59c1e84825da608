/*
 * Prepares a demo under a given folder. It writes a default configuration once and then reads it
 * back, so every later step follows the file on disk. PrepareDemo runs the steps in order: demo
 * accounts, a kept vendor key pair, signing the served programs, web pages, and the hall's
 * settings files. DemoConfig, GamePagePrefix, DemoCatalogue and DemoHallSettings turn the loaded
 * ServerConfig into text. Files a user may edit are written only when missing, while derived ones
 * are rewritten at every start.
 */
#include "zanvo/server/demo.h"

#include <fstream>
#include <sstream>
#include <vector>

#include "zanvo/server/account_store.h"
#include "zanvo/server/log.h"
#include "zanvo/server/web_site.h"
#include "zanvo/ui/signature.h"

namespace zanvo::server {

namespace {

// Asset counts of the hall's installation: game icons, built-in avatars, faces.
constexpr int kGameIcons = 8;
constexpr int kBuiltinAvatars = 65;
constexpr int kFaces = 46;

// Folder creation errors are ignored, so a failure there shows up as the stream failing. Binary
// mode writes the text byte for byte, and an existing file is overwritten.
bool WriteFile(const std::filesystem::path& file, const std::string& text, std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  std::ofstream out(file, std::ios::binary);
  out << text;
  if (!out) {
    error = "cannot write " + file.string();
    return false;
  }
  return true;
}

// A file already present is kept, so hand edits survive restarts. If the existence check itself
// fails, the file counts as missing and is written.
bool WriteIfMissing(const std::filesystem::path& file, const std::string& text, std::string& error) {
  std::error_code ec;
  if (std::filesystem::exists(file, ec)) return true;
  return WriteFile(file, text, error);
}

std::string SimplePage(const std::string& title, const std::string& body) {
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title + "</title></head><body><h1>" + title +
         "</h1>" + body + "</body></html>\n";
}

std::string Base(const std::string& host, uint16_t port) { return "http://" + host + ":" + std::to_string(port) + "/"; }

// The demo vendor's key pair: the secret half stays in DIR/vendor, outside
// the hall's folder; made once and kept, so earlier signatures stay valid.
bool DemoVendorKeys(const std::filesystem::path& dir, PublicKey& pub, SecretKey& sec, std::string& error) {
  std::filesystem::path secretFile = dir / "vendor" / "secret.key";
  std::filesystem::path publicFile = dir / "vendor" / "public.key";
  std::error_code ec;
  // A new pair is made only when the secret file is absent. If the secret exists but either file
  // cannot be read, the call fails rather than replacing keys that earlier signatures depend on.
  if (std::filesystem::exists(secretFile, ec)) {
    auto s = ReadSecretKeyFile(secretFile);
    auto p = ReadPublicKeyFile(publicFile);
    if (!s || !p) {
      error = "the demo's vendor keys in " + (dir / "vendor").string() + " are unreadable";
      return false;
    }
    sec = *s;
    pub = *p;
    return true;
  }
  std::filesystem::create_directories(dir / "vendor", ec);
  std::filesystem::permissions(dir / "vendor", std::filesystem::perms::owner_all, ec);
  if (!MakeKeyPair(pub, sec) || !WriteSecretKeyFile(secretFile, sec) || !WritePublicKeyFile(publicFile, pub)) {
    error = "cannot make the demo's vendor keys in " + (dir / "vendor").string();
    return false;
  }
  return true;
}

// Signs every program the site serves (game packages and the hall): each
// gets its ".sig" beside it, made again at every start.
bool SignPublishedPrograms(const std::filesystem::path& site, const SecretKey& sec, std::string& error) {
  std::vector<std::filesystem::path> programs;
  std::error_code ec;
  // Without the download folder the loop ends at once, leaving only the hall program if it exists.
  // The extension test is case-sensitive.
  for (const auto& e : std::filesystem::directory_iterator(site / "Zanvo" / "download", ec))
    if (e.is_regular_file() && e.path().extension() == ".exe") programs.push_back(e.path());
  if (std::filesystem::is_regular_file(site / "Zanvo" / "Zanvo1.exe", ec)) programs.push_back(site / "Zanvo" / "Zanvo1.exe");
  for (const auto& p : programs) {
    if (!WriteSignatureFile(p, sec)) {
      error = "cannot sign " + p.string();
      return false;
    }
    LogLine("demo: signed %s", p.c_str());
  }
  return true;
}

}  // namespace

// All five rooms are two-seat rooms of game 1: two of mode 0, two of mode 1, and a tournament room
// copied from a mode 1 room with the hours 12, 16, 20 and 22. Their order sets each room's index
// in the catalogue.
ServerConfig DemoConfig() {
  ServerConfig cfg;
  cfg.bind = "127.0.0.1";
  cfg.gamePort = 47088;
  cfg.lobbyPort = 47089;
  cfg.chatPort = 47090;
  cfg.httpPort = 47080;
  cfg.database = "zanvo.db";
  cfg.site = "site";
  RoomConfig practice;
  practice.gameId = 1;
  practice.seats = 2;
  practice.mode = 0;
  practice.chessRules = true;
  RoomConfig plain = practice;
  plain.mode = 1;
  RoomConfig tournament = plain;
  tournament.tournament = true;
  tournament.hours = {12, 16, 20, 22};
  cfg.rooms = {practice, practice, plain, plain, tournament};
  return cfg;
}

std::string GamePagePrefix(const std::string& host, uint16_t httpPort) {
  std::string base = Base(host, httpPort);
  int need = 31 - static_cast<int>(base.size());
  if (need == 8) return base + "zanvo/g/";
  if (need >= 2) return base + std::string(static_cast<size_t>(need - 1), 'g') + "/";
  return base;
}

std::string DemoCatalogue(const ServerConfig& cfg, const std::string& host, long hallExeSize) {
  std::ostringstream o;
  std::string home = Base(host, cfg.httpPort) + "index.html";
  std::string game = GamePagePrefix(host, cfg.httpPort) + "Chess/";
  o << kHallVersion << "\n" << hallExeSize << "\n" << kGameIcons << "\n" << kBuiltinAvatars << "\n" << kFaces << "\n";
  // value A, parent, icon, version, address, package size, code, name
  o << "0 -1 0 1.00 " << home << " 0 000 Zanvo\n";
  o << "1 -1 2 1.00 " << home << " 0 000 Board Games\n";
  long package = 0;
  std::error_code ec;
  auto pkg = cfg.site / "Zanvo" / "download" / "Chess.exe";
  if (std::filesystem::exists(pkg, ec)) package = static_cast<long>(std::filesystem::file_size(pkg, ec));
  o << "2 1 4 1.00 " << game << " " << package << " 001 Chess\n";
  int practice = 0, plain = 0;
  // Rooms of other games are skipped, but i still counts them. This keeps each listed room's id (3
  // + i) and address suffix (:i) equal to its index in cfg.rooms.
  for (size_t i = 0; i < cfg.rooms.size(); ++i) {
    const RoomConfig& r = cfg.rooms[i];
    if (r.gameId != 1) continue;
    // Code: game id, room mode, variant 00, layout (2 for two seats).
    int layout = r.seats <= 1 ? 1 : r.seats == 2 ? 2 : r.seats == 3 ? 4 : r.seats == 4 ? 5 : r.seats == 5 ? 7 : 8;
    // Practice and plain rooms are numbered separately in list order. The demo rooms come out as
    // Practice Room 1 and 2, Room 1 and 2, and Tournament Room.
    std::string name = r.tournament ? "Tournament Room"
                       : r.mode == 0 ? "Practice Room " + std::to_string(++practice)
                                     : "Room " + std::to_string(++plain);
    // A room of a cluster is listed at the address of the node serving it.
    std::string roomHost = host;
    uint16_t roomPort = cfg.gamePort;
    // A room whose node matches no configured node keeps the given host and the game port. If
    // names repeat, the last match wins.
    for (const NodeAddress& n : cfg.gameNodes)
      if (!r.node.empty() && n.name == r.node) {
        roomHost = n.host;
        roomPort = n.port;
      }
    o << (3 + i) << " 2 " << (r.tournament ? 6 : 5) << " " << (r.premium ? "0.00" : "1.00") << " " << roomHost << ":"
      << roomPort << ":" << i << " 0 001" << r.mode << "00" << layout << " " << name << "\n";
  }
  return o.str();
}

// Produces six lines: home page, order page, game port with host, chat port with host, avatar
// folder address, and the lobby entry. With the demo configuration the last line is
// 47089,127.0.0.1.
std::string DemoHallSettings(const ServerConfig& cfg, const std::string& host) {
  std::string base = Base(host, cfg.httpPort);
  std::ostringstream o;
  o << base << "index.html\n"
    << base << "order.html\n"
    << cfg.gamePort << "," << host << "\n"
    << cfg.chatPort << "," << host << "\n"
    << base << kAvatarFolder << "/\n";
  // The hall's lobby port is 89 unless the word carries a "port," prefix.
  if (cfg.lobbyPort != 89) o << cfg.lobbyPort << ",";
  o << host << "\n";
  return o.str();
}

bool PrepareDemo(const std::filesystem::path& dir, std::filesystem::path& configFile, std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    error = "cannot create " + dir.string() + ": " + ec.message();
    return false;
  }
  configFile = dir / kDemoConfigName;
  // The default is written only once and then loaded, so a user's edits to the file, not
  // DemoConfig(), drive the rest.
  if (!WriteIfMissing(configFile, FormatConfig(DemoConfig()), error)) return false;
  ServerConfig cfg;
  if (!LoadConfig(configFile, cfg, error)) return false;
  const std::string host = cfg.bind == "0.0.0.0" ? "127.0.0.1" : cfg.bind;

  // Accounts.
  std::unique_ptr<AccountStore> store = AccountStore::Open(cfg.database, cfg.pwhash, error);
  if (!store) return false;
  struct Demo {
    const char *user, *password, *nick;
    int icon;
    bool vip;
  } accounts[] = {{"player1", "secret1", "Alice", 1, true},
                  {"player2", "secret2", "Bob", 2, false},
                  {"player3", "secret3", "Carol", 3, false}};
  // NameTaken is accepted so reruns succeed. fresh records whether this run made any account.
  bool fresh = false;
  for (const Demo& d : accounts) {
    CreateResult r = store->Create(d.user, d.password, d.nick, d.icon, 0, d.vip);
    if (r == CreateResult::Created) fresh = true;
    else if (r != CreateResult::NameTaken) {
      error = std::string("cannot create the demo account ") + d.user;
      return false;
    }
  }
  // Friendship is added both ways, and only on a run that created an account, so restarts do not
  // add it again.
  if (fresh) {
    auto a = store->FindByUser("player1");
    auto b = store->FindByUser("player2");
    if (a && b) {
      store->AddFriend(a->id, b->id);
      store->AddFriend(b->id, a->id);
    }
  }

  // Web site.
  std::filesystem::create_directories(cfg.site / kAvatarFolder, ec);
  std::filesystem::create_directories(cfg.site / "Zanvo" / "download", ec);
  PublicKey vendorKey{};
  SecretKey vendorSecret{};
  if (!DemoVendorKeys(dir, vendorKey, vendorSecret, error)) return false;
  bool signedAll = SignPublishedPrograms(cfg.site, vendorSecret, error);
  // The secret is cleared right after signing, before the failure check, so it is wiped on both
  // paths.
  vendorSecret.fill(0);
  if (!signedAll) return false;
  long hallSize = 0;
  auto hallExe = cfg.site / "Zanvo" / "Zanvo1.exe";
  if (std::filesystem::exists(hallExe, ec)) hallSize = static_cast<long>(std::filesystem::file_size(hallExe, ec));
  std::string catalogue = DemoCatalogue(cfg, host, hallSize);
  std::string gamePages = GamePagePrefix(host, cfg.httpPort);
  // This is the part of the game prefix after the base (zanvo/g/ in the demo). Using it places the
  // pages below at the paths the catalogue's game addresses point to.
  std::string prefixPath = gamePages.substr(Base(host, cfg.httpPort).size());
  // The catalogue is rewritten each start, while the pages are written only when missing. The
  // chain stops at the first failed write, leaving its error.
  if (!WriteFile(cfg.site / "zanvo" / "G15.dat", catalogue, error) ||
      !WriteIfMissing(cfg.site / "index.html",
                      SimplePage("Zanvo", "<p>Welcome to the Zanvo demo hall. Log in as player1, player2 or "
                                          "player3 and pick a room of the Chess game.</p>"),
                      error) ||
      !WriteIfMissing(cfg.site / "order.html",
                      SimplePage("Premium account", "<p>Premium accounts may talk in the room chat and upload "
                                                    "their own avatar picture.</p>"),
                      error) ||
      !WriteIfMissing(cfg.site / prefixPath / "Chess" / "index.html",
                      SimplePage("Chess", "<p>Player rank of the Chess game.</p>"), error) ||
      !WriteIfMissing(cfg.site / prefixPath / "Help" / "Chess" / "index.html",
                      SimplePage("How to play Chess", "<p>Take a seat, press Play Now and move the pieces.</p>"),
                      error) ||
      !WriteIfMissing(cfg.site / prefixPath / "Order" / "Chess" / "index.html",
                      SimplePage("Premium account", "<p>Premium membership for Chess.</p>"), error))
    return false;

  // The hall's settings files follow the configuration at every start; the
  // rest of DIR/hall is the hall's installation step's.
  std::filesystem::path dat = dir / "hall" / "Game" / "dat";
  if (!WriteFile(dat / "G4.dat", DemoHallSettings(cfg, host), error) ||
      !WriteFile(dat / "G5.dat", catalogue, error) || !WriteIfMissing(dat / "G3.dat", "4", error) ||
      !WriteFile(dat / "Vendor.key", PublicKeyText(vendorKey) + "\n", error))
    return false;
  return true;
}

}  // namespace zanvo::server
