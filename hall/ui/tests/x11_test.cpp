// The main window's X11 window id as the handle game processes post to.
#include <QGuiApplication>

#include "hall_fixture.h"
#include "needs_display.h"
#include "zanvo/core/game_launch.h"
#include "zanvo/core/messages.h"

namespace zanvo::testing {
namespace {

class X11Messages : public HallFixture {};

TEST_F(X11Messages, GameProcessPostsReachTheTable) {
  ZANVO_NEEDS_DISPLAY(QGuiApplication::platformName() == "xcb") << "needs an X display";
  startHall();
  auto* m = main();
  WindowHandle xid = m->crossProcessHandle();
  ASSERT_NE(xid, 0u);
  ASSERT_TRUE(PostWindowMessage(xid, UM_GAME_WINDOW, 1, 777, ExpectGameAnnouncement()));
  ASSERT_TRUE(waitFor([&] { return m->handledCount.value(UM_GAME_WINDOW) == 1; }));
  EXPECT_EQ(m->gameWindow, 777u);
  // Only the game's notifications are taken from other processes.
  ASSERT_TRUE(PostWindowMessage(xid, UM_GAME_WINDOW_LOST, 0, 0));
  ASSERT_TRUE(PostWindowMessage(xid, UM_GAME_KEEPALIVE, 1, 0));
  ASSERT_TRUE(waitFor([&] { return m->handledCount.value(UM_GAME_KEEPALIVE) == 1; }));
  EXPECT_EQ(m->handledCount.value(UM_GAME_WINDOW_LOST), 0);
  EXPECT_TRUE(m->isVisible());
}

}  // namespace
}  // namespace zanvo::testing
