/*
 * Each test gets its own installation folder, a local HTTP server on a background thread that
 * serves the version file G15.dat, a scripted login server, an in-memory secret store and hall
 * hooks that record message boxes. SetUp starts both servers before writing G4.dat, because that
 * file needs their ports, and installs the hooks and secret store before any form exists. A test
 * then calls startHall, which creates the forms and shows the login. TearDown undoes all of this
 * in reverse.
 */
#pragma once
// A hall in a temporary installation folder, with a local web site for the
// version file, a scripted login server, recorded message boxes and an
// in-memory secret store.
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include "main_window.h"
#include "login_dialog.h"
#include "dialogs.h"
#include "hall_forms.h"
#include "posted_messages.h"
#include "scripted_server.h"
#include "secret_store.h"
#include "user_folders.h"
#include "zanvo/core/session_facade.h"
#include "zanvo/core/server_connection.h"
#include "zanvo/platform/paths.h"
#include "zanvo/ui/local_files.h"

namespace zanvo::testing {
namespace fs = std::filesystem;

// Answers a read at once through the callback; an unknown user gets an empty string.
class MemorySecrets : public ui::SecretStore {
 public:
  void read(const QString& user, std::function<void(const QString&)> done) override { done(values.value(user)); }
  void write(const QString& user, const QString& password) override { values[user] = password; }
  void remove(const QString& user) override { values.remove(user); }
  QHash<QString, QString> values;
};

// Served as the version file until setVersionFile replaces it.
inline const char* kTestCatalogue =
    "1.12 245760\n8 65 46\n"
    "0 0 0 1.0 http://h/ 0 000 Zanvo Games\n"
    "1 -1 2 1.0 http://h/board 0 000 Board Games\n"
    "1 1 4 1.0 http://h/chess 5000 101 Chess\n"
    "1 2 7 0 127.0.0.1:9000:1 0 101001 Beginners\n"
    "1 2 7 1 127.0.0.1:9000:2 0 101002 Masters\n"
    "1 0 3 1.0 http://h/news 0 000 News\n";

class HallFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name keeps folders apart between tests of one process; remove_all clears what an
    // earlier run with the same pid left.
    dir_ = fs::temp_directory_path() / ("zanvo-hall-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "Game" / "dat");
    UseOwnUserFolders(dir_);
    SetInstallRoot(dir_);

    versionFile_ = kTestCatalogue;
    // Runs on webThread_ while the test may change the file, hence the lock; a status other than
    // 200 is sent with no body.
    web_.Get("/zanvo/G15.dat", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard<std::mutex> g(webLock_);
      if (versionStatus_ != 200) {
        res.status = versionStatus_;
        return;
      }
      res.set_content(versionFile_, "application/octet-stream");
    });
    // Port 0 style binding picks a free port; the loop waits until the listener runs so the first
    // request cannot come too early.
    webPort_ = web_.bind_to_any_port("127.0.0.1");
    webThread_ = std::thread([this] { web_.listen_after_bind(); });
    while (!web_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    ASSERT_TRUE(server_.start());
    writeSettings(server_.port());

    ui::SetSecretStore(&secrets_);
    // Questions get questionAnswer_ and plain boxes 1; errors are recorded as "Error n" and each
    // quit is counted.
    ui::SetHallHooks({[this](QWidget*, const QString& text, bool question) {
                        messages_ << text;
                        return question ? questionAnswer_ : 1;
                      },
                      [this](int n) { messages_ << QStringLiteral("Error %1").arg(n); },
                      [this] { ++quits_; }});
    ResetSession();
    CGameClient::Timing t;
    t.answerTimeoutMs = 1500;
    Client().setTiming(t);
  }

  void TearDown() override {
    // The forms go before the session is reset; the web server must be stopped before the join, or
    // the join would block on the listening loop.
    ui::DestroyHallForms();
    ResetSession();
    ui::SetHallHooks({});
    ui::SetSecretStore(nullptr);
    web_.stop();
    webThread_.join();
    SetInstallRoot({});
    fs::remove_all(dir_);
  }

  // `lobby` is the lobby server word ("port,host" or a host on port 89).
  void writeSettings(uint16_t loginPort, const std::string& lobby = "127.0.0.1") {
    std::string site = "http://127.0.0.1:" + std::to_string(webPort_);
    std::ofstream(dir_ / "Game" / "dat" / "G4.dat")
        << site << "/zanvo/home.html " << site << "/order.html " << loginPort << ",127.0.0.1 " << loginPort + 1
        << ",127.0.0.1 " << site << "/avatar/ " << lobby << "\n";
  }
  void setVersionFile(const std::string& text, int status = 200) {
    std::lock_guard<std::mutex> g(webLock_);
    versionFile_ = text;
    versionStatus_ = status;
  }

  // Creates the forms and shows the main window, which shows the login.
  void startHall() {
    ui::CreateHallForms();
    main()->show();
    ASSERT_TRUE(login());
    ASSERT_TRUE(login()->isVisible());
  }
  ui::TForm_DodiZadira* main() { return ui::Forms().Form_DodiZadira; }
  // Null until the forms are created.
  ui::TForm_Telnet* login() { return main() ? main()->loginDialog() : nullptr; }


 public:
  // Polls every 10 ms while Qt handles events, with one last check after the time runs out.
  static bool waitFor(const std::function<bool()>& done, int ms = 10000) {
    for (int waited = 0; waited < ms; waited += 10) {
      if (done()) return true;
      QTest::qWait(10);
    }
    return done();
  }

 protected:
  void typeLogin(const QString& user, const QString& password) {
    login()->Exit_ID->setText(user);
    login()->Edit_PW->setText(password);
  }

  fs::path dir_;
  httplib::Server web_;
  int webPort_ = 0;
  std::thread webThread_;
  std::mutex webLock_;
  std::string versionFile_;
  int versionStatus_ = 200;
  ScriptedLoginServer server_;
  MemorySecrets secrets_;
  QStringList messages_;
  int questionAnswer_ = 1;
  int quits_ = 0;
};

}  // namespace zanvo::testing
