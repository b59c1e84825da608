// The player's installation folder: where it is, first fill, package
// upgrades that must not undo what the player's hall changed.
#include "zanvo/launcher/user_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using zanvo::launcher::PrepareReport;
using zanvo::launcher::PrepareUserFolder;
using zanvo::launcher::UserDataFolder;

namespace {

// Top-level package entries PrepareUserFolder is told to leave out. The first-start test shows
// that neither one appears in the player's folder.
const std::vector<std::string> kSkip = {"Zanvo1", "Update"};

class UserFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the trailing XXXXXX in place, so the template must be a writable array. It
    // returns nullptr when no directory could be made.
    char tmpl[] = "/tmp/zanvo-launcher-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    packaged_ = root_ / "usr-lib-zanvo";
    user_ = root_ / "home" / "zanvo";
    // The package holds five files. Zanvo1 and Update are skipped, so a first fill copies the
    // remaining three (Chess, G3.dat and 1.bmp), which is the count the first-start test expects.
    Put(packaged_ / "Zanvo1", "hall v1");
    Put(packaged_ / "Update", "updater v1");
    Put(packaged_ / "Game" / "Chess" / "Chess", "chess v1");
    Put(packaged_ / "Game" / "dat" / "G3.dat", "4");
    Put(packaged_ / "image" / "Head" / "1.bmp", "face v1");
    // An empty directory is not a file. It must still appear in the player's folder, but it adds
    // nothing to `copied`.
    fs::create_directories(packaged_ / "avatar");
    // The game gets its execute bits here so the first-start test can check that owner_exec
    // survives the copy.
    fs::permissions(packaged_ / "Game" / "Chess" / "Chess", fs::perms::owner_all | fs::perms::group_read |
                                                                  fs::perms::group_exec | fs::perms::others_read |
                                                                  fs::perms::others_exec);
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    fs::remove_all(root_, ec);
  }

  // Parents are created and any existing content is truncated. Both the package and the player's
  // folder are written through this helper.
  static void Put(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::trunc) << text;
  }
  static std::string Read(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Every fixture run passes the same skip list, so the counts in each test exclude the two
  // skipped programs.
  PrepareReport Prepare(const std::string& version) { return PrepareUserFolder(packaged_, user_, version, kSkip); }

  fs::path root_, packaged_, user_;
};

// XDG_DATA_HOME counts only when it is non-empty and absolute; otherwise HOME/.local/share/zanvo
// is used. A relative or absent HOME yields an empty path.
TEST(UserDataFolderTest, FollowsTheXdgRules) {
  struct Case {
    const char* name;
    const char* xdg;
    const char* home;
    const char* expected;
  } cases[] = {
      {"xdg data home", "/data", "/home/p", "/data/zanvo"},
      {"no xdg: home's default", nullptr, "/home/p", "/home/p/.local/share/zanvo"},
      {"empty xdg: home's default", "", "/home/p", "/home/p/.local/share/zanvo"},
      {"relative xdg is ignored", "data", "/home/p", "/home/p/.local/share/zanvo"},
      {"relative home", nullptr, "home", ""},
      {"nothing", nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UserDataFolder(c.xdg, c.home), fs::path(c.expected));
  }
}

TEST_F(UserFolder, FirstStartCopiesThePackageButNotTheProgramsThatRunFromIt) {
  const PrepareReport r = Prepare("1.0");
  EXPECT_TRUE(r.errors.empty()) << r.errors.front();
  EXPECT_EQ(r.copied, 3);
  EXPECT_EQ(Read(user_ / "Game" / "Chess" / "Chess"), "chess v1");
  EXPECT_EQ(Read(user_ / "image" / "Head" / "1.bmp"), "face v1");
  EXPECT_TRUE(fs::is_directory(user_ / "avatar"));
  EXPECT_FALSE(fs::exists(user_ / "Zanvo1"));
  EXPECT_FALSE(fs::exists(user_ / "Update"));
  // The game stays a program the hall can start.
  EXPECT_NE(fs::status(user_ / "Game" / "Chess" / "Chess").permissions() & fs::perms::owner_exec, fs::perms::none);
  // No temporary file is left beside what was copied.
  for (const auto& e : fs::recursive_directory_iterator(user_))
    EXPECT_EQ(e.path().string().find(".zanvo-new"), std::string::npos) << e.path();
}

TEST_F(UserFolder, SameVersionRestoresMissingFilesAndKeepsChangedOnes) {
  Prepare("1.0");
  fs::remove(user_ / "image" / "Head" / "1.bmp");
  Put(user_ / "Game" / "dat" / "G3.dat", "2");  // the player's setting
  // Only the removed 1.bmp comes back, giving a copied count of 1. The edited G3.dat differs from
  // the package, so it stays as the player left it.
  const PrepareReport r = Prepare("1.0");
  EXPECT_TRUE(r.errors.empty());
  EXPECT_EQ(r.copied, 1);
  EXPECT_EQ(Read(user_ / "image" / "Head" / "1.bmp"), "face v1");
  EXPECT_EQ(Read(user_ / "Game" / "dat" / "G3.dat"), "2");
}

TEST_F(UserFolder, UpgradeRefreshesUntouchedFilesAndKeepsWhatTheHallReplaced) {
  Prepare("1.0");
  Put(user_ / "Game" / "Chess" / "Chess", "chess v7 from the server");  // a game update
  Put(user_ / "Game" / "dat" / "G3.dat", "2");                          // a setting
  Put(user_ / "Game" / "Draughts" / "Draughts", "downloaded game");      // never the package's
  Put(packaged_ / "Game" / "Chess" / "Chess", "chess v2");
  Put(packaged_ / "Game" / "dat" / "G3.dat", "5");
  Put(packaged_ / "image" / "Head" / "1.bmp", "face v2");
  Put(packaged_ / "image" / "Head" / "2.bmp", "new face");

  // Tracing the 2.0 run gives these counts. 1.bmp is still equal to v1, so it is refreshed (1).
  // 2.bmp is new, so it is copied (1). Chess and G3.dat were changed, so they are kept (2).
  // Draughts is not in the package, so it is counted nowhere.
  const PrepareReport r = Prepare("2.0");
  EXPECT_TRUE(r.errors.empty());
  EXPECT_EQ(r.refreshed, 1);
  EXPECT_EQ(r.copied, 1);
  EXPECT_EQ(r.kept, 2);
  EXPECT_EQ(Read(user_ / "image" / "Head" / "1.bmp"), "face v2");
  EXPECT_EQ(Read(user_ / "image" / "Head" / "2.bmp"), "new face");
  EXPECT_EQ(Read(user_ / "Game" / "Chess" / "Chess"), "chess v7 from the server");
  EXPECT_EQ(Read(user_ / "Game" / "dat" / "G3.dat"), "2");
  EXPECT_EQ(Read(user_ / "Game" / "Draughts" / "Draughts"), "downloaded game");

  // A kept file stays the player's through later upgrades too.
  Put(packaged_ / "Game" / "Chess" / "Chess", "chess v3");
  // Chess was kept in 2.0 and now differs from the v3 package too, so it is kept again.
  Prepare("3.0");
  EXPECT_EQ(Read(user_ / "Game" / "Chess" / "Chess"), "chess v7 from the server");
}

TEST_F(UserFolder, ADamagedRecordKeepsEveryExistingFile) {
  Prepare("1.0");
  Put(user_ / zanvo::launcher::kPackagedFilesRecord, "version 1.0\nzz not-a-hash\n\x01\x02");
  Put(packaged_ / "image" / "Head" / "1.bmp", "face v2");
  // With an unreadable record, no file counts as untouched. 1.bmp still holds v1 while the package
  // now has v2, so it is kept and nothing is refreshed.
  const PrepareReport r = Prepare("2.0");
  EXPECT_TRUE(r.errors.empty());
  EXPECT_EQ(Read(user_ / "image" / "Head" / "1.bmp"), "face v1");
  EXPECT_EQ(r.refreshed, 0);
  // Files still equal to the package are recorded again and follow the
  // next upgrade; the kept one stays as it is.
  Put(packaged_ / "Game" / "Chess" / "Chess", "chess v3");
  // The 2.0 run re-recorded Chess, because "chess v1" still equalled the package. Against v3 it
  // counts as untouched and is refreshed.
  EXPECT_EQ(Prepare("3.0").refreshed, 1);
  EXPECT_EQ(Read(user_ / "Game" / "Chess" / "Chess"), "chess v3");
  EXPECT_EQ(Read(user_ / "image" / "Head" / "1.bmp"), "face v1");
}

TEST_F(UserFolder, AMissingPackageIsAnErrorNotACrash) {
  // A package path that does not exist yields exactly one error and no copies.
  const PrepareReport r = PrepareUserFolder(root_ / "nowhere", user_, "1.0", kSkip);
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.copied, 0);
}

}  // namespace
