/*
 * Downloads the catalogue version file and game packages over HTTP with libcurl and reports to a
 * window through posted messages. Each of the two Transfer slots gets its own worker thread: start
 * launches run, run opens the target file and streams bytes through WriteChunk under the slot's
 * file lock, then checks the length and, for a package, fetches the ".sig" file and verifies it
 * before posting 100 percent. cancelPackage closes the package file under that same lock, so the
 * next WriteChunk returns 0 and libcurl stops. The version file is collected in a ".part" file and
 * renamed into place only when it is complete and below the limit.
 */
#include "zanvo/ui/file_loader.h"

#include <curl/curl.h>

#include <cstdio>
#include <mutex>
#include <system_error>

#include "http_options.h"
#include "zanvo/ui/local_files.h"
#include "zanvo/ui/ui_messages.h"

namespace zanvo {
namespace fs = std::filesystem;

// Integer percent of done over total, and 100 only when they are equal: 2048 of 4096 gives 50, and
// 5000 of 4096 gives 99 instead of 122. Zero or negative inputs give 0.
int DownloadPercent(int64_t done, int64_t total) {
  if (done <= 0 || total <= 0) return 0;
  int64_t p = done * 100 / total;
  if (p >= 100 && done != total) return 99;
  return static_cast<int>(std::min<int64_t>(p, 100));
}

namespace {

// Size of each fwrite and of each progress step in WriteChunk.
constexpr size_t kChunkBytes = 2048;

// curl_global_init must run before any easy handle is made; call_once runs it exactly once even
// when several loaders are built at the same time.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// State handed to WriteChunk through CURLOPT_WRITEDATA. It points into the Transfer, so a cancel
// made on another thread is seen in the middle of a transfer.
struct Sink {
  FILE** file = nullptr;  // the transfer's file; closed by a cancel
  std::mutex* lock = nullptr;
  std::atomic<bool>* proceed = nullptr;
  // Bytes written so far; run compares it with the stated total.
  int64_t done = 0;
  int64_t limit = 0;      // bytes accepted at most
  bool versionMode = false;
  bool overflow = false;  // the version file reached the limit
  // Last percent posted. For a package, run sets it to 0 after posting 0 itself, so 0 is not sent
  // twice.
  int lastPercent = -1;
  WindowHandle notify = 0;
};

// libcurl write callback. Any return value other than the full byte count makes libcurl abort with
// CURLE_WRITE_ERROR.
size_t WriteChunk(char* data, size_t size, size_t count, void* user) {
  auto* s = static_cast<Sink*>(user);
  size_t bytes = size * count;
  std::lock_guard<std::mutex> g(*s->lock);
  // The lock pairs with cancelPackage, so the file cannot be closed between this check and the
  // fwrite below.
  if (!s->proceed->load() || !*s->file) return 0;  // ends the transfer
  // Example: with a limit of 4096, 3000 bytes done and 2048 arriving, only 1096 are written.
  int64_t room = s->limit - s->done;
  size_t take = bytes;
  if (static_cast<int64_t>(take) > room) {
    take = room > 0 ? static_cast<size_t>(room) : 0;
    if (s->versionMode) s->overflow = true;
  }
  // Written and reported in reads of at most 2048 bytes, as the hall
  // always has: a 4096-byte package reports 0, 50 and 100.
  for (size_t off = 0; off < take;) {
    size_t piece = std::min(take - off, kChunkBytes);
    if (std::fwrite(data + off, 1, piece, *s->file) != piece) return 0;
    off += piece;
    s->done += static_cast<int64_t>(piece);
    if (!s->versionMode) {
      // Measured against the limit, which for a package is the size the catalogue states.
      int p = DownloadPercent(s->done, s->limit);
      // 100 waits for the signature check.
      if (p != s->lastPercent && p < 100) {
        s->lastPercent = p;
        PostWindowMessage(s->notify, ui::UM_DOWNLOAD_PROGRESS, static_cast<uint32_t>(p), 0);
      }
    }
  }
  // A version file that does not fit is abandoned; a package that is longer
  // than the catalogue says is simply cut at its stated size.
  if (s->versionMode && s->overflow) return 0;
  // The whole chunk counts as taken even when part of it was dropped, so a package longer than
  // stated keeps transferring without being written.
  return bytes;
}

// Collects the signature body in memory. Returning 0 once the body would pass 1024 bytes aborts
// the request, and fetchSignature then returns an empty string.
size_t CollectSmall(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<std::string*>(user);
  size_t n = size * count;
  // A signature is 64 bytes; anything much longer is not one.
  if (body->size() + n > 1024) return 0;
  body->append(data, n);
  return n;
}

}  // namespace

CFileLoader::CFileLoader() { GlobalInit(); }

// Clearing version_.proceed makes that transfer's next write end it, cancelPackage does the same
// for the package, and wait then joins both threads.
CFileLoader::~CFileLoader() {
  version_.proceed = false;
  cancelPackage();
  wait();
}

// Blocks until both run calls have returned.
void CFileLoader::wait() {
  for (Transfer* t : {&version_, &package_})
    if (t->thread.joinable()) t->thread.join();
}

// After this, WriteChunk finds no file, and run sees proceed false and posts nothing for the
// package.
void CFileLoader::cancelPackage() {
  std::lock_guard<std::mutex> g(package_.fileLock);
  package_.proceed = false;
  if (package_.file) {
    std::fclose(package_.file);
    package_.file = nullptr;
  }
}

bool CFileLoader::startVersionFile(const std::string& url, const fs::path& dest, WindowHandle notify) {
  return start(version_, true, url, dest, static_cast<int64_t>(kVersionFileLimit), notify);
}

// Refused while a package runs, so packageKey_, which run reads when it verifies, is not replaced
// under it.
bool CFileLoader::startPackage(const std::string& url, const fs::path& dest, int64_t total, WindowHandle notify,
                               const std::optional<PublicKey>& key) {
  if (package_.running.load()) return false;
  packageKey_ = key;
  return start(package_, false, url, dest, total, notify);
}

// The total timeout is the connect and receive times together. An error status or any curl failure
// gives an empty string, which is passed on to VerifyFileSignature as it is.
std::string CFileLoader::fetchSignature(const std::string& url) {
  std::string body;
  CURL* curl = curl_easy_init();
  if (!curl) return body;
  SetDownloadOptions(curl, url + kSignatureSuffix, timing_.connectMs, timing_.receiveMs);
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timing_.connectMs + timing_.receiveMs);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CollectSmall);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  CURLcode rc = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  if (rc != CURLE_OK) body.clear();
  return body;
}

// A finished thread is joined before its std::thread is reused, because assigning to a joinable
// std::thread calls std::terminate. running is set before the thread starts, so a second call is
// refused at once.
bool CFileLoader::start(Transfer& t, bool versionMode, const std::string& url, const fs::path& dest, int64_t total,
                        WindowHandle notify) {
  if (t.running.load()) return false;
  if (t.thread.joinable()) t.thread.join();
  t.running = true;
  t.proceed = true;
  t.thread = std::thread(&CFileLoader::run, this, std::ref(t), versionMode, url, dest, total, notify);
  return true;
}

void CFileLoader::run(Transfer& t, bool versionMode, std::string url, fs::path dest, int64_t total,
                      WindowHandle notify) {
  std::error_code ec;
  // The version file is collected beside its place and moved in only when
  // complete, so a failed download never leaves half a catalogue behind.
  fs::path target = versionMode ? fs::path(dest.string() + ".part") : dest;
  // Errors are ignored here; the fopen below then fails and the transfer reports failure.
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);

  Sink sink;
  sink.file = &t.file;
  sink.lock = &t.fileLock;
  sink.proceed = &t.proceed;
  sink.limit = total;
  sink.versionMode = versionMode;
  sink.notify = notify;
  {
    // Opened under the lock because cancelPackage may close the file from another thread.
    std::lock_guard<std::mutex> g(t.fileLock);
    t.file = std::fopen(target.c_str(), "wb");
  }

  bool ok = false;
  long status = 0;
  // A total of 0 or less makes no request, and the transfer fails.
  if (t.file && total > 0) {
    if (!versionMode) {
      sink.lastPercent = 0;
      PostWindowMessage(notify, ui::UM_DOWNLOAD_PROGRESS, 0, 0);
    }
    CURL* curl = curl_easy_init();
    if (curl) {
      curl_slist* headers = nullptr;
      headers = curl_slist_append(headers, "Cache-Control: no-cache");
      headers = curl_slist_append(headers, "Pragma: no-cache");
      SetDownloadOptions(curl, url, timing_.connectMs, timing_.receiveMs);
      curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
      curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
      curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteChunk);
      curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
      CURLcode rc = curl_easy_perform(curl);
      // Read even after a failure; the HTTP status goes out as lParam of UM_DOWNLOAD_FAILED.
      curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
      curl_slist_free_all(headers);
      curl_easy_cleanup(curl);
      // A package cut at its stated size ends the transfer early on purpose.
      ok = rc == CURLE_OK || (!versionMode && rc == CURLE_WRITE_ERROR && sink.done == total);
    }
  }
  // Read before the file is closed, because a cancel both clears proceed and closes the file.
  bool cancelled = !t.proceed.load();
  {
    std::lock_guard<std::mutex> g(t.fileLock);
    if (t.file) {
      // fclose flushes buffered data, so a failure here means the file on disk may be short.
      if (std::fclose(t.file) != 0) ok = false;
      t.file = nullptr;
    }
  }

  if (versionMode) {
    // A version file of exactly kVersionFileLimit bytes sets no overflow, so the size test rejects
    // it as well.
    ok = ok && !cancelled && !sink.overflow && sink.done < static_cast<int64_t>(kVersionFileLimit);
    if (ok) {
      fs::rename(target, dest, ec);
      ok = !ec;
    }
    if (!ok) fs::remove(target, ec);
    t.running = false;
    PostWindowMessage(notify, ui::UM_VERSION_FILE, 0, ok ? 0 : 1);
    return;
  }
  if (cancelled) {
    t.running = false;
    return;
  }
  if (!ok) {
    t.running = false;
    PostWindowMessage(notify, ui::UM_DOWNLOAD_FAILED, ui::DOWNLOAD_FAILED_REQUEST, static_cast<uint32_t>(status));
    return;
  }
  // A transfer that ended early is no package: "Finish" never shows for it.
  if (sink.done != total) {
    t.running = false;
    PostWindowMessage(notify, ui::UM_DOWNLOAD_FAILED, ui::DOWNLOAD_FAILED_INCOMPLETE, static_cast<uint32_t>(status));
    return;
  }
  // Nothing downloaded runs unless the vendor signed exactly these bytes.
  std::string signature = fetchSignature(url);
  // Verified against the file on disk, so these are the bytes that were actually written.
  SignatureVerdict verdict = VerifyFileSignature(dest, signature, packageKey_);
  fs::path sigFile = dest.string() + kSignatureSuffix;
  // Success needs a valid verdict, the signature saved beside the package and no cancel meanwhile;
  // only then is 100 posted.
  if (verdict == SignatureVerdict::Valid && WriteFileAtomic(sigFile, signature) && t.proceed.load()) {
    t.running = false;
    PostWindowMessage(notify, ui::UM_DOWNLOAD_PROGRESS, 100, 0);
    return;
  }
  // Otherwise the package and its signature file are both deleted. A cancelled transfer ends here
  // without a message; for any other failure lParam carries the verdict.
  fs::remove(dest, ec);
  fs::remove(sigFile, ec);
  t.running = false;
  if (t.proceed.load())
    PostWindowMessage(notify, ui::UM_DOWNLOAD_FAILED, ui::DOWNLOAD_FAILED_UNSIGNED, static_cast<uint32_t>(verdict));
}

// Built on the first call and shared by all callers.
CFileLoader& FileLoader() {
  static CFileLoader loader;
  return loader;
}

}  // namespace zanvo
