#pragma once
// CNetRoom: the hall's picture of the session on the current game server
// (who the player is, the room, its 80 tables, the players, the last result,
// the per-game options, latency, avatar queue and tournament clock), the
// handlers of every received record and connection event, and the requests
// the facade sends.
//
// Writers are the network thread's handlers; readers are the user-interface
// thread through the facade. Lists are guarded by their locks; scalars and
// table slots are atomics; texts and whole records by a small leaf lock.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zanvo/core/block_list.h"
#include "zanvo/core/lag_records.h"
#include "zanvo/core/seat_hold_records.h"
#include "zanvo/core/server_connection.h"
#include "zanvo/core/records.h"
#include "zanvo/core/room_types.h"
#include "zanvo/core/tournament.h"
#include "zanvo/platform/window_messages.h"

namespace zanvo {

// Where the room model's outgoing records go: the server connection and the
// game process's channel. Action wires it to CGameClient and the game-in
// mailbox; tests record the calls.
class IRoomOutlet {
 public:
  virtual ~IRoomOutlet() = default;
  // Sends a record to the server; 0 when there is no connection.
  virtual int SendToServer(void* record, size_t length) = 0;
  // Queues a record (its size field's bytes) for the game process.
  virtual void SendToGame(const void* record) = 0;
  // A non-zero pending code was just set: the answer wait starts now.
  virtual void AnswerWaitStarted() = 0;
  // Connects again to the game server of the last connect; 1 on start.
  virtual int Reconnect() { return 0; }
  // Ends the connection (a game that could not be taken up again).
  virtual void CloseConnection() {}
  // The table records over the game server's connection, and sending again
  // those after the first `have` (false: not all are kept).
  virtual CGameClient::TableCounts TableRecordCounts() { return {}; }
  virtual bool ResendTableRecords(uint32_t have) { return have == 0; }
};

constexpr int kLatencySlots = 10;
constexpr size_t kGameFolderMax = 37;  // "Game\" + folder + "\OpIn.dat" fits 52 bytes
constexpr int kLowSpeedMs = kLagFairMs;
constexpr int kLatencySensitiveGame = 5;
constexpr size_t kChatLineQueueMax = 200;  // lines waiting for the window
constexpr size_t kRoomPlayersMax = 2000;   // players listed in one room
constexpr size_t kAvatarQueueMax = 500;    // pictures waiting for download
// Resuming a game after a dropped connection: the server holds the seat
// for a minute by default; attempts start at once and back off.
constexpr uint32_t kResumeWindowMs = 60000;
constexpr uint32_t kReconnectFirstMs = 1000;
constexpr uint32_t kReconnectLongestMs = 8000;
constexpr uint32_t kResumeAnswerMs = 10000;  // for each answer on the way back
constexpr int32_t kLongestSeatHoldSeconds = 600;

class CNetRoom : public IRoomDispatch {
 public:
  CNetRoom();
  ~CNetRoom() override;
  CNetRoom(const CNetRoom&) = delete;
  CNetRoom& operator=(const CNetRoom&) = delete;

  void setOutlet(IRoomOutlet* outlet) { outlet_ = outlet; }

  // Window handles (0: not open).
  void setMainWindow(WindowHandle h) { mainWindow_ = h; }
  void setLoginDialog(WindowHandle h) { loginDialog_ = h; }
  void setAccountDialog(WindowHandle h) { accountDialog_ = h; }
  void setInviteDialog(WindowHandle h) { inviteDialog_ = h; }
  void setGameWindow(WindowHandle h) { gameWindow_ = h; }
  WindowHandle mainWindow() const { return mainWindow_; }

  // Local clock in days (fractional part = time of day); tests inject one.
  void setClock(std::function<double()> now);
  // Millisecond tick source for latency; tests inject one.
  void setTickSource(std::function<uint32_t()> tick);
  void setAvatarDownloadHook(std::function<void(PlayerIcon)> hook);

  // ---- IRoomDispatch -------------------------------------------------------
  void OnConnected() override;
  void OnConnectionLost() override;
  void OnAnswerTimeout() override;
  void HandleRecord(const uint8_t* data, size_t length) override;
  void AddLatencySample() override { latencySample(); }
  int PendingCode() override { return pending_; }
  bool KeepAliveDue() override;
  int LatencySampleCount() override { return latencyCount_; }
  bool ChatGoesToGame() override { return chatInGame_ && place_ == PLACE_GAME; }
  bool HidesChatFrom(int32_t userId) override { return blockedPlayer(userId); }
  std::string OwnNickname() override;
  bool TournamentWatchActive() override { return tournament_.room && tournament_.running; }
  void PumpAvatarDownloads() override;
  void PumpReconnect() override;
  int ReconnectDueIn() override;
  bool HoldGameRecords() override { return resume_ != kResumeNone; }

  // ---- model operations ------------------------------------------------------
  // False (nothing changed) for a table or seat that does not exist.
  bool seat(int32_t user, int32_t table, int32_t seat, int32_t ready);
  void stand(int32_t user);
  void markReady(int32_t user);
  void setTableFlag(int32_t table, int32_t flag);
  void addPlayer(const uint8_t* wire);
  void removePlayer(int32_t user);
  void applySnapshot(const RoomSnapshot& snap);
  void rebuildTablePlayers();
  void sortPlayers(int mode, bool descending);
  PLAYERINFO playerAt(int index);
  int playerCount();
  PLAYERINFO playerById(int32_t user);
  PLAYERINFO opponentRecord();
  int32_t opponentShownIcon();
  TableInfo table(int n) const;  // n = table number + 1
  int seatState(int table, int seat) const;
  int32_t seatHolder(int table, int seat) const;
  int classifySeatClick(int table, int seat);
  void iconLoaded(int32_t accountId, int32_t shownIndex);
  void shiftIcons(int32_t removedIndex);
  void queueAvatar(int32_t kind, int32_t accountId);
  PlayerIcon takeAvatar();
  void avatarDownloadDone() { downloadInProgress_ = false; }
  bool avatarDownloadInProgress() const { return downloadInProgress_; }
  size_t avatarQueueSize();
  size_t iconCacheSize();
  void loadOptions();
  void saveOptions(int o1, int o2, int o3, int o4, int o5, int o6, int o7);
  void latencySample();
  void resetLatency();
  int averageLatency() const;
  // The own connection's round trip now (ms): a running average over every
  // keep-alive answer, where averageLatency keeps the first few. -1 none yet.
  int recentLatency() const { return recentLatency_; }
  // The round trip the server measured to a player of the room; -1 unknown.
  int roundTripOf(int32_t user);
  // The player's block list; the room hides chat lines and invitations of
  // the players on it.
  BlockList& blocks() { return blocks_; }
  bool blockedPlayer(int32_t user);
  void clearRoom();
  // Seconds until the attempts to take the running game up again end; -1
  // when no attempt runs.
  int reconnectSecondsLeft() const;
  bool reconnecting() const { return resume_ != kResumeNone; }
  // Seconds left of another player's held seat; -1 when his seat is not held.
  int seatHoldSecondsLeft(int32_t user);
  void setResumeWindowMs(uint32_t ms) { resumeWindowMs_ = ms; }  // tests shorten it

  // ---- tournament (tournament.cpp) ------------------------------------------
  void setTournamentHours(int32_t word);
  void setLoginClock(int8_t hour, int8_t minute, int8_t second);
  void statusUpdate(int kind);
  void winnerCheck();
  double timeLeft();
  double serverTimeOfDay();
  double nextStartServerTime();

  // ---- requests (the facade's) -----------------------------------------------
  void setGuestLogin(int flag) { guest_ = flag != 0; }
  void setAccountMode(int flag);
  void setPendingRequest(int code);
  void sendLogin(const std::string& name, const std::string& password);
  void sendCreateAccount(const std::string& user, const std::string& password, const std::string& nickname,
                         int country, int head);
  void markGameServerConnection() { gameServer_ = true; }
  bool setGameFolder(const std::string& name);
  void prepareGameServerConnect();  // resetLatency and pending 4
  void sendEnterServer(int gameNumber);
  void sendEnterRoom(int room, int seats, int mode);
  void setVariant(int n) { variant_ = n; }
  void sendLeaveRoom();
  void leaveRoomCleanup();
  void sendStand();
  void sendSit(int table, int seat);
  void declareReady();
  void leaveTable(int mode);
  void watchTable(int table);
  void watchTableSeated(int table);
  void sendChat(const std::string& text);
  void quitServer();
  void saveGameOptions(int o1, int o2, int o3, int o4, int o5, int o6, int o7);
  void sendGameClose();
  void setRefuseInvites(int flag) { refuseInvites_ = flag != 0; }
  void setBuiltinIconCount(int n) { builtinIconCount_ = n; }
  void setWatchAllowed(int flag) { watchAllowed_ = flag != 0; }
  void setKeepAlive(int flag) { keepAliveEnabled_ = flag == 1; }
  void setChatInGame(int flag) { chatInGame_ = flag != 0; }

  // ---- read-outs -------------------------------------------------------------
  int place() const { return place_; }
  int32_t myUserId() const { return myUserId_; }
  int myTable() const { return myTable_; }
  int mySeat() const { return mySeat_; }
  int seatCount() const { return seatCount_; }
  int roomNumber() const { return roomNumber_; }
  int requestedTable() const { return requestedTable_; }
  int watchedTable() const { return watchedTable_; }
  bool watching() const { return watching_; }
  bool watchSeated() const { return watchSeated_; }
  int32_t opponentId() const { return opponentId_; }
  bool opponentPresent() const { return opponentPresent_; }
  int roomMode() const { return roomMode_; }
  bool inRoom() const { return inRoom_; }
  bool practice() const { return practice_; }
  bool accountMode() const { return accountMode_; }
  bool quitting() const { return quitting_; }
  bool gameServer() const { return gameServer_; }
  bool guest() const { return guest_; }
  int gameNumber() const { return gameNumber_; }
  bool latencySensitive() const { return gameNumber_ == kLatencySensitiveGame; }
  int variant() const { return variant_; }
  std::string gameFolder();
  bool watchAllowed() const { return watchAllowed_; }
  bool keepAliveEnabled() const { return keepAliveEnabled_; }
  bool chatInGame() const { return chatInGame_; }
  bool refuseInvites() const { return refuseInvites_; }
  int builtinIconCount() const { return builtinIconCount_; }
  int32_t myAccountId() const { return myAccountId_; }
  std::string loginNickname();
  int32_t loginIcon() const { return loginIcon_; }
  int32_t loginCountry() const { return loginCountry_; }
  int loginVip() const { return loginVip_; }
  int serverVip() const { return serverVip_; }
  std::string loginName();
  std::string loginPassword();
  float resultFactor() const { return resultFactor_; }
  PLAYERINFO self();
  // A profile change takes effect at once: the login identity, the own
  // record and the own entry of the player list get the new values.
  void applyOwnProfile(const std::string& nickname, int32_t icon, int32_t country);
  RoomLoginOk loginRecord();
  // The oldest received chat or notice line not yet taken; false when none.
  // Every UM_CHAT_LINE stands for one line, but the window may take all
  // that arrived before it got round to the first.
  bool takeChatLine(std::string& line);
  std::vector<WinInfo> lastResult();
  int option(int k) const;  // k = 1..7
  std::array<int32_t, 4> optionInts() const;

  bool tournamentRoom() const { return tournament_.room; }
  bool noTournament() const { return tournament_.noTournament; }
  bool tournamentRunning() const { return tournament_.running; }
  int tournamentStatus() const { return tournament_.status; }
  int32_t tournamentHours() const { return tournament_.hours; }
  std::string winnerName();
  double nextStart();

 private:
  struct Table {
    std::atomic<int32_t> holder[kTableSlots];
    std::atomic<int32_t> ready[kTableSlots];
    std::atomic<uint8_t> inPlay{0};
  };

  // Handlers of single records (length already checked).
  void onLoginOk(const RoomLoginOk& r);
  void onWelcome(const RoomWelcome& r);
  void onNotice(const uint8_t* data, size_t length);
  void onAction(const RoomAction& r);
  void onGameStart(const RoomGameStart& r);
  void onGameResult(const RoomGameResult& r);
  void onAccountAnswer(const RoomAccountAnswer& r, uint8_t reason);
  void onChat(const RoomChat& r);
  void onLag(const uint8_t* data, size_t length);
  void onSeatHold(const RoomSeatHold& r);
  // The connection is gone for good: the room is left, the game called off.
  void connectionGone();
  // Resuming (resume.cpp). The resume* handlers return true when they took
  // the record as a step of the way back.
  enum { kResumeNone, kResumeConnecting, kResumeEntering, kResumeAsked, kResumeRoom, kResumeGame };
  bool resumable() const;
  void startResume();
  void reconnect(uint32_t now);
  void resumeStep(int stage);
  void giveUpResume();
  bool resumeConnected();
  bool resumeWelcome(const RoomWelcome& r);
  bool resumeRefused(uint32_t refusedId);
  void onResumeAnswer(const RoomResume& r);
  bool resumeSnapshot();
  bool resumeGameStart();
  void queueChatLine(std::string_view text);
  void ownSeatConfirmed();
  void readyEcho(int32_t user);
  void startPractice(bool closeInvite);
  void refresh();

  // Helpers.
  void post(WindowHandle target, uint32_t message, uint32_t lParam = 0);
  bool inviteOpen() const { return inviteDialog_ != 0; }
  int send(void* record, size_t length);
  void toGame(const void* record);
  void sendAction(int32_t code, int32_t arg, uint8_t seatByte = 0);
  void sendGameReset();
  GameSetup baseSetup() const;
  void fillOptions(GameSetup& s) const;
  void setMyPosition(int table, int seat);
  void rebuildIconCache();
  int32_t cachedIcon(int32_t accountId);  // -1 when not cached; queues a download
  int takenSeats(int table) const;
  int takenSeatsInRoom() const;
  int ownTableBySeats() const;  // table where myUserId holds a seat, -1 none
  bool holdsSeatAnywhere() const { return ownTableBySeats() >= 0; }
  void clearTableSlots(bool readyToo);
  void setStatus(int status, bool postIt = true);
  double now() const;
  std::string optionsPath();
  void writeOptionsFile(const std::string& path);

  IRoomOutlet* outlet_ = nullptr;
  std::atomic<WindowHandle> mainWindow_{0}, loginDialog_{0}, accountDialog_{0}, inviteDialog_{0}, gameWindow_{0};

  // Scalars.
  std::atomic<int> place_{PLACE_OUTSIDE};
  std::atomic<int32_t> myUserId_{-1};
  std::atomic<int> seatCount_{0};
  std::atomic<int> roomNumber_{-1};
  std::atomic<int> myTable_{-1}, mySeat_{-1};
  std::atomic<int> requestedTable_{-1};
  std::atomic<int> watchedTable_{-1};
  std::atomic<bool> watching_{false}, watchSeated_{false};
  std::atomic<int32_t> opponentId_{-1};
  std::atomic<bool> opponentPresent_{false}, refuseInvites_{false};
  std::atomic<int> roomMode_{0};
  std::atomic<bool> inRoom_{false}, practice_{false}, accountMode_{false}, quitting_{false};
  std::atomic<bool> gameServer_{false};
  std::atomic<int> pending_{0};
  std::atomic<bool> guest_{false};
  std::atomic<int> gameNumber_{0};
  std::atomic<int> variant_{0};
  std::atomic<bool> watchAllowed_{false}, keepAliveEnabled_{true}, chatInGame_{false};
  std::atomic<int> builtinIconCount_{0};
  std::atomic<int32_t> myAccountId_{0};
  std::atomic<int32_t> loginIcon_{0}, loginCountry_{0};
  std::atomic<int> loginVip_{0}, serverVip_{0};
  std::atomic<float> resultFactor_{0.0f};

  // Texts and whole records: textLock_ is a leaf lock.
  mutable std::mutex textLock_;
  std::string gameFolder_;
  char loginNickname_[16] = {};
  char loginName_[16] = {};
  char loginPassword_[16] = {};
  std::deque<std::string> chatLines_;
  PLAYERINFO self_;
  RoomLoginOk loginRecord_ = {};
  std::vector<WinInfo> lastResult_;

  Table tables_[kTableCount];

  std::mutex playersLock_;
  std::vector<std::unique_ptr<PLAYERINFO>> players_;
  std::vector<PLAYERINFO*> tablePlayers_;

  std::mutex cacheLock_;
  std::vector<PLAYERINFO> iconCache_;

  std::mutex queueLock_;
  std::deque<PlayerIcon> avatarQueue_;
  std::atomic<bool> downloadInProgress_{false};
  std::mutex hookLock_;
  std::function<void(PlayerIcon)> avatarHook_;

  std::atomic<uint8_t> options3_[3] = {1, 1, 0};
  std::atomic<int32_t> options4_[4] = {0, 0, 0, 0};

  std::atomic<int> latency_[kLatencySlots] = {};
  std::atomic<int> latencyCount_{0};
  std::atomic<uint32_t> keepAliveSentAt_{0};
  std::atomic<int> recentLatency_{-1};
  std::mutex lagLock_;
  std::unordered_map<int32_t, int> roundTrips_;  // user id -> ms, as the server last sent
  std::unordered_map<int32_t, uint32_t> heldSeats_;  // user id -> tick his hold ends (under lagLock_)
  std::atomic<int> resume_{kResumeNone};
  std::atomic<bool> gameRunning_{false};  // a game start came and its result not yet
  std::atomic<uint32_t> resumeStart_{0};
  std::atomic<uint32_t> resumeWindowMs_{kResumeWindowMs};
  uint32_t nextAttempt_ = 0;    // network thread only
  int reconnectAttempts_ = 0;   // network thread only
  int64_t serverHas_ = -1;      // network thread only: the answer's count of ours, -1 none
  BlockList blocks_;
  std::function<uint32_t()> tick_;

  TournamentState tournament_;
  std::function<double()> clock_;
};

}  // namespace zanvo
