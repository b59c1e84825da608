/*
 * Downloads player avatar bitmaps, named by account id plus ".bmp", one at a time on a worker
 * thread. start launches run, which copies the Site callbacks under lock_ and calls FetchAvatar.
 * Depending on the outcome, run posts UM_AVATAR_LOADED, or counts retries per (kind, accountId)
 * and requeues through Site while the player is still in the room. WriteChunk keeps only the first
 * kAvatarBytes bytes, checks the "BM" start and asks inRoom on every chunk. setSite, site, start,
 * wait and the retry counts share lock_.
 */
#include "zanvo/ui/icon_loader.h"

#include <curl/curl.h>

#include <cstdio>
#include <cstring>

#include "http_options.h"
#include "zanvo/platform/paths.h"
#include "zanvo/ui/ui_messages.h"

namespace zanvo {

namespace {

// start collects the first two bytes across chunks, because libcurl may deliver only one byte
// first.
struct Sink {
  FILE* file = nullptr;
  int64_t done = 0;
  char start[2] = {0, 0};
  bool notPicture = false;
  bool leftRoom = false;
  const std::function<bool()>* inRoom = nullptr;
};

// Keeps at most the picture's 1782 bytes; a start other than "BM" or a
// player who left the room ends the transfer.
size_t WriteChunk(char* data, size_t size, size_t count, void* user) {
  auto* s = static_cast<Sink*>(user);
  size_t length = size * count;
  // inRoom may hold no function; it is tested before it is called.
  if (s->inRoom && *s->inRoom && !(*s->inRoom)()) {
    s->leftRoom = true;
    return 0;
  }
  // Example: a first chunk of one byte 'B' passes with seen 1, and the next chunk's first byte
  // lands in start[1].
  for (size_t i = 0; i < length && s->done + static_cast<int64_t>(i) < 2; ++i) s->start[s->done + i] = data[i];
  size_t seen = static_cast<size_t>(std::min<int64_t>(s->done + static_cast<int64_t>(length), 2));
  if (!LooksLikeAvatar(s->start, seen)) {
    s->notPicture = true;
    return 0;
  }
  // Never more than kAvatarBytes minus what is already written.
  size_t keep = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(length), kAvatarBytes - s->done));
  if (keep > 0 && std::fwrite(data, 1, keep, s->file) != keep) return 0;
  s->done += static_cast<int64_t>(keep);
  // Whatever follows the picture is not read.
  return s->done >= kAvatarBytes ? 0 : length;
}

}  // namespace

// Checks only the bytes given, so a length of 0 or 1 can pass.
bool LooksLikeAvatar(const char* data, size_t length) {
  if (length >= 1 && data[0] != 'B') return false;
  if (length >= 2 && data[1] != 'M') return false;
  return true;
}

// The friend kind goes to avatarChat; every other kind goes to avatar.
std::filesystem::path AvatarFile(int kind, int32_t accountId) {
  const char* folder = kind == kAvatarKindFriend ? "avatarChat\\" : "avatar\\";
  return InstallPath(folder + std::to_string(accountId) + ".bmp");
}

CIconLoader::~CIconLoader() { wait(); }

void CIconLoader::setSite(Site site) {
  std::lock_guard<std::mutex> g(lock_);
  site_ = std::move(site);
}

CIconLoader::Site CIconLoader::site() {
  std::lock_guard<std::mutex> g(lock_);
  return site_;
}

// Holding lock_ keeps two callers from both passing the running check. A finished thread is joined
// before its object is reused.
bool CIconLoader::start(int kind, int32_t accountId, const std::string& baseUrl) {
  std::lock_guard<std::mutex> g(lock_);
  if (running_.load()) return false;
  if (thread_.joinable()) thread_.join();
  running_.store(true);
  std::string url = AvatarUrl(baseUrl, accountId);
  thread_ = std::thread(&CIconLoader::run, this, kind, accountId, std::move(url));
  return true;
}

// The thread is moved out under the lock and joined outside it, because run takes lock_ itself
// (site() and the retry count) and would otherwise deadlock.
void CIconLoader::wait() {
  std::thread t;
  {
    std::lock_guard<std::mutex> g(lock_);
    t = std::move(thread_);
  }
  if (t.joinable()) t.join();
}

std::string AvatarUrl(const std::string& baseUrl, int32_t accountId) {
  return baseUrl + std::to_string(accountId) + ".bmp";
}

CIconLoader::Outcome FetchAvatar(const std::string& url, const std::filesystem::path& dest,
                                 const CIconLoader::Timing& timing, const std::function<bool()>& inRoom) {
  using Outcome = CIconLoader::Outcome;
  std::error_code ec;
  // Errors are ignored; a failed fopen leaves done at 0, which gives RetryLater.
  std::filesystem::create_directories(dest.parent_path(), ec);
  Sink sink;
  sink.inRoom = &inRoom;
  sink.file = std::fopen(dest.c_str(), "wb");
  if (sink.file) {
    if (CURL* curl = curl_easy_init()) {
      SetDownloadOptions(curl, url, timing.connectMs, timing.receiveMs);
      curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteChunk);
      curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
      curl_easy_perform(curl);  // judged by what arrived, not by how the transfer ended
      curl_easy_cleanup(curl);
    }
    // A failed close sets done to -1 so the picture is not taken as complete.
    if (std::fclose(sink.file) != 0) sink.done = -1;
  }

  Outcome outcome;
  // A complete picture is still dropped if the player left the room while it was downloading.
  if (sink.done == kAvatarBytes)
    outcome = inRoom && !inRoom() ? Outcome::Dropped : Outcome::Picture;
  else if (sink.notPicture || sink.leftRoom)
    outcome = Outcome::Dropped;
  else
    outcome = Outcome::RetryLater;  // an error, nothing received, or a picture cut short
  // Only a complete picture stays on disk.
  if (outcome != Outcome::Picture) std::filesystem::remove(dest, ec);
  return outcome;
}

void CIconLoader::run(int kind, int32_t accountId, std::string url) {
  // Copied once, so the callbacks run outside the lock.
  Site s = site();
  Outcome outcome = FetchAvatar(url, AvatarFile(kind, accountId), timing_, s.inRoom);

  bool requeue = false;
  if (outcome == Outcome::RetryLater) {
    std::lock_guard<std::mutex> g(lock_);
    // Each RetryLater adds one, so the first failure counts 1; a requeue happens only while the
    // count stays below kAvatarTries.
    requeue = ++tries_[{kind, accountId}] < kAvatarTries;
  }
  // Stored before running_ is cleared.
  lastOutcome_.store(outcome);
  running_.store(false);
  // The download-in-progress mark stays for a picture until the main window
  // has taken it.
  if (outcome == Outcome::Picture) {
    PostWindowMessage(s.notify, ui::UM_AVATAR_LOADED, static_cast<uint32_t>(kind), static_cast<uint32_t>(accountId));
    return;
  }
  // A requeue also needs the player still in the room and a requeue callback.
  if (requeue && s.inRoom && s.inRoom() && s.requeue) s.requeue(kind, accountId);
  if (s.finishedWithoutPicture) s.finishedWithoutPicture();
}

// Built on the first call and shared by all callers.
CIconLoader& IconLoader() {
  static CIconLoader loader;
  return loader;
}

}  // namespace zanvo
