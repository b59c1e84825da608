#pragma once
// Window messages the session core posts to the forms and exchanges with the
// game process (WM_USER + n).
#include <cstdint>

#include "zanvo/platform/window_messages.h"

namespace zanvo {

enum : uint32_t {
  UM_LOGIN_OK = 1026,
  UM_ROOM_ENTERED = 1027,
  UM_PLAYERS_CHANGED = 1028,  // lParam 0: tables and player list, 1: list only
  UM_CHAT_LINE = 1029,
  UM_GAME_STARTED = 1030,
  UM_PLAYER_LEFT = 1032,  // lParam = user id
  UM_LOGIN_CONNECTED = 1034,
  UM_SERVER_CONNECTED = 1035,
  UM_SERVER_WELCOME = 1036,
  UM_OPPONENT_READY = 1037,
  UM_INVITE_CLOSE = 1038,
  UM_GAME_RESULT = 1043,
  UM_ACCOUNT_ANSWER = 1044,  // lParam 1 name taken, 2 failed, 3 created
  UM_LEFT_TABLE = 1045,
  UM_CONNECTION_LOST = 1046,
  UM_ACCOUNT_CONNECTED = 1047,
  UM_LOGIN_FAILED = 1049,  // lParam 1 refused, 0 time-out
  UM_ACCOUNT_TIMEOUT = 1050,
  UM_TIMEOUT = 1051,
  UM_OPPONENT_ARRIVED = 1053,
  UM_TOURNAMENT_STATUS = 1054,
  UM_GAME_WINDOW_LOST = 1055,
  UM_OPPONENT_HAND_UP = 1056,

  // Between the game process and the hall.
  UM_GAME_WINDOW = 1124,
  UM_GAME_KEEPALIVE = 1128,
  UM_GAME_RELAUNCH = 1130,
  UM_GAME_ATTENTION = 1132,
  UM_GAME_QUIT_REQUEST = 1133,
  UM_GAME_FOCUS_CHAT = 1134,
};

static_assert(UM_LOGIN_OK == WM_USER + 2 && UM_GAME_WINDOW_LOST == WM_USER + 31);

// "UM_LOGIN_OK" for 1026 and so on; nullptr for a number that is not one of
// the messages above.
const char* MessageName(uint32_t message);
// The reverse lookup; 0 when the name is unknown.
uint32_t MessageByName(const char* name);

}  // namespace zanvo
