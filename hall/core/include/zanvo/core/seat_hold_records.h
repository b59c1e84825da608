#pragma once
// The records of a held seat: the room is told that a player's seat waits
// for him while his connection is down during a running game, and his hall,
// back on the server, asks to take it up again, each end saying how many of
// the other's table records (IsTableRecord) arrived.
#include <cstddef>
#include <cstdint>

#include "zanvo/core/records.h"

namespace zanvo {

// Ids added to the protocol: older halls pass the server's to the game,
// which ignores it, and never send the other.
enum : uint32_t {
  ROOM_SEAT_HOLD = 3916,  // server to hall
  ROOM_RESUME = 3917,     // hall to server, after ROOM_WELCOME; answered with
                          // ROOM_RESUME (to a request with counts) and
                          // ROOM_WELCOME under the held user id, or ROOM_REFUSED
};

struct RoomSeatHold {  // 3916, at least 40
  NetHeader h;
  int32_t userId;       // the player whose seat is held
  int32_t secondsLeft;  // until his leave counts; 0: he is back
};
static_assert(sizeof(RoomSeatHold) == 40 && offsetof(RoomSeatHold, secondsLeft) == 36);

// The table records of the held connection, counted from its start. The
// hall's request says what it has of the server's and what it still keeps
// of its own; the server's answer the same the other way. Each end then
// sends again what the other lacks. A request of the first version (36
// bytes, no counts) gets the records that came while the seat was held.
struct RoomResume {  // 3917
  NetHeader h;
  int32_t reserved;
  uint32_t received;  // the other end's records that arrived
  uint32_t sent;      // own records sent
  uint32_t keptFrom;  // the first own record still kept for sending again
};
constexpr size_t kRoomResumeFirstSize = 36;
static_assert(sizeof(RoomResume) == 48 && offsetof(RoomResume, received) == kRoomResumeFirstSize);

}  // namespace zanvo
