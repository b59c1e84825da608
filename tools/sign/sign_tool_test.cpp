// zanvo-sign end to end: keygen, sign, verify, and the refusals.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "zanvo/ui/local_files.h"
#include "zanvo/ui/signature.h"

namespace {
namespace fs = std::filesystem;

// Runs the built tool through the shell with its output discarded and returns its exit status, or
// -1 when it did not exit normally (for example, killed by a signal).
int RunSign(const std::string& args) {
  std::string cmd = std::string(ZANVO_SIGN_BIN) + " " + args + " >/dev/null 2>&1";
  int rc = std::system(cmd.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

class SignTool : public ::testing::Test {
 protected:
  // Each process gets its own folder, cleared first so leftovers from an earlier run under the
  // same pid cannot change a result; every test of this fixture starts with the package file and
  // one key pair.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("zanvo-sign-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ASSERT_TRUE(zanvo::WriteFileAtomic(file(), "a package\n"));
    ASSERT_EQ(RunSign("keygen " + p("secret") + " " + p("public")), 0);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string p(const char* name) const { return (dir_ / name).string(); }
  fs::path file() const { return dir_ / "Chess.exe"; }

  fs::path dir_;
};

TEST_F(SignTool, SignsAndVerifies) {
  struct stat st {};
  ASSERT_EQ(::stat(p("secret").c_str(), &st), 0);
  // Only the permission bits are compared: 0600 means the owner alone may read and write.
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "the secret key is readable by others";
  EXPECT_EQ(RunSign("keygen " + p("secret") + " " + p("public2")), 1) << "an existing secret key was replaced";

  // Nothing is signed yet, so there is no .sig file and verify must fail.
  EXPECT_EQ(RunSign("verify " + p("public") + " " + file().string()), 1) << "no signature yet";
  ASSERT_EQ(RunSign("sign " + p("secret") + " " + file().string()), 0);
  // The .sig file holds the raw signature, exactly kSignatureBytes long.
  EXPECT_EQ(fs::file_size(file().string() + ".sig"), zanvo::kSignatureBytes);
  EXPECT_EQ(RunSign("verify " + p("public") + " " + file().string()), 0);

  // Any other key, or any change to the file, fails.
  ASSERT_EQ(RunSign("keygen " + p("other") + " " + p("otherpub")), 0);
  EXPECT_EQ(RunSign("verify " + p("otherpub") + " " + file().string()), 1);
  // One character more in the package is enough for the old signature to stop matching under the
  // right key.
  ASSERT_TRUE(zanvo::WriteFileAtomic(file(), "a package!\n"));
  EXPECT_EQ(RunSign("verify " + p("public") + " " + file().string()), 1);
  EXPECT_EQ(RunSign("sign " + p("public") + " " + file().string()), 1) << "a public key signed";
  // An unknown command with three arguments falls through to Usage and its 2.
  EXPECT_EQ(RunSign("frobnicate a b"), 2);
}

// Calls the library directly: each row maps a signature, key and file to the verdict
// VerifyFileSignature must give.
TEST(Signature, Verdicts) {
  zanvo::PublicKey pub{}, otherPub{};
  zanvo::SecretKey sec{}, otherSec{};
  ASSERT_TRUE(zanvo::MakeKeyPair(pub, sec));
  ASSERT_TRUE(zanvo::MakeKeyPair(otherPub, otherSec));
  fs::path f = fs::temp_directory_path() / ("zanvo-sig-" + std::to_string(::getpid()));
  ASSERT_TRUE(zanvo::WriteFileAtomic(f, std::string(5000, 'p')));
  zanvo::Signature sig{};
  ASSERT_TRUE(zanvo::SignFile(f, sec, sig));
  std::string good(reinterpret_cast<const char*>(sig.data()), sig.size());
  std::string flipped = good;
  // Flips the lowest bit of byte 10 and keeps the length, so the row gives Mismatch rather than
  // Malformed; the 63- and 65-byte rows test the length alone.
  flipped[10] ^= 1;
  using V = zanvo::SignatureVerdict;
  struct Case {
    const char* name;
    std::string signature;
    std::optional<zanvo::PublicKey> key;
    fs::path file;
    V verdict;
  } cases[] = {
      {"valid", good, pub, f, V::Valid},
      {"missing", "", pub, f, V::Missing},
      {"short", good.substr(0, 63), pub, f, V::Malformed},
      {"long", good + "x", pub, f, V::Malformed},
      {"flipped bit", flipped, pub, f, V::Mismatch},
      {"other key", good, otherPub, f, V::Mismatch},
      {"no key", good, std::nullopt, f, V::NoKey},
      {"no file", good, pub, f.string() + ".gone", V::FileError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(zanvo::VerifyFileSignature(c.file, c.signature, c.key), c.verdict);
  }
  fs::remove(f);
}

// Key text passes only as exactly 64 hex digits on its first line, with blanks around them and
// later lines allowed; a 63- or 65-digit line, a non-hex digit or a second word on that line
// fails.
TEST(Signature, KeyText) {
  struct Case {
    const char* name;
    std::string text;
    bool ok;
  } cases[] = {
      {"plain", std::string(64, 'a'), true},
      {"newline and comment line", std::string(64, 'B') + "\nvendor key\n", true},
      {"blanks around", "  " + std::string(64, '0') + " \r\n", true},
      {"short", std::string(63, 'a'), false},
      {"long", std::string(65, 'a'), false},
      {"not hex", std::string(63, 'a') + "g", false},
      {"empty", "", false},
      {"trailing word", std::string(64, 'a') + " x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(zanvo::ParsePublicKeyText(c.text).has_value(), c.ok) << c.name;
  zanvo::PublicKey k = zanvo::BuiltinVendorKey();
  // The text PublicKeyText makes parses back to the same key.
  EXPECT_EQ(zanvo::ParsePublicKeyText(zanvo::PublicKeyText(k)), k);
}

}  // namespace
