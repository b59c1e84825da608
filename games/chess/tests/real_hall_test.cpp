// The chess program in the hall, against the reference server: the hall
// starts the real program when the game begins and takes its window in; a
// move typed on its board reaches the opponent through the hall and the
// server, and the opponent's answer comes back onto the board. The typing
// goes through the X server (xdotool), as a player's keys do.
#include <xcb/xcb.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QWindow>

#include "game_view_fixture.h"
#include "record_client.h"
#include "zanvo/chess/knightcore.h"

namespace zanvo::testing {
namespace {

constexpr uint32_t kChessMove = 4501;
constexpr int kWhite = 0, kBlack = 1;
constexpr int kClockMs = 590000;
constexpr int kMoveWaitMs = 30000;

// Board squares, a1 = 0 (the own side's view for white).
constexpr int Square(char file, int rank) { return (rank - 1) * 8 + (file - 'a'); }

int32_t Int(const Bytes& record, int slot) {
  int32_t v = 0;
  std::memcpy(&v, record.data() + sizeof(NetHeader) + 4 * slot, 4);
  return v;
}

// One move as the chess program sends it: squares, no promotion, the
// mover's side and its clock.
Bytes Move(int from, int to, int side) {
  std::vector<int32_t> mv(KC_MOVE_RECORD_INTS, 0);
  mv[KC_MOVE_FROM] = from;
  mv[KC_MOVE_TO] = to;
  mv[KC_MOVE_EXTRA1] = -1;
  mv[KC_MOVE_SIDE] = side;
  mv[11] = kClockMs;  // the front-end's own slot: the mover's clock
  return ChessMessage(kChessMove, 92, mv);
}

class ChessInHall : public GameViewFixture {
 protected:
  // Runs xdotool on the test's display while the hall's events go on; what
  // went wrong stays in `xdotoolError_`.
  bool Xdotool(const QStringList& args) {
    QProcess p;
    p.start("xdotool", args);
    if (!p.waitForStarted(5000)) {
      xdotoolError_ = "xdotool did not start";
      return false;
    }
    waitFor([&] { return p.state() == QProcess::NotRunning; }, 20000);
    if (p.state() == QProcess::NotRunning && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) return true;
    xdotoolError_ = QStringLiteral("xdotool %1: %2").arg(args.join(' '), QString::fromLocal8Bit(p.readAllStandardError()));
    return false;
  }

  // Whether `w` sits inside `ancestor` in the X window tree.
  static bool InsideOf(xcb_window_t w, xcb_window_t ancestor) {
    xcb_connection_t* c = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    while (w != XCB_WINDOW_NONE) {
      xcb_query_tree_reply_t* r = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
      if (!r) return false;
      w = r->parent == r->root ? static_cast<xcb_window_t>(XCB_WINDOW_NONE) : r->parent;
      free(r);
      if (w == ancestor) return true;
    }
    return false;
  }

  // Types a move of `side` on the embedded board as a player does: a click
  // on the board for the keyboard, the cursor to the bottom left corner,
  // then to each square and Space. Black sees the board turned. Keys
  // pressed while the board takes no input change nothing.
  bool typeMove(QWidget* container, xcb_window_t game, int side, int from, int to) {
    QPoint board = container->mapToGlobal(QPoint(container->width() * 3 / 10, container->height() / 2));
    if (!Xdotool({"mousemove", QString::number(board.x()), QString::number(board.y()), "click", "1"}))
      return false;
    if (!Xdotool({"windowfocus", "--sync", QString::number(game)})) return false;
    QStringList keys{"key", "--delay", "15"};
    for (int i = 0; i < 7; ++i) keys << "Left" << "Down";
    auto walk = [&](int square) {
      if (side == kBlack) square = 63 - square;
      for (int i = 0; i < square % 8; ++i) keys << "Right";
      for (int i = 0; i < square / 8; ++i) keys << "Up";
      keys << "space";
      for (int i = 0; i < square % 8; ++i) keys << "Left";
      for (int i = 0; i < square / 8; ++i) keys << "Down";
    };
    walk(from);
    walk(to);
    return Xdotool(keys);
  }

  // Types the move until Bob receives it: the board takes input only once
  // the game (or the opponent's move) reached the program. The move Bob got.
  std::optional<Bytes> playUntilBobHasIt(RecordClient& bob, QWidget* container, xcb_window_t game, int side,
                                         int from, int to) {
    std::optional<Bytes> got;
    QElapsedTimer clock;
    clock.start();
    while (!got && clock.elapsed() < kMoveWaitMs) {
      if (!typeMove(container, game, side, from, to)) break;  // xdotool's error is reported
      waitFor([&] { return (got = bob.WaitFor(kChessMove, 5)).has_value(); }, 1000);
    }
    return got;
  }

  QString xdotoolError_;
};

TEST_F(ChessInHall, AMoveTypedOnTheEmbeddedBoardReachesTheOpponentAndHisAnswerComesBack) {
  enter(4, 2);
  ASSERT_TRUE(waitFor([&] { return main()->view == ui::kViewRoom; })) << messages_.join("|").toStdString();
  RecordClient bob;
  std::optional<RoomGameStart> start = startGameWith(bob);
  ASSERT_TRUE(start) << messages_.join("|").toStdString();
  // The server draws who plays black.
  const int alice = start->designated == GetMyUserId() ? kBlack : kWhite;

  // The program's own window, taken into the hall's game view: an X child
  // of the hall's main window.
  xcb_window_t game = 0;
  QWidget* container = nullptr;
  ASSERT_TRUE(waitFor([&] {
    game = static_cast<xcb_window_t>(RegisteredGameWindow());
    container = main()->findChild<QWidget*>("GameWindowContainer");
    return game != 0 && container && container->isVisible() &&
           InsideOf(game, static_cast<xcb_window_t>(main()->winId()));
  }, 20000)) << "window " << game << " container " << container;
  EXPECT_GT(LastGamePid(), 0);

  // Bob's move goes to the program through the server and the hall; the
  // board takes Alice's answer only once it is there. Her move, typed on the
  // board, reaches Bob as hers. As white she opens, and answers Bob's reply.
  struct Step {
    int side, from, to;
  };
  const std::vector<Step> steps =
      alice == kWhite
          ? std::vector<Step>{{kWhite, Square('e', 2), Square('e', 4)}, {kBlack, Square('e', 7), Square('e', 5)},
                              {kWhite, Square('g', 1), Square('f', 3)}}
          : std::vector<Step>{{kWhite, Square('e', 2), Square('e', 4)}, {kBlack, Square('e', 7), Square('e', 5)}};
  int typed = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(QStringLiteral("move %1-%2").arg(step.from).arg(step.to).toStdString());
    if (step.side != alice) {
      Bytes move = Move(step.from, step.to, step.side);
      bob.SendRoom(move.data(), move.size());
      continue;
    }
    std::optional<Bytes> got = playUntilBobHasIt(bob, container, game, alice, step.from, step.to);
    ASSERT_TRUE(got) << "the move never reached Bob; " << xdotoolError_.toStdString();
    ++typed;
    EXPECT_EQ(Int(*got, KC_MOVE_FROM), step.from);
    EXPECT_EQ(Int(*got, KC_MOVE_TO), step.to);
    EXPECT_EQ(Int(*got, KC_MOVE_SIDE), alice);
    EXPECT_EQ(reinterpret_cast<const NetHeader*>(got->data())->userId, GetMyUserId());
  }
  EXPECT_GE(typed, 1);
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join("|").toStdString();
}

}  // namespace
}  // namespace zanvo::testing
