/*
 * Tests CFileLoader, which downloads over HTTP on its own thread and reports progress and results
 * as window messages, against a local httplib server. Each test starts a download, then either
 * waits for the thread to end and drains the window queue, or polls the queue until a given
 * message arrives. A version file must replace its destination only when the whole body arrived. A
 * package is kept only after its signature, served at the package's address plus ".sig", checks
 * out against the given public key.
 */
#include "zanvo/ui/file_loader.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "zanvo/ui/local_files.h"
#include "zanvo/ui/signature.h"
#include "zanvo/ui/ui_messages.h"

namespace zanvo {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(DownloadPercent, Rules) {
  // Percentages round down, and only done == total gives 100: 4095/4096 is 99, and 5000/4096,
  // beyond the total, stays at 99. A negative done or a zero total gives 0.
  struct Case {
    int64_t done, total;
    int percent;
  } cases[] = {{0, 4096, 0}, {-1, 10, 0}, {2048, 4096, 50}, {4096, 4096, 100}, {4095, 4096, 99},
               {9999, 10000, 99}, {5000, 10000, 50}, {10, 0, 0}, {5000, 4096, 99}};
  for (const auto& c : cases) EXPECT_EQ(DownloadPercent(c.done, c.total), c.percent) << c.done << "/" << c.total;
}

// A local web site on a free port, serving what each test puts in `pages`.
class Loader : public ::testing::Test {
 protected:
  // The folder name carries the process id and the test name so runs do not collide, and any
  // leftover from an earlier run is wiped first.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("zanvo-loader-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    server_.Get("/zanvo/G15.dat", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(body_, "application/octet-stream");
    });
    server_.Get("/Zanvo/download/Chess.exe", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(body_, "application/octet-stream");
    });
    server_.Get("/Zanvo/download/Chess.exe.sig", [this](const httplib::Request&, httplib::Response& res) {
      if (signature_.empty()) {
        res.status = 404;
        return;
      }
      res.set_content(signature_, "application/octet-stream");
    });
    server_.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
      // Sends two 50-byte chunks, then stalls for three seconds and ends the stream, so a client
      // sees 100 bytes followed by silence.
      res.set_chunked_content_provider("application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
        if (offset < 100) {
          std::string part(50, 'x');
          sink.write(part.data(), part.size());
          return true;
        }
        std::this_thread::sleep_for(3s);  // then stall
        return false;
      });
    });
    // Binds before listening so the port is known, then spins until the server thread is running.
    port_ = server_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(1ms);
    handle_ = RegisterWindowQueue();
    loader_.setTiming({1000, 1000});
    ASSERT_TRUE(MakeKeyPair(key_, secret_));
  }
  void TearDown() override {
    // The download is cancelled and the server stopped before waiting on the loader. The queue and
    // the folder are removed only after the loader's thread has ended.
    loader_.cancelPackage();
    server_.stop();
    thread_.join();
    loader_.wait();
    UnregisterWindowQueue(handle_);
    fs::remove_all(dir_);
  }
  std::string url(const std::string& path) { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  // Collects messages until `last` arrives (or a generous deadline passes).
  std::vector<WindowMessage> until(uint32_t last) {
    // Messages are taken a batch at a time, so the result can include messages that followed
    // `last` in the same batch. After 20 seconds it records a failure and returns what it has.
    std::vector<WindowMessage> all;
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
      bool seen = false;
      for (auto& m : DrainWindowMessages(handle_)) {
        all.push_back(m);
        seen = seen || m.message == last;
      }
      if (seen) return all;
      std::this_thread::sleep_for(5ms);
    }
    ADD_FAILURE() << "no message " << last;
    return all;
  }
  uint32_t versionResult() {
    auto msgs = until(ui::UM_VERSION_FILE);
    // 99 matches neither the success value 0 nor the failure value 1 that the tests expect, so a
    // missing message fails the comparison.
    return msgs.empty() ? 99 : msgs.back().lParam;
  }

  // The package as the vendor signs it.
  std::string sign(const std::string& data, const SecretKey& secret) {
    // Signs through a real file because SignFile reads from disk; the returned string holds the
    // raw signature bytes, as the server sends them.
    fs::path f = dir_ / "to-sign";
    EXPECT_TRUE(WriteFileAtomic(f, data));
    Signature sig{};
    EXPECT_TRUE(SignFile(f, secret, sig));
    fs::remove(f);
    return std::string(reinterpret_cast<const char*>(sig.data()), sig.size());
  }
  // Every message of one package download, up to the thread's end.
  std::vector<WindowMessage> package(int64_t total) {
    // Waiting for the thread to end first means the drain returns every message of this download,
    // not only those sent so far.
    EXPECT_TRUE(loader_.startPackage(url("/Zanvo/download/Chess.exe"), dest(), total, handle_, key_));
    loader_.wait();
    return DrainWindowMessages(handle_);
  }
  fs::path dest() const { return dir_ / "Chess.exe"; }

  fs::path dir_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  WindowHandle handle_ = 0;
  std::string body_;
  std::string signature_;  // served at the package's address + ".sig"
  PublicKey key_{};
  SecretKey secret_{};
  CFileLoader loader_;
};

TEST_F(Loader, VersionFileIsWrittenWhenComplete) {
  // The 7 header characters plus 2993 filler make 3000 bytes, and the destination's folders do not
  // exist yet.
  body_ = "1.12 0\n" + std::string(2993, '#');  // 3000 bytes
  fs::path dest = dir_ / "Game" / "dat" / "G5.dat";
  ASSERT_TRUE(loader_.startVersionFile(url("/zanvo/G15.dat"), dest, handle_));
  EXPECT_EQ(versionResult(), 0u);
  EXPECT_EQ(ReadFileText(dest).value_or(""), body_);
  // Only the finished file remains; no .part sibling is left behind.
  EXPECT_FALSE(fs::exists(dest.string() + ".part"));
}

TEST_F(Loader, VersionFileFailuresKeepTheOldFile) {
  fs::path dest = dir_ / "G5.dat";
  // Each case starts from a file holding "old" and must report 1 while leaving that file
  // untouched. The cases are a 10240-byte body, a 404, a refused port, the stalling route and a
  // non-HTTP address.
  struct Case {
    std::string what;
    std::string url;
    std::string body;
  } cases[] = {
      {"too big", url("/zanvo/G15.dat"), std::string(10240, 'x')},
      {"not found", url("/nothing"), ""},
      {"refused", "http://127.0.0.1:1/zanvo/G15.dat", ""},
      {"stalled", url("/slow"), ""},
      {"not http", "file:///etc/passwd", ""},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(WriteFileAtomic(dest, "old"));
    body_ = c.body;
    ASSERT_TRUE(loader_.startVersionFile(c.url, dest, handle_)) << c.what;
    EXPECT_EQ(versionResult(), 1u) << c.what;
    EXPECT_EQ(ReadFileText(dest).value_or(""), "old") << c.what;
    // Waits for the loader's thread before the next case starts.
    loader_.wait();
  }
  body_ = std::string(10239, 'x');  // one byte under the limit is accepted
  ASSERT_TRUE(loader_.startVersionFile(url("/zanvo/G15.dat"), dest, handle_));
  EXPECT_EQ(versionResult(), 0u);
}

TEST_F(Loader, PackageProgressAndSize) {
  body_ = std::string(4096, 'p');
  signature_ = sign(body_, secret_);
  auto msgs = package(4096);
  // 4096 of 4096 bytes gives exactly three progress messages, 0, 50 and 100, and the signature is
  // saved beside the package.
  ASSERT_EQ(msgs.size(), 3u);
  for (size_t i = 0; i < msgs.size(); ++i) {
    EXPECT_EQ(msgs[i].message, ui::UM_DOWNLOAD_PROGRESS);
    EXPECT_EQ(msgs[i].wParam, std::vector<uint32_t>({0, 50, 100})[i]);
  }
  EXPECT_EQ(fs::file_size(dest()), 4096u);
  EXPECT_EQ(ReadFileText(dest().string() + ".sig").value_or(""), signature_) << "the signature is kept for the run";

  // A catalogue size larger than the file never reaches 100.
  msgs = package(5000);
  // With a total of 5000, the 4096 bytes reach 4096 * 100 / 5000 = 81.92. That shows as 81 in the
  // message just before the final incomplete-download failure.
  ASSERT_FALSE(msgs.empty());
  for (auto& m : msgs) EXPECT_FALSE(m.message == ui::UM_DOWNLOAD_PROGRESS && m.wParam == 100);
  EXPECT_EQ(msgs.back().message, ui::UM_DOWNLOAD_FAILED);
  EXPECT_EQ(msgs.back().wParam, ui::DOWNLOAD_FAILED_INCOMPLETE);
  EXPECT_EQ(msgs[msgs.size() - 2].wParam, 81u);
  // A failing request reports once.
  ASSERT_TRUE(loader_.startPackage(url("/missing.exe"), dest(), 5000, handle_, key_));
  // This start is not waited for, so the queue is polled until the failure arrives; the 404 status
  // travels in lParam.
  msgs = until(ui::UM_DOWNLOAD_FAILED);
  EXPECT_EQ(msgs.back().wParam, ui::DOWNLOAD_FAILED_REQUEST);
  EXPECT_EQ(msgs.back().lParam, 404u);
}

TEST_F(Loader, UnsignedPackageIsDeleted) {
  body_ = std::string(4096, 'p');
  PublicKey strangerKey{};
  SecretKey stranger{};
  ASSERT_TRUE(MakeKeyPair(strangerKey, stranger));
  std::string good = sign(body_, secret_);
  std::string flipped = good;
  flipped[3] ^= 1;
  // Every case must end as an unsigned failure, with no 100 percent message and neither the
  // package nor its .sig left behind. The cases: no signature (the server answers 404), 63 bytes,
  // one changed bit, another key's signature, a signature over other bytes, and a correct
  // signature with no vendor key.
  struct Case {
    const char* name;
    std::string signature;
    bool withKey;
  } cases[] = {
      {"missing", "", true},
      {"short", good.substr(0, 63), true},
      {"one bit off", flipped, true},
      {"a stranger's", sign(body_, stranger), true},
      {"another file's", sign(body_ + "x", secret_), true},
      {"no vendor key", good, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    signature_ = c.signature;
    ASSERT_TRUE(loader_.startPackage(url("/Zanvo/download/Chess.exe"), dest(), 4096, handle_,
                                     c.withKey ? std::optional<PublicKey>(key_) : std::nullopt));
    loader_.wait();
    auto msgs = DrainWindowMessages(handle_);
    ASSERT_FALSE(msgs.empty());
    for (auto& m : msgs) EXPECT_FALSE(m.message == ui::UM_DOWNLOAD_PROGRESS && m.wParam == 100);
    EXPECT_EQ(msgs.back().message, ui::UM_DOWNLOAD_FAILED);
    EXPECT_EQ(msgs.back().wParam, ui::DOWNLOAD_FAILED_UNSIGNED);
    EXPECT_FALSE(fs::exists(dest())) << "an unsigned package was left to run";
    EXPECT_FALSE(fs::exists(dest().string() + ".sig"));
  }
}

TEST_F(Loader, CancelStopsWritingAndReportsNothing) {
  fs::path dest = dir_ / "Slow.exe";
  // With a total of 200, the server's first 100 bytes make the halfway message 50. A second start
  // while the first is running is refused.
  ASSERT_TRUE(loader_.startPackage(url("/slow"), dest, 200, handle_, key_));
  EXPECT_FALSE(loader_.startPackage(url("/slow"), dest, 200, handle_, key_));  // one at a time
  // until() returns on any progress message, so it repeats until a 50 shows that the first 100
  // bytes are in.
  for (bool half = false; !half;) {
    for (auto& m : until(ui::UM_DOWNLOAD_PROGRESS)) half = half || m.wParam == 50;
  }
  loader_.cancelPackage();
  // Right after cancelling, the file holds the 100 bytes received, and it must not grow while the
  // thread ends. A cancelled download sends no failure message.
  EXPECT_EQ(fs::file_size(dest), 100u);
  auto size = fs::file_size(dest);
  loader_.wait();
  EXPECT_EQ(fs::file_size(dest), size);
  for (auto& m : DrainWindowMessages(handle_)) EXPECT_NE(m.message, ui::UM_DOWNLOAD_FAILED) << m.wParam << " " << m.lParam;
}

}  // namespace
}  // namespace zanvo
