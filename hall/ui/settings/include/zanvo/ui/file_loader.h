#pragma once
// CFileLoader: the hall's HTTP downloader for the version-and-catalogue file
// and for game installer packages. Each transfer runs on its own thread and
// reports only by posting window messages, so the forms never block.
#include <atomic>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "zanvo/platform/window_messages.h"
#include "zanvo/ui/signature.h"

namespace zanvo {

// Progress shown for `done` of `total` bytes: integer percent, 0 before any
// data, and 99 while it rounds to 100 without being complete.
int DownloadPercent(int64_t done, int64_t total);

class CFileLoader {
 public:
  struct Timing {
    long connectMs = 4000;
    long receiveMs = 8000;  // a transfer stalled this long fails
  };

  CFileLoader();
  ~CFileLoader();  // cancels and joins both transfers
  CFileLoader(const CFileLoader&) = delete;
  CFileLoader& operator=(const CFileLoader&) = delete;

  void setTiming(const Timing& t) { timing_ = t; }

  // The version file: `dest` is replaced only by a complete file smaller
  // than 10,240 bytes; then UM_VERSION_FILE with lParam 0 goes to `notify`,
  // on any failure lParam 1. False while a version download runs.
  bool startVersionFile(const std::string& url, const std::filesystem::path& dest, WindowHandle notify);

  // A package of `total` bytes (the catalogue's size): at most that many
  // bytes go to `dest`; UM_DOWNLOAD_PROGRESS (wParam percent) reports to
  // `notify`. 100 is reported only once the whole file is there and its
  // signature (url + ".sig", kept as dest + ".sig") is valid under `key`;
  // otherwise UM_DOWNLOAD_FAILED says why, and an unsigned file is deleted.
  // False while a package download runs.
  bool startPackage(const std::string& url, const std::filesystem::path& dest, int64_t total, WindowHandle notify,
                    const std::optional<PublicKey>& key);

  // Clears the continue flag: the package transfer stops and writes nothing
  // more once this returns.
  void cancelPackage();
  bool versionBusy() const { return version_.running.load(); }
  bool packageBusy() const { return package_.running.load(); }
  // Waits for both transfers to end (tests and shutdown).
  void wait();

 private:
  struct Transfer {
    std::thread thread;
    std::atomic<bool> running{false};
    std::atomic<bool> proceed{true};
    std::mutex fileLock;  // guards `file` against a cancel
    FILE* file = nullptr;
  };
  bool start(Transfer& t, bool versionMode, const std::string& url, const std::filesystem::path& dest,
             int64_t total, WindowHandle notify);
  void run(Transfer& t, bool versionMode, std::string url, std::filesystem::path dest, int64_t total,
           WindowHandle notify);
  // The package's signature: its bytes, or empty when none could be had.
  std::string fetchSignature(const std::string& url);

  Timing timing_;
  Transfer version_;
  Transfer package_;
  std::optional<PublicKey> packageKey_;
};

// The process-wide downloader.
CFileLoader& FileLoader();

}  // namespace zanvo
