// The demo's web site publishes signed programs and the hall trusts its key.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "zanvo/server/demo.h"
#include "zanvo/ui/local_files.h"
#include "zanvo/ui/signature.h"

namespace zanvo::server {
namespace {
namespace fs = std::filesystem;

TEST(Demo, PublishesSignedPackagesWithTheirRealSize) {
  fs::path dir = fs::temp_directory_path() / ("zanvo-demo-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::path site = dir / "site";
  fs::create_directories(site / "Zanvo" / "download");
  const std::string package(12345, 'z');
  ASSERT_TRUE(WriteFileAtomic(site / "Zanvo" / "download" / "Chess.exe", package));

  fs::path config;
  std::string error;
  ASSERT_TRUE(PrepareDemo(dir, config, error)) << error;

  // The catalogue states the file's real size for the Chess entry.
  auto catalogue = ParseCatalogue(ReadFileText(site / "zanvo" / "G15.dat").value_or(""));
  ASSERT_TRUE(catalogue);
  bool found = false;
  for (const auto& e : catalogue->entries)
    if (std::string(e->name) == "Chess") {
      found = true;
      EXPECT_EQ(e->packageSize, 12345);
    }
  EXPECT_TRUE(found);

  // The hall's key verifies what the site serves; the secret stays outside
  // the hall's folder, readable by its owner only.
  fs::path hall = dir / "hall";
  auto key = ReadPublicKeyFile(hall / "Game" / "dat" / "Vendor.key");
  ASSERT_TRUE(key);
  std::string sig = ReadFileText(site / "Zanvo" / "download" / "Chess.exe.sig").value_or("");
  EXPECT_EQ(VerifyFileSignature(site / "Zanvo" / "download" / "Chess.exe", sig, key), SignatureVerdict::Valid);
  for (const auto& e : fs::recursive_directory_iterator(hall)) EXPECT_NE(e.path().filename(), "secret.key");
  struct stat st {};
  ASSERT_EQ(::stat((dir / "vendor" / "secret.key").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0u);

  // A second start keeps the key pair, so the hall's Vendor.key stays valid.
  ASSERT_TRUE(PrepareDemo(dir, config, error)) << error;
  EXPECT_EQ(ReadPublicKeyFile(hall / "Game" / "dat" / "Vendor.key"), key);
  fs::remove_all(dir);
}

TEST(Demo, TheCatalogueListsEachRoomAtItsNodesAddress) {
  ServerConfig cfg = DemoConfig();
  cfg.gameNodes = {{"game-a", "127.0.0.1", 47088}, {"game-b", "127.0.0.2", 47188}};
  cfg.rooms[0].node = "game-a";
  cfg.rooms[1].node = "game-b";
  cfg.rooms[2].node = "";  // every node: the catalogue names this process's own port
  auto catalogue = ParseCatalogue(DemoCatalogue(cfg, "127.0.0.1", 0));
  ASSERT_TRUE(catalogue);
  std::vector<std::string> rooms;
  for (const auto& e : catalogue->entries)
    if (std::string(e->address).find(":4") != std::string::npos && std::string(e->address).find("http") != 0)
      rooms.push_back(e->address);
  ASSERT_GE(rooms.size(), 3u);
  EXPECT_EQ(rooms[0], "127.0.0.1:47088:0");
  EXPECT_EQ(rooms[1], "127.0.0.2:47188:1");
  EXPECT_EQ(rooms[2], "127.0.0.1:" + std::to_string(cfg.gamePort) + ":2");
}

}  // namespace
}  // namespace zanvo::server
