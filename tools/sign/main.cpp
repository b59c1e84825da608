// zanvo-sign: the vendor's signing tool.
//
//   zanvo-sign keygen SECRETFILE PUBLICFILE   new key pair (secret file mode 0600)
//   zanvo-sign sign SECRETFILE FILE           writes FILE.sig (64 raw bytes)
//   zanvo-sign verify PUBLICFILE FILE         exit 0 only when FILE.sig is valid
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "zanvo/ui/local_files.h"
#include "zanvo/ui/signature.h"

namespace fs = std::filesystem;

namespace {

// Exit status 2 marks a malformed command line, apart from the 1 of a command that failed; the
// test expects 2 for an unknown command with the right number of arguments.
int Usage() {
  std::fprintf(stderr,
               "usage: zanvo-sign keygen SECRETFILE PUBLICFILE\n"
               "       zanvo-sign sign SECRETFILE FILE\n"
               "       zanvo-sign verify PUBLICFILE FILE\n");
  return 2;
}

// Refuses before any key is made, so an existing secret file is left byte for byte as it was; an
// error while checking for it counts as absent.
int KeyGen(const fs::path& secretFile, const fs::path& publicFile) {
  std::error_code ec;
  // A secret key is never overwritten: the files signed with it would be lost.
  if (fs::exists(secretFile, ec)) {
    std::fprintf(stderr, "zanvo-sign: %s exists; not replaced\n", secretFile.c_str());
    return 1;
  }
  zanvo::PublicKey pub{};
  zanvo::SecretKey sec{};
  if (!zanvo::MakeKeyPair(pub, sec)) {
    std::fprintf(stderr, "zanvo-sign: cannot make a key pair\n");
    return 1;
  }
  // The && means the public file is written only once the secret file was; the secret bytes are
  // zeroed whatever the outcome, so they do not stay in this copy.
  bool ok = zanvo::WriteSecretKeyFile(secretFile, sec) && zanvo::WritePublicKeyFile(publicFile, pub);
  sec.fill(0);
  if (!ok) {
    std::fprintf(stderr, "zanvo-sign: cannot write the key files\n");
    return 1;
  }
  // The public key's text goes to stdout, and only when both files were written.
  std::printf("%s\n", zanvo::PublicKeyText(pub).c_str());
  return 0;
}

int Sign(const fs::path& secretFile, const fs::path& file) {
  auto sec = zanvo::ReadSecretKeyFile(secretFile);
  // A file ReadSecretKeyFile does not accept, such as a public key file, ends here with 1, as the
  // test's "a public key signed" case checks.
  if (!sec) {
    std::fprintf(stderr, "zanvo-sign: %s holds no secret key\n", secretFile.c_str());
    return 1;
  }
  bool ok = zanvo::WriteSignatureFile(file, *sec);
  // Zeroed after signing whether or not the signature file was written.
  sec->fill(0);
  if (!ok) {
    std::fprintf(stderr, "zanvo-sign: cannot sign %s\n", file.c_str());
    return 1;
  }
  return 0;
}

int Verify(const fs::path& publicFile, const fs::path& file) {
  auto key = zanvo::ReadPublicKeyFile(publicFile);
  if (!key) {
    std::fprintf(stderr, "zanvo-sign: %s holds no public key\n", publicFile.c_str());
    return 1;
  }
  // The signature file, FILE plus kSignatureSuffix, is read up to 4096 bytes; a missing or
  // unreadable one becomes the empty string, which VerifyFileSignature reports as Missing.
  std::string sig = zanvo::ReadFileText(file.string() + zanvo::kSignatureSuffix, 4096).value_or("");
  zanvo::SignatureVerdict v = zanvo::VerifyFileSignature(file, sig, key);
  // Every verdict but Valid exits 1, with the verdict's text on stderr.
  if (v != zanvo::SignatureVerdict::Valid) {
    std::fprintf(stderr, "zanvo-sign: %s: %s\n", file.c_str(), zanvo::SignatureVerdictText(v));
    return 1;
  }
  std::printf("%s: %s\n", file.c_str(), zanvo::SignatureVerdictText(v));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Every command takes exactly two paths, so anything but three arguments is a usage error.
  if (argc != 4) return Usage();
  std::string cmd = argv[1];
  if (cmd == "keygen") return KeyGen(argv[2], argv[3]);
  if (cmd == "sign") return Sign(argv[2], argv[3]);
  if (cmd == "verify") return Verify(argv[2], argv[3]);
  return Usage();
}
