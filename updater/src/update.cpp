/*
 * Prepares and checks the pieces of an update around the download. It reads the hall size from the
 * published version text and builds the hall's download address from the site's home page. It
 * turns byte counts into a progress percentage and checks that downloaded bytes start with an ELF
 * header for this build's machine, word size and byte order. It also maps update statuses to their
 * untranslated message texts. The ELF checks compare against the constants computed at compile
 * time in the anonymous namespace, and UpdateStatusText fills the HTTP code into the one message
 * that has a placeholder.
 */
#include <elf.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>

#include "zanvo/ui/local_files.h"
#include "zanvo/updater/update.h"

// Marks a text for the translation tools; the window translates it.
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(context, text) text
#endif

namespace zanvo::updater {

namespace {

// Same set of characters as isspace in the C locale, without a locale lookup.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Takes the view by reference and shrinks it in place, so the caller goes on parsing from the
// first non-blank character.
void SkipBlanks(std::string_view& s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

// The machine this program was built for; EM_NONE leaves the check out.
constexpr uint16_t kThisMachine =
#if defined(__x86_64__)
    EM_X86_64;
#elif defined(__aarch64__)
    EM_AARCH64;
#elif defined(__i386__)
    EM_386;
#elif defined(__arm__)
    EM_ARM;
#elif defined(__riscv)
    EM_RISCV;
#elif defined(__powerpc64__)
    EM_PPC64;
#elif defined(__s390x__)
    EM_S390;
#else
    // On any other architecture the machine check in CheckElfHeader is skipped, while word size
    // and byte order are still checked.
    EM_NONE;
#endif

// Follows the pointer size, so a 32-bit build accepts only ELFCLASS32 files.
constexpr unsigned char kThisClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
constexpr unsigned char kThisByteOrder =
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;

}  // namespace

// ---- what to fetch ------------------------------------------------------------

std::optional<int64_t> ParseHallSize(std::string_view text) {
  // The version: read like "%f" and not used.
  SkipBlanks(text);
  // from_chars accepts neither leading blanks nor a '+', so both are removed by hand to read the
  // way scanf would.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double version = 0;
  // Example: for "1.13 200000\n" this reads 1.13 and leaves " 200000\n" for the size; text that
  // does not start with a number fails the whole parse.
  auto [vend, verr] = std::from_chars(text.data(), text.data() + text.size(), version);
  if (verr != std::errc()) return std::nullopt;
  text.remove_prefix(static_cast<size_t>(vend - text.data()));

  // The size: read like "%d", so whatever follows the digits is left alone.
  SkipBlanks(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int64_t size = 0;
  auto [send, serr] = std::from_chars(text.data(), text.data() + text.size(), size);
  if (serr != std::errc()) return std::nullopt;
  // Zero, negative sizes and sizes above kMaxHallSize are refused; a number too large for int64_t
  // was already refused above, because from_chars reports it as an error.
  if (size < 1 || size > kMaxHallSize) return std::nullopt;
  return size;
}

bool IsNewerVersion(float published, float running) {
  return static_cast<double>(published) - static_cast<double>(running) > 0.001;
}

std::optional<int64_t> ReadHallSize(const std::filesystem::path& versionFile) {
  // Two numbers at the head of the file are all we need.
  auto text = ReadFileText(versionFile, 256);
  // A file that cannot be read gives no size, just like text that cannot be parsed.
  if (!text) return std::nullopt;
  return ParseHallSize(*text);
}

std::string HallDownloadUrl(std::string_view homePage) {
  std::string origin = SiteOrigin(homePage);
  // An empty origin gives an empty address rather than a bare site path.
  if (origin.empty()) return {};
  // Only the web: a settings word must not send us to file:// or elsewhere.
  if (!StartsWithNoCase(origin, "http://") && !StartsWithNoCase(origin, "https://")) return {};
  // kHallSitePath is appended to the checked origin unchanged.
  return origin + kHallSitePath;
}

std::string ReadHallDownloadUrl(const std::filesystem::path& settingsFile) {
  return HallDownloadUrl(ReadHallSettings(settingsFile).homePage);
}

int UpdatePercent(int64_t received, int64_t expected) {
  // Nothing received, or an unknown size, reads as 0%.
  if (received <= 0 || expected <= 0) return 0;
  int64_t p = received * 100 / expected;
  // 100 is kept for an exact match. 200000 of 200000 gives 100, and 199999 gives 99 by integer
  // division. 250000 of 200000 would compute 125 but reports 99.
  if (p >= 100 && received != expected) return 99;
  return static_cast<int>(std::min<int64_t>(p, 100));
}

// ---- checks -------------------------------------------------------------------

ElfVerdict CheckElfHeader(const uint8_t* data, size_t size) {
  // The full header is 64 bytes for ELFCLASS64 and 52 for ELFCLASS32, matching the word size of
  // this build.
  const size_t headerSize = kThisClass == ELFCLASS64 ? sizeof(Elf64_Ehdr) : sizeof(Elf32_Ehdr);
  // The identification bytes are needed first, so anything under EI_NIDENT is too short even to
  // tell whether it is ELF.
  if (data == nullptr || size < EI_NIDENT) return ElfVerdict::TooShort;
  if (std::memcmp(data, ELFMAG, SELFMAG) != 0) return ElfVerdict::NotElf;
  // Only a file with the ELF signature is held to the full header length, so a non-ELF file of at
  // least EI_NIDENT bytes reports NotElf rather than TooShort.
  if (size < headerSize) return ElfVerdict::TooShort;
  if (data[EI_CLASS] != kThisClass) return ElfVerdict::WrongClass;
  if (data[EI_DATA] != kThisByteOrder) return ElfVerdict::WrongByteOrder;
  // e_type and e_machine sit right after the identification in both classes,
  // in the file's byte order, which is ours by now.
  uint16_t type = 0, machine = 0;
  std::memcpy(&type, data + EI_NIDENT, sizeof type);
  std::memcpy(&machine, data + EI_NIDENT + 2, sizeof machine);
  // Example: a file whose machine bytes were altered passes the class and byte-order checks but
  // stops here with WrongMachine.
  if (kThisMachine != EM_NONE && machine != kThisMachine) return ElfVerdict::WrongMachine;
  // ET_DYN is accepted as well, because position-independent executables carry that type.
  if (type != ET_EXEC && type != ET_DYN) return ElfVerdict::NotExecutable;
  return ElfVerdict::Ok;
}

const char* ElfVerdictText(ElfVerdict v) {
  switch (v) {
    case ElfVerdict::Ok: return "ELF executable for this machine";
    case ElfVerdict::TooShort: return "too short for an ELF header";
    case ElfVerdict::NotElf: return "no ELF signature";
    case ElfVerdict::WrongClass: return "ELF of another word size";
    case ElfVerdict::WrongByteOrder: return "ELF of another byte order";
    case ElfVerdict::WrongMachine: return "ELF for another architecture";
    case ElfVerdict::NotExecutable: return "ELF file that is not an executable";
  }
  // Reached only for a value outside the enumerators.
  return "unknown";
}

const char* UpdateStatusSource(UpdateStatus status) {
  switch (status) {
    // A successful install has no message.
    case UpdateStatus::Installed: return "";
    case UpdateStatus::Cancelled: return QT_TRANSLATE_NOOP("UpdateStatus", "Download cancelled.");
    case UpdateStatus::NothingToFetch: return QT_TRANSLATE_NOOP("UpdateStatus", "No new version is published.");
    case UpdateStatus::Unreachable: return QT_TRANSLATE_NOOP("UpdateStatus", "Cannot reach the update site.");
    // The only text with a placeholder; UpdateStatusText puts the HTTP code into it.
    case UpdateStatus::HttpError: return QT_TRANSLATE_NOOP("UpdateStatus", "Download failed (HTTP %1).");
    case UpdateStatus::Truncated: return QT_TRANSLATE_NOOP("UpdateStatus", "Download incomplete; the hall is unchanged.");
    case UpdateStatus::BadExecutable:
      return QT_TRANSLATE_NOOP("UpdateStatus", "Not a program for this computer; the hall is unchanged.");
    case UpdateStatus::NotNewer:
      return QT_TRANSLATE_NOOP("UpdateStatus", "The published version is not newer; the hall is unchanged.");
    case UpdateStatus::NotSigned:
      return QT_TRANSLATE_NOOP("UpdateStatus", "The new version is not signed; the hall is unchanged.");
    case UpdateStatus::BadSignature:
      return QT_TRANSLATE_NOOP("UpdateStatus", "The new version's signature is wrong; the hall is unchanged.");
    case UpdateStatus::WriteFailed: return QT_TRANSLATE_NOOP("UpdateStatus", "Cannot write the new hall.");
    case UpdateStatus::RefusedTarget: return QT_TRANSLATE_NOOP("UpdateStatus", "Cannot replace the updater itself.");
  }
  // Fallback for values outside the enumerators, marked for translation like the rest.
  return QT_TRANSLATE_NOOP("UpdateStatus", "Update failed.");
}

std::string UpdateStatusText(const UpdateResult& r) {
  std::string text = UpdateStatusSource(r.status);
  // Only the first "%1" is replaced, and in the source text: HttpError with httpStatus 404 gives
  // "Download failed (HTTP 404).".
  if (const size_t at = text.find("%1"); at != std::string::npos) text.replace(at, 2, std::to_string(r.httpStatus));
  return text;
}

}  // namespace zanvo::updater
