#pragma once
// The records of a held seat: the room is told that a player's seat waits
// for him while his connection is down during a running game, and his hall,
// back on the server, asks to take it up again.
#include <cstddef>
#include <cstdint>

#include "zanvo/core/records.h"

namespace zanvo {

// Ids added to the protocol: older halls pass the server's to the game,
// which ignores it, and never send the other.
enum : uint32_t {
  ROOM_SEAT_HOLD = 3916,  // server to hall
  ROOM_RESUME = 3917,     // hall to server, after ROOM_WELCOME; answered with
                          // ROOM_WELCOME under the held user id, or ROOM_REFUSED
};

struct RoomSeatHold {  // 3916, at least 40
  NetHeader h;
  int32_t userId;       // the player whose seat is held
  int32_t secondsLeft;  // until his leave counts; 0: he is back
};
static_assert(sizeof(RoomSeatHold) == 40 && offsetof(RoomSeatHold, secondsLeft) == 36);

struct RoomResume {  // 3917
  NetHeader h;
  int32_t reserved;
};
static_assert(sizeof(RoomResume) == 36);

}  // namespace zanvo
