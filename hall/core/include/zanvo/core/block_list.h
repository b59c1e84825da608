#pragma once
// The accounts the player blocked, as the chat server last sent them. The
// chat model hides their private messages and friend requests, the room
// model their room chat lines and invitations; the forms list them.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace zanvo {

class BlockList {
 public:
  struct Entry {
    int32_t accountId = 0;
    std::string nickname;
  };

  // The whole list (at login); entries beyond `limit` and for account 0 are dropped.
  void Replace(const std::vector<Entry>& entries, size_t limit);
  // One change the server confirmed.
  void Set(int32_t accountId, const std::string& nickname, bool blocked, size_t limit);
  void Clear();

  // False for account 0: guests are never on a block list.
  bool Has(int32_t accountId) const;
  std::vector<Entry> Entries() const;

 private:
  mutable std::mutex lock_;
  std::vector<Entry> entries_;
};

}  // namespace zanvo
