#include "zanvo/server/shared_state.h"

#include <sodium.h>

namespace zanvo::server {

std::string RandomKey(size_t length) {
  static const char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
  std::string out(length, 'A');
  for (char& c : out) c = kAlphabet[randombytes_uniform(sizeof kAlphabet - 1)];
  return out;
}

int32_t RandomWord() { return static_cast<int32_t>(randombytes_random() & 0x7fffffff); }

LoginTicket LoginTickets::Issue(int32_t accountId, const std::string& guestName, const std::string& address) {
  LoginTicket t;
  t.key = RandomKey(15);
  t.word = RandomWord();
  t.accountId = accountId;
  t.guestName = guestName;
  t.address = address;
  t.expires = std::chrono::steady_clock::now() + lifetime_;
  std::lock_guard<std::mutex> g(lock_);
  Expire();
  byKey_[t.key] = t;
  return t;
}

std::optional<LoginTicket> LoginTickets::Check(std::string_view key, int32_t word, int32_t accountId,
                                               const std::string& address) {
  std::lock_guard<std::mutex> g(lock_);
  Expire();
  auto it = byKey_.find(key);
  if (it == byKey_.end()) return std::nullopt;
  const LoginTicket& t = it->second;
  if (t.word != word || t.accountId != accountId || t.address != address) return std::nullopt;
  return t;
}

bool LoginTickets::HasLiveLogin(int32_t accountId, const std::string& address) {
  std::lock_guard<std::mutex> g(lock_);
  Expire();
  for (const auto& [key, t] : byKey_)
    if (t.accountId == accountId && t.address == address) return true;
  return false;
}

void LoginTickets::Expire() {
  auto now = std::chrono::steady_clock::now();
  for (auto it = byKey_.begin(); it != byKey_.end();) {
    if (it->second.expires <= now) it = byKey_.erase(it);
    else ++it;
  }
}

void RoomCounts::Set(size_t room, int32_t count) {
  std::lock_guard<std::mutex> g(lock_);
  if (room < counts_.size()) counts_[room] = count;
}

std::vector<int32_t> RoomCounts::Snapshot() {
  std::lock_guard<std::mutex> g(lock_);
  return counts_;
}

}  // namespace zanvo::server
