/*
 * Decides which records belong in a table's replay log, and keeps a bounded, contiguous tail of
 * them. Add counts every record it sees, so count_ numbers the record stream. Forget empties the
 * tail but leaves the count. After hands back the kept records that follow a caller's count, or
 * nothing when that count is ahead of the stream or older than the kept tail.
 */
#include "zanvo/core/table_log.h"

#include <cstring>

#include "zanvo/core/lag_records.h"
#include "zanvo/core/records.h"
#include "zanvo/core/seat_hold_records.h"

namespace zanvo {

// The id is copied out of the first four bytes with memcpy, so the record needs no alignment. Null
// or shorter-than-header input is never a table record.
bool IsTableRecord(const void* record, size_t length) {
  if (!record || length < sizeof(NetHeader)) return false;
  uint32_t id;
  std::memcpy(&id, record, sizeof id);
  switch (id) {
    case ROOM_CHAT: {
      // Room lines are the session's: a busy room must not fill the log.
      if (length < sizeof(RoomChat)) return false;
      uint8_t scope;
      std::memcpy(&scope, static_cast<const uint8_t*>(record) + offsetof(RoomChat, scope), sizeof scope);
      // A scope of zero marks a room line, which stays out of the log; any other scope is logged.
      return scope != 0;
    }
    case ROOM_COUNTS_REQUEST:
    case ROOM_COUNTS:
    case ROOM_LOGIN:
    case ROOM_ENTER_SERVER:
    case ROOM_LOGIN_OK:
    case ROOM_WELCOME:
    case ROOM_NOTICE:
    case ROOM_ACTION:
    case ROOM_PLAYER_JOINED:
    case ROOM_SNAPSHOT:
    case ROOM_GAME_START:
    case ROOM_CREATE_ACCOUNT:
    case ROOM_REFUSED:
    case ROOM_QUIT:
    case ROOM_ACCOUNT_ANSWER:
    case ROOM_KEEPALIVE:
    case ROOM_IN_PHASE:
    case ROOM_PROFILE_CHANGE:
    case ROOM_TABLE_STATE:
    case ROOM_IGNORED:
    case ROOM_LAG:
    case ROOM_SEAT_HOLD:
    case ROOM_RESUME:
      return false;
    default:
      return true;  // ROOM_LEAVE_TABLE, ROOM_GAME_RESULT and the games' own records
  }
}

void TableLog::Add(const void* record, size_t length, int32_t sender, bool keep) {
  ++count_;
  // A skipped or oversized record still advances count_ but clears the tail, so kept_ always ends
  // at the newest count with no gap inside it.
  if (!keep || length > kMaxBytes) return Forget();
  const auto* p = static_cast<const uint8_t*>(record);
  kept_.push_back(Entry{std::vector<uint8_t>(p, p + length), sender});
  bytes_ += length;
  // Oldest entries go first. The record just added already passed the length ≤ kMaxBytes check, so
  // the byte limit alone never removes it.
  while (kept_.size() > kMaxRecords || bytes_ > kMaxBytes) {
    bytes_ -= kept_.front().bytes.size();
    kept_.pop_front();
  }
}

void TableLog::Forget() {
  kept_.clear();
  bytes_ = 0;
}

std::optional<std::vector<TableLog::Entry>> TableLog::After(uint32_t have) const {
  // Counts run far below the wrap of 32 bits: a game would need years.
  if (have > count_ || have < KeptFrom()) return std::nullopt;
  // have == count_ yields an empty vector: the caller is already up to date.
  return std::vector<Entry>(kept_.begin() + (have - KeptFrom()), kept_.end());
}

}  // namespace zanvo
