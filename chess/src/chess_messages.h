#pragma once
// Ids of the chess messages between the two players' modules, which the
// hall and the server carry unchanged (payload from offset 32).
#include <cstdint>

namespace zanvo::chess {

enum : uint32_t {
  kMsgMove = 4501,
  kMsgTakeBack = 4502,
  kMsgTimeOut = 4503,
  kMsgDraw = 4504,
  kMsgResend = 4505,
  kMsgRestart = 4506,
  kMsgHallAck = 4500,  // sent by the hall; nothing to do
};

}  // namespace zanvo::chess
