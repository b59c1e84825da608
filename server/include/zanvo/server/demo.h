#pragma once
// The ready-to-run demo: configuration, database with three accounts, web
// site with the catalogue, and the hall settings that point at this server.
#include <filesystem>
#include <string>

#include "zanvo/server/config.h"

namespace zanvo::server {

// The hall version the demo publishes (the hall starts its updater on any other).
constexpr const char* kHallVersion = "1.12";
constexpr const char* kDemoConfigName = "zanvo-server.conf";

ServerConfig DemoConfig();
// The catalogue file ("/zanvo/G15.dat"): version, hall size, asset counts and
// the Chess game with its rooms, addressed at `host`.
std::string DemoCatalogue(const ServerConfig& cfg, const std::string& host, long hallExeSize);
// The six hall settings words of "Game\dat\G4.dat".
std::string DemoHallSettings(const ServerConfig& cfg, const std::string& host);
// The web address prefix of a game entry; 31 characters long where the
// host allows it, because the hall inserts "Help/" and "Order/" there.
std::string GamePagePrefix(const std::string& host, uint16_t httpPort);

// Creates what is missing of the demo in `dir` and returns its configuration
// file. The catalogue and the hall's G4.dat and G5.dat are written again from
// the configuration every time; other existing files are left alone.
bool PrepareDemo(const std::filesystem::path& dir, std::filesystem::path& configFile, std::string& error);

}  // namespace zanvo::server
