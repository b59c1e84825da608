// Fuzz target: hostile clients of the reference servers. Records from up to
// four connections reach the game server, the lobby server or the chat
// server in the order the input gives; a frame's steering byte picks the
// connection, the server, and when a connection drops.
#include <chrono>
#include <filesystem>
#include <memory>

#include "record_stream.h"
#include "zanvo/server/account_store.h"
#include "zanvo/server/chat_server.h"
#include "zanvo/server/lobby_service.h"
#include "zanvo/server/log.h"
#include "zanvo/server/room_server.h"
#include "zanvo/server/shared_state.h"

namespace {

using namespace zanvo::server;

struct NullOutbox : Outbox {
  void Send(ConnId, const void*, size_t) override {}
  void Close(ConnId) override {}
};

// One database for the whole run: opening it per input would measure SQLite.
struct World {
  World() {
    SetLogEnabled(false);
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "zanvo_fuzz_server";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::string err;
    store = AccountStore::Open(dir / "accounts.db", PwhashLevel::Interactive, err);
    if (!store) std::abort();
    store->Create("player1", "secret1", "Alice", 1, 0, true);
    store->Create("player2", "secret2", "Bob", 2, 0, false);
    RoomConfig practice, plain, tourney;
    plain.mode = 1;
    tourney = plain;
    tourney.tournament = true;
    tourney.hours = {20, 21, 22, 23};
    cfg.rooms = {practice, plain, tourney};
  }
  std::unique_ptr<AccountStore> store;
  ServerConfig cfg;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World world;
  LocalTickets tickets{std::chrono::hours(1)};
  LocalRoomCounts counts(world.cfg.rooms.size());
  Counters counters;
  NullOutbox out;
  InlineDeferrer deferrer;
  RoomServer room(world.cfg, *world.store, tickets, counts, counters, out, deferrer);
  LobbyServer lobby(*world.store, counts, counters, out, deferrer);
  ChatServer chat(*world.store, tickets, counters, out);
  Handler* servers[3] = {&room, &lobby, &chat};
  for (Handler* h : servers)
    for (ConnId id = 1; id <= 4; ++id) h->OnConnect(id, "127.0.0.1");

  zanvo::fuzz::RecordStream in(data, size);
  const uint8_t* record;
  size_t length;
  while (in.Next(record, length)) {
    uint8_t steer = in.Byte();
    Handler* h = servers[steer % 3];
    ConnId id = 1 + (steer >> 2) % 4;
    if (steer >> 7) {
      h->OnDisconnect(id);
      h->OnConnect(id, "127.0.0.1");
    }
    h->OnReceive(id, record, length);
  }
  room.OnTick(Clock::now());
  for (Handler* h : servers)
    for (ConnId id = 1; id <= 4; ++id) h->OnDisconnect(id);
  return 0;
}
