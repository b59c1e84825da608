// The views with the reference server and the test game program on a
// 1920 by 1080 X server.
#include <QAction>
#include <QSplitter>
#include <QTreeWidget>

#include "game_view_fixture.h"
#include "web_pane.h"
#include "lag_meter.h"
#include "player_list.h"
#include "record_client.h"
#include "room_view.h"
#include "zanvo/core/round_trips.h"

namespace zanvo::testing {
namespace {

using GameView = GameViewFixture;

TEST_F(GameView, RoomViewWaitsForTheGameThatReportsAfterTheSnapshot) {
  setenv("ZANVO_TESTGAME_ANNOUNCE_DELAY_MS", "1500", 1);
  enter(3, 2);
  unsetenv("ZANVO_TESTGAME_ANNOUNCE_DELAY_MS");
  // Entering shows only the loading page, with nothing to click.
  EXPECT_EQ(main()->bsSkinPageControl_R->currentWidget(), main()->bsSkinTabSheet_Loading);
  EXPECT_FALSE(main()->Image_LeaveHouse->isEnabled());
  EXPECT_FALSE(main()->CppWebBrowser_Loading->isEnabled());  // the loading page takes no input
  ASSERT_TRUE(waitFor([&] { return main()->roomDataReady; }));
  EXPECT_FALSE(main()->gameLoaded);
  EXPECT_EQ(main()->view, ui::kViewLobby);
  ASSERT_TRUE(waitFor([&] { return main()->view == ui::kViewRoom; }));
  EXPECT_TRUE(main()->gameLoaded);
  EXPECT_EQ(main()->bsSkinPageControl_R->currentWidget(), main()->House);
  EXPECT_TRUE(views()->Panel_RR->isVisible());
  EXPECT_FALSE(views()->Panel_Left->isVisible());
  EXPECT_TRUE(main()->bsSkinButton_BeginGame->isVisible());
  EXPECT_TRUE(main()->bsSkinButton_LeaveHouse->isVisible());
  EXPECT_FALSE(main()->bsSkinButton_QuitGame->isVisible());
  EXPECT_EQ(views()->bsSkinRichEdit_Help->toPlainText(), "Room help");
  EXPECT_EQ(logCount("start msgin_"), 1);
  EXPECT_EQ(ReadLastGameId(dir_ / "Game/dat/G6.dat"), 101);
}

TEST_F(GameView, ACatalogueNameThatLeavesTheGameFolderStartsNothing) {
  enter(9, 8);
  EXPECT_EQ(views()->launches(), 0);
  EXPECT_TRUE(main()->enterFailed);
  EXPECT_TRUE(main()->gameName.isEmpty());
  EXPECT_EQ(main()->bsSkinPageControl_R->currentWidget(), main()->bsSkinTabSheet_RGame);
  EXPECT_TRUE(main()->Image_LeaveHouse->isEnabled());
  EXPECT_EQ(LastGamePid(), -1);  // every start of a program sets it
}

TEST_F(GameView, TheGameEndsWithItsHall) {
  enterSoloRoom();
  startSoloGame();
  ui::DestroyHallForms();
  ASSERT_TRUE(waitForLog("end"));
  EXPECT_TRUE(waitFor([] { return !LastGameRunning(); }));
}

TEST_F(GameView, GameLoadedFirstRoomOnSnapshotAndTimeoutKeepsTheLobby) {
  // The silent room's server never answers: the game program starts and
  // reports, the connection times out, and the lobby stays usable.
  enter(7, 2);
  ASSERT_TRUE(waitFor([&] { return main()->gameLoaded; }));
  ASSERT_TRUE(waitFor([&] { return main()->enterFailed; }, 8000));
  EXPECT_EQ(main()->view, ui::kViewLobby);
  EXPECT_EQ(main()->bsSkinPageControl_R->currentWidget(), main()->bsSkinTabSheet_RGame);
  EXPECT_TRUE(main()->Image_LeaveHouse->isEnabled());
  EXPECT_TRUE(views()->Panel_Left->isEnabled());
  // A snapshot after the time-out opens nothing.
  main()->dispatchMessage({main()->handle(), UM_ROOM_ENTERED, 0, 0});
  EXPECT_EQ(main()->view, ui::kViewLobby);

  // The program that already runs is kept: the room opens on the snapshot.
  int launches = views()->launches();
  enter(3, 2);
  EXPECT_FALSE(main()->enterFailed);
  ASSERT_TRUE(waitFor([&] { return main()->view == ui::kViewRoom; }));
  EXPECT_EQ(views()->launches(), launches);
  EXPECT_EQ(logCount("start msgin_"), 1);
}

TEST_F(GameView, GameStartEmbedsTheWindowAtThePanelCorner) {
  saveScreenshot("view-lobby.png");
  enterSoloRoom();
  saveScreenshot("view-room.png");
  startSoloGame();
  // The game got its setup record before it is shown.
  EXPECT_TRUE(waitForLog("record 4499"));
  QWidget* panel = main()->m_GamePanel;
  EXPECT_EQ(panel->size(), QSize(640, 480));
  EXPECT_EQ(views()->embedder().clientOrigin(), panel->mapToGlobal(QPoint(0, 0)));
  EXPECT_EQ(main()->bsSkinButton_Help->text(), "Help");
  EXPECT_TRUE(main()->bsSkinButton_QuitGame->isVisible());
  EXPECT_FALSE(main()->bsSkinButton_BeginGame->isVisible());
  EXPECT_EQ(views()->bsSkinRichEdit_Help->toPlainText(), "Game help");
  EXPECT_FALSE(main()->fullScreen);  // 1920 by 1080 is large enough

  // The game's top-left client pixel (its marker) is the panel's top-left.
  QPoint o = panel->mapToGlobal(QPoint(0, 0));
  QImage shot;
  ASSERT_TRUE(waitFor([&] {
    shot = screenshot();
    return shot.pixelColor(o) == QColor(0, 255, 0);
  })) << "pixel at the panel corner: " << shot.pixelColor(o).name().toStdString();
  EXPECT_EQ(shot.pixelColor(o + QPoint(1, 1)), QColor(200, 50, 50));
  EXPECT_EQ(shot.pixelColor(o + QPoint(639, 479)), QColor(200, 50, 50));
  EXPECT_NE(shot.pixelColor(o - QPoint(1, 1)), QColor(200, 50, 50));
  EXPECT_NE(shot.pixelColor(o + QPoint(640, 480)), QColor(200, 50, 50));
  saveScreenshot("view-game.png");
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join("|").toStdString();
}

TEST_F(GameView, FullScreenIsFourByThreeCentredAndEscapeLeavesIt) {
  enterSoloRoom();
  startSoloGame();
  views()->EnterFullScreen();
  ASSERT_TRUE(main()->fullScreen);
  ASSERT_TRUE(waitFor([&] { return main()->geometry() == QRect(240, 0, 1440, 1080); }))
      << main()->geometry().x() << "," << main()->geometry().width();
  EXPECT_FALSE(main()->Panel_Head->isVisible());
  ASSERT_TRUE(waitForLog("size 1440x1080"));
  EXPECT_EQ(views()->embedder().clientOrigin(), QPoint(240, 0));

  // Escape in the game on a large screen restores the normal layout.
  gameCommand("post 1133 0 0");
  ASSERT_TRUE(waitFor([&] { return !main()->fullScreen; }));
  EXPECT_TRUE(messages_.isEmpty());
  EXPECT_TRUE(main()->Panel_Head->isVisible());
  EXPECT_EQ(main()->width(), 1024);
  ASSERT_TRUE(waitForLog("size 640x480"));
}

TEST_F(GameView, HelpButtonSwitchesBetweenTheGameAndItsHelpPage) {
  enterSoloRoom();
  startSoloGame();
  QPushButton* help = main()->bsSkinButton_Help;
  // To the game's help page on the web pane, the aside hidden.
  QTest::mouseClick(help, Qt::LeftButton);
  EXPECT_EQ(main()->bsSkinPageControl_R->currentWidget(), main()->bsSkinTabSheet_RGame);
  EXPECT_EQ(main()->CppWebBrowser->address(), "http://127.0.0.1:9/zanvo/g/TestHelp/Game/");
  EXPECT_FALSE(views()->Panel_RR->isVisible());
  EXPECT_EQ(help->text(), "Back to game");
  EXPECT_FALSE(main()->bsSkinButton_QuitGame->isVisible());
  // And back to the game, centred in its panel again.
  QTest::mouseClick(help, Qt::LeftButton);
  EXPECT_EQ(main()->bsSkinPageControl_R->currentWidget(), main()->House);
  EXPECT_TRUE(views()->Panel_RR->isVisible());
  EXPECT_EQ(help->text(), "Help");
  EXPECT_TRUE(main()->bsSkinButton_QuitGame->isVisible());
  EXPECT_TRUE(main()->bsSkinButton_GameOperation->isVisible());
  QWidget* area = views()->Panel_Game;
  EXPECT_TRUE(waitFor([&] {
    return main()->m_GamePanel->pos() == QPoint((area->width() - 640) / 2, (area->height() - 480) / 2);
  }));
}

TEST_F(GameView, WatchdogReadsTheTitleAndNoOtherProgramsWindowIsTaken) {
  enterSoloRoom();
  startSoloGame();
  // The room model's attention call reaches the game's window.
  ASSERT_TRUE(PostWindowMessage(main()->gameWindow, UM_GAME_ATTENTION, 0, 0));
  EXPECT_TRUE(waitForLog("attention"));
  EXPECT_EQ(ReadWindowTitle(main()->gameWindow).value_or(""), "Zanvo Test Game");
  EXPECT_FALSE(GameWindowLost());
  gameCommand("title");
  ASSERT_TRUE(waitFor([] { return GameWindowLost(); }));

  // A window of another program (this one) announced as the game's is not taken.
  QWidget stranger;
  stranger.show();
  WindowHandle current = main()->gameWindow;
  ASSERT_TRUE(PostWindowMessage(main()->crossProcessHandle(), UM_GAME_WINDOW, 1,
                                static_cast<uint32_t>(stranger.winId())));
  ASSERT_TRUE(waitFor([&] { return main()->handledCount.value(UM_GAME_WINDOW) == 2; }));
  EXPECT_EQ(main()->gameWindow, current);
}

TEST_F(GameView, LostConnectionGoesBackThroughTheRoomToTheLobby) {
  enterSoloRoom();
  startSoloGame();
  views()->EnterFullScreen();
  server_->Stop();
  ASSERT_TRUE(waitFor([&] { return main()->view == ui::kViewLobby; }));
  EXPECT_FALSE(main()->fullScreen);
  EXPECT_FALSE(main()->roomDataReady);
  EXPECT_TRUE(views()->Panel_Left->isVisible());
  EXPECT_FALSE(views()->Panel_RR->isVisible());
  EXPECT_EQ(main()->bsSkinPageControl_R->currentWidget(), main()->bsSkinTabSheet_RGame);
  EXPECT_FALSE(main()->bsSkinButton_LeaveHouse->isVisible());
  // The game program stays for the next room.
  EXPECT_NE(main()->gameWindow, 0u);
}

TEST_F(GameView, RelaunchOnlyWithARegisteredWindow) {
  // No game window yet: the report does nothing.
  ASSERT_TRUE(PostWindowMessage(main()->crossProcessHandle(), UM_GAME_RELAUNCH, 0, 0));
  ASSERT_TRUE(waitFor([&] { return main()->handledCount.value(UM_GAME_RELAUNCH) == 1; }));
  EXPECT_EQ(views()->launches(), 0);
  EXPECT_EQ(main()->gameWindow, 0u);

  enterSoloRoom();
  // The game reports that it quit (here after GAME_CLOSE): it is started
  // again and announces its window, which may well carry the old id.
  SendGameClose();
  ASSERT_TRUE(waitFor([&] { return views()->launches() == 2; })) << gameLog();
  ASSERT_TRUE(waitFor([&] { return main()->handledCount.value(UM_GAME_WINDOW) == 2; }));
  EXPECT_NE(main()->gameWindow, 0u);
  EXPECT_EQ(RegisteredGameWindow(), main()->gameWindow);
  // The old window's end came before the new announcement: the new
  // registration is trusted even with a reused id.
  EXPECT_FALSE(RegisteredGameWindowGone());
  EXPECT_EQ(logCount("start msgin_"), 2);
}

// Installing while the game program runs: GAME_CLOSE first, and the
// question only once the program reported that it quit (1130), which then
// starts nothing again.
TEST_F(GameView, InstallingWhileTheGameRunsClosesItAndAsksOnItsQuitReport) {
  enterSoloRoom();
  ASSERT_NE(main()->gameWindow, 0u);
  questionAnswer_ = 0;  // "Install the game?" is answered Cancel
  QTreeWidget* tree = main()->bsSkinTreeView_Game;
  auto rooms = tree->findItems("Solo Room", Qt::MatchExactly | Qt::MatchRecursive);
  ASSERT_EQ(rooms.size(), 1);
  tree->setCurrentItem(rooms[0]);
  const int relaunches = main()->handledCount.value(UM_GAME_RELAUNCH);
  main()->UpGame->trigger();  // "Install new version"
  EXPECT_TRUE(main()->installPending);
  EXPECT_FALSE(messages_.contains("Install the game?"));
  EXPECT_FALSE(main()->bsSkinSplitter_Mid->isEnabled());
  ASSERT_TRUE(waitForLog("close")) << gameLog();
  ASSERT_TRUE(waitFor([&] { return main()->handledCount.value(UM_GAME_RELAUNCH) > relaunches; }));
  EXPECT_EQ(messages_.filter("Install the game?").size(), 1) << messages_.join("|").toStdString();
  EXPECT_FALSE(main()->installPending);
  EXPECT_EQ(main()->gameWindow, 0u);
  EXPECT_TRUE(main()->gameName.isEmpty());
  EXPECT_EQ(views()->launches(), 1);
  EXPECT_TRUE(main()->bsSkinSplitter_Mid->isEnabled());
}

TEST_F(GameView, SwitchingGamesClosesTheOldProgramBeforeStartingTheNew) {
  enterSoloRoom();
  SendLeaveRoom();
  ASSERT_TRUE(waitFor([&] { return main()->view == ui::kViewLobby; }));
  EXPECT_TRUE(views()->Panel_Left->isVisible());
  EXPECT_TRUE(main()->CppWebBrowser->Image_MaxWeb->isVisible());
  enter(6, 5);
  // GAME_CLOSE first; the new program starts on the old one's quit report.
  ASSERT_TRUE(waitForLog("close"));
  ASSERT_TRUE(waitForLog("start msgin_", "OtherGame")) << gameLog();
  EXPECT_EQ(views()->launches(), 2);
  ASSERT_TRUE(waitFor([&] { return main()->view == ui::kViewRoom; }));
  EXPECT_EQ(main()->gameName, "OtherGame");
  EXPECT_EQ(logCount("start msgin_"), 1);
}

TEST_F(GameView, RecordsTravelBetweenTheGameAndTheServer) {
  enter(4, 2);
  ASSERT_TRUE(waitFor([&] { return main()->view == ui::kViewRoom; }));

  // A second player at the same table, straight over the protocol.
  RecordClient bob;
  ASSERT_TRUE(startGameWith(bob));

  // Bob's record is relayed to the hall, which hands it to the game; the
  // game's answer goes to the server, which relays it to Bob.
  std::vector<uint8_t> ping(sizeof(NetHeader) + 8, 0);
  std::memcpy(ping.data() + sizeof(NetHeader), "ping", 4);
  auto* h = reinterpret_cast<NetHeader*>(ping.data());
  h->id = kTestEcho;
  h->size = static_cast<uint32_t>(ping.size());
  bob.SendRoom(ping.data(), ping.size());
  // Bob's connection is serviced while the hall's events run.
  std::optional<Bytes> reply;
  ASSERT_TRUE(waitFor([&] { return (reply = bob.WaitFor(kTestEchoReply, 5)).has_value(); }, 20000)) << gameLog();
  EXPECT_EQ(logCount("record 4591"), 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(reply->data()) + sizeof(NetHeader)), "ping");
}

TEST_F(GameView, TheLagMeterShowsTheOwnAndEachPlayersRoundTrip) {
  auto lagLabel = [&] { return main()->findChild<ui::TLagMeter*>("Label_Lag"); };
  ASSERT_TRUE(lagLabel());
  CGameClient::Timing t;
  t.answerTimeoutMs = 1500;  // as the fixture sets it
  t.keepAliveMs = 300;       // the own figure comes from the keep-alive answers
  Client().setTiming(t);
  enter(4, 2);
  ASSERT_TRUE(waitFor([&] { return main()->view == ui::kViewRoom; }));
  RecordClient bob;
  ASSERT_TRUE(bob.LogInAndEnter("127.0.0.1", port_, "G", "", 101));
  bob.Act(ACTION_ENTER_ROOM, 1);
  ASSERT_TRUE(bob.Receives(ROOM_SNAPSHOT, kDefaultWaitMs));
  SendSit(0, 0);
  ASSERT_TRUE(waitFor([] { return GetOwnRecord().table == 0; }));
  bob.Act(ACTION_SIT, 0, 1);
  const int32_t me = GetOwnRecord().userId;
  int32_t bobId = -1;
  ASSERT_TRUE(waitFor([&] { return (bobId = GetSeatHolder(0, 1)) >= 0; }));

  // The player list's row of Bob: its lag cell, once the list shows one.
  ui::TPlayerList* list = main()->PlayerList;
  auto bobLag = [&]() -> QTableWidgetItem* {
    for (int r = 1; r < list->bsSkinStringGrid_PlayList->rowCount(); ++r) {
      QTableWidgetItem* id = list->bsSkinStringGrid_PlayList->item(r, 8);
      QTableWidgetItem* lag = list->bsSkinStringGrid_PlayList->item(r, 9);
      if (id && lag && id->text().toInt() == bobId && !lag->text().isEmpty()) return lag;
    }
    return nullptr;
  };

  // The server's figures for both arrive within its period and reach the
  // list; Bob's connection is serviced meanwhile so that it answers the
  // transport.
  ASSERT_TRUE(waitFor(
      [&] {
        bob.Pump(5);
        return GetRoundTrip(me) >= 0 && GetRoundTrip(bobId) >= 0 && lagLabel()->isVisible() && bobLag();
      },
      kDefaultWaitMs));
  EXPECT_TRUE(lagLabel()->text().endsWith(" ms")) << lagLabel()->text().toStdString();
  EXPECT_GE(GetRecentLatency(), 0);
  EXPECT_LT(GetRecentLatency(), 5000);

  // The player list's column and the seat's hint say the same figure.
  EXPECT_EQ(bobLag()->text(), ui::LagText(GetRoundTrip(bobId)));
  EXPECT_EQ(bobLag()->foreground().color(), ui::LagColour(GetRoundTrip(bobId)));
  const QString hint = ui::SeatHint({0, 1});
  EXPECT_TRUE(hint.contains(ui::LagText(GetRoundTrip(bobId)))) << hint.toStdString();
  EXPECT_TRUE(ui::SeatHint({1, 0}).isEmpty());  // a free chair
  saveScreenshot("lag-meter.png");
}

}  // namespace
}  // namespace zanvo::testing
