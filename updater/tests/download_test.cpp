// The download against a small web site on the loopback interface.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "zanvo/updater/update.h"

namespace zanvo::updater {
namespace {
namespace fs = std::filesystem;

// Reads the whole file as bytes. A file that cannot be opened gives an empty string, which then
// fails the comparisons instead of throwing.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A real executable of this machine: the head of this test program.
std::string ElfPayload(size_t size) {
  std::ifstream in("/proc/self/exe", std::ios::binary);
  std::string data(size, '\0');
  in.read(data.data(), static_cast<std::streamsize>(size));
  // Trims to what was actually read, so a program smaller than size yields fewer bytes; the first
  // test asserts the full length before using it.
  data.resize(static_cast<size_t>(in.gcount()));
  return data;
}

// The vendor's key pair of these tests, and a stranger's.
struct Keys {
  // Both pairs are made once per process through TestKeys, so every vendor signature below matches
  // the key that request() puts into each DownloadRequest.
  Keys() {
    MakeKeyPair(vendor, vendorSecret);
    MakeKeyPair(stranger, strangerSecret);
  }
  PublicKey vendor{}, stranger{};
  SecretKey vendorSecret{}, strangerSecret{};
};
const Keys& TestKeys() {
  static Keys keys;
  return keys;
}

std::string SignatureOf(const std::string& data, const SecretKey& key) {
  // The process id keeps parallel test processes from sharing the file; calls within one process
  // run one after another, so one name suffices.
  fs::path f = fs::temp_directory_path() / ("upd_sig_" + std::to_string(::getpid()));
  std::ofstream(f, std::ios::binary | std::ios::trunc) << data;
  Signature sig{};
  EXPECT_TRUE(SignFile(f, key, sig));
  fs::remove(f);
  // The raw signature bytes become the body served for the signature request.
  return std::string(reinterpret_cast<const char*>(sig.data()), sig.size());
}
std::string VendorSigned(const std::string& data) { return SignatureOf(data, TestKeys().vendorSecret); }

// What the site serves for the hall and for its signature.
struct SiteContent {
  // The defaults describe a full 200 answer with no signature. A signatureStatus other than 200
  // serves a short text in place of the signature.
  SiteContent(std::string b = {}, int s = 200, size_t drop = std::string::npos, std::string sg = {},
              int ss = 200)
      : body(std::move(b)), status(s), dropAfter(drop), signature(std::move(sg)), signatureStatus(ss) {}
  std::string body;
  int status = 200;
  size_t dropAfter = std::string::npos;  // the connection dies after this many bytes
  std::string signature;                 // served when signatureStatus is 200
  int signatureStatus = 200;
  // Pause before each chunk, so cancellation can be tested on a slow transfer.
  std::chrono::milliseconds chunkDelay{0};
};
// A hall as the vendor publishes it: signed over the whole file.
SiteContent Signed(const std::string& body) { return SiteContent(body, 200, std::string::npos, VendorSigned(body)); }

class Site {
 public:
  Site() {
    // The hall is served from a fixed path, and its signature from the same path with .sig
    // appended.
    server_.Get("/Zanvo/Zanvo1.exe", [this](const httplib::Request&, httplib::Response& res) { serveHall(res); });
    server_.Get("/Zanvo/Zanvo1.exe.sig", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard<std::mutex> g(lock_);
      // Counted under the lock, so a test can read from its own thread how often the signature was
      // asked for.
      ++signatureRequests_;
      res.status = content_.signatureStatus;
      res.set_content(content_.signatureStatus == 200 ? content_.signature : "not here", "application/octet-stream");
    });
    // Binding to any free port on the loopback interface lets tests run side by side. listen runs
    // on its own thread, and the loop below waits until it is running so the first request cannot
    // arrive too early.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~Site() {
    // stop makes the blocking listen call return; only then can the thread be joined.
    server_.stop();
    thread_.join();
  }

  void set(SiteContent c) {
    // Handlers read the content on the server's thread, so changes go through the same lock.
    std::lock_guard<std::mutex> g(lock_);
    content_ = std::move(c);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/Zanvo/Zanvo1.exe"; }
  int signatureRequests() {
    std::lock_guard<std::mutex> g(lock_);
    return signatureRequests_;
  }

 private:
  void serveHall(httplib::Response& res) {
    SiteContent c;
    {
      std::lock_guard<std::mutex> g(lock_);
      // Copied under the lock, so a set() during the response cannot change what this request
      // serves.
      c = content_;
    }
    res.status = c.status;
    if (c.status != 200) {
      res.set_content("<html>error</html>", "text/html");
      return;
    }
    // Shared, so the provider callback, which the server calls after this handler returns, still
    // has the bytes.
    auto body = std::make_shared<std::string>(c.body);
    // Content-Length always announces the whole body; a drop cuts it short.
    res.set_content_provider(body->size(), "application/octet-stream",
                             [body, c](size_t offset, size_t length, httplib::DataSink& sink) {
                               // At most 16384 bytes per call, never past dropAfter. Example: with
                               // a 200000-byte body and dropAfter 120000, seven full chunks reach
                               // 114688 and the eighth stops at 120000 with 5312 bytes. The next
                               // call then returns false, closing the connection 80000 bytes short
                               // of the announced length.
                               size_t end = std::min(offset + std::min<size_t>(length, 16384), c.dropAfter);
                               if (end <= offset) return false;
                               if (c.chunkDelay.count()) std::this_thread::sleep_for(c.chunkDelay);
                               sink.write(body->data() + offset, end - offset);
                               return true;
                             });
  }

  httplib::Server server_;
  std::thread thread_;
  std::mutex lock_;
  SiteContent content_;
  int signatureRequests_ = 0;
  int port_ = 0;
};

class UpdaterDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id plus test name gives each test its own folder, cleared first in case an earlier
    // run left one behind.
    dir_ = fs::temp_directory_path() /
           ("upd_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    target_ = dir_ / "Zanvo1";
    // Every test starts with a known old hall, which the failure cases expect to find unchanged.
    std::ofstream(target_, std::ios::binary) << kOldHall;
  }
  void TearDown() override { fs::remove_all(dir_); }

  DownloadRequest request(int64_t expected) {
    DownloadRequest r;
    r.url = site_.url();
    r.target = target_;
    r.expectedSize = expected;
    r.vendorKey = TestKeys().vendor;
    // 1.13 against 1.12 differs by more than a thousandth, so the default request passes the
    // version check.
    r.publishedVersion = 1.13f;
    r.runningVersion = 1.12f;
    return r;
  }
  UpdateResult run(const DownloadRequest& r) {
    // Never set, so these runs go to completion; cancellation is tested through CHallDownloader.
    std::atomic<bool> cancel{false};
    return DownloadAndInstall(r, [this](int p) { progress_.push_back(p); }, cancel);
  }
  std::set<std::string> folderNames() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
    return names;
  }
  void expectOldHallKept() {
    EXPECT_TRUE(ReadAll(target_) == kOldHall) << "the old hall was changed";
    // A failed update must also remove its temporary file, so the folder holds only the hall.
    EXPECT_EQ(folderNames(), std::set<std::string>{"Zanvo1"}) << "a temporary file was left behind";
  }

  static constexpr const char* kOldHall = "the old hall";
  Site site_;
  fs::path dir_, target_;
  std::vector<int> progress_;
};

TEST_F(UpdaterDownload, InstallsOnlyACompleteSignedProgram) {
  const std::string elf = ElfPayload(200000);
  ASSERT_EQ(elf.size(), 200000u);
  std::string foreign = elf;
  // Byte 18 is EI_NIDENT + 2, where CheckElfHeader reads the machine. Choosing between two values
  // always changes the byte, whatever this build's machine is.
  foreign[18] = static_cast<char>(foreign[18] == 2 ? 8 : 2);  // another architecture
  // Replacing the first two bytes breaks the ELF signature.
  std::string windows = "MZ" + elf.substr(2);
  // 5000 bytes beyond the 200000 that the request announces.
  const std::string longer = elf + std::string(5000, 'x');
  // A vendor signature over exactly the 200000-byte program, reused by the cases that serve it.
  const std::string good = VendorSigned(elf);
  const auto npos = std::string::npos;

  // A signature answered with 404 counts as unsigned, while 503 is an HTTP error. A served body of
  // 63 bytes, or the 71-byte HTML text, counts as unsigned with no HTTP status. The longer file
  // installs only because the download stops at the announced size, and the signature over those
  // bytes then matches.
  struct Case {
    const char* name;
    SiteContent site;
    UpdateStatus status;
    int http;
  } cases[] = {
      {"exact size, signed", Signed(elf), UpdateStatus::Installed, 200},
      {"longer file is cut at the announced size", {longer, 200, npos, good}, UpdateStatus::Installed, 200},
      {"shorter file", Signed(elf.substr(0, 150000)), UpdateStatus::Truncated, 200},
      {"connection drops mid-file", {elf, 200, 120000, good}, UpdateStatus::Truncated, 200},
      {"not found", {elf, 404, npos, good}, UpdateStatus::HttpError, 404},
      {"server error", {elf, 500, npos, good}, UpdateStatus::HttpError, 500},
      {"windows program", Signed(windows), UpdateStatus::BadExecutable, 200},
      {"program for another machine", Signed(foreign), UpdateStatus::BadExecutable, 200},
      {"signature of another file", {elf, 200, npos, VendorSigned(foreign)}, UpdateStatus::BadSignature, 200},
      {"signed by a stranger", {elf, 200, npos, SignatureOf(elf, TestKeys().strangerSecret)},
       UpdateStatus::BadSignature, 200},
      {"cut file no longer matches the signature", {longer, 200, npos, VendorSigned(longer)},
       UpdateStatus::BadSignature, 200},
      {"unsigned", {elf, 200, npos, "", 404}, UpdateStatus::NotSigned, 404},
      {"short signature", {elf, 200, npos, good.substr(0, 63)}, UpdateStatus::NotSigned, 0},
      {"signature as text", {elf, 200, npos, "<html>" + std::string(58, 'x') + "</html>"},
       UpdateStatus::NotSigned, 0},
      {"signature request fails", {elf, 200, npos, "", 503}, UpdateStatus::HttpError, 503},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case restores the old hall and clears the progress, since an earlier Installed case
    // replaced the target.
    std::ofstream(target_, std::ios::binary | std::ios::trunc) << kOldHall;
    progress_.clear();
    site_.set(c.site);
    UpdateResult res = run(request(200000));
    EXPECT_EQ(res.status, c.status) << res.detail;
    // The HTTP status is compared only for the HttpError and NotSigned cases, where it holds the
    // answer's code or 0.
    if (c.status != UpdateStatus::BadSignature && c.status != UpdateStatus::BadExecutable &&
        c.status != UpdateStatus::Installed && c.status != UpdateStatus::Truncated) {
      EXPECT_EQ(res.httpStatus, c.http);
    }
    // Progress must never exceed 99 nor go backwards, whatever the outcome.
    for (size_t i = 0; i < progress_.size(); ++i) {
      EXPECT_LE(progress_[i], 99);
      if (i > 0) {
        EXPECT_GE(progress_[i], progress_[i - 1]);
      }
    }
    if (c.status == UpdateStatus::Installed) {
      // received stops at the announced 200000 even when the site sends 205000, and the file holds
      // exactly those bytes.
      EXPECT_EQ(res.received, 200000);
      EXPECT_TRUE(ReadAll(target_) == c.site.body.substr(0, 200000)) << "the installed file differs from the download";
      struct stat st {};
      ASSERT_EQ(::stat(target_.c_str(), &st), 0);
      // The installed hall must be runnable, with mode 0755.
      EXPECT_EQ(st.st_mode & 0777, 0755u);
      EXPECT_EQ(folderNames(), std::set<std::string>{"Zanvo1"});
      ASSERT_FALSE(progress_.empty());
      // The last report is 99, never 100.
      EXPECT_EQ(progress_.back(), 99);
    } else {
      expectOldHallKept();
    }
  }
}

TEST_F(UpdaterDownload, RefusesAHallThatIsNotNewer) {
  const std::string elf = ElfPayload(100000);
  site_.set(Signed(elf));
  // Equal versions, a difference of 0.0005 that the thousandth margin treats as equal, and an
  // older published version.
  struct Case {
    const char* name;
    float published, running;
  } cases[] = {{"same version", 1.12f, 1.12f}, {"within a thousandth", 1.1205f, 1.12f}, {"older", 1.10f, 1.12f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DownloadRequest r = request(100000);
    r.publishedVersion = c.published;
    r.runningVersion = c.running;
    EXPECT_EQ(run(r).status, UpdateStatus::NotNewer);
    expectOldHallKept();
  }
  // The refusal comes before the signature is fetched; the site counts only signature requests.
  EXPECT_EQ(site_.signatureRequests(), 0) << "a refused version was fetched";
  DownloadRequest noKey = request(100000);
  // Without a vendor key the download is not installed and ends as BadSignature.
  noKey.vendorKey.reset();
  EXPECT_EQ(run(noKey).status, UpdateStatus::BadSignature);
  expectOldHallKept();
  EXPECT_TRUE(IsNewerVersion(1.13f, 1.12f));
  EXPECT_FALSE(IsNewerVersion(1.12f, 1.13f));
}

TEST_F(UpdaterDownload, RefusesWhatCannotBeFetched) {
  site_.set(Signed(ElfPayload(1000)));
  // An expected size of 0 and an empty address both mean there is nothing to fetch.
  DownloadRequest noSize = request(0);
  EXPECT_EQ(run(noSize).status, UpdateStatus::NothingToFetch);
  DownloadRequest noUrl = request(1000);
  noUrl.url.clear();
  EXPECT_EQ(run(noUrl).status, UpdateStatus::NothingToFetch);

  // A closed port on the loopback interface: nobody answers.
  DownloadRequest closed = request(1000);
  // Port 1 on the loopback interface normally has no listener, so the connection is refused and no
  // HTTP status is recorded.
  closed.url = "http://127.0.0.1:1/Zanvo/Zanvo1.exe";
  UpdateResult res = run(closed);
  EXPECT_EQ(res.status, UpdateStatus::Unreachable);
  EXPECT_EQ(res.httpStatus, 0);
  expectOldHallKept();
}

TEST_F(UpdaterDownload, NeverReplacesTheRunningUpdater) {
  // A link to this very program stands where the hall should be; renaming
  // over it would be harmless, but the updater must not even try.
  fs::remove(target_);
  // read_symlink gives this test program's path, so the target points at the running executable.
  fs::create_symlink(fs::read_symlink("/proc/self/exe"), target_);
  site_.set(Signed(ElfPayload(1000)));
  UpdateResult res = run(request(1000));
  EXPECT_EQ(res.status, UpdateStatus::RefusedTarget);
  // The link itself is left in place and not replaced by a file.
  EXPECT_TRUE(fs::is_symlink(target_));
}

TEST_F(UpdaterDownload, CancelStopsAndKeepsTheOldHall) {
  SiteContent slow = Signed(ElfPayload(400000));
  // About 25 chunks of 16384 bytes at 50 ms each keep the transfer running for over a second,
  // which is long enough to cancel it mid-file.
  slow.chunkDelay = std::chrono::milliseconds(50);
  site_.set(slow);
  CHallDownloader loader;
  std::atomic<bool> firstProgress{false};
  std::promise<UpdateResult> finished;
  // start runs the download on another thread and reports progress and the final result through
  // the callbacks.
  ASSERT_TRUE(loader.start(request(400000), [&](int) { firstProgress = true; },
                           [&](const UpdateResult& r) { finished.set_value(r); }));
  // A second start while the first is busy is refused.
  EXPECT_FALSE(loader.start(request(400000), {}, {}));  // one at a time
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Cancels only after the first progress report, so the cancel lands during the transfer rather
  // than before it.
  while (!firstProgress && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(firstProgress) << "the download never started";
  loader.cancel();
  auto future = finished.get_future();
  ASSERT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(future.get().status, UpdateStatus::Cancelled);
  // wait is called after the result has arrived; afterwards busy must be false.
  loader.wait();
  EXPECT_FALSE(loader.busy());
  expectOldHallKept();
}

TEST_F(UpdaterDownload, DownloaderThreadReportsTheInstall) {
  const std::string elf = ElfPayload(100000);
  site_.set(Signed(elf));
  CHallDownloader loader;
  std::promise<UpdateResult> finished;
  ASSERT_TRUE(loader.start(request(100000), {}, [&](const UpdateResult& r) { finished.set_value(r); }));
  // Blocks until the finished callback hands over the result from the downloader's thread.
  UpdateResult r = finished.get_future().get();
  loader.wait();
  EXPECT_TRUE(r.ok()) << r.detail;
  EXPECT_TRUE(ReadAll(target_) == elf) << "the installed file differs from the download";
}

// Writing the new hall fails: the target is a folder, the folder is
// read-only, or the target turns into a folder while the file downloads so
// that the final rename fails. The old hall (or the folder) stays as it was
// and no temporary file is left behind.
TEST_F(UpdaterDownload, KeepsTheOldHallWhenWritingFails) {
  const std::string elf = ElfPayload(200000);
  site_.set(Signed(elf));
  // The folder and its file must be untouched, and nothing else may have been added.
  auto expectUntouchedFolder = [&] {
    EXPECT_TRUE(fs::is_directory(target_));
    EXPECT_TRUE(ReadAll(target_ / "kept") == kOldHall) << "the folder's file was changed";
    EXPECT_EQ(folderNames(), std::set<std::string>{"Zanvo1"}) << "a temporary file was left behind";
  };
  auto makeFolder = [&] {
    fs::remove_all(target_);
    fs::create_directories(target_);
    // A file inside the folder shows whether the folder's contents were touched.
    std::ofstream(target_ / "kept") << kOldHall;
  };

  {
    SCOPED_TRACE("the hall is a folder");
    makeFolder();
    UpdateResult res = run(request(200000));
    EXPECT_EQ(res.status, UpdateStatus::WriteFailed) << res.detail;
    expectUntouchedFolder();
  }
  {
    SCOPED_TRACE("the hall turns into a folder before the rename");
    fs::remove_all(target_);
    std::ofstream(target_, std::ios::binary) << kOldHall;
    bool swapped = false;
    std::atomic<bool> cancel{false};
    UpdateResult res = DownloadAndInstall(
        request(200000),
        [&](int) {
          // Runs on the downloading thread within the same DownloadAndInstall call, so swapped is
          // read after the call returns without further synchronisation.
          if (!swapped) makeFolder();  // on the downloading thread, mid-file
          swapped = true;
        },
        cancel);
    ASSERT_TRUE(swapped) << "no progress: the swap never happened";
    EXPECT_EQ(res.status, UpdateStatus::WriteFailed) << res.detail;
    expectUntouchedFolder();
  }
  {
    SCOPED_TRACE("the installation folder is read-only");
    fs::remove_all(target_);
    std::ofstream(target_, std::ios::binary) << kOldHall;
    // For a normal user, removing write permission on the folder blocks creating any file there.
    // Permissions are restored before the check so TearDown can remove the folder.
    if (::geteuid() != 0) {
      fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
      UpdateResult res = run(request(200000));
      fs::permissions(dir_, fs::perms::owner_all);
      EXPECT_EQ(res.status, UpdateStatus::WriteFailed) << res.detail;
    } else {
      // Permissions do not stop root: the folder is mounted read-only in a
      // mount namespace of a child process, which reports the status.
      pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        // Exit codes 100 to 103 name the setup step that failed. They stay apart from the status
        // values, which the check below requires to be under 100.
        if (::unshare(CLONE_NEWNS) != 0) _exit(100);
        // Makes all mounts private, so the read-only remount stays inside this namespace.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(101);
        // Binding the folder onto itself makes it a mount point that can be remounted on its own.
        if (::mount(dir_.c_str(), dir_.c_str(), nullptr, MS_BIND, nullptr) != 0) _exit(102);
        if (::mount(nullptr, dir_.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) _exit(103);
        std::atomic<bool> cancel{false};
        UpdateResult res = DownloadAndInstall(request(200000), {}, cancel);
        // _exit hands the status to the parent as the exit code and keeps the child from running
        // the rest of the test and its cleanup, which belong to the parent.
        _exit(static_cast<int>(res.status));
      }
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFEXITED(status));
      // A code of 100 or more means the namespace could not be set up, so the case fails naming
      // that step rather than reporting a wrong status.
      ASSERT_LT(WEXITSTATUS(status), 100) << "no read-only mount for the test (step " << WEXITSTATUS(status) << ")";
      EXPECT_EQ(static_cast<UpdateStatus>(WEXITSTATUS(status)), UpdateStatus::WriteFailed);
    }
    expectOldHallKept();
  }
}

TEST_F(UpdaterDownload, StartsTheNewProgramInItsFolder) {
  // A stub standing in for the new hall records how it was started.
  fs::path stub = dir_ / "stub.sh";
  // The script writes its working folder and its argument count into started.txt, relative to that
  // folder.
  std::ofstream(stub) << "#!/bin/sh\npwd > started.txt\necho \"$#\" >> started.txt\n";
  fs::permissions(stub, fs::perms::owner_all);
  std::string error;
  pid_t pid = LaunchProgram(stub, dir_, &error);
  ASSERT_GT(pid, 0) << error;
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The expected folder is compared in resolved form, and 0 means the program received no
  // arguments.
  EXPECT_EQ(ReadAll(dir_ / "started.txt"), fs::canonical(dir_).string() + "\n0\n");

  // A missing program gives -1 and an error text that names it.
  EXPECT_EQ(LaunchProgram(dir_ / "missing", dir_, &error), -1);
  EXPECT_NE(error.find("missing"), std::string::npos);
}

}  // namespace
}  // namespace zanvo::updater
