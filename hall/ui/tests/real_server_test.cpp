// The login dialog against the reference server: a demo made by
// zanvo-server on free loopback ports.
#include <netinet/in.h>
#include <sys/socket.h>

#include <QProcess>
#include <QTreeWidget>

#include "hall_fixture.h"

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
    QByteArray log;
    ASSERT_TRUE(waitFor([&] {
      log += server_.readAll();
      return log.contains("serving");
    })) << log.toStdString();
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
  ASSERT_TRUE(waitFor([&] { return quits_ > 0; }, 20000));
  EXPECT_EQ(messages_, QStringList{ui::SuspendedMessage()});
  EXPECT_EQ(ReadMachineMark("Refuse"), 1);
}

}  // namespace
}  // namespace zanvo::testing
