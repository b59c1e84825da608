// The main window: creation, notifications, layout rules, the mouse hook,
// the single instance and closing.
#include <QEventLoop>
#include <QFrame>
#include <QListWidget>
#include <QTabWidget>
#include <QTreeWidget>

#include <QTranslator>

#include "accessible_names.h"
#include "countries.h"
#include "hall_fixture.h"
#include "profile_dialog.h"
#include "tournament_view.h"
#include "zanvo/i18n/locale_translator.h"
#include "zanvo/platform/message_box.h"
#include "zanvo/social/chat_facade.h"
#include "zanvo/core/game_launch.h"
#include "zanvo/core/messages.h"
#include "zanvo/ui/ui_messages.h"

namespace zanvo::testing {
namespace {

class MainWindow : public HallFixture {};

TEST_F(MainWindow, FormsAndTheirStartState) {
  { std::ofstream(dir_ / "Game" / "dat" / "G3.dat") << "2"; }
  { std::ofstream(dir_ / "Zanvo1.exe") << "old hall"; }
  startHall();
  ui::HallForms& f = ui::Forms();
  EXPECT_EQ(f.Form_GameResult->windowTitle(), "Game Result");
  EXPECT_EQ(f.Form_HeadChange->windowTitle(), "Options");
  EXPECT_EQ(f.Form_Setup->windowTitle(), "Game Options");
  EXPECT_EQ(f.Form_Invite->windowTitle(), "Invitation");
  EXPECT_EQ(login()->windowTitle(), "Zanvo");
  // The login dialog has a fixed 386×270 size and an ID field limited to 15 characters.
  EXPECT_EQ(login()->size(), QSize(386, 270));
  EXPECT_EQ(login()->Exit_ID->maxLength(), 15);

  auto* m = main();
  EXPECT_TRUE(m->windowAlive);
  EXPECT_EQ(m->skinNumber, 4);  // whatever G3.dat holds
  // Only the prefixes are compared, so the rest of each channel name is left open.
  EXPECT_TRUE(m->channelIn.startsWith("msgin_"));
  EXPECT_TRUE(m->channelOut.startsWith("msgout_"));
  EXPECT_FALSE(m->Image_LeaveHouse->isEnabled());
  EXPECT_FALSE(m->Image_Play->isEnabled());
  EXPECT_FALSE(m->Image_Setup->isEnabled());
  // The window is expected to fit a 1024×768 screen.
  EXPECT_LE(m->width(), 1024);
  EXPECT_LE(m->height(), 768);
  auto* pages = m->bsSkinPageControl_R;
  // At start only the loading page of the right page control is visible; the house and game pages
  // are hidden tabs, so indexOf still finds them.
  EXPECT_TRUE(pages->isTabVisible(pages->indexOf(m->bsSkinTabSheet_Loading)));
  EXPECT_FALSE(pages->isTabVisible(pages->indexOf(m->House)));
  EXPECT_FALSE(pages->isTabVisible(pages->indexOf(m->bsSkinTabSheet_RGame)));
  EXPECT_FALSE(m->CppWebBrowser_Loading->isEnabled());
  // The loading browser is disabled and points at Game/Loading.html; only the end of the address
  // is compared, leaving the folder in front open.
  EXPECT_TRUE(m->CppWebBrowser_Loading->address().endsWith("/Game/Loading.html"));
  EXPECT_FALSE(fs::exists(dir_ / "Zanvo1.exe"));

  // Closing writes the skin number back to G3.dat and asks the application to quit at least once.
  m->close();
  EXPECT_EQ(ReadFileText(dir_ / "Game" / "dat" / "G3.dat").value_or(""), "4");
  EXPECT_GE(quits_, 1);
}

// Whatever a player can use, a screen reader can name: the main window with
// its room page, the room aside and the login dialog.
TEST_F(MainWindow, EveryControlHasAnAccessibleName) {
  // Each window is checked on its own: SCOPED_TRACE tags a failure with the window's object name,
  // and the message lists the unnamed controls.
  startHall();
  for (QWidget* window : std::initializer_list<QWidget*>{main(), login()}) {
    SCOPED_TRACE(window->objectName().toStdString());
    const QStringList unnamed = zanvo::test::UnnamedControls(window);
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(QStringLiteral(", ")).toStdString();
  }
  main()->close();
}

// Texts built by free functions and the core's own messages find their
// German under the context the translation file gives them: a text whose
// context differs between the code and the file would stay English.
TEST_F(MainWindow, GermanReachesTextsBuiltOutsideTheirWidgets) {
  startHall();
  // From here the application translates to German; every text in cases is built while these
  // translators are installed.
  ASSERT_TRUE(zanvo::i18n::InstallTranslations(*qApp, QLocale(QStringLiteral("de_DE"))));
  // Goes through the fixture's message-box hook, so its German text becomes the last entry of
  // messages_, which the core message case reads.
  ShowMessageBox(kFriendLimitText, "");
  struct Case {
    const char* name;
    QString shown;
    const char* german;
  };
  const Case cases[] = {
      {"account check", ui::CheckNewAccount("user1", "secret12", "secret13", QString()),
       "Die Passwörter stimmen nicht überein."},
      {"nickname check", ui::CheckNickname(QStringLiteral("a<b")), "Ungültiger Spitzname."},
      {"account refusal", ui::AccountRefusalText(1, 0), "Der Benutzername ist schon vergeben"},
      {"suspended account", ui::SuspendedMessage().section('\n', 0, 0), "Ihr Konto wurde gesperrt."},
      {"tournament winner", ui::TournamentAnnouncement(4, QStringLiteral("Bob"), QString()),
       "Bob hat das Elite-Turnier gewonnen!"},
      {"country", ui::CountryName(66), "Deutschland"},
      {"core message", messages_.value(messages_.size() - 1), "Die Liste fasst höchstens 32 Freunde."},
  };
  // Once the texts are captured, the translators are removed and deleted so the rest of the
  // process runs in English; the captured strings keep their German.
  for (QTranslator* t : qApp->findChildren<QTranslator*>()) {
    QCoreApplication::removeTranslator(t);
    delete t;
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(std::string(c.german), c.shown.toStdString());
  }
  main()->close();
}

TEST_F(MainWindow, NotificationsAfterCloseDoNothing) {
  startHall();
  auto* m = main();
  PostWindowMessage(m->handle(), UM_GAME_KEEPALIVE, 1, 0);
  PostWindowMessage(m->handle(), UM_TIMEOUT, 0, 0);
  // Waiting for the timeout alone is enough: posted messages arrive in posting order, so the
  // keepalive posted before it has already been handled.
  ASSERT_TRUE(waitFor([&] { return m->handledCount.value(UM_TIMEOUT) == 1; }));
  EXPECT_EQ(m->handledCount.value(UM_GAME_KEEPALIVE), 1);
  // A handled timeout marks the room entry as failed and turns the right page control to the game
  // page.
  EXPECT_TRUE(m->enterFailed);
  EXPECT_EQ(m->bsSkinPageControl_R->currentWidget(), m->bsSkinTabSheet_RGame);

  m->close();
  PostWindowMessage(m->handle(), UM_TIMEOUT, 0, 0);
  PostWindowMessage(m->handle(), UM_GAME_WINDOW_LOST, 0, 0);
  // Delivery is asserted first, so the unchanged counts mean the messages were dropped after close
  // rather than still queued.
  ASSERT_TRUE(PostedMessagesDelivered());
  EXPECT_EQ(m->handledCount.value(UM_TIMEOUT), 1);
  EXPECT_EQ(m->handledCount.value(UM_GAME_WINDOW_LOST), 0);
}

TEST_F(MainWindow, GameWindowReportAndKeepAlive) {
  startHall();
  auto* m = main();
  // Without the launch's number the announcement is not taken.
  uint64_t number = ExpectGameAnnouncement();
  // number ^ 1 flips the lowest bit, so it differs from the launch's number whatever that is;
  // dispatchMessage runs synchronously, so no wait is needed.
  m->dispatchMessage({m->handle(), UM_GAME_WINDOW, 1, 0x4321, number ^ 1});
  EXPECT_EQ(m->gameWindow, 0u);
  m->dispatchMessage({m->handle(), UM_GAME_WINDOW, 1, 0x1234, number});
  EXPECT_EQ(m->gameWindow, 0x1234u);
  EXPECT_TRUE(m->gameLoaded);
  m->dispatchMessage({m->handle(), UM_ROOM_ENTERED, 0, 0});
  EXPECT_TRUE(m->roomDataReady);
  // Only the keepalive counts as a game process message; window-lost and login-ok do not.
  EXPECT_TRUE(ui::IsGameProcessMessage(UM_GAME_KEEPALIVE));
  EXPECT_FALSE(ui::IsGameProcessMessage(UM_GAME_WINDOW_LOST));
  EXPECT_FALSE(ui::IsGameProcessMessage(UM_LOGIN_OK));
}

TEST_F(MainWindow, SecondInstanceShowsTheMessageAndEnds) {
  // The lock under "zanvo1" is taken before the hall creates its forms, so the hall finds another
  // instance already running.
  ui::SingleInstance first("zanvo1");
  ASSERT_TRUE(first.acquired());
  ui::CreateHallForms();
  main()->show();
  EXPECT_EQ(messages_, QStringList{"The program is running!"});
  ASSERT_TRUE(waitFor([&] { return quits_ > 0; }));
  EXPECT_FALSE(main()->isVisible());
  // login() can be null once the dialog is gone, hence the check before isVisible.
  EXPECT_FALSE(login() && login()->isVisible());
}

TEST_F(MainWindow, HeadAndRoomButtonLayout) {
  startHall();
  auto* m = main();
  m->resize(1000, 700);
  m->Panel_Head->resize(1000, m->Panel_Head->height());
  m->LayoutHeadButtons();
  int w = m->Image_LeaveHouse->width();
  // Five head buttons of width w sit side by side, centred in the panel width less 330 and shifted
  // right by 130; with w = 61: (1000 − 305 − 330) / 2.0 + 130 = 312.5, truncated to 312.
  int left = static_cast<int>((1000 - 5 * w - 330) / 2.0 + 130);
  EXPECT_EQ(m->Image_LeaveHouse->x(), left);
  EXPECT_EQ(m->Image_Play->x(), left + w);
  EXPECT_EQ(m->Image_Buy->x(), left + 4 * w);
  EXPECT_EQ(m->Image_Buy->y(), 0);
  // Close sits 10 pixels from the right edge; minimise is one close-width further left with a
  // 5-pixel gap.
  EXPECT_EQ(m->Image_FromClose->x(), 1000 - m->Image_FromClose->width() - 10);
  EXPECT_EQ(m->Image_Min->x(), 1000 - 2 * m->Image_FromClose->width() - 15);

  m->bsSkinPageControl_R->resize(700, 400);
  // Room buttons hang from the right edge with a 15-pixel margin: begin, operation and quit run
  // leftwards from leave with gaps of 5, 0 and 5 pixels; help shares leave's column.
  m->LayoutRoomButtons();
  auto* leave = m->bsSkinButton_LeaveHouse;
  EXPECT_EQ(leave->x(), 700 - leave->width() - 15);
  EXPECT_EQ(m->bsSkinButton_Help->x(), leave->x());
  EXPECT_EQ(m->bsSkinButton_BeginGame->x() + m->bsSkinButton_BeginGame->width() + 5, leave->x());
  EXPECT_EQ(m->bsSkinButton_GameOperation->x() + m->bsSkinButton_GameOperation->width(),
            m->bsSkinButton_BeginGame->x());
  EXPECT_EQ(m->bsSkinButton_QuitGame->x() + m->bsSkinButton_QuitGame->width() + 5,
            m->bsSkinButton_GameOperation->x());
  EXPECT_EQ(m->bsSkinButton_QuitGame->y(), leave->y());
}

TEST_F(MainWindow, MouseHookHidesPopUpsPressedOutside) {
  startHall();
  auto* m = main();
  login()->hide();
  m->bsSkinPanel_Face->show();
  m->bsSkinCheckListBox_TalkSetup->show();
  // A press inside the face panel keeps it open but closes the talk setup list, which the press is
  // outside of.
  QTest::mousePress(m->bsSkinPanel_Face, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_TRUE(m->bsSkinPanel_Face->isVisible());
  EXPECT_FALSE(m->bsSkinCheckListBox_TalkSetup->isVisible());
  // A right press on the game tree, outside the face panel, closes that panel too.
  QTest::mousePress(m->bsSkinTreeView_Game->viewport(), Qt::RightButton, {}, QPoint(5, 5));
  EXPECT_FALSE(m->bsSkinPanel_Face->isVisible());
}

TEST_F(MainWindow, PlayButtonInTheRoomView) {
  startHall();
  auto* m = main();
  // View and enabled state are set directly, reaching the room-view branch without entering a
  // room.
  m->view = ui::kViewRoom;
  m->Image_Play->setEnabled(true);
  m->Image_PlayClick();  // no table yet
  EXPECT_EQ(messages_, QStringList{"Please select a table first."});
}

// Messages posted from other threads arrive on the Qt thread in posting
// order, also when a handler runs a nested event loop.
TEST(WindowMessagePump, PostingOrderAcrossNestedLoops) {
  std::vector<uint32_t> seen;
  ui::WindowMessagePump* pumpPtr = nullptr;
  // Records each wParam; on message 10 a nested loop runs for 30 ms, during which later messages
  // could be delivered out of turn.
  auto pump = std::make_unique<ui::WindowMessagePump>([&](const WindowMessage& m) {
    seen.push_back(m.wParam);
    if (m.wParam == 10) {
      QEventLoop nested;  // as a modal box would
      QTimer::singleShot(30, &nested, &QEventLoop::quit);
      nested.exec();
    }
  });
  pumpPtr = pump.get();
  // The thread gets only the handle, captured by value, and posts 500 numbered messages from
  // outside the Qt thread.
  std::thread poster([h = pumpPtr->handle()] {
    for (uint32_t i = 0; i < 500; ++i) PostWindowMessage(h, WM_USER + 1, i, 0);
  });
  poster.join();
  // A plain TEST has no fixture, so HallFixture's static waitFor is used, with a 5-second limit.
  ASSERT_TRUE(HallFixture::waitFor([&] { return seen.size() == 500; }, 5000));
  // Each slot must hold its own number: no message may overtake another, including those delivered
  // inside the nested loop.
  for (uint32_t i = 0; i < 500; ++i) ASSERT_EQ(seen[i], i);

  // Posting to a pump that is gone is harmless.
  WindowHandle h = pump->handle();
  pump.reset();
  // Once the pump is destroyed, posting to its handle returns false and leaves nothing
  // undelivered.
  EXPECT_FALSE(PostWindowMessage(h, WM_USER + 1, 0, 0));
  EXPECT_TRUE(PostedMessagesDelivered());
}

}  // namespace
}  // namespace zanvo::testing
