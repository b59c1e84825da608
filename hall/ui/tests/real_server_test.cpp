// The login dialog against the reference server: a demo made by
// zanvo-server on free loopback ports.
#include <netinet/in.h>
#include <sys/socket.h>

#include <QComboBox>
#include <QProcess>
#include <QTreeWidget>

#include "hall_fixture.h"
#include "needs_display.h"

namespace zanvo::testing {
namespace {

uint16_t FreePort(int type) {
  int s = ::socket(AF_INET, type, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  uint16_t port = 0;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(s);
  return port;
}

class RealServer : public HallFixture {
 protected:
  void SetUp() override {
    HallFixture::SetUp();
    // The server hashes passwords for real: a loaded machine needs the hall's
    // whole answer time-out, not the short one for the scripted server.
    Client().setTiming(CGameClient::Timing{});
    demo_ = dir_ / "demo";
    fs::create_directories(demo_);
    {
      std::ofstream conf(demo_ / "zanvo-server.conf");
      conf << "bind = 127.0.0.1\ngame_port = " << FreePort(SOCK_DGRAM) << "\nlobby_port = " << FreePort(SOCK_DGRAM)
           << "\nchat_port = " << FreePort(SOCK_DGRAM) << "\nhttp_port = " << FreePort(SOCK_STREAM)
           << "\ndatabase = zanvo.db\nsite = site\nroom = game=1 seats=2 mode=0\n";
    }
    server_.setProcessChannelMode(QProcess::MergedChannels);
    server_.start(ZANVO_SERVER_BIN, {"--demo", QString::fromStdString(demo_.string())});
    ASSERT_TRUE(server_.waitForStarted());
    // Before it serves, the demo hashes its accounts' passwords for real,
    // which on a loaded machine takes seconds.
    QByteArray log;
    ASSERT_TRUE(waitFor(
        [&] {
          log += server_.readAll();
          return log.contains("serving");
        },
        60000))
        << log.toStdString();
    ASSERT_EQ(QProcess::execute(ZANVO_SERVER_BIN, {"--config", QString::fromStdString((demo_ / "zanvo-server.conf").string()),
                                                   "--suspend", "player3"}),
              0);
    SetInstallRoot(demo_ / "hall");
  }
  void TearDown() override {
    server_.terminate();
    server_.waitForFinished(5000);
    HallFixture::TearDown();
  }
  fs::path demo_;
  QProcess server_;
};

TEST_F(RealServer, LoginFlows) {
  struct Case {
    QString user, password;
    bool guest;
    QString message;  // empty: logged in
    std::string nickname;
  } cases[] = {
      {"player2", "wrong", false, "Invalid UserName or Password.", ""},
      {"player1", "secret1", false, "", "Alice"},
      {"", "", true, "", ""},
  };
  for (const auto& c : cases) {
    ResetSession();
    messages_.clear();
    startHall();
    typeLogin(c.user, c.password);
    QTest::mouseClick(c.guest ? login()->bsSkinButton_Guest : login()->bsSkinButton_OK, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return login() == nullptr || !messages_.isEmpty(); }, 20000)) << c.user.toStdString();
    if (c.message.isEmpty()) {
      EXPECT_TRUE(messages_.isEmpty()) << messages_.join("|").toStdString();
      EXPECT_EQ(ui::LoggedIn(), 1);
      if (!c.nickname.empty()) {
        EXPECT_EQ(GetOwnRecord().name, c.nickname);
      }
      auto* tree = main()->bsSkinTreeView_Game;
      ASSERT_GE(tree->topLevelItemCount(), 2);
      EXPECT_EQ(tree->findItems("Chess", Qt::MatchRecursive).size(), 1);
    } else {
      EXPECT_EQ(messages_, QStringList{c.message});
      EXPECT_TRUE(login()->bsSkinButton_OK->isEnabled());
    }
    ui::DestroyHallForms();
  }
  EXPECT_EQ(quits_, 0);
}

TEST_F(RealServer, SuspendedAccount) {
  startHall();
  typeLogin("player3", "secret3");
  QTest::mouseClick(login()->bsSkinButton_OK, Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return quits_ > 0; }, 20000)) << messages_.join("|").toStdString();
  EXPECT_EQ(messages_, QStringList{ui::SuspendedMessage()});
  EXPECT_EQ(ReadMachineMark("Refuse"), 1);
}

#ifdef ZANVO_CLI_BIN
// The profile dialog against the reference server: a new account from the
// login dialog, its refusals, and a profile change that a second client
// (zanvo-cli, logged in as a friend) sees without logging in again.
TEST_F(RealServer, NewAccountAndAProfileChangeSeenByAFriend) {
  // Its X11 run (ZANVO_FLOW_ON_X11=1) must not pass on the offscreen platform.
  if (qEnvironmentVariableIsSet("ZANVO_FLOW_ON_X11")) {
    ZANVO_NEEDS_DISPLAY(QGuiApplication::platformName() == "xcb") << "needs an X display";
  }
  startHall();
  ui::TForm_HeadChange* d = ui::Forms().Form_HeadChange;
  auto create = [&](const QString& user, const QString& password, const QString& nick) {
    messages_.clear();
    QTest::mouseClick(login()->bsSkinButton_New, Qt::LeftButton);
    d->Edit_UserName->setText(user);
    d->Edit_PW->setText(password);
    d->Edit_CPW->setText(password);
    d->Edit_NikName->setText(nick);
    d->bsSkinComboBox_Nationality->setCurrentIndex(30);
    QTest::mouseClick(d->Image_Heads, Qt::LeftButton, {}, QPoint(40, 5));  // avatar 1
    QTest::mouseClick(d->bsSkinButton_ChangeOK, Qt::LeftButton);
  };
  create("PLAYER1", "longpass1", "Zed");
  ASSERT_TRUE(waitFor([&] { return !messages_.isEmpty(); }, 20000));
  EXPECT_EQ(messages_, QStringList{"User Name has been used"});
  create("newplayer", "short12", "Newbie");
  ASSERT_TRUE(waitFor([&] { return !messages_.isEmpty(); }, 20000));
  EXPECT_EQ(messages_, QStringList{"Registration failed\nThe password must have at least 8 characters."});
  create("newplayer", "longpass1", "Newbie");
  ASSERT_TRUE(waitFor([&] { return login()->Exit_ID->text() == "newplayer"; }, 20000)) << messages_.join("|").toStdString();
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join("|").toStdString();
  QTest::mouseClick(login()->bsSkinButton_OK, Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return login() == nullptr; }, 20000)) << messages_.join("|").toStdString();
  PLAYERINFO own = GetOwnRecord();
  EXPECT_EQ(TextOf(own.name), "Newbie");
  EXPECT_EQ(own.icon, 1);
  EXPECT_EQ(own.country, 30);
  ui::DestroyHallForms();
  ResetSession();

  // Bob, Alice's friend, watches his friend list from zanvo-cli.
  QProcess cli;
  cli.setWorkingDirectory(QString::fromStdString((demo_ / "hall").string()));
  cli.setProcessChannelMode(QProcess::MergedChannels);
  cli.start(ZANVO_CLI_BIN, {});
  ASSERT_TRUE(cli.waitForStarted());
  QByteArray out;
  auto cliShows = [&](const QByteArray& text) {
    return waitFor([&] {
      out += cli.readAll();
      return out.contains(text);
    }, 20000);
  };
  cli.write("login player2 secret2\nwait UM_LOGIN_OK 15000\nwait UM_FRIENDS_CHANGED 15000\nfriends\n");
  ASSERT_TRUE(cliShows(" Alice 0 ")) << out.toStdString();  // offline yet

  startHall();
  typeLogin("player1", "secret1");
  QTest::mouseClick(login()->bsSkinButton_OK, Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return login() == nullptr; }, 20000)) << messages_.join("|").toStdString();
  QTest::mouseClick(main()->Image_Setup, Qt::LeftButton);
  d = ui::Forms().Form_HeadChange;
  ASSERT_TRUE(d->isVisible());
  d->Edit_NikName->setText("Alicia");
  d->bsSkinComboBox_Nationality->setCurrentIndex(55);
  QTest::mouseClick(d->Image_Heads, Qt::LeftButton, {}, QPoint(5, 37));  // avatar 8
  QTest::mouseClick(d->bsSkinButton_ChangeOK, Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return !d->isVisible(); }, 20000));
  // Bob's list refreshes in place: the new nickname and avatar, no login.
  // He asks for his list until it shows them (bounded).
  out.clear();
  bool seen = waitFor([&] {
    cli.write("friends\n");
    out += cli.readAll();
    return out.contains(" Alicia 1 0 8");
  }, 20000);
  EXPECT_TRUE(seen) << out.toStdString();
  cli.write("quit\n");
  cli.closeWriteChannel();
  cli.waitForFinished(5000);
}
#endif

}  // namespace
}  // namespace zanvo::testing
