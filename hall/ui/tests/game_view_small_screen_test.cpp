// The game view on an 800 by 600 X server: always full screen, and escape in
// the game asks before leaving the table.
#include "game_view_fixture.h"

namespace zanvo::testing {
namespace {

using SmallScreen = GameViewFixture;

TEST_F(SmallScreen, GameViewIsFullScreenAndEscapeAsksToQuit) {
  enterSoloRoom();
  startSoloGame();
  ASSERT_TRUE(main()->fullScreen);
  ASSERT_TRUE(waitFor([&] { return main()->geometry() == QRect(0, 0, 800, 600); }));
  ASSERT_TRUE(waitForLog("size 800x600"));

  questionAnswer_ = 2;  // Cancel: the game goes on
  gameCommand("post 1133 0 0");
  ASSERT_TRUE(waitFor([&] { return messages_.contains("Quit current game?"); }));
  EXPECT_TRUE(main()->fullScreen);
  EXPECT_EQ(main()->view, ui::kViewGame);

  questionAnswer_ = 1;  // OK: the table is left, the server ends the game
  messages_.clear();
  gameCommand("post 1133 0 0");
  ASSERT_TRUE(waitFor([&] { return messages_.contains("Quit current game?"); }));
  ASSERT_TRUE(waitFor([&] { return main()->view == ui::kViewRoom; }));
  EXPECT_FALSE(main()->fullScreen);
}

}  // namespace
}  // namespace zanvo::testing
