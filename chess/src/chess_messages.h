#pragma once
// Ids of the chess messages between the two players' modules, which the
// hall and the server carry unchanged (payload from offset 32).
#include <cstddef>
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

// Each message's length as the modules write it.
inline constexpr size_t kMoveBytes = 92;
inline constexpr size_t kTakeBackBytes = 48;
inline constexpr size_t kTimeOutBytes = 48;
inline constexpr size_t kDrawBytes = 40;
inline constexpr size_t kResendBytes = 464;
inline constexpr size_t kRestartBytes = 36;

// The length of a message the players' modules exchange; 0 for any other id.
constexpr size_t MessageBytes(uint32_t id) {
  switch (id) {
    case kMsgMove: return kMoveBytes;
    case kMsgTakeBack: return kTakeBackBytes;
    case kMsgTimeOut: return kTimeOutBytes;
    case kMsgDraw: return kDrawBytes;
    case kMsgResend: return kResendBytes;
    case kMsgRestart: return kRestartBytes;
    default: return 0;
  }
}

}  // namespace zanvo::chess
