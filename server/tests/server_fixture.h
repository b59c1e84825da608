#pragma once
// The whole server on loopback ports with three accounts, and the steps a
// hall takes to log in, enter a game server and a room, as record clients.
// With ZANVO_TEST_SERVICES set (the run registered against the cluster
// services) the accounts live in a scratch PostgreSQL database instead of
// an SQLite file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "record_client.h"
#include "test_services.h"
#include "test_support.h"
#include "zanvo/core/chat_records.h"
#include "zanvo/server/log.h"
#include "zanvo/server/server.h"

namespace zanvo::server::test {

using zanvo::testing::RecordClient;

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLogEnabled(false);
    ServerConfig cfg;
    cfg.gamePort = cfg.lobbyPort = cfg.chatPort = cfg.httpPort = 0;
    cfg.database = dir.path() / "zanvo.db";
    if (std::getenv("ZANVO_TEST_SERVICES")) {
      std::string why;
      auto urls = zanvo::testing::LoadServiceUrls(why);
      ASSERT_TRUE(urls) << why;
      pg = std::make_unique<zanvo::testing::ScratchDatabase>(urls->postgres);
      ASSERT_TRUE(pg->ok()) << pg->error();
      cfg.database = pg->url();
    }
    cfg.site = dir.path() / "site";
    std::filesystem::create_directories(cfg.site / "zanvo");
    cfg.rooms = Rooms();
    cfg.seatHold = SeatHold();
    Configure(cfg);
    server = std::make_unique<Server>(cfg);
    std::string err;
    ASSERT_TRUE(server->Start(err)) << err;
    ASSERT_EQ(server->store().Create("player1", "secret1", "Alice", 1, 5, true), CreateResult::Created);
    ASSERT_EQ(server->store().Create("player2", "secret2", "Bob", 2, 6, false), CreateResult::Created);
    ASSERT_EQ(server->store().Create("player3", "secret3", "Carol", 3, 7, false), CreateResult::Created);
  }
  void TearDown() override {
    server->Stop();
    SetLogEnabled(true);
  }

  // Logs in on a fresh connection, as the login dialog does, and closes it.
  std::optional<RoomLoginOk> Login(const char* user, const char* pw) {
    RecordClient c;
    if (!c.Connect("127.0.0.1", server->gamePort())) return std::nullopt;
    RoomLogin l{};
    CopyText(l.user, user);
    CopyText(l.password, pw);
    c.Send(l, ROOM_LOGIN);
    return c.WaitRecord<RoomLoginOk>(ROOM_LOGIN_OK);
  }
  // Logs in and enters the game server.
  bool EnterServer(RecordClient& c, const char* user, const char* pw) {
    auto ok = Login(user, pw);
    if (!ok || !c.Connect("127.0.0.1", server->gamePort())) return false;
    c.SendEnter(*ok, 1);
    return c.WaitRecord<RoomWelcome>(ROOM_WELCOME).has_value();
  }
  // Logs in, enters the game server and the room.
  bool Enter(RecordClient& c, const char* user, const char* pw, int room, RoomSnapshot* snap = nullptr) {
    if (!EnterServer(c, user, pw)) return false;
    Act(c, ACTION_ENTER_ROOM, room);
    auto s = c.WaitFor(ROOM_SNAPSHOT);
    if (!s || s->size() != sizeof(RoomSnapshot)) return false;
    if (snap) std::memcpy(snap, s->data(), sizeof(RoomSnapshot));
    return true;
  }
  // Opens a chat session for an account (with the login's proof as `key`,
  // which may replace a live session) and waits for the friend list.
  bool OpenChat(RecordClient& c, int32_t id, std::string_view key = {}) {
    if (!c.Connect("127.0.0.1", server->chatPort())) return false;
    ChatLogin l{};
    l.h.id = CHAT_LOGIN;
    l.h.userId = -1;
    int n = std::snprintf(l.userIdText, sizeof l.userIdText, "%d", id);
    if (!key.empty()) std::memcpy(l.userIdText + n + 1, key.data(), std::min(key.size(), sizeof l.userIdText - n - 2));
    l.userIdValue = id;
    c.SendChat(&l, sizeof l);
    return c.WaitFor(CHAT_FRIEND_LIST).has_value();
  }
  void Act(RecordClient& c, int32_t code, int32_t arg, uint8_t seat = 0) {
    RoomAction a{};
    a.code = code;
    a.arg = arg;
    a.seat = seat;
    c.Send(a, ROOM_ACTION);
  }
  int32_t AccountId(const char* user) { return server->store().FindByUser(user)->id; }
  // Rooms 0 and 1 practice, room 2 plain tables; a fixture may add more.
  // How long a dropped player's seat waits: short, so that tests of a drop
  // that counts as a leave need not wait the minute a server gives.
  virtual std::chrono::milliseconds SeatHold() { return std::chrono::milliseconds(300); }
  // Anything else a fixture changes in the configuration.
  virtual void Configure(ServerConfig& cfg) { (void)cfg; }
  virtual std::vector<RoomConfig> Rooms() {
    RoomConfig practice, plain;
    plain.mode = 1;
    return {practice, practice, plain};
  }

  TempDir dir;
  std::unique_ptr<zanvo::testing::ScratchDatabase> pg;
  std::unique_ptr<Server> server;
};

// The three rooms and a fourth (room 3) whose games the server referees.
class RefereedRoomTest : public ServerTest {
 protected:
  static constexpr int kChessRoom = 3;
  std::vector<RoomConfig> Rooms() override {
    std::vector<RoomConfig> rooms = ServerTest::Rooms();
    RoomConfig chess;
    chess.mode = 1;
    chess.chessRules = true;
    rooms.push_back(chess);
    return rooms;
  }

  // Alice and Bob at `table` of `room` with their game started, Carol
  // watching it when `withWatcher`; white and black as the server
  // designated them, every queue emptied.
  void StartGame(int room, int table, bool withWatcher = false) {
    ASSERT_TRUE(Enter(alice, "player1", "secret1", room));
    ASSERT_TRUE(Enter(bob, "player2", "secret2", room));
    if (withWatcher) {
      ASSERT_TRUE(Enter(carol, "player3", "secret3", room));
    }
    Act(alice, ACTION_SIT, table, 0);
    Act(bob, ACTION_SIT, table, 1);
    if (withWatcher) Act(carol, ACTION_WATCH, table);
    Act(alice, ACTION_READY, table);
    Act(bob, ACTION_READY, table);
    auto ga = alice.WaitRecord<RoomGameStart>(ROOM_GAME_START);
    ASSERT_TRUE(ga);
    ASSERT_TRUE(bob.WaitRecord<RoomGameStart>(ROOM_GAME_START));
    if (withWatcher) {
      ASSERT_TRUE(carol.WaitRecord<RoomGameStart>(ROOM_GAME_START));
    }
    black = ga->designated == alice.userId ? &alice : &bob;
    white = black == &alice ? &bob : &alice;
    for (RecordClient* c : {&alice, &bob, &carol}) c->ClearQueue();
  }

  RecordClient alice, bob, carol;
  RecordClient* white = nullptr;
  RecordClient* black = nullptr;
};

}  // namespace zanvo::server::test
