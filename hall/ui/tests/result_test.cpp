// The game options dialog, the game result dialog and the tournament line of
// the room picture, driven through the room model's record handlers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>
#include <QImage>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "main_window.h"
#include "dialogs.h"
#include "friends_tree.h"
#include "hall_common.h"
#include "hall_forms.h"
#include "posted_messages.h"
#include "room_view.h"
#include "result_dialog.h"
#include "setup_dialog.h"
#include "tournament_view.h"
#include "user_folders.h"
#include "zanvo/core/session_facade.h"
#include "zanvo/core/messages.h"
#include "zanvo/core/room_model.h"
#include "zanvo/core/records.h"
#include "zanvo/platform/paths.h"

namespace zanvo::testing {
namespace {
namespace fs = std::filesystem;

// The whole record, padding included, is zeroed before the header is set. Every byte fed to the
// room model is therefore defined, and size always matches the type.
template <typename T>
T Fresh(uint32_t id, int32_t userId = 0) {
  T r;
  std::memset(&r, 0, sizeof r);
  r.h.id = id;
  r.h.size = sizeof(T);
  r.h.userId = userId;
  return r;
}

// The defaults, table -1 and seat 255, are what a player gets when a test gives only id and name.
struct Seat {
  int32_t userId;
  const char* name;
  int32_t icon = 0;
  int32_t table = -1;
  int32_t seat = 255;
};

// The own user id. welcome sends it, and seats and result rows use it to mark this client's
// player.
constexpr int32_t kMe = 11;

// Polls every 10 ms while Qt handles events, then checks once more after the limit. The default
// 5000 ms allows 500 polls.
bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
  for (int waited = 0; waited < ms; waited += 10) {
    if (done()) return true;
    QTest::qWait(10);
  }
  return done();
}

class ResultParts : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name holds the process id and the test name, so parallel runs and tests do not
    // share files.
    dir_ = fs::temp_directory_path() /
           ("zanvo-result-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    // Game/dat must exist before the forms are created; sound files are named under Game\dat.
    fs::create_directories(dir_ / "Game" / "dat");
    UseOwnUserFolders(dir_);
    SetInstallRoot(dir_);
    // The first hook collects each message text and answers 1; the second records errors as "Error
    // n"; the third does nothing.
    ui::SetHallHooks({[this](QWidget*, const QString& text, bool) {
                        messages_ << text;
                        return 1;
                      },
                      [this](int n) { messages_ << QStringLiteral("Error %1").arg(n); }, [] {}});
    ui::SetHallSoundHook([this](const QString& path) { sounds_ << path; });
    // The session is reset before the forms exist, so they start from an empty room model.
    ResetSession();
    ui::CreateHallForms();
  }

  void TearDown() override {
    // Forms are destroyed before the hooks are cleared, so anything they report while closing
    // still has a hook.
    ui::DestroyHallForms();
    ResetSession();
    ui::SetHallSoundHook({});
    ui::SetHallHooks({});
    SetInstallRoot({});
    fs::remove_all(dir_);
  }

  ui::TForm_DodiZadira* main() { return ui::Forms().Form_DodiZadira; }

  template <typename T>
  void feed(const T& record) {
    // The record is handed over as raw bytes of its full size, just as from the network. Records
    // here must be plain structures.
    Room().HandleRecord(reinterpret_cast<const uint8_t*>(&record), sizeof record);
  }
  void welcome(uint8_t vip) {
    auto r = Fresh<RoomWelcome>(ROOM_WELCOME, kMe);
    // Only the id, rating and vip flag are set; the rest stays zero.
    r.rating = 1500;
    r.vip = vip;
    feed(r);
  }
  // The room's players; hours -1 is a room without tournaments.
  void snapshot(const std::vector<Seat>& players, int32_t hours = -1) {
    auto s = std::make_unique<RoomSnapshot>(Fresh<RoomSnapshot>(ROOM_SNAPSHOT));
    s->count = static_cast<int32_t>(players.size());
    for (size_t i = 0; i < players.size(); ++i) {
      PLAYERINFO p;
      std::memset(&p, 0, sizeof p);
      CopyText(p.name, players[i].name);
      p.userId = players[i].userId;
      p.rating = 1500;
      p.icon = players[i].icon;
      p.table = players[i].table;
      p.seat = static_cast<uint8_t>(players[i].seat);
      // Every player gets ready 255 and rating 1500; the tests never vary them.
      p.ready = 255;
      PlayerToWire(p, s->players[i]);
    }
    // The hours are copied as raw bytes. -1 fills them with 0xFF, which marks a room without
    // tournaments.
    std::memcpy(s->tournamentHours, &hours, sizeof hours);
    feed(*s);
  }
  struct Row {
    int32_t user;
    float change;
    uint8_t outcome;
  };
  // Rows are written in the order given. The dialog shows them in that order, not sorted by
  // change.
  void result(const std::vector<Row>& rows, float factor) {
    auto r = Fresh<RoomGameResult>(ROOM_GAME_RESULT);
    r.count = static_cast<int32_t>(rows.size());
    r.factor = factor;
    for (size_t i = 0; i < rows.size(); ++i) {
      r.userIds[i] = rows[i].user;
      r.changes[i] = rows[i].change;
      r.outcomes[i] = rows[i].outcome;
    }
    feed(r);
  }
  void writeSetup(const std::string& game, const std::string& text) {
    fs::create_directories(dir_ / "Game" / game);
    // Written in binary mode, so "\r\n" reaches the reader as written.
    std::ofstream(dir_ / "Game" / game / "Setup.dat", std::ios::binary) << text;
  }
  static QString cell(QTableWidget* g, int r, int c) {
    QTableWidgetItem* item = g->item(r, c);
    return item ? item->text() : QString("<none>");
  }

  fs::path dir_;
  QStringList messages_;
  QStringList sounds_;
};

// ---- the setup file ---------------------------------------------------------------

TEST_F(ResultParts, SetupFileReading) {
  struct Case {
    const char* name;
    std::string text;
    int sound, music, full;
    std::array<QStringList, 4> lists;
  };
  // 300 characters, longer than one item may be.
  const std::string longItem(300, 'x');
  // The first line holds the sound, music and full-screen numbers. Then come four lists, each a
  // count followed by its items, and the first item may share the count's line. A negative count
  // gives an empty list. A count larger than the file reads to its end. A non-number stops the
  // reading, leaving the rest at zero.
  const Case cases[] = {
      {"numbers and empty lists", "1 0 1\n0\n0\n0\n0\n", 1, 0, 1, {}},
      {"a list on the count's line", "1 1 0\n3 Easy\nNormal\nHard\n0\n0\n0\n", 1, 1, 0,
       {QStringList{"Easy", "Normal", "Hard"}, {}, {}, {}}},
      {"Windows line ends, one blank dropped", "0 0 0\r\n0\r\n2  Two\r\n Blank\r\n0\r\n1 Last", 0, 0, 0,
       {QStringList{}, QStringList{" Two", "Blank"}, {}, QStringList{"Last"}}},
      {"negative count hides the list", "1 1 1\n-4\n1 Only\n0\n0\n", 1, 1, 1, {QStringList{}, {"Only"}, {}, {}}},
      {"count beyond the file", "1 1 1\n99999999999 A\nB\n", 1, 1, 1, {QStringList{"A", "B"}, {}, {}, {}}},
      {"garbage stops the reading", "1 x 1\n2 A\nB\n", 1, 0, 0, {}},
      {"an item is at most 254 characters", "0 0 0\n2 " + longItem + "\n", 0, 0, 0,
       {QStringList{QString(253, 'x'), QString(47, 'x')}, {}, {}, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeSetup("G", c.text);
    ui::GameSetupFile s = ui::ReadGameSetupFile(dir_ / "Game" / "G" / "Setup.dat");
    // Even text that stops the reading counts as readable; only a missing file does not.
    EXPECT_TRUE(s.readable);
    EXPECT_EQ(s.soundEffects, c.sound);
    EXPECT_EQ(s.music, c.music);
    EXPECT_EQ(s.fullScreen, c.full);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s.lists[i], c.lists[i]) << "list " << i;
  }
  ui::GameSetupFile none = ui::ReadGameSetupFile(dir_ / "Game" / "Missing" / "Setup.dat");
  EXPECT_FALSE(none.readable);
  // A missing file leaves all three numbers at 0.
  EXPECT_EQ(none.soundEffects + none.music + none.fullScreen, 0);
}

// ---- the options dialog -----------------------------------------------------------------

TEST_F(ResultParts, OptionsWithoutListsPutTheButtonsAtTheFirstList) {
  writeSetup("Chess", "1 0 1\n0\n0\n0\n0\n");
  ASSERT_TRUE(SetGameFolder("Chess"));
  ui::TForm_Setup* d = ui::Forms().Form_Setup;
  for (uint8_t vip : {0, 1}) {
    SCOPED_TRACE(vip);
    // vip is checked only where the file is read: full screen needs file value 1 and a vip
    // welcome.
    welcome(vip);
    d->Refresh("Chess");
    if (vip) {
      // The same game reads nothing again; membership counts on reading.
      EXPECT_FALSE(d->bsSkinCheckRadioBox_FS->isEnabled());
      // Switching to another game and back forces a new reading with vip set.
      d->Refresh("Other");
      d->Refresh("Chess");
    }
    EXPECT_EQ(d->windowTitle(), "Game Options");
    EXPECT_EQ(d->bsSkinCheckRadioBox_SoundEffects->text(), "Sound effects");
    EXPECT_EQ(d->bsSkinCheckRadioBox_Sound->text(), "Music");
    EXPECT_EQ(d->bsSkinCheckRadioBox_FS->text(), "Full screen ");
    EXPECT_TRUE(d->bsSkinCheckRadioBox_SoundEffects->isEnabled());
    EXPECT_FALSE(d->bsSkinCheckRadioBox_Sound->isEnabled());
    EXPECT_EQ(d->bsSkinCheckRadioBox_FS->isEnabled(), vip == 1);
    for (QComboBox* c : {d->bsSkinComboBox_Scene, d->bsSkinComboBox_Scene1, d->bsSkinComboBox_Scene2,
                         d->bsSkinComboBox_Scene3})
      EXPECT_TRUE(c->isHidden());
  }
  d->show();
  ASSERT_TRUE(WaitFor([&] { return d->isVisible(); }));
  // With every list hidden, the buttons move up to the first list's row.
  EXPECT_EQ(d->bsSkinButton_GO_OK->y(), d->bsSkinComboBox_Scene->y());
  EXPECT_EQ(d->bsSkinButton_GO_Cancle->y(), d->bsSkinComboBox_Scene->y());
  EXPECT_GT(d->bsSkinButton_GO_Cancle->x(), d->bsSkinButton_GO_OK->geometry().right());
  EXPECT_EQ(d->width(), 215);
  // The dialog's height ends 15 pixels below the buttons.
  EXPECT_EQ(d->height(), d->bsSkinButton_GO_OK->geometry().bottom() + 1 + 15);
  EXPECT_TRUE(d->isModal() || d->windowModality() != Qt::NonModal);
  QTest::mouseClick(d->bsSkinButton_GO_Cancle, Qt::LeftButton);
  EXPECT_FALSE(d->isVisible());
}

TEST_F(ResultParts, OptionsListsAreStoredAndShownAgain) {
  writeSetup("Cards", "1 1 0\n3 Easy\nNormal\nHard\n2 Red\nBlue\n1 One\n2 A\nB\n");
  ASSERT_TRUE(SetGameFolder("Cards"));
  welcome(1);
  ui::TForm_Setup* d = ui::Forms().Form_Setup;
  d->Refresh("Cards");
  QComboBox* scene = d->bsSkinComboBox_Scene;
  // List 1 comes from "3 Easy\nNormal\nHard".
  ASSERT_EQ(scene->count(), 3);
  EXPECT_EQ(scene->itemText(0), "Easy");
  EXPECT_EQ(scene->itemText(2), "Hard");
  EXPECT_TRUE(scene->isEnabled());
  d->show();
  ASSERT_TRUE(WaitFor([&] { return d->isVisible(); }));
  // All four lists show: the buttons go 10 pixels below the last.
  EXPECT_EQ(d->bsSkinButton_GO_OK->y(), d->bsSkinComboBox_Scene3->geometry().bottom() + 1 + 10);

  d->bsSkinCheckRadioBox_SoundEffects->setChecked(false);
  d->bsSkinCheckRadioBox_Sound->setChecked(true);
  scene->setCurrentIndex(2);
  d->bsSkinComboBox_Scene1->setCurrentIndex(1);
  d->bsSkinComboBox_Scene3->setCurrentIndex(1);
  QTest::mouseClick(d->bsSkinButton_GO_OK, Qt::LeftButton);
  EXPECT_FALSE(d->isVisible());
  // Options 1 to 3 are sound effects, music and full screen as the boxes were at OK.
  EXPECT_EQ(GetOption(1), 0);
  EXPECT_EQ(GetOption(2), 1);
  EXPECT_EQ(GetOption(3), 0);
  // The four list indexes in order. Scene2 was never touched and keeps 0.
  EXPECT_EQ(GetOptionInts(), (std::array<int32_t, 4>{2, 1, 0, 1}));
  // OK writes the choices to OpIn.dat in the game's folder.
  EXPECT_TRUE(fs::exists(dir_ / "Game" / "Cards" / "OpIn.dat"));

  // Whatever the boxes show now, opening the game view shows what is stored.
  scene->setCurrentIndex(0);
  d->bsSkinCheckRadioBox_SoundEffects->setChecked(true);
  d->Refresh("Cards");
  // Refresh reads the stored options back, replacing the unsaved changes.
  EXPECT_EQ(scene->currentIndex(), 2);
  EXPECT_FALSE(d->bsSkinCheckRadioBox_SoundEffects->isChecked());
  EXPECT_TRUE(d->bsSkinCheckRadioBox_Sound->isChecked());
}

TEST_F(ResultParts, OptionsOfAGameWithoutSetupFileAndHiddenListsKeepTheirValues) {
  ASSERT_TRUE(SetGameFolder("Plain"));
  // The four integers 3 to 6 are stored for the game before the dialog opens.
  SaveGameOptions(1, 1, 0, 3, 4, 5, 6);
  welcome(1);
  ui::TForm_Setup* d = ui::Forms().Form_Setup;
  d->Refresh("Plain");
  // Without Setup.dat the boxes stay disabled.
  EXPECT_FALSE(d->bsSkinCheckRadioBox_SoundEffects->isEnabled());
  EXPECT_FALSE(d->bsSkinCheckRadioBox_FS->isEnabled());
  d->show();
  QTest::mouseClick(d->bsSkinButton_GO_OK, Qt::LeftButton);
  // Hidden lists keep their stored values through OK instead of being overwritten with 0.
  EXPECT_EQ(GetOptionInts(), (std::array<int32_t, 4>{3, 4, 5, 6}));
  // A name that could leave the game folder is not read.
  writeSetup("x", "1 1 1\n1 Outside\n0\n0\n0\n");
  // A name reaching outside the game folder is refused without reading the file and without a
  // message.
  d->Refresh("../Game/x");
  EXPECT_TRUE(d->bsSkinComboBox_Scene->isHidden());
  EXPECT_TRUE(messages_.isEmpty());
}

// ---- the result dialog -------------------------------------------------------------------

TEST_F(ResultParts, ResultTexts) {
  struct Case {
    float delta;
    const char* text;
  };
  // Two decimals with a sign. -0.004 keeps its minus even when rounded to 0.00.
  for (const Case& c : {Case{-3.5f, "-3.50"}, Case{12.0f, "+12.00"}, Case{0.0f, "+0.00"}, Case{-0.004f, "-0.00"},
                        Case{1234.567f, "+1234.57"}})
    EXPECT_EQ(ui::ResultRateText(c.delta), c.text) << c.delta;
  struct Factor {
    float factor;
    const char* text;
  };
  // Factor times 100, cut toward zero: 98.7 gives 98 and -1.9 gives -1. Very large values stop at
  // the int maximum, and NaN shows 0.
  for (const Factor& f : {Factor{0.987f, "98%"}, Factor{1.0f, "100%"}, Factor{0.0f, "0%"}, Factor{-0.019f, "-1%"},
                          Factor{1e30f, "2147483647%"}, Factor{std::nanf(""), "0%"}})
    EXPECT_EQ(ui::ResultVerifiedText(f.factor), f.text) << f.factor;
  // Outcomes: 1 win, 0 draw, 255 (-1) loss; anything else marks nothing.
  const char* marks[4][3] = {{"+1", "", ""}, {"", "+1", ""}, {"", "", "+1"}, {"", "", ""}};
  const uint8_t outcomes[4] = {1, 0, 255, 7};
  for (int o = 0; o < 4; ++o)
    for (int c = 3; c <= 5; ++c) EXPECT_EQ(ui::ResultOutcomeText(outcomes[o], c), marks[o][c - 3]) << o << c;
}

TEST_F(ResultParts, ResultArrivesAndShowsItsRows) {
  welcome(0);
  // Me sits at table 2, while the three result rows are at tables 0 and 1. Winner's icon is 3 and
  // Rival's is 99.
  snapshot({{kMe, "Me", 0, 2, 0}, {12, "Winner", 3, 0, 0}, {13, "Rival", 99, 0, 1}, {14, "Third", 1, 1, 0}});
  result({{12, 12.0f, 1}, {13, -3.5f, 255}, {14, 0.0f, 0}}, 0.987f);
  ui::TForm_GameResult* d = ui::Forms().Form_GameResult;
  ASSERT_TRUE(WaitFor([&] { return d->isVisible(); }));
  // The room model posts UM_GAME_RESULT, and the main window handles it once before showing the
  // dialog.
  EXPECT_EQ(main()->handledCount.value(UM_GAME_RESULT), 1);
  EXPECT_EQ(d->windowTitle(), "Game Result");
  EXPECT_EQ(d->size(), QSize(340, 229));
  EXPECT_TRUE(d->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_NE(d->windowModality(), Qt::NonModal);

  QTableWidget* g = d->bsSkinStringGrid_Result;
  // The header row plus one row per result row: 1 + 3.
  ASSERT_EQ(g->rowCount(), 4);
  ASSERT_EQ(g->columnCount(), 7);
  const int widths[7] = {24, 81, 54, 41, 42, 57, 40};
  for (int c = 0; c < 7; ++c) EXPECT_EQ(g->columnWidth(c), widths[c]);
  EXPECT_EQ(g->selectionBehavior(), QAbstractItemView::SelectRows);
  const char* expected[4][7] = {
      {"", "Nickname", "Rate", "Win", "Draw", "Loss", "Verified"},
      {"", "Winner", "+12.00", "+1", "", "", "98%"},
      {"", "Rival", "-3.50", "", "", "+1", "98%"},
      {"", "Third", "+0.00", "", "+1", "", "98%"},
  };
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 7; ++c) EXPECT_EQ(cell(g, r, c), expected[r][c]) << r << "," << c;
  // The header row has no icon, shown as -1. Rows take the player's icon from the snapshot.
  EXPECT_EQ(d->rowIcon(0), -1);
  EXPECT_EQ(d->rowIcon(1), 3);
  EXPECT_EQ(d->rowIcon(2), 99);
  // Painting icons, including one the icon list does not have, is harmless.
  QPixmap grey(16, 16);
  grey.fill(Qt::darkGray);
  // Only five icons exist, so Rival's 99 is outside the list.
  main()->ImageList_PlayIcon_Small = QVector<QPixmap>(5, grey);
  main()->ImageList_PlayIcon_Small[3].fill(Qt::red);
  QImage shot = g->grab().toImage();
  QRect first = g->visualItemRect(g->item(1, 0));
  // Four pixels into row 1's first cell is Winner's icon 3, painted red.
  EXPECT_EQ(QColor(shot.pixel(first.topLeft() + QPoint(4, 4))), QColor(Qt::red));
  // ZANVO_SCREENSHOT=<file> keeps a picture of the dialog as the X server shows it.
  if (QString file = qEnvironmentVariable("ZANVO_SCREENSHOT"); !file.isEmpty() && QGuiApplication::primaryScreen()) {
    g->viewport()->update();
    QTest::qWait(300);
    QRect frame = d->frameGeometry();
    QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).save(file);
  }

  // No game at the table: no "Continue to play".
  EXPECT_EQ(d->bsSkinButton_OK->text(), "Continue to play");
  // Me is at a table, but no game has started there, so OK is off.
  EXPECT_FALSE(d->bsSkinButton_OK->isEnabled());
  EXPECT_EQ(d->bsSkinButton_Cancle->text(), "Back to room");
  QTest::mouseClick(d->bsSkinButton_Cancle, Qt::LeftButton);
  EXPECT_FALSE(d->isVisible());

  // A later result without rows shows the header alone.
  result({}, 0.5f);
  ASSERT_TRUE(WaitFor([&] { return d->isVisible(); }));
  // An empty result still shows the header row.
  EXPECT_EQ(g->rowCount(), 1);
  EXPECT_EQ(cell(g, 0, 6), "Verified");
  QTest::mouseClick(d->bsSkinButton_Cancle, Qt::LeftButton);
  EXPECT_TRUE(messages_.isEmpty());
}

// Records what the room model sends instead of a server.
class RecordingOutlet : public IRoomOutlet {
 public:
  // The header is copied first, limited by length, to read the id. A ROOM_ACTION is decoded only
  // when it is long enough to hold a whole RoomAction.
  int SendToServer(void* record, size_t length) override {
    NetHeader h;
    std::memcpy(&h, record, std::min(length, sizeof h));
    sent.push_back(h.id);
    if (h.id == ROOM_ACTION && length >= sizeof(RoomAction)) {
      RoomAction a;
      std::memcpy(&a, record, sizeof a);
      actions.push_back(a.code);
    }
    // Reports every byte as sent.
    return static_cast<int>(length);
  }
  void SendToGame(const void*) override {}
  void AnswerWaitStarted() override {}
  std::vector<uint32_t> sent;
  std::vector<int32_t> actions;
};

// The outlet outlives the forms, which may still send while they close.
class ResultButtons : public ResultParts {
 protected:
  RecordingOutlet outlet;
};

TEST_F(ResultButtons, AtATableWithAGame) {
  Room().setOutlet(&outlet);
  welcome(0);
  SendEnterRoom(1, 2, 1);
  snapshot({{kMe, "Me", 0, 4, 0}, {12, "Rival", 0, 4, 1}});
  // A game start for kMe at the shared table makes this a networked game, which turns OK on.
  feed(Fresh<RoomGameStart>(ROOM_GAME_START, kMe));
  ASSERT_TRUE(InNetworkedGame());
  result({{kMe, 8.0f, 1}, {12, -8.0f, 255}}, 1.0f);
  ui::TForm_GameResult* d = ui::Forms().Form_GameResult;
  ASSERT_TRUE(WaitFor([&] { return d->isVisible(); }));
  EXPECT_TRUE(d->bsSkinButton_OK->isEnabled());
  // Records from entering and starting are cleared, so only the click's own records are compared.
  outlet.sent.clear();
  outlet.actions.clear();
  QTest::mouseClick(d->bsSkinButton_OK, Qt::LeftButton);
  EXPECT_FALSE(d->isVisible());
  // "Continue to play" sends exactly one action, ACTION_READY.
  EXPECT_EQ(outlet.actions, std::vector<int32_t>{ACTION_READY});

  result({{kMe, 8.0f, 1}, {12, -8.0f, 255}}, 1.0f);
  ASSERT_TRUE(WaitFor([&] { return d->isVisible(); }));
  outlet.sent.clear();
  QTest::mouseClick(d->bsSkinButton_Cancle, Qt::LeftButton);
  EXPECT_FALSE(d->isVisible());
  // "Back to room" sends only ROOM_LEAVE_TABLE.
  EXPECT_EQ(outlet.sent, std::vector<uint32_t>{ROOM_LEAVE_TABLE});
}

// ---- the tournament line -----------------------------------------------------------------

TEST_F(ResultParts, TournamentTexts) {
  struct Case {
    int status;
    const char* text;
  };
  const Case cases[] = {
      {0, ""},
      {1, "Check in, tournament will start in 10 minutes."},
      {2, "Opponents specified, new round will start in one minute."},
      {3, "You passed current round, please wait for next round."},
      {4, "Ann has won Elite Tournament!"},
      {5, "before"},
      {6, "You passed current round, please wait for next round."},
      {7, "You are eliminated from the tournament."},
      {42, "before"},
  };
  // Statuses 3 and 6 share their text. Status 4 puts the given name in. Statuses 5 and 42 fall
  // back to the third argument unchanged.
  for (const Case& c : cases) EXPECT_EQ(ui::TournamentAnnouncement(c.status, "Ann", "before"), c.text) << c.status;

  struct Time {
    double days;
    const char* text;
  };
  const Time times[] = {
      {0.0, "00:00:00"},         {0.5, "12:00:00"},           {0.75 + 30.0 / 86400, "18:00:30"},
      {1.0, "1970-01-02"},       {1.5, "1970-01-02 12:00:00"}, {-0.2, "00:00:00"},
      {1.0 - 1e-12, "23:59:59"}, {std::nan(""), "00:00:00"},
  };
  // Days count from 1970-01-01. A whole day shows as its date, a day with a fraction as date and
  // time, and a fraction alone as the time. 1 - 1e-12 stays 23:59:59 rather than rounding to the
  // next day. Negative days and NaN show midnight.
  for (const Time& t : times) EXPECT_EQ(ui::DayCountText(t.days), t.text) << t.days;
  // Current 0.5 is 12:00:00, next 0.75 is 18:00:00, and the gap 0.25 is 06:00:00.
  EXPECT_EQ(ui::TournamentClockLine(0.5, 0.75, 0.25),
            "Current Time : GMT 12:00:00      Next Tournament Time : GMT 18:00:00      Time Left: 06:00:00");
}

class TournamentLine : public ResultParts {
 protected:
  void SetUp() override {
    ResultParts::SetUp();
    auto* m = main();
    // Drawing happens only in the room view, onto a black picture where any pale yellow stands
    // out.
    m->view = ui::kViewRoom;
    QPixmap room(400, 300);
    room.fill(Qt::black);
    m->Image_House->setPixmap(room);
    m->Image_House->resize(400, 300);
  }
  // True when the status line's colour shows in the top strip.
  // Whether the line's pale yellow is written in the top strip; the text is
  // anti-aliased, so a stroke may nowhere reach the full colour.
  bool lineShows() {
    // Only rows 5 to 20 are scanned, the strip above row 21.
    QImage shot = main()->Image_House->pixmap().toImage();
    for (int y = 5; y <= 20; ++y)
      for (int x = 5; x < shot.width(); ++x) {
        QColor c(shot.pixel(x, y));
        // Pale yellow: red at least 160, green within 10 of red, and blue at least 20 below red.
        // The black room never matches.
        if (c.red() >= 160 && std::abs(c.red() - c.green()) <= 10 && c.blue() < c.red() - 20) return true;
      }
    return false;
  }
  // Runs the timer until the fifth tick, when the clock line is rebuilt.
  void tickToClock() {
    auto* m = main();
    m->tick = 4;
    m->Timer_GlintTimer();
    // The timer advances by one on each call.
    ASSERT_EQ(m->tick, 5);
  }
};

TEST_F(TournamentLine, NothingInARoomWithoutTournaments) {
  welcome(1);
  snapshot({{kMe, "Me"}});
  ASSERT_FALSE(IsTournamentRoom());
  tickToClock();
  EXPECT_TRUE(main()->tournamentBanner.isEmpty());
  // Hours -1 mean no tournaments: no banner, and no yellow in the strip.
  EXPECT_FALSE(lineShows());
}

TEST_F(TournamentLine, ClockLineEveryFifthTickAndTheAnnouncementInstead) {
  welcome(1);
  snapshot({{kMe, "Me", 0, 0, 0}, {12, "Rival", 0, 0, 1}}, 0x00000c09);  // hours 9 and 12
  ASSERT_TRUE(IsTournamentRoom());
  auto* m = main();
  m->tick = 5;
  // Only the fifth tick rebuilds the line.
  m->Timer_GlintTimer();  // tick 6: nothing
  EXPECT_TRUE(m->tournamentBanner.isEmpty());
  tickToClock();
  EXPECT_TRUE(m->tournamentBanner.startsWith("Current Time : GMT "));
  EXPECT_TRUE(m->tournamentBanner.contains("     Next Tournament Time : GMT "));
  EXPECT_TRUE(m->tournamentBanner.contains("     Time Left: "));
  // The banner also shows in the picture's top strip.
  EXPECT_TRUE(lineShows());

  // Rows below the strip are never touched; the strip is the room's again
  // before each line, so lines do not pile up.
  QImage before = m->Image_House->pixmap().toImage();
  for (int i = 0; i < 3; ++i) tickToClock();
  QImage after = m->Image_House->pixmap().toImage();
  // Rows 21 to 299 match before and after three more lines, so only the 21-row strip is written.
  EXPECT_EQ(before.copy(0, 21, 400, 279), after.copy(0, 21, 400, 279));

  // A lost game in a tournament room eliminates: the announcement replaces
  // the clock line until the model reports status 0.
  result({{kMe, -5.0f, 255}, {12, 5.0f, 1}}, 1.0f);
  ASSERT_TRUE(WaitFor([&] { return m->handledCount.value(UM_TOURNAMENT_STATUS) >= 1; }));
  // Losing in a tournament room sets status 7, the elimination.
  EXPECT_EQ(GetTournamentStatus(), 7);
  EXPECT_EQ(m->tournamentText, "You are eliminated from the tournament.");
  tickToClock();
  EXPECT_TRUE(m->tournamentBanner.startsWith("Current Time"));
  // The clock rebuilds the banner but keeps the announcement text.
  EXPECT_EQ(m->tournamentText, "You are eliminated from the tournament.");
  // Elimination plays no sound.
  EXPECT_TRUE(sounds_.isEmpty());
}

TEST_F(TournamentLine, DrawnRoomKeepsTheLineAtTheTopOfItsVisiblePart) {
  auto* m = main();
  // Both flags are set so the room view draws tables, not an empty picture.
  m->gameLoaded = true;
  m->roomDataReady = true;
  m->Image_House->resize(600, 200);
  welcome(1);
  std::vector<Seat> many;
  // 40 players at tables 0 to 39 and Me at table 50 fill the room.
  for (int i = 0; i < 40; ++i) many.push_back({100 + i, "P", 0, i, 0});
  many.push_back({kMe, "Me", 0, 50, 0});
  snapshot(many, 0x00000c09);
  // The snapshot's posted messages must be handled before drawing.
  ASSERT_TRUE(PostedMessagesDelivered());
  m->view = ui::kViewRoom;
  m->roomLayout = 2;  // two seats a table: the 80 tables are taller than the picture
  m->RoomView->Redraw();
  ASSERT_FALSE(m->RoomView->Image_Housebuf->pixmap().isNull());
  tickToClock();
  EXPECT_TRUE(lineShows());
  // Scrolled down, the line is still written at the top of what shows, over
  // the room's own rows at that place.
  m->RoomView->bsSkinScrollBar_HouseH->setValue(m->RoomView->bsSkinScrollBar_HouseH->maximum());
  // A positive position proves the room is taller than the picture.
  ASSERT_GT(m->RoomView->scrollPosition(), 0);
  tickToClock();
  EXPECT_TRUE(lineShows());
  QImage shown = m->Image_House->pixmap().toImage();
  QImage room = m->RoomView->Image_Housebuf->pixmap().toImage();
  int p = m->RoomView->scrollPosition();
  int w = std::min(shown.width(), room.width());
  // Below the strip, rows 21 to 70 are the buffer's rows at scroll position + 21.
  EXPECT_EQ(shown.copy(0, 21, w, 50), room.copy(0, p + 21, w, 50));
  // The rows right of the text are the room's own again after each tick.
  EXPECT_EQ(shown.copy(w - 20, 0, 20, 21), room.copy(w - 20, p, 20, 21));
}

TEST_F(TournamentLine, RoundStartPlaysItsSoundUnlessTheSoundSetIsOff) {
  welcome(1);
  SendEnterRoom(1, 2, 1);
  const std::vector<Seat> seated = {{kMe, "Me", 0, 0, 0}, {12, "Rival", 0, 0, 1}};
  snapshot(seated, 0x00000c09);
  // The second snapshot of a tournament room is new seating, which sets status 2.
  snapshot(seated, 0x00000c09);  // a tournament room's new seating: a round is about to start
  auto* m = main();
  ASSERT_TRUE(WaitFor([&] { return m->handledCount.value(UM_TOURNAMENT_STATUS) >= 1; }));
  ASSERT_EQ(GetTournamentStatus(), 2);
  EXPECT_EQ(m->tournamentText, "Opponents specified, new round will start in one minute.");
  ASSERT_EQ(sounds_.size(), 1);
  // The round start plays PKBegin.wav once.
  EXPECT_EQ(sounds_[0], "Game\\dat\\PKBegin.wav");
  EXPECT_TRUE(lineShows());

  // With the sound set "OFF" the text comes without the sound.
  ui::HallSoundPreference() = {false, 0};
  struct Restore {
    // Restores the default preference when the test ends, so later tests keep sound.
    ~Restore() { ui::HallSoundPreference() = {}; }
  } restore;
  m->tournamentText.clear();
  // The status message is dispatched directly, without a new snapshot, to rebuild the text with
  // sounds off.
  m->dispatchMessage({m->handle(), UM_TOURNAMENT_STATUS, 0, 0});
  EXPECT_EQ(m->tournamentText, "Opponents specified, new round will start in one minute.");
  // Still one sound: the text came back without another.
  EXPECT_EQ(sounds_.size(), 1);
}

}  // namespace
}  // namespace zanvo::testing
