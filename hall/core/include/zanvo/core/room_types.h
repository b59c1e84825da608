#pragma once
// Plain records of the room model that the facade hands out as copies.
#include <cstdint>

namespace zanvo {

constexpr int kTableSlots = 16;
constexpr int kMaxSeats = 6;  // seats per table a room may have

// One of the 80 tables of a room. Only the first seatCount slots are used.
struct TableInfo {
  int32_t holder[kTableSlots];  // user id, -1 free
  int32_t ready[kTableSlots];   // 1 ready, -1 not
  uint8_t inPlay;               // 1 while a game runs
  uint8_t pad[3];
};

// One row of the last game result.
struct WinInfo {
  char name[16];
  float delta;
  uint8_t outcome;  // 1 win, 255 loss, 0 draw
  uint8_t pad[3];
  int32_t icon;
};
static_assert(sizeof(WinInfo) == 28);

// An avatar download request: kind 1 a room player's picture, 2 a chat
// friend's picture.
struct PlayerIcon {
  int32_t kind;
  int32_t accountId;
};
static_assert(sizeof(PlayerIcon) == 8);

// Seat-click codes for the room view.
enum : int {
  SEAT_CLICK_NOTHING = 0,
  SEAT_CLICK_TAKE = 1,
  SEAT_CLICK_WATCH = 3,
  SEAT_CLICK_WATCH_SEATED = 4,
  SEAT_CLICK_OWN = 5,
};

// Where the player is.
enum : int {
  PLACE_PRACTICE = 0,
  PLACE_GAME = 1,
  PLACE_ROOM = 2,
  PLACE_OUTSIDE = 3,
};

}  // namespace zanvo
