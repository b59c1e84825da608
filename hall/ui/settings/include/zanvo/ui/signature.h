#pragma once
// Vendor signatures of downloaded programs: Ed25519 detached signatures
// (64 raw bytes, served at the file's address + ".sig") over the whole file,
// checked against the vendor's public key before anything downloaded runs.
// One implementation for the hall, the updater and the signing tool.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zanvo {

constexpr const char* kSignatureSuffix = ".sig";
// The vendor's key of an installation: 64 hex digits on the first line.
constexpr const char* kVendorKeyFile = "Game\\dat\\Vendor.key";
constexpr size_t kPublicKeyBytes = 32;
constexpr size_t kSecretKeyBytes = 64;
constexpr size_t kSignatureBytes = 64;
// Signed files are read whole; a package or hall beyond this is refused.
constexpr int64_t kMaxSignedFileBytes = int64_t{512} << 20;

using PublicKey = std::array<uint8_t, kPublicKeyBytes>;
using SecretKey = std::array<uint8_t, kSecretKeyBytes>;
using Signature = std::array<uint8_t, kSignatureBytes>;

// The key built into the programs, used when the installation has no
// Vendor.key. Its secret half is kept by the vendor, never in the sources.
PublicKey BuiltinVendorKey();

// 64 hex digits at the start of the first line (blanks around them allowed,
// nothing else on the line); nullopt otherwise.
std::optional<PublicKey> ParsePublicKeyText(std::string_view text);
std::string PublicKeyText(const PublicKey& key);  // 64 lower-case hex digits

// The installation's vendor key: "Game\dat\Vendor.key" when present, the
// built-in key when the file does not exist. A file that exists but holds no
// valid key gives nullopt: nothing is trusted then.
std::optional<PublicKey> LoadVendorKey();

enum class SignatureVerdict {
  Valid,
  Missing,     // no signature at all (nothing served, empty file)
  Malformed,   // not exactly 64 bytes
  Mismatch,    // does not match the file under the key
  NoKey,       // the installation's key file is unreadable
  FileError,   // the signed file cannot be read, or is too large
};
// A short English reason for logs and messages.
const char* SignatureVerdictText(SignatureVerdict v);

// Checks `signature` (the bytes as served) over the file's whole content.
SignatureVerdict VerifyFileSignature(const std::filesystem::path& file, std::string_view signature,
                                     const std::optional<PublicKey>& key);
// Same for data in memory.
SignatureVerdict VerifySignature(std::string_view data, std::string_view signature, const PublicKey& key);

// ---- the vendor's side (the signing tool and the demo site) ----------------------

bool MakeKeyPair(PublicKey& pub, SecretKey& sec);
// The signature of the file's whole content; false when it cannot be read.
bool SignFile(const std::filesystem::path& file, const SecretKey& sec, Signature& out);
// Writes FILE + ".sig" (64 raw bytes) through a temporary file.
bool WriteSignatureFile(const std::filesystem::path& file, const SecretKey& sec);
// The secret key file: 128 hex digits on one line; written with mode 0600.
bool WriteSecretKeyFile(const std::filesystem::path& file, const SecretKey& sec);
std::optional<SecretKey> ReadSecretKeyFile(const std::filesystem::path& file);
bool WritePublicKeyFile(const std::filesystem::path& file, const PublicKey& pub);
std::optional<PublicKey> ReadPublicKeyFile(const std::filesystem::path& file);

}  // namespace zanvo
