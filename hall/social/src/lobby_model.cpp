/*
 * Parses a counts record, a RoomCountsHead followed by head.count int32 values, and swaps it into
 * counts_ under lock_. counts() returns a copy.
 */
#include "zanvo/social/lobby_model.h"

#include <cstdio>
#include <cstring>

#include "zanvo/core/records.h"

namespace zanvo {

bool CNetRoomLobby::storeCounts(const uint8_t* data, size_t length) {
  if (!data || length < sizeof(RoomCountsHead)) {
    std::fprintf(stderr, "lobby: counts record of %zu bytes dropped\n", length);
    return false;
  }
  RoomCountsHead head;
  std::memcpy(&head, data, sizeof head);
  size_t room = (length - sizeof head) / sizeof(int32_t);
  // A negative count, or one larger than the bytes hold, drops the whole record and keeps the old
  // counts: a count of 4 with 12 bytes after the head is dropped.
  if (head.count < 0 || static_cast<size_t>(head.count) > room) {
    std::fprintf(stderr, "lobby: counts record claims %d counts, %zu bytes arrived; dropped\n", head.count, length);
    return false;
  }
  std::vector<int32_t> fresh(static_cast<size_t>(head.count));
  if (!fresh.empty()) std::memcpy(fresh.data(), data + sizeof head, fresh.size() * sizeof(int32_t));
  std::lock_guard<std::mutex> g(lock_);
  counts_.swap(fresh);
  return true;
}

std::vector<int32_t> CNetRoomLobby::counts() const {
  std::lock_guard<std::mutex> g(lock_);
  return counts_;
}

}  // namespace zanvo
