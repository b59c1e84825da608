// The hall's social side under Xvfb with the reference server and a second
// player driven through zanvo-cli: private talk, friend requests,
// invitations, downloaded avatars, the cover over the embedded game while
// a dialog disables the main window, and the way back after the chat line
// drops.
#include <httplib.h>

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QTreeWidget>
#include <xcb/xcb.h>

#include "dialogs.h"
#include "cli_player.h"
#include "friends_tree.h"
#include "game_view_fixture.h"
#include "player_list.h"
#include "room_view.h"
#include "talk_window.h"
#include "udp_relay.h"
#include "widgets.h"
#include "zanvo/social/chat_facade.h"
#include "zanvo/ui/icon_loader.h"
#include "zanvo/ui/ui_messages.h"

namespace zanvo::testing {
namespace {

const QColor kAvatarColour(255, 0, 255);

class SocialFlows : public GameViewFixture {
 protected:
  void SetUp() override {
    GameViewFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    aliceId_ = GetMyAccountId();
    ASSERT_GT(aliceId_, 0);
    // Alice's chat session is open once her (empty) friend list came.
    ASSERT_TRUE(waitFor([&] { return main()->handledCount.value(ui::UM_FRIENDS_CHANGED) > 0; }));
    ASSERT_TRUE(bob_.start(dir_));
    bob_.send("login bob bobpw123");
    ASSERT_GE(bob_.waitLine("MSG UM_LOGIN_OK"), 0) << bob_.lines().join("\n").toStdString();
    ASSERT_GE(bob_.waitLine("MSG UM_FRIENDS_CHANGED"), 0) << bob_.lines().join("\n").toStdString();
  }
  void TearDown() override {
    ResetChat();
    GameViewFixture::TearDown();
  }

  bool logIn() override {
    int32_t id = 0;
    if (server_->store().Create("alice", "alicepw1", "Alice", 3, 44, false, &id) != server::CreateResult::Created)
      return false;
    if (server_->store().Create("bob", "bobpw123", "Bob", 4, 12, true, &bobId_) != server::CreateResult::Created)
      return false;
    InstallChatLink();  // the login answer starts Alice's chat connection
    return loginAs("alice", "alicepw1");
  }

  // Bob adds Alice to his list and asks her to add him; she accepts in the
  // friend-request dialog.
  void befriend() {
    bob_.send(QStringLiteral("friend-add %1").arg(aliceId_));
    bob_.send(QStringLiteral("friend-request %1").arg(aliceId_));
    ui::TForm_AddFriend* dialog = ui::Forms().Form_AddFriend;
    ASSERT_TRUE(waitFor([&] { return dialog->isVisible(); }));
    EXPECT_EQ(dialog->bsSkinStdLabel_Name->text(), "Nickname: Bob");
    EXPECT_EQ(dialog->bsSkinStdLabel_AddFriend->text(), "has added you to friend list.");
    EXPECT_EQ(dialog->bsSkinButton_Cancle->text(), "Cancel");
    saveWidget(dialog, "friend-request.png");
    QTest::mouseClick(dialog->bsSkinButton_OK, Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    ui::TFriendsTree* tree = main()->FriendsTree;
    ASSERT_TRUE(waitFor([&] { return tree->NodeOf(bobId_) != nullptr; }));
    EXPECT_EQ(tree->NodeOf(bobId_)->text(0), "Bob");
  }

  // A 24 by 24 picture of one colour, as the upload page takes it.
  static std::string AvatarBmp() { return BmpPicture(kAvatarColour); }
  // Bob, a premium member, puts his own picture up on the web site.
  void uploadBobsAvatar() {
    httplib::Client web("127.0.0.1", server_->httpPort());
    httplib::MultipartFormDataItems form = {
        {"username", "bob", "", ""}, {"password", "bobpw123", "", ""}, {"file", AvatarBmp(), "me.bmp", "image/bmp"}};
    auto res = web.Post("/zanvo/up.asp", form);
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
  }

  void saveWidget(QWidget* w, const char* name) {
    QByteArray to = qgetenv("ZANVO_SCREENSHOT_DIR");
    if (to.isEmpty()) return;
    QTest::qWait(200);
    QRect g = w->frameGeometry();
    screenshot().copy(g).save(QString::fromLocal8Bit(to) + "/" + name);
  }

  // The deepest X window under a global point of the hall's screen.
  static xcb_window_t WindowAt(QPoint global) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11->connection();
    xcb_window_t at = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root, root = at;
    for (;;) {
      xcb_translate_coordinates_reply_t* r = xcb_translate_coordinates_reply(
          c, xcb_translate_coordinates(c, root, at, static_cast<int16_t>(global.x()), static_cast<int16_t>(global.y())),
          nullptr);
      if (!r) return at;
      xcb_window_t child = r->child;
      free(r);
      if (child == XCB_WINDOW_NONE) return at;
      at = child;
    }
  }

  static xcb_window_t FocusWindow() {
    xcb_connection_t* c = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    xcb_get_input_focus_reply_t* r = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    xcb_window_t w = r ? r->focus : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
    free(r);
    return w;
  }

  int32_t aliceId_ = 0, bobId_ = 0;
  CliPlayer bob_;
};

TEST_F(SocialFlows, FriendRequestIsAcceptedAndBothListsShowIt) {
  befriend();
  int from = bob_.lineCount();
  bob_.send("friends");
  int line = bob_.waitLine(QStringLiteral("friend %1 Alice").arg(aliceId_), from);
  EXPECT_GE(line, 0) << bob_.lines().join("\n").toStdString();
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join("|").toStdString();
}

TEST_F(SocialFlows, PrivateMessageIsReadInTheTalkWindowAndAnswered) {
  enterSoloRoom();  // the friends tree is beside the room
  befriend();
  ui::TFriendsTree* tree = main()->FriendsTree;
  ASSERT_TRUE(waitFor([&] { return GetFriend(bobId_).info.online == 1; }));
  bob_.send(QStringLiteral("pm %1 hello Alice [3] how are you?").arg(aliceId_));
  ASSERT_TRUE(waitFor([&] { return tree->blinking; }));

  // A double click on Bob opens the talk window on him with the message.
  main()->bsSkinPageControl_List->setCurrentWidget(tree->bsSkinTreeView_Friend);
  ASSERT_TRUE(waitFor([&] { return tree->bsSkinTreeView_Friend->isVisible(); }));
  auto* view = tree->bsSkinTreeView_Friend;
  QRect node = view->visualRect(view->indexFromItem(tree->NodeOf(bobId_)));
  QPoint at(node.left() + 30, node.center().y());
  QTest::mousePress(view->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
  ui::TForm_TalkWithFriend* talk = main()->Form_TalkWithFriend;
  ASSERT_TRUE(talk);
  ASSERT_TRUE(waitFor([&] { return talk->isVisible(); }));
  EXPECT_EQ(talk->windowTitle(), "Bob");
  QString transcript = talk->bsSkinRichEdit_AllTalk->toPlainText();
  EXPECT_TRUE(transcript.contains("Bob :")) << transcript.toStdString();
  EXPECT_TRUE(transcript.contains(QString("hello Alice ") + QChar::ObjectReplacementCharacter + " how are you?"))
      << transcript.toStdString();
  ASSERT_TRUE(waitFor([&] { return !tree->blinking; }));

  // The window took the keyboard, on the X server too, with the focus in
  // its input box: typing goes there at once.
  ASSERT_TRUE(waitFor([&] { return FocusWindow() == talk->winId(); })) << FocusWindow();
  ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == talk->bsSkinRichEdit_MyTalk; }));
  EXPECT_EQ(QApplication::activeWindow(), talk);

  // The answer, typed and sent with the send picture, reaches Bob intact.
  QTest::keyClicks(QApplication::focusWidget(), "Fine, thanks [1]!");
  saveWidget(talk, "talk.png");
  QTest::mouseClick(talk->Image_SendMyTalk, Qt::LeftButton);
  EXPECT_TRUE(talk->bsSkinRichEdit_MyTalk->toPlainText().isEmpty());
  EXPECT_TRUE(talk->bsSkinRichEdit_AllTalk->toPlainText().contains("Alice :"));
  ASSERT_GE(bob_.waitLine("MSG UM_FRIEND_MESSAGE"), 0) << bob_.lines().join("\n").toStdString();
  int before = bob_.lineCount();
  bob_.send(QStringLiteral("pm-take %1").arg(aliceId_));
  int line = bob_.waitLine("pm ", before);
  ASSERT_GE(line, 0) << bob_.lines().join("\n").toStdString();
  EXPECT_EQ(bob_.lines()[line], QStringLiteral("pm %1 Fine, thanks [1]!").arg(aliceId_));
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join("|").toStdString();
}

TEST_F(SocialFlows, SeatedPlayersAreInvitedAndAcceptingStartsTheGame) {
  enter(10, 2);
  ASSERT_TRUE(waitFor([&] { return main()->view == ui::kViewRoom; })) << messages_.join("|").toStdString();
  bob_.send(QStringLiteral("server 127.0.0.1 %1 101").arg(port_));
  bob_.send("room 3 2 0");
  ASSERT_GE(bob_.waitLine("MSG UM_ROOM_ENTERED"), 0) << bob_.lines().join("\n").toStdString();
  bob_.send("sit 1 0");
  ASSERT_TRUE(waitFor([&] { return GetSeatHolder(1, 0) >= 0; })) << "Bob seated";

  // Alice sits down beside Bob: she is asked whether to invite him.
  SendSit(1, 1);
  ui::TForm_Invite* invite = ui::Forms().Form_Invite;
  ASSERT_TRUE(waitFor([&] { return invite->isVisible(); }));
  EXPECT_EQ(invite->bsSkinStdLabel_Invite->text(), "Invite this player?");
  EXPECT_EQ(invite->bsSkinStdLabel_Name->text(), "Bob");
  EXPECT_FALSE(invite->bsSkinCheckRadioBox_Invite->isVisible());
  EXPECT_EQ(QApplication::activeModalWidget(), invite);
  saveWidget(invite, "invitation.png");

  // OK declares her ready; Bob is told and accepts; the game starts.
  QTest::mouseClick(invite->bsSkinButton_OK, Qt::LeftButton);
  EXPECT_EQ(invite->bsSkinStdLabel_Invite->text(), "Waiting for accept...");
  EXPECT_FALSE(invite->bsSkinButton_OK->isEnabled());
  ASSERT_GE(bob_.waitLine("MSG UM_OPPONENT_READY"), 0) << bob_.lines().join("\n").toStdString();
  bob_.send("ready");
  ASSERT_TRUE(waitFor([&] { return main()->view == ui::kViewGame; }));
  EXPECT_TRUE(waitFor([&] { return !invite->isVisible(); }));
  EXPECT_TRUE(waitForLog("embedded"));
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join("|").toStdString();
}

TEST_F(SocialFlows, AnUploadedAvatarShowsInTheGridAndTheRoomPicture) {
  ASSERT_NO_FATAL_FAILURE(uploadBobsAvatar());
  enter(10, 2);
  ASSERT_TRUE(waitFor([&] { return main()->view == ui::kViewRoom; })) << messages_.join("|").toStdString();
  bob_.send(QStringLiteral("server 127.0.0.1 %1 101").arg(port_));
  bob_.send("room 3 2 0");
  ASSERT_GE(bob_.waitLine("MSG UM_ROOM_ENTERED"), 0) << bob_.lines().join("\n").toStdString();
  bob_.send("sit 2 0");
  PLAYERINFO bob;
  ASSERT_TRUE(waitFor([&] {
    bob = GetPlayerById(GetSeatHolder(2, 0));
    return bob.userId >= 0 && bob.shownIcon >= main()->builtinIconCount;
  })) << "shown icon " << bob.shownIcon << ", download outcome " << int(IconLoader().lastOutcome());
  ASSERT_LT(bob.shownIcon, main()->ImageList_PlayIcon_Small.size());
  // The picture in both lists, framed; the downloaded file is gone.
  EXPECT_EQ(main()->ImageList_PlayerIcon[bob.shownIcon].toImage().pixelColor(12, 12), kAvatarColour);
  EXPECT_EQ(main()->ImageList_PlayIcon_Small[bob.shownIcon].toImage().pixelColor(8, 8), kAvatarColour);
  EXPECT_EQ(main()->ImageList_PlayerIcon[bob.shownIcon].toImage().pixelColor(0, 0), QColor(78, 94, 117));
  EXPECT_FALSE(fs::exists(dir_ / "avatar" / (std::to_string(bob.accountId) + ".bmp")));

  // The grid's row of Bob and the room picture draw it.
  auto* grid = main()->PlayerList->bsSkinStringGrid_PlayList;
  int row = -1;
  ASSERT_TRUE(waitFor([&] {
    for (int r = 1; r < grid->rowCount(); ++r)
      if (grid->item(r, 1) && grid->item(r, 1)->text() == "Bob") row = r;
    return row > 0;
  }));
  auto shows = [](const QImage& image, QRect area) {
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x)
        if (image.valid(x, y) && image.pixelColor(x, y) == kAvatarColour) return true;
    return false;
  };
  QRect cell = grid->visualRect(grid->model()->index(row, 0));
  EXPECT_TRUE(waitFor([&] { return shows(grid->viewport()->grab().toImage(), cell); }));
  EXPECT_TRUE(waitFor([&] {
    QImage room = main()->RoomView->Image_Housebuf->pixmap().toImage();
    return shows(room, room.rect());
  }));
}

// A friend's own picture is fetched once the player is in a room, and the
// friends tree shows it beside his name.
TEST_F(SocialFlows, AFriendsUploadedAvatarShowsInTheFriendsTree) {
  ASSERT_NO_FATAL_FAILURE(uploadBobsAvatar());
  befriend();
  ui::TFriendsTree* tree = main()->FriendsTree;
  ASSERT_TRUE(waitFor([&] { return GetFriend(bobId_).info.online == 1; }));
  enterSoloRoom();
  const int firstOwn = main()->builtinIconCount + 4;  // a friend's avatar sits at its image + 4
  int picture = -1;
  ASSERT_TRUE(waitFor([&] {
    QTreeWidgetItem* node = tree->NodeOf(bobId_);
    picture = node ? node->data(0, ui::TFriendsTree::kPictureRole).toInt() : -1;
    return picture >= firstOwn;
  })) << "picture " << picture << ", download outcome " << int(IconLoader().lastOutcome());
  ASSERT_LT(picture, main()->ImageList_FriendHead_Big.size());
  EXPECT_EQ(main()->ImageList_FriendHead_Big[picture].toImage().pixelColor(12, 12), kAvatarColour);
  EXPECT_EQ(main()->ImageList_FriendHead[picture].toImage().pixelColor(8, 8), kAvatarColour);
  EXPECT_FALSE(fs::exists(dir_ / "avatarChat" / (std::to_string(bobId_) + ".bmp")));
}

TEST_F(SocialFlows, TheEmbeddedGameTakesNoInputWhileADialogIsOpen) {
  enterSoloRoom();
  startSoloGame();
  QPoint centre = main()->m_GamePanel->mapToGlobal(QPoint(320, 240));
  ASSERT_TRUE(waitFor([&] { return WindowAt(centre) == main()->gameWindow; }));
  // The invitation dialog disables the main window: the game is covered.
  ui::Forms().Form_Invite->ShowInvitation(false);
  ASSERT_TRUE(waitFor([&] { return views()->embedder().inputBlocker() != 0; }));
  EXPECT_TRUE(waitFor([&] { return WindowAt(centre) == views()->embedder().inputBlocker(); }));
  EXPECT_NE(FocusWindow(), main()->gameWindow);  // the keyboard is the dialog's
  ui::Forms().Form_Invite->reject();
  ASSERT_TRUE(waitFor([&] { return views()->embedder().inputBlocker() == 0; }));
  EXPECT_TRUE(waitFor([&] { return WindowAt(centre) == main()->gameWindow; }));
}

// Alice's chat connection runs through a UDP relay that can cut the line;
// her hall finds a silent line within a second and tries again every few
// seconds (instead of ENet's five and twenty).
class ChatLineDrops : public SocialFlows {
 protected:
  bool logIn() override {
    relay_ = std::make_unique<test::UdpRelay>(server_->chatPort());
    if (relay_->port() == 0) return false;
    CGameClientChat::Timing t;
    t.peerTimeoutMs = 1000;
    t.reconnectMs = 3000;
    SetChatTimingForTest(t);
    SetChatAddressForTest(std::to_string(relay_->port()) + ",127.0.0.1");
    return SocialFlows::logIn();
  }
  void TearDown() override {
    SetChatAddressForTest("");
    SetChatTimingForTest({});
    SocialFlows::TearDown();
    relay_.reset();
  }
  // Bob's node in Alice's friends tree shows him online.
  bool treeShowsBobOnline() {
    QTreeWidgetItem* node = main()->FriendsTree->NodeOf(bobId_);
    return node && node->data(0, ui::TFriendsTree::kPictureRole).toInt() != ui::TFriendsTree::kOfflinePicture;
  }

  std::unique_ptr<test::UdpRelay> relay_;
};

TEST_F(ChatLineDrops, TheFriendsTreeAndTheTalkWindowComeBackByThemselves) {
  enterSoloRoom();
  befriend();
  ASSERT_TRUE(waitFor([&] { return treeShowsBobOnline(); }));
  ui::TForm_TalkWithFriend* talk = main()->TalkWindow();
  talk->OpenFor(bobId_);
  ASSERT_TRUE(waitFor([&] { return talk->isVisible(); }));

  // The line breaks: the hall notices, Bob shows offline, the window stays.
  relay_->setCut(true);
  ASSERT_TRUE(waitFor([&] { return !treeShowsBobOnline(); })) << "the hall never noticed the cut";
  EXPECT_TRUE(talk->isVisible());
  // It comes back: nobody touches anything, Bob is online in the tree again.
  relay_->setCut(false);
  ASSERT_TRUE(waitFor([&] { return treeShowsBobOnline(); }, 30000)) << "the chat never came back";
  EXPECT_EQ(main()->FriendsTree->NodeOf(bobId_)->text(0), "Bob");
  ASSERT_TRUE(talk->isVisible());
  EXPECT_EQ(talk->windowTitle(), "Bob");

  // The talk window carries a message each way again.
  talk->activateWindow();
  QTest::keyClicks(talk->bsSkinRichEdit_MyTalk, "Back again?");
  QTest::mouseClick(talk->Image_SendMyTalk, Qt::LeftButton);
  ASSERT_GE(bob_.waitLine("MSG UM_FRIEND_MESSAGE"), 0) << bob_.lines().join("\n").toStdString();
  int before = bob_.lineCount();
  bob_.send(QStringLiteral("pm-take %1").arg(aliceId_));
  int line = bob_.waitLine("pm ", before);
  ASSERT_GE(line, 0) << bob_.lines().join("\n").toStdString();
  EXPECT_EQ(bob_.lines()[line], QStringLiteral("pm %1 Back again?").arg(aliceId_));
  bob_.send(QStringLiteral("pm %1 Yes, all fine").arg(aliceId_));
  ASSERT_TRUE(waitFor([&] { return talk->bsSkinRichEdit_AllTalk->toPlainText().contains("Yes, all fine"); }))
      << talk->bsSkinRichEdit_AllTalk->toPlainText().toStdString();
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join("|").toStdString();
}

}  // namespace
}  // namespace zanvo::testing
