// The account store's cases, run on both implementations: the SQLite file
// and a PostgreSQL database (a scratch database on the server the test
// fixture started).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <string>

#include "test_services.h"
#include "test_support.h"
#include "zanvo/core/block_records.h"
#include "zanvo/server/account_store.h"
#include "zanvo/server/rating.h"

using namespace zanvo::server;
using zanvo::server::test::TempDir;
using zanvo::testing::LoadServiceUrls;
using zanvo::testing::ScratchDatabase;

namespace {

enum class Kind { Sqlite, Postgres };

class AccountStoreTest : public ::testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    std::string err;
    if (GetParam() == Kind::Postgres) {
      auto urls = LoadServiceUrls(err);
      ASSERT_TRUE(urls) << err;
      pg = std::make_unique<ScratchDatabase>(urls->postgres);
      ASSERT_TRUE(pg->ok()) << pg->error();
      store = AccountStore::Open(pg->url(), PwhashLevel::Interactive, err);
    } else {
      store = AccountStore::Open(dir.path() / "a.db", PwhashLevel::Interactive, err);
    }
    ASSERT_TRUE(store) << err;
  }
  // The password hash as stored for `user`.
  std::string StoredHash(const std::string& user) {
    if (pg) return pg->Scalar("SELECT pwhash FROM accounts WHERE username = '" + user + "'");
    return Column(("SELECT pwhash FROM accounts WHERE user = '" + user + "'").c_str());
  }
  std::string Column(const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open((dir.path() / "a.db").c_str(), &db);
    sqlite3_stmt* st = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
  }
  TempDir dir;
  std::unique_ptr<ScratchDatabase> pg;
  std::unique_ptr<AccountStore> store;
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Stores, AccountStoreTest, ::testing::Values(Kind::Sqlite, Kind::Postgres),
                         [](const ::testing::TestParamInfo<Kind>& i) {
                           return i.param == Kind::Sqlite ? std::string("sqlite") : std::string("postgresql");
                         });

TEST_P(AccountStoreTest, CreateAuthenticateAndRefuse) {
  int32_t id = 0;
  ASSERT_EQ(store->Create("player1", "secret1", "Alice", 3, 9, true, &id), CreateResult::Created);
  EXPECT_GT(id, 0);
  // User names are unique whatever their case.
  EXPECT_EQ(store->Create("PLAYER1", "other", "Eve", 0, 0, false), CreateResult::NameTaken);

  auto a = store->Authenticate("player1", "secret1");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->id, id);
  EXPECT_EQ(a->nickname, "Alice");
  EXPECT_EQ(a->icon, 3);
  EXPECT_EQ(a->country, 9);
  EXPECT_TRUE(a->vip);
  EXPECT_FALSE(store->Authenticate("player1", "secret2"));
  EXPECT_FALSE(store->Authenticate("nobody", "secret1"));
  EXPECT_FALSE(store->Authenticate("player1", ""));

  // The stored form is a salted slow hash, never the password.
  std::string stored = StoredHash("player1");
  EXPECT_EQ(stored.find("secret1"), std::string::npos);
  EXPECT_EQ(stored.rfind("$argon2", 0), 0u) << stored;
  if (!pg) {
    EXPECT_EQ(Column("PRAGMA journal_mode"), "wal");
  }
}

TEST_P(AccountStoreTest, FieldRulesKeepValuesInsideTheRecordFields) {
  struct Case {
    const char* user;
    const char* password;
    const char* nick;
  } invalid[] = {
      {"", "pw", "n"},                       // empty user
      {"sixteen_chars_xx", "pw", "n"},       // longer than the login field
      {"G", "pw", "n"},                      // the guest name
      {"a-b", "pw", "n"},                    // special character
      {"a b", "pw", "n"},                    // blank
      {"user1", "", "n"},                    // empty password
      {"user1", "sixteen_chars_xx", "n"},    // password longer than the field
      {"user1", "pw", "x<script>"},          // nickname special
      {"user1", "pw", "sixteen_chars_xx"},   // nickname longer than the field
      {"user1", "pw", ""},                   // empty nickname
      {"us\ner", "pw", "n"},                 // control character
  };
  for (const Case& c : invalid)
    EXPECT_EQ(store->Create(c.user, c.password, c.nick, 0, 0, false), CreateResult::Invalid) << c.user << "/" << c.nick;
  // Quotes and SQL text that are allowed are stored literally.
  ASSERT_EQ(store->Create("Robert_1", "pw", "R\"; DROP--", 0, 0, false), CreateResult::Created);
  EXPECT_EQ(store->FindByUser("Robert_1")->nickname, "R\"; DROP--");
}

TEST_P(AccountStoreTest, ResultsAccumulatePerGame) {
  int32_t id = 0;
  ASSERT_EQ(store->Create("player2", "secret2", "Bob", 0, 0, false, &id), CreateResult::Created);
  GameStats s = store->Stats(id, 1);
  EXPECT_FLOAT_EQ(s.rating, 1500.0f);
  GameStats after;
  ASSERT_TRUE(store->ApplyResult(id, 1, 12.5f, 1, &after));
  EXPECT_FLOAT_EQ(after.rating, 1512.5f);
  ASSERT_TRUE(store->ApplyResult(id, 1, -4.0f, 255, &after));
  ASSERT_TRUE(store->ApplyResult(id, 1, 0.0f, 0, &after));
  s = store->Stats(id, 1);
  EXPECT_FLOAT_EQ(s.rating, 1508.5f);
  EXPECT_EQ(s.wins, 1);
  EXPECT_EQ(s.losses, 1);
  EXPECT_EQ(s.draws, 1);
  EXPECT_FLOAT_EQ(store->Stats(id, 2).rating, 1500.0f);  // another game starts fresh
  EXPECT_FALSE(store->ApplyResult(id, 1, std::numeric_limits<float>::quiet_NaN(), 1));
}

TEST_P(AccountStoreTest, FriendListsAreOneWay) {
  int32_t a = 0, b = 0, c = 0;
  store->Create("alice1", "pw", "Alice", 0, 0, false, &a);
  store->Create("bob123", "pw", "Bob", 0, 0, false, &b);
  store->Create("carol1", "pw", "Carol", 0, 0, false, &c);
  EXPECT_TRUE(store->AddFriend(a, b));
  EXPECT_FALSE(store->AddFriend(a, b));  // already there
  EXPECT_FALSE(store->AddFriend(a, a));
  EXPECT_FALSE(store->AddFriend(a, 9999));  // no such account
  EXPECT_TRUE(store->AddFriend(c, b));
  EXPECT_TRUE(store->IsFriend(a, b));
  EXPECT_FALSE(store->IsFriend(b, a));
  EXPECT_EQ(store->Friends(a), std::vector<int32_t>{b});
  auto listed = store->ListedBy(b);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<int32_t>{a, c}));
  EXPECT_TRUE(store->RemoveFriend(a, b));
  EXPECT_FALSE(store->RemoveFriend(a, b));
  EXPECT_TRUE(store->Friends(a).empty());
}

TEST_P(AccountStoreTest, BlockListsAreOneWayAndBounded) {
  int32_t a = 0, b = 0;
  store->Create("alice1", "pw", "Alice", 0, 0, false, &a);
  store->Create("bob123", "pw", "Bob", 0, 0, false, &b);
  struct Case {
    const char* name;
    bool block;
    int32_t other;
    bool done;
  } cases[] = {
      {"block", true, b, true},           {"again", true, b, true},
      {"oneself", true, a, false},        {"no such account", true, 9999, false},
      {"unblock", false, b, true},        {"unblock again", false, b, false},
      {"block once more", true, b, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.block ? store->Block(a, c.other) : store->Unblock(a, c.other), c.done);
  }
  EXPECT_EQ(store->Blocked(a), std::vector<int32_t>{b});
  EXPECT_TRUE(store->IsBlocked(a, b));
  EXPECT_FALSE(store->IsBlocked(b, a));
  EXPECT_TRUE(store->Blocked(b).empty());

  // Accounts written straight into the database (no password hashing): the
  // list stops at its bound.
  if (pg)
    pg->Scalar("INSERT INTO accounts(username, pwhash, nickname)"
               " SELECT 'x' || i, 'x', 'X' || i FROM generate_series(1, 120) AS i");
  else
    Column("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 120)"
           " INSERT INTO accounts(user, pwhash, nickname) SELECT 'x' || i, 'x', 'X' FROM n");
  int blocked = 1;
  for (int32_t other = b + 1; other <= b + 120; ++other) blocked += store->Block(a, other) ? 1 : 0;
  EXPECT_EQ(blocked, zanvo::kMaxBlocks);
  EXPECT_EQ(store->Blocked(a).size(), static_cast<size_t>(zanvo::kMaxBlocks));
  EXPECT_TRUE(store->Block(a, b));  // already on it: still done
}

TEST_P(AccountStoreTest, ProfileAndFlags) {
  int32_t id = 0;
  store->Create("player3", "secret3", "Carol", 0, 0, false, &id);
  EXPECT_TRUE(store->UpdateProfile(id, "Caroline", 7, 30));
  EXPECT_FALSE(store->UpdateProfile(id, "bad<nick", 7, 30));
  auto a = store->Get(id);
  EXPECT_EQ(a->nickname, "Caroline");
  EXPECT_EQ(a->icon, 7);
  EXPECT_EQ(a->country, 30);
  EXPECT_TRUE(store->SetSuspended("player3", true));
  EXPECT_TRUE(store->Get(id)->suspended);
  EXPECT_TRUE(store->SetPremium("player3", true));
  EXPECT_TRUE(store->Get(id)->vip);
  EXPECT_FALSE(store->SetSuspended("nobody", true));
}

TEST_P(AccountStoreTest, ATablesResultIsStoredForEveryPlayerOrForNone) {
  int32_t a = 0, b = 0;
  ASSERT_EQ(store->Create("player1", "secret1", "Alice", 1, 0, false, &a), CreateResult::Created);
  ASSERT_EQ(store->Create("player2", "secret2", "Bob", 1, 0, false, &b), CreateResult::Created);
  std::vector<GameStats> after;
  ASSERT_TRUE(store->ApplyResults(1, {{a, 16.0f, OUTCOME_WIN}, {b, -16.0f, OUTCOME_LOSS}}, &after));
  ASSERT_EQ(after.size(), 2u);
  EXPECT_FLOAT_EQ(after[0].rating, 1516.0f);
  EXPECT_EQ(after[1].losses, 1);
  // The second entry fails: the first one's change is rolled back with it.
  EXPECT_FALSE(store->ApplyResults(1, {{a, 16.0f, OUTCOME_WIN}, {b, NAN, OUTCOME_LOSS}}));
  EXPECT_FLOAT_EQ(store->Stats(a, 1).rating, 1516.0f);
  EXPECT_EQ(store->Stats(a, 1).wins, 1);
  EXPECT_EQ(store->Stats(b, 1).losses, 1);
}

TEST(LoginBackoff, WrongPasswordsSlowTheirAddressNeverTheOwnersAndACeilingHoldsOffManyAddresses) {
  using std::chrono::seconds;
  LoginBackoff b;
  auto t0 = LoginBackoff::Clock::now();
  for (int i = 0; i < LoginBackoff::kFreePairFailures; ++i) b.Failed("Alice", "10.0.0.1", t0);
  EXPECT_TRUE(b.Allowed("alice", "10.0.0.1", t0));  // the free tries
  b.Failed("alice", "10.0.0.1", t0);
  EXPECT_FALSE(b.Allowed("ALICE", "10.0.0.1", t0));  // that address waits, whatever the letters
  EXPECT_TRUE(b.Allowed("alice", "10.0.0.2", t0));   // the owner, elsewhere, does not
  EXPECT_TRUE(b.Allowed("bob", "10.0.0.1", t0));     // nor another account from there
  EXPECT_TRUE(b.Allowed("alice", "10.0.0.1", t0 + seconds(1)));
  b.Failed("alice", "10.0.0.1", t0 + seconds(1));
  EXPECT_FALSE(b.Allowed("alice", "10.0.0.1", t0 + seconds(2)));  // twice as long now
  b.Succeeded("alice", "10.0.0.1");
  EXPECT_TRUE(b.Allowed("alice", "10.0.0.1", t0 + seconds(2)));

  // Many accounts tried from one address: the address waits too.
  for (int i = 0; i <= LoginBackoff::kFreeAddressFailures; ++i) b.Failed("user" + std::to_string(i), "10.0.0.9", t0);
  EXPECT_FALSE(b.Allowed("someone", "10.0.0.9", t0));
  EXPECT_TRUE(b.Allowed("someone", "10.0.0.8", t0));
  EXPECT_TRUE(b.Allowed("someone", "10.0.0.9", t0 + LoginBackoff::kLongestWait));

  // One account guessed from many addresses, once each: past the ceiling an
  // address that failed for it waits, one that never did gets its check, and
  // the owner's success there lifts the ceiling.
  for (int i = 0; i < LoginBackoff::kAccountCeiling; ++i) b.Failed("carol", "10.1.0." + std::to_string(i), t0);
  EXPECT_FALSE(b.Allowed("carol", "10.1.0.3", t0));
  EXPECT_TRUE(b.Allowed("carol", "10.2.0.1", t0));
  EXPECT_TRUE(b.Allowed("dave", "10.1.0.3", t0));
  b.Succeeded("carol", "10.2.0.1");
  EXPECT_TRUE(b.Allowed("carol", "10.1.0.3", t0));

  // Failures long past are forgotten: the free tries come back.
  for (int i = 0; i < LoginBackoff::kFreePairFailures; ++i) b.Failed("erin", "10.3.0.1", t0);
  auto later = t0 + LoginBackoff::kMemory + seconds(1);
  b.Failed("erin", "10.3.0.1", later);
  EXPECT_TRUE(b.Allowed("erin", "10.3.0.1", later));
}

TEST(AddressQuota, CountsUsesPerAddressInASlidingWindow) {
  using std::chrono::seconds;
  AddressQuota q(2, seconds(60));
  auto t0 = AddressQuota::Clock::now();
  EXPECT_TRUE(q.Take("10.0.0.1", t0));
  EXPECT_TRUE(q.Take("10.0.0.1", t0 + seconds(30)));
  EXPECT_FALSE(q.Take("10.0.0.1", t0 + seconds(31)));
  EXPECT_TRUE(q.Take("10.0.0.2", t0 + seconds(31)));  // another address has its own
  q.GiveBack("10.0.0.1");                              // the last use did not happen
  EXPECT_TRUE(q.Take("10.0.0.1", t0 + seconds(32)));
  EXPECT_FALSE(q.Take("10.0.0.1", t0 + seconds(33)));
  EXPECT_TRUE(q.Take("10.0.0.1", t0 + seconds(61)));  // the first one left the window
}

TEST(Nicknames, AreTrimmedVisibleTextAndFoldedForComparison) {
  struct Valid {
    const char* nick;
    bool valid;
  } valid[] = {
      {"Alice", true},
      {"Ren\xc3\xa9" "e", true},                   // accented letters
      {"\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd", true},  // Cyrillic
      {"a b", true},
      {" Alice", false},                    // not trimmed
      {"Al\xe2\x80\x8bice", false},         // zero-width space
      {"Al\xe2\x80\xaeice", false},         // right-to-left override
      {"Al\xe2\x81\xa6ice", false},         // bidi isolate
      {"Al\xc2\xadice", false},             // soft hyphen
      {"Ali\xcc\x81" "ce", false},          // combining accent
      {"Al\xc2\xa0ice", false},             // no-break space
      {"Al\xef\xb8\x8fice", false},         // variation selector
      {"Al\xc2\x85ice", false},             // C1 control
      {"Al\xe9ice", false},                 // not UTF-8
      {"Guest12", false},                   // the server's guest names
      {"GUEST", false},
      {"gue5t", true},
      {"Ban11373", false},                  // the suspension marker
      {"BAN1I373", false},
  };
  for (const Valid& c : valid) EXPECT_EQ(ValidNickname(c.nick), c.valid) << c.nick;
  EXPECT_EQ(TrimNickname("  Bob  "), "Bob");

  // Pairs that look alike (same key) and pairs that do not.
  struct Pair {
    const char* a;
    const char* b;
    bool same;
  } pairs[] = {
      {"Alice", "ALICE", true},
      {"Alice", "\xd0\x90lice", true},              // Cyrillic A
      {"Alice", "\xce\x91lice", true},              // Greek Alpha
      {"Paypal", "\xd0\xa0\xd0\xb0ypal", true},     // Cyrillic Er and a
      {"Nick", "\xce\x9dick", true},                // Greek Nu
      {"Alice", "AIice", true},                     // capital I for l
      {"Alice", "A1ice", true},
      {"Bob", "B0b", true},
      {"modern", "rnodern", true},                  // rn for m
      {"Al ice", "Al  ice", true},
      {"Al\xe2\x80\x8bice", "Alice", true},         // an older row's invisible characters
      {"Z\xc3\x96" "E", "z\xc3\xb6" "e", true},        // Latin-1 capitals
      {"\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd", "\xd0\xb8\xd0\xb2\xd0\xb0\xd0\xbd", true},
      {"Alice", "Alicia", false},
      {"Rene", "Ren\xc3\xa9", false},
      {"Bob", "Rob", false},
  };
  for (const Pair& p : pairs) EXPECT_EQ(NicknameKey(p.a) == NicknameKey(p.b), p.same) << p.a << " / " << p.b;
}

TEST_P(AccountStoreTest, NicknamesThatLookAlikeAreRefusedButOlderOnesStay) {
  int32_t alice = 0, bob = 0;
  ASSERT_EQ(store->Create("alice1", "longpass1", "  Alice ", 0, 0, false, &alice), CreateResult::Created);
  EXPECT_EQ(store->Get(alice)->nickname, "Alice");  // trimmed
  ASSERT_EQ(store->Create("bob123", "longpass1", "Bob", 0, 0, false, &bob), CreateResult::Created);
  struct Case {
    const char* nick;
    CreateResult want;
  } cases[] = {
      {"alice", CreateResult::NicknameTaken},
      {"Alice ", CreateResult::NicknameTaken},
      {"\xd0\x90lice", CreateResult::NicknameTaken},  // Cyrillic A
      {"AIice", CreateResult::NicknameTaken},
      {"A1ICE", CreateResult::NicknameTaken},
      {"Al\xe2\x80\x8bice", CreateResult::Invalid},
      {"Guest5", CreateResult::Invalid},
      {"   ", CreateResult::Invalid},
      {"Alicia", CreateResult::Created},
  };
  int n = 0;
  for (const Case& c : cases)
    EXPECT_EQ(store->Create("newuser" + std::to_string(n++), "longpass1", c.nick, 0, 0, false), c.want) << c.nick;
  EXPECT_FALSE(store->UpdateProfile(bob, "\xd0\x90lice", 1, 1));
  EXPECT_FALSE(store->UpdateProfile(bob, "Guest1", 1, 1));
  EXPECT_TRUE(store->UpdateProfile(bob, "B0B", 1, 1));  // his own, in other letters
  EXPECT_EQ(store->Get(bob)->nickname, "B0B");

  // A database of the version before the keys, with two rows that look
  // alike: both stay, each may keep its nickname, nobody new may join them.
  store.reset();
  if (pg) {
    for (const char* sql : {"DROP INDEX accounts_nickkey", "ALTER TABLE accounts DROP COLUMN nickkey",
                            "DELETE FROM schema_version WHERE version > 2",
                            "INSERT INTO accounts(username, pwhash, nickname) VALUES('old1', 'x', 'Carol'),"
                            " ('old2', 'x', 'C\xd0\xb0rol')"})
      pg->Scalar(sql);
  } else {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir.path() / "a.db").c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db,
                           "DROP INDEX accounts_nickkey; ALTER TABLE accounts DROP COLUMN nickkey;"
                           "INSERT INTO accounts(user, pwhash, nickname) VALUES('old1', 'x', 'Carol'),"
                           " ('old2', 'x', 'CAROL ')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  if (pg) EXPECT_EQ(pg->Scalar("SELECT count(*) FROM information_schema.columns WHERE column_name = 'nickkey'"), "0");
  else EXPECT_EQ(Column("SELECT count(*) FROM pragma_table_info('accounts') WHERE name = 'nickkey'"), "0");
  std::string err;
  store = AccountStore::Open(pg ? std::filesystem::path(pg->url()) : dir.path() / "a.db", PwhashLevel::Interactive,
                             err);
  ASSERT_TRUE(store) << err;
  auto old2 = store->FindByUser("old2");
  ASSERT_TRUE(old2);
  EXPECT_TRUE(store->UpdateProfile(old2->id, old2->nickname, 7, 7));
  EXPECT_EQ(store->Create("later1", "longpass1", "carol", 0, 0, false), CreateResult::NicknameTaken);
  EXPECT_EQ(store->Create("later2", "longpass1", "alice", 0, 0, false), CreateResult::NicknameTaken);
  EXPECT_FALSE(store->UpdateProfile(bob, "Carol", 1, 1));
}

// What only the shared database has: several processes, a schema that the
// server migrates, and connections that break.
class PostgresStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string err;
    auto urls = LoadServiceUrls(err);
    ASSERT_TRUE(urls) << err;
    db = std::make_unique<ScratchDatabase>(urls->postgres);
    ASSERT_TRUE(db->ok()) << db->error();
  }
  std::unique_ptr<AccountStore> Open(std::string& err) {
    return AccountStore::Open(db->url(), PwhashLevel::Interactive, err);
  }
  std::unique_ptr<ScratchDatabase> db;
};

TEST_F(PostgresStoreTest, NodesShareOneSchemaAndANewerOneIsRefused) {
  std::string err;
  auto a = Open(err);
  ASSERT_TRUE(a) << err;
  auto b = Open(err);  // a second node finds the schema in place
  ASSERT_TRUE(b) << err;
  EXPECT_EQ(db->Scalar("SELECT count(*) FROM schema_version"), "3");
  int32_t id = 0;
  ASSERT_EQ(a->Create("player1", "secret1", "Alice", 1, 0, false, &id), CreateResult::Created);
  ASSERT_TRUE(b->Authenticate("player1", "secret1"));
  EXPECT_EQ(b->Create("Player1", "secret9", "Eve", 1, 0, false), CreateResult::NameTaken);
  std::vector<GameStats> after;
  ASSERT_TRUE(b->ApplyResults(1, {{id, 10.0f, OUTCOME_WIN}}, &after));
  EXPECT_FLOAT_EQ(a->Stats(id, 1).rating, 1510.0f);

  db->Scalar("INSERT INTO schema_version(version) VALUES(99)");
  EXPECT_FALSE(Open(err));
  EXPECT_NE(err.find("newer"), std::string::npos) << err;
  EXPECT_EQ(err.find("postgresql://"), std::string::npos) << "the URL holds the password: " << err;
}

TEST_F(PostgresStoreTest, ADatabaseOfTheFirstVersionGainsBlockLists) {
  std::string err;
  int32_t a = 0, b = 0;
  {
    auto store = Open(err);
    ASSERT_TRUE(store) << err;
    ASSERT_EQ(store->Create("player1", "secret1", "Alice", 1, 0, false, &a), CreateResult::Created);
    ASSERT_EQ(store->Create("player2", "secret2", "Bob", 1, 0, false, &b), CreateResult::Created);
  }
  // As a server of the first version left it: no block lists.
  db->Scalar("DROP TABLE blocks");
  db->Scalar("DELETE FROM schema_version WHERE version > 1");
  auto store = Open(err);
  ASSERT_TRUE(store) << err;
  EXPECT_TRUE(store->Block(a, b));
  EXPECT_TRUE(store->IsBlocked(a, b));
  EXPECT_TRUE(store->Authenticate("player1", "secret1"));  // the accounts stayed
}

TEST_F(PostgresStoreTest, ABrokenConnectionIsOpenedAgain) {
  std::string err;
  auto store = Open(err);
  ASSERT_TRUE(store) << err;
  int32_t id = 0;
  ASSERT_EQ(store->Create("player2", "secret2", "Bob", 1, 0, false, &id), CreateResult::Created);
  // As when the database restarts: the server ends every session on it.
  db->Scalar("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity"
             " WHERE datname = current_database() AND pid <> pg_backend_pid()");
  // The store finds its connection broken, connects again, prepares its
  // statements again and answers.
  ASSERT_TRUE(store->Get(id));
  EXPECT_TRUE(store->ApplyResult(id, 1, 5.0f, OUTCOME_WIN));
  EXPECT_FLOAT_EQ(store->Stats(id, 1).rating, 1505.0f);
}

TEST(StoreChoice, TheDatabaseSettingChoosesTheStore) {
  struct Row {
    const char* what;
    const char* database;
    bool postgres;
  } rows[] = {
      {"file", "zanvo.db", false},
      {"absolute file", "/var/lib/zanvo/zanvo.db", false},
      {"url", "postgresql://zanvo@db.example/zanvo", true},
      {"short scheme", "postgres://zanvo@db.example/zanvo", true},
      {"file named like a scheme", "postgresql.db", false},
  };
  for (const Row& r : rows) EXPECT_EQ(AccountStore::IsPostgresUrl(r.database), r.postgres) << r.what;
}
