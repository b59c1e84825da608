#pragma once
// The server's configuration file: "key = value" lines, '#' starts a comment.
//   bind = 127.0.0.1          address every port listens on
//   game_port = 88            login and game-server protocol
//   lobby_port = 89           player counts and profile changes
//   chat_port = 90            chat/friends protocol
//   http_port = 80            vendor web site (0: none)
//   database = zanvo.db       relative paths are taken from the file's folder;
//                             postgresql://user:password@host:port/db stores in
//                             a PostgreSQL database several servers share
//   site = site               static folder of the web site
//   token_mask = 0x5A17C3E9   the header mask shared with the halls
//   pwhash = interactive      interactive, moderate or sensitive
//   seat_hold = 60            seconds a dropped player's seat in a running game
//                             waits for him to come back (0..600; 0: none)
//   login_minutes = 30        how long an unused login stays valid for entering
//                             servers and the chat (1..60; each use renews it);
//                             older files' login_hours count as 60 minutes at most
//   relay_records_per_second = 20   table records a player may relay, and
//   relay_bytes_per_second = 2048   their bytes; bursts of 3 s (records) and
//                             8 s (bytes) worth; past them his records wait, and
//                             a player whose waiting records pass one more burst
//                             is closed and loses his game
//   seat_actions_per_second = 4  sits, stands, readies, watches and room
//                             entries a player may make (bursts of 10); the
//                             rest are refused, as every one echoes to the room
// Limits per peer address of the login and game server:
//   accounts_per_hour = 5     new accounts (0..1000)
//   guests_per_hour = 30      guest logins (0..10000)
//   roomless_seconds = 180    a logged-in connection in no room is closed
//                             after this (1..3600)
//   room = game=1 seats=2 mode=0 [premium=1] [tournament=20,21,22,23] [rules=chess] [node=NAME]
// rules=chess has the server follow each game's moves with the chess rules
// and judge claimed results by them (two-seat rooms).
//
// Several processes (nodes) may share one hall; each reads the same rooms:
//   node = main               this process's name (letters, digits, '-', '_')
//   services = game,lobby,chat,web   what this process serves (default all)
//   bus = redis://:password@host:port   the state the nodes share: tickets,
//                             presence, room counts, chat routing (default:
//                             none, everything in this process)
//   bus_prefix = zanvo        the names of this hall's keys and channels
//   presence_seconds = 10     a dead node's users are offline after this
//   game_node = NAME HOST PORT  where the game node NAME is reached (the
//                             catalogue lists its rooms there)
// A room with node=NAME is served by that game node only; one without by
// every game node.
// Rooms are numbered from 0 in the order of their lines; the number is the
// index of the lobby's counts and the room part of catalogue addresses.
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zanvo::server {

struct RoomConfig {
  int gameId = 1;
  int seats = 2;        // 1..6
  int mode = 0;         // 0 practice while waiting, else plain tables
  bool premium = false; // premium accounts only
  bool tournament = false;
  bool chessRules = false;  // the server referees the chess games
  std::array<int8_t, 4> hours{-1, -1, -1, -1};  // server clock; unused entries repeat the last
  std::string node;  // the game node serving it; empty: every one
};

// What one process serves.
enum : unsigned { SERVICE_GAME = 1, SERVICE_LOBBY = 2, SERVICE_CHAT = 4, SERVICE_WEB = 8, SERVICE_ALL = 15 };

struct NodeAddress {
  std::string name;
  std::string host;
  uint16_t port = 0;
};

enum class PwhashLevel { Interactive, Moderate, Sensitive };

struct ServerConfig {
  std::string bind = "127.0.0.1";
  uint16_t gamePort = 88;
  uint16_t lobbyPort = 89;
  uint16_t chatPort = 90;
  uint16_t httpPort = 80;
  bool webEnabled = true;  // the file's http_port = 0 turns the site off
  std::filesystem::path database = "zanvo.db";
  std::filesystem::path site = "site";
  uint32_t tokenMask = 0x5A17C3E9u;
  PwhashLevel pwhash = PwhashLevel::Interactive;
  int loginMinutes = 30;
  std::chrono::milliseconds seatHold{60000};
  // What one player may cost the others (a game needs little: a chess move
  // is under 100 bytes).
  int relayRecordsPerSecond = 20;
  int relayBytesPerSecond = 2048;
  int seatActionsPerSecond = 4;
  std::vector<RoomConfig> rooms;
  std::string node = "main";
  unsigned services = SERVICE_ALL;
  std::string bus;  // redis://...; empty: in this process
  std::string busPrefix = "zanvo";
  int presenceSeconds = 10;
  std::vector<NodeAddress> gameNodes;
  // Per address limits of the login and game server.
  int accountsPerHour = 5;
  int guestsPerHour = 30;
  std::chrono::seconds roomless{180};
};

// "game,lobby,chat,web" (any of them, any order) as SERVICE_* bits.
bool ParseServices(const std::string& text, unsigned& out, std::string& why);
// True when this node serves `room`.
bool ServesRoom(const ServerConfig& cfg, const RoomConfig& room);

// Parses a configuration text; relative paths are resolved against `base`.
// Returns false with a message naming the line on the first error.
bool ParseConfig(const std::string& text, const std::filesystem::path& base, ServerConfig& out, std::string& error);
bool LoadConfig(const std::filesystem::path& file, ServerConfig& out, std::string& error);
// The text form of a configuration (paths written as given).
std::string FormatConfig(const ServerConfig& cfg);

}  // namespace zanvo::server
