// The login dialog's flows against a login server on loopback.
#include <QTabWidget>
#include <QTreeWidget>

#include "hall_fixture.h"
#include "zanvo/ui/ui_messages.h"

namespace zanvo::testing {
namespace {

// The login tests use HallFixture unchanged.
class Login : public HallFixture {};

TEST_F(Login, AcceptedLoginLoadsTheCatalogueAndClosesTheDialog) {
  // Skipping the catalogue's first four characters swaps its four-character version for 1.1205,
  // which must still count as the hall's own version.
  setVersionFile(std::string("1.1205") + (kTestCatalogue + 4));  // within 0.001 of 1.12
  startHall();
  typeLogin("alice", "secret");
  QTest::mouseClick(login()->bsSkinButton_OK, Qt::LeftButton);
  // While a login runs, OK is disabled and busy is 1.
  EXPECT_FALSE(login()->bsSkinButton_OK->isEnabled());
  EXPECT_EQ(login()->busy, 1);
  ASSERT_TRUE(waitFor([&] { return login() == nullptr; }));
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join("|").toStdString();
  EXPECT_EQ(ui::LoggedIn(), 1);
  EXPECT_EQ(quits_, 0);
  EXPECT_TRUE(main()->isVisible());
  ASSERT_EQ(server_.logins().size(), 1u);
  // The server received exactly one login, with the credentials as typed.
  EXPECT_EQ(server_.logins()[0], std::make_pair(std::string("alice"), std::string("secret")));

  // The lobby: the browser page instead of the loading page, the tree filled.
  auto* pages = main()->bsSkinPageControl_R;
  EXPECT_EQ(pages->currentWidget(), main()->bsSkinTabSheet_RGame);
  // The loading page's tab is hidden once the catalogue is in.
  EXPECT_FALSE(pages->isTabVisible(pages->indexOf(main()->bsSkinTabSheet_Loading)));
  EXPECT_TRUE(main()->CppWebBrowser->address().endsWith("/zanvo/home.html"));
  ASSERT_EQ(main()->bsSkinTreeView_Game->topLevelItemCount(), 2);
  EXPECT_EQ(main()->bsSkinTreeView_Game->topLevelItem(0)->text(0), "Zanvo Games");
  EXPECT_EQ(main()->bsSkinTreeView_Game->topLevelItem(1)->child(0)->text(0), "Chess");
  EXPECT_TRUE(main()->Image_Play->isEnabled());
  EXPECT_EQ(main()->faceCodes.size(), 46);
  EXPECT_EQ(main()->faceCodes.value(45), "[45]");
  EXPECT_EQ(main()->builtinIconCount, 65);
  EXPECT_EQ(GetOwnRecord().name, std::string("alice"));
}

TEST_F(Login, LastGameIsSelectedAndExpanded) {
  // 101 is the Chess entry's id in the test catalogue.
  WriteLastGameId(dir_ / "Game" / "dat" / "G6.dat", 101);
  startHall();
  typeLogin("alice", "secret");
  QTest::mouseClick(login()->bsSkinButton_OK, Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return login() == nullptr; }));
  ASSERT_NE(main()->lastGameNode, nullptr);
  EXPECT_EQ(main()->lastGameNode->text(0), "Chess");
  EXPECT_EQ(main()->bsSkinTreeView_Game->currentItem(), main()->lastGameNode);
  EXPECT_TRUE(main()->lastGameNode->isExpanded());
}

TEST_F(Login, FailuresReturnToAnIdleDialog) {
  struct Case {
    std::string user;
    QString message;
    int versionStatus;
  } cases[] = {
      {"refuse-me", "Invalid UserName or Password.", 200},
      {"silent", "Connection time out.", 200},  // the server never answers
      {"alice", "Failed to connect server.", 404},
  };
  // One hall serves all the cases, so each failure must leave the dialog ready for the next one.
  startHall();
  for (const auto& c : cases) {
    messages_.clear();
    // Set again each time because the status changes from case to case.
    setVersionFile(kTestCatalogue, c.versionStatus);
    typeLogin(QString::fromStdString(c.user), "pw");
    QTest::mouseClick(login()->bsSkinButton_OK, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !messages_.isEmpty(); })) << c.user;
    EXPECT_EQ(messages_, QStringList{c.message}) << c.user;
    EXPECT_TRUE(login()->isEnabled());
    EXPECT_TRUE(login()->bsSkinButton_OK->isEnabled());
    EXPECT_TRUE(login()->bsSkinButton_Guest->isEnabled());
    EXPECT_EQ(login()->busy, 0);
    EXPECT_EQ(login()->bsSkinGauge_Telnet->value(), 0);
    EXPECT_EQ(ui::LoggedIn(), 0);
  }
  EXPECT_EQ(quits_, 0);
}

TEST_F(Login, GuestLoginSendsTheGuestName) {
  startHall();
  typeLogin("bob", "typed");
  QTest::mouseClick(login()->bsSkinButton_Guest, Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return login() == nullptr; }));
  ASSERT_EQ(server_.logins().size(), 1u);
  EXPECT_EQ(server_.logins()[0], std::make_pair(std::string("G"), std::string()));
  EXPECT_EQ(ui::LoggedIn(), 1);
}

TEST_F(Login, EnterStartsOnceAndIsIgnoredWhileRunning) {
  startHall();
  typeLogin("silent", "pw");
  // The Return is released on the password field; the dialog sees it first and starts the login.
  QTest::keyRelease(login()->Edit_PW, Qt::Key_Return);  // on a control: the dialog previews it
  EXPECT_EQ(login()->busy, 1);
  ASSERT_TRUE(waitFor([&] { return server_.logins().size() == 1; }));
  // The second Return arrives while the first login is still waiting on "silent".
  QTest::keyRelease(login(), Qt::Key_Return);  // ignored: "Login" is disabled
  ASSERT_TRUE(waitFor([&] { return !messages_.isEmpty(); }));
  // Only one login reached the server.
  EXPECT_EQ(server_.logins().size(), 1u);
}

TEST_F(Login, ProgressAdvancesWithTheMainTimer) {
  startHall();
  login()->busy = 1;
  // busy goes up by one per advance, 1 + 60 = 61, and by then the gauge has reached 100.
  for (int i = 0; i < 60; ++i) login()->advanceProgress();
  EXPECT_EQ(login()->bsSkinGauge_Telnet->value(), 100);
  EXPECT_EQ(login()->busy, 61);
  typeLogin("silent", "pw");
  QTest::mouseClick(login()->bsSkinButton_OK, Qt::LeftButton);
  // advanceProgress is not called here, so a gauge of 6 or more shows the main timer driving it.
  ASSERT_TRUE(waitFor([&] { return login()->bsSkinGauge_Telnet->value() >= 6; }));  // timer-driven
  ASSERT_TRUE(waitFor([&] { return !messages_.isEmpty(); }));
}

TEST_F(Login, VersionMismatchStartsTheUpdaterAndEndsTheHall) {
  fs::path marker = dir_ / "updater-ran";
  {
    // The marker appears whole: the test reads it as soon as it exists.
    std::ofstream stub(dir_ / "Update");
    // pwd is written to a ".part" file and then renamed, so the marker never exists half-written.
    stub << "#!/bin/sh\npwd > '" << marker.string() << ".part' && mv '" << marker.string() << ".part' '"
         << marker.string() << "'\n";
  }
  // owner_all includes owner execute, so the stub can be started.
  fs::permissions(dir_ / "Update", fs::perms::owner_all);
  // Both an older (1.11) and a newer (1.2) version count as a mismatch.
  for (const char* version : {"1.11", "1.2"}) {
    fs::remove(marker);
    quits_ = 0;
    setVersionFile(std::string(version) + " 0\n8 65 46\n0 0 0 1 a 0 000 Root\n");
    startHall();
    typeLogin("alice", "pw");
    QTest::mouseClick(login()->bsSkinButton_OK, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return quits_ > 0; })) << version;
    ASSERT_TRUE(waitFor([&] { return fs::exists(marker); })) << version;
    // The updater was started with the installation folder as its working directory.
    EXPECT_EQ(ReadFileText(marker).value_or(""), dir_.string() + "\n");  // started in the installation
    EXPECT_TRUE(server_.logins().empty());
    EXPECT_TRUE(messages_.isEmpty());
    // The forms are destroyed so the next pass starts a fresh hall.
    ui::DestroyHallForms();
  }
}

TEST_F(Login, VersionMismatchWithoutAWorkingUpdaterKeepsTheHall) {
  struct Case {
    const char* name;
    bool present;
    fs::perms perms;
  } cases[] = {
      {"no updater", false, fs::perms::none},
      {"updater not executable", true, fs::perms::owner_read | fs::perms::owner_write},
  };
  // The same mismatched version is used for both cases.
  setVersionFile("1.11 0\n8 65 46\n0 0 0 1 a 0 000 Root\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removing a file that is not there is not an error, so each case starts with no Update.
    fs::remove(dir_ / "Update");
    if (c.present) {
      std::ofstream(dir_ / "Update") << "#!/bin/sh\n";
      // Read and write only, with no execute bit.
      fs::permissions(dir_ / "Update", c.perms);
    }
    messages_.clear();
    startHall();
    typeLogin("alice", "pw");
    QTest::mouseClick(login()->bsSkinButton_OK, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !messages_.isEmpty(); }));
    EXPECT_EQ(messages_, QStringList{"Failed to start the updater."});
    EXPECT_EQ(quits_, 0);  // the hall stays
    EXPECT_TRUE(login()->isEnabled());
    EXPECT_TRUE(login()->bsSkinButton_OK->isEnabled());
    EXPECT_EQ(login()->busy, 0);
    EXPECT_EQ(login()->bsSkinGauge_Telnet->value(), 0);
    EXPECT_TRUE(server_.logins().empty());
    ui::DestroyHallForms();
    // The hall's lock goes with it: the failed start left no process behind
    // holding a copy, which the next hall would take for a running one.
    EXPECT_TRUE(ui::SingleInstance("zanvo1").acquired());
  }
}

TEST_F(Login, VersionMismatchInAPackagedHallAsksForThePackageManager) {
  fs::path marker = dir_ / "updater-ran";
  {
    std::ofstream stub(dir_ / "Update");
    stub << "#!/bin/sh\npwd > '" << marker.string() << "'\n";
  }
  fs::permissions(dir_ / "Update", fs::perms::owner_all);
  // This file in the program folder, set to dir_ below, is what separates this case from the plain
  // mismatch tests.
  std::ofstream(dir_ / "package-manager-updates") << "updated by the package manager\n";
  setVersionFile("1.11 0\n8 65 46\n0 0 0 1 a 0 000 Root\n");
  startHall();
  // Set after startHall and before the login, so the version check looks in dir_.
  login()->programFolder = QString::fromStdString(dir_.string());
  typeLogin("alice", "pw");
  QTest::mouseClick(login()->bsSkinButton_OK, Qt::LeftButton);
  // The message is shown where Update would have been started.
  ASSERT_TRUE(waitFor([&] { return !messages_.isEmpty(); }));
  EXPECT_EQ(messages_, QStringList{"A new version of Zanvo is available.\n"
                                   "Please update the zanvo package with your system's package manager."});
  // The stub never ran.
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_EQ(quits_, 0);
  EXPECT_TRUE(server_.logins().empty());
  EXPECT_TRUE(login()->bsSkinButton_OK->isEnabled());
  EXPECT_EQ(login()->busy, 0);
}

TEST_F(Login, SavedLoginRoundTrip) {
  startHall();
  // The name is 15 characters.
  typeLogin("abcdefghijklmno", "pw123");
  login()->bsSkinCheckRadioBox_Log->setChecked(true);
  // Cancel before any login writes G1.dat and ends the hall.
  QTest::mouseClick(login()->bsSkinButtonCancle, Qt::LeftButton);
  // Closing before a login ends the hall.
  EXPECT_EQ(login(), nullptr);
  EXPECT_GE(quits_, 1);
  EXPECT_FALSE(main()->isVisible());

  std::string bytes = ReadFileText(dir_ / "Game" / "dat" / "G1.dat").value_or("");
  // The file is three 32-byte blocks: byte 0 is the flag, the name starts at byte 32 with each
  // byte inverted, and bytes 64 to 95 are zero.
  ASSERT_EQ(bytes.size(), 96u);
  EXPECT_EQ(bytes[0], '1');
  EXPECT_EQ(static_cast<uint8_t>(bytes[32]), static_cast<uint8_t>(~'a'));
  EXPECT_EQ(bytes.substr(64), std::string(32, '\0'));  // the password is not in the file
  // The password went to the secret store, keyed by the user name.
  EXPECT_EQ(secrets_.values.value("abcdefghijklmno"), "pw123");

  ui::DestroyHallForms();
  // A fresh hall reads the name back from G1.dat and the password back from the store.
  startHall();
  EXPECT_EQ(login()->Exit_ID->text(), "abcdefghijklmno");
  EXPECT_EQ(login()->Edit_PW->text(), "pw123");
  EXPECT_TRUE(login()->bsSkinCheckRadioBox_Log->isChecked());

  // Ticked with an empty password: only the flag block, and nothing next time.
  login()->Edit_PW->clear();
  login()->close();
  // 32 bytes in all: the flag "0", a space and 30 NULs, with no name block.
  EXPECT_EQ(ReadFileText(dir_ / "Game" / "dat" / "G1.dat").value_or(""), std::string("0 ") + std::string(30, '\0'));
  ui::DestroyHallForms();
  startHall();
  EXPECT_EQ(login()->Exit_ID->text(), "");
  EXPECT_FALSE(login()->bsSkinCheckRadioBox_Log->isChecked());
}

TEST_F(Login, ClosingAfterALoginKeepsTheHall) {
  startHall();
  typeLogin("alice", "pw");
  QTest::mouseClick(login()->bsSkinButton_OK, Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return login() == nullptr; }));
  // Once logged in, closing the dialog does not end the hall.
  EXPECT_EQ(quits_, 0);
  EXPECT_TRUE(main()->isVisible());
}

TEST_F(Login, SuspendedAccountMarksTheMachineAndEndsTheHall) {
  startHall();
  typeLogin("ban", "pw");
  QTest::mouseClick(login()->bsSkinButton_OK, Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return quits_ > 0; }));
  EXPECT_EQ(messages_, QStringList{ui::SuspendedMessage()});
  EXPECT_TRUE(ui::SuspendedMessage().startsWith("Your account has been suspended.\nPlease contact "));
  EXPECT_TRUE(ui::SuspendedMessage().endsWith(" to resume."));
  // The machine is marked "Refuse" with 1.
  EXPECT_EQ(ReadMachineMark("Refuse"), 1);
  EXPECT_FALSE(main()->isVisible());
  ui::DestroyHallForms();

  // Another account still logs in on the marked machine...
  ResetSession();
  quits_ = 0;
  messages_.clear();
  startHall();
  typeLogin("carol", "pw");
  QTest::mouseClick(login()->bsSkinButton_OK, Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return login() == nullptr; }));
  EXPECT_EQ(quits_, 0);
  ui::DestroyHallForms();

  // ...but account creation is refused.
  startHall();
  // On a marked machine "New" shows the suspended message and ends the hall instead of opening the
  // profile dialog.
  QTest::mouseClick(login()->bsSkinButton_New, Qt::LeftButton);
  EXPECT_EQ(messages_, QStringList{ui::SuspendedMessage()});
  EXPECT_GE(quits_, 1);
  EXPECT_FALSE(ui::Forms().Form_HeadChange->isVisible());
}

TEST_F(Login, CreateFreeAccountOpensTheProfileDialog) {
  startHall();
  QTest::mouseClick(login()->bsSkinButton_New, Qt::LeftButton);
  ui::TForm_HeadChange* d = ui::Forms().Form_HeadChange;
  EXPECT_TRUE(d->isVisible());
  EXPECT_EQ(d->windowTitle(), "Create free account");
  EXPECT_TRUE(d->createMode);
  EXPECT_FALSE(d->bsSkinButton_UserDefined->isEnabled());
  EXPECT_FALSE(login()->isEnabled());
  EXPECT_EQ(main()->builtinIconCount, 65);
  // The 65 built-in avatars are loaded for the dialog's grid.
  EXPECT_EQ(main()->ImageList_PlayerIcon.size(), 65);
  d->reject();
  EXPECT_TRUE(login()->isEnabled());
  // The avatars were lent for the grid only.
  EXPECT_TRUE(main()->ImageList_PlayerIcon.isEmpty());
  EXPECT_EQ(quits_, 0);
}

}  // namespace
}  // namespace zanvo::testing
