/*
 * Test helpers for the room model: builders that produce zero-filled room records with their
 * header already stamped, and RoomHarness, which stands in as the room's outlet. The harness gives
 * a CNetRoom a private temporary install root, clock and tick hooks it controls, and five window
 * queues. Records sent to the server or the game and messages drained from the window queues all
 * go into one ordered text log. Anything that sends or reads the log drains the queues first,
 * which keeps that order intact.
 */
#include "session_test_util.h"

#include <unistd.h>

#include <atomic>

#include "zanvo/platform/paths.h"
#include "zanvo/platform/window_messages.h"

namespace zanvo::test {

namespace {
// Zeroing the whole struct leaves every field the caller does not set, and every text buffer, at
// zero; the header size is the full struct size.
template <typename T>
T Fresh(uint32_t id, int32_t userId = 0) {
  T r;
  std::memset(&r, 0, sizeof r);
  r.h.id = id;
  r.h.size = sizeof(T);
  r.h.userId = userId;
  return r;
}
// Paired with the process id, this keeps each harness's directory distinct, even when several
// harnesses exist in one process.
std::atomic<int> g_dirCounter{0};
}  // namespace

PLAYERINFO MakePlayer(const WirePlayer& w) {
  PLAYERINFO p;
  std::memset(&p, 0, sizeof p);
  CopyText(p.name, w.name);
  p.userId = w.userId;
  p.rating = w.rating;
  p.table = w.table;
  // The WirePlayer default of 255 for seat and ready is unchanged by the narrowing.
  p.seat = static_cast<uint8_t>(w.seat);
  p.ready = static_cast<uint8_t>(w.ready);
  p.accountId = w.accountId;
  p.vip = w.vip;
  p.icon = w.icon;
  p.wins = w.wins;
  return p;
}

RoomLoginOk LoginOk(int32_t userId, int32_t accountId, const char* nickname, int8_t h, int8_t m, int8_t s) {
  auto r = Fresh<RoomLoginOk>(ROOM_LOGIN_OK, userId);
  r.accountId = accountId;
  r.country = 44;
  CopyText(r.nickname, nickname);
  CopyText(r.echo60, "echo-text");
  r.vip = 1;
  r.icon = 7;
  r.clock[0] = h;
  r.clock[1] = m;
  r.clock[2] = s;
  r.echo104 = 0x1234;
  return r;
}

RoomWelcome Welcome(int32_t userId, float rating, uint8_t vip) {
  auto r = Fresh<RoomWelcome>(ROOM_WELCOME, userId);
  r.rating = rating;
  r.wins = 10;
  r.losses = 5;
  r.draws = 2;
  r.vip = vip;
  return r;
}

std::unique_ptr<RoomSnapshot> Snapshot(const std::vector<WirePlayer>& players, const std::vector<int>& inPlay,
                                       int32_t hours) {
  auto s = std::make_unique<RoomSnapshot>(Fresh<RoomSnapshot>(ROOM_SNAPSHOT));
  // The count is the full number of players given, even when only the first kSnapshotMaxPlayers of
  // them are copied into the record.
  s->count = static_cast<int32_t>(players.size());
  for (size_t i = 0; i < players.size() && i < kSnapshotMaxPlayers; ++i)
    PlayerToWire(MakePlayer(players[i]), s->players[i]);
  for (int t : inPlay) s->inPlay[t] = 1;
  // The hours word is copied byte for byte; the default -1 means no tournament.
  std::memcpy(s->tournamentHours, &hours, sizeof hours);
  return s;
}

RoomAction Action(int32_t code, int32_t actor, int32_t arg, uint8_t seat) {
  auto r = Fresh<RoomAction>(ROOM_ACTION);
  r.code = code;
  r.actor = actor;
  r.arg = arg;
  r.seat = seat;
  return r;
}

RoomGameStart GameStart(int32_t userId, int32_t designated) {
  auto r = Fresh<RoomGameStart>(ROOM_GAME_START, userId);
  r.designated = designated;
  return r;
}

RoomGameResult Result(const std::vector<ResultEntry>& entries, float factor) {
  auto r = Fresh<RoomGameResult>(ROOM_GAME_RESULT);
  r.count = static_cast<int32_t>(entries.size());
  r.factor = factor;
  // Each entry fills the same index in three parallel arrays.
  for (size_t i = 0; i < entries.size(); ++i) {
    r.userIds[i] = entries[i].user;
    r.changes[i] = entries[i].change;
    r.outcomes[i] = entries[i].outcome;
  }
  return r;
}

RoomChat Chat(const char* text) {
  auto r = Fresh<RoomChat>(ROOM_CHAT);
  CopyText(r.text, text);
  return r;
}

RoomHarness::RoomHarness() {
  root = std::filesystem::temp_directory_path() /
         ("zanvo_session_" + std::to_string(getpid()) + "_" + std::to_string(g_dirCounter++));
  std::filesystem::create_directories(root / "Game");
  // Points the platform install root at the temporary tree, where a Game folder already exists.
  SetInstallRoot(root);
  room = std::make_unique<CNetRoom>();
  room->setOutlet(this);
  // Both hooks read the members at call time, so tests move time by assigning clockNow or tickNow.
  room->setClock([this] { return clockNow; });
  room->setTickSource([this] { return tickNow; });
  // Every post drains all queues into the log, so the log keeps the global
  // order of messages and records.
  auto wake = [this] { sync(); };
  main = RegisterWindowQueue(wake);
  login = RegisterWindowQueue(wake);
  account = RegisterWindowQueue(wake);
  // The invite queue stays unattached until openInvite is called.
  invite = RegisterWindowQueue(wake);
  game = RegisterWindowQueue(wake);
  room->setMainWindow(main);
  room->setLoginDialog(login);
  room->setAccountDialog(account);
  room->setGameWindow(game);
}

RoomHarness::~RoomHarness() {
  // The room is destroyed first, before its window queues are unregistered and its directory is
  // removed.
  room.reset();
  for (WindowHandle w : {main, login, account, invite, game}) UnregisterWindowQueue(w);
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(root, ec);
}

int RoomHarness::SendToServer(void* record, size_t length) {
  // Draining first puts window messages posted before this send ahead of it in the log.
  sync();
  Bytes b(static_cast<uint8_t*>(record), static_cast<uint8_t*>(record) + length);
  NetHeader hd = As<NetHeader>(b);
  if (hd.id == ROOM_ACTION) log_.push_back("SEND ACTION " + std::to_string(As<RoomAction>(b).code));
  else if (hd.id == ROOM_LEAVE_TABLE) log_.push_back("SEND LEAVE " + std::to_string(As<RoomLeaveTable>(b).mode));
  else log_.push_back("SEND " + std::to_string(hd.id));
  serverRecords.push_back(std::move(b));
  // Every send reports success.
  return 1;
}

void RoomHarness::SendToGame(const void* record) {
  sync();
  NetHeader hd;
  std::memcpy(&hd, record, sizeof hd);
  const uint8_t* p = static_cast<const uint8_t*>(record);
  // No length is passed in, so the record's own header size decides how many bytes are copied.
  Bytes b(p, p + hd.size);
  if (hd.id == GAME_SETUP) log_.push_back("GAME SETUP " + std::to_string(As<GameSetup>(b).players));
  else log_.push_back("GAME " + std::to_string(hd.id));
  gameRecords.push_back(std::move(b));
}

void RoomHarness::sync() {
  const std::pair<WindowHandle, const char*> targets[] = {
      {main, "main"}, {login, "login"}, {account, "account"}, {invite, "invite"}, {game, "game"}};
  for (auto& [handle, name] : targets) {
    for (auto& m : DrainWindowMessages(handle)) {
      const char* n = MessageName(m.message);
      // Unnamed messages are logged by number, for example "game 1234 5".
      log_.push_back(std::string(name) + " " + (n ? n : std::to_string(m.message)) + " " +
                     std::to_string(static_cast<int32_t>(m.lParam)));
    }
  }
}

std::vector<std::string> RoomHarness::log() {
  sync();
  return log_;
}

void RoomHarness::clearLog() {
  sync();
  log_.clear();
  serverRecords.clear();
  gameRecords.clear();
}

std::vector<std::string> RoomHarness::logOf(const std::string& prefix) {
  std::vector<std::string> out;
  for (auto& e : log()) {
    // rfind at position 0 is a starts-with test.
    if (e.rfind(prefix, 0) == 0) out.push_back(e);
  }
  return out;
}

bool RoomHarness::logged(const std::string& entry) {
  for (auto& e : log())
    if (e == entry) return true;
  return false;
}

void RoomHarness::enterRoom(int32_t me, int seats, int mode, const std::vector<WirePlayer>& others,
                            const std::vector<int>& inPlay, int32_t hours) {
  // The account is 500 + me, so me = 2 logs in as account 502.
  feed(LoginOk(me, 500 + me, "Me"));
  feed(Welcome(me, 1500));
  room->sendEnterRoom(3, seats, mode);
  std::vector<WirePlayer> all;
  // The own record goes first, as Snapshot expects, and carries a server-side name that differs
  // from the login nickname.
  all.push_back({me, "server-name", 1500, -1, 255, 255, 500 + me});
  all.insert(all.end(), others.begin(), others.end());
  auto snap = Snapshot(all, inPlay, hours);
  feed(*snap);
  // This also empties the recorded server and game records, so a test sees only what happens after
  // entry.
  clearLog();
}

}  // namespace zanvo::test
