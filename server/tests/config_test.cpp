/*
 * Tests the configuration reader against written text: ParseConfig fills a ServerConfig from key =
 * value lines, resolves relative paths against the base folder it is given, and returns false with
 * a message on bad input. Several tests feed FormatConfig's output back through ParseConfig under
 * another base to show the written form reads back the same. Others check the refusals and their
 * messages, the cluster keys with ServesRoom's choice of rooms per node, the shipped file read by
 * LoadConfig, and the bounds on the per-player rate limits.
 */
#include <gtest/gtest.h>

#include "zanvo/server/config.h"

using namespace zanvo::server;

TEST(ServerConfig, ParsesEveryKeyAndResolvesPaths) {
  const char* text =
      "# comment\n"
      "bind = 0.0.0.0\n"
      "game_port = 47088   # trailing comment\n"
      "lobby_port = 47089\n"
      "chat_port = 47090\n"
      "http_port = 0\n"
      "database = data/z.db\n"
      "site = /srv/site\n"
      "token_mask = 0x12345678\n"
      "pwhash = moderate\n"
      "login_hours = 2\n"
      "accounts_per_hour = 2\n"
      "guests_per_hour = 0\n"
      "roomless_seconds = 60\n"
      "room = game=1 seats=2 mode=0\n"
      "room = game=7 seats=4 mode=1 premium=1 tournament=20,22\n";
  ServerConfig c;
  std::string err;
  // Under the base "/base", the relative data/z.db becomes /base/data/z.db, while the absolute
  // /srv/site is kept as written.
  ASSERT_TRUE(ParseConfig(text, "/base", c, err)) << err;
  EXPECT_EQ(c.bind, "0.0.0.0");
  EXPECT_EQ(c.gamePort, 47088);
  EXPECT_EQ(c.lobbyPort, 47089);
  EXPECT_EQ(c.chatPort, 47090);
  // The line http_port = 0 switches the web service off rather than asking for any free port.
  EXPECT_FALSE(c.webEnabled);
  EXPECT_EQ(c.database, std::filesystem::path("/base/data/z.db"));
  EXPECT_EQ(c.site, std::filesystem::path("/srv/site"));
  EXPECT_EQ(c.tokenMask, 0x12345678u);
  EXPECT_EQ(c.pwhash, PwhashLevel::Moderate);
  // Two hours would be 120 minutes; the value expected is the 60-minute cap.
  EXPECT_EQ(c.loginMinutes, 60);  // an old file's hours: one hour at most
  EXPECT_EQ(c.accountsPerHour, 2);
  EXPECT_EQ(c.guestsPerHour, 0);
  EXPECT_EQ(c.roomless, std::chrono::seconds(60));
  ASSERT_EQ(c.rooms.size(), 2u);
  // Room 0 has no tournament key, so it is not a tournament room.
  EXPECT_FALSE(c.rooms[0].tournament);
  EXPECT_EQ(c.rooms[1].gameId, 7);
  EXPECT_EQ(c.rooms[1].seats, 4);
  EXPECT_TRUE(c.rooms[1].premium);
  // Fewer than four hours: the last one fills the remaining entries.
  EXPECT_EQ(c.rooms[1].hours, (std::array<int8_t, 4>{20, 22, 22, 22}));

  ServerConfig again;
  // Reparsing under a different base shows that the written form parses; the hours, mask, limits,
  // room timeout and web flag must come back unchanged.
  ASSERT_TRUE(ParseConfig(FormatConfig(c), "/other", again, err)) << err;
  EXPECT_EQ(again.rooms[1].hours, c.rooms[1].hours);
  EXPECT_EQ(again.tokenMask, c.tokenMask);
  EXPECT_EQ(again.accountsPerHour, 2);
  EXPECT_EQ(again.guestsPerHour, 0);
  EXPECT_EQ(again.roomless, std::chrono::seconds(60));
  EXPECT_FALSE(again.webEnabled);
}

TEST(ServerConfig, RefusesBadLinesNamingTheLine) {
  struct Case {
    const char* text;
    const char* fragment;
  } cases[] = {
      {"game_port = 0\n", "line 1"},
      {"game_port = 70000\n", "port"},
      {"chat_port = 12x\n", "port"},
      {"\nfoo = 1\n", "line 2: unknown key"},
      {"room = game=1 seats=9\n", "seats"},
      {"room = game=1 tournament=25\n", "tournament"},
      {"room = game=1 tournament=1,2,3,4,5\n", "tournament"},
      {"room = game=1 colour=red\n", "unknown room key"},
      {"room = seats\n", "key=value"},
      {"pwhash = fast\n", "pwhash"},
      {"just words\n", "key = value"},
      {"token_mask = 0x1FFFFFFFF\n", "token_mask"},
      {"services = game,dns\n", "services"},
      {"services =\n", "services"},
      {"node = a:b\n", "node"},
      {"bus = http://cache\n", "redis://"},
      {"bus_prefix = a b\n", "bus_prefix"},
      {"presence_seconds = 1\n", "presence_seconds"},
      {"game_node = a 127.0.0.1\n", "game_node"},
      {"game_node = a 127.0.0.1 80 extra\n", "game_node"},
      {"room = game=1 node=x;y\n", "node"},
      {"room = game=1 node=elsewhere\n", "no game_node line"},
      {"accounts_per_hour = -1\n", "accounts_per_hour"},
      {"guests_per_hour = lots\n", "guests_per_hour"},
      {"roomless_seconds = 0\n", "roomless_seconds"},
  };
  for (const Case& c : cases) {
    ServerConfig cfg;
    std::string err;
    EXPECT_FALSE(ParseConfig(c.text, ".", cfg, err)) << c.text;
    EXPECT_NE(err.find(c.fragment), std::string::npos) << c.text << " -> " << err;
  }
}

TEST(ServerConfig, NodesOfAClusterShareTheRoomsAndServeTheirOwn) {
  const char* text =
      "node = game-b\n"
      "services = game, chat\n"
      "bus = redis://:pw@127.0.0.1:6379\n"
      "bus_prefix = hall_1\n"
      "presence_seconds = 4\n"
      "database = postgresql://zanvo:pw@db.example:5432/zanvo\n"
      "game_node = game-a 10.0.0.1 47088\n"
      "game_node = game-b 10.0.0.2 47188\n"
      "room = game=1 node=game-a\n"
      "room = game=1 node=game-b\n"
      "room = game=1\n";
  ServerConfig c;
  std::string err;
  ASSERT_TRUE(ParseConfig(text, "/base", c, err)) << err;
  EXPECT_EQ(c.node, "game-b");
  // The space after the comma in "game, chat" is allowed; the two service flags are ORed together.
  EXPECT_EQ(c.services, unsigned(SERVICE_GAME | SERVICE_CHAT));
  EXPECT_EQ(c.busPrefix, "hall_1");
  EXPECT_EQ(c.presenceSeconds, 4);
  EXPECT_EQ(c.database.native(), "postgresql://zanvo:pw@db.example:5432/zanvo");  // no folder in front
  ASSERT_EQ(c.gameNodes.size(), 2u);
  EXPECT_EQ(c.gameNodes[1].host, "10.0.0.2");
  EXPECT_EQ(c.gameNodes[1].port, 47188);
  // Room 0 is placed on game-a, but this node is game-b, so it is not served here; room 1 names
  // this node.
  EXPECT_FALSE(ServesRoom(c, c.rooms[0]));
  EXPECT_TRUE(ServesRoom(c, c.rooms[1]));
  EXPECT_TRUE(ServesRoom(c, c.rooms[2]));  // no node: every game node

  ServerConfig again;
  ASSERT_TRUE(ParseConfig(FormatConfig(c), "/other", again, err)) << err;
  // Comparing the two formatted texts shows that formatting is stable across one parse.
  EXPECT_EQ(FormatConfig(again), FormatConfig(c));
}

TEST(ServerConfig, TheShippedConfigurationRefereesEveryChessRoom) {
  // Without a referee a loser could refuse to report forever.
  ServerConfig c;
  std::string err;
  // This is the configuration file whose path is given by ZANVO_SHIPPED_CONFIG. Every room of game
  // 1 in it must have chessRules set.
  ASSERT_TRUE(LoadConfig(ZANVO_SHIPPED_CONFIG, c, err)) << err;
  ASSERT_FALSE(c.rooms.empty());
  for (const RoomConfig& r : c.rooms) {
    if (r.gameId == 1) {
      EXPECT_TRUE(r.chessRules);
    }
  }
  EXPECT_EQ(c.relayRecordsPerSecond, 20);
  EXPECT_EQ(c.relayBytesPerSecond, 2048);
  EXPECT_EQ(c.seatActionsPerSecond, 4);
}

TEST(ServerConfig, TheLimitsOnWhatAPlayerCostsOthersAreBounded) {
  struct Case {
    const char* line;
    bool ok;
  };
  // The pairs bracket each accepted range from both sides: 0 records and 100 bytes are too low,
  // 101 seat actions is too high, and the other values pass.
  const Case cases[] = {
      {"relay_records_per_second = 50", true},   {"relay_records_per_second = 0", false},
      {"relay_bytes_per_second = 100", false},   {"relay_bytes_per_second = 65536", true},
      {"seat_actions_per_second = 101", false},  {"seat_actions_per_second = 2", true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.line);
    ServerConfig c;
    std::string err;
    // Each line gets the newline it needs before it is parsed alone.
    EXPECT_EQ(ParseConfig(std::string(k.line) + "\n", "/base", c, err), k.ok) << err;
  }
  ServerConfig c;
  std::string err;
  // The values 7 and 9 must survive FormatConfig and a second parse.
  ASSERT_TRUE(ParseConfig("relay_records_per_second = 7\nseat_actions_per_second = 9\n", "/b", c, err));
  ServerConfig again;
  ASSERT_TRUE(ParseConfig(FormatConfig(c), "/b", again, err)) << err;
  EXPECT_EQ(again.relayRecordsPerSecond, 7);
  EXPECT_EQ(again.seatActionsPerSecond, 9);
}
