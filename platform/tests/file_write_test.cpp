/*
 * Checks WriteFileAtomic in a per-process temporary folder: whole replacement with no leftover
 * temporary and mode 0600, a planted temporary name being ignored, and cleanup after a failed
 * rename.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "zanvo/platform/file_write.h"

using namespace zanvo;
namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Lists entry names so a test can show no temporary sibling remains beside the target.
std::set<std::string> names(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

class FileWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps concurrent test runs out of each other's folder.
    dir = fs::temp_directory_path() / ("zanvo_write_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

}  // namespace

TEST_F(FileWriteTest, ReplacesWholeFileAndLeavesNoTemporary) {
  fs::path f = dir / "sub" / "G1.dat";
  ASSERT_TRUE(WriteFileAtomic(f, "a much longer first content"));
  // Writing shorter data second shows the file is replaced whole, with no tail of the first
  // content left.
  ASSERT_TRUE(WriteFileAtomic(f, "short"));
  EXPECT_EQ(slurp(f), "short");
  EXPECT_EQ(names(dir / "sub"), std::set<std::string>{"G1.dat"});
  struct stat st {};
  ASSERT_EQ(::stat(f.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "settings may hold a login: private to the user";
}

// A planted "<file>.tmp" link must not redirect the write to another file.
TEST_F(FileWriteTest, PlantedTemporaryNameIsNotFollowed) {
  fs::path victim = dir / "victim";
  std::ofstream(victim) << "keep me";
  fs::path f = dir / "OpIn.dat";
  // The link is never touched because the real temporary name ends in six random characters, not
  // ".tmp".
  fs::create_symlink(victim, dir / "OpIn.dat.tmp");
  ASSERT_TRUE(WriteFileAtomic(f, "1\n1\n0\n"));
  EXPECT_EQ(slurp(victim), "keep me");
  EXPECT_EQ(slurp(f), "1\n1\n0\n");
}

TEST_F(FileWriteTest, FailureKeepsOldContentAndNoTemporary) {
  fs::path f = dir / "taken";
  // A non-empty folder in the way makes rename fail after the temporary was written and synced,
  // exercising the unlink path.
  fs::create_directories(f / "inside");  // a folder in the way: the rename fails
  EXPECT_FALSE(WriteFileAtomic(f, "data"));
  EXPECT_TRUE(fs::is_directory(f));
  EXPECT_EQ(names(dir), std::set<std::string>{"taken"});
}
