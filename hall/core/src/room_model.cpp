/*
 * Keeps the client-side picture of one game room: its player list, its table seats and ready
 * flags, the player's own record, latency figures, queued chat lines and avatar downloads. Server
 * records come in through HandleRecord, which checks their length and hands a zeroed copy to one
 * handler per record id. Each handler updates this state and posts window messages so the windows
 * re-read it. Outgoing requests are zeroed records built by Fresh and sent through outlet_, either
 * to the server or to the running game. Separate mutexes guard the player lists, the texts and own
 * record, the icon cache, the avatar queue, the round-trip maps and the download hook; where two
 * are nested, playersLock_ is taken before textLock_.
 */
#include "zanvo/core/room_model.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

#include "zanvo/core/chat_link.h"
#include "zanvo/core/messages.h"
#include "zanvo/core/server_entry.h"
#include "zanvo/platform/file_write.h"
#include "zanvo/platform/message_box.h"
#include "zanvo/platform/paths.h"
#include "zanvo/platform/tick.h"

namespace zanvo {

namespace {

// The chat/friends model installs itself later; until then nothing happens.
class NullChatLink : public IChatLink {
 public:
  // Each override does nothing, so chat calls made before a real link is installed are dropped.
  void ConnectChatServer() override {}
  void SetChatUserId(int32_t) override {}
  void RequestFriendAvatars() override {}
};
NullChatLink g_nullChat;
// Read without a lock through ChatLink(); SetChatLink never stores null, so the pointer can always
// be dereferenced.
std::atomic<IChatLink*> g_chat{&g_nullChat};

// Gives an all-zero record carrying only the id; playerById and playerAt return userId -1 as their
// "not found" answer, while opponentRecord uses 0.
PLAYERINFO ZeroPlayer(int32_t userId) {
  PLAYERINFO p;
  std::memset(&p, 0, sizeof p);
  p.userId = userId;
  return p;
}

// Copies the received record into a zeroed T; the caller checked the length.
template <typename T>
T Received(const uint8_t* data, size_t length) {
  // A record shorter than T leaves the rest of out zero, and a longer one is cut to sizeof(T), so
  // handlers never read past the copy.
  T out;
  std::memset(&out, 0, sizeof out);
  std::memcpy(&out, data, std::min(length, sizeof out));
  return out;
}

// Each outgoing record starts zeroed, with the header id set and the size set to the full struct
// size.
template <typename T>
T Fresh(uint32_t id) {
  T r;
  std::memset(&r, 0, sizeof r);
  r.h.id = id;
  r.h.size = sizeof(T);
  return r;
}

// Outcome 1 counts a win, 0 a draw and 255 a loss; any other value only moves the rating. For
// example, rating 1500 with change -12.5 and outcome 255 gives 1487.5 and one more loss.
void ApplyOutcome(PLAYERINFO& p, float change, uint8_t outcome) {
  p.rating += change;
  if (outcome == 1) ++p.wins;
  else if (outcome == 0) ++p.draws;
  else if (outcome == 255) ++p.losses;
}

// Tables are zero-based indexes here; table() below takes one-based numbers instead.
bool ValidTable(int t) { return t >= 0 && t < kTableCount; }

}  // namespace

// Passing null puts the do-nothing link back.
void SetChatLink(IChatLink* link) { g_chat.store(link ? link : &g_nullChat); }
IChatLink& ChatLink() { return *g_chat.load(); }

// ---- construction ------------------------------------------------------------

CNetRoom::CNetRoom() : self_(EmptyPlayer()) {
  // Each table gets kTableSlots slots, and only the first kMaxSeats of them are marked as seats.
  for (auto& t : tables_) {
    for (int i = 0; i < kTableSlots; ++i) {
      // -1 means no holder and not ready; slots at or past kMaxSeats start at 0.
      t.holder[i] = i < kMaxSeats ? -1 : 0;
      t.ready[i] = i < kMaxSeats ? -1 : 0;
    }
  }
  // Default time sources; setTickSource and setClock can replace them, for example with a fake
  // clock.
  tick_ = [] { return timeGetTime(); };
  clock_ = [] { return LocalNowDays(); };
  // The avatar loader stores downloaded pictures in these two folders.
  std::error_code ec;
  // The error_code overload does not throw, so a folder that cannot be made is only skipped.
  std::filesystem::create_directories(InstallPath("avatar"), ec);
  std::filesystem::create_directories(InstallPath("avatarChat"), ec);
}

CNetRoom::~CNetRoom() = default;

void CNetRoom::setClock(std::function<double()> now) {
  // An empty function puts the default clock back, so clock_ can always be called.
  clock_ = now ? std::move(now) : std::function<double()>([] { return LocalNowDays(); });
}
void CNetRoom::setTickSource(std::function<uint32_t()> tick) {
  tick_ = tick ? std::move(tick) : std::function<uint32_t()>([] { return timeGetTime(); });
}
void CNetRoom::setAvatarDownloadHook(std::function<void(PlayerIcon)> hook) {
  // PumpAvatarDownloads copies the hook under this same lock, so it can be swapped while downloads
  // run.
  std::lock_guard<std::mutex> g(hookLock_);
  avatarHook_ = std::move(hook);
}
double CNetRoom::now() const { return clock_(); }

// ---- helpers -------------------------------------------------------------------

void CNetRoom::post(WindowHandle target, uint32_t message, uint32_t lParam) {
  // A target of 0 stands for a window that is not open, and nothing is posted to it; wParam is
  // always 0.
  if (target != 0) PostWindowMessage(target, message, 0, lParam);
}

// With no outlet installed the record is dropped and 0 is returned.
int CNetRoom::send(void* record, size_t length) { return outlet_ ? outlet_->SendToServer(record, length) : 0; }

void CNetRoom::toGame(const void* record) {
  if (outlet_) outlet_->SendToGame(record);
}

void CNetRoom::sendAction(int32_t code, int32_t arg, uint8_t seatByte) {
  // The action record has three fields besides its header: the code, one argument (a room or
  // table) and a seat byte.
  RoomAction a = Fresh<RoomAction>(ROOM_ACTION);
  a.code = code;
  a.arg = arg;
  a.seat = seatByte;
  send(&a, sizeof a);
}

GameSetup CNetRoom::baseSetup() const {
  // Tells the game which record ids to send back for a result, a table leave, a phase change and a
  // refusal.
  GameSetup s = Fresh<GameSetup>(GAME_SETUP);
  s.resultId = ROOM_GAME_RESULT;
  s.leaveId = ROOM_LEAVE_TABLE;
  s.inPhaseId = ROOM_IN_PHASE;
  s.refusedId = ROOM_REFUSED;
  return s;
}

void CNetRoom::fillOptions(GameSetup& s) const {
  // Options 1 to 3 are stored as bytes and 4 to 7 as ints; the game gets all seven.
  for (int i = 0; i < 3; ++i) s.option[i] = options3_[i];
  for (int i = 0; i < 4; ++i) s.more[i] = options4_[i];
}

void CNetRoom::sendGameReset() {
  GameSetup s = baseSetup();
  s.h.userId = myUserId_;
  // A player count of -1 tells the game to reset instead of setting up a match.
  s.players = -1;
  toGame(&s);
}

// Seat -1 is stored in self_.seat as 255, since that field is unsigned.
void CNetRoom::setMyPosition(int table, int seat) {
  myTable_ = table;
  mySeat_ = seat;
  std::lock_guard<std::mutex> g(textLock_);
  self_.table = table;
  self_.seat = static_cast<uint8_t>(seat);
}

int CNetRoom::takenSeats(int table) const {
  if (!ValidTable(table)) return 0;
  // Counts slots with a holder among the room's seats; seatCount_ is clamped so a bad count cannot
  // index past the slot array.
  int n = 0, seats = std::clamp(seatCount_.load(), 0, kTableSlots);
  for (int i = 0; i < seats; ++i)
    if (tables_[table].holder[i] != -1) ++n;
  return n;
}

int CNetRoom::takenSeatsInRoom() const {
  int n = 0;
  for (int t = 0; t < kTableCount; ++t) n += takenSeats(t);
  return n;
}

int CNetRoom::ownTableBySeats() const {
  int32_t me = myUserId_;
  // -1 also stands for "not logged in yet", so nobody's seat is searched.
  if (me == -1) return -1;
  int seats = std::clamp(seatCount_.load(), 0, kTableSlots);
  // The first table, in index order, where the own id holds a seat is returned.
  for (int t = 0; t < kTableCount; ++t)
    for (int i = 0; i < seats; ++i)
      if (tables_[t].holder[i] == me) return t;
  return -1;
}

void CNetRoom::clearTableSlots(bool readyToo) {
  // Only the room's seats are cleared; with readyToo false the ready flags stay as they were.
  int seats = std::clamp(seatCount_.load(), 0, kTableSlots);
  for (auto& t : tables_) {
    for (int i = 0; i < seats; ++i) {
      t.holder[i] = -1;
      if (readyToo) t.ready[i] = -1;
    }
  }
}

void CNetRoom::refresh() {
  // A practice game shows its own list, so the room list is not redrawn then.
  if (place_ != PLACE_PRACTICE) post(mainWindow_, UM_PLAYERS_CHANGED, 0);
}

// ---- seats -------------------------------------------------------------------------

bool CNetRoom::seat(int32_t user, int32_t table, int32_t seat, int32_t ready) {
  // The numbers come from the server and become indexes: a table or seat
  // that does not exist refuses the whole record. Seat -1 is "at the table
  // without a seat".
  if (!ValidTable(table) || seat < -1 || seat >= std::min<int>(seatCount_, kTableSlots)) {
    std::fprintf(stderr, "room: seat record for table %d seat %d refused\n", table, seat);
    return false;
  }
  // With seat -1 only the player's record and, for the own id, the own position change; no slot is
  // written.
  if (seat >= 0) {
    tables_[table].holder[seat] = user;
    tables_[table].ready[seat] = ready;
  }
  {
    std::lock_guard<std::mutex> g(playersLock_);
    for (auto& p : players_) {
      if (p->userId == user) {
        p->table = table;
        // Seat -1 becomes 255 in the unsigned field; readers cast it back to int8_t to get -1.
        p->seat = static_cast<uint8_t>(seat);
      }
    }
  }
  // The server echoes the own sit and stand, and only this echo moves the own position.
  if (user == myUserId_) {
    if (seat == -1) setMyPosition(-1, -1);
    else setMyPosition(table, seat);
  }  return true;
}

// Takes the table from the first record with this id and marks that player as away from any table.
void CNetRoom::stand(int32_t user) {
  int t = -1;
  {
    std::lock_guard<std::mutex> g(playersLock_);
    for (auto& p : players_) {
      if (p->userId == user) {
        t = p->table;
        p->table = -1;
        break;
      }
    }
  }
  // Every slot at that table that still names the user is emptied, together with its ready flag.
  if (t != -1 && ValidTable(t)) {
    int seats = std::min<int>(seatCount_, kTableSlots);
    for (int i = 0; i < seats; ++i) {
      if (tables_[t].holder[i] == user) {
        tables_[t].holder[i] = -1;
        tables_[t].ready[i] = -1;
      }
    }
  }
  // In room mode 0 a stand at the own table means no opponent is waiting; another player leaving
  // also closes an open invitation.
  if (t != -1 && roomMode_ == 0 && t == myTable_) {
    opponentPresent_ = false;
    if (user != myUserId_ && inviteOpen()) post(inviteDialog_, UM_INVITE_CLOSE);
  }
  // The player no longer has a seat once his own stand is echoed.
  if (t != -1 && user == myUserId_ && t == myTable_) setMyPosition(-1, -1);
  // Tournament rooms re-check for a winner and send status 4 for the own stand or 6 for anyone
  // else's.
  if (tournament_.room) {
    winnerCheck();
    statusUpdate(user == myUserId_ ? 4 : 6);
  }
}

void CNetRoom::setTableFlag(int32_t table, int32_t flag) {
  if (!ValidTable(table)) return;
  // Only 1 and 0 change inPlay; any other flag leaves it as it was, but every call still clears
  // the ready flags.
  if (flag == 1 || flag == 0) tables_[table].inPlay = flag == 1 ? 1 : 0;
  int seats = std::min<int>(seatCount_, kTableSlots);
  for (int i = 0; i < seats; ++i) tables_[table].ready[i] = -1;
  // A table that starts play in a tournament room is reported with status 5.
  if (flag == 1 && tournament_.room) statusUpdate(5);
}

void CNetRoom::markReady(int32_t user) {
  // Works on a copy; an unknown user is ignored.
  PLAYERINFO p = playerById(user);
  if (p.userId == -1) return;
  // p.seat is unsigned, so only the upper bound is checked; a player with no seat marks nothing.
  if (ValidTable(p.table) && p.seat < std::min<int>(seatCount_, kTableSlots)) tables_[p.table].ready[p.seat] = 1;
}

// ---- players -------------------------------------------------------------------------

void CNetRoom::addPlayer(const uint8_t* wire) {
  int32_t receivedAccount;
  // The account id used for the avatar decision is read from the wire bytes themselves, not from
  // the converted record.
  std::memcpy(&receivedAccount, wire + offsetof(PLAYERINFO, accountId), sizeof receivedAccount);
  auto p = std::make_unique<PLAYERINFO>(PlayerFromWire(wire));
  // Only a player with a non-negative account and vip 1 asks for a downloaded picture.
  bool wantsAvatar = receivedAccount >= 0 && p->vip == 1;
  int32_t account = p->accountId;
  {
    std::lock_guard<std::mutex> g(playersLock_);
    auto it = std::find_if(players_.begin(), players_.end(), [&](auto& q) { return q->userId == p->userId; });
    if (it != players_.end()) {
      // A player announced again (his profile changed) is refreshed in
      // place: the list never holds one id twice, and the table list keeps
      // pointing at the same entry.
      PLAYERINFO& known = **it;
      // A downloaded picture (index at or past builtinIconCount_) survives the refresh; a built-in
      // one gives way to the newly sent icon. With 40 built-in icons, a shown 45 stays and a shown
      // 12 becomes p->icon.
      int32_t shown = known.shownIcon >= builtinIconCount_ ? known.shownIcon : p->icon;
      known = *p;
      known.shownIcon = shown;
      // A refreshed player returns here, so no new avatar download is queued for him.
      return;
    }
    // A new player past kRoomPlayersMax is logged and not listed.
    if (players_.size() >= kRoomPlayersMax) {
      std::fprintf(stderr, "room: player %d not listed: the room already holds %zu\n", p->userId, players_.size());
      return;
    }
    players_.push_back(std::move(p));
  }
  // Queued after playersLock_ is released; queueAvatar takes only queueLock_.
  if (wantsAvatar) queueAvatar(1, account);
}

void CNetRoom::removePlayer(int32_t user) {
  // stand runs first, so the seat slots and the own position are cleared while the player can
  // still be found.
  stand(user);
  {
    std::lock_guard<std::mutex> g(lagLock_);
    heldSeats_.erase(user);
  }
  {
    std::lock_guard<std::mutex> g(playersLock_);
    auto it = std::find_if(players_.begin(), players_.end(), [&](auto& p) { return p->userId == user; });
    if (it != players_.end()) {
      // tablePlayers points into players: drop the entry before the record.
      PLAYERINFO* gone = it->get();
      // Dropping the pointer first keeps tablePlayers_ from pointing at a freed record once the
      // unique_ptr below is destroyed.
      std::erase(tablePlayers_, gone);
      players_.erase(it);
    }
  }
  // The cache entry goes too, so a player who comes back is looked up again.
  std::lock_guard<std::mutex> g(cacheLock_);
  auto it = std::find_if(iconCache_.begin(), iconCache_.end(), [&](auto& p) { return p.userId == user; });
  if (it != iconCache_.end()) iconCache_.erase(it);
}

// Returns a downloaded picture index cached for this account, or queues a download and returns -1;
// a negative account returns -1 and queues nothing. It takes cacheLock_ and queueLock_ but never
// playersLock_, so applySnapshot can call it while holding that lock.
int32_t CNetRoom::cachedIcon(int32_t accountId) {
  if (accountId < 0) return -1;
  {
    std::lock_guard<std::mutex> g(cacheLock_);
    for (auto& c : iconCache_)
      if (c.accountId == accountId && c.shownIcon >= builtinIconCount_) return c.shownIcon;
  }
  queueAvatar(1, accountId);
  return -1;
}

// Callers run this before players_ is emptied or swapped for a table view, so the pictures already
// downloaded can be found again by account.
void CNetRoom::rebuildIconCache() {
  std::vector<PLAYERINFO> fresh;
  {
    std::lock_guard<std::mutex> g(playersLock_);
    fresh.reserve(players_.size());
    for (auto& p : players_) {
      // Only the id, name, account and shown icon are kept; every other field stays zero.
      PLAYERINFO c = ZeroPlayer(p->userId);
      std::memcpy(c.name, p->name, sizeof c.name);
      c.accountId = p->accountId;
      c.shownIcon = p->shownIcon;
      fresh.push_back(c);
    }
  }
  // The copy is built before cacheLock_ is taken, so this method never holds the two locks
  // together.
  std::lock_guard<std::mutex> g(cacheLock_);
  iconCache_ = std::move(fresh);
}

// Rebuilds the room from a full snapshot. The order matters: the icon cache is saved before the
// lists are emptied, the table flags are set before seats are replayed (setting a flag clears the
// ready flags), and the own record is sorted to the front before it is overwritten with the login
// profile.
void CNetRoom::applySnapshot(const RoomSnapshot& snap) {
  opponentPresent_ = false;
  if (tournament_.room) rebuildIconCache();
  place_ = PLACE_ROOM;
  requestedTable_ = -1;
  setMyPosition(-1, -1);
  watchSeated_ = false;
  {
    std::lock_guard<std::mutex> g(playersLock_);
    tablePlayers_.clear();
    players_.clear();
  }
  {
    std::lock_guard<std::mutex> g(queueLock_);
    avatarQueue_.clear();
  }
  inRoom_ = true;
  watchedTable_ = -1;
  practice_ = false;
  watching_ = false;
  ChatLink().RequestFriendAvatars();

  // Ready flags go too, since the snapshot carries them again in each player's record.
  clearTableSlots(true);

  // The count from the server is clamped to the array, so a bad count reads no further than the
  // record.
  int count = std::clamp<int32_t>(snap.count, 0, kSnapshotMaxPlayers);
  {
    std::lock_guard<std::mutex> g(playersLock_);
    for (int i = 0; i < count; ++i) {
      const uint8_t* wire = snap.players[i];
      int32_t receivedAccount;
      std::memcpy(&receivedAccount, wire + offsetof(PLAYERINFO, accountId), sizeof receivedAccount);
      auto p = std::make_unique<PLAYERINFO>(PlayerFromWire(wire));
      // A premium player gets a cached download back right away; otherwise cachedIcon queues one.
      if (p->vip == 1) {
        int32_t cached = cachedIcon(receivedAccount);
        if (cached >= 0) p->shownIcon = cached;
      }
      players_.push_back(std::move(p));
    }
  }

  // Also clears every ready flag; the seat replay below sets them again.
  for (int t = 0; t < kTableCount; ++t) setTableFlag(t, snap.inPlay[t]);

  // Seats are collected under the lock and replayed after it is released, because seat() takes
  // playersLock_ itself and a std::mutex cannot be locked twice by one thread.
  struct Seating {
    int32_t user, table, seat, ready;
  };
  std::vector<Seating> seating;
  {
    std::lock_guard<std::mutex> g(playersLock_);
    for (auto& p : players_)
      seating.push_back({p->userId, p->table, static_cast<int8_t>(p->seat), static_cast<int8_t>(p->ready)});
  }
  for (auto& s : seating) seat(s.user, s.table, s.seat, s.ready);

  // Mode 0 moves the own record to the front; mode 1 then orders everybody behind it by rating,
  // highest first.
  sortPlayers(0, false);
  sortPlayers(1, true);

  {
    // Read before playersLock_ is taken, since loginNickname locks textLock_ on its own.
    std::string nick = loginNickname();
    std::lock_guard<std::mutex> g(playersLock_);
    if (!players_.empty()) {
      // After the two sorts the front is the own record whenever the snapshot lists the own id.
      PLAYERINFO& own = *players_.front();
      CopyText(own.name, nick);
      own.icon = loginIcon_;
      own.country = loginCountry_;
      // A downloaded picture stays; a built-in one follows the login icon.
      if (own.shownIcon < builtinIconCount_) own.shownIcon = loginIcon_;
      // textLock_ is nested inside playersLock_, the same order applyOwnProfile uses.
      std::lock_guard<std::mutex> t(textLock_);
      std::memcpy(self_.name, own.name, sizeof self_.name);
      self_.icon = own.icon;
      self_.country = own.country;
      self_.rating = own.rating;
      self_.wins = own.wins;
      self_.losses = own.losses;
      self_.draws = own.draws;
    }
  }

  if (tournament_.room) {
    winnerCheck();
    statusUpdate(2);
    post(mainWindow_, UM_PLAYERS_CHANGED, 0);
  }
  int32_t hours;
  // The hours are read from the record's bytes with memcpy.
  std::memcpy(&hours, snap.tournamentHours, sizeof hours);
  setTournamentHours(hours);
}

void CNetRoom::rebuildTablePlayers() {
  // A watcher sees the watched table; anyone else sees his own table.
  int view = watching_ ? watchedTable_.load() : myTable_.load();
  std::lock_guard<std::mutex> g(playersLock_);
  tablePlayers_.clear();
  for (auto& p : players_)
    if (p->table == view && static_cast<int8_t>(p->seat) >= 0) tablePlayers_.push_back(p.get());
}

// Modes 0 to 5 key by user id, rating, name, wins, losses and country; any other mode is ignored.
// Everything holds playersLock_ for the whole reorder.
void CNetRoom::sortPlayers(int mode, bool descending) {
  if (mode < 0 || mode > 5) return;
  std::lock_guard<std::mutex> g(playersLock_);
  if (players_.empty()) return;

  // A multimap keeps equal keys in arrival order, and walking it backwards reverses that. With
  // ratings 1200, 1500 (A) and 1500 (B), descending gives B, A, 1200.
  auto order = [&](auto keyOf, bool keyOwnToo) {
    using Key = decltype(keyOf(*players_.front()));
    std::multimap<Key, std::unique_ptr<PLAYERINFO>> sorted;
    std::unique_ptr<PLAYERINFO> own;
    size_t start = 0;
    // Every mode but 0 keeps the current front record first and sorts only the rest.
    if (!keyOwnToo) {
      own = std::move(players_.front());
      start = 1;
    }
    for (size_t i = start; i < players_.size(); ++i) {
      Key k = keyOf(*players_[i]);
      sorted.emplace(k, std::move(players_[i]));
    }
    players_.clear();
    // Mode 0 pulls out the own id wherever it landed and always sorts ascending.
    if (keyOwnToo) {
      // Mode 0 keys everybody, then puts the own record in front.
      int32_t me = myUserId_;
      auto it = std::find_if(sorted.begin(), sorted.end(), [&](auto& e) { return e.second->userId == me; });
      if (it != sorted.end()) {
        own = std::move(it->second);
        sorted.erase(it);
      }
      descending = false;
    }
    if (own) players_.push_back(std::move(own));
    if (descending) {
      for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) players_.push_back(std::move(it->second));
    } else {
      for (auto& e : sorted) players_.push_back(std::move(e.second));
    }
  };

  switch (mode) {
    case 0: order([](const PLAYERINFO& p) { return p.userId; }, true); break;
    case 1: order([](const PLAYERINFO& p) { return p.rating; }, false); break;
    case 2: order([](const PLAYERINFO& p) { return std::string(TextOf(p.name)); }, false); break;
    case 3: order([](const PLAYERINFO& p) { return p.wins; }, false); break;
    case 4: order([](const PLAYERINFO& p) { return p.losses; }, false); break;
    case 5: order([](const PLAYERINFO& p) { return p.country; }, false); break;
  }
}

PLAYERINFO CNetRoom::playerAt(int index) {
  std::lock_guard<std::mutex> g(playersLock_);
  // In the room the index runs over the full list; at a table or in practice it runs over the
  // table players.
  if (place_ == PLACE_ROOM) {
    if (index >= 0 && static_cast<size_t>(index) < players_.size()) return *players_[index];
  } else {
    if (index >= 0 && static_cast<size_t>(index) < tablePlayers_.size()) return *tablePlayers_[index];
  }
  // An out-of-range index gives a record with userId -1.
  return ZeroPlayer(-1);
}

int CNetRoom::playerCount() {
  std::lock_guard<std::mutex> g(playersLock_);
  // Counts the same list that playerAt indexes.
  return static_cast<int>(place_ == PLACE_ROOM ? players_.size() : tablePlayers_.size());
}

PLAYERINFO CNetRoom::playerById(int32_t user) {
  std::lock_guard<std::mutex> g(playersLock_);
  for (auto& p : players_)
    if (p->userId == user) return *p;
  return ZeroPlayer(-1);
}

PLAYERINFO CNetRoom::opponentRecord() {
  // Read once before locking, so the search uses one value even if opponentId_ changes.
  int32_t id = opponentId_;
  std::lock_guard<std::mutex> g(playersLock_);
  for (auto& p : players_)
    if (p->userId == id) return *p;
  // Unlike playerById, a missing opponent comes back with userId 0.
  return ZeroPlayer(0);
}

int32_t CNetRoom::opponentShownIcon() {
  int32_t id = opponentId_;
  std::lock_guard<std::mutex> g(playersLock_);
  for (auto& p : players_)
    if (p->userId == id) return p->shownIcon;
  // 0 is returned when the opponent is no longer listed.
  return 0;
}

// Takes a one-based table number and copies all kTableSlots slots of the zero-based table n - 1.
TableInfo CNetRoom::table(int n) const {
  TableInfo out;
  std::memset(&out, 0, sizeof out);
  // Table 0 and numbers past 80 have no record.
  if (n < 1 || n > kTableCount) {
    // holder[0] of -1 marks a number with no table.
    out.holder[0] = -1;
    return out;
  }
  const Table& t = tables_[n - 1];
  for (int i = 0; i < kTableSlots; ++i) {
    out.holder[i] = t.holder[i];
    out.ready[i] = t.ready[i];
  }
  out.inPlay = t.inPlay;
  return out;
}

int32_t CNetRoom::seatHolder(int table, int seat) const {
  // Returns the user in that seat, or -1 for a free seat or a table or seat outside the room.
  if (!ValidTable(table) || seat < 0 || seat >= std::min<int>(seatCount_, kTableSlots)) return -1;
  return tables_[table].holder[seat];
}

int CNetRoom::seatState(int table, int seat) const {
  if (!ValidTable(table) || seat < 0 || seat >= std::min<int>(seatCount_, kTableSlots)) return 0;
  int32_t holder = tables_[table].holder[seat];
  // Gives 3 for the own seat, 1 for a free seat, and 0 for a seat taken by someone else or one
  // outside the room.
  if (holder != -1 && holder == myUserId_) return 3;
  return holder == -1 ? 1 : 0;
}

int CNetRoom::classifySeatClick(int table, int seat) {
  // Each click in room mode 0 first forgets any waiting opponent.
  if (roomMode_ == 0) opponentPresent_ = false;
  int state = seatState(table, seat);
  if (state == 3) return SEAT_CLICK_OWN;
  if (!ValidTable(table) || seat < 0 || seat >= std::min<int>(seatCount_, kTableSlots)) return SEAT_CLICK_NOTHING;
  bool free = state == 1;
  bool watchable = tables_[table].inPlay == 1 && watchAllowed_;
  auto watchCode = [&] {
    // A tournament player who holds a seat somewhere gets the seated-watch code, which keeps that
    // seat.
    return tournament_.room && holdsSeatAnywhere() ? SEAT_CLICK_WATCH_SEATED : SEAT_CLICK_WATCH;
  };
  if (roomMode_ != 0) {
    // In other room modes a free seat can be taken unless the table is in play and open to
    // watchers; then the click means watching.
    if (!watchable) return free ? SEAT_CLICK_TAKE : SEAT_CLICK_NOTHING;
    return watchCode();
  }
  // In mode 0 with two seats: at an empty table any seat can be taken; with one player a free seat
  // can be taken. Clicking the other player's seat, or a full table, means watching when the table
  // is in play and watching is allowed, and nothing otherwise.
  int n = takenSeats(table);
  if (n == 0 || (n == 1 && free)) return SEAT_CLICK_TAKE;
  if (!watchable) return SEAT_CLICK_NOTHING;
  return watchCode();
}

// ---- avatars ---------------------------------------------------------------------------

void CNetRoom::queueAvatar(int32_t kind, int32_t accountId) {
  std::lock_guard<std::mutex> g(queueLock_);
  // One download per picture; a flood of new ones waits for the next room.
  for (const PlayerIcon& q : avatarQueue_)
    if (q.kind == kind && q.accountId == accountId) return;
  // A full queue drops the request; the same picture can still be asked for once the queue
  // shortens.
  if (avatarQueue_.size() >= kAvatarQueueMax) return;
  avatarQueue_.push_back({kind, accountId});
}

PlayerIcon CNetRoom::takeAvatar() {
  std::lock_guard<std::mutex> g(queueLock_);
  // An accountId of -1 marks an empty queue.
  if (avatarQueue_.empty()) return {0, -1};
  PlayerIcon r = avatarQueue_.front();
  avatarQueue_.pop_front();
  return r;
}

size_t CNetRoom::avatarQueueSize() {
  std::lock_guard<std::mutex> g(queueLock_);
  return avatarQueue_.size();
}

size_t CNetRoom::iconCacheSize() {
  std::lock_guard<std::mutex> g(cacheLock_);
  return iconCache_.size();
}

// Only one download runs at a time: the flag is set here and cleared by iconLoaded or clearRoom.
void CNetRoom::PumpAvatarDownloads() {
  if (downloadInProgress_) return;
  std::function<void(PlayerIcon)> hook;
  {
    std::lock_guard<std::mutex> g(hookLock_);
    // The hook is copied under its lock and called after releasing it, so the loader can call back
    // into this object.
    hook = avatarHook_;
  }
  if (!hook) return;  // no loader yet: requests wait for it
  PlayerIcon next = takeAvatar();
  // Nothing starts while the queue is empty, and then the flag is left clear.
  if (next.accountId < 0) return;
  downloadInProgress_ = true;
  hook(next);
}

void CNetRoom::iconLoaded(int32_t accountId, int32_t shownIndex) {
  {
    std::lock_guard<std::mutex> g(playersLock_);
    for (auto& p : players_) {
      // Only the first player with this account gets the new index.
      if (p->accountId == accountId) {
        p->shownIcon = shownIndex;
        break;
      }
    }
  }
  // The list is redrawn in the room and at a table; in practice only the own picture triggers it.
  if (place_ != PLACE_PRACTICE || accountId == myAccountId_) post(mainWindow_, UM_PLAYERS_CHANGED, 0);
  downloadInProgress_ = false;
  std::lock_guard<std::mutex> g(cacheLock_);
  for (auto& c : iconCache_) {
    if (c.accountId == accountId) {
      c.shownIcon = shownIndex;
      break;
    }
  }
}

// After a picture at removedIndex is dropped from the list, every higher index moves down by one.
// With removedIndex 42, 45 becomes 44 and 42 stays 42; an index of 0 or less changes nothing.
void CNetRoom::shiftIcons(int32_t removedIndex) {
  if (removedIndex <= 0) return;
  {
    std::lock_guard<std::mutex> g(playersLock_);
    for (auto& p : players_)
      if (p->shownIcon > removedIndex) --p->shownIcon;
  }
  std::lock_guard<std::mutex> g(cacheLock_);
  for (auto& c : iconCache_)
    if (c.shownIcon > removedIndex) --c.shownIcon;
}

// ---- options ---------------------------------------------------------------------------

std::string CNetRoom::optionsPath() {
  std::string folder = gameFolder();
  // With no game folder there is no options file, and callers skip reading and writing.
  if (folder.empty()) return {};
  return InstallPath("Game\\" + folder + "\\OpIn.dat").string();
}

void CNetRoom::writeOptionsFile(const std::string& path) {
  std::error_code ec;
  // A game that is not installed gets no folder made for its options.
  if (path.empty() || !std::filesystem::is_directory(std::filesystem::path(path).parent_path(), ec)) return;
  std::string text;
  // Options 1 to 7 are written one value per line, in the order loadOptions reads them.
  for (int k = 1; k <= 7; ++k) text += std::to_string(option(k)) + "\n";
  // The whole file is replaced through WriteFileAtomic.
  WriteFileAtomic(path, text);  // an unwritable file is skipped
}

// Reads the seven options of the current game, falling back to built-in defaults, and writes a
// missing file out with those defaults.
void CNetRoom::loadOptions() {
  static constexpr int kDefaults[7] = {1, 1, 0, 0, 0, 0, 0};
  int values[7];
  std::copy(std::begin(kDefaults), std::end(kDefaults), values);
  std::string path = optionsPath();
  std::FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), "r");
  if (f) {
    // A short or damaged file keeps the defaults from the first bad value on.
    for (int k = 0; k < 7; ++k)
      if (std::fscanf(f, "%d", &values[k]) != 1) break;
    std::fclose(f);
  }
  // Options 1 to 3 are kept as bytes, so a stored 300 reads back as 44.
  for (int i = 0; i < 3; ++i) options3_[i] = static_cast<uint8_t>(values[i]);
  for (int i = 0; i < 4; ++i) options4_[i] = values[3 + i];
  // f still holds the pointer value after fclose; only a file that could not be opened is written
  // anew.
  if (!f) writeOptionsFile(path);
  // Option 3 decides whether chat stays open during a game.
  chatInGame_ = options3_[2] != 0;
}

void CNetRoom::saveOptions(int o1, int o2, int o3, int o4, int o5, int o6, int o7) {
  options3_[0] = static_cast<uint8_t>(o1);
  options3_[1] = static_cast<uint8_t>(o2);
  options3_[2] = static_cast<uint8_t>(o3);
  options4_[0] = o4;
  options4_[1] = o5;
  options4_[2] = o6;
  options4_[3] = o7;
  // Written straight away so the next loadOptions sees the new values.
  writeOptionsFile(optionsPath());
  chatInGame_ = options3_[2] != 0;
}

// Options are numbered from 1; any number outside 1 to 7 reads as 0.
int CNetRoom::option(int k) const {
  if (k >= 1 && k <= 3) return options3_[k - 1];
  if (k >= 4 && k <= 7) return options4_[k - 4];
  return 0;
}

std::array<int32_t, 4> CNetRoom::optionInts() const {
  return {options4_[0].load(), options4_[1].load(), options4_[2].load(), options4_[3].load()};
}

// ---- latency ---------------------------------------------------------------------------

bool CNetRoom::KeepAliveDue() {
  bool due = inRoom_ && keepAliveEnabled_;
  // The send time is kept so the next answer can be measured against it.
  if (due) keepAliveSentAt_ = tick_();
  return due;
}

void CNetRoom::latencySample() {
  // Ticks are unsigned, so the difference is cast to int before it is checked.
  int sample = static_cast<int>(tick_() - keepAliveSentAt_.load());
  // An answer to a keep-alive sent before a reset would read as a huge or
  // negative figure; it is not a measurement.
  if (sample >= 0 && sample < 60000) {
    int before = recentLatency_;
    // The first sample is taken as is; later ones weigh the old figure three to one. From 100, a
    // sample of 200 gives (300 + 200) / 4 = 125.
    recentLatency_ = before < 0 ? sample : (3 * before + sample) / 4;
  }
  int n = latencyCount_;
  // The slot array is filled once up to kLatencySlots; later answers only move recentLatency_.
  if (n >= kLatencySlots) return;
  latency_[n] = sample;
  latencyCount_ = n + 1;
}

void CNetRoom::resetLatency() {
  for (auto& s : latency_) s = 0;
  latencyCount_ = 0;
  // -1 marks that no sample has arrived since the reset.
  recentLatency_ = -1;
}

int CNetRoom::roundTripOf(int32_t user) {
  std::lock_guard<std::mutex> g(lagLock_);
  auto it = roundTrips_.find(user);
  // -1 means no figure has arrived for that user.
  return it == roundTrips_.end() ? -1 : it->second;
}

void CNetRoom::onLag(const uint8_t* data, size_t length) {
  int32_t count;
  // The count is read from the raw bytes and checked against the received length before any entry
  // is read.
  std::memcpy(&count, data + offsetof(RoomLag, count), sizeof count);
  if (count < 0 || count > kLagMaxEntries || length < RoomLagSize(count)) {
    std::fprintf(stderr, "room: round-trip record with %d entries in %zu bytes dropped\n", count, length);
    return;
  }
  {
    std::lock_guard<std::mutex> g(lagLock_);
    // A room's worth at most, whatever a server sends over time.
    if (roundTrips_.size() + static_cast<size_t>(count) > kRoomPlayersMax) roundTrips_.clear();
    for (int i = 0; i < count; ++i) {
      RoomLagEntry e;
      // Entry i starts where a record of i entries would end.
      std::memcpy(&e, data + RoomLagSize(i), sizeof e);
      // Figures are kept between -1 and 99999 ms.
      roundTrips_[e.userId] = std::clamp(e.roundTripMs, -1, 99999);
    }
  }
  refresh();
}

int CNetRoom::averageLatency() const {
  int n = std::min(latencyCount_.load(), kLatencySlots);
  // -1 means no sample yet; otherwise this is the integer mean of the stored samples.
  if (n <= 0) return -1;
  long long sum = 0;
  for (int i = 0; i < n; ++i) sum += latency_[i];
  return static_cast<int>(sum / n);
}

// ---- room ------------------------------------------------------------------------------

void CNetRoom::clearRoom() {
  tournament_.running = false;
  gameRunning_ = false;
  {
    std::lock_guard<std::mutex> g(lagLock_);
    heldSeats_.clear();
  }
  {
    std::lock_guard<std::mutex> g(playersLock_);
    tablePlayers_.clear();
    players_.clear();
  }
  {
    std::lock_guard<std::mutex> g(queueLock_);
    avatarQueue_.clear();
  }
  {
    std::lock_guard<std::mutex> g(cacheLock_);
    iconCache_.clear();
  }
  {
    std::lock_guard<std::mutex> g(lagLock_);
    roundTrips_.clear();
  }
  downloadInProgress_ = false;
  gameServer_ = false;
  inRoom_ = false;
  place_ = PLACE_OUTSIDE;
  tournament_.room = false;
  clearTableSlots(false);
}

// ---- texts and records -----------------------------------------------------------------

std::string CNetRoom::OwnNickname() {
  std::lock_guard<std::mutex> g(textLock_);
  // Each getter returns a copy taken under textLock_.
  return std::string(TextOf(self_.name));
}
std::string CNetRoom::gameFolder() {
  std::lock_guard<std::mutex> g(textLock_);
  return gameFolder_;
}
std::string CNetRoom::loginNickname() {
  std::lock_guard<std::mutex> g(textLock_);
  return std::string(TextOf(loginNickname_));
}
std::string CNetRoom::loginName() {
  std::lock_guard<std::mutex> g(textLock_);
  return std::string(TextOf(loginName_));
}
std::string CNetRoom::loginPassword() {
  std::lock_guard<std::mutex> g(textLock_);
  return std::string(TextOf(loginPassword_));
}
PLAYERINFO CNetRoom::self() {
  std::lock_guard<std::mutex> g(textLock_);
  return self_;
}
// Sets the nickname, icon and country in the login copy, in self_ and in the own list entry at the
// front; downloaded pictures stay in both records.
void CNetRoom::applyOwnProfile(const std::string& nickname, int32_t icon, int32_t country) {
  {
    std::lock_guard<std::mutex> t(textLock_);
    CopyText(loginNickname_, nickname);
  }
  loginIcon_ = icon;
  loginCountry_ = country;
  std::lock_guard<std::mutex> g(playersLock_);
  // Taken after playersLock_, in the same order as applySnapshot.
  std::lock_guard<std::mutex> t(textLock_);
  CopyText(self_.name, nickname);
  self_.icon = icon;
  self_.country = country;
  if (self_.shownIcon < builtinIconCount_) self_.shownIcon = icon;
  if (!players_.empty()) {
    PLAYERINFO& own = *players_.front();
    std::memcpy(own.name, self_.name, sizeof own.name);
    own.icon = icon;
    own.country = country;
    if (own.shownIcon < builtinIconCount_) own.shownIcon = icon;
  }
}

RoomLoginOk CNetRoom::loginRecord() {
  std::lock_guard<std::mutex> g(textLock_);
  return loginRecord_;
}
// Moves the oldest line out; returns false when none is waiting.
bool CNetRoom::takeChatLine(std::string& line) {
  std::lock_guard<std::mutex> g(textLock_);
  if (chatLines_.empty()) return false;
  line = std::move(chatLines_.front());
  chatLines_.pop_front();
  return true;
}

void CNetRoom::queueChatLine(std::string_view text) {
  {
    std::lock_guard<std::mutex> g(textLock_);
    // A server flooding faster than the window reads loses its oldest lines.
    if (chatLines_.size() >= kChatLineQueueMax) chatLines_.pop_front();
    chatLines_.emplace_back(text);
  }
  // Posted after the lock is released.
  post(mainWindow_, UM_CHAT_LINE);
}
std::vector<WinInfo> CNetRoom::lastResult() {
  std::lock_guard<std::mutex> g(textLock_);
  return lastResult_;
}

// ---- connection events -------------------------------------------------------------------

void CNetRoom::OnConnected() {
  // A running resume gets first claim on a new connection; otherwise the account dialog, the main
  // window (game server) or the login dialog hears of it.
  if (quitting_ || resumeConnected()) return;
  if (accountMode_) post(accountDialog_, UM_ACCOUNT_CONNECTED, 1);
  else if (gameServer_) post(mainWindow_, UM_SERVER_CONNECTED);
  else post(loginDialog_, UM_LOGIN_CONNECTED);
}

void CNetRoom::OnConnectionLost() {
  // Losing a connection that is not the game server, or during a quit, changes nothing here.
  if (quitting_ || !gameServer_) return;
  if (resume_ != kResumeNone) {
    // An attempt failed; the next starts at once (ENet took its time to
    // tell), within the hold.
    if (TickElapsed(tick_(), resumeStart_, resumeWindowMs_)) return giveUpResume();
    return reconnect(tick_());
  }
  // With no resume running, a resumable session starts one; only otherwise is the room torn down.
  if (resumable()) return startResume();
  connectionGone();
}

// Tells the game to reset, drops the room state and tells the main window the connection is gone.
void CNetRoom::connectionGone() {
  sendGameReset();
  roomNumber_ = -1;
  tournament_.status = 0;
  clearRoom();
  gameServer_ = false;
  place_ = PLACE_OUTSIDE;
  post(mainWindow_, UM_CONNECTION_LOST);
}

void CNetRoom::OnAnswerTimeout() {
  // Code 1 waits for a login, 3 for the account dialog and 4 for the game server; other codes are
  // only cleared.
  switch (pending_.load()) {
    case 1: post(loginDialog_, UM_LOGIN_FAILED, 0); break;
    case 3: post(accountDialog_, UM_ACCOUNT_TIMEOUT, 1); break;
    case 4: post(mainWindow_, UM_TIMEOUT); break;
    default: break;
  }
  pending_ = 0;
}

// ---- received records ----------------------------------------------------------------------

void CNetRoom::HandleRecord(const uint8_t* data, size_t length) {
  if (!data || length < sizeof(NetHeader)) return;
  NetHeader h;
  std::memcpy(&h, data, sizeof h);
  if (length < MinReceivedSize(h.id)) return;  // too short to read: dropped
  switch (h.id) {
    case ROOM_LOGIN_OK: onLoginOk(Received<RoomLoginOk>(data, length)); break;
    case ROOM_WELCOME: onWelcome(Received<RoomWelcome>(data, length)); break;
    case ROOM_NOTICE: onNotice(data, length); break;
    case ROOM_ACTION: onAction(Received<RoomAction>(data, length)); break;
    case ROOM_PLAYER_JOINED:
      // Player records start right after the header and are read from the wire bytes as they are.
      addPlayer(data + sizeof(NetHeader));
      refresh();
      break;
    case ROOM_SNAPSHOT: {
      // The snapshot copy is kept on the heap rather than the stack.
      auto snap = std::make_unique<RoomSnapshot>(Received<RoomSnapshot>(data, length));
      applySnapshot(*snap);
      // When the snapshot belongs to a resume, the room-entered message is not posted.
      if (!resumeSnapshot()) post(mainWindow_, UM_ROOM_ENTERED);
      break;
    }
    case ROOM_GAME_START:
      if (!resumeGameStart()) onGameStart(Received<RoomGameStart>(data, length));
      break;
    case ROOM_SEAT_HOLD: onSeatHold(Received<RoomSeatHold>(data, length)); break;
    case ROOM_RESUME: onResumeAnswer(Received<RoomResume>(data, length)); break;
    case ROOM_REFUSED: {
      RoomRefused r = Received<RoomRefused>(data, length);
      // A refusal the resume path accepts goes no further; only a refused login is reported to the
      // login dialog.
      if (resumeRefused(r.refusedId)) break;
      if (r.refusedId == ROOM_LOGIN) {
        pending_ = 0;
        post(loginDialog_, UM_LOGIN_FAILED, 1);
      }
      break;
    }
    case ROOM_GAME_RESULT:
      // The game is told to reset before the result is applied and the window is told.
      gameRunning_ = false;
      sendGameReset();
      onGameResult(Received<RoomGameResult>(data, length));
      post(mainWindow_, UM_GAME_RESULT);
      break;
    case ROOM_ACCOUNT_ANSWER: {
      // The reason byte is read at its offset when the record reaches that far, and is NONE
      // otherwise.
      uint8_t reason = length > kAccountReasonOffset ? data[kAccountReasonOffset] : uint8_t{ACCOUNT_REASON_NONE};
      onAccountAnswer(Received<RoomAccountAnswer>(data, length), reason);
      break;
    }
    case ROOM_CHAT: onChat(Received<RoomChat>(data, length)); break;
    case ROOM_TABLE_STATE: {
      RoomTableState r = Received<RoomTableState>(data, length);
      setTableFlag(r.table, r.flag);
      refresh();
      break;
    }
    case ROOM_LAG: onLag(data, length); break;
    default: break;  // ROOM_IGNORED and anything unexpected
  }
}

// Stores the login answer and builds the own record from it, then starts the chat link.
void CNetRoom::onLoginOk(const RoomLoginOk& r) {
  pending_ = 0;
  myUserId_ = r.h.userId;
  RoomLoginOk kept = r;
  // Forcing a terminator on the copy keeps TextOf within the nickname array.
  ForceTerminator(kept.nickname);
  {
    std::lock_guard<std::mutex> g(textLock_);
    loginRecord_ = kept;
    CopyText(self_.name, TextOf(kept.nickname));
    self_.accountId = r.accountId;
    self_.vip = r.vip;
    self_.country = r.country;
    self_.icon = r.icon;
    self_.shownIcon = r.icon;
    CopyText(loginNickname_, TextOf(kept.nickname));
  }
  myAccountId_ = r.accountId;
  loginIcon_ = r.icon;
  loginCountry_ = r.country;
  loginVip_ = r.vip;
  setLoginClock(r.clock[0], r.clock[1], r.clock[2]);
  ChatLink().SetChatLoginProof(std::string(TextOf(kept.echo60)));
  ChatLink().ConnectChatServer();
  // A negative account id is sent to the chat link as 0.
  ChatLink().SetChatUserId(std::max<int32_t>(0, r.accountId));
  post(loginDialog_, UM_LOGIN_OK);
}

void CNetRoom::onWelcome(const RoomWelcome& r) {
  // A welcome that belongs to a resume is handled there and nothing else changes.
  if (resumeWelcome(r)) return;
  pending_ = 0;
  myUserId_ = r.h.userId;
  {
    std::lock_guard<std::mutex> g(textLock_);
    self_.userId = r.h.userId;
    self_.rating = r.rating;
    self_.table = -1;
    // 255 in these unsigned fields stands for no seat and not ready.
    self_.seat = 255;
    self_.ready = 255;
    self_.wins = r.wins;
    self_.losses = r.losses;
    self_.draws = r.draws;
    self_.vip = r.vip;
  }
  serverVip_ = r.vip;
  post(mainWindow_, UM_SERVER_WELCOME);
}

void CNetRoom::onNotice(const uint8_t* data, size_t length) {
  // The text runs to the first NUL, to the end of the record or to kNoticeMaxChars, whichever
  // comes first.
  const char* text = reinterpret_cast<const char*>(data + sizeof(NetHeader));
  size_t avail = length - sizeof(NetHeader), n = 0;
  while (n < avail && n < kNoticeMaxChars && text[n]) ++n;
  queueChatLine(std::string_view(text, n));
}

void CNetRoom::onChat(const RoomChat& r) {
  // Chat is dropped during practice and when it comes from a blocked player.
  if (place_ == PLACE_PRACTICE) return;
  if (blockedPlayer(r.h.userId)) return;
  queueChatLine(TextOf(r.text));
}

bool CNetRoom::blockedPlayer(int32_t user) {
  // The own lines are never blocked, and a user not in the list cannot be matched to an account.
  if (user == myUserId_) return false;
  PLAYERINFO p = playerById(user);
  return p.userId != -1 && blocks_.Has(p.accountId);
}

void CNetRoom::onAccountAnswer(const RoomAccountAnswer& r, uint8_t reason) {
  pending_ = 0;
  // Code 1 means the name is taken, 3 that the account was made, and 2 a refusal.
  uint32_t code = r.nameTaken == 1 ? 1 : (r.created != 0 ? 3 : 2);
  // wParam carries the server's reason for a refusal, for the dialog's text.
  if (accountDialog_ != 0) PostWindowMessage(accountDialog_, UM_ACCOUNT_ANSWER, code == 2 ? reason : 0, code);
}

void CNetRoom::onAction(const RoomAction& r) {
  // The seat byte is read as int8_t, so 255 arrives as seat -1.
  int32_t u = r.actor, t = r.arg, s = static_cast<int8_t>(r.seat);
  switch (r.code) {
    case ACTION_LEAVE_ROOM:
    case ACTION_DROPPED: post(mainWindow_, UM_PLAYER_LEFT, static_cast<uint32_t>(u)); break;
    case ACTION_SIT:
      // seat() returns false for a record it refuses; the own sit counts as confirmed only at the
      // table this client asked for.
      if (seat(u, t, s, 0) && u == myUserId_ && t == requestedTable_) ownSeatConfirmed();
      refresh();
      break;
    case ACTION_STAND:
      stand(u);
      refresh();
      break;
    case ACTION_READY:
      readyEcho(u);
      refresh();
      break;
    default: break;
  }
}

// Starts a one-player game against oneself: both seats get the own record and the game gets the
// stored options.
void CNetRoom::startPractice(bool closeInvite) {
  // The cache is rebuilt before place_ switches to the table view.
  rebuildIconCache();
  place_ = PLACE_PRACTICE;
  rebuildTablePlayers();
  practice_ = true;
  GameSetup s = baseSetup();
  s.players = 1;
  s.variant = variant_;
  PLAYERINFO own = self();
  s.seats[0] = own;
  s.seats[1] = own;
  fillOptions(s);
  toGame(&s);
  if (closeInvite && inviteOpen()) post(inviteDialog_, UM_INVITE_CLOSE);
  post(mainWindow_, UM_GAME_STARTED);
  post(mainWindow_, UM_PLAYERS_CHANGED, 1);
}

void CNetRoom::ownSeatConfirmed() {
  // Only room mode 0 pairs players this way.
  if (roomMode_ != 0) return;
  opponentPresent_ = false;
  int t = myTable_;
  if (!ValidTable(t)) return;
  int n = 0;
  int32_t other = -1, me = myUserId_;
  int seats = std::min<int>(seatCount_, kTableSlots);
  for (int i = 0; i < seats; ++i) {
    int32_t h = tables_[t].holder[i];
    if (h == -1) continue;
    ++n;
    if (h != me) other = h;
  }
  // Alone at the table the player goes straight to practice; with one other holder that player
  // becomes the opponent. For example, with holders {me, 57} n is 2 and opponentId_ becomes 57.
  if (n == 1) {
    startPractice(true);
  } else if (n == 2) {
    opponentPresent_ = true;
    opponentId_ = other;
    if (inviteOpen()) post(inviteDialog_, UM_INVITE_CLOSE);
    post(gameWindow_, UM_GAME_ATTENTION);
    post(mainWindow_, UM_OPPONENT_ARRIVED);
  }
}

void CNetRoom::readyEcho(int32_t u) {
  PLAYERINFO p = playerById(u);
  if (p.userId == -1) return;
  markReady(u);
  int32_t me = myUserId_;
  int own = myTable_;
  bool atMyTable = own != -1 && p.table == own;
  // Any other player raising a hand at the own table is shown, even when no invitation follows.
  if (u != me && atMyTable) post(mainWindow_, UM_OPPONENT_HAND_UP);
  // An invitation is offered only in room mode 0, when invites are accepted, no opponent is set
  // yet, and another player at the own table is ready.
  if (roomMode_ != 0 || refuseInvites_ || opponentPresent_ || u == me || !atMyTable) return;
  if (blocks_.Has(p.accountId)) return;  // no invitation from a blocked player
  opponentId_ = u;
  if (inviteOpen()) post(inviteDialog_, UM_INVITE_CLOSE);
  int s = mySeat_;
  // When the own seat is already ready, the game starts on its own and no prompt is shown.
  if (ValidTable(own) && s >= 0 && s < kTableSlots && tables_[own].ready[s] == 1) return;
  post(gameWindow_, UM_GAME_ATTENTION);
  post(mainWindow_, UM_OPPONENT_READY);
}

void CNetRoom::onGameStart(const RoomGameStart& r) {
  rebuildIconCache();
  place_ = PLACE_GAME;
  gameRunning_ = true;
  practice_ = false;
  rebuildTablePlayers();
  post(mainWindow_, UM_PLAYERS_CHANGED, 1);

  GameSetup s = baseSetup();
  // designated -1 marks a watched game; any other value means a game at the own table.
  int t = r.designated == -1 ? watchedTable_.load() : myTable_.load();
  // Only the first two seats are passed to the game; an empty one becomes a record with userId -1.
  for (int i = 0; i < 2; ++i) {
    int32_t holder = ValidTable(t) ? tables_[t].holder[i].load() : -1;
    s.seats[i] = holder == -1 ? ZeroPlayer(-1) : playerById(holder);
  }
  s.h.userId = r.h.userId;
  s.ownUserId = myUserId_;
  s.designated = r.designated;
  s.players = seatCount_;
  s.variant = variant_;
  fillOptions(s);
  toGame(&s);

  post(mainWindow_, UM_GAME_STARTED);
  if (roomMode_ == 0 && inviteOpen()) post(inviteDialog_, UM_INVITE_CLOSE);
}

// Rebuilds the result rows and applies each rating change.
void CNetRoom::onGameResult(const RoomGameResult& r) {
  {
    std::lock_guard<std::mutex> g(textLock_);
    lastResult_.clear();
  }
  resultFactor_ = r.factor;
  int n = std::clamp<int32_t>(r.count, 0, kResultMaxEntries);
  // The count is clamped, so a bad count cannot read past the arrays.
  for (int i = 0; i < n; ++i) {
    int32_t user = r.userIds[i];
    float change = r.changes[i];
    uint8_t outcome = r.outcomes[i];
    PLAYERINFO p = playerById(user);
    if (p.userId == -1) continue;
    bool me = user == myUserId_;
    if (tournament_.room && me) {
      // In a tournament an own loss leaves the table and stands up; a win is only reported.
      if (outcome == 255) {
        leaveTable(0);
        sendStand();
        statusUpdate(4);
      } else if (outcome == 1) {
        statusUpdate(3);
      }
    }
    WinInfo row;
    std::memset(&row, 0, sizeof row);
    std::memcpy(row.name, p.name, sizeof row.name);
    ForceTerminator(row.name);
    row.delta = change;
    row.outcome = outcome;
    row.icon = p.icon;
    {
      std::lock_guard<std::mutex> g(textLock_);
      lastResult_.push_back(row);
    }
    int place = place_;
    // Rows are always recorded, but statistics change only at a game or in the room.
    if (place != PLACE_GAME && place != PLACE_ROOM) continue;
    if (me) {
      std::lock_guard<std::mutex> g(textLock_);
      ApplyOutcome(self_, change, outcome);
    }
    bool found = false;
    {
      std::lock_guard<std::mutex> g(playersLock_);
      // During a game only the table players' records change; otherwise the room list does.
      if (place == PLACE_GAME) {
        for (PLAYERINFO* tp : tablePlayers_)
          if (tp->userId == user) {
            ApplyOutcome(*tp, change, outcome);
            found = true;
            break;
          }
      } else {
        for (auto& pp : players_)
          if (pp->userId == user) {
            ApplyOutcome(*pp, change, outcome);
            found = true;
            break;
          }
      }
    }
    if (found) post(mainWindow_, UM_PLAYERS_CHANGED, 1);
  }
}

// ---- requests ------------------------------------------------------------------------------

void CNetRoom::setAccountMode(int flag) {
  accountMode_ = flag != 0;
  // Only flag 1 starts waiting for the account answer (code 3).
  if (flag == 1) setPendingRequest(3);
}

void CNetRoom::setPendingRequest(int code) {
  pending_ = code;
  // Any nonzero code asks the outlet to start waiting; OnAnswerTimeout reports the code if no
  // answer comes in time.
  if (code != 0 && outlet_) outlet_->AnswerWaitStarted();
}

void CNetRoom::sendLogin(const std::string& name, const std::string& password) {
  RoomLogin r = Fresh<RoomLogin>(ROOM_LOGIN);
  if (guest_) {
    // A guest sends the name "G" with an empty password.
    CopyText(r.user, "G");
    CopyText(r.password, "");
  } else {
    CopyText(r.user, name);
    CopyText(r.password, password);
  }
  send(&r, sizeof r);
  std::memset(&r, 0, sizeof r);  // no copy of the password lingers on the stack
  // guest_ is set after sending, so it changes only the next login.
  if (name.empty() || name == "G") guest_ = true;
  std::lock_guard<std::mutex> g(textLock_);
  CopyText(loginName_, name);
  // The name and password are kept for loginName and loginPassword.
  CopyText(loginPassword_, password);
}

void CNetRoom::sendCreateAccount(const std::string& user, const std::string& password, const std::string& nickname,
                                 int country, int head) {
  RoomCreateAccount r = Fresh<RoomCreateAccount>(ROOM_CREATE_ACCOUNT);
  CopyText(r.user, user);
  CopyText(r.password, password);
  CopyText(r.nickname, nickname);
  r.head = head;
  r.country = country;
  send(&r, sizeof r);
  // Clears the password copy, as sendLogin does.
  std::memset(&r, 0, sizeof r);
}

bool CNetRoom::setGameFolder(const std::string& name) {
  // The name comes from the downloaded catalogue: it must stay one folder
  // under "Game" and fit the options path.
  if (!IsSafeFolderName(name) || name.size() > kGameFolderMax) return false;
  std::lock_guard<std::mutex> g(textLock_);
  gameFolder_ = name;
  return true;
}

void CNetRoom::prepareGameServerConnect() {
  resetLatency();
  // Code 4: a timeout is reported to the main window.
  setPendingRequest(4);
}

void CNetRoom::sendEnterServer(int gameNumber) {
  gameNumber_ = gameNumber;
  {
    std::lock_guard<std::mutex> g(cacheLock_);
    // Pictures cached for the previous server are dropped.
    iconCache_.clear();
  }
  RoomLoginOk lr = loginRecord();
  RoomEnterServer r = EnterServerFrom(lr, gameNumber);
  send(&r, sizeof r);
}

// Loads the game's options and sets the room's seat count before the enter request goes out.
void CNetRoom::sendEnterRoom(int room, int seats, int mode) {
  loadOptions();
  // Kept between 1 and kMaxSeats, so 0 becomes 1.
  seatCount_ = std::clamp(seats, 1, kMaxSeats);
  roomNumber_ = room;
  tournament_.status = 0;
  roomMode_ = mode;
  sendAction(ACTION_ENTER_ROOM, room);
}

void CNetRoom::sendLeaveRoom() {
  sendAction(ACTION_STAND, 0);
  // Leaving is sent only once a user id is known.
  if (myUserId_ >= 0) sendAction(ACTION_LEAVE_ROOM, roomNumber_);
}

void CNetRoom::leaveRoomCleanup() {
  roomNumber_ = -1;
  tournament_.status = 0;
  clearRoom();
}

void CNetRoom::sendStand() { sendAction(ACTION_STAND, 0); }

void CNetRoom::sendSit(int table, int seat) {
  // Sitting is requested only outside tournaments.
  if (!tournament_.noTournament) return;  // tournament rooms seat players themselves
  if (!ValidTable(table) || seat < 0 || seat >= std::min<int>(seatCount_, kTableSlots)) return;
  // Any current seat is given up first; requestedTable_ lets onAction recognise the echo of this
  // sit.
  sendAction(ACTION_STAND, 0);
  requestedTable_ = table;
  sendAction(ACTION_SIT, table, static_cast<uint8_t>(seat));
}

void CNetRoom::declareReady() {
  int t = myTable_, s = mySeat_;
  // Works only for an own seat inside the room.
  if (t < 0 || s < 0 || !ValidTable(t) || s >= kTableSlots) return;
  if (tables_[t].ready[s] == 1) return;
  if (roomMode_ == 0) {
    opponentPresent_ = false;
    // In room mode 0, a player alone at the table gets practice instead of a ready request.
    if (takenSeats(t) == 1) {
      startPractice(false);
      return;
    }
  }
  // With a slow average round trip, a latency-sensitive game shows a message and no ready is sent.
  if (averageLatency() > kLowSpeedMs && latencySensitive()) {
    ShowMessageBox(ZANVO_TRANSLATE_NOOP("Messages", "Low connection speed, please\nplay in practice mode."), "");
    return;
  }
  // In a tournament, readiness is not sent from here.
  if (tournament_.noTournament) sendAction(ACTION_READY, t);
}

void CNetRoom::leaveTable(int mode) {
  int place = place_;
  if (place == PLACE_GAME) {
    // The mode becomes 0 when the own table is not in play and -1 when watching.
    int8_t m = static_cast<int8_t>(mode);
    int own = myTable_;
    if (!ValidTable(own) || tables_[own].inPlay != 1) m = 0;
    if (watching_) m = -1;
    // The watched table goes along only when a tournament player watches while keeping a seat.
    int32_t w = watchSeated_ && tournament_.room && holdsSeatAnywhere() ? watchedTable_.load() : -1;
    RoomLeaveTable r = Fresh<RoomLeaveTable>(ROOM_LEAVE_TABLE);
    r.mode = m;
    r.watchedTable = w;
    send(&r, sizeof r);
  } else if (place == PLACE_PRACTICE) {
    sendGameReset();
    place_ = PLACE_ROOM;
    practice_ = false;
    post(mainWindow_, UM_LEFT_TABLE);
    post(mainWindow_, UM_PLAYERS_CHANGED, 0);
  }
}

void CNetRoom::watchTable(int table) {
  if (!watchAllowed_ || !ValidTable(table)) return;
  // Plain watching gives up the seat first; watchTableSeated keeps it.
  sendAction(ACTION_STAND, 0);
  watching_ = true;
  watchSeated_ = false;
  watchedTable_ = table;
  sendAction(ACTION_WATCH, table);
}

void CNetRoom::watchTableSeated(int table) {
  if (!watchAllowed_ || !ValidTable(table)) return;
  watching_ = true;
  watchSeated_ = true;
  watchedTable_ = table;
  sendAction(ACTION_WATCH_SEATED, table);
}

void CNetRoom::sendChat(const std::string& text) {
  // The line is the nickname, ": " and the text, cut to 79 characters; "Ann" with "hi" sends "Ann:
  // hi".
  std::string line = OwnNickname() + ": " + text;
  if (line.size() > 79) line.resize(79);
  int place = place_;
  // Nothing is sent from practice, and room chat needs a premium account.
  if (place == PLACE_ROOM && serverVip_ == 0) return;  // room chat is for premium players
  if (practice_) return;
  RoomChat r = Fresh<RoomChat>(ROOM_CHAT);
  if (place == PLACE_ROOM) {
    r.scope = 0;
    r.target = -1;
  } else {
    // Outside the room a line goes to the opponent only.
    r.scope = 1;
    r.target = opponentId_;
  }
  CopyText(r.text, line);
  send(&r, sizeof r);
}

void CNetRoom::quitServer() {
  // The game is closed first; quitting_ then makes the connection handlers ignore later events.
  sendGameClose();
  quitting_ = true;
  if (myUserId_ >= 0) {
    RoomQuit r = Fresh<RoomQuit>(ROOM_QUIT);
    send(&r, sizeof r);
  }
}

void CNetRoom::saveGameOptions(int o1, int o2, int o3, int o4, int o5, int o6, int o7) {
  saveOptions(o1, o2, o3, o4, o5, o6, o7);
  // The same seven values are stored, written to the file and passed to the running game.
  GameOptions r = Fresh<GameOptions>(GAME_OPTIONS);
  for (int i = 0; i < 3; ++i) r.option[i] = options3_[i];
  for (int i = 0; i < 4; ++i) r.more[i] = options4_[i];
  toGame(&r);
}

void CNetRoom::sendGameClose() {
  // Tells the running game to close.
  GameClose r = Fresh<GameClose>(GAME_CLOSE);
  toGame(&r);
}

}  // namespace zanvo
