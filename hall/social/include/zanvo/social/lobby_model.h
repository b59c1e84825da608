#pragma once
// CNetRoomLobby: the state of the lobby connection's current job (profile
// change or player counts) and the player counts of the last reply.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace zanvo {

enum : int32_t {
  LOBBY_MODE_NONE = 0,
  LOBBY_MODE_PROFILE = 1,
  LOBBY_MODE_COUNTS = 2,
};

class CNetRoomLobby {
 public:
  void setMode(int32_t mode) { mode_.store(mode); }
  int32_t mode() const { return mode_.load(); }

  // Replaces the counts by those of a received ROOM_COUNTS. The record is
  // dropped (false, counts unchanged) when it is shorter than its head, its
  // count is negative, or its length does not hold that many counts.
  bool storeCounts(const uint8_t* data, size_t length);
  // A copy taken under the lock: the reader never sees a half-written list.
  std::vector<int32_t> counts() const;

 private:
  std::atomic<int32_t> mode_{LOBBY_MODE_NONE};
  mutable std::mutex lock_;
  std::vector<int32_t> counts_;
};

}  // namespace zanvo
