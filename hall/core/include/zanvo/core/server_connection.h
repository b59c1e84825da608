#pragma once
// The hall's connection to one login or game server at a time over ENet.
// Owns the host and peer, one network thread, sending with the header's
// token and sequence rules, de-duplication by seq, the game channel pump,
// the keep-alive, the answer time-out and the tournament watchdog. The host,
// peer and thread mechanics are ClientHost's.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "zanvo/core/client_host.h"
#include "zanvo/core/records.h"
#include "zanvo/core/shared_mailbox.h"
#include "zanvo/core/table_log.h"

namespace zanvo {

// What the connection needs of the room model. The room model implements it;
// tests use a double. Every call comes from the network thread.
class IRoomDispatch {
 public:
  virtual ~IRoomDispatch() = default;
  // ENet connect event (after the peer is stored).
  virtual void OnConnected() = 0;
  // ENet disconnect event (before the connection is closed).
  virtual void OnConnectionLost() = 0;
  // The pending answer did not come in time (before the connection closes).
  virtual void OnAnswerTimeout() = 0;
  // A record the room model handles (ids of the dispatch table); `length`
  // is the received length, never less than 32.
  virtual void HandleRecord(const uint8_t* data, size_t length) = 0;
  // A ROOM_KEEPALIVE echo arrived.
  virtual void AddLatencySample() = 0;

  // State the thread reads each turn.
  virtual int PendingCode() = 0;                   // 0 none, 1..4 awaited answer
  virtual bool KeepAliveDue() = 0;                 // inRoom && keepAliveEnabled
  virtual int LatencySampleCount() = 0;
  virtual bool ChatGoesToGame() = 0;               // chatInGame && place == 1
  // True when room chat from room user `userId` is not shown: the line is
  // dropped before it reaches the chat pane or, during a game, the game.
  virtual bool HidesChatFrom(int32_t userId) = 0;
  virtual std::string OwnNickname() = 0;
  virtual bool TournamentWatchActive() = 0;        // tournamentRoom && tournamentRunning
  // Each turn: start the next queued avatar download if none runs.
  virtual void PumpAvatarDownloads() = 0;
  // Each turn: a lost game may be on its way back (reconnect attempts).
  virtual void PumpReconnect() {}
  // How long the thread may wait before PumpReconnect must run again (ms);
  // -1 when it has nothing to do by itself.
  virtual int ReconnectDueIn() { return -1; }
  // True while records from the game must wait in its mailbox (the
  // connection is being made again). Meanwhile no table record goes out but
  // those sent again, and a new connection keeps the counts of the last.
  virtual bool HoldGameRecords() { return false; }
};

// Threading: connect, close and send may be called from any thread, also from
// the network thread inside a dispatch call (a connect made there keeps the
// same thread servicing the new host). connect and the destructor wait for
// the old network thread to end, so never call them while holding a lock
// that an IRoomDispatch handler takes. Do not destroy the object from its own
// network thread. Between turns the network thread waits for the socket, the
// hall bell or its next timer; state of IRoomDispatch that another thread
// changes is read at the next turn, which wake() brings forward.
class CGameClient : private ClientHost {
 public:
  CGameClient();
  ~CGameClient() override;  // stops and joins the network thread, closes the host
  CGameClient(const CGameClient&) = delete;
  CGameClient& operator=(const CGameClient&) = delete;

  void setDispatch(IRoomDispatch* dispatch);  // may be null

  // Resolves, replaces host and peer, starts connecting with 2 channels and
  // a fresh network thread (the old one is ended and joined first). 1 on
  // start, 0 when ENet could not create a host.
  using ClientHost::connect;
  using ClientHost::close;
  // Stamps the header (prevToken, token, seq, userId, link) and sends the
  // record reliably on channel 0. 0 without host or peer, or when ENet does
  // not take the packet (the peer is not connected yet). A record shorter
  // than its header shows "size_error" and goes out with the header fields
  // that fit in it. Table records (IsTableRecord) are counted and kept for
  // sending again; 0 for one while the dispatch holds the game's records.
  int send(void* record, size_t length);

  // The table records of this connection (and of the ones it took up again
  // after a drop), counted from its start.
  struct TableCounts {
    uint32_t received = 0;  // from the server
    uint32_t sent = 0;      // to the server
    uint32_t keptFrom = 0;  // the first sent one still kept
  };
  TableCounts tableCounts() const;
  // Sends again the table records after the first `have` the server got;
  // false (nothing sent) when `have` is beyond what was sent or some of them
  // are no longer kept.
  bool resendTableRecords(uint32_t have);

  void attachGameChannel(CSMsgShare* gameIn, CSMsgShare* gameOut);
  // The bell the game rings when it wrote a record or emptied the game-in
  // mailbox; the network thread waits on it with the socket. Set before
  // the first connect. A game that has not rung since it was started is
  // looked at every Timing::mailboxFallbackMs while its channel is attached
  // or records wait for it: it may be one that never rings.
  void setHallBell(const CDoorbell* bell);
  // A new game program is being started: rings from now on are its own.
  void expectNewGame();
  // Runs a turn now (state the turn reads was changed by another thread).
  using ClientHost::wake;
  // Queues a copy of the record (its size field's bytes) on the game-in
  // channel; dropped when none is attached or when the size field claims
  // more than `length` bytes.
  void relayToGame(const uint8_t* data, size_t length);
  using ClientHost::peerHandle;
  int32_t sessionUserId() const { return sessionUserId_.load(); }
  using ClientHost::connected;  // a peer is known and the connect event came

  // The room model stamps the start of an answer wait here whenever it sets
  // a non-zero pending code.
  void markAnswerWaitStart();
  // Tick of the last ROOM_KEEPALIVE sent; the room model measures the echo's
  // round trip from it.
  uint32_t keepAliveSentAt() const { return keepAliveSentAt_.load(); }

  // Tournament watchdog probe: true when a game window is registered and its
  // title is empty or the window is gone. Installed by the game launcher.
  void setGameWindowLostProbe(std::function<bool()> probe);
  // Where UM_GAME_WINDOW_LOST goes (the main window's handle).
  void setMainWindow(uint32_t handle) { mainWindow_.store(handle); }

  // Intervals, shortened by tests.
  struct Timing {
    // How often the mailboxes of a game that does not ring are looked at.
    uint32_t mailboxFallbackMs = 10;
    uint32_t keepAliveMs = 5000;
    uint32_t answerTimeoutMs = 10000;
    uint32_t watchdogMs = 10000;
    uint32_t inPhasePauseMs = 1000;
    // How long a silent server is waited for before the connection counts
    // as lost; 0 keeps ENet's own (at least 5 s).
    uint32_t peerTimeoutMs = 0;
  };
  void setTiming(const Timing& t);

  // One packet as the network thread hands it on: de-duplication, then the
  // dispatch table. Only for callers that stand in for the network thread
  // (the fuzz target); never while that thread runs.
  void receivePacket(const uint8_t* data, size_t length) { receive(data, length); }

 private:
  bool turn() override;
  // Records still queued for the game when the connection ended go on as
  // the game empties its mailbox; then the thread ends.
  bool afterHost() override;
  // Moves what waits in the mailboxes; true when the turn's time ran out
  // with records still waiting.
  bool pumpGameChannel(IRoomDispatch* d, std::chrono::steady_clock::time_point until);
  // Runs the due timers; false when the connection ended.
  bool runTimers(IRoomDispatch* d, const Timing& t);
  // Handles one ENet event; false when the thread is to end.
  bool handleEvent(IRoomDispatch* d, ENetEvent& event);
  // The longest the thread may wait for the next event (ms, -1: no limit).
  int nextWaitMs(IRoomDispatch* d, const Timing& t);
  // The process-wide token chain and send counter, and the session's user id.
  void stampHeader(NetHeader& h) override;
  void receive(const uint8_t* data, size_t length);
  void dispatch(const uint8_t* data, size_t length);
  bool handOver(IRoomDispatch* d, const uint8_t* data, size_t length);
  void forwardFromGame(std::vector<uint8_t>& record);
  void sendKeepAlive(IRoomDispatch* d);
  Timing timing() const;

  mutable std::mutex tableLock_;  // taken before the host lock: log order is wire order
  TableLog sentTable_;
  std::atomic<uint32_t> receivedTable_{0};

  mutable std::mutex channelLock_;  // channels and timing
  CSMsgShare* gameIn_ = nullptr;
  CSMsgShare* gameOut_ = nullptr;
  std::atomic<const CDoorbell*> hallBell_{nullptr};
  std::atomic<bool> gameRings_{false};  // the attached game rang at least once
  std::atomic<IRoomDispatch*> dispatch_{nullptr};

  std::atomic<int32_t> sessionUserId_{0};
  int64_t lastSeq_ = -1;  // network thread only; kept across reconnects
  std::atomic<uint32_t> waitStart_{0};
  std::atomic<uint32_t> keepAliveSentAt_{0};
  uint32_t lastKeepAliveCheck_ = 0;  // network thread only
  uint32_t lastWatchdogCheck_ = 0;   // network thread only
  std::vector<uint8_t> inPhase_;     // network thread only: the delayed ROOM_IN_PHASE
  uint32_t inPhaseSince_ = 0;        // network thread only
  std::atomic<uint32_t> mainWindow_{0};
  std::mutex probeLock_;
  std::function<bool()> windowLostProbe_;
  Timing timing_;
};

}  // namespace zanvo
