// The room aside: the player grid and its menu, the room chat with faces,
// the talk settings, and the friends tree, driven through the session's and
// the chat service's record handlers.
#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QPushButton>
#include <QFontComboBox>
#include <QHeaderView>
#include <QStyle>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <filesystem>
#include <fstream>

#include "accessible_names.h"
#include "main_window.h"
#include "login_dialog.h"
#include "block_list_page.h"
#include "profile_dialog.h"
#include "friends_tree.h"
#include "friend_request_dialog.h"
#include "hall_forms.h"
#include "invite_dialog.h"
#include "hall_common.h"
#include "player_list.h"
#include "room_chat.h"
#include "talk_window.h"
#include "user_folders.h"
#include "session_test_util.h"
#include "views.h"
#include "zanvo/core/session_facade.h"
#include "zanvo/core/block_records.h"
#include "zanvo/core/chat_records.h"
#include "zanvo/platform/paths.h"
#include "zanvo/social/chat_facade.h"
#include "zanvo/testing/scripted_server.h"
#include "zanvo/ui/icon_loader.h"
#include "zanvo/ui/ui_messages.h"

namespace zanvo::testing {
namespace {
namespace fs = std::filesystem;
using test::MakePlayer;
using test::WirePlayer;

// Number of faces SetUp loads, with codes "[0]" to "[45]"; "[46]" is therefore no face, and the
// picker needs two pages of 40.
constexpr int kFaces = 46;
// The own player's id, used for the login, the welcome and the first snapshot record, and shown in
// the hidden ID column.
constexpr int kMe = 7;

// Polls every 10 ms with QTest::qWait, which runs the event loop so posted window messages get
// handled meanwhile; after the limit it checks once more, so a condition met during the last wait
// still counts.
bool WaitFor(const std::function<bool()>& done, int ms = 10000) {
  for (int waited = 0; waited < ms; waited += 10) {
    if (done()) return true;
    QTest::qWait(10);
  }
  return done();
}

template <typename T>
void Feed(const T& r) {
  // Passes the record's own bytes to the room model as if they came off the wire, so T must be a
  // record type whose memory layout is the wire layout.
  Room().HandleRecord(reinterpret_cast<const uint8_t*>(&r), sizeof r);
}

// Builds the main window without starting the hall: the pictures a login would bring are filled in
// by hand, a scripted server takes the chat connection, and the message-box and sound hooks append
// to messages_ and sounds_ for the tests to read.
class Players : public ::testing::Test {
 protected:
  void SetUp() override {
    // Named by process id and test name so concurrent runs and different tests do not share a
    // folder; a leftover from an earlier run is removed first.
    dir_ = fs::temp_directory_path() /
           ("zanvo-players-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "Game" / "dat");
    UseOwnUserFolders(dir_);  // some cases show the main window, which takes the hall's lock
    SetInstallRoot(dir_);
    // The message-box hook records the text and answers 1; the error hook records "Error n"; the
    // third hook does nothing.
    ui::SetHallHooks({[this](QWidget*, const QString& text, bool) {
                        messages_ << text;
                        return 1;
                      },
                      [this](int n) { messages_ << QStringLiteral("Error %1").arg(n); }, [] {}});
    ui::SetHallSoundHook([this](const QString& s) { sounds_ << s; });
    // The chat address points at chat_ before the chat and session are reset, so the chat
    // connection a later login opens reaches the scripted server.
    SetChatAddressForTest(chat_.address());
    ResetChat();
    ResetSession();
    f_ = std::make_unique<ui::TForm_DodiZadira>();
    // The faces and codes a login with 46 faces brings.
    for (int n = 0; n < kFaces; ++n) {
      QPixmap p(20, 20);
      // Each face gets its own colour, hue n × 7 mod 360 (face 45: 315), so a pixel read from the
      // picker can be traced to one face.
      p.fill(QColor::fromHsv(n * 7 % 360, 200, 220));
      f_->ImageList_Face.push_back(p);
      f_->faceCodes << QStringLiteral("[%1]").arg(n);
    }
    // Twelve plain 16×16 icons for the friend heads and the small player icons; the friend
    // pictures checked later are indexes into the first list.
    for (int n = 0; n < 12; ++n) {
      QPixmap p(16, 16);
      p.fill(Qt::gray);
      f_->ImageList_FriendHead.push_back(p);
      f_->ImageList_PlayIcon_Small.push_back(p);
    }
    f_->builtinIconCount = 8;
    // Turned off so the right clicks and the font panel in these tests open no menus or colour
    // dialogs; the tests read the items and values instead.
    f_->PlayerList->menuPopups = false;
    f_->FriendsTree->menuPopups = false;
    f_->RoomChat->Panel_HouseTalkFont->colorDialogs = false;
    // Each part takes the state a completed login leaves.
    f_->RoomChat->AfterLogin();
    f_->PlayerList->AfterLogin();
    f_->FriendsTree->AfterLogin();
  }

  void TearDown() override {
    // The window goes first, before the chat, session, hooks and install root it used are reset.
    f_.reset();
    ResetChat();
    ResetSession();
    SetChatAddressForTest("");
    ui::SetHallSoundHook({});
    ui::SetHallHooks({});
    SetInstallRoot({});
    fs::remove_all(dir_);
  }

  // Logged in as "Me", welcomed and in a room with `others`; the grid is
  // refilled by the model's notification.
  void enterRoom(const std::vector<PLAYERINFO>& others, uint8_t vip = 0, float rating = 1500) {
    // Login and welcome for kMe with account 507; rating and vip reach the welcome record, and
    // rating also the own row.
    Feed(test::LoginOk(kMe, 507, "Me"));
    Feed(test::Welcome(kMe, rating, vip));
    auto snap = test::Snapshot({});
    // The own record leads the snapshot, then the others in the given order.
    std::vector<PLAYERINFO> all{MakePlayer({kMe, "Me", rating})};
    all.insert(all.end(), others.begin(), others.end());
    // count tells the model how many of the snapshot's player slots are filled.
    snap->count = static_cast<int32_t>(all.size());
    for (size_t i = 0; i < all.size(); ++i) PlayerToWire(all[i], snap->players[i]);
    Feed(*snap);
    refill();
  }
  void refill() {
    // The count is taken before posting so that a notification handled earlier cannot end the
    // wait.
    int before = f_->handledCount.value(UM_PLAYERS_CHANGED);
    PostWindowMessage(f_->handle(), UM_PLAYERS_CHANGED, 0, 1);
    ASSERT_TRUE(WaitFor([&] { return f_->handledCount.value(UM_PLAYERS_CHANGED) > before; }));
  }
  // Account ids are 600 + id, so Bob (21) is account 621 in the friend and block requests; losses
  // 3, draws 4 and country 12 are the same for every player and show as "3", "4" and Bahamas.
  static PLAYERINFO Player(int32_t id, const char* name, float rating, int wins = 0, int table = -1) {
    WirePlayer w{id, name, rating, table};
    w.wins = wins;
    w.accountId = 600 + id;
    PLAYERINFO p = MakePlayer(w);
    p.losses = 3;
    p.draws = 4;
    p.country = 12;
    return p;
  }
  QString cell(int row, int column) const {
    QTableWidgetItem* it = f_->PlayerList->bsSkinStringGrid_PlayList->item(row, column);
    return it ? it->text() : QString("<none>");
  }
  QStringList names() const {
    QStringList out;
    // Row 0 is the header, so the names start at row 1, the own record first.
    for (int r = 1; r < f_->PlayerList->bsSkinStringGrid_PlayList->rowCount(); ++r) out << cell(r, 1);
    return out;
  }
  // A received room line, through the model's chat handler.
  void receive(const char* line) {
    // Waits on the window's handled count of chat lines, taken before feeding, as refill does for
    // the grid.
    int before = f_->handledCount.value(UM_CHAT_LINE);
    Feed(test::Chat(line));
    ASSERT_TRUE(WaitFor([&] { return f_->handledCount.value(UM_CHAT_LINE) > before; }));
  }
  QString chatText() const { return f_->RoomChat->bsSkinRichEdit_HouseTalk->toPlainText(); }
  // Logged in with Ann (801) the only friend, and the talk window open on
  // her; nullptr when that did not come about.
  ui::TForm_TalkWithFriend* TalkWithAnn();
  void tick(int item, bool on) {
    // Item 0 is "Show players chat", item 1 "Show audience chat".
    f_->RoomChat->bsSkinCheckListBox_TalkSetup->item(item)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
  }

  fs::path dir_;
  ScriptedServer chat_;
  std::unique_ptr<ui::TForm_DodiZadira> f_;
  QStringList messages_, sounds_;
};

// ---- rules -----------------------------------------------------------------------

TEST(PlayerRules, RateTextAndSortModes) {
  struct Case {
    float rating;
    const char* text;
  } cases[] = {{1532.5f, "1532.50"}, {1500.0f, "1500.00"}, {0.05f, "0.05"}, {7.0f, "7.00"}, {-1.5f, "-1.50"}};
  // Ratings show with two decimals and keep their sign; NaN shows as "0.00".
  for (const Case& c : cases) EXPECT_EQ(ui::RateText(c.rating), c.text) << c.rating;
  EXPECT_EQ(ui::RateText(std::numeric_limits<float>::quiet_NaN()), "0.00");
  // Sort mode per grid column: icon, name, rate, win and loss sort (modes 5, 2, 1, 3, 4); draw,
  // table, gold and ID give −1 and sort nothing.
  const int modes[] = {5, 2, 1, 3, 4, -1, -1, -1, -1};
  for (int c = 0; c < 9; ++c) EXPECT_EQ(ui::SortModeForColumn(c), modes[c]) << c;
}

TEST(ChatRules, FacesAndBrackets) {
  struct Case {
    const char* text;
    const char* shown;  // faces as {n}
  } cases[] = {
      {" word [3] other", " word {3} other"},
      {" open [ without close", " open [ without close"},
      {" close ] before [1]", " close ] before {1}"},
      {" three digits [100] stay", " three digits [100] stay"},
      {" no such face [46]", " no such face [46]"},
      {" [45][0]", " {45}{0}"},
      {" [x] [12", " [x] [12"},
      {" ][", " ]["},
  };
  // A bracketed one- or two-digit number below kFaces becomes a face; three digits, 46, letters,
  // unmatched brackets and "]" before "[" stay text, and adjacent faces split one by one.
  for (const Case& c : cases) {
    QString shown;
    for (const ui::ChatPiece& p : ui::SplitFaces(c.text, kFaces))
      shown += p.face >= 0 ? QStringLiteral("{%1}").arg(p.face) : p.text;
    EXPECT_EQ(shown.toStdString(), c.shown) << c.text;
  }
}

TEST(ChatRules, FacePickerGeometry) {
  // With 30-pixel cells a 301×121 picture holds 10 columns and 4 rows, 40 faces a page; 46 faces
  // need pages 1 and 2.
  ui::FaceGrid g = ui::FaceGridFor(301, 121);
  EXPECT_EQ(g.columns, 10);
  EXPECT_EQ(g.perPage, 40);
  EXPECT_EQ(g.lastPage(kFaces), 2);
  // Pages count from 1: the top-left cell of page 2 is face 40.
  EXPECT_EQ(g.faceAt(5, 5, 2), 40);
  // x 65, y 35 on page 1 is column 2, row 1: 1 × 10 + 2 = 12.
  EXPECT_EQ(g.faceAt(65, 35, 1), 12);
  EXPECT_EQ(g.faceAt(0, 50, 2), 0);
}

// ---- player grid -------------------------------------------------------------------

TEST_F(Players, GridRowsFromTheRoomModel) {
  auto* g = f_->PlayerList->bsSkinStringGrid_PlayList;
  EXPECT_EQ(g->rowCount(), 2);  // at least one data row before anything arrived
  enterRoom({Player(21, "Bob", 1532.5f, 9, 3), Player(22, "Ann", 1400.0f)});
  // Header plus three players: the own record and the two others.
  ASSERT_EQ(g->rowCount(), 4);
  const char* headers[] = {"", "Nick Name", "Rate", "Win", "Loss", "Draw", "Table", "Gold", "ID"};
  for (int c = 0; c < 9; ++c) EXPECT_EQ(cell(0, c), headers[c]);
  EXPECT_EQ(cell(1, 1), "Me");
  EXPECT_EQ(cell(1, 8), QString::number(kMe));
  int bob = names().indexOf("Bob") + 1;
  ASSERT_GT(bob, 1);
  EXPECT_EQ(cell(bob, 2), "1532.50");
  EXPECT_EQ(cell(bob, 3), "9");
  EXPECT_EQ(cell(bob, 4), "3");
  EXPECT_EQ(cell(bob, 5), "4");
  EXPECT_EQ(cell(bob, 6), "4");  // table 3 shows as 4
  EXPECT_EQ(cell(bob, 7), "0");
  // A player at no table (−1) shows an empty table cell.
  EXPECT_EQ(cell(names().indexOf("Ann") + 1, 6), "");
  EXPECT_TRUE(g->isColumnHidden(8));
  EXPECT_EQ(g->rowHeight(1), 18);

  // A player who leaves is removed and the grid follows.
  PostWindowMessage(f_->handle(), UM_PLAYER_LEFT, 0, 22);
  ASSERT_TRUE(WaitFor([&] { return g->rowCount() == 3; }));
  EXPECT_FALSE(names().contains("Ann"));
  // An unknown id changes nothing.
  PostWindowMessage(f_->handle(), UM_PLAYER_LEFT, 0, 999);
  // The row count would stay 3 either way, so the wait is on two handled UM_PLAYER_LEFT messages
  // instead.
  ASSERT_TRUE(WaitFor([&] { return f_->handledCount.value(UM_PLAYER_LEFT) == 2; }));
  EXPECT_EQ(g->rowCount(), 3);
}

// Every title and figure shows whole in the hall's font (the design widths
// are the least a column gets), and a column the player sized keeps his width.
TEST_F(Players, ColumnsShowTheirTitlesAndFiguresWhole) {
  auto* g = f_->PlayerList->bsSkinStringGrid_PlayList;
  // Ann gets the widest figures: a negative rating with decimals, six-digit wins, five-digit
  // losses and draws, and table 41 shown as 42.
  PLAYERINFO busy = Player(22, "Ann", -1234.56f, 123456, 41);
  busy.losses = 99999;
  busy.draws = 88888;
  enterRoom({Player(21, "Maximilian_Long", 1500.0f, 9, 3), busy}, 0, 1500.0f);
  // Least widths for columns 0 to 7; column 0 is expected to keep exactly its width.
  const int designWidths[] = {69, 71, 43, 41, 39, 44, 44, 65};
  QStyle* style = g->style();
  // The view leaves this much on either side of a cell's text, and the grid
  // line takes the cell's last pixel.
  const int cellMargin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, g) + 1;
  const int headerMargin = style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, g->horizontalHeader());
  QFontMetrics cells(g->font()), titles(g->horizontalHeader()->font());
  for (int c = 1; c < 8; ++c) {
    SCOPED_TRACE(cell(0, c).toStdString());
    EXPECT_GE(g->columnWidth(c), designWidths[c]);
    // A title fits when its advance plus the header margin on both sides does not exceed the
    // column width.
    EXPECT_LE(titles.horizontalAdvance(cell(0, c)) + 2 * headerMargin, g->columnWidth(c));
    // A cell fits when its text plus the cell margin on both sides leaves the last pixel free for
    // the grid line.
    for (int r = 1; r < g->rowCount(); ++r)
      EXPECT_LE(cells.horizontalAdvance(cell(r, c)) + 2 * cellMargin, g->columnWidth(c) - 1) << cell(r, c).toStdString();
  }
  EXPECT_EQ(cell(1, 2), "1500.00");
  EXPECT_EQ(g->columnWidth(0), designWidths[0]);

  // A width set through the header, here below the design width, survives the next refill.
  g->horizontalHeader()->resizeSection(1, 30);
  refill();
  EXPECT_EQ(g->columnWidth(1), 30);
}

TEST_F(Players, HeaderClicksSortAndToggle) {
  enterRoom({Player(21, "Bob", 1600, 1), Player(22, "Ann", 1400, 5), Player(23, "Cid", 1500, 3)});
  auto* list = f_->PlayerList;
  auto others = [&] { return names().mid(1); };
  // The first click on a sortable column sorts ascending.
  list->HeaderClick(2);  // Rate
  EXPECT_FALSE(list->sortDescending);
  EXPECT_EQ(others(), (QStringList{"Ann", "Cid", "Bob"}));
  list->HeaderClick(2);  // Rate again: the other direction
  EXPECT_TRUE(list->sortDescending);
  EXPECT_EQ(others(), (QStringList{"Bob", "Cid", "Ann"}));
  list->HeaderClick(7);  // Gold sorts nothing, and is not remembered
  list->HeaderClick(2);  // still the previous sort column: toggles back
  EXPECT_FALSE(list->sortDescending);
  EXPECT_EQ(others(), (QStringList{"Ann", "Cid", "Bob"}));
  // A new sortable column keeps the current direction, ascending after the toggle back: wins 1, 3,
  // 5.
  list->HeaderClick(3);  // Wins, in the current direction
  EXPECT_EQ(others(), (QStringList{"Bob", "Cid", "Ann"}));
  EXPECT_EQ(names().first(), "Me");  // the own record stays first
}

TEST_F(Players, InformationMenu) {
  enterRoom({Player(21, "Bob", 1532.5f, 9)});
  auto* list = f_->PlayerList;
  f_->gameName = "Chess";
  // names() starts at row 1, so index + 1 is Bob's grid row.
  int row = names().indexOf("Bob") + 1;
  // A right click on Bob's name cell selects him and fills the information items.
  QTest::mouseClick(list->bsSkinStringGrid_PlayList->viewport(), Qt::RightButton, {},
                    list->bsSkinStringGrid_PlayList->visualRect(list->bsSkinStringGrid_PlayList->model()->index(row, 1)).center());
  EXPECT_EQ(list->selectedPlayer, 21);
  EXPECT_EQ(list->InGame1->text(), "Game type: Chess");
  EXPECT_EQ(list->N1->text(), "Nickname: Bob");
  EXPECT_EQ(list->N2->text(), "Country: Bahamas");
  EXPECT_EQ(list->N3->text(), "Rate: 1532.50");
  EXPECT_EQ(list->N4->text(), "Win: 9   Loss: 3   Draw: 4");
  // An id not in the room gives no menu.
  EXPECT_FALSE(list->PreparePlayerMenu(999));
  // Bob is no friend yet: the request goes to his account on the chat server.
  ASSERT_TRUE(list->PreparePlayerMenu(21));
  EXPECT_TRUE(list->ADDFriend->isVisible());
  // The request needs the chat connection the login opened, so its login record must have arrived
  // first.
  ASSERT_TRUE(WaitUntil([&] { return chat_.count(CHAT_LOGIN) >= 1; }));
  list->ADDFriend->trigger();
  ASSERT_TRUE(WaitUntil([&] { return chat_.count(CHAT_FRIEND_REQUEST) == 1; }));
  // The request carries Bob's account, 600 + 21 = 621, at offset 48.
  EXPECT_EQ(Get<int32_t>(chat_.receivedWithId(CHAT_FRIEND_REQUEST).front(), 48), 621);
  // Blocking goes to the chat server by account; the item turns to
  // "Unblock" once the server's confirmation is on the list.
  QAction* block = list->bsSkinPopupMenu_MenInf->findChild<QAction*>("BlockPlayer");
  ASSERT_TRUE(block);
  ASSERT_TRUE(list->PreparePlayerMenu(21));
  EXPECT_TRUE(block->isVisible());
  EXPECT_EQ(block->text(), "Block");
  block->trigger();
  ASSERT_TRUE(WaitUntil([&] { return chat_.count(CHAT_BLOCK_SET) == 1; }));
  // CHAT_BLOCK_SET carries the account at offset 28 and the block flag, 1 to block, at offset 32.
  EXPECT_EQ(Get<int32_t>(chat_.receivedWithId(CHAT_BLOCK_SET).front(), 28), 621);
  EXPECT_EQ(Get<uint8_t>(chat_.receivedWithId(CHAT_BLOCK_SET).front(), 32), 1);
  // Plays the server's confirmation by setting the local block list directly.
  Room().blocks().Set(621, "Bob", true, kMaxBlocks);
  ASSERT_TRUE(list->PreparePlayerMenu(21));
  EXPECT_EQ(block->text(), "Unblock");
  // Oneself cannot be added or blocked.
  ASSERT_TRUE(list->PreparePlayerMenu(kMe));
  EXPECT_FALSE(list->ADDFriend->isVisible());
  EXPECT_FALSE(block->isVisible());
}

TEST_F(Players, BlockListPageOfTheProfileDialogShowsTheListAndUnblocks) {
  enterRoom({Player(21, "Bob", 1532.5f, 9)});
  // Two blocked accounts, listed in this order.
  Room().blocks().Replace({{621, "Bob"}, {640, "Mallory"}}, kMaxBlocks);
  // The main window owns the profile dialog, as the hall's does.
  auto* options = new ui::TForm_HeadChange(f_.get());
  QTabWidget* pages = options->bsSkinPageControl_Stup;
  ui::TBlockListPage* d = options->bsSkinTabSheet_Blocked;
  // "Blocked Players..." of the player menu and of the friends tree's menu
  // open the dialog on its block list page; the other pages stay there.
  const struct {
    const char* name;
    QMenu* menu;
    const char* action;
  } openers[] = {{"player menu", f_->PlayerList->bsSkinPopupMenu_MenInf, "BlockedPlayers"},
                 {"friends tree", f_->FriendsTree->bsSkinPopupMenu1, "BlockedFriends"}};
  for (const auto& o : openers) {
    SCOPED_TRACE(o.name);
    QAction* open = o.menu->findChild<QAction*>(o.action);
    ASSERT_TRUE(open);
    // The first page is made current each time, so the check shows the action moved to the block
    // list page.
    pages->setCurrentIndex(0);
    open->trigger();
    ASSERT_TRUE(options->isVisible());
    EXPECT_EQ(pages->currentWidget(), d);
    EXPECT_EQ(pages->tabText(pages->currentIndex()), "Blocked Players");
    // Opening on the block list page hides neither of the first two pages.
    EXPECT_TRUE(pages->isTabVisible(0));
    EXPECT_TRUE(pages->isTabVisible(1));
    options->close();
  }
  // ShowBlockList opens the same dialog and returns its block list page.
  ASSERT_EQ(ui::ShowBlockList(f_.get()), d);
  ASSERT_EQ(d->List_Blocked->count(), 2);
  EXPECT_EQ(d->List_Blocked->item(0)->text(), "Bob");
  EXPECT_EQ(d->List_Blocked->item(1)->text(), "Mallory");
  EXPECT_FALSE(d->Button_Unblock->isEnabled());  // nothing chosen yet
  const QStringList unnamed = zanvo::test::UnnamedControls(d);
  EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(QStringLiteral(", ")).toStdString();
  d->List_Blocked->setCurrentRow(1);
  EXPECT_TRUE(d->Button_Unblock->isEnabled());
  // A picture of the dialog is saved only when ZANVO_SCREENSHOT_DIR is set.
  if (QByteArray to = qgetenv("ZANVO_SCREENSHOT_DIR"); !to.isEmpty())
    options->grab().save(QString::fromLocal8Bit(to) + "/block-list.png");

  ASSERT_TRUE(WaitUntil([&] { return chat_.count(CHAT_LOGIN) >= 1; }));
  QTest::mouseClick(d->Button_Unblock, Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([&] { return chat_.count(CHAT_BLOCK_SET) == 1; }));
  // Mallory (640), the chosen row, is sent with flag 0 to unblock.
  EXPECT_EQ(Get<int32_t>(chat_.receivedWithId(CHAT_BLOCK_SET).front(), 28), 640);
  EXPECT_EQ(Get<uint8_t>(chat_.receivedWithId(CHAT_BLOCK_SET).front(), 32), 0);
  // The list changes with the server's confirmation, not before.
  EXPECT_EQ(d->List_Blocked->count(), 2);
  // Plays the confirmation: the model's list changes, and UM_FRIENDS_CHANGED makes the page reload
  // it.
  Room().blocks().Set(640, "Mallory", false, kMaxBlocks);
  int before = f_->handledCount.value(ui::UM_FRIENDS_CHANGED);
  PostWindowMessage(f_->handle(), ui::UM_FRIENDS_CHANGED, 0, 0);
  ASSERT_TRUE(WaitFor([&] { return f_->handledCount.value(ui::UM_FRIENDS_CHANGED) > before; }));
  ASSERT_EQ(d->List_Blocked->count(), 1);
  EXPECT_EQ(d->List_Blocked->item(0)->text(), "Bob");
  // "Close" closes the dialog.
  QTest::mouseClick(d->Button_Close, Qt::LeftButton);
  EXPECT_FALSE(options->isVisible());

  // While the dialog creates an account there is no block list page.
  options->openFor(true, false);
  EXPECT_FALSE(pages->isTabVisible(2));
  EXPECT_EQ(ui::ShowBlockList(f_.get()), nullptr);
  EXPECT_NE(pages->currentWidget(), d);
  options->close();
}

// ---- room chat ---------------------------------------------------------------------

TEST_F(Players, ReceivedLineWithFace) {
  enterRoom({});
  // Bold, size 14 and red are chosen before the line arrives; they reach the text, not the name.
  f_->RoomChat->Panel_HouseTalkFont->bold = true;
  f_->RoomChat->bsSkinComboBox_HouseTalkSzie->setCurrentText("14");
  f_->RoomChat->Panel_HouseTalkFont->colour = QColor(200, 0, 0);
  receive("Bob: hello [3] there");
  QTextDocument* doc = f_->RoomChat->bsSkinRichEdit_HouseTalk->document();
  // Block 0 is the empty first line, block 1 the sender's name, block 2 the text.
  ASSERT_GE(doc->blockCount(), 3);
  QTextBlock name = doc->findBlockByNumber(1);
  EXPECT_EQ(name.text(), "Bob:");
  QTextCharFormat nf = name.begin().fragment().charFormat();
  // The name is blue Arial 10, not bold, whatever font was chosen.
  EXPECT_EQ(nf.foreground().color(), QColor(0, 0, 255));
  EXPECT_EQ(nf.font().family(), "Arial");
  EXPECT_EQ(nf.font().pointSize(), 10);
  EXPECT_FALSE(nf.font().bold());
  QTextBlock text = doc->findBlockByNumber(2);
  // The face is one object replacement character in the text and an image named "face:3" in the
  // format.
  EXPECT_EQ(text.text(), QString(" hello ") + QChar::ObjectReplacementCharacter + " there");
  QStringList pieces;
  for (auto it = text.begin(); !it.atEnd(); ++it) {
    QTextCharFormat cf = it.fragment().charFormat();
    if (cf.isImageFormat()) {
      pieces << cf.toImageFormat().name();
    } else {
      pieces << it.fragment().text();
      EXPECT_TRUE(cf.font().bold());
      EXPECT_EQ(cf.font().pointSize(), 14);
      EXPECT_EQ(cf.foreground().color(), QColor(200, 0, 0));
    }
  }
  EXPECT_EQ(pieces, (QStringList{" hello ", "face:3", " there"}));
  QScrollBar* bar = f_->RoomChat->bsSkinRichEdit_HouseTalk->verticalScrollBar();
  // The view is scrolled to the newest line.
  EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(Players, HelpPageGivesWayToANewLine) {
  enterRoom({});
  QTabWidget* pages = f_->bsSkinPageControl_List;
  int help = -1;
  for (int i = 0; i < pages->count(); ++i)
    if (pages->tabText(i) == "Help  ") help = i;
  ASSERT_GE(help, 0);
  EXPECT_EQ(pages->tabText(0), "Chat Room");
  EXPECT_EQ(pages->tabText(1), "My Friends");
  pages->setCurrentIndex(help);
  receive("Bob: hi");
  // A received line brings the chat page to the front.
  EXPECT_EQ(pages->currentIndex(), 0);
  receive("");  // an empty line adds nothing
  // Only Bob's line is there: the leading empty block, the name, then the text with its leading
  // space.
  EXPECT_EQ(chatText(), "\nBob:\n hi");
}

TEST_F(Players, GameViewFiltersByTalkSettings) {
  enterRoom({Player(21, "Bob", 1500)});
  // The talk settings filter lines only in game view.
  f_->view = ui::kViewGame;
  struct Case {
    bool players, audience;
    bool bob, zed, me;
  } cases[] = {{true, true, true, true, true},
               {false, true, false, true, true},
               {true, false, true, false, true},
               {false, false, false, false, true}};
  for (const Case& c : cases) {
    f_->RoomChat->bsSkinRichEdit_HouseTalk->clear();
    tick(0, c.players);
    tick(1, c.audience);
    receive("Bob: from the opponent");
    receive("Zed: from a spectator");
    receive("Me: my own");
    QString t = chatText();
    EXPECT_EQ(t.contains("Bob:"), c.bob) << c.players << c.audience;
    EXPECT_EQ(t.contains("Zed:"), c.zed) << c.players << c.audience;
    EXPECT_EQ(t.contains("Me:"), c.me) << c.players << c.audience;
  }
  // In room view every line shows.
  f_->view = ui::kViewRoom;
  f_->RoomChat->bsSkinRichEdit_HouseTalk->clear();
  receive("Bob: any");
  EXPECT_TRUE(chatText().contains("Bob:"));
}

TEST_F(Players, SendingNeedsPremiumInTheRoom) {
  // A scripted game server takes the room chat record, so sending has a connection to go out on.
  ScriptedServer game;
  ASSERT_GT(ConnectGameServer("127.0.0.1", game.port()), 0);
  ASSERT_TRUE(WaitUntil([&] { return game.connects() == 1; }));
  enterRoom({Player(21, "Bob", 1500)}, /*vip=*/0);
  auto* chat = f_->RoomChat;
  chat->bsSkinEdit_Text->setText("hello all");
  chat->SendTalk();
  // In room view without premium the line is refused with a hint in the chat, and the input is
  // cleared.
  EXPECT_TRUE(chatText().contains("Hints:\n Only premium members can talk in the public room, but you can still talk "
                                  "after the game starts."));
  EXPECT_TRUE(chat->bsSkinEdit_Text->text().isEmpty());
  chat->SendTalk();  // empty input: nothing
  EXPECT_EQ(chatText().count("Hints:"), 1);

  // In game view the line goes out, with the own nickname in front.
  Feed(test::GameStart(kMe, 0));
  f_->view = ui::kViewGame;
  chat->bsSkinEdit_Text->setText("good luck");
  QTest::keyClick(chat->bsSkinEdit_Text, Qt::Key_Return);
  ASSERT_TRUE(WaitUntil([&] { return game.count(ROOM_CHAT) == 1; }));
  Bytes sent = game.receivedWithId(ROOM_CHAT).front();
  // The sent record's text field holds the line with the own nickname and ": " in front.
  EXPECT_STREQ(reinterpret_cast<const char*>(sent.data() + offsetof(RoomChat, text)), "Me: good luck");
  EXPECT_TRUE(chat->bsSkinEdit_Text->text().isEmpty());
  EXPECT_EQ(chatText().count("Hints:"), 1);
  // Input is limited to 62 characters.
  EXPECT_EQ(chat->bsSkinEdit_Text->maxLength(), 62);
}

TEST_F(Players, FacePickerPagesAndPicks) {
  auto* chat = f_->RoomChat;
  f_->resize(1000, 700);
  chat->FaceButtonClick();
  ASSERT_TRUE(chat->bsSkinPanel_Face->isVisibleTo(f_.get()));
  // The panel is 319×161 and sits 4 pixels above the bottom bar; its x is the window width less
  // the bar width less 159.5, truncated.
  EXPECT_EQ(chat->bsSkinPanel_Face->size(), QSize(319, 161));
  EXPECT_EQ(chat->bsSkinPanel_Face->y(), f_->height() - chat->bsSkinPanel_RRBT->height() - 161 - 4);
  EXPECT_EQ(chat->bsSkinPanel_Face->x(), static_cast<int>(f_->width() - chat->bsSkinPanel_RRBT->width() - 159.5));
  EXPECT_EQ(chat->bsSkinPanel_Face->lastPage(), 2);
  // Previous on the first page stays there.
  chat->bsSkinPanel_Face->PreviousPage();
  EXPECT_EQ(chat->bsSkinPanel_Face->page, 1);
  chat->bsSkinPanel_Face->NextPage();
  // A second Next on the last page stays on page 2, which the page label shows.
  chat->bsSkinPanel_Face->NextPage();
  EXPECT_EQ(chat->bsSkinPanel_Face->page, 2);
  EXPECT_EQ(chat->bsSkinStdLabel_Face->text(), "2");
  // Page 2 holds faces 40 to 45: the seventh cell is empty.
  QImage page = chat->Image_Face->pixmap().toImage();
  EXPECT_EQ(page.pixelColor(5 * 30 + 10, 10), f_->ImageList_Face[45].toImage().pixelColor(0, 0));
  // The seventh cell of page 2 shows only the background colour.
  EXPECT_EQ(page.pixelColor(6 * 30 + 10, 10), QColor(222, 235, 255));
  // Clicking the empty cell picks nothing and leaves the picker open.
  QTest::mouseClick(chat->Image_Face, Qt::LeftButton, {}, QPoint(6 * 30 + 5, 5));  // face 46: none
  EXPECT_TRUE(chat->bsSkinPanel_Face->isVisibleTo(f_.get()));
  chat->bsSkinEdit_Text->setText("hi ");
  // A press on the sixth cell picks face 45: its code goes in at the cursor, which ends after it
  // at 7, and the picker closes.
  QTest::mousePress(chat->Image_Face, Qt::LeftButton, {}, QPoint(5 * 30 + 5, 5));
  EXPECT_EQ(chat->bsSkinEdit_Text->text(), "hi [45]");
  EXPECT_EQ(chat->bsSkinEdit_Text->cursorPosition(), 7);
  EXPECT_FALSE(chat->bsSkinPanel_Face->isVisibleTo(f_.get()));
}

TEST_F(Players, FontBarStyleFlags) {
  auto* chat = f_->RoomChat;
  // At start the font bar is hidden, the size is 10 of ten choices, and the colour black.
  EXPECT_TRUE(chat->Panel_HouseTalkFont->isHidden());
  EXPECT_EQ(chat->bsSkinComboBox_HouseTalkSzie->currentText(), "10");
  EXPECT_EQ(chat->bsSkinComboBox_HouseTalkSzie->count(), 10);
  EXPECT_EQ(chat->Panel_HouseTalkFont->colour, QColor(Qt::black));
  chat->FontClick();
  EXPECT_FALSE(chat->Panel_HouseTalkFont->isHidden());
  chat->Panel_HouseTalkFont->BoldClick();
  chat->Panel_HouseTalkFont->ItalicClick();
  chat->Panel_HouseTalkFont->UnderLineClick();
  // Underline clicked twice is off again.
  chat->Panel_HouseTalkFont->UnderLineClick();
  EXPECT_TRUE(chat->Panel_HouseTalkFont->bold);
  EXPECT_TRUE(chat->Panel_HouseTalkFont->italic);
  EXPECT_FALSE(chat->Panel_HouseTalkFont->underline);
  QListWidget* setup = chat->bsSkinCheckListBox_TalkSetup;
  EXPECT_EQ(setup->item(0)->text(), "Show players chat ");
  EXPECT_EQ(setup->item(1)->text(), "Show audience chat");
  EXPECT_EQ(setup->item(0)->checkState(), Qt::Checked);
  EXPECT_EQ(setup->item(1)->checkState(), Qt::Checked);
  chat->TalkSetupClick();
  EXPECT_TRUE(setup->isVisibleTo(f_.get()));
  // The talk setup list opens with its bottom edge on the top of the bottom bar, in window
  // coordinates.
  EXPECT_EQ(setup->y() + setup->height(), chat->bsSkinPanel_RRBT->mapTo(f_.get(), QPoint(0, 0)).y());
}

// ---- friends -----------------------------------------------------------------------

Bytes FriendList(const std::vector<NetFriendInfo>& friends) {
  // Builds a raw friend list record: id at 0, total size at 4, the friend count at 32, the own
  // name "Me" with its terminating zero at 36, and the entries from 60 on, 32 bytes apart.
  Bytes r(ChatFriendListSize(static_cast<int>(friends.size())), 0);
  Put<uint32_t>(r, 0, CHAT_FRIEND_LIST);
  Put<uint32_t>(r, 4, static_cast<uint32_t>(r.size()));
  Put<int32_t>(r, 8, 3);
  Put<int32_t>(r, 32, static_cast<int32_t>(friends.size()));
  std::memcpy(r.data() + 36, "Me", 3);
  for (size_t i = 0; i < friends.size(); ++i) std::memcpy(r.data() + 60 + 32 * i, &friends[i], sizeof(NetFriendInfo));
  return r;
}
NetFriendInfo Friend(int32_t id, const char* name, uint8_t online, int32_t avatar) {
  NetFriendInfo f{};
  // f is zeroed first and at most size − 1 bytes are copied, so the name keeps a terminating zero.
  std::strncpy(f.name, name, sizeof f.name - 1);
  f.userId = id;
  f.online = online;
  f.avatar = avatar;
  return f;
}
Bytes Message(int32_t from, const char* text) {
  Bytes r(sizeof(ChatMessage), 0);
  Put<uint32_t>(r, 0, CHAT_MESSAGE);
  Put<uint32_t>(r, 4, sizeof(ChatMessage));
  // The text is copied without its terminating zero, which the zeroed buffer supplies; the
  // sender's id goes at 284.
  std::memcpy(r.data() + 28, text, std::strlen(text));
  Put<int32_t>(r, 284, from);
  return r;
}
Bytes Offline(int32_t who) {
  Bytes r(sizeof(ChatOffline), 0);
  Put<uint32_t>(r, 0, CHAT_OFFLINE);
  Put<uint32_t>(r, 4, sizeof(ChatOffline));
  // The id of the friend who went offline goes at offset 28.
  Put<int32_t>(r, 28, who);
  return r;
}

// Any wait that runs out gives nullptr, and each caller asserts on the result.
ui::TForm_TalkWithFriend* Players::TalkWithAnn() {
  enterRoom({});
  if (!WaitUntil([&] { return chat_.count(CHAT_LOGIN) >= 1; })) return nullptr;
  chat_.send(FriendList({Friend(801, "Ann", 1, 2)}));
  if (!WaitFor([&] { return f_->FriendsTree->root->childCount() == 1; })) return nullptr;
  // Emitting talkRequested opens the talk window as a double click on an online friend does.
  emit f_->FriendsTree->talkRequested(801);
  return f_->Form_TalkWithFriend;
}

TEST_F(Players, FriendsTreeMessagesAndPresence) {
  auto* tree = f_->FriendsTree;
  enterRoom({});  // the login starts the chat connection
  ASSERT_TRUE(WaitUntil([&] { return chat_.count(CHAT_LOGIN) >= 1; }));
  // Ann and Cid online, Bob offline.
  chat_.send(FriendList({Friend(801, "Ann", 1, 2), Friend(802, "Bob", 0, 3), Friend(803, "Cid", 1, 5)}));
  ASSERT_TRUE(WaitFor([&] { return tree->root->childCount() == 3; }));
  EXPECT_EQ(tree->root->text(0), "My Friends");
  EXPECT_TRUE(tree->root->isExpanded());
  auto picture = [&](int id) { return tree->NodeOf(id)->data(0, ui::TFriendsTree::kPictureRole).toInt(); };
  // Online friends first, in their order; an offline friend shows picture 2.
  EXPECT_EQ(tree->root->child(0)->text(0), "Ann");
  EXPECT_EQ(tree->root->child(1)->text(0), "Cid");
  EXPECT_EQ(tree->root->child(2)->text(0), "Bob");
  // Each online picture here is the avatar number plus four: Ann 2 → 6, Cid 5 → 9.
  EXPECT_EQ(picture(801), 6);
  EXPECT_EQ(picture(803), 9);
  EXPECT_EQ(picture(802), 2);

  // A message: the sound, the blinking tab; reading it stops the blinking.
  chat_.send(Message(803, "hello"));
  ASSERT_TRUE(WaitFor([&] { return tree->blinking; }));
  EXPECT_EQ(sounds_, QStringList{"Game\\dat\\1.wav"});
  // While blinking, the tab picture starts at 2; five timer ticks move it to 3.
  EXPECT_EQ(tree->tabPicture, 2);
  for (int i = 0; i < 5; ++i) tree->TimerTick();
  EXPECT_EQ(tree->tabPicture, 3);
  // Cid's node is set to picture 2, so the check after reading shows his avatar picture restored.
  tree->NodeOf(803)->setData(0, ui::TFriendsTree::kPictureRole, 2);
  // Taking Cid's one waiting message reads it; with none left the blinking stops and the tab
  // returns to picture 1.
  EXPECT_EQ(TakeFriendMessages(803).size(), 1u);
  ASSERT_TRUE(WaitFor([&] { return !tree->blinking; }));
  EXPECT_EQ(tree->tabPicture, 1);
  EXPECT_EQ(picture(803), 9);  // online: the avatar again
  EXPECT_EQ(picture(802), 2);  // offline keeps the offline picture

  // The sound set "OFF" keeps quiet.
  ui::HallSoundPreference() = {false, 0};
  // Restores the default preference when the test ends, also when an assertion returns early.
  struct Restore {
    ~Restore() { ui::HallSoundPreference() = {}; }
  } restore;
  chat_.send(Message(801, "again"));
  ASSERT_TRUE(WaitFor([&] { return tree->blinking; }));
  // Blinking still starts, but no second sound is played.
  EXPECT_EQ(sounds_.size(), 1);

  // A friend who goes offline shows the offline picture and moves down.
  chat_.send(Offline(801));
  // Ann lands among the offline friends, in either of the last two places.
  ASSERT_TRUE(WaitFor([&] { return tree->root->child(2)->text(0) == "Ann" || tree->root->child(1)->text(0) == "Ann"; }));
  EXPECT_EQ(picture(801), 2);
  EXPECT_EQ(GetFriend(801).info.online, 0);
}

TEST_F(Players, FriendsTreeMenuAndSizes) {
  auto* tree = f_->FriendsTree;
  enterRoom({});
  ASSERT_TRUE(WaitUntil([&] { return chat_.count(CHAT_LOGIN) >= 1; }));
  chat_.send(FriendList({Friend(801, "Ann", 1, 2), Friend(802, "Bob", 0, 3)}));
  ASSERT_TRUE(WaitFor([&] { return tree->root->childCount() == 2; }));
  // The window is shown at a fixed size with the friends page current, so the rows have real
  // positions to press on.
  f_->resize(1000, 700);
  f_->Views->Panel_RR->show();
  f_->bsSkinPageControl_List->setCurrentIndex(1);
  f_->show();
  auto* view = tree->bsSkinTreeView_Friend;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f_.get()));
  QRect ann = view->visualRect(view->indexFromItem(tree->NodeOf(801)));
  // A right press 30 pixels into Ann's row hits her node: she is selected and the size item reads
  // "Big Size".
  QTest::mousePress(view->viewport(), Qt::RightButton, {}, QPoint(ann.left() + 30, ann.center().y()));
  EXPECT_TRUE(view->pressOnNode);
  EXPECT_EQ(tree->selectedFriend, 801);
  EXPECT_EQ(tree->SizeItem->text(), "Big Size");
  tree->SizeClick();
  // Big size indents by 30, small by 24.
  EXPECT_EQ(view->indentation(), 30);
  QTest::mousePress(view->viewport(), Qt::RightButton, {}, QPoint(ann.left() + 30, ann.center().y()));
  EXPECT_EQ(tree->SizeItem->text(), "Small Size");
  tree->SizeClick();
  EXPECT_EQ(view->indentation(), 24);

  // Double click: the root switches its picture; an online friend opens the talk window.
  QSignalSpy opened(tree, &ui::TFriendsTree::talkRequested);
  QRect root = view->visualRect(view->indexFromItem(tree->root));
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, QPoint(root.left() + 30, root.center().y()));
  // Double clicking the root switches its picture to 1.
  EXPECT_EQ(tree->root->data(0, ui::TFriendsTree::kPictureRole).toInt(), 1);
  // Ann's row is measured again, since the root's double click may have moved it.
  ann = view->visualRect(view->indexFromItem(tree->NodeOf(801)));
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, QPoint(ann.left() + 30, ann.center().y()));
  ASSERT_EQ(opened.count(), 1);
  EXPECT_EQ(opened.at(0).at(0).toInt(), 801);
  ASSERT_TRUE(f_->Form_TalkWithFriend);
  EXPECT_EQ(f_->Form_TalkWithFriend->friendId, 801);
  EXPECT_TRUE(f_->Form_TalkWithFriend->isVisible());
  EXPECT_EQ(f_->Form_TalkWithFriend->windowTitle(), "Ann");
  f_->Form_TalkWithFriend->close();
  QRect bob = view->visualRect(view->indexFromItem(tree->NodeOf(802)));
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, QPoint(bob.left() + 30, bob.center().y()));
  EXPECT_EQ(opened.count(), 1);  // offline

  // Delete asks the chat server to drop the friend.
  tree->selectedFriend = 801;
  // Deleting sends CHAT_FRIEND_SET with the friend's id at offset 48 and a zero at 65.
  tree->DeleteFriendClick();
  ASSERT_TRUE(WaitUntil([&] { return chat_.count(CHAT_FRIEND_SET) == 1; }));
  Bytes set = chat_.receivedWithId(CHAT_FRIEND_SET).front();
  EXPECT_EQ(Get<int32_t>(set, 48), 801);
  EXPECT_EQ(Get<uint8_t>(set, 65), 0);
  f_->hide();
}

TEST_F(Players, ATalkMessageThatDidNotGoOutSaysSo) {
  ui::TForm_TalkWithFriend* talk = TalkWithAnn();
  ASSERT_TRUE(talk);
  auto send = [&](const QString& text) {
    talk->bsSkinRichEdit_MyTalk->setPlainText(text);
    talk->SendClick();
    return talk->bsSkinRichEdit_AllTalk->toPlainText();
  };
  // The two warnings are matched as parts of the transcript.
  const QString offline = QStringLiteral("you are not connected to the chat server");
  const QString gone = QStringLiteral("no longer on your friend list");

  // Sent: in the transcript, the input cleared, no warning.
  QString shown = send(QStringLiteral("hello Ann"));
  ASSERT_TRUE(WaitUntil([&] { return chat_.count(CHAT_MESSAGE) == 1; }));
  EXPECT_TRUE(shown.contains(QStringLiteral("hello Ann")));
  EXPECT_FALSE(shown.contains(offline) || shown.contains(gone));
  EXPECT_TRUE(talk->bsSkinRichEdit_MyTalk->toPlainText().isEmpty());

  // Ann left the list: written, said, cleared (it can never go out).
  chat_.send(FriendList({Friend(802, "Bob", 1, 3)}));
  // A new list without Ann removes her; GetFriend then gives a record with userId 0.
  ASSERT_TRUE(WaitFor([&] { return GetFriend(801).info.userId == 0; }));
  shown = send(QStringLiteral("still there?"));
  EXPECT_TRUE(shown.contains(QStringLiteral("still there?")));
  EXPECT_TRUE(shown.contains(gone));
  EXPECT_TRUE(talk->bsSkinRichEdit_MyTalk->toPlainText().isEmpty());

  // The chat line is down: said, and the text stays to be sent again.
  chat_.send(FriendList({Friend(801, "Ann", 1, 2)}));
  ASSERT_TRUE(WaitFor([&] { return GetFriend(801).info.userId == 801; }));
  chat_.disconnect();
  // Dropping the connection marks Ann offline, which the wait takes as its signal.
  ASSERT_TRUE(WaitFor([&] { return GetFriend(801).info.online == 0; }));
  shown = send(QStringLiteral("are you there"));
  EXPECT_TRUE(shown.contains(QStringLiteral("are you there")));
  EXPECT_TRUE(shown.contains(offline));
  EXPECT_EQ(talk->bsSkinRichEdit_MyTalk->toPlainText(), QStringLiteral("are you there"));
  // Still only the first message reached the server.
  EXPECT_EQ(chat_.count(CHAT_MESSAGE), 1u);
  talk->close();
}

// Reopening a conversation replays its last three messages, oldest first;
// an empty text is refused with the text of the way it was sent, and the
// Enter key sends at most once per tick of the main window's timer.
TEST_F(Players, TalkWindowReplaysThreeMessagesAndRefusesEmptyOnes) {
  ui::TForm_TalkWithFriend* talk = TalkWithAnn();
  ASSERT_TRUE(talk);
  auto transcript = [&] { return talk->bsSkinRichEdit_AllTalk->toPlainText(); };
  auto sent = [&] { return chat_.count(CHAT_MESSAGE); };
  // say sends and waits until the server holds one more message; hear delivers Ann's message and
  // waits until the transcript shows it.
  auto say = [&](const char* text) {
    size_t before = sent();
    talk->bsSkinRichEdit_MyTalk->setPlainText(text);
    talk->SendClick();
    ASSERT_TRUE(WaitUntil([&] { return chat_.count(CHAT_MESSAGE) == before + 1; }));
  };
  auto hear = [&](const char* text) {
    chat_.send(Message(801, text));
    ASSERT_TRUE(WaitFor([&] { return transcript().contains(text); }));
  };
  say("one");
  hear("two");
  say("three");
  hear("four");
  say("five");
  talk->close();
  emit f_->FriendsTree->talkRequested(801);
  ASSERT_TRUE(talk->isVisible());
  // Reopening replays the last three of the five messages, oldest first, each under its sender's
  // name and " :".
  EXPECT_EQ(transcript(), "\nMe :\nthree\nAnn :\nfour\nMe :\nfive");

  // Refused: nothing goes out and the input keeps what it held.
  struct Empty {
    const char* how;
    const char* input;
    bool enterKey;
    const char* said;
  } empties[] = {
      {"send picture, nothing typed", "", false, "Please don't send empty news."},
      {"send picture, only line breaks", "\n\n", false, "Please don't send empty news."},
      {"Enter key, nothing typed", "", true, "Please don't send empty message."},
  };
  for (const Empty& c : empties) {
    SCOPED_TRACE(c.how);
    messages_.clear();
    size_t before = sent();
    // AllowSend lifts the send limit so each case reaches the empty-text check.
    talk->AllowSend();
    talk->bsSkinRichEdit_MyTalk->setPlainText(c.input);
    talk->bsSkinRichEdit_MyTalk->moveCursor(QTextCursor::End);
    if (c.enterKey)
      QTest::keyClick(talk->bsSkinRichEdit_MyTalk, Qt::Key_Return);
    else
      talk->SendClick();
    EXPECT_EQ(messages_, QStringList{c.said});
    // The input keeps what it held; the Enter key adds its line break.
    EXPECT_EQ(talk->bsSkinRichEdit_MyTalk->toPlainText(), QString(c.input) + (c.enterKey ? "\n" : ""));
    EXPECT_EQ(sent(), before);
  }

  // Enter twice within one tick: the second waits for the timer.
  messages_.clear();
  talk->bsSkinRichEdit_MyTalk->clear();
  talk->AllowSend();
  QTest::keyClicks(talk->bsSkinRichEdit_MyTalk, "first");
  QTest::keyClick(talk->bsSkinRichEdit_MyTalk, Qt::Key_Return);
  // Three earlier sends plus this one make four.
  ASSERT_TRUE(WaitUntil([&] { return chat_.count(CHAT_MESSAGE) == 4; }));
  EXPECT_TRUE(talk->bsSkinRichEdit_MyTalk->toPlainText().isEmpty());
  QTest::keyClicks(talk->bsSkinRichEdit_MyTalk, "second");
  QTest::keyClick(talk->bsSkinRichEdit_MyTalk, Qt::Key_Return);
  // The second Enter within the tick is refused; its text and line break stay in the input.
  EXPECT_EQ(messages_, QStringList{"Please send later."});
  EXPECT_EQ(talk->bsSkinRichEdit_MyTalk->toPlainText(), "second\n");
  EXPECT_EQ(sent(), 4u);
  // Starting the main window's timer lets its tick allow sending again.
  f_->Timer_Glint->start();
  ASSERT_TRUE(WaitFor([&] { return talk->maySend; }));
  QTest::keyClick(talk->bsSkinRichEdit_MyTalk, Qt::Key_Return);
  ASSERT_TRUE(WaitUntil([&] { return chat_.count(CHAT_MESSAGE) == 5; }));
  // The line break left by the refused Enter does not reach the transcript.
  EXPECT_TRUE(transcript().endsWith("Me :\nsecond")) << transcript().toStdString();
  EXPECT_EQ(messages_, QStringList{"Please send later."});
  talk->close();
}

// The invitation dialog, reached through the room model's records: an
// outgoing one times out after 30 seconds; an incoming one counts down and
// leaves only Cancel at zero; "Don't bother me anymore" keeps later ready
// partners from asking again.
TEST_F(Players, InvitationsCountDownAndCanBeRefused) {
  auto* invite = new ui::TForm_Invite(f_.get());  // owned by the window
  ui::Forms().Form_Invite = invite;
  // Clears the global form pointer when the test ends, so it does not outlive the window that owns
  // the dialog.
  struct Forget {
    ~Forget() { ui::Forms().Form_Invite = nullptr; }
  } forget;
  enterRoom({Player(21, "Bob", 1500)});
  Room().sendEnterRoom(3, 2, 0);
  auto handled = [&](uint32_t m) { return f_->handledCount.value(m); };
  // Each call of the timer handler counts one second down.
  auto tick = [&](int seconds) {
    for (int i = 0; i < seconds; ++i) invite->Timer_LoadingTimer();
  };

  // Bob sits, then the player beside him: she is asked to invite him.
  Feed(test::Action(ACTION_SIT, 21, 4, 0));
  Room().sendSit(4, 1);
  Feed(test::Action(ACTION_SIT, kMe, 4, 1));
  ASSERT_TRUE(WaitFor([&] { return invite->isVisible(); }));
  EXPECT_EQ(invite->bsSkinStdLabel_Invite->text(), "Invite this player?");
  EXPECT_EQ(invite->bsSkinStdLabel_Name->text(), "Bob");
  QTest::mouseClick(invite->bsSkinButton_OK, Qt::LeftButton);
  EXPECT_EQ(invite->bsSkinStdLabel_Invite->text(), "Waiting for accept...");
  EXPECT_TRUE(invite->Timer_Loading->isActive());
  tick(29);
  // After 29 seconds one is left and the dialog still waits.
  EXPECT_EQ(invite->bsSkinStdLabel_Time->text(), " 1 ");
  EXPECT_EQ(invite->bsSkinStdLabel_Invite->text(), "Waiting for accept...");
  tick(1);
  // The thirtieth second ends the wait and stops the timer.
  EXPECT_EQ(invite->bsSkinStdLabel_Invite->text(), "Invitation time out!");
  EXPECT_FALSE(invite->Timer_Loading->isActive());
  QTest::mouseClick(invite->bsSkinButton_Cancle, Qt::LeftButton);
  EXPECT_FALSE(invite->isVisible());

  // Bob stands, sits again and declares ready first: she is invited.
  Feed(test::Action(ACTION_STAND, 21));
  Feed(test::Action(ACTION_SIT, 21, 4, 0));
  Feed(test::Action(ACTION_READY, 21, 4));
  ASSERT_TRUE(WaitFor([&] { return invite->isVisible(); }));
  // Bob's ready brings an incoming invitation, counting from 30, with the refuse box shown.
  EXPECT_EQ(invite->bsSkinStdLabel_Invite->text(), "Invites you to a game.");
  EXPECT_EQ(invite->bsSkinStdLabel_Time->text(), " 30 ");
  EXPECT_TRUE(invite->bsSkinCheckRadioBox_Invite->isVisible());
  tick(29);
  EXPECT_TRUE(invite->bsSkinButton_OK->isEnabled());
  tick(1);
  EXPECT_EQ(invite->bsSkinStdLabel_Time->text(), " 0 ");
  // At zero only Cancel stays usable and the timer stops.
  EXPECT_FALSE(invite->bsSkinButton_OK->isEnabled());
  EXPECT_TRUE(invite->bsSkinButton_Cancle->isEnabled());
  EXPECT_FALSE(invite->Timer_Loading->isActive());

  // "Don't bother me anymore": OK goes grey, the room model refuses.
  QTest::mouseClick(invite->bsSkinCheckRadioBox_Invite, Qt::LeftButton);
  EXPECT_TRUE(GetRefuseInvites());
  QTest::mouseClick(invite->bsSkinCheckRadioBox_Invite, Qt::LeftButton);
  EXPECT_FALSE(GetRefuseInvites());
  EXPECT_TRUE(invite->bsSkinButton_OK->isEnabled());
  QTest::mouseClick(invite->bsSkinCheckRadioBox_Invite, Qt::LeftButton);
  EXPECT_FALSE(invite->bsSkinButton_OK->isEnabled());
  QTest::mouseClick(invite->bsSkinButton_Cancle, Qt::LeftButton);
  EXPECT_FALSE(invite->isVisible());
  // Counts taken before Bob's next ready: with refusal on, only the hand-up notice is handled, not
  // the invitation.
  const int asked = handled(UM_OPPONENT_READY), handsUp = handled(UM_OPPONENT_HAND_UP);
  Feed(test::Action(ACTION_READY, 21, 4));
  ASSERT_TRUE(WaitFor([&] { return handled(UM_OPPONENT_HAND_UP) > handsUp; }));
  EXPECT_EQ(handled(UM_OPPONENT_READY), asked);
  EXPECT_FALSE(invite->isVisible());
  // Refusal is room model state, so it is switched off again for the tests that follow.
  SetRefuseInvites(0);
}

// A friend's own picture, once downloaded, takes its place in both picture
// lists and the friends tree shows it for him.
TEST_F(Players, AFriendsDownloadedAvatarReachesTheFriendsTree) {
  auto* tree = f_->FriendsTree;
  // Twelve big heads as well, so both picture lists hold 12 before the download.
  for (int n = 0; n < 12; ++n) {
    QPixmap p(24, 24);
    p.fill(Qt::gray);
    f_->ImageList_FriendHead_Big.push_back(p);
  }
  enterRoom({});
  ASSERT_TRUE(WaitUntil([&] { return chat_.count(CHAT_LOGIN) >= 1; }));
  chat_.send(FriendList({Friend(801, "Ann", 1, 2), Friend(802, "Bob", 1, 3)}));
  ASSERT_TRUE(WaitFor([&] { return tree->root->childCount() == 2; }));
  auto picture = [&](int id) { return tree->NodeOf(id)->data(0, ui::TFriendsTree::kPictureRole).toInt(); };
  EXPECT_EQ(picture(801), 6);

  QImage own(24, 24, QImage::Format_RGB888);
  own.fill(QColor(255, 0, 255));
  // The downloaded picture is placed where AvatarFile keeps a friend's avatar, as a 24×24 magenta
  // BMP.
  fs::path file = AvatarFile(kAvatarKindFriend, 801);
  fs::create_directories(file.parent_path());
  ASSERT_TRUE(own.save(QString::fromStdString(file.string()), "BMP"));
  // The avatar kind and the friend's id travel in wParam and lParam.
  PostWindowMessage(f_->handle(), ui::UM_AVATAR_LOADED, kAvatarKindFriend, 801);
  // The new picture is appended to both lists at index 12 and Ann's node shows it; Bob keeps 7.
  ASSERT_TRUE(WaitFor([&] { return picture(801) == 12; }));
  EXPECT_EQ(picture(802), 7);
  ASSERT_EQ(f_->ImageList_FriendHead.size(), 13);
  ASSERT_EQ(f_->ImageList_FriendHead_Big.size(), 13);
  // The picture in the list is the friend's, framed: its middle is his colour.
  EXPECT_EQ(f_->ImageList_FriendHead_Big[12].toImage().pixelColor(12, 12), QColor(255, 0, 255));
  // Her shown avatar becomes 8, four less than picture 12, as with the avatar-plus-four pictures
  // above.
  EXPECT_EQ(GetFriend(801).shownAvatar, 8);
  EXPECT_FALSE(fs::exists(file));  // taken in, the file goes
}

Bytes FriendRequest(int32_t from, const char* name) {
  Bytes r(sizeof(ChatFriendRequest), 0);
  Put<uint32_t>(r, 0, CHAT_FRIEND_REQUEST);
  Put<uint32_t>(r, 4, sizeof(ChatFriendRequest));
  // The requester goes in as an offline friend record with avatar 1, at offset 32.
  NetFriendInfo who = Friend(from, name, 0, 1);
  std::memcpy(r.data() + 32, &who, sizeof who);
  return r;
}

// The friend-request dialog steps through a queue: "Next" while more wait,
// "Cancel" on the last; Accept adds the requester. Checked "Don't bother me
// anymore" drops the rest on closing and refuses later requests.
TEST_F(Players, FriendRequestQueueStepsAndRefusesTheRest) {
  auto* dialog = new ui::TForm_AddFriend(f_.get());  // owned by the window
  ui::Forms().Form_AddFriend = dialog;
  struct Forget {
    ~Forget() { ui::Forms().Form_AddFriend = nullptr; }
  } forget;
  enterRoom({});
  ASSERT_TRUE(WaitUntil([&] { return chat_.count(CHAT_LOGIN) >= 1; }));
  auto requests = [&] { return f_->handledCount.value(ui::UM_FRIEND_REQUEST); };
  chat_.send(FriendRequest(901, "Ann"));
  chat_.send(FriendRequest(902, "Bob"));
  // A 15-letter nickname of wide letters, to be cut.
  chat_.send(FriendRequest(903, "WWWWWWWWWWWWWWW"));
  ASSERT_TRUE(WaitFor([&] { return requests() == 3; }));
  ASSERT_TRUE(dialog->isVisible());
  struct Step {
    const char* name;
    QPushButton* click;
    QString shown;
    QString deny;
  } steps[] = {
      {"first, accepted", dialog->bsSkinButton_OK, "Nickname: Ann", "Next"},
      {"second, passed by", dialog->bsSkinButton_Cancle, "Nickname: Bob", "Next"},
  };
  for (const Step& c : steps) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dialog->bsSkinStdLabel_Name->text(), c.shown);
    // The deny button reads "Next" while more requests wait.
    EXPECT_EQ(dialog->bsSkinButton_Cancle->text(), c.deny);
    QTest::mouseClick(c.click, Qt::LeftButton);
    EXPECT_TRUE(dialog->isVisible());
  }
  // The last one, its long nickname cut with "*" to fit.
  QString last = dialog->bsSkinStdLabel_Name->text();
  // The long name is cut, ends in "*" and fits in 195 pixels.
  EXPECT_TRUE(last.startsWith("Nickname: WWWW") && last.endsWith("*")) << last.toStdString();
  EXPECT_LE(dialog->bsSkinStdLabel_Name->fontMetrics().horizontalAdvance(last), 195);
  EXPECT_EQ(dialog->bsSkinButton_Cancle->text(), "Cancel");
  QTest::mouseClick(dialog->bsSkinButton_Cancle, Qt::LeftButton);
  EXPECT_FALSE(dialog->isVisible());
  // Only the accepted one went to the server.
  ASSERT_TRUE(WaitUntil([&] { return chat_.count(CHAT_FRIEND_SET) == 1; }));
  // Only Ann's acceptance reached the server, with her id at offset 48.
  EXPECT_EQ(Get<int32_t>(chat_.receivedWithId(CHAT_FRIEND_SET).front(), 48), 901);

  // Two more; the box checked on the first: Accept goes, the caption is
  // "Cancel", and closing drops the second and refuses what follows.
  chat_.send(FriendRequest(904, "Cid"));
  chat_.send(FriendRequest(905, "Dan"));
  ASSERT_TRUE(WaitFor([&] { return requests() == 5; }));
  ASSERT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->bsSkinButton_Cancle->text(), "Next");
  // Checking the box greys OK and turns the deny caption to "Cancel", since closing will drop the
  // rest.
  QTest::mouseClick(dialog->bsSkinCheckRadioBox_AddFriend, Qt::LeftButton);
  EXPECT_FALSE(dialog->bsSkinButton_OK->isEnabled());
  EXPECT_EQ(dialog->bsSkinButton_Cancle->text(), "Cancel");
  QTest::mouseClick(dialog->bsSkinButton_Cancle, Qt::LeftButton);
  EXPECT_FALSE(dialog->isVisible());
  // Closing dropped Dan's waiting request.
  EXPECT_FALSE(HasPendingFriendRequest());
  chat_.send(FriendRequest(906, "Eve"));
  // Records come in order: once this list is shown, the request was seen.
  chat_.send(FriendList({Friend(801, "Ann", 1, 2)}));
  ASSERT_TRUE(WaitFor([&] { return f_->FriendsTree->root->childCount() == 1; }));
  // Eve's request never reached the window: the handled count stays at 5.
  EXPECT_EQ(requests(), 5);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(chat_.count(CHAT_FRIEND_SET), 1u);
}

TEST(SocialRules, NicknamesAreCutWithAStar) {
  // Arial 9 metrics; each case's width is exactly the advance of its fitting text.
  QFont font("Arial", 9);
  QFontMetrics m(font);
  const QString name = QStringLiteral("Maximilian_Long");
  struct Case {
    const char* what;
    QString fitting;  // the width is exactly this text's
    QString shown;
  } cases[] = {
      {"fits whole", name, name},
      {"first cut", "Maximili*", "Maximili*"},
      {"second cut", "Maximi*", "Maximi*"},
      {"third cut", "Maxi*", "Maxi*"},
      {"three cuts at most", "M", "Maxi*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each cut drops two letters before the star: "Maximili*", "Maximi*", "Maxi*"; after three
    // cuts the result stands even when, as with the width of "M", it still does not fit.
    EXPECT_EQ(ui::CutToWidth(name, m, m.horizontalAdvance(c.fitting), 8), c.shown);
  }
}

TEST_F(Players, OpponentReadySound) {
  PostWindowMessage(f_->handle(), UM_OPPONENT_HAND_UP, 0, 0);
  ASSERT_TRUE(WaitFor([&] { return f_->handledCount.value(UM_OPPONENT_HAND_UP) == 1; }));
  EXPECT_EQ(sounds_, QStringList{"Game\\dat\\HandUp.wav"});
  // With invites refused the notice is still handled but plays no sound.
  SetRefuseInvites(1);
  PostWindowMessage(f_->handle(), UM_OPPONENT_HAND_UP, 0, 0);
  ASSERT_TRUE(WaitFor([&] { return f_->handledCount.value(UM_OPPONENT_HAND_UP) == 2; }));
  EXPECT_EQ(sounds_.size(), 1);
}

}  // namespace
}  // namespace zanvo::testing

namespace zanvo::testing {
namespace {

#ifdef ZANVO_PLAYERS_SHOT_PROGRAM
// A picture of the room aside with the installation's pictures, for the
// documentation: ZANVO_ASSETS names an installation folder and
// ZANVO_PLAYERS_SHOT the picture to write. Only the screenshot program
// (hall_players_shot, run by scripts/demo) has it.
TEST_F(Players, Screenshot) {
  // Both variables are required: the installation folder to load pictures from and the file to
  // write.
  QByteArray assets = qgetenv("ZANVO_ASSETS"), shot = qgetenv("ZANVO_PLAYERS_SHOT");
  ASSERT_FALSE(assets.isEmpty() || shot.isEmpty()) << "ZANVO_ASSETS and ZANVO_PLAYERS_SHOT name the folder and the picture";
  // The window is rebuilt with the install root at the installation, so its pictures load from
  // there.
  f_.reset();
  SetInstallRoot(assets.toStdString());
  f_ = std::make_unique<ui::TForm_DodiZadira>();
  auto& f = *f_;
  // The first show brings the login dialog, which starts from empty lists.
  f.resize(1024, 768);
  f.show();
  // The first show opens the login dialog, hidden here.
  if (f.loginDialog()) f.loginDialog()->hide();
  // Replaces the picture lists with the installation's: 46 faces at 20×20, four named heads at
  // 16×16, then 20 numbered heads framed in two colours for the friends list and the player icons.
  auto fill = [&] {
    f.ImageList_Face.clear();
    f.faceCodes.clear();
    f.ImageList_FriendHead.clear();
    f.ImageList_PlayIcon_Small.clear();
    for (int n = 0; n < kFaces; ++n) {
      f.ImageList_Face.push_back(ui::LoadPicture(QStringLiteral("image\\Face\\%1.bmp").arg(n)).scaled(20, 20));
      f.faceCodes << QStringLiteral("[%1]").arg(n);
    }
    for (const char* s : {"Open", "Close", "NoMan", "Back"})
      f.ImageList_FriendHead.push_back(ui::LoadPicture(QStringLiteral("image\\SmallHead\\%1.bmp").arg(s)).scaled(16, 16));
    for (int n = 1; n <= 20; ++n) {
      QPixmap s = ui::LoadPicture(QStringLiteral("image\\SmallHead\\%1.bmp").arg(n));
      f.ImageList_FriendHead.push_back(ui::FramedPicture(s, 16, QColor(49, 125, 214)));
      f.ImageList_PlayIcon_Small.push_back(ui::FramedPicture(s, 16, QColor(180, 216, 255)));
    }
  };
  // Twenty built-in icons, matching the numbered heads fill adds.
  f.builtinIconCount = 20;
  f.RoomChat->AfterLogin();
  f.PlayerList->AfterLogin();
  f.FriendsTree->AfterLogin();
  f.FriendsTree->menuPopups = false;
  f.Views->Panel_RR->show();
  f.Views->Panel_RR->resize(300, 600);
  PLAYERINFO bob = Player(21, "Bobby", 1532.5f, 9, 3);
  bob.shownIcon = 4;
  bob.vip = 1;
  PLAYERINFO ann = Player(22, "Annika", 1611.25f, 14);
  ann.shownIcon = 9;
  ann.country = 40;
  enterRoom({bob, ann, Player(23, "Cidre", 1402.0f, 2, 0)}, 1);
  QTest::qWait(200);  // the session's own notifications settle first
  // fill runs after the session's notifications have settled, so the lists it loads are the ones
  // drawn.
  fill();
  receive("Bobby: good game [3] everyone");
  receive("Annika: thanks [12][7]");
  f.RoomChat->Panel_HouseTalkFont->bold = true;
  f.RoomChat->Panel_HouseTalkFont->colour = QColor(160, 30, 30);
  receive("Me: rematch? [20]");
  ASSERT_TRUE(WaitUntil([&] { return chat_.count(CHAT_LOGIN) >= 1; }));
  chat_.send(FriendList({Friend(801, "Annika", 1, 5), Friend(803, "Dora", 1, 11), Friend(802, "Emil", 0, 3)}));
  ASSERT_TRUE(WaitFor([&] { return f.FriendsTree->root->childCount() == 3; }));
  QTest::qWait(300);
  QWidget* aside = f.Views->Panel_RR;
  // The chat part is grabbed first; then the friends page is made current and grabbed.
  QPixmap chatPart = aside->grab();
  f.bsSkinPageControl_List->setCurrentIndex(1);
  QTest::qWait(100);
  QPixmap friendsPart = f.bsSkinPageControl_List->grab();
  // The two grabs go side by side with an 8-pixel gap, the friends part aligned to the bottom, on
  // a filled background.
  QPixmap out(chatPart.width() + friendsPart.width() + 8, std::max(chatPart.height(), friendsPart.height()));
  out.fill(QColor(82, 113, 156));
  QPainter p(&out);
  p.drawPixmap(0, 0, chatPart);
  p.drawPixmap(chatPart.width() + 8, out.height() - friendsPart.height(), friendsPart);
  p.end();
  EXPECT_TRUE(out.save(QString::fromLocal8Bit(shot)));
  // The window goes and the install root returns to dir_ before TearDown runs.
  f_.reset();
  SetInstallRoot(dir_);
}

#endif

}  // namespace
}  // namespace zanvo::testing
