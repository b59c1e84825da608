/*
 * Keeps a mutex-guarded list of accounts with nicknames, each account at most once and never
 * account 0: Replace loads a whole list up to a limit, Set adds, renames or removes one, and Has
 * and Entries read it.
 */
#include "zanvo/core/block_list.h"

#include <algorithm>

namespace zanvo {

void BlockList::Replace(const std::vector<Entry>& entries, size_t limit) {
  std::lock_guard<std::mutex> g(lock_);
  entries_.clear();
  for (const Entry& e : entries) {
    // The limit counts only kept entries, so with limit 2 the entries {5, 5, 7, 9} keep 5 and 7.
    if (entries_.size() >= limit) break;
    if (e.accountId == 0) continue;
    auto same = [&](const Entry& x) { return x.accountId == e.accountId; };
    if (std::none_of(entries_.begin(), entries_.end(), same)) entries_.push_back(e);
  }
}

void BlockList::Set(int32_t accountId, const std::string& nickname, bool blocked, size_t limit) {
  if (accountId == 0) return;
  std::lock_guard<std::mutex> g(lock_);
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.accountId == accountId; });
  if (!blocked) {
    if (it != entries_.end()) entries_.erase(it);
  } else if (it != entries_.end()) {
    it->nickname = nickname;
  } else if (entries_.size() < limit) {
    entries_.push_back({accountId, nickname});
  }
}

void BlockList::Clear() {
  std::lock_guard<std::mutex> g(lock_);
  entries_.clear();
}

bool BlockList::Has(int32_t accountId) const {
  if (accountId == 0) return false;
  std::lock_guard<std::mutex> g(lock_);
  return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.accountId == accountId; });
}

std::vector<BlockList::Entry> BlockList::Entries() const {
  std::lock_guard<std::mutex> g(lock_);
  return entries_;
}

}  // namespace zanvo
