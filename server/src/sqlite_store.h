#pragma once
// The account store in one SQLite file (WAL mode, prepared statements only):
// the embedded default of a single server process.
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "zanvo/server/account_store.h"

namespace zanvo::server {

class SqliteAccountStore : public AccountStore {
 public:
  // Opens or creates the file and its tables; null with a message otherwise.
  static std::unique_ptr<SqliteAccountStore> Open(const std::filesystem::path& file, std::string& error);
  ~SqliteAccountStore() override;

  std::optional<Account> Get(int32_t id) override;
  std::optional<Account> FindByUser(std::string_view user) override;
  GameStats Stats(int32_t accountId, int32_t gameId) override;
  bool ApplyResults(int32_t gameId, const std::vector<ResultEntry>& entries, std::vector<GameStats>* after) override;
  bool SetSuspended(std::string_view user, bool suspended) override;
  bool SetPremium(std::string_view user, bool premium) override;
  std::vector<int32_t> Friends(int32_t owner) override;
  std::vector<int32_t> ListedBy(int32_t other) override;
  bool IsFriend(int32_t owner, int32_t other) override;
  bool AddFriend(int32_t owner, int32_t other) override;
  bool RemoveFriend(int32_t owner, int32_t other) override;
  std::vector<int32_t> Blocked(int32_t owner) override;
  bool IsBlocked(int32_t owner, int32_t other) override;
  bool Block(int32_t owner, int32_t other) override;
  bool Unblock(int32_t owner, int32_t other) override;

 protected:
  CreateResult Insert(std::string_view user, const std::string& hash, std::string_view nickname,
                      const std::string& key, int32_t icon, int32_t country, bool vip, int32_t* newId) override;
  bool StoreProfile(int32_t accountId, const std::string& nickname, const std::string& key, int32_t icon,
                    int32_t country) override;
  std::optional<std::pair<Account, std::string>> LoginRecord(std::string_view user) override;

 private:
  SqliteAccountStore() = default;
  bool Prepare(std::string& error);
  std::optional<Account> ReadAccount(sqlite3_stmt* st);
  bool UpsertStats(int32_t accountId, int32_t gameId, float delta, uint8_t outcome, GameStats* after);
  // Under lock_: true when an account other than `except` has the nickname key.
  bool NicknameUsedLocked(const std::string& key, int32_t except);
  // Gives every row of an older file its nickname key.
  bool KeyNicknames(std::string& error);

  // Writes go through db_ under lock_. Reads have a connection and a lock of
  // their own: in WAL mode they see the last commit without waiting for a
  // writer's disk sync, so a network loop reading an account never stalls
  // behind a worker storing one.
  std::mutex lock_;
  sqlite3* db_ = nullptr;
  std::mutex readLock_;
  sqlite3* readDb_ = nullptr;
  enum Id {
    kInsert, kByUser, kById, kStats, kStatsUpsert, kProfile, kSuspend, kPremium,
    kFriends, kListedBy, kIsFriend, kAddFriend, kRemoveFriend, kBegin, kCommit, kRollback, kNicknameUsed,
    kBlocked, kIsBlocked, kBlock, kUnblock, kCount
  };
  static bool IsRead(int id);
  sqlite3_stmt* st_[kCount] = {};
  sqlite3_stmt* read_[kCount] = {};  // the reading connection's, for IsRead ids
};

}  // namespace zanvo::server
