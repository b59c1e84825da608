/*
 * Keeps accounts, per-game ratings with win, loss and draw counts, friend lists and block lists in
 * one SQLite file reached through two connections. Open creates the tables and gives older rows
 * their nickname keys. It then opens a query-only second connection and prepares each statement
 * once. Each method binds one prepared statement, steps it and lets a Use guard reset it on the
 * way out. Writes run on db_ under lock_ and reads on readDb_ under readLock_, each with its own
 * statement copies. Open must finish before any other call, since the statement arrays stay null
 * until Prepare runs.
 */
#include "sqlite_store.h"

#include <cmath>
#include <utility>
#include <vector>

#include "zanvo/core/block_records.h"
#include "zanvo/server/rating.h"

namespace zanvo::server {

namespace {

// Resets a statement whatever path the caller takes out of scope.
struct Use {
  // Borrows a statement from st_ or read_ without owning it.
  explicit Use(sqlite3_stmt* s) : st(s) {}
  // Reset lets the next caller step the statement from its first row again, even when this call
  // stopped after one row. Clearing bindings keeps a value bound here from reaching a later call.
  ~Use() {
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
  }
  sqlite3_stmt* st;
};

// SQLITE_TRANSIENT makes SQLite copy the bytes at bind time, so a string_view over a temporary,
// such as the NicknameKey result in KeyNicknames, may end before the statement is stepped. The
// explicit length means the text needs no terminating NUL.
void BindText(sqlite3_stmt* st, int i, std::string_view s) {
  sqlite3_bind_text(st, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

// A NULL column, such as an unset nickkey, comes back as an empty string.
std::string ColumnText(sqlite3_stmt* st, int i) {
  const unsigned char* t = sqlite3_column_text(st, i);
  return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
}

}  // namespace

std::unique_ptr<SqliteAccountStore> SqliteAccountStore::Open(const std::filesystem::path& file, std::string& error) {
  // Built before any handle opens, so every early return below closes whatever was opened through
  // the destructor.
  std::unique_ptr<SqliteAccountStore> s(new SqliteAccountStore());
  // SQLITE_OPEN_NOMUTEX drops SQLite's per-connection mutex. lock_ and readLock_ serialise each
  // connection's use instead.
  if (sqlite3_open_v2(file.c_str(), &s->db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    // sqlite3_open_v2 hands back a handle even when opening fails, unless it cannot allocate one.
    // A null handle therefore means there is no message to read.
    error = "cannot open database " + file.string() + ": " + (s->db_ ? sqlite3_errmsg(s->db_) : "out of memory");
    return nullptr;
  }
  // Waits up to 5000 ms for another connection's lock before a statement fails with SQLITE_BUSY.
  sqlite3_busy_timeout(s->db_, 5000);
  // Fixed schema statements: no outside text ever reaches them.
  const char* schema =
      "PRAGMA journal_mode=WAL;"
      // A result reported to the players is on disk: no lost commit after a crash.
      "PRAGMA synchronous=FULL;"
      "PRAGMA foreign_keys=ON;"
      "CREATE TABLE IF NOT EXISTS accounts("
      " id INTEGER PRIMARY KEY AUTOINCREMENT,"
      " user TEXT NOT NULL UNIQUE COLLATE NOCASE,"
      " pwhash TEXT NOT NULL,"
      " nickname TEXT NOT NULL,"
      " nickkey TEXT,"
      " icon INTEGER NOT NULL DEFAULT 0,"
      " country INTEGER NOT NULL DEFAULT 0,"
      " vip INTEGER NOT NULL DEFAULT 0,"
      " suspended INTEGER NOT NULL DEFAULT 0);"
      "CREATE TABLE IF NOT EXISTS stats("
      " account INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
      " game INTEGER NOT NULL,"
      " rating REAL NOT NULL,"
      " wins INTEGER NOT NULL DEFAULT 0,"
      " losses INTEGER NOT NULL DEFAULT 0,"
      " draws INTEGER NOT NULL DEFAULT 0,"
      " PRIMARY KEY(account, game));"
      "CREATE TABLE IF NOT EXISTS friends("
      " owner INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
      " other INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
      " PRIMARY KEY(owner, other));"
      "CREATE INDEX IF NOT EXISTS friends_other ON friends(other);"
      "CREATE TABLE IF NOT EXISTS blocks("
      " owner INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
      " other INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
      " PRIMARY KEY(owner, other));";
  char* msg = nullptr;
  // sqlite3_exec runs the string statement by statement and stops at the first error. msg is
  // allocated by SQLite and must go back through sqlite3_free.
  if (sqlite3_exec(s->db_, schema, nullptr, nullptr, &msg) != SQLITE_OK) {
    error = std::string("cannot set up database: ") + (msg ? msg : "?");
    sqlite3_free(msg);
    return nullptr;
  }
  // Runs before the read connection and the statements exist, because it may add the nickkey
  // column that the prepared statements name.
  if (!s->KeyNicknames(error)) return nullptr;
  // Opened only after the schema is in place, and without SQLITE_OPEN_CREATE. query_only makes any
  // write on it fail. foreign_keys is a per-connection setting, so it is turned on again here.
  if (sqlite3_open_v2(file.c_str(), &s->readDb_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK ||
      sqlite3_exec(s->readDb_, "PRAGMA query_only=ON; PRAGMA foreign_keys=ON;", nullptr, nullptr, nullptr) != SQLITE_OK) {
    error = "cannot open database " + file.string() + " for reading: " +
            (s->readDb_ ? sqlite3_errmsg(s->readDb_) : "out of memory");
    return nullptr;
  }
  sqlite3_busy_timeout(s->readDb_, 5000);
  // Prepare needs both connections open, since it compiles the read statements against readDb_.
  if (!s->Prepare(error)) return nullptr;
  return s;
}

// Ids whose statements are plain SELECTs get a second copy on readDb_. kNicknameUsed is a SELECT
// too but stays on db_ only, because Insert runs it and the insert under lock_ against the same
// connection.
bool SqliteAccountStore::IsRead(int id) {
  switch (id) {
    case kByUser: case kById: case kStats: case kFriends: case kListedBy: case kIsFriend: case kBlocked:
    case kIsBlocked:
      return true;
    default:
      return false;
  }
}

// Statements are finalized before their connections close, because sqlite3_close returns
// SQLITE_BUSY and leaves the connection open while any statement on it remains. Null entries, left
// by a failed Prepare or by ids outside IsRead, are no-ops for sqlite3_finalize.
SqliteAccountStore::~SqliteAccountStore() {
  for (sqlite3_stmt*& st : st_) sqlite3_finalize(st);
  for (sqlite3_stmt*& st : read_) sqlite3_finalize(st);
  if (db_) sqlite3_close(db_);
  if (readDb_) sqlite3_close(readDb_);
}

bool SqliteAccountStore::Prepare(std::string& error) {
  // Indexed by Id, so the order of these strings must match the enum exactly. A new statement goes
  // into the same position in both, before kCount.
  static const char* sql[kCount] = {
      "INSERT INTO accounts(user, pwhash, nickname, icon, country, vip, nickkey) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)",
      "SELECT id, user, nickname, icon, country, vip, suspended, pwhash FROM accounts WHERE user = ?1",
      "SELECT id, user, nickname, icon, country, vip, suspended, pwhash FROM accounts WHERE id = ?1",
      "SELECT rating, wins, losses, draws FROM stats WHERE account = ?1 AND game = ?2",
      "INSERT INTO stats(account, game, rating, wins, losses, draws) VALUES(?1, ?2, ?3, ?4, ?5, ?6)"
      " ON CONFLICT(account, game) DO UPDATE SET rating = rating + (?3 - 1500.0),"
      " wins = wins + ?4, losses = losses + ?5, draws = draws + ?6"
      " RETURNING rating, wins, losses, draws",
      // A kept nickname keeps its key: an older row that shares its key
      // with another has none and stays so.
      "UPDATE accounts SET nickkey = CASE WHEN nickname = ?2 THEN nickkey ELSE ?5 END, nickname = ?2,"
      " icon = ?3, country = ?4 WHERE id = ?1",
      "UPDATE accounts SET suspended = ?2 WHERE user = ?1",
      "UPDATE accounts SET vip = ?2 WHERE user = ?1",
      "SELECT other FROM friends WHERE owner = ?1 ORDER BY rowid",
      "SELECT owner FROM friends WHERE other = ?1",
      "SELECT 1 FROM friends WHERE owner = ?1 AND other = ?2",
      "INSERT OR IGNORE INTO friends(owner, other) VALUES(?1, ?2)",
      "DELETE FROM friends WHERE owner = ?1 AND other = ?2",
      "BEGIN IMMEDIATE",
      "COMMIT",
      "ROLLBACK",
      "SELECT 1 FROM accounts WHERE nickkey = ?1 AND id != ?2 LIMIT 1",
      "SELECT other FROM blocks WHERE owner = ?1 ORDER BY rowid",
      "SELECT 1 FROM blocks WHERE owner = ?1 AND other = ?2",
      // The list's bound is kept by the statement itself: no check-then-insert race.
      "INSERT OR IGNORE INTO blocks(owner, other) SELECT ?1, ?2"
      " WHERE EXISTS(SELECT 1 FROM accounts WHERE id = ?2)"
      " AND (SELECT COUNT(*) FROM blocks WHERE owner = ?1) < ?3",
      "DELETE FROM blocks WHERE owner = ?1 AND other = ?2",
  };
  for (int i = 0; i < kCount; ++i) {
    // SQLITE_PREPARE_PERSISTENT tells SQLite the statement will be reused many times. On failure
    // the statements prepared so far stay in st_ and read_ for the destructor.
    if (sqlite3_prepare_v3(db_, sql[i], -1, SQLITE_PREPARE_PERSISTENT, &st_[i], nullptr) != SQLITE_OK) {
      error = std::string("cannot prepare statement: ") + sqlite3_errmsg(db_);
      return false;
    }
    if (IsRead(i) && sqlite3_prepare_v3(readDb_, sql[i], -1, SQLITE_PREPARE_PERSISTENT, &read_[i], nullptr) != SQLITE_OK) {
      error = std::string("cannot prepare statement: ") + sqlite3_errmsg(readDb_);
      return false;
    }
  }
  return true;
}

// Column order follows the kByUser and kById SELECTs; column 7, the password hash, is left for
// LoginRecord. The optional is always filled, and callers decide absence by whether a row was
// stepped.
std::optional<Account> SqliteAccountStore::ReadAccount(sqlite3_stmt* st) {
  Account a;
  a.id = sqlite3_column_int(st, 0);
  a.user = ColumnText(st, 1);
  a.nickname = ColumnText(st, 2);
  a.icon = sqlite3_column_int(st, 3);
  a.country = sqlite3_column_int(st, 4);
  a.vip = sqlite3_column_int(st, 5) != 0;
  a.suspended = sqlite3_column_int(st, 6) != 0;
  return a;
}

bool SqliteAccountStore::KeyNicknames(std::string& error) {
  // Files of earlier versions have no keys: each row gets its own, unless
  // an older row has it already (both keep their nicknames; the unique
  // index keeps new ones from joining them).
  bool hasColumn = false;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db_, "SELECT 1 FROM pragma_table_info('accounts') WHERE name = 'nickkey'", -1, &st,
                         nullptr) == SQLITE_OK)
    hasColumn = sqlite3_step(st) == SQLITE_ROW;
  sqlite3_finalize(st);
  char* msg = nullptr;
  auto exec = [&](const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &msg) == SQLITE_OK) return true;
    error = std::string("cannot key the nicknames: ") + (msg ? msg : "?");
    sqlite3_free(msg);
    return false;
  };
  if (!hasColumn && !exec("ALTER TABLE accounts ADD COLUMN nickkey TEXT")) return false;
  // SQLite lets any number of rows hold NULL under a unique index, so unkeyed rows do not clash
  // with each other.
  if (!exec("CREATE UNIQUE INDEX IF NOT EXISTS accounts_nickkey ON accounts(nickkey)")) return false;
  std::vector<std::pair<int32_t, std::string>> unkeyed;
  // Rows are collected first and updated afterwards, so this SELECT is finished before any UPDATE
  // runs. ORDER BY id makes the lowest id win a shared key.
  if (sqlite3_prepare_v2(db_, "SELECT id, nickname FROM accounts WHERE nickkey IS NULL ORDER BY id", -1, &st,
                         nullptr) == SQLITE_OK)
    while (sqlite3_step(st) == SQLITE_ROW) unkeyed.emplace_back(sqlite3_column_int(st, 0), ColumnText(st, 1));
  sqlite3_finalize(st);
  if (unkeyed.empty()) return true;
  // OR IGNORE turns a unique-index clash into a skipped row instead of an error. If ids 3 and 7
  // have nicknames with the same key, id 3 gets the key and id 7 keeps NULL.
  if (sqlite3_prepare_v2(db_, "UPDATE OR IGNORE accounts SET nickkey = ?2 WHERE id = ?1", -1, &st, nullptr) !=
      SQLITE_OK) {
    error = std::string("cannot key the nicknames: ") + sqlite3_errmsg(db_);
    return false;
  }
  // One transaction, so a failure part-way leaves every row as it was and the whole pass commits
  // once.
  bool ok = exec("BEGIN IMMEDIATE");
  for (size_t i = 0; ok && i < unkeyed.size(); ++i) {
    sqlite3_bind_int(st, 1, unkeyed[i].first);
    BindText(st, 2, NicknameKey(unkeyed[i].second));
    // SQLITE_DONE also covers an ignored row, so only a real error stops the loop. The reset
    // readies the statement for the next row's bindings.
    ok = sqlite3_step(st) == SQLITE_DONE;
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  if (!ok) {
    exec("ROLLBACK");
    error = std::string("cannot key the nicknames: ") + sqlite3_errmsg(db_);
    return false;
  }
  return exec("COMMIT");
}

CreateResult SqliteAccountStore::Insert(std::string_view user, const std::string& hash, std::string_view nickname,
                                        const std::string& key, int32_t icon, int32_t country, bool vip,
                                        int32_t* newId) {
  std::lock_guard<std::mutex> g(lock_);
  // Checked under the same lock as the insert: two halls cannot both take
  // one nickname.
  if (NicknameUsedLocked(key, 0)) return CreateResult::NicknameTaken;
  // Any constraint failure from this insert is reported as NameTaken. That includes a user name
  // that differs from an existing one only in letter case.
  Use u(st_[kInsert]);
  BindText(u.st, 1, user);
  BindText(u.st, 2, hash);
  BindText(u.st, 3, nickname);
  sqlite3_bind_int(u.st, 4, icon);
  sqlite3_bind_int(u.st, 5, country);
  sqlite3_bind_int(u.st, 6, vip ? 1 : 0);
  BindText(u.st, 7, key);
  int rc = sqlite3_step(u.st);
  if (rc == SQLITE_CONSTRAINT) return CreateResult::NameTaken;
  if (rc != SQLITE_DONE) return CreateResult::Failed;
  // Read while lock_ is still held, so no other insert on db_ can change the last rowid in
  // between.
  if (newId) *newId = static_cast<int32_t>(sqlite3_last_insert_rowid(db_));
  return CreateResult::Created;
}

// Reads the same row as FindByUser plus the stored hash in column 7, for a caller that checks the
// password.
std::optional<std::pair<Account, std::string>> SqliteAccountStore::LoginRecord(std::string_view user) {
  std::lock_guard<std::mutex> g(readLock_);
  Use u(read_[kByUser]);
  BindText(u.st, 1, user);
  if (sqlite3_step(u.st) != SQLITE_ROW) return std::nullopt;
  return std::make_pair(*ReadAccount(u.st), ColumnText(u.st, 7));
}

std::optional<Account> SqliteAccountStore::Get(int32_t id) {
  std::lock_guard<std::mutex> g(readLock_);
  Use u(read_[kById]);
  sqlite3_bind_int(u.st, 1, id);
  if (sqlite3_step(u.st) != SQLITE_ROW) return std::nullopt;
  return ReadAccount(u.st);
}

// user = ?1 compares with the column's NOCASE collation, so any letter case of a stored name finds
// its row.
std::optional<Account> SqliteAccountStore::FindByUser(std::string_view user) {
  std::lock_guard<std::mutex> g(readLock_);
  Use u(read_[kByUser]);
  BindText(u.st, 1, user);
  if (sqlite3_step(u.st) != SQLITE_ROW) return std::nullopt;
  return ReadAccount(u.st);
}

// With no row for the pair, the default-constructed GameStats comes back, so an account that never
// played gameId reads as the defaults rather than as missing.
GameStats SqliteAccountStore::Stats(int32_t accountId, int32_t gameId) {
  GameStats s;
  std::lock_guard<std::mutex> g(readLock_);
  Use u(read_[kStats]);
  sqlite3_bind_int(u.st, 1, accountId);
  sqlite3_bind_int(u.st, 2, gameId);
  if (sqlite3_step(u.st) == SQLITE_ROW) {
    s.rating = static_cast<float>(sqlite3_column_double(u.st, 0));
    s.wins = sqlite3_column_int(u.st, 1);
    s.losses = sqlite3_column_int(u.st, 2);
    s.draws = sqlite3_column_int(u.st, 3);
  }
  return s;
}

// Called from ApplyResults inside its transaction and lock_. A first result inserts rating 1500 +
// delta; a later one adds ?3 − 1500, which is delta again. For example, a row at 1520 with delta
// −8 binds 1492 and becomes 1520 + (1492 − 1500) = 1512.
bool SqliteAccountStore::UpsertStats(int32_t accountId, int32_t gameId, float delta, uint8_t outcome, GameStats* after) {
  // A NaN or infinite delta would otherwise be stored in rating and carried into every later sum.
  if (!std::isfinite(delta)) return false;
  Use u(st_[kStatsUpsert]);
  sqlite3_bind_int(u.st, 1, accountId);
  sqlite3_bind_int(u.st, 2, gameId);
  sqlite3_bind_double(u.st, 3, 1500.0 + delta);
  // Exactly one counter gets 1 for a known outcome. Any other outcome value still applies delta
  // but counts nothing.
  sqlite3_bind_int(u.st, 4, outcome == OUTCOME_WIN ? 1 : 0);
  sqlite3_bind_int(u.st, 5, outcome == OUTCOME_LOSS ? 1 : 0);
  sqlite3_bind_int(u.st, 6, outcome == OUTCOME_DRAW ? 1 : 0);
  // RETURNING yields the row as stored after the insert or update, so after holds the running
  // totals, not just this game.
  if (sqlite3_step(u.st) != SQLITE_ROW) return false;
  if (after) {
    after->rating = static_cast<float>(sqlite3_column_double(u.st, 0));
    after->wins = sqlite3_column_int(u.st, 1);
    after->losses = sqlite3_column_int(u.st, 2);
    after->draws = sqlite3_column_int(u.st, 3);
  }
  // The statement completes only when stepped to SQLITE_DONE; a second row or an error reads as
  // failure.
  return sqlite3_step(u.st) == SQLITE_DONE;
}

bool SqliteAccountStore::ApplyResults(int32_t gameId, const std::vector<ResultEntry>& entries, std::vector<GameStats>* after) {
  // Filled in place and handed to after only once the commit succeeds, so a failed call leaves
  // *after untouched.
  std::vector<GameStats> stats(entries.size());
  std::lock_guard<std::mutex> g(lock_);
  auto run = [this](int which) {
    Use u(st_[which]);
    return sqlite3_step(u.st) == SQLITE_DONE;
  };
  // BEGIN IMMEDIATE takes the write lock at once, so a busy database fails here, before any row
  // changes.
  if (!run(kBegin)) return false;
  for (size_t i = 0; i < entries.size(); ++i) {
    const ResultEntry& e = entries[i];
    // Any failed entry rolls back every entry before it: all players of a game move together or
    // none do.
    if (!UpsertStats(e.accountId, gameId, e.delta, e.outcome, &stats[i])) {
      run(kRollback);
      return false;
    }
  }
  // A failed COMMIT can leave the transaction open, hence the ROLLBACK. An empty entries list
  // still begins and commits, and leaves *after empty.
  if (!run(kCommit)) {
    run(kRollback);
    return false;
  }
  if (after) *after = std::move(stats);
  return true;
}

bool SqliteAccountStore::StoreProfile(int32_t accountId, const std::string& nickname, const std::string& key,
                                      int32_t icon, int32_t country) {
  std::lock_guard<std::mutex> g(lock_);
  // The CASE reads the old nickname. Renaming "Ann" to "Bob" stores key ?5, while resending "Ann"
  // keeps the row's key, NULL included. A row left unkeyed by KeyNicknames therefore stays unkeyed
  // until its nickname changes. The changes check makes an id with no row read as failure.
  Use u(st_[kProfile]);
  sqlite3_bind_int(u.st, 1, accountId);
  BindText(u.st, 2, nickname);
  sqlite3_bind_int(u.st, 3, icon);
  sqlite3_bind_int(u.st, 4, country);
  BindText(u.st, 5, key);
  // Another account's key refuses it at the unique index.
  return sqlite3_step(u.st) == SQLITE_DONE && sqlite3_changes(db_) == 1;
}

// Runs on db_ and relies on the caller holding lock_, which it does not take itself. Insert passes
// 0 as except to check against every account.
bool SqliteAccountStore::NicknameUsedLocked(const std::string& key, int32_t except) {
  Use u(st_[kNicknameUsed]);
  BindText(u.st, 1, key);
  sqlite3_bind_int(u.st, 2, except);
  return sqlite3_step(u.st) == SQLITE_ROW;
}

// The user is matched case-insensitively through the column's collation; false when no account has
// that name.
bool SqliteAccountStore::SetSuspended(std::string_view user, bool suspended) {
  std::lock_guard<std::mutex> g(lock_);
  Use u(st_[kSuspend]);
  BindText(u.st, 1, user);
  sqlite3_bind_int(u.st, 2, suspended ? 1 : 0);
  return sqlite3_step(u.st) == SQLITE_DONE && sqlite3_changes(db_) == 1;
}

// Same pattern as SetSuspended, on the vip column.
bool SqliteAccountStore::SetPremium(std::string_view user, bool premium) {
  std::lock_guard<std::mutex> g(lock_);
  Use u(st_[kPremium]);
  BindText(u.st, 1, user);
  sqlite3_bind_int(u.st, 2, premium ? 1 : 0);
  return sqlite3_step(u.st) == SQLITE_DONE && sqlite3_changes(db_) == 1;
}

// ORDER BY rowid gives a stable order, normally the order in which the friends were added.
std::vector<int32_t> SqliteAccountStore::Friends(int32_t owner) {
  std::vector<int32_t> out;
  std::lock_guard<std::mutex> g(readLock_);
  Use u(read_[kFriends]);
  sqlite3_bind_int(u.st, 1, owner);
  while (sqlite3_step(u.st) == SQLITE_ROW) out.push_back(sqlite3_column_int(u.st, 0));
  return out;
}

// Reverse lookup: every owner whose list holds other, found through the friends_other index, in no
// set order.
std::vector<int32_t> SqliteAccountStore::ListedBy(int32_t other) {
  std::vector<int32_t> out;
  std::lock_guard<std::mutex> g(readLock_);
  Use u(read_[kListedBy]);
  sqlite3_bind_int(u.st, 1, other);
  while (sqlite3_step(u.st) == SQLITE_ROW) out.push_back(sqlite3_column_int(u.st, 0));
  return out;
}

bool SqliteAccountStore::IsFriend(int32_t owner, int32_t other) {
  std::lock_guard<std::mutex> g(readLock_);
  Use u(read_[kIsFriend]);
  sqlite3_bind_int(u.st, 1, owner);
  sqlite3_bind_int(u.st, 2, other);
  return sqlite3_step(u.st) == SQLITE_ROW;
}

// INSERT OR IGNORE makes a repeated add change nothing and return false. An id with no account
// fails the foreign key and also returns false.
bool SqliteAccountStore::AddFriend(int32_t owner, int32_t other) {
  if (owner == other) return false;
  std::lock_guard<std::mutex> g(lock_);
  Use u(st_[kAddFriend]);
  sqlite3_bind_int(u.st, 1, owner);
  sqlite3_bind_int(u.st, 2, other);
  return sqlite3_step(u.st) == SQLITE_DONE && sqlite3_changes(db_) == 1;
}

bool SqliteAccountStore::RemoveFriend(int32_t owner, int32_t other) {
  std::lock_guard<std::mutex> g(lock_);
  Use u(st_[kRemoveFriend]);
  sqlite3_bind_int(u.st, 1, owner);
  sqlite3_bind_int(u.st, 2, other);
  return sqlite3_step(u.st) == SQLITE_DONE && sqlite3_changes(db_) == 1;
}

std::vector<int32_t> SqliteAccountStore::Blocked(int32_t owner) {
  std::vector<int32_t> out;
  std::lock_guard<std::mutex> g(readLock_);
  Use u(read_[kBlocked]);
  sqlite3_bind_int(u.st, 1, owner);
  while (sqlite3_step(u.st) == SQLITE_ROW) out.push_back(sqlite3_column_int(u.st, 0));
  return out;
}

bool SqliteAccountStore::IsBlocked(int32_t owner, int32_t other) {
  std::lock_guard<std::mutex> g(readLock_);
  Use u(read_[kIsBlocked]);
  sqlite3_bind_int(u.st, 1, owner);
  sqlite3_bind_int(u.st, 2, other);
  return sqlite3_step(u.st) == SQLITE_ROW;
}

// The insert adds nothing when other has no account, when owner already has kMaxBlocks rows, or
// when the pair exists. Only the last of these counts as success.
bool SqliteAccountStore::Block(int32_t owner, int32_t other) {
  if (owner == other) return false;
  std::lock_guard<std::mutex> g(lock_);
  Use u(st_[kBlock]);
  sqlite3_bind_int(u.st, 1, owner);
  sqlite3_bind_int(u.st, 2, other);
  sqlite3_bind_int(u.st, 3, kMaxBlocks);
  if (sqlite3_step(u.st) != SQLITE_DONE) return false;
  if (sqlite3_changes(db_) == 1) return true;
  // Already blocked counts as done.
  Use again(st_[kIsBlocked]);
  // Uses db_'s own copy of kIsBlocked while lock_ is still held, so no write can come between the
  // insert and this check.
  sqlite3_bind_int(again.st, 1, owner);
  sqlite3_bind_int(again.st, 2, other);
  return sqlite3_step(again.st) == SQLITE_ROW;
}

// False when the pair was not blocked.
bool SqliteAccountStore::Unblock(int32_t owner, int32_t other) {
  std::lock_guard<std::mutex> g(lock_);
  Use u(st_[kUnblock]);
  sqlite3_bind_int(u.st, 1, owner);
  sqlite3_bind_int(u.st, 2, other);
  return sqlite3_step(u.st) == SQLITE_DONE && sqlite3_changes(db_) == 1;
}

}  // namespace zanvo::server
