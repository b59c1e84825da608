/*
 * Maps the hall's window message numbers to their names and back through one constant table, in
 * which each entry pairs a constant with its own spelling.
 */
#include "zanvo/core/messages.h"

#include <cstring>

namespace zanvo {

namespace {
struct NamedMessage {
  uint32_t value;
  const char* name;
};
// The stringised argument makes each entry's name match its value exactly.
#define ZANVO_MSG(n) {n, #n}
constexpr NamedMessage kMessages[] = {
    ZANVO_MSG(UM_LOGIN_OK),          ZANVO_MSG(UM_ROOM_ENTERED),      ZANVO_MSG(UM_PLAYERS_CHANGED),
    ZANVO_MSG(UM_CHAT_LINE),         ZANVO_MSG(UM_GAME_STARTED),      ZANVO_MSG(UM_PLAYER_LEFT),
    ZANVO_MSG(UM_LOGIN_CONNECTED),   ZANVO_MSG(UM_SERVER_CONNECTED),  ZANVO_MSG(UM_SERVER_WELCOME),
    ZANVO_MSG(UM_OPPONENT_READY),    ZANVO_MSG(UM_INVITE_CLOSE),      ZANVO_MSG(UM_GAME_RESULT),
    ZANVO_MSG(UM_ACCOUNT_ANSWER),    ZANVO_MSG(UM_LEFT_TABLE),        ZANVO_MSG(UM_CONNECTION_LOST),
    ZANVO_MSG(UM_ACCOUNT_CONNECTED), ZANVO_MSG(UM_LOGIN_FAILED),      ZANVO_MSG(UM_ACCOUNT_TIMEOUT),
    ZANVO_MSG(UM_TIMEOUT),           ZANVO_MSG(UM_OPPONENT_ARRIVED),  ZANVO_MSG(UM_TOURNAMENT_STATUS),
    ZANVO_MSG(UM_GAME_WINDOW_LOST),  ZANVO_MSG(UM_OPPONENT_HAND_UP),  ZANVO_MSG(UM_GAME_WINDOW),
    ZANVO_MSG(UM_GAME_KEEPALIVE),    ZANVO_MSG(UM_GAME_RELAUNCH),     ZANVO_MSG(UM_GAME_ATTENTION),
    ZANVO_MSG(UM_GAME_QUIT_REQUEST), ZANVO_MSG(UM_GAME_FOCUS_CHAT),
};
#undef ZANVO_MSG
}  // namespace

const char* MessageName(uint32_t message) {
  for (const auto& m : kMessages)
    if (m.value == message) return m.name;
  // Unknown numbers give nullptr, not an empty string.
  return nullptr;
}

uint32_t MessageByName(const char* name) {
  if (!name) return 0;
  for (const auto& m : kMessages)
    if (std::strcmp(m.name, name) == 0) return m.value;
  // Both a null name and an unknown name give 0.
  return 0;
}

}  // namespace zanvo
