/*
 * Signs and checks files with detached Ed25519 signatures from libsodium's crypto_sign, and keeps
 * keys on disk as one line of hex. To verify, ReadWhole reads the whole file, and
 * crypto_sign_verify_detached gets those bytes, the raw signature and a public key; each outcome
 * maps to a SignatureVerdict. The public key comes from the vendor key file under the install path
 * or, when that file does not exist, from the built-in hex constant. Signing reads the file the
 * same way. Signature and key writes all go through WritePrivate's temporary file and rename, and
 * every libsodium call first passes SodiumReady, which runs sodium_init once per process.
 */
#include "zanvo/ui/signature.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>

#include "zanvo/platform/paths.h"
#include "zanvo/ui/local_files.h"

namespace zanvo {
namespace fs = std::filesystem;

namespace {

// The vendor's release key (public half).
constexpr const char* kBuiltinVendorKeyHex = "fb1ce20cd322765056922f09d6d6ebff5ee91bf82789062374a251fdc19fc83e";

// Runs sodium_init at most once across all threads through call_once and caches whether it
// succeeded; a failed init is never retried, so every later call sees false.
bool SodiumReady() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] { ok = sodium_init() >= 0; });
  return ok;
}

// Maps one hex digit of either case to 0..15, and anything else to -1 so the caller rejects the
// whole line.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Exactly 2 * N hex digits on the first line, blanks around them allowed.
template <size_t N>
std::optional<std::array<uint8_t, N>> ParseHexLine(std::string_view text) {
  // Only the text before the first newline counts, so a trailing newline or later lines are
  // ignored. After spaces, tabs and carriage returns are trimmed, the line must hold exactly 2 * N
  // digits: for a 32-byte key that is 64, and 63 or 65 gives nullopt. Each pair is high nibble
  // then low, so "a1" becomes 0xa1.
  size_t eol = text.find('\n');
  std::string_view line = text.substr(0, eol);
  while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
  while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
  if (line.size() != 2 * N) return std::nullopt;
  std::array<uint8_t, N> out{};
  for (size_t i = 0; i < N; ++i) {
    int hi = HexValue(line[2 * i]), lo = HexValue(line[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  return out;
}

// Lower-case, high nibble first: byte 0x3f becomes "3f". The output is always twice the input
// length, and ParseHexLine reads it back.
std::string Hex(const uint8_t* data, size_t size) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  s.reserve(2 * size);
  for (size_t i = 0; i < size; ++i) {
    s.push_back(digits[data[i] >> 4]);
    s.push_back(digits[data[i] & 15]);
  }
  return s;
}

// Refuses a file whose size cannot be read or exceeds kMaxSignedFileBytes, and any read whose
// length differs from the measured size, so the bytes returned are exactly the file as measured.
std::optional<std::string> ReadWhole(const fs::path& file) {
  std::error_code ec;
  auto size = fs::file_size(file, ec);
  if (ec || static_cast<int64_t>(size) > kMaxSignedFileBytes) return std::nullopt;
  // One byte more than its size shows a file that grew meanwhile.
  auto text = ReadFileText(file, static_cast<size_t>(size) + 1);
  if (!text || text->size() != size) return std::nullopt;
  return text;
}

// Writes through a temporary file of the given mode and a rename.
bool WritePrivate(const fs::path& file, std::string_view data, mode_t mode) {
  // The temporary name sits beside the target, so the final rename stays in one directory and
  // replaces the target in one step; mkostemp fills in the six X characters.
  std::string tmp = file.string() + ".tmp-XXXXXX";
  int fd = mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  // The mode is set on the descriptor before any data goes in. A short write continues from the
  // new offset, EINTR retries, and a zero or failed write ends the loop.
  bool ok = fchmod(fd, mode) == 0;
  for (size_t off = 0; ok && off < data.size();) {
    ssize_t w = ::write(fd, data.data() + off, data.size() - off);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) ok = false;
    else off += static_cast<size_t>(w);
  }
  // fsync and close still run after a failed write, because each is evaluated before && ok. The
  // rename happens only when every step succeeded; otherwise the temporary file is removed and the
  // target is left as it was.
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = ::rename(tmp.c_str(), file.c_str()) == 0;
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

}  // namespace

// The result is dereferenced without a check, so kBuiltinVendorKeyHex must stay exactly 2 *
// kPublicKeyBytes hex digits.
PublicKey BuiltinVendorKey() { return *ParseHexLine<kPublicKeyBytes>(kBuiltinVendorKeyHex); }

std::optional<PublicKey> ParsePublicKeyText(std::string_view text) { return ParseHexLine<kPublicKeyBytes>(text); }

std::string PublicKeyText(const PublicKey& key) { return Hex(key.data(), key.size()); }

// A file that is known not to exist means the built-in key. If the file exists, or its existence
// could not be determined, the file is read; an unreadable or malformed file gives nullopt, which
// VerifyFileSignature reports as NoKey.
std::optional<PublicKey> LoadVendorKey() {
  fs::path file = InstallPath(kVendorKeyFile);
  std::error_code ec;
  if (!fs::exists(file, ec) && !ec) return BuiltinVendorKey();
  return ReadPublicKeyFile(file);
}

// The final return covers values outside the listed enumerators.
const char* SignatureVerdictText(SignatureVerdict v) {
  switch (v) {
    case SignatureVerdict::Valid: return "signed by the vendor";
    case SignatureVerdict::Missing: return "no signature";
    case SignatureVerdict::Malformed: return "signature of the wrong length";
    case SignatureVerdict::Mismatch: return "signature does not match";
    case SignatureVerdict::NoKey: return "the vendor key file is unreadable";
    case SignatureVerdict::FileError: return "the file cannot be read";
  }
  return "unknown";
}

// Emptiness is checked before length, so an absent signature reads as Missing rather than
// Malformed. If libsodium failed to initialise, the result is Mismatch, never Valid.
SignatureVerdict VerifySignature(std::string_view data, std::string_view signature, const PublicKey& key) {
  if (signature.empty()) return SignatureVerdict::Missing;
  if (signature.size() != kSignatureBytes) return SignatureVerdict::Malformed;
  if (!SodiumReady()) return SignatureVerdict::Mismatch;
  int rc = crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                       reinterpret_cast<const unsigned char*>(data.data()), data.size(), key.data());
  return rc == 0 ? SignatureVerdict::Valid : SignatureVerdict::Mismatch;
}

// The cheapest checks run first. A missing key outranks every other verdict, so no key plus no
// signature still gives NoKey. The file is read only once the signature has the right length.
SignatureVerdict VerifyFileSignature(const fs::path& file, std::string_view signature,
                                     const std::optional<PublicKey>& key) {
  if (!key) return SignatureVerdict::NoKey;
  if (signature.empty()) return SignatureVerdict::Missing;
  if (signature.size() != kSignatureBytes) return SignatureVerdict::Malformed;
  auto data = ReadWhole(file);
  if (!data) return SignatureVerdict::FileError;
  return VerifySignature(*data, signature, *key);
}

bool MakeKeyPair(PublicKey& pub, SecretKey& sec) {
  if (!SodiumReady()) return false;
  return crypto_sign_keypair(pub.data(), sec.data()) == 0;
}

// Signs exactly the bytes ReadWhole returns; out is left untouched when initialisation or the read
// fails.
bool SignFile(const fs::path& file, const SecretKey& sec, Signature& out) {
  if (!SodiumReady()) return false;
  auto data = ReadWhole(file);
  if (!data) return false;
  return crypto_sign_detached(out.data(), nullptr, reinterpret_cast<const unsigned char*>(data->data()),
                              data->size(), sec.data()) == 0;
}

// The signature is stored raw, not as hex, under the file's name plus kSignatureSuffix, with mode
// 0644.
bool WriteSignatureFile(const fs::path& file, const SecretKey& sec) {
  Signature sig{};
  if (!SignFile(file, sec, sig)) return false;
  return WritePrivate(file.string() + kSignatureSuffix,
                      std::string_view(reinterpret_cast<const char*>(sig.data()), sig.size()), 0644);
}

// The key file gets owner-only mode 0600. The hex copy of the key is wiped from memory whether or
// not the write succeeded.
bool WriteSecretKeyFile(const fs::path& file, const SecretKey& sec) {
  std::string text = Hex(sec.data(), sec.size()) + "\n";
  bool ok = WritePrivate(file, text, 0600);
  sodium_memzero(text.data(), text.size());
  return ok;
}

// The text buffer is wiped after parsing, whether or not it held a valid key.
std::optional<SecretKey> ReadSecretKeyFile(const fs::path& file) {
  auto text = ReadFileText(file, 4096);
  if (!text) return std::nullopt;
  auto key = ParseHexLine<kSecretKeyBytes>(*text);
  sodium_memzero(text->data(), text->size());
  return key;
}

// A failure to create the parent directories is not reported here; it shows up as a failed write.
bool WritePublicKeyFile(const fs::path& file, const PublicKey& pub) {
  std::error_code ec;
  if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
  return WritePrivate(file, PublicKeyText(pub) + "\n", 0644);
}

std::optional<PublicKey> ReadPublicKeyFile(const fs::path& file) {
  auto text = ReadFileText(file, 4096);
  if (!text) return std::nullopt;
  return ParsePublicKeyText(*text);
}

}  // namespace zanvo
