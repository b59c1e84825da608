#include "zanvo/server/account_store.h"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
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

bool ValidNewPassword(std::string_view password) {
  return ValidPassword(password) && password.size() >= kNewPasswordMin;
}

std::string PrintableOnly(std::string_view text, bool keepLines) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    bool line = c == '\n' || c == '\r' || c == '\t';
    if ((static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) || (keepLines && line)) out += c;
  }
  return out;
}

namespace {

// One code point of UTF-8 at `at` (advanced past it); false for a sequence
// that is not valid UTF-8 (overlong, a surrogate, past U+10FFFF), with `at`
// past its first byte.
bool NextCodePoint(std::string_view s, size_t& at, char32_t& cp) {
  auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char c = b(at);
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (n == 0 || at + n > s.size()) return ++at, false;
  cp = n == 1 ? c : n == 2 ? (c & 0x1f) : n == 3 ? (c & 0x0f) : (c & 0x07);
  for (size_t i = 1; i < n; ++i) {
    if ((b(at + i) & 0xc0) != 0x80) return ++at, false;
    cp = (cp << 6) | (b(at + i) & 0x3f);
  }
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[n] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return ++at, false;
  at += n;
  return true;
}

void PutUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xc0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xe0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  }
}

// What a code point is to a nickname.
enum class Kind { Plain, Blank, Invisible, Refused };

Kind KindOf(char32_t c) {
  if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) return Kind::Refused;  // controls
  // Blanks other than the space.
  if (c == 0xa0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f ||
      c == 0x205f || c == 0x2800 || c == 0x3000)
    return Kind::Blank;
  // Shown as nothing, or changing how the text around them is shown:
  // soft hyphen, joiners, direction marks and overrides, fillers,
  // variation selectors, the byte order mark, tags.
  if (c == 0xad || c == 0x34f || c == 0x61c || c == 0x115f || c == 0x1160 || c == 0x17b4 || c == 0x17b5 ||
      (c >= 0x180b && c <= 0x180f) || (c >= 0x200b && c <= 0x200f) || (c >= 0x202a && c <= 0x202e) ||
      (c >= 0x2060 && c <= 0x206f) || c == 0x3164 || (c >= 0xfe00 && c <= 0xfe0f) || c == 0xfeff || c == 0xffa0 ||
      (c >= 0xfff0 && c <= 0xfffb) || (c >= 0x1bca0 && c <= 0x1bca3) || (c >= 0x1d173 && c <= 0x1d17a) ||
      (c >= 0xe0000 && c <= 0xe0fff))
    return Kind::Invisible;
  // Combining marks draw on the letter before them: "e" and a mark look
  // like a letter of its own.
  if ((c >= 0x300 && c <= 0x36f) || (c >= 0x483 && c <= 0x489) || (c >= 0x591 && c <= 0x5c7) ||
      (c >= 0x610 && c <= 0x61a) || (c >= 0x64b && c <= 0x65f) || (c >= 0x1ab0 && c <= 0x1aff) ||
      (c >= 0x1dc0 && c <= 0x1dff) || (c >= 0x20d0 && c <= 0x20ff) || (c >= 0xfe20 && c <= 0xfe2f))
    return Kind::Invisible;
  // Private use and noncharacters: nobody else's font shows them the same.
  if ((c >= 0xe000 && c <= 0xf8ff) || c >= 0xf0000 || (c >= 0xfdd0 && c <= 0xfdef) || (c & 0xfffe) == 0xfffe)
    return Kind::Refused;
  return Kind::Plain;
}

char32_t LowerCase(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c >= 0xc0 && c <= 0xde && c != 0xd7) return c + 32;
  if (c >= 0xff21 && c <= 0xff3a) return c - 0xff21 + 'a';  // full-width letters
  if (c >= 0xff41 && c <= 0xff5a) return c - 0xff41 + 'a';
  if (c >= 0xff10 && c <= 0xff19) return c - 0xff10 + '0';
  if (c >= 0x100 && c <= 0x17f) {  // Latin Extended-A: mostly pairs
    if (c == 0x178) return 0xff;
    bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17e);
    if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17f) return c;
    return (c % 2 == (oddUpper ? 1u : 0u)) ? c + 1 : c;
  }
  if (c >= 0x391 && c <= 0x3a9 && c != 0x3a2) return c + 32;  // Greek
  if (c == 0x386) return 0x3ac;
  if (c >= 0x388 && c <= 0x38a) return c + 37;
  if (c == 0x38c) return 0x3cc;
  if (c == 0x38e || c == 0x38f) return c + 63;
  if (c == 0x3c2) return 0x3c3;  // final sigma
  if (c >= 0x410 && c <= 0x42f) return c + 32;  // Cyrillic
  if (c >= 0x400 && c <= 0x40f) return c + 80;
  if (c == 0x4c0) return 0x4cf;
  if ((c >= 0x460 && c <= 0x481) || (c >= 0x48a && c <= 0x4bf) || (c >= 0x4d0 && c <= 0x52f))
    return c % 2 == 0 ? c + 1 : c;
  if (c >= 0x4c1 && c <= 0x4ce) return c % 2 == 1 ? c + 1 : c;
  return c;
}

// Letters of other scripts that look like a Latin letter (in lower case,
// or whose capital looks like the Latin capital), and the digits and signs
// that pass for letters: each counts as that letter. i, l, 1 and | are one
// letter (a capital I is an l in most fonts), 0 is o.
struct LookAlike {
  char32_t from;
  char to;
};
constexpr LookAlike kLookAlikes[] = {
    {'0', 'o'}, {'1', 'l'}, {'i', 'l'}, {'|', 'l'}, {0x131, 'l'}, {0x1c0, 'l'},
    // Greek
    {0x3b1, 'a'}, {0x3b2, 'b'}, {0x3b5, 'e'}, {0x3b6, 'z'}, {0x3b7, 'h'}, {0x3b9, 'l'}, {0x3ba, 'k'},
    {0x3bc, 'm'}, {0x3bd, 'n'}, {0x3bf, 'o'}, {0x3c1, 'p'}, {0x3c4, 't'}, {0x3c5, 'y'}, {0x3c7, 'x'},
    {0x3f2, 'c'}, {0x3f3, 'j'},
    // Cyrillic
    {0x430, 'a'}, {0x432, 'b'}, {0x435, 'e'}, {0x43a, 'k'}, {0x43c, 'm'}, {0x43d, 'h'}, {0x43e, 'o'},
    {0x440, 'p'}, {0x441, 'c'}, {0x442, 't'}, {0x443, 'y'}, {0x445, 'x'}, {0x455, 's'}, {0x456, 'l'},
    {0x458, 'j'}, {0x4af, 'y'}, {0x4bb, 'h'}, {0x4cf, 'l'}, {0x501, 'd'}, {0x51b, 'q'}, {0x51d, 'w'},
};

}  // namespace

std::string TrimNickname(std::string_view nickname) {
  size_t a = nickname.find_first_not_of(' ');
  if (a == std::string_view::npos) return {};
  size_t b = nickname.find_last_not_of(' ');
  return std::string(nickname.substr(a, b - a + 1));
}

std::string NicknameKey(std::string_view nickname) {
  std::string key;
  bool blank = false;
  for (size_t at = 0; at < nickname.size();) {
    char32_t c = 0;
    size_t from = at;
    if (!NextCodePoint(nickname, at, c)) {
      // An older row's byte that is no UTF-8: kept, as text the databases take.
      char hex[8];
      std::snprintf(hex, sizeof hex, "\xef\xbf\xbd%02x", static_cast<unsigned char>(nickname[from]));
      key += hex;
      blank = false;
      continue;
    }
    Kind k = KindOf(c);
    if (k == Kind::Invisible) continue;
    if (k == Kind::Blank || c == ' ') {
      blank = !key.empty();
      continue;
    }
    if (blank) key += ' ';
    blank = false;
    c = LowerCase(c);
    for (const LookAlike& l : kLookAlikes)
      if (l.from == c) {
        c = static_cast<char32_t>(l.to);
        break;
      }
    PutUtf8(key, c);
  }
  // Letter pairs that pass for one letter.
  for (auto [pair, one] : {std::pair<const char*, const char*>{"rn", "m"}, {"vv", "w"}})
    for (size_t at; (at = key.find(pair)) != std::string::npos;) key.replace(at, 2, one);
  return key;
}

bool ValidNickname(std::string_view nickname) {
  if (nickname.empty() || nickname.size() > 15 || TrimNickname(nickname) != nickname) return false;
  for (size_t at = 0; at < nickname.size();) {
    char32_t c = 0;
    if (!NextCodePoint(nickname, at, c) || KindOf(c) != Kind::Plain) return false;
    if (c < 0x80 && kNickSpecials.find(static_cast<char>(c)) != std::string_view::npos) return false;
  }
  std::string key = NicknameKey(nickname);
  // The hall reads the suspension marker at login as "the account is
  // suspended" and marks the machine; the guest names are the server's.
  static const std::string suspended = NicknameKey(kSuspendedNickname), guest = NicknameKey(kGuestPrefix);
  return key != suspended && key.rfind(guest, 0) != 0;
}

namespace {
std::string Lower(std::string_view user) {
  std::string k;
  for (char c : user) k += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);  // names ignore case
  return k;
}
}  // namespace

LoginBackoff::Entry* LoginBackoff::Current(const std::string& key, Clock::time_point now) {
  auto it = entries_.find(key);
  if (it == entries_.end()) return nullptr;
  if (now - it->second.last > kMemory && it->second.until <= now) it->second = Entry{};
  return &it->second;
}

bool LoginBackoff::Allowed(std::string_view user, const std::string& address, Clock::time_point now) {
  std::lock_guard<std::mutex> g(lock_);
  const std::string account = Lower(user);
  Entry* pair = Current("p:" + account + "\n" + address, now);
  Entry* from = Current("a:" + address, now);
  Entry* ceiling = Current("u:" + account, now);
  if ((pair && pair->until > now) || (from && from->until > now)) return false;
  // Past the ceiling the account is being guessed from many addresses: an
  // address that failed for it waits, one that never did (the owner) not.
  return !(ceiling && ceiling->failures >= kAccountCeiling && pair && pair->failures > 0);
}

void LoginBackoff::Note(const std::string& key, int free, Clock::time_point now) {
  Current(key, now);  // an old entry starts over
  Entry& e = entries_[key];
  ++e.failures;
  e.last = now;
  if (e.failures <= free) return;
  int doublings = std::min(e.failures - free - 1, 9);
  e.until = now + std::min<std::chrono::seconds>(std::chrono::seconds(1 << doublings), kLongestWait);
}

void LoginBackoff::Failed(std::string_view user, const std::string& address, Clock::time_point now) {
  std::lock_guard<std::mutex> g(lock_);
  if (entries_.size() > 100000) {
    // Forget the tries that no longer hold anyone back.
    for (auto it = entries_.begin(); it != entries_.end();)
      it = it->second.until <= now && now - it->second.last > kMemory ? entries_.erase(it) : std::next(it);
  }
  const std::string account = Lower(user);
  Note("p:" + account + "\n" + address, kFreePairFailures, now);
  Note("a:" + address, kFreeAddressFailures, now);
  // The ceiling only counts; it never makes anyone wait by itself.
  Note("u:" + account, INT32_MAX, now);
}

void LoginBackoff::Succeeded(std::string_view user, const std::string& address) {
  std::lock_guard<std::mutex> g(lock_);
  const std::string account = Lower(user);
  entries_.erase("p:" + account + "\n" + address);
  entries_.erase("u:" + account);
}

bool AddressQuota::Take(const std::string& address, Clock::time_point now) {
  if (uses_.size() > 100000) {
    for (auto it = uses_.begin(); it != uses_.end();)
      it = it->second.empty() || now - it->second.back() > window_ ? uses_.erase(it) : std::next(it);
  }
  std::deque<Clock::time_point>& used = uses_[address];
  while (!used.empty() && now - used.front() >= window_) used.pop_front();
  if (static_cast<int>(used.size()) >= limit_) return false;
  used.push_back(now);
  return true;
}

void AddressQuota::GiveBack(const std::string& address) {
  auto it = uses_.find(address);
  if (it != uses_.end() && !it->second.empty()) it->second.pop_back();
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
  const std::string nick = TrimNickname(nickname);
  if (!ValidUserName(user) || !ValidPassword(password) || !ValidNickname(nick)) return CreateResult::Invalid;
  if (FindByUser(user)) return CreateResult::NameTaken;  // spares the hashing
  std::string hash = Hash(password);
  if (hash.empty()) return CreateResult::Failed;
  return Insert(user, hash, nick, NicknameKey(nick), icon, country, vip, newId);
}

bool AccountStore::UpdateProfile(int32_t accountId, std::string_view nickname, int32_t icon, int32_t country) {
  std::string nick = TrimNickname(nickname);
  std::optional<Account> a = Get(accountId);
  if (!a) return false;
  // His own nickname as it is stays his, even when today's rules refuse it.
  if (nick != a->nickname && nickname != a->nickname && !ValidNickname(nick)) return false;
  if (nickname == a->nickname) nick = a->nickname;
  return StoreProfile(accountId, nick, NicknameKey(nick), icon, country);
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
