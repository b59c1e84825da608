#pragma once
// The updater's work without any window: what to fetch (from the hall's
// settings and version files), fetching it into a temporary file, checking
// that it is a program for this machine signed by the vendor and newer than
// the running hall, putting it in place of the hall executable atomically,
// and starting the new hall.
//
// Nothing here touches the hall executable until a download is complete and
// checked, so a failed or cancelled update leaves the old hall usable.
#include <sys/types.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "zanvo/platform/process.h"
#include "zanvo/ui/signature.h"

namespace zanvo::updater {

inline constexpr const char* kVersionFile = "Game\\dat\\G5.dat";
inline constexpr const char* kSettingsFile = "Game\\dat\\G4.dat";
// The path on the vendor's web site; the site keeps the historical name.
inline constexpr const char* kHallSitePath = "/Zanvo/Zanvo1.exe";
// The hall executable in the installation folder.
inline constexpr const char* kHallExecutable = "Zanvo1";
// A hall is a few megabytes; a size beyond this is a broken version file.
inline constexpr int64_t kMaxHallSize = int64_t{512} << 20;

// ---- what to fetch ------------------------------------------------------------

// Only a version above the running hall's counts as newer (versions within
// a thousandth are the same, as the login dialog compares them).
bool IsNewerVersion(float published, float running);

// The size of the new hall from the version file's text: a floating-point
// number (the version) and then a whole number of bytes. nullopt when either
// is missing or the size is not within 1 .. kMaxHallSize.
std::optional<int64_t> ParseHallSize(std::string_view versionFileText);
std::optional<int64_t> ReadHallSize(const std::filesystem::path& versionFile);

// "http://host[:port]/Zanvo/Zanvo1.exe" on the site of the hall's home page
// (the first settings word); empty when that word names no site.
std::string HallDownloadUrl(std::string_view homePage);
std::string ReadHallDownloadUrl(const std::filesystem::path& settingsFile);

// Integer percent of `received` out of `expected`: 0 before any byte, and 99
// while it rounds to 100 without being complete.
int UpdatePercent(int64_t received, int64_t expected);

// ---- checks -------------------------------------------------------------------

enum class ElfVerdict { Ok, TooShort, NotElf, WrongClass, WrongByteOrder, WrongMachine, NotExecutable };
// Looks at the ELF identification and header: this machine's word size,
// byte order and architecture, and an executable (or position-independent
// executable) file type.
ElfVerdict CheckElfHeader(const uint8_t* data, size_t size);
const char* ElfVerdictText(ElfVerdict v);

// ---- the download -------------------------------------------------------------

enum class UpdateStatus {
  Installed,       // the new hall is in place
  Cancelled,
  NothingToFetch,  // no address or no valid size
  Unreachable,     // no answer from the site at all
  HttpError,       // an answer other than 200
  Truncated,       // fewer bytes than the version file announced
  BadExecutable,   // not a program for this machine
  NotNewer,        // the published version is not above the running hall's
  NotSigned,       // no signature, or one of the wrong length
  BadSignature,    // the signature does not match the vendor's key
  WriteFailed,     // temporary file, permissions or the final rename
  RefusedTarget,   // the target is the running updater itself
};

struct UpdateResult {
  UpdateStatus status = UpdateStatus::WriteFailed;
  int httpStatus = 0;         // of the failing request, 0 when none answered
  int64_t received = 0;       // bytes kept from the download
  std::string detail;         // for logs: the library's or system's reason

  bool ok() const { return status == UpdateStatus::Installed; }
};

// A short fixed English text for the window and the log; empty for
// Installed. The text as a translation's source, with %1 where the HTTP
// status goes, comes from UpdateStatusSource (context "UpdateStatus").
std::string UpdateStatusText(const UpdateResult& r);
const char* UpdateStatusSource(UpdateStatus status);

struct DownloadRequest {
  std::string url;
  std::filesystem::path target;  // the hall executable to replace
  int64_t expectedSize = 0;
  // The vendor's key; without one nothing is accepted.
  std::optional<PublicKey> vendorKey;
  // The catalogue's version of the new hall and the running hall's own.
  float publishedVersion = 0;
  float runningVersion = 0;
  long connectTimeoutMs = 2000;
  long receiveTimeoutMs = 4000;  // a transfer stalled this long fails
};

// Called from the downloading thread with 0..99; 100 is never reported here
// because the file is only done once it has been checked and installed.
using ProgressFn = std::function<void(int percent)>;

// Runs the whole update on the calling thread. At most `expectedSize` bytes
// are kept (a longer file is cut there). `cancel` is polled throughout.
UpdateResult DownloadAndInstall(const DownloadRequest& request, const ProgressFn& progress,
                                const std::atomic<bool>& cancel);

// DownloadAndInstall on a thread of its own. Both callbacks run on that
// thread; `done` is its last act.
class CHallDownloader {
 public:
  using DoneFn = std::function<void(const UpdateResult&)>;

  CHallDownloader() = default;
  ~CHallDownloader();  // cancels and joins
  CHallDownloader(const CHallDownloader&) = delete;
  CHallDownloader& operator=(const CHallDownloader&) = delete;

  // False while a download runs.
  bool start(DownloadRequest request, ProgressFn progress, DoneFn done);
  void cancel() { cancel_ = true; }
  void wait();
  bool busy() const { return running_.load(); }

 private:
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<bool> cancel_{false};
};

// ---- starting the new hall ------------------------------------------------------

// The new hall starts in the installation folder, in a session of its own.
using zanvo::LaunchProgram;

}  // namespace zanvo::updater
