#pragma once
// The round-trip record the game server sends a room, and the three steps
// in which the hall shows a round trip.
#include <cstddef>
#include <cstdint>

#include "zanvo/core/records.h"

namespace zanvo {

// An id added to the protocol: older halls pass it to the game, which
// ignores it.
enum : uint32_t {
  ROOM_LAG = 3915,  // server to hall: the round trips of a room's players
};

// The round trip the server measures to each player of a room, sent every
// few seconds. Only `count` entries go on the wire (36 + 8 x count bytes);
// a room with more players gets several records.
struct RoomLagEntry {
  int32_t userId;
  int32_t roundTripMs;
};
constexpr int kLagMaxEntries = 200;
struct RoomLag {  // 3915, at least 36
  NetHeader h;
  int32_t count;
  RoomLagEntry entries[kLagMaxEntries];
};
static_assert(offsetof(RoomLag, entries) == 36 && sizeof(RoomLagEntry) == 8);
constexpr size_t RoomLagSize(int count) { return offsetof(RoomLag, entries) + sizeof(RoomLagEntry) * count; }

// Three steps of a round trip as the hall colours it.
enum LagStep : int { LAG_UNKNOWN = 0, LAG_GOOD = 1, LAG_FAIR = 2, LAG_POOR = 3 };
constexpr int kLagGoodMs = 100;  // below: good
constexpr int kLagFairMs = 250;  // below: fair, the hall's low-speed mark; at or above: poor
constexpr LagStep LagStepOf(int ms) {
  return ms < 0 ? LAG_UNKNOWN : ms < kLagGoodMs ? LAG_GOOD : ms < kLagFairMs ? LAG_FAIR : LAG_POOR;
}

}  // namespace zanvo
