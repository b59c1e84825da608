#pragma once
// The account store's interface, the field rules and the login back-off.
// Passwords are kept as libsodium crypto_pwhash_str strings.
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "zanvo/server/config.h"

namespace zanvo::server {

struct Account {
  int32_t id = 0;
  std::string user;
  std::string nickname;
  int32_t icon = 0;
  int32_t country = 0;
  bool vip = false;
  bool suspended = false;
};

struct GameStats {
  float rating = 1500.0f;
  int32_t wins = 0;
  int32_t losses = 0;
  int32_t draws = 0;
};

// NicknameTaken: another account has a nickname with the same key
// (NicknameKey: letter case and look-alike letters fold together).
enum class CreateResult { Created, NameTaken, NicknameTaken, Invalid, Failed };

// One player's part of a game result.
struct ResultEntry {
  int32_t accountId = 0;
  float delta = 0.0f;
  uint8_t outcome = 0;  // OUTCOME_*
};

// The rules a user name, password and nickname must meet; they keep every
// value inside the fixed text fields of the records that carry it later.
bool ValidUserName(std::string_view user);
bool ValidPassword(std::string_view password);
// A password someone chooses now (a new account, the operator's too): the
// field rules and at least kNewPasswordMin characters. Older accounts keep
// the passwords they have.
bool ValidNewPassword(std::string_view password);
// A nickname is UTF-8 text without control, format, combining or invisible
// characters and without blanks other than the plain space, taken without
// its leading and trailing blanks (TrimNickname). Its key (NicknameKey)
// folds letter case and look-alike letters, so no two accounts can show
// names that look alike; a nickname whose key begins as the server's guest
// names do ("Guest") or is the suspension marker is reserved.
constexpr const char* kGuestPrefix = "Guest";
std::string TrimNickname(std::string_view nickname);
bool ValidNickname(std::string_view nickname);
// Defined for any bytes (an older row's nickname too): letters are folded
// to lower case, the look-alikes of the table in account_store.cpp to one
// Latin letter, invisible characters dropped and runs of blanks made one.
std::string NicknameKey(std::string_view nickname);
// The text without its control characters (below 0x20 and 0x7f); with
// `keepLines`, tabs and line breaks stay (private messages span lines).
std::string PrintableOnly(std::string_view text, bool keepLines = false);

// Failed password checks slow further tries down. The waits are kept per
// account and address together, so that wrong passwords from one address
// never lock the owner out from another; per address alone (an address may
// hide many players, so it gets more free tries); and per account, a
// ceiling against guessing spread over many addresses: past it, only an
// address that has not failed for the account gets its check. A success
// clears the account's ceiling and its address's count. Thread-safe.
class LoginBackoff {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kFreePairFailures = 3;
  static constexpr int kFreeAddressFailures = 20;
  static constexpr int kAccountCeiling = 30;
  static constexpr std::chrono::seconds kLongestWait{300};
  // Failures older than this are forgotten (the ceiling's window too).
  static constexpr std::chrono::seconds kMemory{900};

  // True when a password check for `user` from `address` may run now.
  bool Allowed(std::string_view user, const std::string& address, Clock::time_point now = Clock::now());
  void Failed(std::string_view user, const std::string& address, Clock::time_point now = Clock::now());
  void Succeeded(std::string_view user, const std::string& address);

 private:
  struct Entry {
    int failures = 0;
    Clock::time_point last{};
    Clock::time_point until{};
  };
  // The entry of `key` as of `now` (a forgotten one as if new); null when none.
  Entry* Current(const std::string& key, Clock::time_point now);
  void Note(const std::string& key, int free, Clock::time_point now);
  std::mutex lock_;
  std::unordered_map<std::string, Entry> entries_;
};

// How many times an address may do something within a sliding window (new
// accounts, guest logins). One thread only: the loop that counts.
class AddressQuota {
 public:
  using Clock = std::chrono::steady_clock;
  AddressQuota(int limit, std::chrono::seconds window) : limit_(limit), window_(window) {}
  // Counts one use and returns true, or returns false when the address has
  // used up its quota.
  bool Take(const std::string& address, Clock::time_point now = Clock::now());
  // Gives back one use taken before (the thing it was for did not happen).
  void GiveBack(const std::string& address);

 private:
  int limit_;
  std::chrono::seconds window_;
  std::unordered_map<std::string, std::deque<Clock::time_point>> uses_;
};

// The accounts, per-game statistics and friend lists, behind one interface
// with two implementations: an SQLite file (the embedded default) and a
// PostgreSQL database shared by several server processes. Open() chooses by
// the `database` setting. Every method is safe to call from any thread; the
// slow password hashing runs here, outside any database lock, and only the
// stored hash ever reaches the database.
class AccountStore {
 public:
  // A `database` beginning with postgresql:// (or postgres://) is a
  // PostgreSQL connection URL; anything else is the path of an SQLite file.
  // Null with a message in `error` when the store cannot be opened or its
  // schema cannot be created or brought up to date.
  static std::unique_ptr<AccountStore> Open(const std::filesystem::path& database, PwhashLevel level,
                                            std::string& error);
  static bool IsPostgresUrl(std::string_view database);
  virtual ~AccountStore() = default;
  AccountStore(const AccountStore&) = delete;
  AccountStore& operator=(const AccountStore&) = delete;

  CreateResult Create(std::string_view user, std::string_view password, std::string_view nickname, int32_t icon,
                      int32_t country, bool vip, int32_t* newId = nullptr);
  // The account when the password matches; nullopt otherwise (also for an
  // unknown user, after the same amount of work).
  std::optional<Account> Authenticate(std::string_view user, std::string_view password);
  virtual std::optional<Account> Get(int32_t id) = 0;
  virtual std::optional<Account> FindByUser(std::string_view user) = 0;

  virtual GameStats Stats(int32_t accountId, int32_t gameId) = 0;
  // Adds the rating change and counts the outcome (OUTCOME_*).
  bool ApplyResult(int32_t accountId, int32_t gameId, float delta, uint8_t outcome, GameStats* after = nullptr);
  // A whole table's result in one transaction: every entry or none. `after`
  // receives the new statistics in entry order.
  virtual bool ApplyResults(int32_t gameId, const std::vector<ResultEntry>& entries,
                            std::vector<GameStats>* after = nullptr) = 0;
  // False when the nickname is not valid or another account has one of the
  // same key; the profile is then unchanged. The nickname is trimmed first;
  // an account that keeps its nickname keeps it whatever the rules say now.
  bool UpdateProfile(int32_t accountId, std::string_view nickname, int32_t icon, int32_t country);
  virtual bool SetSuspended(std::string_view user, bool suspended) = 0;
  virtual bool SetPremium(std::string_view user, bool premium) = 0;

  // Friend lists are one-way: `owner` keeps `other` in his list.
  virtual std::vector<int32_t> Friends(int32_t owner) = 0;
  virtual std::vector<int32_t> ListedBy(int32_t other) = 0;  // owners whose list holds `other`
  LoginBackoff& backoff() { return backoff_; }
  virtual bool IsFriend(int32_t owner, int32_t other) = 0;
  virtual bool AddFriend(int32_t owner, int32_t other) = 0;
  virtual bool RemoveFriend(int32_t owner, int32_t other) = 0;

  // Block lists: `owner` hears nothing private from `other`. Block is false
  // for oneself, an unknown account or a full list (kMaxBlocks); blocking
  // someone already blocked counts as done. The bound is kept by the insert
  // itself, so two servers blocking for one account cannot pass it.
  virtual std::vector<int32_t> Blocked(int32_t owner) = 0;
  virtual bool IsBlocked(int32_t owner, int32_t other) = 0;
  virtual bool Block(int32_t owner, int32_t other) = 0;
  virtual bool Unblock(int32_t owner, int32_t other) = 0;

 protected:
  AccountStore() = default;
  // Sets the hashing cost and makes the hash an unknown user is checked
  // against; false with a message when libsodium cannot.
  bool InitHashing(PwhashLevel level, std::string& error);
  // Stores a new account with its password hash; the fields are valid.
  // NicknameTaken when another account has a nickname of the same key,
  // decided atomically with the insert. `nickname` is trimmed and valid.
  virtual CreateResult Insert(std::string_view user, const std::string& hash, std::string_view nickname,
                              const std::string& key, int32_t icon, int32_t country, bool vip,
                              int32_t* newId) = 0;
  // Stores the profile; the nickname is trimmed, valid (or the stored one)
  // and `key` is its key.
  virtual bool StoreProfile(int32_t accountId, const std::string& nickname, const std::string& key, int32_t icon,
                            int32_t country) = 0;
  // The account of `user` with its stored password hash.
  virtual std::optional<std::pair<Account, std::string>> LoginRecord(std::string_view user) = 0;

 private:
  std::string Hash(std::string_view password);

  LoginBackoff backoff_;
  unsigned long long opsLimit_ = 0;
  size_t memLimit_ = 0;
  std::string dummyHash_;
};

}  // namespace zanvo::server
