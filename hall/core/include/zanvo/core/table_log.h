#pragma once
// The table records one end of a game-server connection sent: counted from
// the connection's start and the latest kept, so that when the connection is
// taken up again each end can send what the other lacks. ENet delivers the
// reliable records in order, so a count says exactly which ones arrived.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace zanvo {

// True for the records of a table's game as both ends count them: the game
// records relayed between the players, leaving the table, the result, and
// the table's chat. The session's own records (login, entry, room actions,
// snapshots, keep-alives, lag, held seats, room chat) are not counted.
bool IsTableRecord(const void* record, size_t length);

class TableLog {
 public:
  // The bounds of what is kept; past them the oldest records go.
  static constexpr size_t kMaxRecords = 512;
  static constexpr size_t kMaxBytes = 256 * 1024;

  struct Entry {
    std::vector<uint8_t> bytes;
    int32_t sender = 0;  // whose record it is, where the sending end relays
  };

  // Counts a sent record and keeps a copy when `keep`. A record that is not
  // kept empties the log: what is kept always ends with the last one counted.
  void Add(const void* record, size_t length, int32_t sender = 0, bool keep = true);
  // Drops what is kept; the count goes on.
  void Forget();
  void Reset() { *this = TableLog(); }

  uint32_t Count() const { return count_; }
  // The count of the first record still kept (Count() when none is).
  uint32_t KeptFrom() const { return count_ - static_cast<uint32_t>(kept_.size()); }
  // Copies of the records after the first `have` of them; nothing when
  // `have` is more than were sent or some of them are no longer kept.
  std::optional<std::vector<Entry>> After(uint32_t have) const;

 private:
  std::deque<Entry> kept_;
  size_t bytes_ = 0;
  uint32_t count_ = 0;
};

}  // namespace zanvo
