// The online counts on the catalogue's room nodes: the lobby's list of
// players per room (1048) against the reference server's lobby.
#include <QTreeWidget>

#include "hall_fixture.h"
#include "record_client.h"
#include "zanvo/server/log.h"
#include "zanvo/server/server.h"
#include "zanvo/social/lobby_facade.h"

namespace zanvo::testing {
namespace {

// The test catalogue with rooms whose numbers the lobby's list does not
// cover: one past its end and one without a number (room 10).
std::string CatalogueWithFarRooms() {
  std::string c = kTestCatalogue;
  size_t at = c.find("1 0 3 1.0 http://h/news");
  c.insert(at, "1 2 7 1 127.0.0.1:9000:7 0 101003 Far\n1 2 7 1 127.0.0.1:9000 0 101004 Unnumbered\n");
  return c;
}

class OnlineCounts : public HallFixture {
 protected:
  void SetUp() override {
    HallFixture::SetUp();
    server::SetLogEnabled(false);
    server::ServerConfig cfg;
    cfg.gamePort = cfg.lobbyPort = cfg.chatPort = 0;
    cfg.webEnabled = false;
    cfg.httpPort = 0;
    cfg.database = dir_ / "server.db";
    cfg.rooms.resize(3);
    lobby_ = std::make_unique<server::Server>(cfg);
    std::string error;
    ASSERT_TRUE(lobby_->Start(error)) << error;
    writeSettings(server_.port(), std::to_string(lobby_->lobbyPort()) + ",127.0.0.1");
    setVersionFile(CatalogueWithFarRooms());
    ResetLobby();
  }
  void TearDown() override {
    ResetLobby();
    players_.clear();
    if (lobby_) lobby_->Stop();
    server::SetLogEnabled(true);
    HallFixture::TearDown();
  }

  // A guest over the protocol in room `room` of the reference server.
  void enterRoom(int room) {
    players_.push_back(std::make_unique<RecordClient>());
    RecordClient& c = *players_.back();
    ASSERT_TRUE(c.LogInAndEnter("127.0.0.1", lobby_->gamePort(), "G", "", 1));
    c.Act(ACTION_ENTER_ROOM, room);
    ASSERT_TRUE(c.Receives(ROOM_SNAPSHOT, kDefaultWaitMs));
  }
  QTreeWidgetItem* room(const char* name) {
    auto found = main()->bsSkinTreeView_Game->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
  }
  int32_t count(const char* name) {
    QTreeWidgetItem* node = room(name);
    return node ? ui::TForm_DodiZadira::EntryOf(node)->onlineCount : -1;
  }

  std::unique_ptr<server::Server> lobby_;
  std::vector<std::unique_ptr<RecordClient>> players_;
};

TEST_F(OnlineCounts, RoomNodesShowTheLobbysCountsForTheirRoomNumbers) {
  enterRoom(1);
  enterRoom(1);
  enterRoom(2);

  // Logging in loads the catalogue, which asks the lobby for the counts.
  startHall();
  typeLogin("alice", "secret");
  QTest::mouseClick(login()->bsSkinButton_OK, Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return login() == nullptr; }));
  ASSERT_TRUE(room("Beginners") && room("Masters") && room("Far") && room("Unnumbered"));
  ASSERT_TRUE(waitFor([&] { return count("Beginners") == 2 && count("Masters") == 1; }))
      << count("Beginners") << " " << count("Masters");
  EXPECT_EQ(main()->KindOf(room("Far")), ui::TForm_DodiZadira::kNodeRoom);

  // Rooms the list does not reach keep what they showed, and the game node
  // above the rooms is no room at all: a later list leaves them alone.
  for (const char* kept : {"Far", "Unnumbered"}) ui::TForm_DodiZadira::EntryOf(room(kept))->onlineCount = 42;
  ui::TForm_DodiZadira::EntryOf(room("Chess"))->onlineCount = 42;
  enterRoom(2);
  RequestPlayerCountsFromSettings();
  ASSERT_TRUE(waitFor([&] { return count("Masters") == 2; })) << count("Masters");
  EXPECT_EQ(count("Beginners"), 2);
  for (const char* kept : {"Far", "Unnumbered", "Chess"}) EXPECT_EQ(count(kept), 42) << kept;
}

}  // namespace
}  // namespace zanvo::testing
