/*
 * Keeps one process-wide session whose pieces are built and wired together in the Session
 * constructor. The pieces are two doorbells, the game-in and game-out shared mailboxes, the room
 * model, an outlet and the server connection. The room sends its records through the outlet, and
 * the connection hands what it receives back to the room as its dispatch. Every free function goes
 * through S(), which creates the session on first use, and forwards to the room, the connection or
 * a mailbox. Calls that change avatar state also wake the connection's thread, so its next turn
 * picks up the change instead of waiting out a timer.
 */
#include "zanvo/core/session_facade.h"

#include <charconv>
#include <fstream>
#include <memory>
#include <mutex>

#include "zanvo/core/chat_link.h"
#include "zanvo/core/server_connection.h"
#include "zanvo/core/room_model.h"
#include "zanvo/core/round_trips.h"
#include "zanvo/core/shared_mailbox.h"
#include "zanvo/platform/paths.h"

namespace zanvo {

namespace {

// Used by ParseServerWord whenever the server word gives no usable port.
constexpr uint16_t kDefaultLoginPort = 88;

// Routes the room model's records: requests to the server connection, hall-
// to-game records straight into the game-in mailbox. The mailbox exists from
// start-up, so a setup record sent before the game window is embedded is
// still delivered once the game reads its mailbox.
class SessionOutlet : public IRoomOutlet {
 public:
  SessionOutlet(CGameClient& client, CSMsgShare& gameIn) : client_(client), gameIn_(gameIn) {}
  int SendToServer(void* record, size_t length) override { return client_.send(record, length); }
  // Without a mapped view the record is dropped here, not queued for later.
  void SendToGame(const void* record) override {
    if (!gameIn_.hasView()) return;
    gameIn_.post(record);
    // One left waiting for a game that does not ring needs the thread's look.
    if (gameIn_.pendingCount() > 0) client_.wake();
  }
  void AnswerWaitStarted() override { client_.markAnswerWaitStart(); }
  // Host and port are copied under the lock, so a concurrent setGameServer cannot leave a
  // half-updated pair. Until ConnectGameServer has recorded a host, this returns 0 without calling
  // connect.
  int Reconnect() override {
    std::string host;
    uint16_t port;
    {
      std::lock_guard<std::mutex> g(lock_);
      host = host_;
      port = port_;
    }
    return host.empty() ? 0 : client_.connect(host, port);
  }
  void CloseConnection() override { client_.close(); }
  CGameClient::TableCounts TableRecordCounts() override { return client_.tableCounts(); }
  bool ResendTableRecords(uint32_t have) override { return client_.resendTableRecords(have); }
  // The game server of the last connect, for reconnecting.
  void setGameServer(const std::string& host, uint16_t port) {
    std::lock_guard<std::mutex> g(lock_);
    host_ = host;
    port_ = port;
  }

 private:
  std::mutex lock_;
  std::string host_;
  uint16_t port_ = 0;
  // Both references must outlive the outlet; the member order of Session guarantees this.
  CGameClient& client_;
  CSMsgShare& gameIn_;
};

// Members are destroyed bottom-up: the connection (and its network thread,
// which calls into the room and through it into the outlet) goes first. The
// outlet only keeps a reference to the connection, so it may come before it.
struct Session {
  // The game rings hallBell, the hall rings gameBell (docs/game-protocol.md).
  CDoorbell hallBell;
  CDoorbell gameBell;
  CSMsgShare gameIn;
  CSMsgShare gameOut;
  CNetRoom room;
  // The client member is constructed after this one, so the outlet may only store the reference
  // here and must not use it until construction ends.
  SessionOutlet outlet{client, gameIn};
  CGameClient client;

  Session() {
    room.setOutlet(&outlet);
    client.setDispatch(&room);
    // Bells are wired only if both were created. Otherwise the connection has no hall bell and no
    // game ever counts as ringing, so mailboxes are only looked at on the mailboxFallbackMs timer.
    if (hallBell.create() && gameBell.create()) {
      gameIn.setPeerBell(&gameBell);
      gameOut.setPeerBell(&gameBell);
      client.setHallBell(&hallBell);
    }
  }
  // The body runs before any member is destroyed, so from here on a turn of the connection's
  // thread finds no room to call into.
  ~Session() { client.setDispatch(nullptr); }
};

std::mutex g_sessionLock;
std::unique_ptr<Session> g_session;

// The returned reference is used after the lock is released; it stays valid only until
// ResetSession or ShutdownSession takes the session away.
Session& S() {
  std::lock_guard<std::mutex> g(g_sessionLock);
  if (!g_session) g_session = std::make_unique<Session>();
  return *g_session;
}

// "port,host": the port is 88 when the part before the comma is not a
// number; a word without a comma is a host on port 88.
bool ParseServerWord(const std::string& word, std::string& host, uint16_t& port) {
  // Examples: "9000,hallhost" gives hallhost on 9000. "abc,hallhost", "0,hallhost",
  // "70000,hallhost" and "90x,hallhost" all keep port 88. "hallhost" alone gives hallhost on 88.
  port = kDefaultLoginPort;
  size_t comma = word.find(',');
  if (comma == std::string::npos) {
    host = word;
  } else {
    unsigned value = 0;
    const char* b = word.data();
    auto [end, ec] = std::from_chars(b, b + comma, value);
    // end must reach the comma exactly, so trailing characters after the digits reject the number
    // rather than truncating it.
    if (ec == std::errc() && end == b + comma && value > 0 && value <= 65535) port = static_cast<uint16_t>(value);
    host = word.substr(comma + 1);
  }
  // "9000," or an empty word leaves no host and fails.
  return !host.empty();
}

}  // namespace

// ---- session lifetime ------------------------------------------------------------

void ResetSession() {
  // The old session is destroyed outside g_sessionLock, so its teardown does not block other
  // callers of S(); a fresh one is then built.
  std::unique_ptr<Session> old;
  {
    std::lock_guard<std::mutex> g(g_sessionLock);
    old = std::move(g_session);
  }
  old.reset();
  S();
}

// The session is destroyed when old leaves scope, after the lock is released. No new session is
// made here, but the next call to S() will create one.
void ShutdownSession() {
  std::unique_ptr<Session> old;
  {
    std::lock_guard<std::mutex> g(g_sessionLock);
    old = std::move(g_session);
  }
}

CGameClient& Client() { return S().client; }
CNetRoom& Room() { return S().room; }

// Both the room and the connection keep the handle; the connection posts its game-window-lost
// message to it.
void SetMainWindowHandle(WindowHandle handle) {
  S().room.setMainWindow(handle);
  S().client.setMainWindow(handle);
}
void SetLoginDialogHandle(WindowHandle handle) { S().room.setLoginDialog(handle); }
void SetAccountDialogHandle(WindowHandle handle) { S().room.setAccountDialog(handle); }
void SetInviteDialogHandle(WindowHandle handle) { S().room.setInviteDialog(handle); }
void SetGameWindowHandle(WindowHandle handle) { S().room.setGameWindow(handle); }

// The avatar downloads are started by the network thread's turn: every change
// from outside brings its next turn forward.
void SetAvatarDownloadHook(std::function<void(PlayerIcon)> hook) {
  S().room.setAvatarDownloadHook(std::move(hook));
  S().client.wake();
}
// The room's download slot is freed and the chat link is told, then the thread is woken to start
// the next queued download.
void FriendAvatarLoaded(int accountId, int index) {
  S().room.avatarDownloadDone();
  ChatLink().FriendAvatarLoaded(accountId, index);
  S().client.wake();
}
void QueueAvatar(int kind, int accountId) {
  S().room.queueAvatar(kind, accountId);
  S().client.wake();
}
void AvatarDownloadFinished() {
  S().room.avatarDownloadDone();
  S().client.wake();
}

// ---- requests and setters ------------------------------------------------------------

void SetGuestLogin(int flag) { S().room.setGuestLogin(flag); }
void SetAccountMode(int flag) { S().room.setAccountMode(flag); }

int ConnectLoginServer() {
  // Only the third whitespace-separated word of the file is used. With fewer than three words,
  // third stays empty and the parse fails, returning 0.
  std::ifstream in(InstallPath("Game\\dat\\G4.dat"));
  std::string word, third;
  for (int i = 0; i < 3 && (in >> word); ++i)
    if (i == 2) third = word;
  std::string host;
  uint16_t port;
  if (!ParseServerWord(third, host, port)) return 0;
  return S().client.connect(host, port);
}

void SetPendingRequest(int code) { S().room.setPendingRequest(code); }
void SendLogin(const std::string& name, const std::string& password) { S().room.sendLogin(name, password); }
void SendCreateAccount(const std::string& user, const std::string& password, const std::string& nickname,
                       int country, int head) {
  S().room.sendCreateAccount(user, password, nickname, country, head);
}
void MarkGameServerConnection() { S().room.markGameServerConnection(); }
bool SetGameFolder(const std::string& name) { return S().room.setGameFolder(name); }
// The server is recorded before connecting, so a Reconnect caused by a drop of this very
// connection finds this host and port.
int ConnectGameServer(const std::string& host, uint16_t port) {
  S().room.prepareGameServerConnect();
  S().outlet.setGameServer(host, port);
  return S().client.connect(host, port);
}
void SendEnterServer(int gameNumber) { S().room.sendEnterServer(gameNumber); }
void SendEnterRoom(int room, int seats, int mode) { S().room.sendEnterRoom(room, seats, mode); }
void SetVariant(int n) { S().room.setVariant(n); }
void SendLeaveRoom() { S().room.sendLeaveRoom(); }
void LeaveRoomCleanup() { S().room.leaveRoomCleanup(); }
void SendStand() { S().room.sendStand(); }
void SendSit(int table, int seat) { S().room.sendSit(table, seat); }
void DeclareReady() { S().room.declareReady(); }
void LeaveTable(int mode) { S().room.leaveTable(mode); }
void WatchTable(int table) { S().room.watchTable(table); }
void WatchTableSeated(int table) { S().room.watchTableSeated(table); }
void SendChat(const std::string& text) { S().room.sendChat(text); }
void QuitServer() { S().room.quitServer(); }
void SaveGameOptions(int o1, int o2, int o3, int o4, int o5, int o6, int o7) {
  S().room.saveGameOptions(o1, o2, o3, o4, o5, o6, o7);
}
void SendGameClose() { S().room.sendGameClose(); }

bool CreateGameInChannel(const std::string& name) { return S().gameIn.createWriter(name.c_str(), 0); }

// The first descriptor is the bell the hall rings, the second the one the game rings.
GameBells GameChannelBells() {
  Session& s = S();
  return GameBells{s.gameBell.fd(), s.hallBell.fd()};
}

// Call before starting a new game program, so a ring left by the previous program does not make
// the connection treat the new one as ringing.
void ExpectNewGameProgram() { S().client.expectNewGame(); }

bool AttachGameOutChannel(const std::string& name) {
  Session& s = S();
  // Any earlier mapping is released before the new one is opened.
  s.gameOut.release();
  bool ok = s.gameOut.openReader(FILE_MAP_READ | FILE_MAP_WRITE, name.c_str());
  // The game-in mailbox is attached either way; on failure the connection gets no game-out mailbox
  // and stops taking records from the game.
  s.client.attachGameChannel(&s.gameIn, ok ? &s.gameOut : nullptr);
  return ok;
}

void SortPlayers(int mode, bool descending) { S().room.sortPlayers(mode, descending); }
void AvatarLoaded(int accountId, int index) {
  S().room.iconLoaded(accountId, index);
  S().client.wake();
}
void IconRemoved(int index) { S().room.shiftIcons(index); }
void RemovePlayer(int userId) { S().room.removePlayer(userId); }
int ClassifySeatClick(int table, int seat) { return S().room.classifySeatClick(table, seat); }
void SetRefuseInvites(int flag) { S().room.setRefuseInvites(flag); }
void SetBuiltinIconCount(int n) { S().room.setBuiltinIconCount(n); }
void SetWatchAllowed(int flag) { S().room.setWatchAllowed(flag); }
void SetKeepAlive(int flag) { S().room.setKeepAlive(flag); }
void SetChatInGame(int flag) { S().room.setChatInGame(flag); }

// ---- getters ---------------------------------------------------------------------------

int GetMyUserId() { return S().room.myUserId(); }
PLAYERINFO GetOwnRecord() { return S().room.self(); }
PLAYERINFO GetOpponentRecord() { return S().room.opponentRecord(); }
int GetOpponentIcon() { return S().room.opponentShownIcon(); }
int GetSeatState(int table, int seat) { return S().room.seatState(table, seat); }
int GetSeatHolder(int table, int seat) { return S().room.seatHolder(table, seat); }
int GetPlayerCount() { return S().room.playerCount(); }
PLAYERINFO GetPlayerAt(int index) { return S().room.playerAt(index); }
PLAYERINFO GetPlayerById(int userId) { return S().room.playerById(userId); }
TableInfo GetTable(int n) { return S().room.table(n); }
std::vector<WinInfo> GetLastResult() { return S().room.lastResult(); }
float GetResultFactor() { return S().room.resultFactor(); }
bool TakeChatLine(std::string& line) { return S().room.takeChatLine(line); }
// Both checks read the room's current place, so at most one of them is true at a time.
bool InNetworkedGame() { return S().room.place() == PLACE_GAME; }
bool InPracticeGame() { return S().room.place() == PLACE_PRACTICE; }
int GetMyAccountId() { return S().room.myAccountId(); }
std::string GetLoginName() { return S().room.loginName(); }
int GetLoginVip() { return S().room.loginVip(); }
int GetServerVip() { return S().room.serverVip(); }
bool GetRefuseInvites() { return S().room.refuseInvites(); }
// Keys outside 1 to 3 return 0 without asking the room.
int GetOption(int k) { return k >= 1 && k <= 3 ? S().room.option(k) : 0; }
std::array<int32_t, 4> GetOptionInts() { return S().room.optionInts(); }
int GetTournamentStatus() { return S().room.tournamentStatus(); }
double GetTimeLeft() { return S().room.timeLeft(); }
bool IsTournamentRoom() { return S().room.tournamentRoom(); }
std::string GetWinnerName() { return S().room.winnerName(); }
double GetNextStartServerTime() { return S().room.nextStartServerTime(); }
double GetServerTimeOfDay() { return S().room.serverTimeOfDay(); }

int GetAverageLatency() { return S().room.averageLatency(); }
int GetRecentLatency() { return S().room.recentLatency(); }
int GetRoundTrip(int32_t userId) { return S().room.roundTripOf(userId); }
int GetSeatCount() { return S().room.seatCount(); }
int GetRoomNumber() { return S().room.roomNumber(); }
int GetPlace() { return S().room.place(); }

// Like every getter here, this builds the session on first use if none exists yet.
int GetReconnectSecondsLeft() { return S().room.reconnectSecondsLeft(); }
int GetSeatHoldSecondsLeft(int userId) { return S().room.seatHoldSecondsLeft(userId); }

}  // namespace zanvo
