// Fuzz target: a hostile game server. A stream of records goes through the
// connection's dispatch into the room model, in a room whose seat count and
// mode the input chooses; the model's own table and seat must stay real.
#include <cstdlib>
#include <filesystem>

#include "record_stream.h"
#include "zanvo/core/room_model.h"
#include "zanvo/core/server_connection.h"
#include "zanvo/platform/paths.h"

namespace {

struct World {
  World() {
    // The model creates its avatar folders under the installation folder.
    std::filesystem::path root = std::filesystem::temp_directory_path() / "zanvo_fuzz_room";
    std::filesystem::create_directories(root);
    zanvo::SetInstallRoot(root);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World world;
  zanvo::fuzz::RecordStream in(data, size);
  zanvo::CNetRoom room;
  zanvo::CGameClient client;
  client.setDispatch(&room);
  room.markGameServerConnection();
  uint8_t setup = in.Byte();
  room.sendEnterRoom(setup & 7, 1 + (setup >> 3) % zanvo::kMaxSeats, (setup >> 6) & 1);
  room.setWatchAllowed(1);
  room.setTournamentHours(-1);

  const uint8_t* record;
  size_t length;
  while (in.Next(record, length)) {
    client.receivePacket(record, length);
    int t = room.myTable(), s = room.mySeat();
    if (t < -1 || t >= zanvo::kTableCount || s < -1 || s >= zanvo::kMaxSeats) std::abort();
    // The user's requests read the same state the records wrote.
    switch (in.Byte() & 7) {
      case 1: room.declareReady(); break;
      case 2: room.classifySeatClick(in.Byte() % zanvo::kTableCount, in.Byte() % zanvo::kMaxSeats); break;
      case 3: room.rebuildTablePlayers(); break;
      case 4: room.sortPlayers(in.Byte() % 6, in.Byte() & 1); break;
      case 5: room.leaveTable(0); break;
      default: break;
    }
  }
  if (room.playerCount() > static_cast<int>(zanvo::kRoomPlayersMax)) std::abort();
  std::string line;
  size_t lines = 0;
  while (room.takeChatLine(line)) ++lines;
  if (lines > zanvo::kChatLineQueueMax) std::abort();
  client.setDispatch(nullptr);
  return 0;
}
