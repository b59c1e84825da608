/*
 * Turns a text of `key = value` lines into a ServerConfig, checking each value against a fixed
 * range and reporting the first bad line. LoadConfig reads a file and passes its text and parent
 * folder to ParseConfig, which joins relative database and site paths onto that folder. Room lines
 * are split again by ParseRoom into space-separated `key=value` tokens, and the services list is
 * split by ParseServices into bit flags. FormatConfig writes a ServerConfig back in the same
 * syntax. Results go into a local copy that is assigned to the caller only on success, so a failed
 * parse leaves the caller's config as it was.
 */
#include "zanvo/server/config.h"

#include "zanvo/server/account_store.h"

#include <charconv>
#include <fstream>
#include <sstream>

namespace zanvo::server {

namespace {

// Returns an empty string when the text is all blanks; otherwise it keeps the span from the first
// to the last non-blank, so "  a b \r" becomes "a b".
std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

// The whole string must be consumed and the value must lie in [lo, hi]; `out` is written only on
// success. For example "0xff" gives 255, while "", "12a" and "+5" all fail.
bool ToInt(const std::string& s, long long lo, long long hi, long long& out) {
  const char* b = s.data();
  const char* e = b + s.size();
  int base = 10;
  // The size must be over 2 so that "0x" alone is not stripped to nothing. It falls through to
  // base 10 and fails, because the 'x' is left unread.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    b += 2;
    base = 16;
  }
  long long v = 0;
  auto r = std::from_chars(b, e, v, base);
  if (r.ec != std::errc() || r.ptr != e || v < lo || v > hi) return false;
  out = v;
  return true;
}

// Node names become parts of key and channel names: a plain word.
bool ValidNodeName(const std::string& name) {
  // Accepts 1 to 32 ASCII letters, digits, '-' or '_'.
  if (name.empty() || name.size() > 32) return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
      return false;
  return true;
}

// Tokens are split on whitespace, and a repeated key overwrites the earlier one. Keys that are not
// given keep RoomConfig's defaults. `why` is set only on failure.
bool ParseRoom(const std::string& value, RoomConfig& room, std::string& why) {
  std::istringstream in(value);
  std::string tok;
  while (in >> tok) {
    size_t eq = tok.find('=');
    if (eq == std::string::npos) {
      why = "expected key=value, got '" + tok + "'";
      return false;
    }
    std::string k = tok.substr(0, eq), v = tok.substr(eq + 1);
    long long n = 0;
    if (k == "game") {
      // The comma expression stores the message in `why` and then returns false.
      if (!ToInt(v, 1, 999, n)) return why = "game must be 1..999", false;
      room.gameId = static_cast<int>(n);
    } else if (k == "seats") {
      if (!ToInt(v, 1, 6, n)) return why = "seats must be 1..6", false;
      room.seats = static_cast<int>(n);
    } else if (k == "mode") {
      if (!ToInt(v, 0, 9, n)) return why = "mode must be 0..9", false;
      room.mode = static_cast<int>(n);
    } else if (k == "premium") {
      if (!ToInt(v, 0, 1, n)) return why = "premium must be 0 or 1", false;
      room.premium = n != 0;
    } else if (k == "rules") {
      if (v != "chess") return why = "rules must be chess", false;
      room.chessRules = true;
    } else if (k == "node") {
      if (!ValidNodeName(v)) return why = "node must be a name of letters, digits, '-' and '_'", false;
      room.node = v;
    } else if (k == "tournament") {
      std::istringstream hs(v);
      std::string h;
      int count = 0;
      // For example, "3,15" fills hours with {3,15,15,15}. A fifth entry is refused before it is
      // written, which keeps writes inside the four slots. An empty piece such as in "3,,5" fails
      // in ToInt.
      while (std::getline(hs, h, ',')) {
        if (count == 4 || !ToInt(h, 0, 23, n)) return why = "tournament takes one to four hours 0..23", false;
        room.hours[count++] = static_cast<int8_t>(n);
      }
      // An empty value gives no pieces, so it is refused here instead of padding from hours[-1].
      if (count == 0) return why = "tournament takes one to four hours 0..23", false;
      for (int i = count; i < 4; ++i) room.hours[i] = room.hours[count - 1];
      room.tournament = true;
    } else {
      why = "unknown room key '" + k + "'";
      return false;
    }
  }
  return true;
}

}  // namespace

// A '#' cuts the line anywhere, so values cannot contain '#'. Only the first '=' splits key from
// value. Repeated scalar keys overwrite one another, while game_node and room lines accumulate.
// The line count is 1-based and goes into each error.
bool ParseConfig(const std::string& text, const std::filesystem::path& base, ServerConfig& out, std::string& error) {
  ServerConfig cfg;
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  auto fail = [&](const std::string& why) {
    error = "line " + std::to_string(lineNo) + ": " + why;
    return false;
  };
  while (std::getline(in, line)) {
    ++lineNo;
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    line = Trim(line);
    if (line.empty()) continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) return fail("expected 'key = value'");
    std::string key = Trim(line.substr(0, eq));
    std::string value = Trim(line.substr(eq + 1));
    long long n = 0;
    if (key == "bind") {
      if (value.empty()) return fail("bind needs an address");
      cfg.bind = value;
    } else if (key == "game_port" || key == "lobby_port" || key == "chat_port" || key == "http_port") {
      // Only http_port may be 0, which switches the web service off. The other ports need
      // 1..65535.
      if (!ToInt(value, key == "http_port" ? 0 : 1, 65535, n)) return fail(key + " must be a port number");
      uint16_t port = static_cast<uint16_t>(n);
      if (key == "game_port") cfg.gamePort = port;
      else if (key == "lobby_port") cfg.lobbyPort = port;
      else if (key == "chat_port") cfg.chatPort = port;
      else {
        cfg.httpPort = port;
        cfg.webEnabled = port != 0;
      }
    } else if (key == "database") {
      if (value.empty()) return fail("database needs a file name");
      cfg.database = value;
    } else if (key == "site") {
      if (value.empty()) return fail("site needs a folder");
      cfg.site = value;
    } else if (key == "token_mask") {
      // Hex is accepted here, so 0xFFFFFFFF is the largest value.
      if (!ToInt(value, 0, 0xffffffffLL, n)) return fail("token_mask must be a 32-bit number");
      cfg.tokenMask = static_cast<uint32_t>(n);
    } else if (key == "pwhash") {
      if (value == "interactive") cfg.pwhash = PwhashLevel::Interactive;
      else if (value == "moderate") cfg.pwhash = PwhashLevel::Moderate;
      else if (value == "sensitive") cfg.pwhash = PwhashLevel::Sensitive;
      else return fail("pwhash must be interactive, moderate or sensitive");
    } else if (key == "login_minutes") {
      if (!ToInt(value, 1, 60, n)) return fail("login_minutes must be 1..60");
      cfg.loginMinutes = static_cast<int>(n);
    } else if (key == "seat_hold") {
      if (!ToInt(value, 0, 600, n)) return fail("seat_hold must be 0..600 seconds");
      cfg.seatHold = std::chrono::seconds(n);
    } else if (key == "relay_records_per_second") {
      if (!ToInt(value, 1, 10000, n)) return fail("relay_records_per_second must be 1..10000");
      cfg.relayRecordsPerSecond = static_cast<int>(n);
    } else if (key == "relay_bytes_per_second") {
      // 1 << 20 is 1048576, the upper bound given in the message.
      if (!ToInt(value, 256, 1 << 20, n)) return fail("relay_bytes_per_second must be 256..1048576");
      cfg.relayBytesPerSecond = static_cast<int>(n);
    } else if (key == "seat_actions_per_second") {
      if (!ToInt(value, 1, 100, n)) return fail("seat_actions_per_second must be 1..100");
      cfg.seatActionsPerSecond = static_cast<int>(n);
    } else if (key == "login_hours") {
      // Written by earlier versions; a ticket that lives for hours can be
      // stolen and used long after, so an hour is the most it keeps.
      if (!ToInt(value, 1, 24 * 365, n)) return fail("login_hours must be a positive number");
      // The hours value is only range-checked. The effect depends on order: a login_minutes line
      // after this one overrides the 60, and one before it is overwritten.
      cfg.loginMinutes = 60;
    } else if (key == "node") {
      if (!ValidNodeName(value)) return fail("node must be a name of letters, digits, '-' and '_'");
      cfg.node = value;
    } else if (key == "services") {
      std::string why;
      if (!ParseServices(value, cfg.services, why)) return fail(why);
    } else if (key == "bus") {
      // The second argument of 0 makes rfind test only the prefix. The rest of the URL is not
      // checked.
      if (value.rfind("redis://", 0) != 0) return fail("bus must be a redis:// URL");
      cfg.bus = value;
    } else if (key == "bus_prefix") {
      if (!ValidNodeName(value)) return fail("bus_prefix must be a name of letters, digits, '-' and '_'");
      cfg.busPrefix = value;
    } else if (key == "presence_seconds") {
      if (!ToInt(value, 2, 300, n)) return fail("presence_seconds must be 2..300");
      cfg.presenceSeconds = static_cast<int>(n);
    } else if (key == "accounts_per_hour") {
      if (!ToInt(value, 0, 1000, n)) return fail("accounts_per_hour must be 0..1000");
      cfg.accountsPerHour = static_cast<int>(n);
    } else if (key == "guests_per_hour") {
      if (!ToInt(value, 0, 10000, n)) return fail("guests_per_hour must be 0..10000");
      cfg.guestsPerHour = static_cast<int>(n);
    } else if (key == "roomless_seconds") {
      if (!ToInt(value, 1, 3600, n)) return fail("roomless_seconds must be 1..3600");
      cfg.roomless = std::chrono::seconds(n);
    } else if (key == "game_node") {
      std::istringstream parts(value);
      NodeAddress a;
      std::string port, extra;
      // Exactly three fields are required: if reading a fourth into `extra` succeeds, the line
      // fails.
      if (!(parts >> a.name >> a.host >> port) || (parts >> extra) || !ValidNodeName(a.name) ||
          !ToInt(port, 1, 65535, n))
        return fail("game_node takes a node name, a host and a port");
      a.port = static_cast<uint16_t>(n);
      cfg.gameNodes.push_back(a);
    } else if (key == "room") {
      RoomConfig room;
      std::string why;
      if (!ParseRoom(value, room, why)) return fail(why);
      cfg.rooms.push_back(room);
    } else {
      return fail("unknown key '" + key + "'");
    }
  }
  // A database URL is no file name.
  for (const RoomConfig& r : cfg.rooms) {
    // This check runs after all lines are read, so room and game_node lines may come in any order.
    // An empty node matches at all. The error carries no line number.
    bool known = r.node.empty();
    for (const NodeAddress& a : cfg.gameNodes) known = known || a.name == r.node;
    if (!known) {
      error = "room on node '" + r.node + "' has no game_node line";
      return false;
    }
  }
  // Relative file paths are taken from the config's folder, not the working directory. A Postgres
  // URL is left as written.
  if (cfg.database.is_relative() && !AccountStore::IsPostgresUrl(cfg.database.native())) cfg.database = base / cfg.database;
  if (cfg.site.is_relative()) cfg.site = base / cfg.site;
  out = std::move(cfg);
  return true;
}

// Pieces are trimmed, and repeats are harmless because the bits are ORed, so "game, chat, game"
// yields GAME|CHAT. An empty piece or an empty list fails, and `out` is untouched on failure.
bool ParseServices(const std::string& text, unsigned& out, std::string& why) {
  unsigned bits = 0;
  std::istringstream in(text);
  std::string name;
  while (std::getline(in, name, ',')) {
    name = Trim(name);
    if (name == "game") bits |= SERVICE_GAME;
    else if (name == "lobby") bits |= SERVICE_LOBBY;
    else if (name == "chat") bits |= SERVICE_CHAT;
    else if (name == "web") bits |= SERVICE_WEB;
    else {
      why = "services takes game, lobby, chat and web, separated by commas";
      return false;
    }
  }
  if (bits == 0) {
    why = "services takes game, lobby, chat and web, separated by commas";
    return false;
  }
  out = bits;
  return true;
}

// A room with no node is served by every node.
bool ServesRoom(const ServerConfig& cfg, const RoomConfig& room) { return room.node.empty() || room.node == cfg.node; }

// An unreadable file fails before any parsing. Errors from ParseConfig are prefixed with the file
// name.
bool LoadConfig(const std::filesystem::path& file, ServerConfig& out, std::string& error) {
  std::ifstream in(file);
  if (!in) {
    error = "cannot open " + file.string();
    return false;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  std::filesystem::path base = file.parent_path();
  // With a bare file name the parent is empty, so "." keeps the joined paths relative to the
  // working directory.
  if (base.empty()) base = ".";
  if (!ParseConfig(ss.str(), base, out, error)) {
    error = file.string() + ": " + error;
    return false;
  }
  return true;
}

// Writes the keys that ParseConfig reads. The web service being off is written as http_port 0, and
// login_hours is never written.
std::string FormatConfig(const ServerConfig& cfg) {
  std::ostringstream o;
  o << "bind = " << cfg.bind << "\n"
    << "game_port = " << cfg.gamePort << "\n"
    << "lobby_port = " << cfg.lobbyPort << "\n"
    << "chat_port = " << cfg.chatPort << "\n"
    << "http_port = " << (cfg.webEnabled ? cfg.httpPort : 0) << "\n"
    << "database = " << cfg.database.string() << "\n"
    << "site = " << cfg.site.string() << "\n";
  char mask[16];
  // "0x" plus eight digits plus the terminator needs 11 bytes, which fits the 16-byte buffer.
  std::snprintf(mask, sizeof mask, "0x%08X", cfg.tokenMask);
  o << "token_mask = " << mask << "\n";
  o << "pwhash = "
    << (cfg.pwhash == PwhashLevel::Interactive ? "interactive" : cfg.pwhash == PwhashLevel::Moderate ? "moderate" : "sensitive")
    << "\n";
  o << "login_minutes = " << cfg.loginMinutes << "\n";
  o << "node = " << cfg.node << "\n";
  // The line is left out when every service is on. Bit i is written as names[i].
  if (cfg.services != SERVICE_ALL) {
    o << "services = ";
    const char* names[] = {"game", "lobby", "chat", "web"};
    bool first = true;
    for (int i = 0; i < 4; ++i)
      if (cfg.services & (1u << i)) {
        o << (first ? "" : ",") << names[i];
        first = false;
      }
    o << "\n";
  }
  if (!cfg.bus.empty()) o << "bus = " << cfg.bus << "\n";
  o << "bus_prefix = " << cfg.busPrefix << "\n";
  o << "presence_seconds = " << cfg.presenceSeconds << "\n";
  for (const NodeAddress& a : cfg.gameNodes) o << "game_node = " << a.name << " " << a.host << " " << a.port << "\n";
  // The hold is cut to whole seconds, which matches what the parser accepts.
  o << "seat_hold = " << std::chrono::duration_cast<std::chrono::seconds>(cfg.seatHold).count() << "\n";
  o << "accounts_per_hour = " << cfg.accountsPerHour << "\n"
    << "guests_per_hour = " << cfg.guestsPerHour << "\n"
    << "roomless_seconds = " << cfg.roomless.count() << "\n";
  o << "relay_records_per_second = " << cfg.relayRecordsPerSecond << "\n";
  o << "relay_bytes_per_second = " << cfg.relayBytesPerSecond << "\n";
  o << "seat_actions_per_second = " << cfg.seatActionsPerSecond << "\n";
  for (const RoomConfig& r : cfg.rooms) {
    // Node, premium, rules and tournament are written only when set, so defaults are not written
    // out.
    o << "room = game=" << r.gameId << " seats=" << r.seats << " mode=" << r.mode;
    if (!r.node.empty()) o << " node=" << r.node;
    if (r.premium) o << " premium=1";
    if (r.chessRules) o << " rules=chess";
    if (r.tournament) {
      o << " tournament=";
      // All four hours are written; parsing them back gives the same array, since padding repeats
      // the last hour.
      for (int i = 0; i < 4; ++i) o << (i ? "," : "") << int(r.hours[i]);
    }
    o << "\n";
  }
  return o.str();
}

}  // namespace zanvo::server
