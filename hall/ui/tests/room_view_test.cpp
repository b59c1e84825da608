// The room picture: grid and seat geometry, the rating bar, and the "Game
// Room" page driven by a room model filled through the session's handlers.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>

#include "friends_tree.h"
#include "hall_fixture.h"
#include "player_list.h"
#include "room_view.h"
#include "session_test_util.h"
#include "views.h"
#include "zanvo/core/room_model.h"

namespace zanvo::testing {
namespace {

using ui::ComputeRoomGrid;
using ui::RatingBarFor;
using ui::RoomGrid;
using ui::SeatOffset;
using ui::SeatUnder;

// ---- geometry ---------------------------------------------------------------------

TEST(RoomGeometry, GridFollowsThePictureWidth) {
  struct Case {
    int width, layout;
    int cellW, cellH, columns, rows, left, height;
  };
  const Case cases[] = {
      {300, 1, 130, 134, 2, 40, 20, 5380},     // two columns
      {100, 2, 130, 158, 1, 80, -15, 12660},   // narrower than a cell: still one column
      {1000, 4, 154, 158, 6, 14, 38, 2232},    // three seats
      {1000, 6, 178, 158, 5, 16, 55, 2548},    // four seats
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "width " << c.width << " layout " << c.layout);
    RoomGrid g = ComputeRoomGrid(c.width, c.layout);
    ASSERT_TRUE(g.valid());
    EXPECT_EQ(g.cellW, c.cellW);
    EXPECT_EQ(g.cellH, c.cellH);
    EXPECT_EQ(g.columns, c.columns);
    EXPECT_EQ(g.rows, c.rows);
    EXPECT_EQ(g.left, c.left);
    EXPECT_EQ(g.height, c.height);
  }
  for (int layout : {0, 7, 8, 9, -1}) {
    EXPECT_FALSE(ComputeRoomGrid(800, layout).valid()) << layout;
    EXPECT_FALSE(SeatUnder(ComputeRoomGrid(800, layout), 60, 60).hit()) << layout;
  }
}

TEST(RoomGeometry, EverySeatDrawnIsTheSeatClicked) {
  for (int layout = 1; layout <= 6; ++layout) {
    RoomGrid g = ComputeRoomGrid(700, layout);
    for (int table : {0, 1, g.columns, 79}) {
      for (int seat = 0; seat < ui::DrawnSeats(layout); ++seat) {
        QPoint centre = g.cell(table) + SeatOffset(g, seat) + QPoint(12, 12);
        ui::SeatHit hit = SeatUnder(g, centre.x(), centre.y());
        EXPECT_EQ(hit.table, table) << "layout " << layout << " seat " << seat;
        EXPECT_EQ(hit.seat, seat) << "layout " << layout << " table " << table;
      }
    }
  }
}

TEST(RoomGeometry, EdgesAndEmptyCellsMiss) {
  RoomGrid g = ComputeRoomGrid(300, 2);  // two seats, cell 130 x 158, left 20
  const int x = g.left, y = g.top;
  EXPECT_FALSE(SeatUnder(g, x + 25, y + 30).hit());  // a = 25: on the edge line
  EXPECT_TRUE(SeatUnder(g, x + 26, y + 30).hit());
  EXPECT_FALSE(SeatUnder(g, x + 49, y + 30).hit());
  EXPECT_FALSE(SeatUnder(g, x + 30, y + 49).hit());
  EXPECT_FALSE(SeatUnder(g, x + 60, y + 70).hit());  // the table itself
  EXPECT_FALSE(SeatUnder(g, x, y + 30).hit());       // left of the grid
  EXPECT_FALSE(SeatUnder(g, x + 30, g.top + g.rows * g.cellH + 5).hit());
  // Three columns leave one cell of the last row without a table.
  RoomGrid three = ComputeRoomGrid(390, 1);
  ASSERT_EQ(three.columns, 3);
  QPoint c = three.cell(80) + SeatOffset(three, 0) + QPoint(12, 12);
  EXPECT_FALSE(SeatUnder(three, c.x(), c.y()).hit());
  c = three.cell(79) + SeatOffset(three, 0) + QPoint(12, 12);
  EXPECT_EQ(SeatUnder(three, c.x(), c.y()).table, 79);
}

TEST(RoomGeometry, RatingBar) {
  struct Case {
    int value, flag, length;
    QColor colour;
    int overlay;
  };
  const QColor green(0, 255, 0), blue(150, 150, 255), lime(150, 255, 0), yellow(255, 255, 0);
  const Case cases[] = {
      {-1, 1, 0, {}, 0},     {500, 1, 0, {}, 0},       {1000, 1, 0, {}, 0},      {800, 1, 0, {}, 0},
      {1500, 1, 6, green, 0}, {1500, 0, 6, blue, 0},   {1700, 0, 8, lime, 0},    {2999, 1, 19, yellow, 0},
      {3100, 1, 19, yellow, 1}, {9000, 1, 19, yellow, 19},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "value " << c.value << " flag " << c.flag);
    ui::RatingBarFill f = RatingBarFor(c.value, c.flag);
    EXPECT_EQ(f.length, c.length);
    if (c.length > 0) {
      EXPECT_EQ(f.colour, c.colour);
    }
    EXPECT_EQ(f.overlay, c.overlay);
  }
  // Drawn: outline, the fill and the orange overlay over its start.
  QImage img(30, 10, QImage::Format_RGB32);
  img.fill(Qt::black);
  {
    QPainter p(&img);
    ui::DrawRatingBar(p, 2, 2, 3100, 1);
  }
  EXPECT_EQ(QColor(img.pixel(2, 2)), QColor(121, 147, 183));
  EXPECT_EQ(QColor(img.pixel(23, 4)), QColor(121, 147, 183));  // the point
  EXPECT_EQ(QColor(img.pixel(3, 3)), QColor(255, 150, 0));
  EXPECT_EQ(QColor(img.pixel(4, 3)), yellow);
  EXPECT_EQ(QColor(img.pixel(21, 3)), yellow);
  EXPECT_EQ(QColor(img.pixel(22, 4)), QColor(Qt::black));
}

// ---- the page ------------------------------------------------------------------------

// Keeps what the room model sends to the server.
class Outlet : public IRoomOutlet {
 public:
  int SendToServer(void* record, size_t length) override {
    test::Bytes b(static_cast<uint8_t*>(record), static_cast<uint8_t*>(record) + length);
    if (test::As<NetHeader>(b).id == ROOM_ACTION) {
      auto a = test::As<RoomAction>(b);
      actions.push_back({a.code, a.arg, a.seat});
    }
    return 0;
  }
  void SendToGame(const void*) override {}
  void AnswerWaitStarted() override {}
  struct Sent {
    int code, arg, seat;
    bool operator==(const Sent&) const = default;
  };
  std::vector<Sent> actions;
};

const QColor kChair(10, 200, 10), kTable(200, 10, 10), kTableInGame(10, 10, 200), kWait(250, 0, 250);
const QColor kAvatar(240, 240, 0), kBackground(82, 113, 156);

class RoomPage : public HallFixture {
 protected:
  void SetUp() override {
    HallFixture::SetUp();
    fs::path room = dir_ / "Game" / "Chess" / "House" / "1010002";
    fs::create_directories(room);
    auto save = [&](const char* name, QColor c, int w, int h) {
      QImage img(w, h, QImage::Format_RGB32);
      img.fill(c);
      ASSERT_TRUE(img.save(QString::fromStdString((room / name).string()), "BMP"));
    };
    save("Chair.bmp", kChair, 24, 24);
    save("NotInGameTable.bmp", kTable, 80, 60);
    save("InGameTable.bmp", kTableInGame, 80, 60);
    std::strcpy(entry_.name, "Masters");
    std::strcpy(entry_.address, "127.0.0.1:9000:2");
    std::strcpy(entry_.code, "1010002");
    entry_.version = 1;
    startHall();
    login()->hide();
    Room().setOutlet(&outlet_);
  }
  void TearDown() override {
    Room().setOutlet(nullptr);
    HallFixture::TearDown();
  }

  template <typename T>
  void feed(const T& record) {
    Room().HandleRecord(reinterpret_cast<const uint8_t*>(&record), sizeof record);
  }

  // Me (user 1) and others in a two-seat room; then the room view opens.
  void enter(const std::vector<test::WirePlayer>& others, uint8_t vip = 1, const std::vector<int>& inPlay = {},
             int32_t hours = -1) {
    SetBuiltinIconCount(4);
    SetLoginDialogHandle(0);  // the login dialog takes no part here
    feed(test::LoginOk(1, 501, "Me"));
    feed(test::Welcome(1, 1500, vip));
    Room().sendEnterRoom(2, 2, 1);
    std::vector<test::WirePlayer> all{{1, "Me", 1500, -1, 255, 255, 501}};
    all.insert(all.end(), others.begin(), others.end());
    feed(*test::Snapshot(all, inPlay, hours));
    outlet_.actions.clear();

    auto* m = main();
    QPixmap avatar(24, 24);
    avatar.fill(kAvatar);
    m->ImageList_PlayerIcon = QVector<QPixmap>(8, avatar);
    QPixmap wait(16, 16);
    wait.fill(kWait);
    m->pictures["Wait.ico"] = wait;
    m->currentRoom = &entry_;
    m->gameName = "Chess";
    m->roomLayout = 2;
    m->gameLoaded = true;
    m->roomDataReady = true;
    m->Views->LobbyToRoom();
    ASSERT_EQ(m->view, ui::kViewRoom);
    ASSERT_TRUE(waitFor([&] { return m->Image_House->width() > 0 && !buf().isNull(); }));
    messages_.clear();
  }

  ui::TRoomView* rv() { return main()->RoomView; }
  QImage buf() { return rv()->Image_Housebuf->pixmap().toImage(); }
  QColor at(const QImage& img, QPoint p) { return QColor(img.pixel(p)); }
  // A point inside seat `seat` of table t (0..79), in the whole picture.
  QPoint seat(int t, int s) { return rv()->grid().cell(t) + SeatOffset(rv()->grid(), s) + QPoint(12, 12); }
  // The same point on Image_House at the current scroll position.
  QPoint shown(QPoint whole) { return whole - QPoint(0, rv()->scrollPosition()); }
  void click(QPoint onHouse, Qt::MouseButton b = Qt::LeftButton) {
    QTest::mouseClick(main()->Image_House, b, {}, onHouse);
  }

  TTree entry_;
  Outlet outlet_;
};

TEST_F(RoomPage, DrawsTablesChairsHoldersAndWaitingMarks) {
  enter({{2, "Alexander", 1500, 0, 0, 1, 502, 0, 2}, {3, "Bo", 900, 1, 1, 255, 503}, {4, "Cy", 1600, 2, 0, 255, 504}},
        1, {2});
  QImage img = buf();
  const RoomGrid& g = rv()->grid();
  EXPECT_EQ(img.height(), g.height);
  EXPECT_EQ(img.width(), main()->Image_House->width());
  // Table 1: the holder's avatar on seat 0, a chair on seat 1, a waiting
  // mark for the ready player, the plain table picture.
  EXPECT_EQ(at(img, seat(0, 0)), kAvatar);
  EXPECT_EQ(at(img, seat(0, 1)), kChair);
  EXPECT_EQ(at(img, g.cell(0) + ui::WaitMarkOffset(g, 0) + QPoint(8, 8)), kWait);
  EXPECT_EQ(at(img, g.cell(0) + ui::TableOffset(g) + QPoint(5, 5)), kTable);
  // Table 3 has a game: its own picture, no waiting mark.
  EXPECT_EQ(at(img, g.cell(2) + ui::TableOffset(g) + QPoint(5, 5)), kTableInGame);
  EXPECT_EQ(at(img, seat(2, 0)), kAvatar);
  // An empty table far down: two chairs.
  EXPECT_EQ(at(img, seat(79, 0)), kChair);
  EXPECT_EQ(at(img, seat(79, 1)), kChair);
  // The rating bar of the first holder, right of his seat: outline plus fill.
  QPoint s0 = g.cell(0) + SeatOffset(g, 0);
  bool green = false;
  for (int y = s0.y() - 10; y < s0.y() + 24 && !green; ++y)
    green = at(img, QPoint(s0.x() + 30, y)) == QColor(0, 255, 0) || at(img, QPoint(s0.x() + 30, y)) == QColor(150, 150, 255);
  EXPECT_TRUE(green);
  // The visible band is the top of the whole picture.
  QImage house = main()->Image_House->pixmap().toImage();
  EXPECT_EQ(at(house, seat(0, 0)), kAvatar);
}

TEST_F(RoomPage, ScrollingCopiesTheBand) {
  enter({{2, "Ann", 1500, 79, 1, 255, 502}});
  QScrollBar* bar = rv()->bsSkinScrollBar_HouseH;
  ASSERT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->pageStep(), main()->Image_House->height());
  EXPECT_EQ(bar->maximum(), rv()->grid().height - main()->Image_House->height());
  bar->setValue(bar->maximum());
  QImage house = main()->Image_House->pixmap().toImage();
  EXPECT_EQ(at(house, shown(seat(79, 1))), kAvatar);
  EXPECT_EQ(at(house, shown(seat(79, 0))), kChair);
  // A click there uses the scrolled position.
  click(shown(seat(79, 0)));
  ASSERT_FALSE(outlet_.actions.empty());
  EXPECT_EQ(outlet_.actions.back(), (Outlet::Sent{ACTION_SIT, 79, 0}));
}

TEST_F(RoomPage, LeftClicks) {
  enter({{2, "Ann", 1500, 0, 0, 255, 502}, {3, "Bob", 1500, 1, 0, 255, 503}, {4, "Cid", 1500, 1, 1, 255, 504}},
        1, {1});
  SetWatchAllowed(1);
  // A free seat: stand up, then sit.
  click(shown(seat(0, 1)));
  ASSERT_EQ(outlet_.actions.size(), 2u);
  EXPECT_EQ(outlet_.actions[0].code, ACTION_STAND);
  EXPECT_EQ(outlet_.actions[1], (Outlet::Sent{ACTION_SIT, 0, 1}));
  // A table with a game: watching is asked first.
  outlet_.actions.clear();
  questionAnswer_ = 0;
  click(shown(seat(1, 0)));
  EXPECT_EQ(messages_.value(0), "Watch the game?");
  EXPECT_TRUE(outlet_.actions.empty());
  questionAnswer_ = 1;
  click(shown(seat(1, 1)));
  ASSERT_FALSE(outlet_.actions.empty());
  EXPECT_EQ(outlet_.actions.back(), (Outlet::Sent{ACTION_WATCH, 1, 0}));
  // Between seats and on the table nothing happens.
  outlet_.actions.clear();
  messages_.clear();
  QPoint table = rv()->grid().cell(0) + ui::TableOffset(rv()->grid()) + QPoint(40, 30);
  click(shown(table));
  click(shown(seat(0, 1) + QPoint(-12, 0)));  // a free seat's left edge line (a = 25)
  EXPECT_TRUE(outlet_.actions.empty());
  EXPECT_TRUE(messages_.isEmpty());
}

// Screen readers see every seat as a button named after its table, number
// and holder, placed where it is drawn; pressing it is a left click.
TEST_F(RoomPage, SeatsAreNamedButtonsThatPress) {
  enter({{2, "Ann", 1500, 0, 0, 255, 502}}, 1, {});
  QAccessibleInterface* room = QAccessible::queryAccessibleInterface(main()->Image_House);
  ASSERT_NE(room, nullptr);
  ASSERT_EQ(room->childCount(), 80 * 2);
  QAccessibleInterface* taken = room->child(0);
  QAccessibleInterface* free = room->child(1);
  EXPECT_EQ(taken->text(QAccessible::Name), QStringLiteral("Table 1, seat 1: Ann"));
  EXPECT_EQ(free->text(QAccessible::Name), QStringLiteral("Table 1, seat 2: free"));
  EXPECT_EQ(room->child(2 * 79 + 1)->text(QAccessible::Name), QStringLiteral("Table 80, seat 2: free"));
  EXPECT_EQ(free->role(), QAccessible::Button);
  EXPECT_EQ(room->indexOfChild(free), 1);
  EXPECT_TRUE(free->rect().contains(main()->Image_House->mapToGlobal(shown(seat(0, 1)))));
  EXPECT_EQ(room->childAt(free->rect().center().x(), free->rect().center().y()), free);
  ASSERT_NE(free->actionInterface(), nullptr);
  free->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  ASSERT_FALSE(outlet_.actions.empty());
  EXPECT_EQ(outlet_.actions.back(), (Outlet::Sent{ACTION_SIT, 0, 1}));
}

TEST_F(RoomPage, PremiumRoomRefusesOthers) {
  entry_.version = 0;
  enter({{2, "Ann", 1500, 1, 0, 255, 502}, {3, "Bob", 1500, 1, 1, 255, 503}}, 0, {1});
  SetWatchAllowed(1);
  click(shown(seat(0, 0)));
  click(shown(seat(1, 0)));  // watching too
  EXPECT_EQ(messages_, QStringList({"Sorry, Only premium members can play in this room.",
                                    "Sorry, Only premium members can play in this room."}));
  EXPECT_TRUE(outlet_.actions.empty());
}

TEST_F(RoomPage, PremiumRoomLetsPremiumPlayersSit) {
  entry_.version = 0;
  enter({}, 1);
  click(shown(seat(5, 1)));
  ASSERT_FALSE(outlet_.actions.empty());
  EXPECT_EQ(outlet_.actions.back(), (Outlet::Sent{ACTION_SIT, 5, 1}));
  EXPECT_TRUE(messages_.isEmpty());
}

TEST_F(RoomPage, RightClickOpensTheHoldersMenu) {
  enter({{7, "Ann", 1500, 3, 1, 255, 507}});
  main()->PlayerList->menuPopups = false;
  QSignalSpy spy(rv(), &ui::TRoomView::playerMenuRequested);
  click(shown(seat(3, 0)), Qt::RightButton);  // free
  EXPECT_EQ(spy.count(), 0);
  EXPECT_EQ(rv()->selectedPlayer, -1);
  click(shown(seat(3, 1)), Qt::RightButton);
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.at(0).at(0).toInt(), 7);
  EXPECT_EQ(rv()->selectedPlayer, 7);
  EXPECT_EQ(main()->PlayerList->selectedPlayer, 7);  // the information menu is for Ann
  EXPECT_FALSE(main()->FriendsTree->DeleteFriend->isVisible());
  EXPECT_TRUE(outlet_.actions.empty());
}

TEST_F(RoomPage, ChairOverlayFollowsTheMouse) {
  enter({});
  rv()->Image_HouseMouseMove(shown(seat(2, 1)));
  EXPECT_TRUE(rv()->Image_ChairButton->isVisible());
  QPoint expected = rv()->grid().cell(2) + SeatOffset(rv()->grid(), 1);
  EXPECT_EQ(rv()->Image_ChairButton->pos(), main()->Image_House->mapTo(main()->Panel_House, expected));
  rv()->Image_HouseMouseMove(shown(seat(2, 1) + QPoint(40, 0)));
  EXPECT_FALSE(rv()->Image_ChairButton->isVisible());
}

TEST_F(RoomPage, ModelChangesRedrawThePicture) {
  enter({{2, "Ann", 1500, -1, 255, 255, 502}});
  EXPECT_EQ(at(buf(), seat(4, 0)), kChair);
  // Ann sits: the model tells the main window, which redraws the room.
  feed(test::Action(ACTION_SIT, 2, 4, 0));
  EXPECT_TRUE(waitFor([&] { return at(buf(), seat(4, 0)) == kAvatar; }));
  EXPECT_EQ(GetTable(5).holder[0], 2);
  // And stands up again.
  feed(test::Action(ACTION_STAND, 2));
  EXPECT_TRUE(waitFor([&] { return at(buf(), seat(4, 0)) == kChair; }));
  // Sits and leaves the room: his chair is free in the picture.
  feed(test::Action(ACTION_SIT, 2, 6, 1));
  EXPECT_TRUE(waitFor([&] { return at(buf(), seat(6, 1)) == kAvatar; }));
  feed(test::Action(ACTION_LEAVE_ROOM, 2));
  EXPECT_TRUE(waitFor([&] { return at(buf(), seat(6, 1)) == kChair; }));
}

// Light pixels of the tournament line in the top strip.
int LinePixels(const QImage& img) {
  int n = 0;
  for (int y = 0; y < 25 && y < img.height(); ++y)
    for (int x = 0; x < 200 && x < img.width(); ++x) {
      QColor c(img.pixel(x, y));
      n += c.red() > 200 && c.green() > 200 && c.blue() > 120;
    }
  return n;
}

TEST_F(RoomPage, TournamentRoomWritesItsLineAndLetsEveryoneSit) {
  entry_.version = 0;  // premium-only, but tournaments are open to all
  const int32_t hours = 0x00020100;  // a round every few hours
  enter({}, 0, {}, hours);
  ASSERT_TRUE(IsTournamentRoom());
  main()->tournamentText.clear();
  main()->tournamentBanner = "Next round starts in 01:00:00";
  rv()->Redraw();
  EXPECT_GT(LinePixels(main()->Image_House->pixmap().toImage()), 0);
  EXPECT_EQ(LinePixels(buf()), 0);  // written on the visible band only
  click(shown(seat(0, 0)));
  EXPECT_TRUE(messages_.isEmpty());
}

TEST_F(RoomPage, UnknownLayoutShowsTheBackgroundOnly) {
  enter({{2, "Ann", 1500, 0, 0, 255, 502}});
  main()->roomLayout = 7;
  rv()->Redraw();
  QImage img = buf();
  EXPECT_EQ(img.width(), main()->Image_House->width());
  for (QPoint p : {QPoint(60, 60), QPoint(img.width() / 2, img.height() / 2), QPoint(37, 47)})
    EXPECT_EQ(at(img, p), kBackground);
  click(QPoint(37, 47));
  click(QPoint(37, 47), Qt::RightButton);
  EXPECT_TRUE(outlet_.actions.empty());
}

TEST_F(RoomPage, MissingPicturesAndUnsafeCodesStillDraw) {
  std::strcpy(entry_.code, "../0002");  // still layout 2
  enter({{2, "Ann", 1500, 0, 0, 255, 502}});
  EXPECT_TRUE(rv()->chair.isNull());
  QImage img = buf();
  EXPECT_NE(at(img, seat(0, 1)), kBackground);  // a stand-in chair
  EXPECT_EQ(at(img, seat(0, 0)), kAvatar);
  click(shown(seat(0, 1)));
  EXPECT_FALSE(outlet_.actions.empty());
}

}  // namespace
}  // namespace zanvo::testing
