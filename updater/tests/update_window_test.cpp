// The updater's window and the Update program against a small web site on
// the loopback interface: the new hall replaces the old one and is started;
// after a failure or a cancel the old hall stays and nothing is started.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "update_window.h"
#include "zanvo/platform/paths.h"
#include "zanvo/ui/local_files.h"
#include "zanvo/ui/signature.h"

extern char** environ;

namespace zanvo::updater {
namespace {
namespace fs = std::filesystem;

std::string ReadAll(const fs::path& p) { return ReadFileText(p, 8 << 20).value_or(""); }

bool WaitFor(const std::function<bool()>& done, int ms = 20000) {
  for (int waited = 0; waited < ms; waited += 10) {
    if (done()) return true;
    QTest::qWait(10);
  }
  return done();
}

// The vendor's key pair of these tests: the installation trusts its public
// half, the site signs the new hall with the secret one.
struct VendorKeys {
  VendorKeys() { MakeKeyPair(pub, sec); }
  PublicKey pub{};
  SecretKey sec{};
};
const VendorKeys& TestKeys() {
  static VendorKeys keys;
  return keys;
}

std::string SignatureOf(const std::string& data) {
  fs::path f = fs::temp_directory_path() / ("update_window_sig_" + std::to_string(::getpid()));
  std::ofstream(f, std::ios::binary | std::ios::trunc) << data;
  Signature sig{};
  EXPECT_TRUE(SignFile(f, TestKeys().sec, sig));
  fs::remove(f);
  return std::string(reinterpret_cast<const char*>(sig.data()), sig.size());
}

// Serves the new hall, signed by the vendor: whole, slowly (a pause before
// each piece), or not at all.
class HallSite {
 public:
  enum class Mode { Whole, Slow, Missing };
  HallSite(std::string body, Mode mode) : body_(std::move(body)), signature_(SignatureOf(body_)), mode_(mode) {
    server_.Get("/Zanvo/Zanvo1.exe.sig", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(signature_, "application/octet-stream");
    });
    server_.Get("/Zanvo/Zanvo1.exe", [this](const httplib::Request&, httplib::Response& res) {
      if (mode_ == Mode::Missing) {
        res.status = 404;
        return;
      }
      res.set_content_provider(body_.size(), "application/octet-stream",
                               [this](size_t offset, size_t length, httplib::DataSink& sink) {
                                 if (mode_ == Mode::Slow) std::this_thread::sleep_for(std::chrono::milliseconds(100));
                                 if (stopping_) return false;
                                 sink.write(body_.data() + offset, std::min<size_t>(length, 4096));
                                 return true;
                               });
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    for (int i = 0; i < 5000 && !server_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~HallSite() {
    stopping_ = true;
    server_.stop();
    thread_.join();
  }
  int port() const { return port_; }

 private:
  std::string body_;
  std::string signature_;
  Mode mode_;
  std::atomic<bool> stopping_{false};
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

class UpdateWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("update_window_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "Game" / "dat");
    std::ofstream(dir_ / "Zanvo1", std::ios::binary) << kOldHall;
    ASSERT_TRUE(WritePublicKeyFile(dir_ / "Game" / "dat" / "Vendor.key", TestKeys().pub));
    newHall_ = ReadAll(ZANVO_STARTED_MARKER);
    ASSERT_GT(newHall_.size(), 1000u);
    SetInstallRoot(dir_);
  }
  void TearDown() override {
    SetInstallRoot({});
    fs::remove_all(dir_);
  }
  // The settings name the site, the version file the new hall's size.
  void publish(const HallSite& site) {
    std::ofstream(dir_ / "Game" / "dat" / "G4.dat")
        << "http://127.0.0.1:" << site.port() << "/ http://order 88,127.0.0.1 90,127.0.0.1 http://avatars/ lobby\n";
    std::ofstream(dir_ / "Game" / "dat" / "G5.dat") << "1.13 " << newHall_.size() << "\n";
  }
  bool started() const { return fs::exists(dir_ / "started.txt"); }
  void expectOldHallAndNothingStarted() {
    EXPECT_TRUE(ReadAll(dir_ / "Zanvo1") == kOldHall) << "the old hall was changed";
    EXPECT_FALSE(started()) << "a program was started";
    for (const auto& e : fs::directory_iterator(dir_))
      EXPECT_EQ(e.path().filename().string().find(".part"), std::string::npos) << "left behind: " << e.path();
  }

  static constexpr const char* kOldHall = "the old hall";
  fs::path dir_;
  std::string newHall_;
};

TEST_F(UpdateWindow, ReplacesTheHallAndStartsIt) {
  HallSite site(newHall_, HallSite::Mode::Whole);
  publish(site);
  auto* form = new TForm_UpdateZurare;
  QPointer<TForm_UpdateZurare> alive(form);
  form->setAttribute(Qt::WA_DeleteOnClose);
  form->show();
  // The window closes itself once the new hall is in place, then starts it.
  ASSERT_TRUE(WaitFor([&] { return alive.isNull(); })) << "the window stayed open";
  ASSERT_TRUE(WaitFor([&] { return started(); })) << "the new hall was not started";
  EXPECT_TRUE(ReadAll(dir_ / "Zanvo1") == newHall_) << "the hall was not replaced";
  EXPECT_EQ(ReadAll(dir_ / "started.txt"), fs::canonical(dir_).string() + "\n0\n");
}

TEST_F(UpdateWindow, AFailedDownloadStartsNothing) {
  HallSite site(newHall_, HallSite::Mode::Missing);
  publish(site);
  TForm_UpdateZurare form;
  const QString waiting = form.bsSkinStdLabel1->text();
  form.show();
  ASSERT_TRUE(WaitFor([&] { return form.bsSkinStdLabel1->text() != waiting; })) << "no failure was shown";
  EXPECT_FALSE(form.bsSkinButton1->isEnabled());  // nothing to finish
  QTest::mouseClick(form.bsSkinButton2, Qt::LeftButton);
  EXPECT_FALSE(form.isVisible());
  EXPECT_FALSE(form.succeeded());
  // A start would have happened in the close, which has run.
  expectOldHallAndNothingStarted();
}

TEST_F(UpdateWindow, CancelDuringTheDownloadStartsNothing) {
  HallSite site(newHall_, HallSite::Mode::Slow);
  publish(site);
  TForm_UpdateZurare form;
  form.show();
  ASSERT_TRUE(WaitFor([&] { return form.ProgressBar_UpdateZurare->value() > 0; })) << "the download never began";
  QTest::mouseClick(form.bsSkinButton2, Qt::LeftButton);
  EXPECT_FALSE(form.isVisible());
  EXPECT_FALSE(form.succeeded());
  expectOldHallAndNothingStarted();
}

// The Update program itself, as the hall starts it: in the installation
// folder, without arguments. It ends by itself once the new hall runs.
TEST_F(UpdateWindow, TheProgramReplacesTheHallAndEnds) {
  HallSite site(newHall_, HallSite::Mode::Whole);
  publish(site);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "ZANVO_INSTALL_DIR=", 18) != 0 && std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0)
      env.emplace_back(*e);
  env.push_back("ZANVO_INSTALL_DIR=" + dir_.string());
  env.push_back("QT_QPA_PLATFORM=offscreen");
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = ZANVO_UPDATE_PROGRAM;
  char* argv[] = {program.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
  pid_t pid = -1;
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ASSERT_EQ(rc, 0) << program;

  int status = 0;
  bool ended = WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 60000);
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  ASSERT_TRUE(ended) << "Update did not end";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(WaitFor([&] { return started(); })) << "the new hall was not started";
  EXPECT_TRUE(ReadAll(dir_ / "Zanvo1") == newHall_) << "the hall was not replaced";
}

}  // namespace
}  // namespace zanvo::updater
