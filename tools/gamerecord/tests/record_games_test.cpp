// zanvo-record-games run on installation folders: it records the games whose
// programs are in place at the catalogue's version and size, and nothing else.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "zanvo/platform/paths.h"
#include "zanvo/ui/local_files.h"

namespace {
namespace fs = std::filesystem;

// Chess and Draughts are games of the catalogue, the rooms are not; "Go"
// has no program in place.
constexpr const char* kCatalogue =
    "1.12 245760\n8 65 46\n"
    "0 0 0 1.0 http://h/ 0 000 Zanvo Games\n"
    "1 -1 2 1.0 http://h/board 0 000 Board Games\n"
    "1 1 4 1.5 http://h/chess 5000 101 Chess\n"
    "1 2 7 0 127.0.0.1:9000:1 0 101001 Beginners\n"
    "1 1 4 2.25 http://h/draughts 5000 102 Draughts\n"
    "1 1 4 1.0 http://h/go 5000 103 Go\n";

class RecordGames : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("record_games_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "Game" / "dat");
    zanvo::SetInstallRoot(dir_);
  }
  void TearDown() override {
    zanvo::SetInstallRoot({});
    fs::remove_all(dir_);
  }
  void program(const std::string& name, size_t size) {
    fs::create_directories(dir_ / "Game" / name);
    std::ofstream(dir_ / "Game" / name / name) << std::string(size, 'x');
  }
  int run() {
    std::string command = std::string(ZANVO_RECORD_GAMES) + " '" + dir_.string() + "' >/dev/null";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path dir_;
};

TEST_F(RecordGames, RecordsTheGamesInPlaceAtTheCatalogueVersion) {
  std::ofstream(dir_ / "Game" / "dat" / "G5.dat") << kCatalogue;
  program("Chess", 1234);
  program("Draughts", 99);
  program("Beginners", 7);  // a room's name: never a game
  ASSERT_EQ(run(), 0);
  zanvo::InstalledList list = zanvo::LoadInstalledList();
  ASSERT_EQ(list.games.size(), 2u);
  const zanvo::InstalledGame* chess = list.find("Chess");
  ASSERT_TRUE(chess);
  EXPECT_FLOAT_EQ(chess->version, 1.5f);
  EXPECT_EQ(chess->size, 1234);
  const zanvo::InstalledGame* draughts = list.find("Draughts");
  ASSERT_TRUE(draughts);
  EXPECT_FLOAT_EQ(draughts->version, 2.25f);
  EXPECT_EQ(draughts->size, 99);
  EXPECT_FALSE(list.find("Go"));

  // A second run updates the entries instead of adding more.
  program("Chess", 2000);
  ASSERT_EQ(run(), 0);
  list = zanvo::LoadInstalledList();
  EXPECT_EQ(list.games.size(), 2u);
  ASSERT_TRUE(list.find("Chess"));
  EXPECT_EQ(list.find("Chess")->size, 2000);
}

TEST_F(RecordGames, WithoutACatalogueNothingIsWritten) {
  program("Chess", 1234);
  ASSERT_EQ(run(), 0);
  EXPECT_FALSE(fs::exists(dir_ / "Game" / "dat" / "G2.dat"));
  EXPECT_FALSE(fs::exists(dir_ / "Game" / "dat" / "G22.dat"));
  EXPECT_TRUE(zanvo::LoadInstalledList().games.empty());
}

TEST_F(RecordGames, WrongUseIsRefused) {
  int status = std::system((std::string(ZANVO_RECORD_GAMES) + " 2>/dev/null").c_str());
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
}

}  // namespace
