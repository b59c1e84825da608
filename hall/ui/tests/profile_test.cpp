// The profile dialog: its checks and avatar grid, account creation through
// the login server and the options through the lobby connection, the sound
// preferences, and the country table it shares with the player menu.
#include <QComboBox>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include "countries.h"
#include "friends_tree.h"
#include "hall_fixture.h"
#include "hall_sounds.h"
#include "zanvo/core/messages.h"

namespace zanvo::testing {
namespace {

// The order is shown by the inputs. A password mismatch wins over a short user name. A nickname
// fault wins over a one-character password. The minus and the double quote both get the same text,
// which names '&'. A user name of 6 and a password of 6 ("secret") pass, and 5 of either fails.
TEST(ProfileChecks, RunInOrderWithTheirTexts) {
  struct Case {
    const char* what;
    QString user, password, confirm, nickname;
    const char* text;  // empty: the fields pass
  } cases[] = {
      {"passwords differ, checked first", "abc", "secret1", "secret2", "", "Passwords not match."},
      {"user name of 5", "abcde", "secret", "secret", "", "UserName is too short."},
      {"user name of 6", "abcdef", "secret", "secret", "", ""},
      {"minus in the user name", "abc-def", "secret", "secret", "", "Please don't use special characters\nsuch as '&' in username."},
      {"double quote in the user name", "abc\"def", "secret", "secret", "", "Please don't use special characters\nsuch as '&' in username."},
      {"apostrophe in the nickname", "abcdef", "secret", "secret", "O'Neil", "Invalid nickname."},
      {"password of 5", "abcdef", "12345", "12345", "Nick", "Password is too short."},
      {"nickname checked before the password", "abcdef", "1", "1", "a<b", "Invalid nickname."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case runs under its own SCOPED_TRACE, so a failure names the case rather than its
    // index.
    EXPECT_EQ(ui::CheckNewAccount(c.user, c.password, c.confirm, c.nickname), QString(c.text));
  }
  // An empty nickname passes this check. The dialog later replaces it with the user name or the
  // current nickname.
  EXPECT_EQ(ui::CheckNickname(""), QString());
  EXPECT_EQ(ui::CheckNickname("50%"), "Invalid nickname.");
}

// The first argument picks the base text: 1 is a taken name and 2 is a general failure. The reason
// only appends a line to failure 2, and only when the reason is known.
TEST(ProfileChecks, RefusalTexts) {
  EXPECT_EQ(ui::AccountRefusalText(1, 0), "User Name has been used");
  EXPECT_EQ(ui::AccountRefusalText(2, 0), "Registration failed");
  EXPECT_EQ(ui::AccountRefusalText(2, ACCOUNT_REASON_PASSWORD_SHORT),
            "Registration failed\nThe password must have at least 8 characters.");
  EXPECT_EQ(ui::AccountRefusalText(2, 200), "Registration failed");  // an unknown reason adds nothing
}

// The third value is passed through unexplained. Traced from the numbers: 257 / 32 gives 8 columns
// of 32 pixels. 97 / 32 gives 3 rows, so 24 a page, and 65 avatars need ceil(65 / 24) = 3 pages.
TEST(AvatarGrid, PagesAndHitTest) {
  ui::AvatarGridGeometry design{257, 97, 4}, options{257, 161, 4};
  EXPECT_EQ(design.cellSize(), 32);
  EXPECT_EQ(design.columns(), 8);
  EXPECT_EQ(design.perPage(), 24);
  EXPECT_EQ(design.pageCount(65), 3);
  // The options grid: 8 columns, 5 rows, 40 a page; the second page shows
  // 40 to 64 and 15 empty cells.
  EXPECT_EQ(options.perPage(), 40);
  EXPECT_EQ(options.pageCount(65), 2);
  // Page 2 therefore shows 25 avatars, and 40 - 25 = 15 of its cells stay empty.
  EXPECT_EQ(65 - options.perPage(), 25);
  // Even with no avatars there is one page, so the page label never reads 0.
  EXPECT_EQ(options.pageCount(0), 1);
  struct Hit {
    const char* what;
    int x, y, page, index;
  } hits[] = {
      {"first cell", 1, 1, 1, 0},
      {"the corner pixel", 0, 0, 1, 0},
      {"second column", 33, 5, 1, 1},
      {"second row", 5, 33, 1, 8},
      {"last cell of the page", 250, 150, 1, 39},
      {"first cell of page 2", 5, 5, 2, 40},
      {"last pixel column", 256, 5, 1, -1},
      {"last pixel row", 5, 160, 1, -1},
      {"outside", -3, 5, 1, -1},
  };
  for (const Hit& h : hits) {
    SCOPED_TRACE(h.what);
    // Traced: (250,150) is column 250/32 = 7 and row 150/32 = 4, so 4*8+7 = 39. x = 256 gives
    // column 8, past the 8 columns, and y = 160 gives row 5, past the 5 rows, so both miss. Page 2
    // adds 40 to the cell index.
    EXPECT_EQ(options.hit(h.x, h.y, h.page), h.index);
  }
  // cellOf takes the index within its page: 41 is cell 1 of page 2, so column 1 at x = 32. 8 is
  // the start of row 1 at y = 32.
  EXPECT_EQ(options.cellOf(41), QPoint(32, 0));
  EXPECT_EQ(options.cellOf(8), QPoint(0, 32));
}

TEST(Countries, OneTableByServerIndex) {
  EXPECT_EQ(ui::kCountryCount, 188);
  EXPECT_EQ(ui::CountryName(0), "Unknown");
  EXPECT_EQ(ui::CountryName(12), "Bahamas");
  EXPECT_EQ(ui::CountryName(55), "England");
  EXPECT_EQ(ui::CountryName(187), "Zimbabwe");
  // An index outside 0..187, negative too, comes back as its own number in text rather than as a
  // name.
  EXPECT_EQ(ui::CountryName(188), "188");
  EXPECT_EQ(ui::CountryName(-1), "-1");
}

class Profile : public HallFixture {
 protected:
  void SetUp() override {
    HallFixture::SetUp();
    // Played files are collected in sounds_ instead of being played, so tests can check which file
    // each action chose.
    ui::SetHallSoundHook([this](const QString& file) { sounds_ << file; });
    // Pictures for the documentation use a real installation's avatars and
    // flags (ZANVO_ASSETS names its folder).
    QByteArray assets = qgetenv("ZANVO_ASSETS");
    // The link is made only when both variables are set, so an ordinary run uses just the
    // fixture's own folder.
    if (!assets.isEmpty() && qEnvironmentVariableIsSet("ZANVO_SCREENSHOT_DIR"))
      fs::create_directory_symlink(fs::path(assets.toStdString()) / "image", dir_ / "image");
  }
  void TearDown() override {
    // The hook's lambda captures this fixture. Clearing it before the fixture goes keeps later
    // sounds from writing into a destroyed list.
    ui::SetHallSoundHook({});
    HallFixture::TearDown();
  }
  ui::TForm_HeadChange* dialog() { return ui::Forms().Form_HeadChange; }
  // The login counts as done only once the login dialog is gone, which is when login() returns
  // null.
  void logIn(const QString& user) {
    startHall();
    typeLogin(user, "secret");
    QTest::mouseClick(login()->bsSkinButton_OK, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return login() == nullptr; }));
  }
  // The New button on the login dialog opens the profile dialog in its create mode. The other
  // entry is the main window's setup picture, which opens it in options mode.
  void openCreate() {
    startHall();
    QTest::mouseClick(login()->bsSkinButton_New, Qt::LeftButton);
    ASSERT_TRUE(dialog()->isVisible());
  }
  // setText fills the fields without key events; the checks run only when OK is pressed.
  void fill(const QString& user, const QString& password, const QString& confirm, const QString& nick) {
    dialog()->Edit_UserName->setText(user);
    dialog()->Edit_PW->setText(password);
    dialog()->Edit_CPW->setText(confirm);
    dialog()->Edit_NikName->setText(nick);
  }
  // The point is in Image_Heads' own pixels. The page shown decides which avatar a cell means.
  void clickGrid(QPoint at) { QTest::mouseClick(dialog()->Image_Heads, Qt::LeftButton, {}, at); }
  // ZANVO_SCREENSHOT_DIR=<folder> keeps pictures of the dialog (docs/).
  static void keepPicture(QWidget* w, const char* name) {
    QString dir = qEnvironmentVariable("ZANVO_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
      // A failed save fails the test, so a bad folder does not go unnoticed.
      EXPECT_TRUE(w->grab().save(dir + "/" + name));
    }
  }
  QStringList sounds_;
};

TEST_F(Profile, CreateModeLayoutAndTheAvatarGrid) {
  openCreate();
  ui::TForm_HeadChange* d = dialog();
  EXPECT_EQ(d->windowTitle(), "Create free account");
  // Tab 1 holds the preferences, which only the options mode shows.
  EXPECT_FALSE(d->bsSkinPageControl_Stup->isTabVisible(1));
  EXPECT_TRUE(d->Edit_UserName->isVisible());
  EXPECT_EQ(d->Edit_UserName->maxLength(), 15);
  EXPECT_EQ(d->Edit_CPW->echoMode(), QLineEdit::Password);
  EXPECT_EQ(d->Image_Heads->size(), QSize(257, 97));
  // 3 pages follow from the 257 by 97 grid: 24 avatars a page.
  EXPECT_EQ(d->pageCount, 3);
  EXPECT_EQ(d->bsSkinComboBox_Nationality->count(), 188);
  EXPECT_EQ(d->bsSkinComboBox_Nationality->itemText(187), "Zimbabwe");
  // While the dialog is open, the main window's home picture and game pages take no clicks.
  EXPECT_FALSE(main()->Image_HomePage->isEnabled());
  EXPECT_FALSE(main()->bsSkinPageControl_Game->isEnabled());
  EXPECT_EQ(d->bsSkinStdLabel_PW->buddy(), d->Edit_PW);
  // Every caption shows whole: a wider font or a longer translation is
  // written smaller, never cut.
  for (QLabel* l : {d->bsSkinStdLabel_ID, d->bsSkinStdLabel_PW, d->bsSkinStdLabel_CPW, d->bsSkinStdLabel_Name,
                    d->bsSkinStdLabel_Country})
    EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->contentsRect().width()) << l->text().toStdString();

  // Second row, third column: avatar 10; the frame follows.
  clickGrid({70, 40});
  // Traced: 70/32 gives column 2 and 40/32 gives row 1, so 1*8+2 = 10.
  EXPECT_EQ(d->chosenAvatar, 10);
  fill("newbie", "longpass1", "longpass1", "Newbie");
  keepPicture(d, "profile-create.png");
  // The frame sits at column 2 * 32 and row 1 * 32.
  EXPECT_EQ(d->Image_ChangeHead->pos(), QPoint(64, 32));
  // Pages stop at the first and the last.
  QTest::mouseClick(d->Myimage1, Qt::LeftButton);
  EXPECT_EQ(d->avatarPage, 1);
  // Four clicks from page 1 reach page 3 after two; the last two change nothing.
  for (int i = 0; i < 4; ++i) QTest::mouseClick(d->Myimage2, Qt::LeftButton);
  EXPECT_EQ(d->avatarPage, 3);
  EXPECT_EQ(d->bsSkinStdLabel_HeadPage->text(), "3");
  // With avatar 10 not on page 3, the frame is at (0,0).
  EXPECT_EQ(d->Image_ChangeHead->pos(), QPoint(0, 0));
  // Page 3 holds 48 to 64: a cell past 64 chooses nothing.
  clickGrid({5, 70});  // cell 16 of the page: 64
  EXPECT_EQ(d->chosenAvatar, 64);
  // Column 1, row 2 is cell 17, which is 65, one past the last avatar, so the choice stays 64.
  clickGrid({40, 70});  // 65: no such avatar
  EXPECT_EQ(d->chosenAvatar, 64);

  // Closing gives back what the dialog took, and only that: before a login
  // the setup picture stays off.
  QTest::mouseClick(d->bsSkinButton_ChangeCancle, Qt::LeftButton);
  EXPECT_FALSE(d->isVisible());
  EXPECT_TRUE(login()->isEnabled());
  EXPECT_TRUE(main()->Image_HomePage->isEnabled());
  EXPECT_FALSE(main()->Image_Setup->isEnabled());
  EXPECT_EQ(main()->builtinIconCount, 0);
}

TEST_F(Profile, AccountCreationRoundTrip) {
  openCreate();
  ui::TForm_HeadChange* d = dialog();
  // A failed check keeps the dialog open and the fields as typed.
  fill("newbie", "secret1", "secret2", "");
  QTest::mouseClick(d->bsSkinButton_ChangeOK, Qt::LeftButton);
  // The check's text goes to the message hook, and nothing is sent.
  EXPECT_EQ(messages_, QStringList{"Passwords not match."});
  EXPECT_TRUE(d->isVisible());
  EXPECT_EQ(d->Edit_CPW->text(), "secret2");
  // Cleared so the empty check after the answer sees only what this attempt produced.
  messages_.clear();

  // An empty nickname becomes the user name; the record goes out when the
  // login server is connected, and the answer fills the login dialog.
  fill("newbie", "longpass1", "longpass1", "");
  d->bsSkinComboBox_Nationality->setCurrentIndex(30);
  // Column 1 of row 0 is avatar 1, which arrives below as the record's head.
  clickGrid({40, 5});
  QTest::mouseClick(d->bsSkinButton_ChangeOK, Qt::LeftButton);
  // OK stays off between sending and the answer, so a second click cannot send a second record.
  EXPECT_FALSE(d->bsSkinButton_ChangeOK->isEnabled());
  EXPECT_EQ(d->Edit_NikName->text(), "newbie");
  // The answer copies the new user name and password into the login dialog; waiting on the name
  // waits for the whole round trip.
  ASSERT_TRUE(waitFor([&] { return login()->Exit_ID->text() == "newbie"; }));
  EXPECT_EQ(login()->Edit_PW->text(), "longpass1");
  EXPECT_FALSE(d->isVisible());
  EXPECT_TRUE(d->bsSkinButton_ChangeOK->isEnabled());
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join("|").toStdString();
  // Exactly one account record reached the scripted login server; the refused first attempt sent
  // none.
  ASSERT_EQ(server_.accounts().size(), 1u);
  RoomCreateAccount sent = server_.accounts()[0];
  EXPECT_EQ(TextOf(sent.user), "newbie");
  EXPECT_EQ(TextOf(sent.password), "longpass1");
  EXPECT_EQ(TextOf(sent.nickname), "newbie");
  EXPECT_EQ(sent.country, 30);
  EXPECT_EQ(sent.head, 1);

  // Refusals show their texts; the server's reason adds its line.
  struct Case {
    const char* user;
    const char* text;
  } refused[] = {{"takenname", "User Name has been used"},
                 {"shortpw", "Registration failed\nThe password must have at least 8 characters."}};
  // The password of 7 passes the dialog's own minimum of 6, so each refusal text here is the
  // server's answer.
  for (const Case& c : refused) {
    SCOPED_TRACE(c.user);
    messages_.clear();
    // The refusal closed the dialog, so each case reopens it from the login dialog.
    QTest::mouseClick(login()->bsSkinButton_New, Qt::LeftButton);
    fill(c.user, "abcdef1", "abcdef1", "Nick");
    QTest::mouseClick(d->bsSkinButton_ChangeOK, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !messages_.isEmpty(); }));
    EXPECT_EQ(messages_, QStringList{c.text});
    EXPECT_FALSE(d->isVisible());
  }
}

TEST_F(Profile, TimeOutGivesOkBack) {
  openCreate();
  ui::TForm_HeadChange* d = dialog();
  d->bsSkinButton_ChangeOK->setEnabled(false);
  // The time-out arrives as a window message dispatched straight to the dialog's handle, with no
  // server involved.
  d->dispatchMessage({d->handle(), UM_ACCOUNT_TIMEOUT, 0, 1});
  EXPECT_TRUE(d->bsSkinButton_ChangeOK->isEnabled());
  // A time-out only gives OK back; the dialog stays open so the user can try again.
  EXPECT_TRUE(d->isVisible());
}

TEST_F(Profile, OptionsChangeGoesThroughTheLobbyConnection) {
  logIn("alice");
  main()->show();
  // The setup picture opens the same dialog in options mode, filled from the logged-in player.
  QTest::mouseClick(main()->Image_Setup, Qt::LeftButton);
  ui::TForm_HeadChange* d = dialog();
  ASSERT_TRUE(d->isVisible());
  EXPECT_EQ(d->windowTitle(), "Options");
  EXPECT_TRUE(d->bsSkinButton_UserDefined->isEnabled());
  EXPECT_TRUE(d->bsSkinPageControl_Stup->isTabVisible(1));
  // All three tabs show whole at the dialog's fixed width: no scrolling.
  QTabBar* tabs = d->bsSkinPageControl_Stup->tabBar();
  EXPECT_LE(tabs->sizeHint().width(), d->bsSkinPageControl_Stup->width());
  // The tab bar's scroll arrows are QToolButton children; none showing means the three tabs fit.
  for (QToolButton* scroll : tabs->findChildren<QToolButton*>()) EXPECT_FALSE(scroll->isVisible());
  for (int i = 0; i < tabs->count(); ++i)
    EXPECT_LE(tabs->tabRect(i).right(), tabs->width()) << tabs->tabText(i).toStdString();
  // Options mode hides the user name and confirmation. The nickname moves up to the user name's
  // row, and the country moves up to the password's row.
  EXPECT_FALSE(d->Edit_UserName->isVisible());
  EXPECT_FALSE(d->Edit_CPW->isVisible());
  EXPECT_EQ(d->Edit_NikName->text(), "alice");
  EXPECT_EQ(d->Edit_NikName->y(), d->Edit_UserName->y());
  EXPECT_EQ(d->bsSkinComboBox_Nationality->y(), d->Edit_PW->y());
  // Index 12 is alice's stored country, Bahamas in the shared table.
  EXPECT_EQ(d->bsSkinComboBox_Nationality->currentIndex(), 12);
  EXPECT_EQ(d->Image_Heads->height(), 161);
  // The options grid is 161 high, so 5 rows and 40 a page, which gives 2 pages for 65 avatars.
  EXPECT_EQ(d->Image_Heads->y(), d->Edit_CPW->geometry().bottom() + 11);
  EXPECT_EQ(d->pageCount, 2);
  // The own avatar stays chosen until another is picked.
  EXPECT_EQ(d->chosenAvatar, 3);
  // Avatar 3 is column 3 of row 0: x = 3 * 32.
  EXPECT_EQ(d->Image_ChangeHead->pos(), QPoint(96, 0));
  keepPicture(d, "profile-options.png");

  d->Edit_NikName->setText("Al'");
  QTest::mouseClick(d->bsSkinButton_ChangeOK, Qt::LeftButton);
  // The nickname check runs before anything is sent; the apostrophe stops it.
  EXPECT_EQ(messages_, QStringList{"Invalid nickname."});
  d->Edit_NikName->setText("Alicia");
  d->bsSkinComboBox_Nationality->setCurrentIndex(55);
  // Row 1, column 0 is 1*8+0 = 8.
  clickGrid({5, 37});  // avatar 8
  QTest::mouseClick(d->bsSkinButton_ChangeOK, Qt::LeftButton);
  EXPECT_FALSE(d->bsSkinButton_ChangeOK->isEnabled());
  ASSERT_TRUE(waitFor([&] { return !server_.profileChanges().empty(); }));
  RoomProfileChange sent = server_.profileChanges()[0];
  // The login name stays alice; only the nickname changes.
  EXPECT_EQ(TextOf(sent.loginName), "alice");
  EXPECT_EQ(TextOf(sent.nickname), "Alicia");
  EXPECT_EQ(sent.avatar, 8);
  EXPECT_EQ(sent.country, 55);
  EXPECT_FALSE(d->isVisible());
  EXPECT_TRUE(d->bsSkinButton_ChangeOK->isEnabled());
  // The player's own record takes the new nickname and country only after the lobby's answer.
  PLAYERINFO own = GetOwnRecord();
  EXPECT_EQ(TextOf(own.name), "Alicia");
  EXPECT_EQ(own.country, 55);
  EXPECT_TRUE(main()->Image_Setup->isEnabled());

  // An empty nickname is the current one again.
  QTest::mouseClick(main()->Image_Setup, Qt::LeftButton);
  d->Edit_NikName->clear();
  QTest::mouseClick(d->bsSkinButton_ChangeOK, Qt::LeftButton);
  // The empty field is filled with the current nickname, not the user name as at creation.
  EXPECT_EQ(d->Edit_NikName->text(), "Alicia");
}

TEST_F(Profile, AvatarButtonIsForPremiumMembers) {
  logIn("alice");
  QTest::mouseClick(main()->Image_Setup, Qt::LeftButton);
  QTest::mouseClick(dialog()->bsSkinButton_UserDefined, Qt::LeftButton);
  // alice gets the refusal text and the dialog stays open.
  EXPECT_EQ(messages_, QStringList{"This feature is premium members only."});
  EXPECT_TRUE(dialog()->isVisible());
  dialog()->close();
  ui::DestroyHallForms();
  // Forms and session are reset so the second login starts from a fresh hall.
  ResetSession();

  messages_.clear();
  logIn("vip&co");
  QTest::mouseClick(main()->Image_Setup, Qt::LeftButton);
  QTest::mouseClick(dialog()->bsSkinButton_UserDefined, Qt::LeftButton);
  EXPECT_TRUE(messages_.isEmpty());
  // For this account the button closes the dialog, switches the right pages to the game sheet, and
  // loads the upload page there.
  EXPECT_FALSE(dialog()->isVisible());
  auto* pages = main()->bsSkinPageControl_R;
  EXPECT_EQ(pages->currentWidget(), main()->bsSkinTabSheet_RGame);
  QString site = QStringLiteral("http://127.0.0.1:%1").arg(webPort_);
  // The name is one query value, whatever it holds.
  EXPECT_EQ(main()->CppWebBrowser->address(),
            site + QStringLiteral("/zanvo/up.asp?username=vip%26co&guid=%1").arg(GetMyAccountId()));
}

TEST_F(Profile, SoundPreferencesRuleTheHallsSounds) {
  logIn("alice");
  EXPECT_TRUE(ui::HallSoundsOn());
  QTest::mouseClick(main()->Image_Setup, Qt::LeftButton);
  ui::TForm_HeadChange* d = dialog();
  QComboBox* sound = d->bsSkinComboBox_Sound;
  EXPECT_EQ(sound->currentText(), "Sound Sets 1");
  EXPECT_EQ(d->bsSkinComboBox_Music->count(), 1);
  d->bsSkinPageControl_Stup->setCurrentIndex(1);
  keepPicture(d, "profile-preferences.png");
  // Choosing a set previews it; "OFF" is silent.
  emit sound->activated(2);
  emit sound->activated(0);
  EXPECT_EQ(sounds_, QStringList{"Game\\dat\\2.wav"});
  sound->setCurrentIndex(0);
  // bsSkinButton1 stores the choice: set 0 turns the hall's sounds off.
  QTest::mouseClick(d->bsSkinButton1, Qt::LeftButton);
  EXPECT_FALSE(d->isVisible());
  EXPECT_FALSE(ui::HallSoundsOn());
  // A friend's message is silent now.
  sounds_.clear();
  // The friend message would play the set's sound; with sounds off nothing reaches the hook.
  main()->FriendsTree->FriendMessage(7);
  EXPECT_TRUE(sounds_.isEmpty());

  // Cancel puts the stored choice back.
  QTest::mouseClick(main()->Image_Setup, Qt::LeftButton);
  sound->setCurrentIndex(2);
  // bsSkinButton2 drops the unsaved index 2 and restores the stored 0.
  QTest::mouseClick(d->bsSkinButton2, Qt::LeftButton);
  EXPECT_EQ(sound->currentIndex(), 0);
  EXPECT_FALSE(ui::HallSoundsOn());

  QTest::mouseClick(main()->Image_Setup, Qt::LeftButton);
  sound->setCurrentIndex(2);
  QTest::mouseClick(d->bsSkinButton1, Qt::LeftButton);
  EXPECT_TRUE(ui::HallSoundsOn());
  EXPECT_EQ(ui::HallSoundPreference().soundSet, 2);
  sounds_.clear();
  main()->FriendsTree->FriendMessage(7);
  // The stored set 2 now decides the file a friend's message plays.
  EXPECT_EQ(sounds_, QStringList{"Game\\dat\\2.wav"});
}

}  // namespace
}  // namespace zanvo::testing
