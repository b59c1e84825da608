// The room model's way back into a running game after its connection to the
// game server dropped: reconnecting with back-off, entering the server with
// the kept login ticket, asking for the held seat and entering the room
// again, while the game program keeps its game and its records wait in the
// mailbox. The table records lost with the old connection are sent again by
// both ends, from the counts they exchange. Also the held seats of the
// others at the table.
#include <algorithm>
#include <cstdio>

#include "zanvo/core/messages.h"
#include "zanvo/core/room_model.h"
#include "zanvo/core/seat_hold_records.h"
#include "zanvo/platform/tick.h"

namespace zanvo {

bool CNetRoom::resumable() const {
  return outlet_ && !guest_ && myAccountId_ > 0 && place_ == PLACE_GAME && gameRunning_ && !practice_ &&
         !watching_ && myTable_ >= 0;
}

void CNetRoom::startResume() {
  const uint32_t now = tick_();
  resumeStart_ = now;
  reconnectAttempts_ = 0;
  std::fprintf(stderr, "session: connection lost during a game; reconnecting\n");
  reconnect(now);
  post(mainWindow_, UM_PLAYERS_CHANGED, 1);
}

void CNetRoom::reconnect(uint32_t now) {
  ++reconnectAttempts_;
  const int shift = std::min(reconnectAttempts_ - 1, 4);
  nextAttempt_ = now + std::min<uint32_t>(kReconnectFirstMs << shift, kReconnectLongestMs);
  resume_ = kResumeConnecting;
  if (!outlet_ || outlet_->Reconnect() != 1) std::fprintf(stderr, "session: reconnect attempt failed to start\n");
}

void CNetRoom::resumeStep(int stage) {
  resume_ = stage;
  nextAttempt_ = tick_() + kResumeAnswerMs;
}

void CNetRoom::giveUpResume() {
  resume_ = kResumeNone;
  std::fprintf(stderr, "session: the game could not be taken up again\n");
  if (outlet_) outlet_->CloseConnection();
  connectionGone();
}

void CNetRoom::PumpReconnect() {
  const int stage = resume_;
  if (stage == kResumeNone) return;
  const uint32_t now = tick_();
  if (TickElapsed(now, resumeStart_, resumeWindowMs_)) return giveUpResume();
  // Each attempt has until the next one is due; one that got further but
  // hears nothing starts over as well.
  if (static_cast<int32_t>(now - nextAttempt_) >= 0) reconnect(now);
}

int CNetRoom::ReconnectDueIn() {
  if (resume_ == kResumeNone) return -1;
  const uint32_t now = tick_();
  const int32_t attempt = static_cast<int32_t>(nextAttempt_ - now);
  const int32_t window = static_cast<int32_t>(resumeWindowMs_ - (now - resumeStart_));
  return std::max(0, std::min(attempt, window));
}

int CNetRoom::reconnectSecondsLeft() const {
  if (resume_ == kResumeNone) return -1;
  const uint32_t spent = tick_() - resumeStart_;
  if (spent >= resumeWindowMs_) return 0;
  return static_cast<int>((resumeWindowMs_ - spent + 999) / 1000);
}

bool CNetRoom::resumeConnected() {
  if (resume_ != kResumeConnecting) return false;
  resumeStep(kResumeEntering);
  sendEnterServer(gameNumber_);
  return true;
}

bool CNetRoom::resumeWelcome(const RoomWelcome& r) {
  const int stage = resume_;
  if (stage == kResumeEntering) {
    // On the server again under a new user id: ask for the held seat,
    // saying which table records came and which of ours can be sent again.
    resumeStep(kResumeAsked);
    serverHas_ = -1;
    const CGameClient::TableCounts counts = outlet_ ? outlet_->TableRecordCounts() : CGameClient::TableCounts{};
    RoomResume ask{};
    ask.h.id = ROOM_RESUME;
    ask.h.size = sizeof ask;
    ask.received = counts.received;
    ask.sent = counts.sent;
    ask.keptFrom = counts.keptFrom;
    send(&ask, sizeof ask);
    return true;
  }
  if (stage != kResumeAsked) return false;
  // What the server lacks of ours goes first, before the game's waiting
  // records. A server that sent no counts gets nothing again.
  if (serverHas_ >= 0 && !(outlet_ && outlet_->ResendTableRecords(static_cast<uint32_t>(serverHas_)))) {
    std::fprintf(stderr, "session: the server lacks records no longer kept; the game is given up\n");
    // Leaving says so at once: the seat is not held a second time.
    RoomQuit quit{};
    quit.h.id = ROOM_QUIT;
    quit.h.size = sizeof quit;
    send(&quit, sizeof quit);
    giveUpResume();
    return true;
  }
  // The held user id again: back into the room.
  myUserId_ = r.h.userId;
  {
    std::lock_guard<std::mutex> g(textLock_);
    self_.userId = r.h.userId;
  }
  resumeStep(kResumeRoom);
  sendAction(ACTION_ENTER_ROOM, roomNumber_);
  return true;
}

void CNetRoom::onResumeAnswer(const RoomResume& r) {
  if (resume_ == kResumeAsked) serverHas_ = r.received;
}

bool CNetRoom::resumeRefused(uint32_t refusedId) {
  if (refusedId != ROOM_RESUME || resume_ != kResumeAsked) return false;
  giveUpResume();  // the hold is over: the leave has counted
  return true;
}

bool CNetRoom::resumeSnapshot() {
  if (resume_ != kResumeRoom) return false;
  const int t = myTable_;
  if (t >= 0 && t < kTableCount && tables_[t].inPlay.load()) {
    resumeStep(kResumeGame);
  } else {
    // The game ended while the seat was held: the room as after any game.
    resume_ = kResumeNone;
    sendGameReset();
    post(mainWindow_, UM_LEFT_TABLE);
  }
  post(mainWindow_, UM_PLAYERS_CHANGED, 0);
  return true;
}

bool CNetRoom::resumeGameStart() {
  if (resume_ != kResumeGame) return false;
  // The game program still has its game: it hears nothing of a new start,
  // and the records it wrote meanwhile go out from here on.
  rebuildIconCache();
  place_ = PLACE_GAME;
  rebuildTablePlayers();
  resume_ = kResumeNone;
  std::fprintf(stderr, "session: back in the game\n");
  post(mainWindow_, UM_PLAYERS_CHANGED, 0);
  return true;
}

void CNetRoom::onSeatHold(const RoomSeatHold& r) {
  {
    std::lock_guard<std::mutex> g(lagLock_);
    if (r.secondsLeft <= 0) {
      heldSeats_.erase(r.userId);
    } else if (heldSeats_.size() < kRoomPlayersMax || heldSeats_.count(r.userId)) {
      const int32_t seconds = std::min<int32_t>(r.secondsLeft, kLongestSeatHoldSeconds);
      heldSeats_[r.userId] = tick_() + static_cast<uint32_t>(seconds) * 1000u;
    }
  }
  post(mainWindow_, UM_PLAYERS_CHANGED, 1);
}

int CNetRoom::seatHoldSecondsLeft(int32_t user) {
  std::lock_guard<std::mutex> g(lagLock_);
  auto it = heldSeats_.find(user);
  if (it == heldSeats_.end()) return -1;
  const int32_t left = static_cast<int32_t>(it->second - tick_());
  return left <= 0 ? 0 : (left + 999) / 1000;
}

}  // namespace zanvo
