#include "zanvo/server/room_server.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <deque>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "zanvo/core/lag_records.h"
#include "zanvo/core/seat_hold_records.h"
#include "chess_messages.h"
#include "zanvo/core/table_log.h"
#include "zanvo/server/chess_referee.h"
#include "zanvo/server/lobby_service.h"
#include "zanvo/server/log.h"
#include "zanvo/server/rating.h"
#include "zanvo/server/token_bucket.h"

namespace zanvo::server {

namespace {

constexpr int kSeatSlots = 6;
constexpr int kMaxTournamentRounds = 20;

// A player's relay budget holds this many seconds' worth of records, and of
// bytes; his waiting records may fill it once more before he is closed.
constexpr double kRelayRecordBurstSeconds = 3;
constexpr double kRelayByteBurstSeconds = 8;
constexpr double kSeatActionBurst = 10;
// Records a resumed hall lacks go out as its link takes them: never more
// than this waits unacknowledged, far under the peer's limit.
constexpr size_t kResendWindow = 64 * 1024;

// Smallest length each record from a hall must have before it is read.
size_t MinRequestSize(uint32_t id) {
  switch (id) {
    case ROOM_LOGIN: return sizeof(RoomLogin);
    case ROOM_ENTER_SERVER: return sizeof(RoomEnterServer);
    case ROOM_ACTION: return sizeof(RoomAction);
    case ROOM_LEAVE_TABLE: return sizeof(RoomLeaveTable);
    case ROOM_CREATE_ACCOUNT: return sizeof(RoomCreateAccount);
    case ROOM_GAME_RESULT: return sizeof(RoomGameResult);
    case ROOM_CHAT: return sizeof(RoomChat);
    case ROOM_PROFILE_CHANGE: return sizeof(RoomProfileChange);
    case ROOM_COUNTS_REQUEST: return sizeof(RoomCountsRequest);
    default: return sizeof(NetHeader);
  }
}

// Ids only a server may send, and the hall-to-game ids: a hall that sends
// one is never relayed, so no player can forge them for another.
bool ServerOnlyId(uint32_t id) {
  switch (id) {
    case ROOM_COUNTS:
    case ROOM_LOGIN_OK:
    case ROOM_WELCOME:
    case ROOM_NOTICE:
    case ROOM_PLAYER_JOINED:
    case ROOM_SNAPSHOT:
    case ROOM_GAME_START:
    case ROOM_REFUSED:
    case ROOM_ACCOUNT_ANSWER:
    case ROOM_TABLE_STATE:
    case ROOM_IN_PHASE:
    case ROOM_IGNORED:
    case ROOM_LAG:
    case ROOM_SEAT_HOLD:
    case GAME_OPTIONS:
    case GAME_CLOSE:
    case GAME_SETUP:
      return true;
    default:
      return false;
  }
}

// The answer to entering a game server: the player's statistics there.
RoomWelcome WelcomeOf(const GameStats& stats, bool vip) {
  RoomWelcome w{};
  w.rating = stats.rating;
  w.wins = stats.wins;
  w.losses = stats.losses;
  w.draws = stats.draws;
  w.vip = vip ? 1 : 0;
  return w;
}

}  // namespace

TimeOfDay LocalTimeOfDay() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return TimeOfDay{tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_yday};
}

struct RoomServer::Player {
  ConnId id = 0;
  std::string address;
  TokenChain chain;
  Clock::time_point connectedAt;
  Clock::time_point lastInRoom{};  // the last tick that found him in a room
  bool busy = false;      // a password check runs for this connection
  bool loggedIn = false;  // answered with ROOM_LOGIN_OK; one login per connection
  bool closing = false;
  bool welcomed = false;  // entered the game server
  int32_t userId = 0;
  int32_t accountId = 0;
  bool guest = false;
  std::string nickname;
  int32_t icon = 0;
  int32_t country = 0;
  bool vip = false;
  int32_t gameId = 0;
  GameStats stats;
  int room = -1;
  int table = -1;
  int seat = -1;
  bool ready = false;
  int watching = -1;
  bool watchSeated = false;
  std::string ticketKey;  // an account's login ticket, renewed while he is on the server
  bool held = false;     // connection gone, seat kept until holdEnds
  bool resumed = false;  // came back; his next entry of the room takes up his seat again
  Clock::time_point holdEnds{};
  // The table records sent to him (the latest kept while his game could be
  // held) and the count of those that came from him, both from the start of
  // his connection; what either end lacks after a drop is sent again. While
  // he is held or on his way back to his game his table records only go
  // into the log.
  TableLog sent;
  uint32_t received = 0;
  uint32_t sentAtHold = 0;  // sent.Count() when the hold began
  uint32_t resendFrom = 0;  // the first of `sent` his resumed hall lacks
  std::deque<TableLog::Entry> resending;  // what his resumed hall still lacks, in order

  // What he costs the others. His table records spend the relay budget;
  // past it they wait here (his cost) and go out as it refills.
  TokenBucket relayRecords;
  TokenBucket relayBytes;
  std::deque<std::vector<uint8_t>> slowed;
  size_t slowedBytes = 0;
  uint32_t resumeAllowance = 0;  // records his resumed hall sends again, outside the budget
  TokenBucket seatActions;       // each one echoes to the whole room
};

// The running game of a table: who plays it, what they reported, and the
// referee that follows its moves where the room's game has one.
struct RoomServer::Game {
  std::vector<int32_t> players;   // user ids in seat order at the start
  std::vector<int32_t> accounts;  // their accounts (0: guest), kept after they go
  std::vector<float> ratings;     // at the start: the changes are computed from these
  int32_t designated = -1;
  std::map<int32_t, std::vector<uint8_t>> reports;  // reporter -> outcomes in player order
  float factor = 1.0f;  // of the last waiting report
  std::unique_ptr<ChessReferee> referee;
  // A claim on the other player's clock, held until the server's clock
  // bears it out, and who made it.
  std::vector<uint8_t> heldClaim;
  int32_t claimBy = -1;

  int IndexOf(int32_t userId) const {
    auto it = std::find(players.begin(), players.end(), userId);
    return it == players.end() ? -1 : static_cast<int>(it - players.begin());
  }
  int SideOf(int32_t userId) const { return userId == designated ? 1 : 0; }
};

struct RoomServer::Table {
  std::array<int32_t, kSeatSlots> seat;
  std::array<bool, kSeatSlots> ready{};
  bool inPlay = false;
  std::unique_ptr<Game> game;  // while inPlay
  std::vector<ConnId> watchers;
  Table() { seat.fill(-1); }
};

struct RoomServer::Room {
  RoomConfig cfg;
  int index = 0;
  std::vector<ConnId> members;  // in order of entry
  std::array<Table, kTableCount> tables;
  // Tournament rounds.
  bool running = false;
  bool roundPlaying = false;
  int rounds = 0;
  int lastStartDay = -1;
  int lastStartHour = -1;
  Clock::time_point roundAt{};
};

RoomServer::RoomServer(const ServerConfig& cfg, AccountStore& store, LoginTickets& tickets, RoomCounts& counts,
                       Counters& counters, Outbox& out, Deferrer& deferrer)
    : cfg_(cfg),
      store_(store),
      tickets_(tickets),
      counts_(counts),
      counters_(counters),
      out_(out),
      deferrer_(deferrer),
      clock_(LocalTimeOfDay),
      newAccounts_(cfg.accountsPerHour, std::chrono::hours(1)),
      guests_(cfg.guestsPerHour, std::chrono::hours(1)),
      rng_(std::random_device{}()) {
  for (size_t i = 0; i < cfg.rooms.size(); ++i) {
    auto r = std::make_unique<Room>();
    r->cfg = cfg.rooms[i];
    r->cfg.seats = std::clamp(r->cfg.seats, 1, kSeatSlots);
    r->index = static_cast<int>(i);
    rooms_.push_back(std::move(r));
  }
}

RoomServer::~RoomServer() = default;

RoomServer::Player* RoomServer::Find(ConnId id) {
  auto it = players_.find(id);
  return it == players_.end() ? nullptr : it->second.get();
}

RoomServer::Player* RoomServer::FindUser(int32_t userId) {
  auto it = byUser_.find(userId);
  return it == byUser_.end() ? nullptr : Find(it->second);
}

void RoomServer::Drop(ConnId id, const char* why, uint32_t recordId, std::atomic<uint64_t>& counter) {
  ++counter;
  LogLine("game: connection %u: record %u refused: %s", id, recordId, why);
}

void RoomServer::SendTo(Player& p, void* rec, size_t length, int32_t userId) {
  if (IsTableRecord(rec, length)) {
    p.sent.Add(rec, length, userId, KeepsTable(p));
    if (p.held || p.resumed) return;
    if (!p.resending.empty()) {
      // Behind what his resumed hall still lacks, in order.
      const auto* bytes = static_cast<const uint8_t*>(rec);
      p.resending.push_back(TableLog::Entry{std::vector<uint8_t>(bytes, bytes + length), userId});
      return;
    }
  }
  Transmit(p, rec, length, userId);
}

void RoomServer::Transmit(Player& p, void* rec, size_t length, int32_t userId) {
  NetHeader h;
  std::memcpy(&h, rec, sizeof h);
  h.userId = userId;
  StampOutgoing(h, p.chain);
  std::memcpy(rec, &h, sizeof h);
  out_.Send(p.id, rec, length);
}

void RoomServer::Refuse(Player& p, uint32_t refusedId) {
  RoomRefused r{};
  r.refusedId = refusedId;
  SendRecord(p, r, ROOM_REFUSED, p.userId);
}

void RoomServer::Notice(Player& p, const std::string& text) {
  uint8_t rec[sizeof(NetHeader) + kNoticeMaxChars + 1] = {};
  size_t n = std::min(text.size(), kNoticeMaxChars);
  std::memcpy(rec + sizeof(NetHeader), text.data(), n);
  NetHeader h{};
  h.id = ROOM_NOTICE;
  h.size = sizeof rec;
  std::memcpy(rec, &h, sizeof h);
  SendTo(p, rec, sizeof rec, p.userId);
}

// ---- connection events -------------------------------------------------------

void RoomServer::OnConnect(ConnId id, const std::string& address) {
  auto p = std::make_unique<Player>();
  p->id = id;
  p->address = address;
  p->connectedAt = Clock::now();
  const double records = cfg_.relayRecordsPerSecond, bytes = cfg_.relayBytesPerSecond;
  p->relayRecords = TokenBucket(records, records * kRelayRecordBurstSeconds, p->connectedAt);
  p->relayBytes = TokenBucket(bytes, bytes * kRelayByteBurstSeconds, p->connectedAt);
  p->seatActions = TokenBucket(cfg_.seatActionsPerSecond, kSeatActionBurst, p->connectedAt);
  players_[id] = std::move(p);
}

int32_t RoomServer::NextUserId() {
  // Wraps before the int runs out, past ids still in use.
  for (;;) {
    int32_t id = nextUserId_;
    nextUserId_ = nextUserId_ >= INT32_MAX - 1 ? 1 : nextUserId_ + 1;
    if (!byUser_.count(id)) return id;
  }
}

void RoomServer::OnDisconnect(ConnId id) {
  Player* p = Find(id);
  if (!p) return;
  if (Holdable(*p)) return Hold(*p);
  if (p->room >= 0) LeaveRoom(*p, ACTION_DROPPED);
  if (p->welcomed) byUser_.erase(p->userId);
  players_.erase(id);
}

void RoomServer::OnReceive(ConnId id, const uint8_t* data, size_t length) {
  Player* p = Find(id);
  if (!p) return;
  NetHeader h;
  if (!ReadRecord(data, length, h)) return Drop(id, "shorter than a header", 0, counters_.tooShort);
  if (!TokenLooksValid(h)) return Drop(id, "bad token", h.id, counters_.badToken);
  if (length < MinRequestSize(h.id)) return Drop(id, "too short for its id", h.id, counters_.tooShort);
  if (length > kMaxRecordSize) return Drop(id, "too long", h.id, counters_.tooShort);
  // Counted as the hall counts what it sends, whatever becomes of it here.
  if (p->welcomed && IsTableRecord(data, length)) ++p->received;

  switch (h.id) {
    case ROOM_KEEPALIVE: {
      std::vector<uint8_t> echo(data, data + length);
      SendTo(*p, echo.data(), echo.size(), p->userId);
      return;
    }
    case ROOM_LOGIN: {
      RoomLogin rec;
      ReadRecord(data, length, rec);
      return OnLogin(*p, rec);
    }
    case ROOM_CREATE_ACCOUNT: {
      RoomCreateAccount rec;
      ReadRecord(data, length, rec);
      return OnCreateAccount(*p, rec);
    }
    case ROOM_ENTER_SERVER: {
      RoomEnterServer rec;
      ReadRecord(data, length, rec);
      return OnEnterServer(*p, rec);
    }
    case ROOM_PROFILE_CHANGE: {
      RoomProfileChange rec;
      ReadRecord(data, length, rec);
      if (p->busy) return Drop(id, "a password check runs already", h.id, counters_.notAllowed);
      p->busy = true;
      return ApplyProfileChange(
          store_, deferrer_, rec, counters_, p->address, [this, id] {
            if (Player* q = Find(id)) q->busy = false;
          },
          profileListener_);
    }
    case ROOM_COUNTS_REQUEST: {
      std::vector<uint8_t> rec = BuildCountsRecord(counts_.Snapshot());
      SendTo(*p, rec.data(), rec.size(), 0);
      return;
    }
    case ROOM_QUIT:
      if (p->room >= 0) LeaveRoom(*p, ACTION_LEAVE_ROOM);
      out_.Close(id);
      return;
    default:
      break;
  }
  if (!p->welcomed) return Drop(id, "not on this server yet", h.id, counters_.notAllowed);
  switch (h.id) {
    case ROOM_ACTION: {
      RoomAction rec;
      ReadRecord(data, length, rec);
      return OnAction(*p, rec);
    }
    case ROOM_RESUME:
      return Resume(*p, data, length);
    case ROOM_LEAVE_TABLE:
      return OnLeaveTable(*p, data, length);
    case ROOM_GAME_RESULT: {
      RoomGameResult rec;
      ReadRecord(data, length, rec);
      return OnResult(*p, rec);
    }
    case ROOM_CHAT: {
      RoomChat rec;
      ReadRecord(data, length, rec);
      return OnChat(*p, rec);
    }
    default:
      if (ServerOnlyId(h.id)) return Drop(id, "a server's record", h.id, counters_.notAllowed);
      return RelayAtTable(*p, data, length);
  }
}

// ---- login, accounts, game selection ----------------------------------------

void RoomServer::OnLogin(Player& p, const RoomLogin& rec) {
  if (p.busy || p.welcomed || p.loggedIn) return Drop(p.id, "login out of turn", ROOM_LOGIN, counters_.notAllowed);
  std::string user(TextOf(rec.user));
  std::string password(TextOf(rec.password));

  auto answer = [this](Player& pl, const Account* acct, const std::string& guestName) {
    RoomLoginOk ok{};
    int32_t loginId = NextUserId();
    pl.loggedIn = true;
    LoginTicket t;
    if (acct) {
      ok.accountId = acct->id;
      ok.country = acct->country;
      ok.icon = acct->icon;
      ok.vip = acct->vip ? 1 : 0;
      if (acct->suspended) {
        CopyText(ok.nickname, kSuspendedNickname);  // no ticket: it cannot enter a server
      } else {
        CopyText(ok.nickname, acct->nickname);
        t = tickets_.Issue(acct->id, "", pl.address);
      }
    } else {
      CopyText(ok.nickname, guestName);
      t = tickets_.Issue(0, guestName, pl.address);
    }
    CopyText(ok.echo60, t.key);
    ok.echo104 = t.word;
    TimeOfDay tod = clock_();
    ok.clock[0] = static_cast<int8_t>(tod.hour);
    ok.clock[1] = static_cast<int8_t>(tod.minute);
    ok.clock[2] = static_cast<int8_t>(tod.second);
    SendRecord(pl, ok, ROOM_LOGIN_OK, loginId);
    LogLine("game: connection %u logged in as %s", pl.id, acct ? acct->user.c_str() : guestName.c_str());
  };

  if (user.empty() || user == "G") {
    if (!guests_.Take(p.address)) {
      Drop(p.id, "guest logins of its address for the hour used up", ROOM_LOGIN, counters_.guestQuota);
      Notice(p, "Too many guest logins from your address. Please log in with an account or try again later.");
      return Refuse(p, ROOM_LOGIN);
    }
    // "Guest" and at most ten digits fill the 16-byte nickname field.
    int32_t n = nextGuest_;
    nextGuest_ = nextGuest_ >= INT32_MAX - 1 ? 1 : nextGuest_ + 1;
    answer(p, nullptr, kGuestPrefix + std::to_string(n));
    return;
  }
  LoginBackoff& backoff = store_.backoff();
  if (!backoff.Allowed(user, p.address)) {
    // Refused without a check: guessing passwords gets slower, not cheaper.
    ++counters_.loginBackoff;
    Drop(p.id, "login during the back-off after failed ones", ROOM_LOGIN, counters_.notAllowed);
    return Refuse(p, ROOM_LOGIN);
  }
  p.busy = true;
  auto result = std::make_shared<std::optional<Account>>();
  ConnId id = p.id;
  std::string address = p.address;
  bool queued = deferrer_.Defer([this, result, user, password] { *result = store_.Authenticate(user, password); },
                                [this, result, id, user, address, answer, &backoff] {
                                  if (*result) backoff.Succeeded(user, address);
                                  else backoff.Failed(user, address);
                                  Player* pl = Find(id);
                                  if (!pl) return;
                                  pl->busy = false;
                                  if (!*result) {
                                    ++counters_.notAllowed;
                                    ++counters_.wrongPassword;
                                    LogLine("game: connection %u: login refused for %s", id, user.c_str());
                                    Refuse(*pl, ROOM_LOGIN);
                                    return;
                                  }
                                  answer(*pl, &**result, "");
                                });
  if (!queued) {
    p.busy = false;
    Drop(p.id, "password checks full", ROOM_LOGIN, counters_.busy);
    Notice(p, "The server is busy. Please try again in a moment.");
    Refuse(p, ROOM_LOGIN);
  }
}

void RoomServer::OnCreateAccount(Player& p, const RoomCreateAccount& rec) {
  if (p.busy || p.welcomed) return Drop(p.id, "account creation out of turn", ROOM_CREATE_ACCOUNT, counters_.notAllowed);
  std::string user(TextOf(rec.user));
  std::string password(TextOf(rec.password));
  std::string nickname(TextOf(rec.nickname));
  if (nickname.empty()) nickname = user;
  int32_t icon = rec.head;
  int32_t country = rec.country;
  if (country < 0 || country >= kCountryCount) country = 0;
  // The answer carries one byte more than the hall must read: why a new
  // account was refused, so the hall can say what to change.
  auto answer = [this](Player& pl, CreateResult r, uint8_t reason = ACCOUNT_REASON_NONE) {
    uint8_t bytes[kAccountReasonOffset + 1] = {};
    RoomAccountAnswer a{};
    a.h.id = ROOM_ACCOUNT_ANSWER;
    a.h.size = sizeof bytes;
    a.created = r == CreateResult::Created ? 1 : 0;
    a.nameTaken = r == CreateResult::NameTaken ? 1 : 0;
    if (r == CreateResult::NicknameTaken) reason = ACCOUNT_REASON_NICKNAME_TAKEN;
    if (r == CreateResult::Invalid && reason == ACCOUNT_REASON_NONE) reason = ACCOUNT_REASON_INVALID_TEXT;
    std::memcpy(bytes, &a, sizeof a);
    bytes[kAccountReasonOffset] = reason;
    SendTo(pl, bytes, sizeof bytes, 0);
  };
  if (icon < 0 || icon > kMaxIcon) {
    ++counters_.accountRefused;
    LogLine("game: connection %u: account refused: avatar %d out of range", p.id, icon);
    return answer(p, CreateResult::Invalid);
  }
  if (!ValidNewPassword(password)) {
    const bool shortOne = password.size() < kNewPasswordMin;
    ++counters_.accountRefused;
    LogLine("game: connection %u: account %s refused: password %s", p.id, user.c_str(),
            shortOne ? "too short" : "not valid");
    return answer(p, CreateResult::Invalid, shortOne ? ACCOUNT_REASON_PASSWORD_SHORT : ACCOUNT_REASON_INVALID_TEXT);
  }
  // Taken now, given back unless the account is made: several connections
  // from one address cannot pass the limit together.
  if (!newAccounts_.Take(p.address)) {
    Drop(p.id, "new accounts of its address for the hour used up", ROOM_CREATE_ACCOUNT, counters_.accountQuota);
    Notice(p, "Too many new accounts from your address. Please try again later.");
    return answer(p, CreateResult::Failed);
  }
  p.busy = true;
  auto result = std::make_shared<CreateResult>(CreateResult::Failed);
  ConnId id = p.id;
  bool queued = deferrer_.Defer(
      [this, result, user, password, nickname, icon, country] {
        *result = store_.Create(user, password, nickname, icon, country, false);
      },
      [this, result, id, user, answer, address = p.address] {
        if (*result != CreateResult::Created) {
          newAccounts_.GiveBack(address);
          ++counters_.accountRefused;
        }
        Player* pl = Find(id);
        if (!pl) return;
        pl->busy = false;
        const char* what = *result == CreateResult::Created     ? "created"
                           : *result == CreateResult::NameTaken ? "refused: name taken"
                           : *result == CreateResult::NicknameTaken ? "refused: nickname taken"
                           : *result == CreateResult::Invalid   ? "refused: invalid fields"
                                                                : "failed";
        LogLine("game: connection %u: account %s %s", id, user.c_str(), what);
        answer(*pl, *result);
      },
      Urgency::Later);
  if (!queued) {
    p.busy = false;
    newAccounts_.GiveBack(p.address);
    Drop(p.id, "password checks full", ROOM_CREATE_ACCOUNT, counters_.busy);
    answer(p, CreateResult::Failed);
  }
}

void RoomServer::OnEnterServer(Player& p, const RoomEnterServer& rec) {
  if (p.busy || p.welcomed) return Drop(p.id, "game selection out of turn", ROOM_ENTER_SERVER, counters_.notAllowed);
  std::optional<LoginTicket> t = tickets_.Check(TextOf(rec.echo60), rec.echo104, rec.accountId, p.address);
  bool gameServed = std::any_of(rooms_.begin(), rooms_.end(),
                                [&](const auto& r) { return r->cfg.gameId == rec.gameNumber; });
  std::optional<Account> acct;
  if (t && t->accountId > 0) acct = store_.Get(t->accountId);
  if (!t || !gameServed || (t->accountId > 0 && (!acct || acct->suspended))) {
    Drop(p.id, !t ? "no valid login" : !gameServed ? "game not served" : "account gone", ROOM_ENTER_SERVER,
         counters_.notAllowed);
    Refuse(p, ROOM_ENTER_SERVER);
    return;
  }
  p.userId = NextUserId();
  p.gameId = rec.gameNumber;
  if (acct) {
    p.accountId = acct->id;
    p.ticketKey = std::string(TextOf(rec.echo60));
    p.nickname = acct->nickname;
    p.icon = acct->icon;
    p.country = acct->country;
    p.vip = acct->vip;
    p.stats = store_.Stats(acct->id, p.gameId);
  } else {
    p.guest = true;
    p.nickname = t->guestName;
    p.icon = std::clamp(rec.icon, 0, kMaxIcon);
    p.country = (rec.country >= 0 && rec.country < kCountryCount) ? rec.country : 0;
  }
  p.welcomed = true;
  byUser_[p.userId] = p.id;
  RoomWelcome w = WelcomeOf(p.stats, p.vip);
  SendRecord(p, w, ROOM_WELCOME, p.userId);
  LogLine("game: connection %u entered game %d as user %d (%s)", p.id, p.gameId, p.userId, p.nickname.c_str());
}

// ---- rooms and tables --------------------------------------------------------

PLAYERINFO RoomServer::InfoOf(const Player& p) const {
  PLAYERINFO i = EmptyPlayer();
  CopyText(i.name, p.nickname);
  i.userId = p.userId;
  i.rating = p.stats.rating;
  i.icon = p.icon;
  i.country = p.country;
  i.table = p.table;
  i.seat = p.seat >= 0 ? static_cast<uint8_t>(p.seat) : 255;
  i.ready = p.ready ? 1 : 0;
  i.accountId = p.accountId;
  i.vip = p.vip ? 1 : 0;
  i.wins = p.stats.wins;
  i.losses = p.stats.losses;
  i.draws = p.stats.draws;
  return i;
}

int RoomServer::AtTable(const Player& p) const {
  if (p.watching >= 0) return p.watching;
  return p.table;
}

void RoomServer::PublishCount(int room) {
  counts_.Set(static_cast<size_t>(room), static_cast<int32_t>(rooms_[room]->members.size()));
}

void RoomServer::BroadcastRoom(Room& room, const void* rec, size_t length, int32_t userId, ConnId except) {
  std::vector<uint8_t> buf(static_cast<const uint8_t*>(rec), static_cast<const uint8_t*>(rec) + length);
  for (ConnId m : room.members) {
    if (m == except) continue;
    if (Player* q = Find(m)) SendTo(*q, buf.data(), buf.size(), userId);
  }
}

void RoomServer::SendToTable(Room& room, int table, const void* rec, size_t length, int32_t userId, ConnId except) {
  Table& t = room.tables[table];
  std::vector<uint8_t> buf(static_cast<const uint8_t*>(rec), static_cast<const uint8_t*>(rec) + length);
  for (int s = 0; s < room.cfg.seats; ++s) {
    if (t.seat[s] < 0) continue;
    Player* q = FindUser(t.seat[s]);
    if (q && q->id != except) SendTo(*q, buf.data(), buf.size(), userId);
  }
  for (ConnId w : t.watchers) {
    if (w == except) continue;
    Player* q = Find(w);
    // A seated watcher already got it when he watches his own table.
    if (q && !(q->room == room.index && q->table == table)) SendTo(*q, buf.data(), buf.size(), userId);
  }
}

void RoomServer::EchoAction(Room& room, int32_t code, int32_t actor, int32_t arg, uint8_t seat) {
  RoomAction a{};
  a.h.id = ROOM_ACTION;
  a.h.size = sizeof a;
  a.code = code;
  a.actor = actor;
  a.arg = arg;
  a.seat = seat;
  BroadcastRoom(room, &a, sizeof a, actor);
}

void RoomServer::SendSnapshot(Player& p) {
  Room& room = *rooms_[p.room];
  auto snap = std::make_unique<RoomSnapshot>();
  std::memset(snap.get(), 0, sizeof(RoomSnapshot));
  snap->h.id = ROOM_SNAPSHOT;
  snap->h.size = sizeof(RoomSnapshot);
  int n = 0;
  auto put = [&](const Player& q) {
    PLAYERINFO i = InfoOf(q);
    PlayerToWire(i, snap->players[n++]);
  };
  put(p);  // the receiver comes first
  for (ConnId m : room.members) {
    if (n >= kSnapshotMaxPlayers) break;
    if (m == p.id) continue;
    if (Player* q = Find(m)) put(*q);
  }
  snap->count = n;
  if (room.cfg.tournament) std::memcpy(snap->tournamentHours, room.cfg.hours.data(), 4);
  else std::memset(snap->tournamentHours, 0xff, 4);
  for (int t = 0; t < kTableCount; ++t) snap->inPlay[t] = room.tables[t].inPlay ? 1 : 0;
  SendTo(p, snap.get(), sizeof(RoomSnapshot), p.userId);
}

void RoomServer::EnterRoom(Player& p, int roomNo) {
  if (roomNo < 0 || roomNo >= static_cast<int>(rooms_.size()) || rooms_[roomNo]->cfg.gameId != p.gameId ||
      !ServesRoom(cfg_, rooms_[roomNo]->cfg)) {
    Drop(p.id, "no such room for this game on this node", ROOM_ACTION, counters_.notAllowed);
    return Refuse(p, ROOM_ACTION);
  }
  Room& room = *rooms_[roomNo];
  if (room.cfg.premium && !p.vip) {
    Drop(p.id, "premium room", ROOM_ACTION, counters_.notAllowed);
    Notice(p, "This room is for premium members only.");
    return Refuse(p, ROOM_ACTION);
  }
  // Back without asking for the held seat (a hall that cannot go on with
  // the game): the seat is given up before he enters anew.
  const bool resumed = std::exchange(p.resumed, false);
  if (p.accountId > 0 && !resumed)
    for (auto& [id, q] : players_)
      if (q->held && q->accountId == p.accountId && q->gameId == p.gameId) {
        GiveUpHold(*q);
        break;
      }
  if (p.room == roomNo && resumed) {
    // Back after a dropped connection: the picture of the room, and the
    // game he plays goes on from the first table record his hall lacks.
    std::optional<std::vector<TableLog::Entry>> lacking;
    if (PlaysRunningGame(p)) {
      lacking = p.sent.After(p.resendFrom);
      if (!lacking) {
        // More came for him on his way back than is kept: his game cannot
        // go on whole, so he leaves it.
        LogLine("game: user %d lacks table records no longer kept; his game is lost", p.userId);
        Stand(p, true);
      }
    }
    SendSnapshot(p);
    if (lacking) {
      RoomGameStart gs{};
      gs.designated = room.tables[p.table].game->designated;
      SendRecord(p, gs, ROOM_GAME_START, p.userId);
      // However much it is, it goes out in parts as his link takes them.
      p.resending.assign(std::make_move_iterator(lacking->begin()), std::make_move_iterator(lacking->end()));
      PumpResend(p);
    }
    return;
  }
  if (p.room == roomNo) {  // entering again: a fresh picture of the room
    Stand(p, true);
    StopWatching(p);
    return SendSnapshot(p);
  }
  if (p.room >= 0) LeaveRoom(p, ACTION_LEAVE_ROOM);
  if (room.members.size() >= static_cast<size_t>(kSnapshotMaxPlayers)) {
    Drop(p.id, "room full", ROOM_ACTION, counters_.notAllowed);
    Notice(p, "The room is full.");
    return Refuse(p, ROOM_ACTION);
  }
  room.members.push_back(p.id);
  p.room = roomNo;
  p.table = p.seat = p.watching = -1;
  p.ready = false;
  SendSnapshot(p);
  RoomPlayerJoined j{};
  PLAYERINFO i = InfoOf(p);
  PlayerToWire(i, j.player);
  j.h.id = ROOM_PLAYER_JOINED;
  j.h.size = sizeof j;
  BroadcastRoom(room, &j, sizeof j, p.userId, p.id);
  PublishCount(roomNo);
  LogLine("game: user %d entered room %d", p.userId, roomNo);
}

void RoomServer::ProfileChanged(int32_t accountId) {
  if (accountId <= 0) return;
  std::optional<Account> a = store_.Get(accountId);
  if (!a) return;
  for (auto& [id, pp] : players_) {
    Player& p = *pp;
    if (p.guest || p.accountId != accountId) continue;
    p.nickname = a->nickname;
    p.icon = a->icon;
    p.country = a->country;
    if (p.room < 0) continue;
    RoomPlayerJoined j{};
    PLAYERINFO i = InfoOf(p);
    PlayerToWire(i, j.player);
    j.h.id = ROOM_PLAYER_JOINED;
    j.h.size = sizeof j;
    // The changer's own hall has applied the change itself.
    BroadcastRoom(*rooms_[p.room], &j, sizeof j, p.userId, p.id);
  }
}

void RoomServer::LeaveRoom(Player& p, int32_t code) {
  if (p.room < 0) return;
  Room& room = *rooms_[p.room];
  Stand(p, false);  // a running game is lost and the others are told
  StopWatching(p);
  EchoAction(room, code, p.userId, room.index, 255);
  room.members.erase(std::remove(room.members.begin(), room.members.end(), p.id), room.members.end());
  int roomNo = p.room;
  p.room = -1;
  PublishCount(roomNo);
  LogLine("game: user %d left room %d", p.userId, roomNo);
}

// ---- held seats ------------------------------------------------------------------

bool RoomServer::PlaysRunningGame(const Player& p) const {
  if (p.room < 0 || p.table < 0) return false;
  const Table& t = rooms_[p.room]->tables[p.table];
  return t.inPlay && t.game && t.game->IndexOf(p.userId) >= 0;
}

bool RoomServer::KeepsTable(const Player& p) const {
  return cfg_.seatHold.count() > 0 && p.accountId > 0 && PlaysRunningGame(p);
}

bool RoomServer::Holdable(const Player& p) const { return !p.held && KeepsTable(p); }

void RoomServer::SendSeatHold(Room& room, const Player& p, int32_t secondsLeft) {
  RoomSeatHold r{};
  r.h.id = ROOM_SEAT_HOLD;
  r.h.size = sizeof r;
  r.userId = p.userId;
  r.secondsLeft = secondsLeft;
  BroadcastRoom(room, &r, sizeof r, p.userId, p.id);
}

void RoomServer::Hold(Player& p) {
  // The player stays in the room and at his seat under his dead connection
  // id: records for him go nowhere until he is back.
  p.held = true;
  p.holdEnds = Clock::now() + cfg_.seatHold;
  p.sentAtHold = p.sent.Count();
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(cfg_.seatHold + std::chrono::milliseconds(999));
  SendSeatHold(*rooms_[p.room], p, static_cast<int32_t>(seconds.count()));
  LogLine("game: user %d dropped during a game; seat held", p.userId);
}

void RoomServer::EndHolds(Clock::time_point now) {
  std::vector<ConnId> ended;
  for (auto& [id, q] : players_)
    if (q->held && now >= q->holdEnds) ended.push_back(id);
  for (ConnId id : ended)
    if (Player* q = Find(id)) GiveUpHold(*q);
}

void RoomServer::GiveUpHold(Player& q) {
  // The leave counts as a drop did before seats were held.
  q.held = false;
  LogLine("game: user %d did not come back; his seat is given up", q.userId);
  if (q.room >= 0) LeaveRoom(q, ACTION_DROPPED);
  if (q.welcomed) byUser_.erase(q.userId);
  players_.erase(q.id);
}

const char* RoomServer::ResumeFault(const Player& held, const RoomResume* ask) const {
  const bool playing = PlaysRunningGame(held);
  if (!ask) {
    // A hall of the first version gets what came while the seat was held.
    if (playing && held.sentAtHold < held.sent.KeptFrom()) return "more came in the hold than is kept";
    return nullptr;
  }
  // The counts come from the hall: never more than was sent to it, never
  // less than came from it, and never more to send again than a hall keeps.
  if (ask->received > held.sent.Count()) return "counts more records than were sent to it";
  if (ask->sent < held.received || ask->keptFrom > ask->sent || ask->sent - held.received > TableLog::kMaxRecords)
    return "counts fewer or far more records than came from it";
  if (!playing) return nullptr;  // the game is over: nothing is sent again
  if (ask->received < held.sent.KeptFrom()) return "the records it lacks are no longer kept";
  if (ask->keptFrom > held.received) return "it no longer keeps the records that did not come";
  return nullptr;
}

void RoomServer::Resume(Player& fresh, const uint8_t* data, size_t length) {
  RoomResume ask{};
  const bool counted = length >= sizeof ask;
  std::memcpy(&ask, data, std::min(length, sizeof ask));
  Player* held = nullptr;
  for (auto& [id, q] : players_)
    if (q->held && fresh.accountId > 0 && q->accountId == fresh.accountId && q->gameId == fresh.gameId) held = q.get();
  // The old connection may not have timed out here yet when the hall has
  // noticed the break first: the ticket proves the account, so the old
  // connection is held now and closed.
  if (!held && fresh.accountId > 0 && fresh.room < 0)
    for (auto& [id, q] : players_)
      if (q.get() != &fresh && q->accountId == fresh.accountId && q->gameId == fresh.gameId && Holdable(*q)) {
        held = q.get();
        Hold(*held);
        out_.Close(held->id);
        break;
      }
  if (!held || fresh.room >= 0) {
    Drop(fresh.id, !held ? "no seat held for this account" : "resume after entering a room", ROOM_RESUME,
         counters_.notAllowed);
    return Refuse(fresh, ROOM_RESUME);
  }
  if (const char* fault = ResumeFault(*held, counted ? &ask : nullptr)) {
    // The game cannot go on whole: the leave counts now.
    Drop(fresh.id, fault, ROOM_RESUME, counters_.notAllowed);
    GiveUpHold(*held);
    return Refuse(fresh, ROOM_RESUME);
  }
  // The held player takes over the new connection, keeping his user id,
  // room, seat and game; the new connection's own record goes.
  byUser_.erase(fresh.userId);
  ConnId oldId = held->id, newId = fresh.id;
  std::unique_ptr<Player> back = std::move(players_[oldId]);
  players_.erase(oldId);
  back->id = newId;
  back->address = fresh.address;
  back->chain = fresh.chain;
  back->connectedAt = fresh.connectedAt;
  back->loggedIn = true;
  back->busy = false;
  back->held = false;
  back->resumed = true;
  back->resendFrom = counted ? ask.received : back->sentAtHold;
  players_[newId] = std::move(back);  // `fresh` is gone from here on
  Player& p = *players_[newId];
  byUser_[p.userId] = newId;
  if (pumping_.erase(oldId)) pumping_.insert(newId);
  if (counted) {
    // What his hall sends again comes at once: it passes the rate and the
    // relay budget, which it already paid for before the line broke.
    p.resumeAllowance = ask.sent - p.received;
    out_.Grant(newId, p.resumeAllowance);
  }
  if (p.room >= 0) {
    Room& room = *rooms_[p.room];
    std::replace(room.members.begin(), room.members.end(), oldId, newId);
    for (Table& t : room.tables) std::replace(t.watchers.begin(), t.watchers.end(), oldId, newId);
    SendSeatHold(room, p, 0);
  }
  if (counted) {
    RoomResume answer{};
    answer.received = p.received;
    answer.sent = p.sent.Count();
    answer.keptFrom = p.sent.KeptFrom();
    SendRecord(p, answer, ROOM_RESUME, p.userId);
  }
  RoomWelcome w = WelcomeOf(p.stats, p.vip);
  SendRecord(p, w, ROOM_WELCOME, p.userId);
  LogLine("game: connection %u took back user %d", newId, p.userId);
}

void RoomServer::Stand(Player& p, bool echo) {
  if (p.room < 0 || p.table < 0) return;
  Room& room = *rooms_[p.room];
  int t = p.table;
  Table& table = room.tables[t];
  // Leaving the seat of a running game, however it happens, loses it.
  if (table.inPlay && table.game && table.game->IndexOf(p.userId) >= 0) {
    Forfeit(room, t, p);
    if (p.table != t) return;  // a tournament stands its losers up itself
  }
  if (p.seat >= 0 && p.seat < kSeatSlots && table.seat[p.seat] == p.userId) {
    table.seat[p.seat] = -1;
    table.ready[p.seat] = false;
  }
  p.table = p.seat = -1;
  p.ready = false;
  if (echo) EchoAction(room, ACTION_STAND, p.userId, t, 255);
  if (table.inPlay) {
    int left = 0;
    for (int s = 0; s < room.cfg.seats; ++s) left += table.seat[s] >= 0;
    if (left < 2) EndGame(room, t);
  }
}

void RoomServer::StopWatching(Player& p) {
  if (p.room < 0 || p.watching < 0) return;
  auto& w = rooms_[p.room]->tables[p.watching].watchers;
  w.erase(std::remove(w.begin(), w.end(), p.id), w.end());
  p.watching = -1;
  p.watchSeated = false;
}

void RoomServer::Sit(Player& p, int table, int seat) {
  Room& room = *rooms_[p.room];
  if (room.cfg.tournament) return Drop(p.id, "the tournament seats its players", ROOM_ACTION, counters_.notAllowed);
  if (table < 0 || table >= kTableCount || seat < 0 || seat >= room.cfg.seats)
    return Drop(p.id, "no such seat", ROOM_ACTION, counters_.notAllowed);
  Table& t = room.tables[table];
  if (p.table == table && p.seat == seat) return;
  if (t.seat[seat] >= 0 || t.inPlay) {
    Drop(p.id, "seat taken", ROOM_ACTION, counters_.notAllowed);
    return Notice(p, "That seat is taken.");
  }
  Stand(p, true);
  StopWatching(p);
  t.seat[seat] = p.userId;
  t.ready[seat] = false;
  p.table = table;
  p.seat = seat;
  p.ready = false;
  EchoAction(room, ACTION_SIT, p.userId, table, static_cast<uint8_t>(seat));
}

void RoomServer::Ready(Player& p, int table) {
  Room& room = *rooms_[p.room];
  if (room.cfg.tournament) return Drop(p.id, "the tournament starts its games", ROOM_ACTION, counters_.notAllowed);
  if (p.table < 0 || p.table != table) return Drop(p.id, "ready away from the own table", ROOM_ACTION, counters_.notAllowed);
  Table& t = room.tables[table];
  if (t.inPlay) return Drop(p.id, "ready while the game runs", ROOM_ACTION, counters_.notAllowed);
  t.ready[p.seat] = true;
  p.ready = true;
  EchoAction(room, ACTION_READY, p.userId, table, static_cast<uint8_t>(p.seat));
  for (int s = 0; s < room.cfg.seats; ++s)
    if (t.seat[s] < 0 || !t.ready[s]) return;
  StartGame(room, table);
}

void RoomServer::StartGame(Room& room, int table) {
  Table& t = room.tables[table];
  std::vector<int32_t> seated;
  for (int s = 0; s < room.cfg.seats; ++s)
    if (t.seat[s] >= 0) seated.push_back(t.seat[s]);
  if (seated.empty()) return;
  t.inPlay = true;
  for (int s = 0; s < kSeatSlots; ++s) t.ready[s] = false;
  for (int32_t u : seated)
    if (Player* q = FindUser(u)) q->ready = false;
  int32_t designated = seated[std::uniform_int_distribution<size_t>(0, seated.size() - 1)(rng_)];
  t.game = std::make_unique<Game>();
  Game& g = *t.game;
  g.designated = designated;
  for (int32_t u : seated) {
    Player* q = FindUser(u);
    g.players.push_back(u);
    g.accounts.push_back(q ? q->accountId : 0);
    g.ratings.push_back(q ? q->stats.rating : 1500.0f);
  }
  if (room.cfg.chessRules && seated.size() == 2) g.referee = std::make_unique<ChessReferee>();

  RoomTableState ts{};
  ts.h.id = ROOM_TABLE_STATE;
  ts.h.size = sizeof ts;
  ts.table = table;
  ts.flag = 1;
  BroadcastRoom(room, &ts, sizeof ts, 0);
  for (int32_t u : seated) {
    Player* q = FindUser(u);
    if (!q) continue;
    RoomGameStart gs{};
    gs.designated = designated;
    SendRecord(*q, gs, ROOM_GAME_START, q->userId);
  }
  for (ConnId w : t.watchers) {
    Player* q = Find(w);
    if (!q || (q->table == table)) continue;
    RoomGameStart gs{};
    gs.designated = -1;
    SendRecord(*q, gs, ROOM_GAME_START, q->userId);
  }
  LogLine("game: room %d table %d: game started", room.index, table);
}

void RoomServer::EndGame(Room& room, int table) {
  Table& t = room.tables[table];
  if (!t.inPlay) return;
  t.inPlay = false;
  // Nothing of a finished game is sent again.
  if (t.game)
    for (int32_t u : t.game->players)
      if (Player* q = FindUser(u)) q->sent.Forget();
  t.game.reset();
  for (int s = 0; s < kSeatSlots; ++s) t.ready[s] = false;
  RoomTableState ts{};
  ts.h.id = ROOM_TABLE_STATE;
  ts.h.size = sizeof ts;
  ts.table = table;
  ts.flag = 0;
  BroadcastRoom(room, &ts, sizeof ts, 0);
  LogLine("game: room %d table %d: game ended", room.index, table);
}

void RoomServer::OnAction(Player& p, const RoomAction& rec) {
  // Every action but an unknown one echoes to a whole room: a few a second
  // are plenty for a player, and no group of connections may flood a room.
  if (!p.seatActions.Take(1.0)) {
    if (counters_.seatActionsLimited++ % 100 == 0)
      LogLine("game: connection %u: room actions faster than allowed refused (%llu so far on this server)", p.id,
              static_cast<unsigned long long>(counters_.seatActionsLimited.load()));
    return;
  }
  if (rec.code == ACTION_ENTER_ROOM) return EnterRoom(p, rec.arg);
  if (p.room < 0) return Drop(p.id, "action outside a room", ROOM_ACTION, counters_.notAllowed);
  Room& room = *rooms_[p.room];
  switch (rec.code) {
    case ACTION_LEAVE_ROOM:
      return LeaveRoom(p, ACTION_LEAVE_ROOM);
    case ACTION_SIT:
      return Sit(p, rec.arg, rec.seat);
    case ACTION_STAND:
      if (p.table >= 0 && room.cfg.tournament && room.tables[p.table].inPlay)
        return Drop(p.id, "standing up during a tournament game", ROOM_ACTION, counters_.notAllowed);
      Stand(p, true);
      StopWatching(p);
      return;
    case ACTION_READY:
      return Ready(p, rec.arg);
    case ACTION_WATCH:
    case ACTION_WATCH_SEATED: {
      int t = rec.arg;
      if (t < 0 || t >= kTableCount) return Drop(p.id, "no such table", ROOM_ACTION, counters_.notAllowed);
      if (rec.code == ACTION_WATCH) Stand(p, true);
      StopWatching(p);
      if (p.table == t) return;  // the own table needs no watching
      room.tables[t].watchers.push_back(p.id);
      p.watching = t;
      p.watchSeated = rec.code == ACTION_WATCH_SEATED;
      if (room.tables[t].inPlay) {
        RoomGameStart gs{};
        gs.designated = -1;
        SendRecord(p, gs, ROOM_GAME_START, p.userId);
      }
      return;
    }
    default:
      return Drop(p.id, "unknown action", ROOM_ACTION, counters_.notAllowed);
  }
}

void RoomServer::SendLeaveNotice(Room& room, int table, const Player& leaver, int32_t mode) {
  // Built here from what the server knows; a hall's own copy is never passed on.
  RoomLeaveTable l{};
  l.h.id = ROOM_LEAVE_TABLE;
  l.h.size = sizeof l;
  std::memcpy(l.notSet, &leaver.userId, sizeof l.notSet);
  l.mode = mode;
  l.watchedTable = -1;
  SendToTable(room, table, &l, sizeof l, leaver.userId, leaver.id);
}

void RoomServer::OnLeaveTable(Player& p, const uint8_t*, size_t) {
  int t = AtTable(p);
  if (p.room < 0 || t < 0) return Drop(p.id, "leaving no table", ROOM_LEAVE_TABLE, counters_.notAllowed);
  Room& room = *rooms_[p.room];
  if (p.watching >= 0) {
    StopWatching(p);  // the players' games have nothing to do about a watcher
  } else if (room.tables[t].inPlay && room.tables[t].game && room.tables[t].game->IndexOf(p.userId) >= 0) {
    Forfeit(room, t, p);
  } else {
    SendLeaveNotice(room, t, p, 0);
  }
  // The hall stays in its game view until the next snapshot.
  SendSnapshot(p);
}

void RoomServer::Forfeit(Room& room, int table, Player& leaver) {
  Game& g = *room.tables[table].game;
  SendLeaveNotice(room, table, leaver, 1);
  std::vector<uint8_t> outcomes(g.players.size(), OUTCOME_WIN);
  outcomes[static_cast<size_t>(g.IndexOf(leaver.userId))] = OUTCOME_LOSS;
  LogLine("game: room %d table %d: user %d left a running game and loses it", room.index, table, leaver.userId);
  ApplyResult(room, table, outcomes, 1.0f);
}

void RoomServer::OnResult(Player& p, const RoomGameResult& rec) {
  if (p.room < 0 || p.table < 0) return Drop(p.id, "result from no table", ROOM_GAME_RESULT, counters_.notAllowed);
  Room& room = *rooms_[p.room];
  Table& t = room.tables[p.table];
  if (!t.inPlay || !t.game) return Drop(p.id, "result of no running game", ROOM_GAME_RESULT, counters_.notAllowed);
  Game& g = *t.game;
  const int me = g.IndexOf(p.userId);
  if (me < 0) return Drop(p.id, "result from someone not playing", ROOM_GAME_RESULT, counters_.notAllowed);
  // A report names every player of the game once; only its outcomes count,
  // the changes are the server's own.
  if (rec.count != static_cast<int32_t>(g.players.size()))
    return Drop(p.id, "result entry count", ROOM_GAME_RESULT, counters_.notAllowed);
  std::vector<uint8_t> outcomes(g.players.size(), 0);
  std::vector<bool> named(g.players.size(), false);
  for (int i = 0; i < rec.count; ++i) {
    int k = g.IndexOf(rec.userIds[i]);
    if (k < 0 || named[static_cast<size_t>(k)])
      return Drop(p.id, "result entry not valid", ROOM_GAME_RESULT, counters_.notAllowed);
    named[static_cast<size_t>(k)] = true;
    outcomes[static_cast<size_t>(k)] = rec.outcomes[i];
  }
  if (!OutcomesConsistent(outcomes))
    return Drop(p.id, "result outcomes do not fit together", ROOM_GAME_RESULT, counters_.notAllowed);
  const float factor = std::isfinite(rec.factor) ? std::clamp(rec.factor, 0.0f, 1.0f) : 1.0f;

  if (g.referee) {
    // The moves decide; a claim the board does not show waits for the others.
    std::optional<uint8_t> proven = g.referee->Proven(g.SideOf(p.userId));
    if (proven && *proven == outcomes[static_cast<size_t>(me)]) {
      LogLine("game: room %d table %d: result of user %d agrees with the moves", room.index, p.table, p.userId);
      return ApplyResult(room, p.table, outcomes, factor);
    }
    if (proven) return Drop(p.id, "result contradicts the moves", ROOM_GAME_RESULT, counters_.notAllowed);
  }
  g.reports[p.userId] = outcomes;
  g.factor = factor;
  for (int32_t u : g.players) {
    auto it = g.reports.find(u);
    if (it == g.reports.end() || it->second != outcomes) {
      LogLine("game: room %d table %d: result of user %d waits for the others' reports", room.index, p.table,
              p.userId);
      return;
    }
  }
  ApplyResult(room, p.table, outcomes, factor);
}

void RoomServer::ApplyResult(Room& room, int table, const std::vector<uint8_t>& outcomes, float factor) {
  Table& t = room.tables[table];
  if (!t.inPlay || !t.game) return;
  // No more reports or forfeits for this game; the table stays in play until
  // its result is out.
  auto g = std::make_shared<Game>(std::move(*t.game));
  t.game.reset();
  // What a player's budget held back belongs to this game alone.
  for (int32_t u : g->players)
    if (Player* q = FindUser(u)) ForgetSlowed(*q);
  auto changes = std::make_shared<std::vector<float>>(RatingChanges(g->ratings, outcomes));
  auto entries = std::make_shared<std::vector<ResultEntry>>();
  for (size_t i = 0; i < g->players.size(); ++i)
    if (g->accounts[i] > 0) entries->push_back(ResultEntry{g->accounts[i], (*changes)[i], outcomes[i]});
  auto after = std::make_shared<std::vector<GameStats>>();
  auto stored = std::make_shared<bool>(true);
  const int roomIndex = room.index;
  const int32_t gameId = room.cfg.gameId;
  LogLine("game: room %d table %d: storing the result", roomIndex, table);
  // Both players or neither: the accounts' rows change in one transaction,
  // written away from the network loop (a durable commit waits for the disk).
  auto write = [this, entries, after, stored, gameId] {
    *stored = entries->empty() || store_.ApplyResults(gameId, *entries, after.get());
  };
  auto finish = [this, roomIndex, table, g, changes, outcomes, factor, after, stored] {
    FinishResult(*rooms_[static_cast<size_t>(roomIndex)], table, *g, outcomes, *changes, factor,
                 *stored ? after.get() : nullptr);
  };
  if (!deferrer_.Defer(write, finish, Urgency::Store)) {
    write();
    finish();
  }
}

void RoomServer::FinishResult(Room& room, int table, const Game& g, const std::vector<uint8_t>& outcomes,
                              const std::vector<float>& changes, float factor, const std::vector<GameStats>* after) {
  size_t next = 0;
  for (size_t i = 0; i < g.players.size(); ++i) {
    Player* q = FindUser(g.players[i]);
    if (g.accounts[i] > 0) {
      if (after && q && q->accountId == g.accounts[i]) q->stats = (*after)[next];
      ++next;
    } else if (after && q) {
      q->stats.rating += changes[i];
      (outcomes[i] == OUTCOME_WIN ? q->stats.wins : outcomes[i] == OUTCOME_LOSS ? q->stats.losses : q->stats.draws) += 1;
    }
  }
  if (!after) {
    // Nobody is told of changes that are not on disk; the players learn why
    // their game ended without a result.
    LogLine("game: room %d table %d: the result could not be stored; nobody's record changed", room.index, table);
    for (int32_t u : g.players)
      if (Player* q = FindUser(u)) Notice(*q, "The result could not be stored; no record changed.");
    EndGame(room, table);
    return;
  }
  RoomGameResult out{};
  out.h.id = ROOM_GAME_RESULT;
  out.h.size = sizeof out;
  out.count = static_cast<int32_t>(g.players.size());
  out.factor = factor;
  for (size_t i = 0; i < g.players.size() && i < static_cast<size_t>(kResultMaxEntries); ++i) {
    out.userIds[i] = g.players[i];
    out.changes[i] = changes[i];
    out.outcomes[i] = outcomes[i];
  }
  BroadcastRoom(room, &out, sizeof out, 0);
  EndGame(room, table);
  LogLine("game: room %d table %d: result applied", room.index, table);
  if (room.cfg.tournament) {
    for (size_t i = 0; i < g.players.size(); ++i)
      if (outcomes[i] == OUTCOME_LOSS)
        if (Player* q = FindUser(g.players[i]); q && q->table == table) Stand(*q, true);
  }
}

void RoomServer::OnChat(Player& p, const RoomChat& rec) {
  if (p.room < 0) return Drop(p.id, "chat outside a room", ROOM_CHAT, counters_.notAllowed);
  Room& room = *rooms_[p.room];
  RoomChat out = rec;
  // The line must carry the sender's own name; a line that does not is
  // prefixed with it, so nobody can speak in another's name. Control
  // characters could redraw or break the others' chat panes.
  std::string line = PrintableOnly(TextOf(rec.text));
  std::string prefix = p.nickname + ": ";
  if (line.compare(0, prefix.size(), prefix) != 0) line = prefix + line;
  CopyText(out.text, line);
  out.zero = 0;
  if (rec.scope == 0) {
    if (!p.vip) return Drop(p.id, "room chat from a free account", ROOM_CHAT, counters_.notAllowed);
    out.target = -1;
    return BroadcastRoom(room, &out, sizeof out, p.userId);
  }
  int t = AtTable(p);
  if (t < 0) return Drop(p.id, "table chat from no table", ROOM_CHAT, counters_.notAllowed);
  out.scope = 1;
  SendToTable(room, t, &out, sizeof out, p.userId, 0);
  // A watcher is not among the table's seats: he gets his own line too.
  if (p.watching >= 0 && p.table != t) SendTo(p, &out, sizeof out, p.userId);
}

void RoomServer::JudgeClocks(Clock::time_point now) {
  for (auto& room : rooms_)
    for (int t = 0; t < kTableCount; ++t) {
      Table& table = room->tables[static_cast<size_t>(t)];
      if (!table.inPlay || !table.game || !table.game->referee || table.game->heldClaim.empty()) continue;
      Game& g = *table.game;
      if (!g.referee->ClaimDue(now)) continue;
      LogLine("game: room %d table %d: the server's clock bears out user %d's claim", room->index, t, g.claimBy);
      std::vector<uint8_t> claim;
      claim.swap(g.heldClaim);
      Player* claimer = FindUser(g.claimBy);
      SendToTable(*room, t, claim.data(), claim.size(), g.claimBy, claimer ? claimer->id : 0);
      // A report that waited for the claim now agrees with the game.
      for (const auto& [user, outcomes] : g.reports) {
        std::optional<uint8_t> proven = g.referee->Proven(g.SideOf(user));
        const int me = g.IndexOf(user);
        if (proven && me >= 0 && *proven == outcomes[static_cast<size_t>(me)]) {
          std::vector<uint8_t> agreed = outcomes;
          ApplyResult(*room, t, agreed, g.factor);
          break;
        }
      }
    }
}

void RoomServer::RelayAtTable(Player& p, const uint8_t* data, size_t length) {
  // Only the players of a running game speak to its table; watchers listen.
  int t = p.table;
  uint32_t id = 0;
  std::memcpy(&id, data, sizeof id);
  if (p.room < 0 || t < 0) return Drop(p.id, "game record from no seat", id, counters_.notAllowed);
  Room& room = *rooms_[p.room];
  Table& table = room.tables[t];
  if (!table.inPlay || !table.game || table.game->IndexOf(p.userId) < 0)
    return Drop(p.id, "game record outside a running game", id, counters_.notAllowed);
  // A refereed game knows its records: anything else is refused before it
  // costs anyone anything.
  if (table.game->referee && chess::MessageBytes(id) != length)
    return Drop(p.id, "not a chess message", id, counters_.notAllowed);
  if (p.resumeAllowance > 0) {
    --p.resumeAllowance;
    return DeliverAtTable(p, data, length);
  }
  if (static_cast<double>(length) > p.relayBytes.burst())
    return Drop(p.id, "larger than the relay budget allows", id, counters_.notAllowed);
  const Clock::time_point now = Clock::now();
  if (p.slowed.empty() && p.relayRecords.Has(1.0, now) && p.relayBytes.Has(static_cast<double>(length), now)) {
    p.relayRecords.Take(1.0, now);
    p.relayBytes.Take(static_cast<double>(length), now);
    return DeliverAtTable(p, data, length);
  }
  // Over budget: the record waits, at the sender's cost, up to one more
  // burst; a sender who keeps on is closed and loses his game.
  if (static_cast<double>(p.slowedBytes + length) > p.relayBytes.burst() ||
      static_cast<double>(p.slowed.size() + 1) > p.relayRecords.burst())
    return CloseOverBudget(p);
  if (p.slowed.empty())
    LogLine("game: connection %u: table records over the relay budget wait", p.id);
  ++counters_.relaySlowed;
  p.slowed.emplace_back(data, data + length);
  p.slowedBytes += length;
  pumping_.insert(p.id);
}

void RoomServer::DeliverAtTable(Player& p, const uint8_t* data, size_t length) {
  int t = p.table;
  uint32_t id = 0;
  std::memcpy(&id, data, sizeof id);
  if (p.room < 0 || t < 0) return;
  Room& room = *rooms_[p.room];
  Table& table = room.tables[t];
  if (!table.inPlay || !table.game || table.game->IndexOf(p.userId) < 0) return;
  Game& g = *table.game;
  if (g.referee) {
    switch (g.referee->Judge(g.SideOf(p.userId), id, data, length, Clock::now())) {
      case ChessReferee::Verdict::Refuse:
        return Drop(p.id, "chess record against the rules", id, counters_.notAllowed);
      case ChessReferee::Verdict::Hold:
        g.heldClaim.assign(data, data + length);
        g.claimBy = p.userId;
        LogLine("game: room %d table %d: user %d claims a flag the server's clock does not show yet", room.index, t,
                p.userId);
        return;
      case ChessReferee::Verdict::Relay:
        if (!g.referee->claimHeld()) g.heldClaim.clear();  // a move in time voids a held claim
        break;
    }
  }
  ++counters_.relayed;
  SendToTable(room, t, data, length, p.userId, p.id);
}

void RoomServer::CloseOverBudget(Player& p) {
  ++counters_.relayOverBudget;
  LogLine("game: connection %u: user %d kept relaying over his budget; closed, and his game is lost", p.id, p.userId);
  ForgetSlowed(p);
  if (PlaysRunningGame(p)) Forfeit(*rooms_[p.room], p.table, p);
  p.closing = true;
  out_.Close(p.id);
}

void RoomServer::ForgetSlowed(Player& p) {
  p.slowed.clear();
  p.slowedBytes = 0;
}

void RoomServer::PumpSlowed(Player& p) {
  const Clock::time_point now = Clock::now();
  if (!PlaysRunningGame(p)) return ForgetSlowed(p);
  while (!p.slowed.empty()) {
    std::vector<uint8_t>& rec = p.slowed.front();
    const double bytes = static_cast<double>(rec.size());
    if (!p.relayRecords.Has(1.0, now) || !p.relayBytes.Has(bytes, now)) return;
    p.relayRecords.Take(1.0, now);
    p.relayBytes.Take(bytes, now);
    std::vector<uint8_t> out = std::move(rec);
    p.slowed.pop_front();
    p.slowedBytes -= out.size();
    DeliverAtTable(p, out.data(), out.size());
    if (p.slowed.empty() && p.slowedBytes != 0) p.slowedBytes = 0;
  }
}

void RoomServer::PumpResend(Player& p) {
  if (p.held) return;
  while (!p.resending.empty()) {
    TableLog::Entry& e = p.resending.front();
    const size_t waiting = out_.Waiting(p.id);
    if (waiting > 0 && waiting + e.bytes.size() > kResendWindow) {
      pumping_.insert(p.id);
      return;
    }
    Transmit(p, e.bytes.data(), e.bytes.size(), e.sender);
    p.resending.pop_front();
  }
}

void RoomServer::PumpAll() {
  std::vector<ConnId> ids(pumping_.begin(), pumping_.end());
  for (ConnId id : ids) {
    Player* p = Find(id);
    if (p) {
      PumpSlowed(*p);
      PumpResend(*p);
    }
    if (!p || (p->slowed.empty() && p->resending.empty())) pumping_.erase(id);
  }
}

// ---- tournaments ---------------------------------------------------------------

void RoomServer::OnTick(Clock::time_point now) {
  for (auto& [id, p] : players_) {
    if (p->closing || p->held) continue;
    if (!p->welcomed && !p->loggedIn) {
      if (now - p->connectedAt > kLoginDeadline) {
        p->closing = true;
        LogLine("game: connection %u did not log in in time; closed", id);
        out_.Close(id);
      }
      continue;
    }
    // A session costs the server whether or not it plays: one that keeps
    // out of every room goes.
    if (p->room >= 0) p->lastInRoom = now;
    else if (now - std::max(p->lastInRoom, p->connectedAt) > cfg_.roomless) {
      p->closing = true;
      ++counters_.roomlessClosed;
      LogLine("game: connection %u was in no room for %lld s; closed", id,
              static_cast<long long>(cfg_.roomless.count()));
      out_.Close(id);
    }
  }
  EndHolds(now);
  PumpAll();
  JudgeClocks(now);
  if (now >= nextRenewal_) {
    // A held seat's hall comes back with this ticket, and the chat with it.
    nextRenewal_ = now + LoginTickets::kRenewal;
    for (auto& [id, p] : players_)
      if (p->welcomed && p->accountId > 0 && !p->ticketKey.empty()) tickets_.Proves(p->ticketKey, p->accountId);
  }
  if (now - lastLag_ >= kLagPeriod) {
    lastLag_ = now;
    for (auto& room : rooms_)
      if (!room->members.empty()) SendLag(*room);
  }
  TournamentTick();
}

void RoomServer::SendLag(Room& room) {
  // The transport measures every peer's round trip anyway; the room hears
  // them in a few records at a fixed pace, not one per change.
  auto rec = std::make_unique<RoomLag>();
  size_t at = 0;
  while (at < room.members.size()) {
    int n = 0;
    for (; at < room.members.size() && n < kLagMaxEntries; ++at)
      if (Player* q = Find(room.members[at])) rec->entries[n++] = {q->userId, out_.RoundTripMs(q->id)};
    rec->count = n;
    rec->h = {};
    rec->h.id = ROOM_LAG;
    rec->h.size = static_cast<uint32_t>(RoomLagSize(n));
    BroadcastRoom(room, rec.get(), RoomLagSize(n), 0);
  }
}

void RoomServer::PairRound(Room& room) {
  std::vector<ConnId> field;
  if (room.rounds == 0) {
    field = room.members;
  } else {
    for (ConnId m : room.members)
      if (Player* q = Find(m); q && q->table >= 0) field.push_back(m);
  }
  for (ConnId m : room.members)
    if (Player* q = Find(m)) {
      Stand(*q, false);
      StopWatching(*q);
    }
  if (field.size() < 2 || room.rounds >= kMaxTournamentRounds) {
    room.running = false;
    if (field.size() == 1) {
      // The winner keeps a seat so that every hall finds one player seated.
      Player* w = Find(field[0]);
      if (w) {
        room.tables[0].seat[0] = w->userId;
        w->table = 0;
        w->seat = 0;
        LogLine("game: room %d: tournament won by user %d", room.index, w->userId);
      }
    } else {
      for (ConnId m : room.members)
        if (Player* q = Find(m)) Notice(*q, "The tournament needs at least two players.");
    }
    for (ConnId m : room.members)
      if (Player* q = Find(m)) SendSnapshot(*q);
    return;
  }
  std::shuffle(field.begin(), field.end(), rng_);
  int seats = room.cfg.seats < 2 ? 2 : room.cfg.seats;
  for (size_t i = 0; i < field.size(); ++i) {
    Player* q = Find(field[i]);
    int table = static_cast<int>(i / static_cast<size_t>(seats));
    int seat = static_cast<int>(i % static_cast<size_t>(seats));
    if (!q || table >= kTableCount || seat >= room.cfg.seats) continue;
    room.tables[table].seat[seat] = q->userId;
    q->table = table;
    q->seat = seat;
  }
  ++room.rounds;
  room.roundPlaying = false;
  room.roundAt = Clock::now() + roundPause_;
  for (ConnId m : room.members)
    if (Player* q = Find(m)) SendSnapshot(*q);
  LogLine("game: room %d: tournament round %d paired, %zu players", room.index, room.rounds, field.size());
}

void RoomServer::StartRound(Room& room) {
  room.roundPlaying = true;
  for (int t = 0; t < kTableCount; ++t) {
    int n = 0;
    for (int s = 0; s < room.cfg.seats; ++s) n += room.tables[t].seat[s] >= 0;
    if (n >= 2) StartGame(room, t);
  }
}

void RoomServer::TournamentTick() {
  for (auto& rp : rooms_) {
    Room& room = *rp;
    if (!room.cfg.tournament) continue;
    if (!room.running) {
      TimeOfDay tod = clock_();
      // Check-in runs for the first ten minutes of the hour; play starts after it.
      bool startHour = std::find(room.cfg.hours.begin(), room.cfg.hours.end(), tod.hour) != room.cfg.hours.end();
      if (!startHour || tod.minute < 10 || tod.minute >= 15) continue;
      if (room.lastStartDay == tod.yearDay && room.lastStartHour == tod.hour) continue;
      room.lastStartDay = tod.yearDay;
      room.lastStartHour = tod.hour;
      room.running = true;
      room.rounds = 0;
      LogLine("game: room %d: tournament starts with %zu players", room.index, room.members.size());
      PairRound(room);
      continue;
    }
    if (!room.roundPlaying) {
      if (Clock::now() >= room.roundAt) StartRound(room);
      continue;
    }
    bool anyPlaying = std::any_of(room.tables.begin(), room.tables.end(), [](const Table& t) { return t.inPlay; });
    if (!anyPlaying) PairRound(room);
  }
}

// ---- introspection -------------------------------------------------------------

int RoomServer::RoomPopulation(int room) const {
  if (room < 0 || room >= static_cast<int>(rooms_.size())) return -1;
  return static_cast<int>(rooms_[room]->members.size());
}

int RoomServer::SeatHolder(int room, int table, int seat) const {
  if (room < 0 || room >= static_cast<int>(rooms_.size()) || table < 0 || table >= kTableCount || seat < 0 ||
      seat >= kSeatSlots)
    return -1;
  return rooms_[room]->tables[table].seat[seat];
}

bool RoomServer::TableInPlay(int room, int table) const {
  if (room < 0 || room >= static_cast<int>(rooms_.size()) || table < 0 || table >= kTableCount) return false;
  return rooms_[room]->tables[table].inPlay;
}

}  // namespace zanvo::server
