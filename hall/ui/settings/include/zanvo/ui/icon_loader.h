#pragma once
// CIconLoader: downloads the 24 by 24 avatar pictures that premium players
// and friends uploaded, one at a time, into "avatar\" (room players) or
// "avatarChat\" (friends), and tells the main window with UM_AVATAR_LOADED.
// A picture is exactly 1782 bytes (a 24 by 24 24-bit bitmap) and begins
// with "BM"; anything else is dropped and leaves no file behind.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "zanvo/platform/window_messages.h"

namespace zanvo {

inline constexpr int64_t kAvatarBytes = 1782;
inline constexpr int kAvatarKindPlayer = 1;
inline constexpr int kAvatarKindFriend = 2;
// Tries of one picture before it is given up for good (a server that keeps
// failing must not be asked again and again for as long as the room lasts).
inline constexpr int kAvatarTries = 3;

// Whether a download's first bytes may be a picture: "BM" (a shorter start
// is judged when more arrives).
bool LooksLikeAvatar(const char* data, size_t length);

// The file a downloaded picture goes to: "avatar\<id>.bmp" or
// "avatarChat\<id>.bmp" under the installation folder.
std::filesystem::path AvatarFile(int kind, int32_t accountId);

class CIconLoader {
 public:
  // What the loader needs of the rest of the hall; called on the loader's
  // thread.
  struct Site {
    std::function<bool()> inRoom;                    // the room model's room number is not negative
    std::function<void(int, int32_t)> requeue;       // back to the end of the avatar queue
    std::function<void()> finishedWithoutPicture;    // the next download may start
    WindowHandle notify = 0;                         // gets UM_AVATAR_LOADED
  };
  struct Timing {
    long connectMs = 2000;
    long receiveMs = 4000;
  };

  CIconLoader() = default;
  ~CIconLoader();  // waits for the running download
  CIconLoader(const CIconLoader&) = delete;
  CIconLoader& operator=(const CIconLoader&) = delete;

  void setSite(Site site);
  void setTiming(const Timing& t) { timing_ = t; }

  // Starts the download of `accountId`'s picture from `baseUrl` + id +
  // ".bmp". False (and nothing started) while a download runs.
  bool start(int kind, int32_t accountId, const std::string& baseUrl);
  bool busy() const { return running_.load(); }
  // Waits for the running download (tests and shutdown).
  void wait();

  enum class Outcome { Picture, Dropped, RetryLater };
  // The last download's outcome (tests).
  Outcome lastOutcome() const { return lastOutcome_.load(); }

 private:
  void run(int kind, int32_t accountId, std::string url);
  Site site();

  std::mutex lock_;  // site_, tries_, thread_
  Site site_;
  std::map<std::pair<int, int32_t>, int> tries_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<Outcome> lastOutcome_{Outcome::Dropped};
  Timing timing_;
};

// The process-wide avatar loader.
CIconLoader& IconLoader();

// The address of `accountId`'s picture under the avatar folder's address.
std::string AvatarUrl(const std::string& baseUrl, int32_t accountId);

// One download with the loader's checks, on the caller's thread: the file
// `dest` is kept only for a whole picture (Picture); anything else removes
// it. A picture that arrives after `inRoom` turned false is Dropped (no
// check without `inRoom`).
CIconLoader::Outcome FetchAvatar(const std::string& url, const std::filesystem::path& dest,
                                 const CIconLoader::Timing& timing, const std::function<bool()>& inRoom = {});

}  // namespace zanvo
