/*
 * Tests CIconLoader, which fetches one avatar picture over HTTP on its own thread, stores it under
 * the install root and tells the window with a message. The local httplib server's answer depends
 * on the id in the address. The fixture hands the loader a Site of callbacks: whether the user is
 * still in the room, a requeue hook recorded under a mutex, a counter for downloads that ended
 * without a picture, and the window handle to notify. Each test starts a download, waits for it,
 * then checks lastOutcome, the file, the messages and the callbacks.
 */
#include "zanvo/ui/icon_loader.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "zanvo/platform/paths.h"
#include "zanvo/ui/ui_messages.h"

namespace zanvo {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A fake picture of the given length, filled with 0x7f, whose first two bytes are "BM" whenever
// there is room for them.
std::string Picture(size_t size = kAvatarBytes) {
  std::string p(size, '\x7f');
  if (size >= 2) {
    p[0] = 'B';
    p[1] = 'M';
  }
  return p;
}

TEST(AvatarCheck, StartsWithBM) {
  // Any prefix that could still become "BM" passes, including nothing at all; the first wrong byte
  // fails.
  EXPECT_TRUE(LooksLikeAvatar("BM", 2));
  EXPECT_TRUE(LooksLikeAvatar("B", 1));  // judged when more arrives
  EXPECT_TRUE(LooksLikeAvatar("", 0));
  EXPECT_FALSE(LooksLikeAvatar("<h", 2));
  EXPECT_FALSE(LooksLikeAvatar("BA", 2));
  EXPECT_FALSE(LooksLikeAvatar("x", 1));
}

// A local avatar site serving what each account's entry in `pages` says.
class Avatars : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("zanvo-avatars-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // Points the install root at the test folder so that avatar files are written there.
    SetInstallRoot(dir_);
    // The id picks the answer: 404 an error page, 500 an empty failure, 11 a picture with 500
    // extra bytes, 12 only 900 bytes, 13 one byte per chunk, and any other id a full picture.
    server_.Get(R"(/avatar/(\d+)\.bmp)", [this](const httplib::Request& req, httplib::Response& res) {
      ++requests_;
      std::string id = req.matches[1];
      if (id == "404") {
        res.status = 404;
        res.set_content("<html>missing</html>", "text/html");
      } else if (id == "500") {
        res.status = 500;
      } else if (id == "11") {
        res.set_content(Picture(kAvatarBytes + 500), "image/bmp");  // more than a picture
      } else if (id == "12") {
        res.set_content(Picture(900), "image/bmp");  // cut short
      } else if (id == "13") {
        // One byte at a time: the check waits for the second.
        res.set_chunked_content_provider("image/bmp", [](size_t offset, httplib::DataSink& sink) {
          // Each call sends the byte at the stream's current offset and ends the stream once all
          // kAvatarBytes have gone out.
          static const std::string p = Picture();
          if (offset >= p.size()) {
            sink.done();
            return true;
          }
          sink.write(p.data() + offset, 1);
          return true;
        });
      } else {
        res.set_content(Picture(), "image/bmp");
      }
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(1ms);
    handle_ = RegisterWindowQueue();
    CIconLoader::Site site;
    site.inRoom = [this] { return inRoom_.load(); };
    // The loader calls these from its own thread, hence the atomics and the mutex around
    // requeued_.
    site.requeue = [this](int kind, int32_t id) {
      std::lock_guard<std::mutex> g(lock_);
      requeued_.push_back({kind, id});
    };
    site.finishedWithoutPicture = [this] { ++finished_; };
    site.notify = handle_;
    loader_.setSite(site);
    loader_.setTiming({1000, 1000});
  }
  void TearDown() override {
    // The loader is waited for before the server stops, so no download is still talking to it.
    loader_.wait();
    server_.stop();
    thread_.join();
    UnregisterWindowQueue(handle_);
    SetInstallRoot({});
    fs::remove_all(dir_);
  }
  std::string base() { return "http://127.0.0.1:" + std::to_string(port_) + "/avatar/"; }
  // Each download must be accepted, and the loader must be idle once its thread has ended.
  void download(int kind, int32_t id) {
    ASSERT_TRUE(loader_.start(kind, id, base()));
    loader_.wait();
    EXPECT_FALSE(loader_.busy());
  }
  std::vector<std::pair<int, int32_t>> requeued() {
    std::lock_guard<std::mutex> g(lock_);
    return requeued_;
  }

  fs::path dir_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  WindowHandle handle_ = 0;
  CIconLoader loader_;
  std::atomic<bool> inRoom_{true};
  std::atomic<int> requests_{0}, finished_{0};
  std::mutex lock_;
  std::vector<std::pair<int, int32_t>> requeued_;
};

TEST_F(Avatars, APictureIsWrittenAndAnnounced) {
  struct Case {
    const char* name;
    int kind;
    int32_t id;
    const char* file;
  } cases[] = {{"player", kAvatarKindPlayer, 7, "avatar/7.bmp"},
               {"friend", kAvatarKindFriend, 8, "avatarChat/8.bmp"},
               {"only the picture's bytes are kept", kAvatarKindPlayer, 11, "avatar/11.bmp"},
               {"one byte at a time", kAvatarKindPlayer, 13, "avatar/13.bmp"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    download(c.kind, c.id);
    // Players land in avatar/ and friends in avatarChat/. Only kAvatarBytes are kept even when the
    // server sends more, and exactly one loaded message carries the kind in wParam and the id in
    // lParam.
    EXPECT_EQ(loader_.lastOutcome(), CIconLoader::Outcome::Picture);
    EXPECT_EQ(fs::file_size(dir_ / c.file), static_cast<uintmax_t>(kAvatarBytes));
    std::vector<WindowMessage> m = DrainWindowMessages(handle_);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].message, ui::UM_AVATAR_LOADED);
    EXPECT_EQ(m[0].wParam, static_cast<uint32_t>(c.kind));
    EXPECT_EQ(m[0].lParam, static_cast<uint32_t>(c.id));
  }
  // The main window reports the picture; the loader never marks it done.
  EXPECT_EQ(finished_.load(), 0);
}

TEST_F(Avatars, FailuresLeaveNoFileAndNoMessage) {
  struct Case {
    const char* name;
    int32_t id;
    CIconLoader::Outcome outcome;
    bool requeued;
  } cases[] = {
      {"an error page is not a picture", 404, CIconLoader::Outcome::Dropped, false},
      {"nothing received", 500, CIconLoader::Outcome::RetryLater, true},
      {"a picture cut short", 12, CIconLoader::Outcome::RetryLater, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An error page is dropped for good, while an empty answer or a short picture goes back to the
    // queue. None of them writes a file or sends a message.
    size_t before = requeued().size();
    download(kAvatarKindPlayer, c.id);
    EXPECT_EQ(loader_.lastOutcome(), c.outcome);
    EXPECT_FALSE(fs::exists(AvatarFile(kAvatarKindPlayer, c.id)));
    EXPECT_TRUE(DrainWindowMessages(handle_).empty());
    EXPECT_EQ(requeued().size(), before + (c.requeued ? 1 : 0));
  }
  // Each of the three failures calls finishedWithoutPicture once, whether or not it was requeued.
  EXPECT_EQ(finished_.load(), 3);
}

TEST_F(Avatars, RetriesEndAndLeavingTheRoomDrops) {
  // A failing picture goes back to the queue at most twice.
  for (int i = 0; i < kAvatarTries + 1; ++i) download(kAvatarKindFriend, 500);
  // kAvatarTries + 1 failed downloads of the same picture produce only kAvatarTries - 1 requeues;
  // the later attempts are not put back.
  EXPECT_EQ(requeued().size(), static_cast<size_t>(kAvatarTries - 1));
  // Out of the room nothing is kept or queued again.
  inRoom_ = false;
  // Once inRoom returns false, even a good picture is dropped, with no file and no message.
  download(kAvatarKindPlayer, 9);
  EXPECT_EQ(loader_.lastOutcome(), CIconLoader::Outcome::Dropped);
  EXPECT_FALSE(fs::exists(AvatarFile(kAvatarKindPlayer, 9)));
  EXPECT_TRUE(DrainWindowMessages(handle_).empty());
}

TEST_F(Avatars, AnUnreachableSiteIsRetriedLater) {
  // With the server stopped, the connection fails, and that counts as a retry, not a drop.
  server_.stop();
  ASSERT_TRUE(loader_.start(kAvatarKindPlayer, 5, base()));
  loader_.wait();
  EXPECT_EQ(loader_.lastOutcome(), CIconLoader::Outcome::RetryLater);
  EXPECT_EQ(requeued().size(), 1u);
  EXPECT_FALSE(fs::exists(AvatarFile(kAvatarKindPlayer, 5)));
}

}  // namespace
}  // namespace zanvo
