#include "zanvo/server/account_store.h"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "postgres_store.h"
#include "sqlite_store.h"
#include "zanvo/core/records.h"

namespace zanvo::server {

namespace {

// Characters the account dialog refuses in user names, refused here too so
// that no other client can create names the hall could not type.
constexpr std::string_view kUserSpecials = "'&<>?%,;:`!#$*|\\/+-=\"";
constexpr std::string_view kNickSpecials = "?%='<>";

bool Printable(std::string_view s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7f) return false;
  return true;
}

}  // namespace

bool ValidUserName(std::string_view user) {
  if (user.empty() || user.size() > 15 || user == "G" || !Printable(user)) return false;
  for (char c : user)
    if (c == ' ' || kUserSpecials.find(c) != std::string_view::npos) return false;
  return true;
}

bool ValidPassword(std::string_view password) { return !password.empty() && password.size() <= 15 && Printable(password); }

std::string PrintableOnly(std::string_view text, bool keepLines) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    bool line = c == '\n' || c == '\r' || c == '\t';
    if ((static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) || (keepLines && line)) out += c;
  }
  return out;
}

bool ValidNickname(std::string_view nickname) {
  if (nickname.empty() || nickname.size() > 15 || !Printable(nickname)) return false;
  // The hall reads this nickname at login as "the account is suspended" and
  // marks the machine: no player may choose it.
  if (nickname.size() == std::strlen(kSuspendedNickname) &&
      std::equal(nickname.begin(), nickname.end(), kSuspendedNickname,
                 [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; }))
    return false;
  for (char c : nickname)
    if (kNickSpecials.find(c) != std::string_view::npos) return false;
  return true;
}

namespace {
std::string AccountKey(std::string_view user) {
  std::string k = "u:";
  for (char c : user) k += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);  // names ignore case
  return k;
}
}  // namespace

bool LoginBackoff::Allowed(std::string_view user, const std::string& address, Clock::time_point now) {
  std::lock_guard<std::mutex> g(lock_);
  for (const std::string& key : {AccountKey(user), "a:" + address}) {
    auto it = entries_.find(key);
    if (it != entries_.end() && it->second.until > now) return false;
  }
  return true;
}

void LoginBackoff::Note(const std::string& key, int free, Clock::time_point now) {
  Entry& e = entries_[key];
  ++e.failures;
  if (e.failures <= free) return;
  int doublings = std::min(e.failures - free - 1, 9);
  e.until = now + std::min<std::chrono::seconds>(std::chrono::seconds(1 << doublings), kLongestWait);
}

void LoginBackoff::Failed(std::string_view user, const std::string& address, Clock::time_point now) {
  std::lock_guard<std::mutex> g(lock_);
  if (entries_.size() > 100000) {
    // Forget the tries that no longer hold anyone back.
    for (auto it = entries_.begin(); it != entries_.end();)
      it = it->second.until <= now ? entries_.erase(it) : std::next(it);
  }
  Note(AccountKey(user), kFreeAccountFailures, now);
  Note("a:" + address, kFreeAddressFailures, now);
}

void LoginBackoff::Succeeded(std::string_view user) {
  std::lock_guard<std::mutex> g(lock_);
  entries_.erase(AccountKey(user));
}

bool AccountStore::IsPostgresUrl(std::string_view database) {
  return database.rfind("postgresql://", 0) == 0 || database.rfind("postgres://", 0) == 0;
}

std::unique_ptr<AccountStore> AccountStore::Open(const std::filesystem::path& database, PwhashLevel level,
                                                 std::string& error) {
  std::unique_ptr<AccountStore> s;
  if (IsPostgresUrl(database.native()))
    s = PostgresAccountStore::Open(database.native(), error);
  else
    s = SqliteAccountStore::Open(database, error);
  if (!s || !s->InitHashing(level, error)) return nullptr;
  return s;
}

bool AccountStore::InitHashing(PwhashLevel level, std::string& error) {
  if (sodium_init() < 0) {
    error = "libsodium could not start";
    return false;
  }
  switch (level) {
    case PwhashLevel::Interactive:
      opsLimit_ = crypto_pwhash_OPSLIMIT_INTERACTIVE;
      memLimit_ = crypto_pwhash_MEMLIMIT_INTERACTIVE;
      break;
    case PwhashLevel::Moderate:
      opsLimit_ = crypto_pwhash_OPSLIMIT_MODERATE;
      memLimit_ = crypto_pwhash_MEMLIMIT_MODERATE;
      break;
    case PwhashLevel::Sensitive:
      opsLimit_ = crypto_pwhash_OPSLIMIT_SENSITIVE;
      memLimit_ = crypto_pwhash_MEMLIMIT_SENSITIVE;
      break;
  }
  dummyHash_ = Hash("not a real password");
  if (dummyHash_.empty()) {
    error = "password hashing failed (out of memory?)";
    return false;
  }
  return true;
}

std::string AccountStore::Hash(std::string_view password) {
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, password.data(), password.size(), opsLimit_, memLimit_) != 0) return {};
  return out;
}

CreateResult AccountStore::Create(std::string_view user, std::string_view password, std::string_view nickname,
                                  int32_t icon, int32_t country, bool vip, int32_t* newId) {
  if (!ValidUserName(user) || !ValidPassword(password) || !ValidNickname(nickname)) return CreateResult::Invalid;
  if (FindByUser(user)) return CreateResult::NameTaken;  // spares the hashing
  std::string hash = Hash(password);
  if (hash.empty()) return CreateResult::Failed;
  return Insert(user, hash, nickname, icon, country, vip, newId);
}

std::optional<Account> AccountStore::Authenticate(std::string_view user, std::string_view password) {
  std::optional<std::pair<Account, std::string>> found = LoginRecord(user);
  // An unknown user costs the same verification as a known one.
  const std::string& against = found ? found->second : dummyHash_;
  bool ok = crypto_pwhash_str_verify(against.c_str(), password.data(), password.size()) == 0;
  if (!found || !ok) return std::nullopt;
  return std::move(found->first);
}

bool AccountStore::ApplyResult(int32_t accountId, int32_t gameId, float delta, uint8_t outcome, GameStats* after) {
  std::vector<GameStats> stats;
  if (!ApplyResults(gameId, {ResultEntry{accountId, delta, outcome}}, &stats)) return false;
  if (after) *after = stats[0];
  return true;
}

}  // namespace zanvo::server
