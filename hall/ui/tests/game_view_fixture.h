#pragma once
// The hall with the reference server and a game program (ZANVO_TESTGAME: the
// test game, or the chess program): a temporary installation with it as
// "Game/TestGame/TestGame" (and a second copy as "OtherGame"), a catalogue
// whose rooms point at the server, a guest login done through the session
// facade, and recorded message boxes.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTextEdit>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "main_window.h"
#include "needs_display.h"
#include "record_client.h"
#include "user_folders.h"
#include "login_dialog.h"
#include "hall_forms.h"
#include "views.h"
#include "zanvo/core/session_facade.h"
#include "zanvo/core/server_connection.h"
#include "zanvo/core/game_launch.h"
#include "zanvo/core/messages.h"
#include "zanvo/platform/paths.h"
#include "zanvo/server/log.h"
#include "zanvo/server/server.h"
#include "zanvo/server/web_site.h"

namespace zanvo::testing {
namespace fs = std::filesystem;

constexpr uint32_t kTestCommand = 4590, kTestEcho = 4591, kTestEchoReply = 4592;

class GameViewFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ZANVO_NEEDS_DISPLAY(QGuiApplication::platformName() == "xcb") << "needs an X display";
    dir_ = fs::temp_directory_path() / ("zanvo-views-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    for (const char* d : {"Game/dat", "Game/TestGame/House", "Game/OtherGame", "server/site"})
      fs::create_directories(dir_ / d);
    for (const char* game : {"TestGame", "OtherGame"}) {
      fs::copy_file(ZANVO_TESTGAME, dir_ / "Game" / game / game);
      fs::permissions(dir_ / "Game" / game / game, fs::perms::owner_all);
    }
    std::ofstream(dir_ / "Game/TestGame/House/HouseHelp.rtf") << "{\\rtf1\\ansi Room help\\par}";
    std::ofstream(dir_ / "Game/TestGame/House/help.rtf") << "{\\rtf1\\ansi Game help\\par}";
    UseOwnUserFolders(dir_);
    SetInstallRoot(dir_);

    server::SetLogEnabled(false);
    server::ServerConfig cfg;
    cfg.gamePort = cfg.lobbyPort = cfg.chatPort = 0;
    cfg.httpPort = 0;
    cfg.database = dir_ / "server" / "zanvo.db";
    cfg.site = dir_ / "server" / "site";
    cfg.webEnabled = true;  // the avatar pictures
    server::RoomConfig solo, pair, other, invite;
    solo.gameId = pair.gameId = invite.gameId = 101;
    other.gameId = 102;
    solo.seats = 1;
    solo.mode = pair.mode = other.mode = 1;
    invite.mode = 0;  // two players ready up through the invitation
    cfg.rooms = {solo, pair, other, invite};
    server_ = std::make_unique<server::Server>(cfg);
    std::string err;
    ASSERT_TRUE(server_->Start(err)) << err;
    port_ = server_->gamePort();
    writeInstallation();
    // For the documentation's screenshots: the installation's pictures.
    if (QByteArray assets = qgetenv("ZANVO_SCREENSHOT_ASSETS"); !assets.isEmpty())
      QProcess::execute(QString::fromLocal8Bit(assets), {QString::fromStdString(dir_.string())});

    ui::SetHallHooks({[this](QWidget*, const QString& text, bool question) {
                        messages_ << text;
                        return question ? questionAnswer_ : 1;
                      },
                      [this](int n) { messages_ << QStringLiteral("Error %1").arg(n); }, [] {}});
    ResetSession();
    CGameClient::Timing t;
    t.answerTimeoutMs = 1500;
    Client().setTiming(t);
    RegisterGameWindow(0);

    ui::CreateHallForms();
    main()->show();
    ASSERT_TRUE(main()->Views);
    if (main()->loginDialog()) main()->loginDialog()->hide();
    ASSERT_TRUE(logIn());
    main()->ShowBrowserAfterLogin();
    main()->LoadCatalogue();
    ASSERT_TRUE(main()->catalogue);
  }

  void TearDown() override {
    if (QGuiApplication::platformName() != "xcb") return;
    ui::DestroyHallForms();
    ResetSession();
    if (loginQueue_) UnregisterWindowQueue(loginQueue_);
    ui::SetHallHooks({});
    if (server_) server_->Stop();
    server::SetLogEnabled(true);
    // The game programs end with their hall window.
    waitFor([] { return !LastGameRunning(); });
    SetInstallRoot({});
    fs::remove_all(dir_);
  }

  // The hall's login; a guest unless a fixture logs in otherwise.
  virtual bool logIn() { return loginAsGuest(); }
  // The vendor's pages (home, order, games); nothing answers there unless a
  // fixture points them at the server's web site.
  virtual std::string webAddress() { return "http://127.0.0.1:9/"; }

  void writeInstallation() {
    std::string web = webAddress();
    std::string site = "http://127.0.0.1:" + std::to_string(server_->httpPort()) + "/";
    std::ofstream(dir_ / "Game/dat/G4.dat") << web << "home.html " << web << "order.html " << port_
                                             << ",127.0.0.1 " << server_->chatPort() << ",127.0.0.1 " << site
                                             << server::kAvatarFolder << "/ " << server_->lobbyPort()
                                             << ",127.0.0.1\n";
    std::string room = "127.0.0.1:" + std::to_string(port_) + ":";
    std::ofstream(dir_ / "Game/dat/G5.dat")
        << "1.12 245760\n8 65 46\n"
        << "0 0 0 1.0 " << web << " 0 000 Zanvo Games\n"
        << "1 -1 2 1.0 " << web << "board 0 000 Board Games\n"
        << "1 1 4 1.0 " << web << "zanvo/g/TestGame/ 5000 101 TestGame\n"
        << "1 2 7 1 " << room << "0 0 1011001 Solo Room\n"
        << "1 2 7 1 " << room << "1 0 1011002 Pair Room\n"
        << "1 1 5 1.0 " << web << "zanvo/g/OtherGame/ 5000 102 OtherGame\n"
        << "1 5 7 1 " << room << "2 0 1021002 Other Room\n"
        << "1 2 7 1 127.0.0.1:" << unusedPort() << ":0 0 1011002 Silent Room\n"
        << "1 1 6 1.0 " << web << "zanvo/g/Evil/ 5000 103 ../TestGame\n"
        << "1 8 7 1 " << room << "0 0 1031001 Evil Room\n"
        << "1 2 7 1 " << room << "3 0 1010002 Invite Room\n";
  }

  static uint16_t unusedPort() {
    int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(s);
    return ntohs(a.sin_port);
  }

  // The login dialog's part, through the facade.
  bool loginAsGuest() { return loginAs("G", "", true); }
  bool loginAs(const std::string& user, const std::string& password, bool guest = false) {
    if (!loginQueue_) loginQueue_ = RegisterWindowQueue();
    SetLoginDialogHandle(loginQueue_);
    SetGuestLogin(guest ? 1 : 0);
    SetAccountMode(0);
    if (!ConnectLoginServer()) return false;
    if (!waitForLoginMessage(UM_LOGIN_CONNECTED)) return false;
    SendLogin(user, password);
    return waitForLoginMessage(UM_LOGIN_OK);
  }
  bool waitForLoginMessage(uint32_t id) {
    return waitFor([&] {
      for (const WindowMessage& m : DrainWindowMessages(loginQueue_))
        if (m.message == id) return true;
      return false;
    });
  }

  static bool waitFor(const std::function<bool()>& done, int ms = 10000) {
    for (int waited = 0; waited < ms; waited += 10) {
      if (done()) return true;
      QTest::qWait(10);
    }
    return done();
  }

  ui::TForm_DodiZadira* main() { return ui::Forms().Form_DodiZadira; }
  ui::THallViews* views() { return main()->Views; }
  // Catalogue entries by line: 2 TestGame, 3 Solo Room, 4 Pair Room,
  // 5 OtherGame, 6 Other Room, 7 Silent Room, 8 "../TestGame", 9 its room,
  // 10 Invite Room (two seats, invitations).
  TTree* entry(int k) { return main()->catalogue->entries.at(static_cast<size_t>(k)).get(); }
  void enter(int room, int game) { views()->EnterRoom(entry(room), entry(game)); }

  std::string gameLog(const char* game = "TestGame") {
    std::ifstream in(dir_ / "Game" / game / "testgame.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  int logCount(const std::string& line, const char* game = "TestGame") {
    std::string log = gameLog(game);
    int n = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
    return n;
  }
  bool waitForLog(const std::string& line, const char* game = "TestGame", int times = 1) {
    return waitFor([&] { return logCount(line, game) >= times; });
  }

  // Sends the test game a command as a relayed record would arrive.
  void gameCommand(const std::string& text) {
    std::vector<uint8_t> rec(sizeof(NetHeader) + text.size() + 1, 0);
    auto* h = reinterpret_cast<NetHeader*>(rec.data());
    h->id = kTestCommand;
    h->size = static_cast<uint32_t>(rec.size());
    std::memcpy(rec.data() + sizeof(NetHeader), text.data(), text.size());
    Client().relayToGame(rec.data(), rec.size());
  }

  // Enters the solo room and waits for the room view.
  void enterSoloRoom() {
    enter(3, 2);
    ASSERT_TRUE(waitFor([&] { return main()->view == ui::kViewRoom; })) << messages_.join("|").toStdString();
  }
  // Sits at the solo room's first table and starts a game there.
  void startSoloGame() {
    SendSit(0, 0);
    ASSERT_TRUE(waitFor([] { return GetOwnRecord().table == 0; }));
    DeclareReady();
    ASSERT_TRUE(waitFor([&] { return main()->view == ui::kViewGame; }));
    ASSERT_TRUE(waitForLog("embedded"));
  }

  // A BMP of one colour as an image editor saves it (24 bits a pixel); a
  // side of 24 is what the avatar upload takes.
  static std::string BmpPicture(const QColor& colour, int side = 24) {
    QImage image(side, side, QImage::Format_RGB888);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes.toStdString();
  }

  // In the pair room (entered already), the hall sits at table 0 seat 0 and
  // `bob`, a guest over the protocol, beside it; both declare ready and the
  // game view opens. The game start as Bob got it, or nothing.
  std::optional<RoomGameStart> startGameWith(RecordClient& bob) {
    if (!bob.LogInAndEnter("127.0.0.1", port_, "G", "", 101)) return std::nullopt;
    bob.Act(ACTION_ENTER_ROOM, 1);
    if (!bob.Receives(ROOM_SNAPSHOT, kDefaultWaitMs)) return std::nullopt;
    SendSit(0, 0);
    if (!waitFor([] { return GetOwnRecord().table == 0; })) return std::nullopt;
    bob.Act(ACTION_SIT, 0, 1);
    bob.Act(ACTION_READY, 0, 1);
    DeclareReady();
    if (!waitFor([&] { return main()->view == ui::kViewGame; })) return std::nullopt;
    std::optional<RoomGameStart> start;
    waitFor([&] { return (start = bob.WaitRecord<RoomGameStart>(ROOM_GAME_START, 5)).has_value(); });
    return start;
  }

  QImage screenshot() {
    QScreen* s = QGuiApplication::primaryScreen();
    return s->grabWindow(0).toImage();
  }
  void saveScreenshot(const char* name) {
    QByteArray to = qgetenv("ZANVO_SCREENSHOT_DIR");
    if (to.isEmpty()) return;
    QTest::qWait(300);
    QRect g = main()->frameGeometry();
    screenshot().copy(g).save(QString::fromLocal8Bit(to) + "/" + name);
  }

  fs::path dir_;
  std::unique_ptr<server::Server> server_;
  uint16_t port_ = 0;
  WindowHandle loginQueue_ = 0;
  QStringList messages_;
  int questionAnswer_ = 1;
};

}  // namespace zanvo::testing
