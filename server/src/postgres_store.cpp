#include "postgres_store.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zanvo/core/block_records.h"
#include "zanvo/server/log.h"
#include "zanvo/server/rating.h"

namespace zanvo::server {

namespace {

// Any number that is the same in every process: the migration lock.
constexpr const char* kMigrationLock = "SELECT pg_advisory_xact_lock(7265063)";

// The schema of each version, applied in order to a database that has an
// older one. Fixed text: no outside value ever reaches these.
const char* const kMigrations[] = {
    // 1: accounts (names and nicknames unique in any letter case), statistics,
    // friend lists
    "CREATE TABLE accounts("
    " id serial PRIMARY KEY,"
    " username text NOT NULL,"
    " pwhash text NOT NULL,"
    " nickname text NOT NULL,"
    " icon integer NOT NULL DEFAULT 0,"
    " country integer NOT NULL DEFAULT 0,"
    " vip boolean NOT NULL DEFAULT false,"
    " suspended boolean NOT NULL DEFAULT false);"
    "CREATE UNIQUE INDEX accounts_username ON accounts(lower(username));"
    "CREATE UNIQUE INDEX accounts_nickname ON accounts(lower(nickname));"
    "CREATE TABLE stats("
    " account integer NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
    " game integer NOT NULL,"
    " rating double precision NOT NULL,"
    " wins integer NOT NULL DEFAULT 0,"
    " losses integer NOT NULL DEFAULT 0,"
    " draws integer NOT NULL DEFAULT 0,"
    " PRIMARY KEY(account, game));"
    "CREATE TABLE friends("
    " seq bigserial NOT NULL,"
    " owner integer NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
    " other integer NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
    " PRIMARY KEY(owner, other));"
    "CREATE INDEX friends_other ON friends(other);",
    // 2: block lists
    "CREATE TABLE blocks("
    " seq bigserial NOT NULL,"
    " owner integer NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
    " other integer NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
    " PRIMARY KEY(owner, other));",
    // 3: nickname keys (letter case and look-alike letters folded); the
    // rows of earlier versions get theirs after the migration (KeyNicknames)
    "ALTER TABLE accounts ADD COLUMN IF NOT EXISTS nickkey text;"
    "CREATE UNIQUE INDEX IF NOT EXISTS accounts_nickkey ON accounts(nickkey);",
};
static_assert(sizeof kMigrations / sizeof kMigrations[0] == PostgresAccountStore::kSchemaVersion);

constexpr const char* kAccountColumns = "id, username, nickname, icon, country, vip::int, suspended::int, pwhash";

std::string Num(int32_t v) { return std::to_string(v); }

std::string Real(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.17g", v);
  return b;
}

void Quiet(void*, const char*) {}  // notices of CREATE ... IF NOT EXISTS and the like

}  // namespace

bool PostgresAccountStore::Result::Ok() const {
  if (!res) return false;
  ExecStatusType s = PQresultStatus(res);
  return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
}

int32_t PostgresAccountStore::Result::Int(int row, int col) const {
  return static_cast<int32_t>(std::strtol(PQgetvalue(res, row, col), nullptr, 10));
}

double PostgresAccountStore::Result::Real(int row, int col) const {
  return std::strtod(PQgetvalue(res, row, col), nullptr);
}

std::unique_ptr<PostgresAccountStore> PostgresAccountStore::Open(const std::string& url, std::string& error) {
  std::unique_ptr<PostgresAccountStore> s(new PostgresAccountStore());
  s->url_ = url;
  std::lock_guard<std::mutex> g(s->lock_);
  if (!s->Connect(error) || !s->Migrate(error) || !s->Prepare(error)) return nullptr;
  return s;
}

PostgresAccountStore::~PostgresAccountStore() {
  if (conn_) PQfinish(conn_);
}

bool PostgresAccountStore::Connect(std::string& error) {
  if (conn_) PQfinish(conn_);
  conn_ = PQconnectdb(url_.c_str());
  if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
    error = std::string("cannot connect to PostgreSQL: ") + (conn_ ? PQerrorMessage(conn_) : "out of memory");
    while (!error.empty() && (error.back() == '\n' || error.back() == ' ')) error.pop_back();
    return false;
  }
  PQsetNoticeProcessor(conn_, Quiet, nullptr);
  return true;
}

PostgresAccountStore::Result PostgresAccountStore::Exec(const char* sql) { return Result(PQexec(conn_, sql)); }

bool PostgresAccountStore::Migrate(std::string& error) {
  auto fail = [&](const char* what, const Result& r) {
    error = std::string("cannot set up the database (") + what + "): " + (r.res ? PQresultErrorMessage(r.res) : "?");
    while (!error.empty() && error.back() == '\n') error.pop_back();
    Exec("ROLLBACK");
    return false;
  };
  // One process migrates at a time; the others wait and then find it done.
  Result r = Exec("BEGIN");
  if (!r.Ok()) return fail("begin", r);
  if (!(r = Exec(kMigrationLock)).Ok()) return fail("lock", r);
  if (!(r = Exec("CREATE TABLE IF NOT EXISTS schema_version(version integer NOT NULL)")).Ok())
    return fail("version table", r);
  if (!(r = Exec("SELECT coalesce(max(version), 0) FROM schema_version")).Ok() || r.Rows() != 1)
    return fail("version", r);
  int have = r.Int(0, 0);
  if (have > kSchemaVersion) {
    Exec("ROLLBACK");
    error = "the database has schema version " + std::to_string(have) + ", newer than this server's " +
            std::to_string(kSchemaVersion);
    return false;
  }
  for (int v = have + 1; v <= kSchemaVersion; ++v) {
    if (!(r = Exec(kMigrations[v - 1])).Ok()) return fail("migration", r);
    std::string mark = "INSERT INTO schema_version(version) VALUES(" + std::to_string(v) + ")";
    if (!(r = Exec(mark.c_str())).Ok()) return fail("migration", r);
  }
  if (!(r = Exec("COMMIT")).Ok()) return fail("commit", r);
  KeyNicknames();
  return true;
}

void PostgresAccountStore::KeyNicknames() {
  Result r = Exec("SELECT id, nickname FROM accounts WHERE nickkey IS NULL ORDER BY id");
  if (!r.Ok()) return;
  for (int i = 0; i < r.Rows(); ++i) {
    // One row at a time, outside a transaction: a row whose key an older
    // row has already keeps none (both keep their nicknames), and a node
    // doing the same at once only makes one of the two updates fail.
    std::string id = r.Text(i, 0), key = NicknameKey(r.Text(i, 1));
    const char* values[] = {id.c_str(), key.c_str()};
    Result u(PQexecParams(conn_,
                          "UPDATE accounts SET nickkey = $2 WHERE id = $1::int AND nickkey IS NULL"
                          " AND NOT EXISTS(SELECT 1 FROM accounts WHERE nickkey = $2)",
                          2, nullptr, values, nullptr, nullptr, 0));
  }
}

bool PostgresAccountStore::Prepare(std::string& error) {
  const std::string byUser = std::string("SELECT ") + kAccountColumns + " FROM accounts WHERE lower(username) = lower($1)";
  const std::string byId = std::string("SELECT ") + kAccountColumns + " FROM accounts WHERE id = $1::int";
  const std::string sql[kCount] = {
      "INSERT INTO accounts(username, pwhash, nickname, icon, country, vip, nickkey)"
      " VALUES($1, $2, $3, $4::int, $5::int, $6::boolean, $7) RETURNING id",
      byUser,
      byId,
      "SELECT rating, wins, losses, draws FROM stats WHERE account = $1::int AND game = $2::int",
      "INSERT INTO stats AS s(account, game, rating, wins, losses, draws)"
      " VALUES($1::int, $2::int, $3::float8, $4::int, $5::int, $6::int)"
      " ON CONFLICT(account, game) DO UPDATE SET rating = s.rating + ($3::float8 - 1500.0),"
      " wins = s.wins + $4::int, losses = s.losses + $5::int, draws = s.draws + $6::int"
      " RETURNING rating, wins, losses, draws",
      // A kept nickname keeps its key (an older row sharing its key has none).
      "UPDATE accounts SET nickkey = CASE WHEN nickname = $2 THEN nickkey ELSE $5 END, nickname = $2,"
      " icon = $3::int, country = $4::int WHERE id = $1::int",
      "UPDATE accounts SET suspended = $2::boolean WHERE lower(username) = lower($1)",
      "UPDATE accounts SET vip = $2::boolean WHERE lower(username) = lower($1)",
      "SELECT other FROM friends WHERE owner = $1::int ORDER BY seq",
      "SELECT owner FROM friends WHERE other = $1::int",
      "SELECT 1 FROM friends WHERE owner = $1::int AND other = $2::int",
      "INSERT INTO friends(owner, other) VALUES($1::int, $2::int) ON CONFLICT DO NOTHING",
      "DELETE FROM friends WHERE owner = $1::int AND other = $2::int",
      "SELECT other FROM blocks WHERE owner = $1::int ORDER BY seq",
      "SELECT 1 FROM blocks WHERE owner = $1::int AND other = $2::int",
      // Taken before kBlock in its transaction: servers blocking for the
      // same account queue here, and each insert then counts the others' rows.
      "SELECT 1 FROM accounts WHERE id = $1::int FOR UPDATE",
      "INSERT INTO blocks(owner, other) SELECT $1::int, $2::int"
      " WHERE EXISTS(SELECT 1 FROM accounts WHERE id = $2::int)"
      " AND (SELECT count(*) FROM blocks WHERE owner = $1::int) < $3::int ON CONFLICT DO NOTHING",
      "DELETE FROM blocks WHERE owner = $1::int AND other = $2::int",
  };
  for (int i = 0; i < kCount; ++i) {
    std::string name = "z" + std::to_string(i);
    Result r(PQprepare(conn_, name.c_str(), sql[i].c_str(), 0, nullptr));
    if (!r.Ok()) {
      error = std::string("cannot prepare statement: ") + PQresultErrorMessage(r.res);
      while (!error.empty() && error.back() == '\n') error.pop_back();
      return false;
    }
  }
  return true;
}

bool PostgresAccountStore::Reconnect() {
  std::string error;
  if (!Connect(error) || !Prepare(error)) {
    LogLine("database: %s", error.c_str());
    return false;
  }
  LogLine("database: connected again");
  return true;
}

PostgresAccountStore::Result PostgresAccountStore::Run(Id which, const std::vector<std::string>& params) {
  std::vector<const char*> values;
  values.reserve(params.size());
  for (const std::string& p : params) values.push_back(p.c_str());
  std::string name = "z" + std::to_string(which);
  auto exec = [&] {
    return Result(PQexecPrepared(conn_, name.c_str(), static_cast<int>(values.size()), values.data(), nullptr,
                                 nullptr, 0));
  };
  // The database restarted or the network broke: a new connection has none
  // of the prepared statements. Outside a transaction the statement runs
  // once more on it; inside one it fails with the transaction.
  if (PQstatus(conn_) != CONNECTION_OK && (inTransaction_ || !Reconnect())) return Result();
  Result r = exec();
  if (!r.Ok() && PQstatus(conn_) != CONNECTION_OK) {
    LogLine("database: the connection broke");
    if (!inTransaction_ && Reconnect()) r = exec();
  }
  return r;
}

std::optional<Account> PostgresAccountStore::ReadAccount(const Result& r, int row) {
  Account a;
  a.id = r.Int(row, 0);
  a.user = r.Text(row, 1);
  a.nickname = r.Text(row, 2);
  a.icon = r.Int(row, 3);
  a.country = r.Int(row, 4);
  a.vip = r.Int(row, 5) != 0;
  a.suspended = r.Int(row, 6) != 0;
  return a;
}

CreateResult PostgresAccountStore::Insert(std::string_view user, const std::string& hash, std::string_view nickname,
                                          const std::string& key, int32_t icon, int32_t country, bool vip,
                                          int32_t* newId) {
  std::lock_guard<std::mutex> g(lock_);
  Result r = Run(kInsert,
                 {std::string(user), hash, std::string(nickname), Num(icon), Num(country), vip ? "1" : "0", key});
  if (!r.Ok()) {
    // A unique index refused it: the one of the user names (in any letter
    // case) or one of the nicknames', decided with the insert.
    const char* state = r.res ? PQresultErrorField(r.res, PG_DIAG_SQLSTATE) : nullptr;
    const char* index = r.res ? PQresultErrorField(r.res, PG_DIAG_CONSTRAINT_NAME) : nullptr;
    if (!state || std::strcmp(state, "23505") != 0) return CreateResult::Failed;
    return index && (std::strcmp(index, "accounts_nickname") == 0 || std::strcmp(index, "accounts_nickkey") == 0)
               ? CreateResult::NicknameTaken
               : CreateResult::NameTaken;
  }
  if (r.Rows() != 1) return CreateResult::Failed;
  if (newId) *newId = r.Int(0, 0);
  return CreateResult::Created;
}

std::optional<std::pair<Account, std::string>> PostgresAccountStore::LoginRecord(std::string_view user) {
  std::lock_guard<std::mutex> g(lock_);
  Result r = Run(kByUser, {std::string(user)});
  if (!r.Ok() || r.Rows() != 1) return std::nullopt;
  return std::make_pair(*ReadAccount(r, 0), r.Text(0, 7));
}

std::optional<Account> PostgresAccountStore::Get(int32_t id) {
  std::lock_guard<std::mutex> g(lock_);
  Result r = Run(kById, {Num(id)});
  if (!r.Ok() || r.Rows() != 1) return std::nullopt;
  return ReadAccount(r, 0);
}

std::optional<Account> PostgresAccountStore::FindByUser(std::string_view user) {
  std::lock_guard<std::mutex> g(lock_);
  Result r = Run(kByUser, {std::string(user)});
  if (!r.Ok() || r.Rows() != 1) return std::nullopt;
  return ReadAccount(r, 0);
}

GameStats PostgresAccountStore::Stats(int32_t accountId, int32_t gameId) {
  GameStats s;
  std::lock_guard<std::mutex> g(lock_);
  Result r = Run(kStats, {Num(accountId), Num(gameId)});
  if (r.Ok() && r.Rows() == 1) {
    s.rating = static_cast<float>(r.Real(0, 0));
    s.wins = r.Int(0, 1);
    s.losses = r.Int(0, 2);
    s.draws = r.Int(0, 3);
  }
  return s;
}

bool PostgresAccountStore::ApplyResults(int32_t gameId, const std::vector<ResultEntry>& entries,
                                        std::vector<GameStats>* after) {
  for (const ResultEntry& e : entries)
    if (!std::isfinite(e.delta)) return false;
  std::vector<GameStats> stats(entries.size());
  std::lock_guard<std::mutex> g(lock_);
  if (PQstatus(conn_) != CONNECTION_OK && !Reconnect()) return false;
  if (!Exec("BEGIN").Ok() && !(PQstatus(conn_) != CONNECTION_OK && Reconnect() && Exec("BEGIN").Ok())) return false;
  // A connection lost inside the transaction must not be replaced by one
  // that stores the remaining entries alone.
  inTransaction_ = true;
  bool ok = true;
  for (size_t i = 0; ok && i < entries.size(); ++i) {
    const ResultEntry& e = entries[i];
    Result r = Run(kStatsUpsert, {Num(e.accountId), Num(gameId), Real(1500.0 + e.delta),
                                  e.outcome == OUTCOME_WIN ? "1" : "0", e.outcome == OUTCOME_LOSS ? "1" : "0",
                                  e.outcome == OUTCOME_DRAW ? "1" : "0"});
    ok = r.Ok() && r.Rows() == 1;
    if (ok) stats[i] = GameStats{static_cast<float>(r.Real(0, 0)), r.Int(0, 1), r.Int(0, 2), r.Int(0, 3)};
  }
  ok = ok && Exec("COMMIT").Ok();
  inTransaction_ = false;
  if (!ok) {
    Exec("ROLLBACK");
    return false;
  }
  if (after) *after = std::move(stats);
  return true;
}

bool PostgresAccountStore::StoreProfile(int32_t accountId, const std::string& nickname, const std::string& key,
                                        int32_t icon, int32_t country) {
  std::lock_guard<std::mutex> g(lock_);
  Result r = Run(kProfile, {Num(accountId), nickname, Num(icon), Num(country), key});
  return r.Ok() && std::strcmp(PQcmdTuples(r.res), "1") == 0;
}

bool PostgresAccountStore::SetSuspended(std::string_view user, bool suspended) {
  std::lock_guard<std::mutex> g(lock_);
  Result r = Run(kSuspend, {std::string(user), suspended ? "1" : "0"});
  return r.Ok() && std::strcmp(PQcmdTuples(r.res), "1") == 0;
}

bool PostgresAccountStore::SetPremium(std::string_view user, bool premium) {
  std::lock_guard<std::mutex> g(lock_);
  Result r = Run(kPremium, {std::string(user), premium ? "1" : "0"});
  return r.Ok() && std::strcmp(PQcmdTuples(r.res), "1") == 0;
}

std::vector<int32_t> PostgresAccountStore::Friends(int32_t owner) {
  std::vector<int32_t> out;
  std::lock_guard<std::mutex> g(lock_);
  Result r = Run(kFriends, {Num(owner)});
  if (r.Ok())
    for (int i = 0; i < r.Rows(); ++i) out.push_back(r.Int(i, 0));
  return out;
}

std::vector<int32_t> PostgresAccountStore::ListedBy(int32_t other) {
  std::vector<int32_t> out;
  std::lock_guard<std::mutex> g(lock_);
  Result r = Run(kListedBy, {Num(other)});
  if (r.Ok())
    for (int i = 0; i < r.Rows(); ++i) out.push_back(r.Int(i, 0));
  return out;
}

bool PostgresAccountStore::IsFriend(int32_t owner, int32_t other) {
  std::lock_guard<std::mutex> g(lock_);
  Result r = Run(kIsFriend, {Num(owner), Num(other)});
  return r.Ok() && r.Rows() == 1;
}

bool PostgresAccountStore::AddFriend(int32_t owner, int32_t other) {
  if (owner == other) return false;
  std::lock_guard<std::mutex> g(lock_);
  Result r = Run(kAddFriend, {Num(owner), Num(other)});  // an unknown account breaks the reference
  return r.Ok() && std::strcmp(PQcmdTuples(r.res), "1") == 0;
}

bool PostgresAccountStore::RemoveFriend(int32_t owner, int32_t other) {
  std::lock_guard<std::mutex> g(lock_);
  Result r = Run(kRemoveFriend, {Num(owner), Num(other)});
  return r.Ok() && std::strcmp(PQcmdTuples(r.res), "1") == 0;
}

std::vector<int32_t> PostgresAccountStore::Blocked(int32_t owner) {
  std::vector<int32_t> out;
  std::lock_guard<std::mutex> g(lock_);
  Result r = Run(kBlocked, {Num(owner)});
  if (r.Ok())
    for (int i = 0; i < r.Rows(); ++i) out.push_back(r.Int(i, 0));
  return out;
}

bool PostgresAccountStore::IsBlocked(int32_t owner, int32_t other) {
  std::lock_guard<std::mutex> g(lock_);
  Result r = Run(kIsBlocked, {Num(owner), Num(other)});
  return r.Ok() && r.Rows() == 1;
}

bool PostgresAccountStore::Block(int32_t owner, int32_t other) {
  if (owner == other) return false;
  std::lock_guard<std::mutex> g(lock_);
  if (PQstatus(conn_) != CONNECTION_OK && !Reconnect()) return false;
  if (!Exec("BEGIN").Ok() && !(PQstatus(conn_) != CONNECTION_OK && Reconnect() && Exec("BEGIN").Ok())) return false;
  inTransaction_ = true;
  bool done = false;
  Result r = Run(kLockOwner, {Num(owner)});
  if (r.Ok() && r.Rows() == 1) {
    r = Run(kBlock, {Num(owner), Num(other), Num(kMaxBlocks)});
    if (r.Ok() && std::strcmp(PQcmdTuples(r.res), "1") == 0) {
      done = true;
    } else if (r.Ok()) {
      r = Run(kIsBlocked, {Num(owner), Num(other)});  // already blocked counts as done
      done = r.Ok() && r.Rows() == 1;
    }
  }
  bool committed = Exec("COMMIT").Ok();
  inTransaction_ = false;
  if (!committed) {
    Exec("ROLLBACK");
    return false;
  }
  return done;
}

bool PostgresAccountStore::Unblock(int32_t owner, int32_t other) {
  std::lock_guard<std::mutex> g(lock_);
  Result r = Run(kUnblock, {Num(owner), Num(other)});
  return r.Ok() && std::strcmp(PQcmdTuples(r.res), "1") == 0;
}

}  // namespace zanvo::server
