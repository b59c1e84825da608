/*
 * Makes random login tickets and keeps them, together with per-room player counts, inside one
 * process. LocalTickets indexes tickets by key, by client address and in an expiry queue, all
 * under one mutex. Each of its public calls first drops tickets whose time has passed, and a
 * successful check pushes a ticket's expiry out by another lifetime. LocalRoomCounts is a locked
 * vector whose size is fixed at construction.
 */
#include "zanvo/server/shared_state.h"

#include <sodium.h>

#include <algorithm>

namespace zanvo::server {

std::string RandomKey(size_t length) {
  static const char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
  std::string out(length, 'A');
  // sizeof counts the terminating null, hence the minus one. randombytes_uniform picks each
  // character evenly over the 57 letters and digits.
  for (char& c : out) c = kAlphabet[randombytes_uniform(sizeof kAlphabet - 1)];
  return out;
}

// Clearing the top bit keeps the word in 0 to 2^31-1, never negative.
int32_t RandomWord() { return static_cast<int32_t>(randombytes_random() & 0x7fffffff); }

LoginTicket NewTicket(int32_t accountId, const std::string& guestName, const std::string& address,
                      std::chrono::steady_clock::time_point expires) {
  LoginTicket t;
  t.key = RandomKey(15);
  t.word = RandomWord();
  t.accountId = accountId;
  t.guestName = guestName;
  t.address = address;
  t.expires = expires;
  return t;
}

LoginTicket LocalTickets::Issue(int32_t accountId, const std::string& guestName, const std::string& address) {
  auto now = Clock::now();
  // The random work is done before the lock is taken.
  LoginTicket t = NewTicket(accountId, guestName, address, now + lifetime_);
  std::lock_guard<std::mutex> g(lock_);
  Expire(now);
  std::deque<std::string>& own = byAddress_[address];
  while (own.size() >= kTicketsPerAddress) Remove(std::string(own.front()));
  byKey_[t.key] = t;
  queue_.emplace_back(t.expires, t.key);
  byAddress_[address].push_back(t.key);
  return t;
}

std::optional<LoginTicket> LocalTickets::Check(std::string_view key, int32_t word, int32_t accountId,
                                               const std::string& address) {
  auto now = Clock::now();
  std::lock_guard<std::mutex> g(lock_);
  Expire(now);
  auto it = byKey_.find(std::string(key));
  if (it == byKey_.end()) return std::nullopt;
  LoginTicket& t = it->second;
  // Word, account and address must all match the issued ticket.
  if (t.word != word || t.accountId != accountId || t.address != address) return std::nullopt;
  // Renewal adds a later queue entry; the earlier one is skipped by Expire.
  t.expires = now + lifetime_;
  queue_.emplace_back(t.expires, t.key);
  return t;
}

bool LocalTickets::Proves(std::string_view key, int32_t accountId) {
  auto now = Clock::now();
  std::lock_guard<std::mutex> g(lock_);
  Expire(now);
  auto it = byKey_.find(std::string(key));
  // Only the key and a positive account id are checked, not the word or the address.
  if (it == byKey_.end() || accountId <= 0 || it->second.accountId != accountId) return false;
  it->second.expires = now + lifetime_;
  queue_.emplace_back(it->second.expires, it->second.key);
  return true;
}

size_t LocalTickets::size() {
  std::lock_guard<std::mutex> g(lock_);
  Expire(Clock::now());
  return byKey_.size();
}

void LocalTickets::Remove(const std::string& key) {
  auto it = byKey_.find(key);
  if (it == byKey_.end()) return;
  const LoginTicket& t = it->second;
  auto a = byAddress_.find(t.address);
  if (a != byAddress_.end()) {
    auto& keys = a->second;
    keys.erase(std::remove(keys.begin(), keys.end(), key), keys.end());
    // Empty address entries are erased so the map does not keep them.
    if (keys.empty()) byAddress_.erase(a);
  }
  byKey_.erase(it);
}

void LocalTickets::Expire(Clock::time_point now) {
  // The lifetime is constant and time only moves forward, so queue entries are in order of expiry
  // and the loop can stop at the first one still ahead. For example, a ticket issued at t=0 with
  // lifetime 10 and renewed at t=5 has entries at 10 and 15; at t=12 the first entry is popped but
  // the ticket survives.
  while (!queue_.empty() && queue_.front().first <= now) {
    auto [when, key] = std::move(queue_.front());
    queue_.pop_front();
    auto it = byKey_.find(key);
    // A renewed ticket has a later entry further back.
    if (it != byKey_.end() && it->second.expires <= now) Remove(key);
  }
}

void LocalRoomCounts::Set(size_t room, int32_t count) {
  std::lock_guard<std::mutex> g(lock_);
  // Rooms outside the size given at construction are ignored.
  if (room < counts_.size()) counts_[room] = count;
}

std::vector<int32_t> LocalRoomCounts::Snapshot() {
  std::lock_guard<std::mutex> g(lock_);
  // Returns a copy, so callers read it without holding the lock.
  return counts_;
}

}  // namespace zanvo::server
