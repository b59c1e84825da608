#pragma once
// The account store in a PostgreSQL database that several server processes
// share. The server creates and migrates the schema at start; every
// statement is prepared once per connection and takes its values as
// parameters; a table's result is stored in one transaction.
#include <libpq-fe.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "zanvo/server/account_store.h"

namespace zanvo::server {

class PostgresAccountStore : public AccountStore {
 public:
  // Connects to `url` (postgresql://user:password@host:port/database),
  // brings the schema up to date and prepares the statements; null with a
  // message otherwise. The message never holds the URL (it carries the
  // password).
  static std::unique_ptr<PostgresAccountStore> Open(const std::string& url, std::string& error);
  ~PostgresAccountStore() override;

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

  // The schema version this program writes; the database's is kept in
  // the table schema_version.
  static constexpr int kSchemaVersion = 3;

 protected:
  CreateResult Insert(std::string_view user, const std::string& hash, std::string_view nickname,
                      const std::string& key, int32_t icon, int32_t country, bool vip, int32_t* newId) override;
  bool StoreProfile(int32_t accountId, const std::string& nickname, const std::string& key, int32_t icon,
                    int32_t country) override;
  std::optional<std::pair<Account, std::string>> LoginRecord(std::string_view user) override;

 private:
  // Owns one PGresult.
  struct Result {
    explicit Result(PGresult* r = nullptr) : res(r) {}
    ~Result() { PQclear(res); }
    Result(Result&& o) noexcept : res(o.res) { o.res = nullptr; }
    Result& operator=(Result&& o) noexcept {
      std::swap(res, o.res);
      return *this;
    }
    bool Ok() const;  // a command or a query that succeeded
    int Rows() const { return res ? PQntuples(res) : 0; }
    std::string Text(int row, int col) const { return PQgetvalue(res, row, col); }
    int32_t Int(int row, int col) const;
    double Real(int row, int col) const;
    PGresult* res;
  };
  enum Id {
    kInsert, kByUser, kById, kStats, kStatsUpsert, kProfile, kSuspend, kPremium,
    kFriends, kListedBy, kIsFriend, kAddFriend, kRemoveFriend,
    kBlocked, kIsBlocked, kLockOwner, kBlock, kUnblock, kCount
  };

  PostgresAccountStore() = default;
  bool Connect(std::string& error);
  bool Reconnect();  // Connect and Prepare, logging a failure
  bool Migrate(std::string& error);
  // Gives the rows of an earlier schema their nickname keys.
  void KeyNicknames();
  bool Prepare(std::string& error);
  // Under lock_: runs prepared statement `which` with text parameters. On
  // a broken connection outside a transaction it connects again and runs
  // the statement once more.
  Result Run(Id which, const std::vector<std::string>& params);
  Result Exec(const char* sql);
  std::optional<Account> ReadAccount(const Result& r, int row);

  std::mutex lock_;
  std::string url_;
  PGconn* conn_ = nullptr;
  bool inTransaction_ = false;  // no reconnecting between BEGIN and COMMIT
};

}  // namespace zanvo::server
