/*
 * Exercises path mapping against a temporary root holding "Image" and "Game/dat", folder-name
 * checks, and the program root with the working directory moved away.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "zanvo/platform/paths.h"

using namespace zanvo;
namespace fs = std::filesystem;

class PathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("zanvo_paths_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "Image");
    fs::create_directories(root / "Game" / "dat");
    SetInstallRoot(root);
  }
  void TearDown() override {
    // Resetting to an empty root returns later tests in this process to working-directory
    // behaviour.
    SetInstallRoot({});
    fs::remove_all(root);
  }
  fs::path root;
};

TEST_F(PathsTest, BackslashesBecomeComponents) {
  EXPECT_EQ(InstallPath("Game\\dat\\G4.dat"), root / "Game" / "dat" / "G4.dat");
  EXPECT_EQ(InstallPath("Game/dat/G4.dat"), root / "Game" / "dat" / "G4.dat");
}

TEST_F(PathsTest, FirstComponentMatchedWithoutCase) {
  // The folder on disk is "Image"; both spellings find it.
  EXPECT_EQ(InstallPath("image\\head\\1.bmp"), root / "Image" / "head" / "1.bmp");
  // The exact spelling exists here, so no folder scan happens.
  EXPECT_EQ(InstallPath("Image\\x.bmp"), root / "Image" / "x.bmp");
  // Absent everywhere: kept as written.
  EXPECT_EQ(InstallPath("Skins\\a.ini"), root / "Skins" / "a.ini");
}

TEST(SafeFolderName, RefusesEscapes) {
  // "..\\x" fails on its backslash, while "x..y" fails only on the embedded ".." check.
  struct Case { const char* name; bool ok; } cases[] = {
      {"Chess", true}, {"Go2", true}, {"", false}, {".", false}, {"..", false},
      {"a/b", false}, {"a\\b", false}, {"..\\x", false}, {"x..y", false},
  };
  for (auto& c : cases) EXPECT_EQ(IsSafeFolderName(c.name), c.ok) << c.name;
}

// The installation folder never follows the working directory: it is the
// test program's own folder, or the folder ZANVO_INSTALL_DIR names.
TEST(ProgramInstallRoot, ExecutableFolderOrNamedFolder) {
  fs::path before = fs::current_path();
  fs::path elsewhere = fs::temp_directory_path() / ("zanvo_cwd_" + std::to_string(::getpid()));
  fs::create_directories(elsewhere);
  // With the working directory moved, the result can only come from the executable's folder, which
  // must hold the test binary "platform_tests".
  fs::current_path(elsewhere);
  ::unsetenv("ZANVO_INSTALL_DIR");
  fs::path own = ProgramInstallRoot();
  EXPECT_NE(own, elsewhere);
  EXPECT_TRUE(fs::exists(own / "platform_tests")) << own;

  ASSERT_TRUE(UseProgramInstallRoot());
  // UseProgramInstallRoot stored that folder, so InstallPath resolves beneath it.
  EXPECT_EQ(InstallPath("Update"), own / "Update");

  ::setenv("ZANVO_INSTALL_DIR", "/opt/zanvo/", 1);
  // An absolute setting passes through; lexical normalization keeps its trailing slash.
  EXPECT_EQ(ProgramInstallRoot(), fs::path("/opt/zanvo/"));
  ::setenv("ZANVO_INSTALL_DIR", "", 1);
  EXPECT_EQ(ProgramInstallRoot(), own) << "an empty setting is no setting";
  ::unsetenv("ZANVO_INSTALL_DIR");

  // Root and working directory are restored before removing the folder the process was standing
  // in.
  SetInstallRoot({});
  fs::current_path(before);
  fs::remove_all(elsewhere);
}
