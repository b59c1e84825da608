/*
 * Fetches, checks and installs a new hall on the calling thread, in a fixed order: the request is
 * validated, a target that is this program and a version that is not newer are refused, and the
 * vendor key must be present. Then the signature is fetched into memory, and the hall is streamed
 * into a hidden temporary file beside the target, cut at the announced size, while its first 64
 * bytes are kept. Only a complete file passes on to the ELF header check, the signature check,
 * fsync, chmod, close and an atomic rename over the target. Easy wraps one curl handle and the
 * options both requests share, including the cancel flag polled from curl's progress callback.
 * TempFile removes the partial file on every early return, and CHallDownloader runs the whole
 * thing on one thread at a time.
 */
#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <mutex>
#include <system_error>
#include <vector>

#include "zanvo/updater/update.h"


namespace zanvo::updater {
namespace fs = std::filesystem;

namespace {

// curl_global_init is not thread-safe, so call_once runs it once even when several downloads
// start.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
  });
}

// Reads errno when called, so it must follow the failing call before anything else can change
// errno.
std::string ErrnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

class Easy {
 public:
  // curl_easy_init can return null; both callers check get() before setup or perform.
  Easy() : h_(curl_easy_init()) {}
  ~Easy() {
    if (h_) curl_easy_cleanup(h_);
    if (headers_) curl_slist_free_all(headers_);
  }
  Easy(const Easy&) = delete;
  Easy& operator=(const Easy&) = delete;

  CURL* get() const { return h_; }
  const char* error() const { return error_; }
  // 0 when no HTTP response arrived at all; the callers read 0 as "no answer".
  long status() const {
    long code = 0;
    curl_easy_getinfo(h_, CURLINFO_RESPONSE_CODE, &code);
    return code;
  }

  // The options both requests share: a fresh copy from the web only, the
  // agreed time-outs, and a cancel check at least once a second.
  void setup(const std::string& url, const DownloadRequest& r, const std::atomic<bool>* cancel) {
    error_[0] = 0;
    curl_easy_setopt(h_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h_, CURLOPT_ERRORBUFFER, error_);
    curl_easy_setopt(h_, CURLOPT_USERAGENT, "FileDownloader");
    // Keeps libcurl from using signals, needed when it runs on a thread other than the main one.
    curl_easy_setopt(h_, CURLOPT_NOSIGNAL, 1L);
    // Both the first request and every redirect are limited to http and https.
    curl_easy_setopt(h_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h_, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h_, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(h_, CURLOPT_CONNECTTIMEOUT_MS, r.connectTimeoutMs);
    // A receive time-out: less than a byte a second for that long ends it.
    curl_easy_setopt(h_, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Milliseconds rounded up to whole seconds, at least 1: 4000 gives 4, 4500 gives 5, 0 gives 1.
    curl_easy_setopt(h_, CURLOPT_LOW_SPEED_TIME, std::max(1L, (r.receiveTimeoutMs + 999) / 1000));
    // Each setup call appends both headers again, so it is meant to run once per Easy.
    headers_ = curl_slist_append(headers_, "Cache-Control: no-cache");
    headers_ = curl_slist_append(headers_, "Pragma: no-cache");
    curl_easy_setopt(h_, CURLOPT_HTTPHEADER, headers_);
    // Turns on the transfer-info callback; a nonzero return from it aborts the transfer.
    curl_easy_setopt(h_, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h_, CURLOPT_XFERINFOFUNCTION, &Easy::OnProgress);
    // The const_cast only passes the flag through curl's void pointer; OnProgress only loads it.
    curl_easy_setopt(h_, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(cancel));
  }

 private:
  static int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<std::atomic<bool>*>(user)->load() ? 1 : 0;
  }

  CURL* h_;
  curl_slist* headers_ = nullptr;
  char error_[CURL_ERROR_SIZE] = {};
};

// ---- the signature ------------------------------------------------------------

struct SmallBody {
  // Lets the write callback ask for the status of the response whose body is arriving.
  CURL* h = nullptr;
  std::string data;
  bool tooLong = false;
};

size_t CollectSmall(char* data, size_t size, size_t count, void* user) {
  auto* b = static_cast<SmallBody*>(user);
  size_t n = size * count;
  long code = 0;
  curl_easy_getinfo(b->h, CURLINFO_RESPONSE_CODE, &code);
  // Bodies of non-200 answers are swallowed, not kept; the status decides after perform.
  if (code != 200) return n;  // an error page: not kept
  // A signature is 64 bytes; anything much longer is not one.
  if (b->data.size() + n > 1024) {
    b->tooLong = true;
    return 0;
  }
  b->data.append(data, n);
  return n;
}

// Ok with the signature's bytes in `signature`, or the reason to stop.
UpdateResult FetchSignature(const DownloadRequest& r, const std::atomic<bool>& cancel, std::string& signature) {
  UpdateResult res;
  res.status = UpdateStatus::Installed;  // "carry on"
  Easy easy;
  if (!easy.get()) {
    res.status = UpdateStatus::Unreachable;
    res.detail = "cannot create an HTTP handle";
    return res;
  }
  SmallBody body;
  body.h = easy.get();
  easy.setup(r.url + kSignatureSuffix, r, &cancel);
  curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &CollectSmall);
  curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &body);
  CURLcode rc = curl_easy_perform(easy.get());
  long code = easy.status();
  // Checked first because a cancelled transfer also ends with a curl error code.
  if (cancel.load()) {
    res.status = UpdateStatus::Cancelled;
    return res;
  }
  // Code 0 means no response came back at all, so the library's message is the only reason there
  // is.
  if (code == 0) {
    res.status = UpdateStatus::Unreachable;
    res.detail = easy.error()[0] ? easy.error() : curl_easy_strerror(rc);
    return res;
  }
  // A missing signature file is NotSigned, not an HTTP error.
  if (code == 404 || code == 410) {
    res.status = UpdateStatus::NotSigned;
    res.httpStatus = static_cast<int>(code);
    res.detail = "the site publishes no signature";
    return res;
  }
  if (code != 200) {
    res.status = UpdateStatus::HttpError;
    res.httpStatus = static_cast<int>(code);
    res.detail = "signature request answered " + std::to_string(code);
    return res;
  }
  // The body must be exactly kSignatureBytes long: 63 or 65 bytes fail here with "wrong length".
  if (body.tooLong || rc != CURLE_OK || body.data.size() != kSignatureBytes) {
    res.status = UpdateStatus::NotSigned;
    res.detail = body.tooLong ? "signature file too long" : rc != CURLE_OK ? curl_easy_strerror(rc)
                                                                          : "signature of the wrong length";
    return res;
  }
  signature = std::move(body.data);
  return res;
}

// ---- the file -----------------------------------------------------------------------

struct Sink {
  CURL* h = nullptr;
  int fd = -1;
  int64_t expected = 0;
  int64_t received = 0;
  bool notOk = false;       // the answer was not 200: nothing was written
  bool writeFailed = false;
  std::string writeError;
  // The first bytes written, up to 64, kept in memory for CheckElfHeader after the download.
  uint8_t head[64] = {};
  size_t headLen = 0;
  const ProgressFn* progress = nullptr;
  // Starts at 0, so 0 is never reported; afterwards only a changed percentage is.
  int lastPercent = 0;
};

size_t WriteChunk(char* data, size_t size, size_t count, void* user) {
  auto* s = static_cast<Sink*>(user);
  size_t n = size * count;
  long code = 0;
  curl_easy_getinfo(s->h, CURLINFO_RESPONSE_CODE, &code);
  // A non-200 answer stops the transfer at its first body byte, before anything reaches the file.
  if (code != 200) {
    s->notOk = true;
    return 0;
  }
  // Never beyond the announced size: with 1000 expected, 990 received and a 16-byte chunk, take is
  // 10 and the other 6 are dropped.
  size_t take = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), s->expected - s->received));
  for (size_t off = 0; off < take;) {
    ssize_t w = ::write(s->fd, data + off, take - off);
    if (w < 0 && errno == EINTR) continue;
    // A zero-byte write counts as failure, so the loop cannot spin without progress.
    if (w <= 0) {
      s->writeFailed = true;
      s->writeError = ErrnoText("write");
      return 0;
    }
    off += static_cast<size_t>(w);
  }
  // The header copy fills from the start of each chunk's kept part until it holds 64 bytes.
  if (s->headLen < sizeof s->head) {
    size_t h = std::min(take, sizeof s->head - s->headLen);
    std::memcpy(s->head + s->headLen, data, h);
    s->headLen += h;
  }
  s->received += static_cast<int64_t>(take);
  // 100 waits until the file is checked and in place.
  int p = std::min(UpdatePercent(s->received, s->expected), 99);
  if (p != s->lastPercent && s->progress && *s->progress) {
    s->lastPercent = p;
    (*s->progress)(p);
  }
  // The announced size is all we take: reading stops there.
  return s->received >= s->expected ? 0 : n;
}

// Removes the temporary file unless it was renamed into place.
class TempFile {
 public:
  explicit TempFile(const fs::path& target) {
    // Hidden and in the target's own folder, so the final rename stays in one file system:
    // dir/Zanvo1 gives dir/.Zanvo1.part- with six random characters.
    std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".part-XXXXXX")).string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    // mkostemp creates the file exclusively with mode 0600; O_CLOEXEC keeps the descriptor from
    // passing to the launched hall.
    fd_ = mkostemp(buf.data(), O_CLOEXEC);
    if (fd_ >= 0) path_ = buf.data();
    else error_ = ErrnoText("create temporary file");
  }
  ~TempFile() {
    closeFd();
    // Runs on every early return of DownloadAndInstall; only keep(), called after the rename,
    // stops the unlink.
    if (!path_.empty() && !kept_) ::unlink(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  const std::string& error() const { return error_; }
  // A second call does nothing and returns true, so the destructor can call it after
  // DownloadAndInstall did.
  bool closeFd() {
    if (fd_ < 0) return true;
    int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0;
  }
  void keep() { kept_ = true; }

 private:
  int fd_ = -1;
  std::string path_, error_;
  bool kept_ = false;
};

bool IsRunningProgram(const fs::path& target) {
  std::error_code ec;
  if (!fs::exists(target, ec)) return false;
  // Compares the file itself, not the name, with this process's executable, so a link to this
  // program also matches; any error counts as not matching.
  return fs::equivalent(target, "/proc/self/exe", ec) && !ec;
}

void SyncFolder(const fs::path& folder) {
  // An empty parent means the current folder; syncing the folder makes the rename durable, and
  // failures are ignored.
  int dfd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return;
  (void)::fsync(dfd);
  ::close(dfd);
}

}  // namespace

UpdateResult DownloadAndInstall(const DownloadRequest& r, const ProgressFn& progress, const std::atomic<bool>& cancel) {
  GlobalInit();
  UpdateResult res;
  // The same 1 .. kMaxHallSize range ParseHallSize enforces.
  if (r.url.empty() || r.expectedSize < 1 || r.expectedSize > kMaxHallSize || r.target.empty()) {
    res.status = UpdateStatus::NothingToFetch;
    res.detail = r.url.empty() ? "no download address" : "no valid size for the new hall";
    return res;
  }
  // Made absolute so parent_path, used for the temporary file and the folder sync, is a real
  // folder even for a bare name.
  const fs::path target = fs::absolute(r.target);
  std::error_code ec;
  if (IsRunningProgram(target)) {
    res.status = UpdateStatus::RefusedTarget;
    res.detail = target.string() + " is the running updater";
    return res;
  }
  // The error code is not examined, so an error here reads as "not a folder".
  if (fs::is_directory(target, ec)) {
    res.status = UpdateStatus::WriteFailed;
    res.detail = target.string() + " is a folder";
    return res;
  }

  // An older (or the same) hall is never put back in place, signed or not.
  if (!IsNewerVersion(r.publishedVersion, r.runningVersion)) {
    res.status = UpdateStatus::NotNewer;
    res.detail = "published " + std::to_string(r.publishedVersion) + ", running " + std::to_string(r.runningVersion);
    return res;
  }
  if (!r.vendorKey) {
    res.status = UpdateStatus::BadSignature;
    res.detail = SignatureVerdictText(SignatureVerdict::NoKey);
    return res;
  }
  std::string signature;
  // The small signature comes first so a missing or wrong-length one stops before the large
  // download; ok() here means "carry on".
  if (UpdateResult s = FetchSignature(r, cancel, signature); !s.ok()) return s;

  // Created before the download so that from here on every return removes the partial file.
  TempFile temp(target);
  if (temp.fd() < 0) {
    res.status = UpdateStatus::WriteFailed;
    res.detail = temp.error();
    return res;
  }

  Easy easy;
  if (!easy.get()) {
    res.status = UpdateStatus::Unreachable;
    res.detail = "cannot create an HTTP handle";
    return res;
  }
  Sink sink;
  sink.h = easy.get();
  sink.fd = temp.fd();
  sink.expected = r.expectedSize;
  sink.progress = &progress;
  easy.setup(r.url, r, &cancel);
  curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &WriteChunk);
  curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &sink);
  CURLcode rc = curl_easy_perform(easy.get());
  long code = easy.status();
  // Filled in now so every later result, failing or not, reports the byte count and status.
  res.received = sink.received;
  res.httpStatus = static_cast<int>(code);

  if (cancel.load()) {
    res.status = UpdateStatus::Cancelled;
    return res;
  }
  // A non-200 answer is an HTTP error even when WriteChunk never saw its body.
  if (sink.notOk || (code != 0 && code != 200)) {
    res.status = UpdateStatus::HttpError;
    res.detail = "the site answered " + std::to_string(code);
    return res;
  }
  if (sink.writeFailed) {
    res.status = UpdateStatus::WriteFailed;
    res.detail = sink.writeError;
    return res;
  }
  // WriteChunk never goes past the announced size, so only fewer bytes reach here: 600 of 1000
  // with a response is Truncated, with none at all Unreachable.
  if (sink.received != r.expectedSize) {
    res.status = code == 0 ? UpdateStatus::Unreachable : UpdateStatus::Truncated;
    res.detail = std::to_string(sink.received) + " of " + std::to_string(r.expectedSize) + " bytes";
    if (rc != CURLE_OK) res.detail += std::string(": ") + (easy.error()[0] ? easy.error() : curl_easy_strerror(rc));
    return res;
  }

  // Complete: only a program for this machine, and only the published one.
  if (ElfVerdict v = CheckElfHeader(sink.head, sink.headLen); v != ElfVerdict::Ok) {
    res.status = UpdateStatus::BadExecutable;
    res.detail = ElfVerdictText(v);
    return res;
  }
  // The whole file as it will be installed, under the vendor's key.
  if (SignatureVerdict v = VerifyFileSignature(temp.path(), signature, r.vendorKey); v != SignatureVerdict::Valid) {
    // Mismatch becomes BadSignature, FileError becomes WriteFailed, and the other verdicts
    // (Missing, Malformed, NoKey) become NotSigned.
    res.status = v == SignatureVerdict::Mismatch ? UpdateStatus::BadSignature : UpdateStatus::NotSigned;
    if (v == SignatureVerdict::FileError) res.status = UpdateStatus::WriteFailed;
    res.detail = SignatureVerdictText(v);
    return res;
  }

  // Every failure from here to the rename is a WriteFailed, each with its own system reason.
  res.status = UpdateStatus::WriteFailed;
  // The new contents reach the disk before any name points at them.
  if (::fsync(temp.fd()) != 0) {
    res.detail = ErrnoText("fsync");
    return res;
  }
  // The temporary file was created 0600; the installed hall must be executable.
  if (::fchmod(temp.fd(), 0755) != 0) {
    res.detail = ErrnoText("chmod");
    return res;
  }
  if (!temp.closeFd()) {
    res.detail = ErrnoText("close");
    return res;
  }
  // Checked again right before the rename: a target swapped for a link to us
  // meanwhile must still not be replaced.
  if (IsRunningProgram(target)) {
    res.status = UpdateStatus::RefusedTarget;
    res.detail = target.string() + " is the running updater";
    return res;
  }
  // rename replaces the target in one step: other processes see the old hall or the new one, never
  // a partial file.
  if (::rename(temp.path().c_str(), target.c_str()) != 0) {
    res.detail = ErrnoText("rename");
    return res;
  }
  // The temporary name no longer exists; keep() only stops the destructor's unlink.
  temp.keep();
  SyncFolder(target.parent_path());
  res.status = UpdateStatus::Installed;
  res.detail.clear();
  return res;
}

// ---- the thread ------------------------------------------------------------------

CHallDownloader::~CHallDownloader() {
  // The thread's lambda uses this object's flags, so it is joined before they go away.
  cancel();
  wait();
}

bool CHallDownloader::start(DownloadRequest request, ProgressFn progress, DoneFn done) {
  // One download at a time; a second start while one runs is refused.
  if (running_.load()) return false;
  // The previous thread has finished but must be joined, since assigning over a joinable
  // std::thread terminates the program.
  if (thread_.joinable()) thread_.join();
  // Cleared so a cancel of the previous download does not stop this one.
  cancel_ = false;
  running_ = true;
  thread_ = std::thread([this, request = std::move(request), progress = std::move(progress), done = std::move(done)] {
    UpdateResult r = DownloadAndInstall(request, progress, cancel_);
    if (done) done(r);
    // Cleared only after done returns, so busy() stays true while done runs.
    running_ = false;
  });
  return true;
}

void CHallDownloader::wait() {
  // Skips the join when called from the download thread itself, for example from inside done,
  // where joining would throw.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

}  // namespace zanvo::updater
