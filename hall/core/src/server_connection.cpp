#include "zanvo/core/server_connection.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "zanvo/core/lag_records.h"
#include "zanvo/core/seat_hold_records.h"
#include "zanvo/platform/message_box.h"
#include "zanvo/platform/tick.h"
#include "zanvo/platform/window_messages.h"

namespace zanvo {

namespace {

constexpr uint32_t UM_GAME_WINDOW_LOST = WM_USER + 31;
constexpr size_t kChatLineMax = sizeof(RoomChat::text) - 1;

uint32_t readU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

CGameClient::CGameClient() : ClientHost("connection") {
  uint32_t now = timeGetTime();
  lastKeepAliveCheck_ = now;
  lastWatchdogCheck_ = now;
}

CGameClient::~CGameClient() { shutdown(); }

void CGameClient::setDispatch(IRoomDispatch* dispatch) { dispatch_.store(dispatch); }

void CGameClient::setTiming(const Timing& t) {
  setPeerTimeout(t.peerTimeoutMs);
  {
    std::lock_guard<std::mutex> g(channelLock_);
    timing_ = t;
  }
  wake();
}

CGameClient::Timing CGameClient::timing() const {
  std::lock_guard<std::mutex> g(channelLock_);
  return timing_;
}

void CGameClient::stampHeader(NetHeader& h) {
  ProcessTokenChain().Stamp(h);
  h.seq = NextSendSequence();
  h.userId = sessionUserId_.load();
}

int CGameClient::send(void* record, size_t length) {
  if (!record) return 0;
  SendResult result;
  if (IsTableRecord(record, length)) {
    // On the way back into a game only what the server lacks goes out, so
    // that nothing arrives twice.
    IRoomDispatch* d = dispatch_.load();
    if (d && d->HoldGameRecords()) return 0;
    std::lock_guard<std::mutex> l(tableLock_);
    result = transmit(record, length);
    if (result == SendResult::Sent) sentTable_.Add(record, length);
  } else {
    result = transmit(record, length);
  }
  if (result == SendResult::NoPeer) return 0;
  // Shown outside the host lock: the hook may wait for the user.
  if (length < sizeof(NetHeader)) ShowMessageBox("size_error", "");
  return result == SendResult::Sent ? 1 : 0;
}

CGameClient::TableCounts CGameClient::tableCounts() const {
  std::lock_guard<std::mutex> l(tableLock_);
  return TableCounts{receivedTable_.load(), sentTable_.Count(), sentTable_.KeptFrom()};
}

bool CGameClient::resendTableRecords(uint32_t have) {
  std::lock_guard<std::mutex> l(tableLock_);
  auto lacking = sentTable_.After(have);
  if (!lacking) return false;
  for (TableLog::Entry& e : *lacking) transmit(e.bytes.data(), e.bytes.size());
  return true;
}

void CGameClient::attachGameChannel(CSMsgShare* gameIn, CSMsgShare* gameOut) {
  {
    std::lock_guard<std::mutex> l(channelLock_);
    gameIn_ = gameIn;
    gameOut_ = gameOut;
  }
  wake();
}

void CGameClient::expectNewGame() {
  {
    // The new program has yet to show that it rings; a ring of the one
    // before must not count for it. The turn this wakes looks at both
    // mailboxes anyway, so nothing a ring stood for is missed.
    std::lock_guard<std::mutex> l(channelLock_);
    if (const CDoorbell* bell = hallBell_.load()) bell->drain();
    gameRings_.store(false);
  }
  wake();
}

void CGameClient::setHallBell(const CDoorbell* bell) {
  hallBell_.store(bell);
  wake();
}

void CGameClient::relayToGame(const uint8_t* data, size_t length) {
  if (!data || length < sizeof(NetHeader)) return;
  uint32_t size = readU32(data + offsetof(NetHeader, size));
  if (size > length) {
    std::fprintf(stderr, "connection: record %u claims %u bytes but %zu arrived; not relayed\n",
                 readU32(data), size, length);
    return;
  }
  std::lock_guard<std::mutex> l(channelLock_);
  if (gameIn_) gameIn_->post(data);  // copies `size` bytes, refuses < 32
}

void CGameClient::markAnswerWaitStart() {
  waitStart_.store(timeGetTime());
  wake();  // the time-out is one of the thread's timers
}

void CGameClient::setGameWindowLostProbe(std::function<bool()> probe) {
  std::lock_guard<std::mutex> g(probeLock_);
  windowLostProbe_ = std::move(probe);
}

bool CGameClient::turn() {
  const Timing t = timing();
  if (!hasHost()) return false;
  IRoomDispatch* d = dispatch_.load();
  const auto until = std::chrono::steady_clock::now() + kServiceBudget;

  const CDoorbell* bell = hallBell_.load();
  {
    // Under the channel lock: a ring read here belongs to the game started
    // last (expectNewGame drained the ones before it).
    std::lock_guard<std::mutex> l(channelLock_);
    if (bell && bell->drain()) gameRings_.store(true);
  }
  bool more = pumpGameChannel(d, until);

  if (d) d->PumpReconnect();
  if (!hasHost()) return false;  // given up: closed
  if (!runTimers(d, t)) return false;

  // Every event ENet has waiting; a flood is cut at the budget and the rest
  // comes at once after the mailboxes and timers. Another thread may close
  // or replace the host at any time; poll() takes the host lock, the
  // handlers run without it.
  const int served = serviceAll([&](ENetEvent& event) { return handleEvent(d, event); });
  if (served == kPollEnded) return false;
  if (served == kServiceStopped) return true;
  more = more || served == kServiceMore;
  // After the events: a handler may just have queued a picture.
  if (d) d->PumpAvatarDownloads();

  // The loop checks before the next turn whether this thread still serves.
  waitForEvents(more ? 0 : nextWaitMs(d, t), bell ? bell->fd() : -1);
  return true;
}

bool CGameClient::afterHost() {
  const CDoorbell* bell = hallBell_.load();
  {
    std::lock_guard<std::mutex> l(channelLock_);
    if (bell && bell->drain()) gameRings_.store(true);
    if (!gameIn_) return false;
    gameIn_->flush();
    if (gameIn_->pendingCount() == 0) return false;
  }
  waitWithoutHost(gameRings_.load() ? -1 : static_cast<int>(timing().mailboxFallbackMs), bell ? bell->fd() : -1);
  return true;
}

bool CGameClient::pumpGameChannel(IRoomDispatch* d, std::chrono::steady_clock::time_point until) {
  // Game to server: whatever the game has written. Taking a record rings the
  // game, whose next one then comes with its ring.
  std::vector<uint8_t> fromGame;
  for (;;) {
    bool took = false;
    {
      std::lock_guard<std::mutex> l(channelLock_);
      if (gameOut_ && !(d && d->HoldGameRecords())) took = gameOut_->take(fromGame);
    }
    if (!took) break;
    forwardFromGame(fromGame);
    if (std::chrono::steady_clock::now() >= until) return true;
  }
  // Hall to game: the next queued record once the game emptied the mailbox.
  std::lock_guard<std::mutex> l(channelLock_);
  if (gameIn_) gameIn_->flush();
  return false;
}

bool CGameClient::runTimers(IRoomDispatch* d, const Timing& t) {
  uint32_t now = timeGetTime();
  if (!inPhase_.empty() && TickElapsed(now, inPhaseSince_, t.inPhasePauseMs)) {
    relayToGame(inPhase_.data(), inPhase_.size());
    inPhase_.clear();
  }
  if (TickElapsed(now, lastKeepAliveCheck_, t.keepAliveMs)) {
    lastKeepAliveCheck_ = now;
    if (d && d->KeepAliveDue()) sendKeepAlive(d);
  }

  if (d) {
    int pending = d->PendingCode();
    if (pending >= 1 && pending <= 4 && TickElapsed(now, waitStart_.load(), t.answerTimeoutMs)) {
      d->OnAnswerTimeout();
      closeOwn();
      return false;
    }
  }

  if (d && d->TournamentWatchActive() && TickElapsed(now, lastWatchdogCheck_, t.watchdogMs)) {
    lastWatchdogCheck_ = now;
    std::function<bool()> probe;
    {
      std::lock_guard<std::mutex> g(probeLock_);
      probe = windowLostProbe_;
    }
    if (probe && probe()) PostWindowMessage(mainWindow_.load(), UM_GAME_WINDOW_LOST, 0, 0);
  }
  return true;
}

int CGameClient::nextWaitMs(IRoomDispatch* d, const Timing& t) {
  const uint32_t now = timeGetTime();
  int wait = -1;
  auto atMost = [&](int ms) {
    if (ms >= 0 && (wait < 0 || ms < wait)) wait = ms;
  };
  // A period has passed once now is past its start plus the interval.
  auto dueIn = [&](uint32_t start, uint32_t interval) {
    const uint32_t passed = now - start;
    return passed > interval ? 0 : static_cast<int>(std::min<uint32_t>(interval - passed + 1, INT32_MAX));
  };
  atMost(dueIn(lastKeepAliveCheck_, t.keepAliveMs));
  if (!inPhase_.empty()) atMost(dueIn(inPhaseSince_, t.inPhasePauseMs));
  if (d) {
    const int pending = d->PendingCode();
    if (pending >= 1 && pending <= 4) atMost(dueIn(waitStart_.load(), t.answerTimeoutMs));
    if (d->TournamentWatchActive()) atMost(dueIn(lastWatchdogCheck_, t.watchdogMs));
    atMost(d->ReconnectDueIn());
  }
  // A game that has not rung (yet) is looked at on a timer: it may be one of
  // the first contract, whose records would otherwise wait for ever.
  if (!gameRings_.load()) {
    std::lock_guard<std::mutex> l(channelLock_);
    if (gameOut_ || (gameIn_ && gameIn_->pendingCount() > 0)) atMost(static_cast<int>(t.mailboxFallbackMs));
  }
  return wait;
}

bool CGameClient::handleEvent(IRoomDispatch* d, ENetEvent& event) {
  switch (event.type) {
    case ENET_EVENT_TYPE_CONNECT:
      // A new session with the server counts from zero; one that takes a
      // dropped game up again goes on with the counts of the old.
      if (!(d && d->HoldGameRecords())) {
        std::lock_guard<std::mutex> l(tableLock_);
        sentTable_.Reset();
        receivedTable_ = 0;
      }
      if (d) d->OnConnected();
      return true;
    case ENET_EVENT_TYPE_DISCONNECT: {
      uint64_t at = ownGeneration();  // a reconnect by the handler stays
      if (d) d->OnConnectionLost();
      closeIfCurrent(at);
      return false;
    }
    case ENET_EVENT_TYPE_RECEIVE:
      receive(event.packet->data, event.packet->dataLength);
      enet_packet_destroy(event.packet);
      return true;
    default:
      return true;
  }
}

void CGameClient::receive(const uint8_t* data, size_t length) {
  if (length < sizeof(NetHeader)) {
    std::fprintf(stderr, "connection: %zu-byte packet dropped (shorter than a header)\n", length);
    return;
  }
  uint32_t seq = readU32(data + offsetof(NetHeader, seq));
  if (static_cast<int64_t>(seq) == lastSeq_) return;  // duplicate
  lastSeq_ = seq;
  if (IsTableRecord(data, length)) ++receivedTable_;
  dispatch(data, length);
}

bool CGameClient::handOver(IRoomDispatch* d, const uint8_t* data, size_t length) {
  uint32_t id = readU32(data);
  if (length < MinReceivedSize(id)) {
    std::fprintf(stderr, "connection: record %u of %zu bytes dropped (needs %u)\n", id, length,
                 MinReceivedSize(id));
    return false;
  }
  if (d) d->HandleRecord(data, length);
  return true;
}

void CGameClient::dispatch(const uint8_t* data, size_t length) {
  IRoomDispatch* d = dispatch_.load();
  uint64_t generation = ownGeneration();
  uint32_t id = readU32(data);

  switch (id) {
    case ROOM_COUNTS_REQUEST:
    case ROOM_COUNTS:
      return;

    case ROOM_LOGIN_OK:
      if (length < MinReceivedSize(id)) break;
      sessionUserId_.store(static_cast<int32_t>(readU32(data + offsetof(NetHeader, userId))));
      if (d) d->HandleRecord(data, length);
      // The login connection ends here, after the record is fully handled.
      // A connect made by the handler is left alone.
      closeIfCurrent(generation);
      return;

    case ROOM_WELCOME:
      if (length < MinReceivedSize(id)) break;
      sessionUserId_.store(static_cast<int32_t>(readU32(data + offsetof(NetHeader, userId))));
      if (d) d->HandleRecord(data, length);
      return;

    case ROOM_NOTICE:
    case ROOM_PLAYER_JOINED:
    case ROOM_SNAPSHOT:
    case ROOM_GAME_START:
    case ROOM_GAME_RESULT:
    case ROOM_ACCOUNT_ANSWER:
    case ROOM_TABLE_STATE:
    case ROOM_IGNORED:
    case ROOM_LAG:
    case ROOM_SEAT_HOLD:
    case ROOM_RESUME:
      handOver(d, data, length);
      return;

    case ROOM_ACTION: {
      if (length < MinReceivedSize(id)) break;
      RoomAction a;
      std::memcpy(&a, data, sizeof a);
      // Our own leave or drop echo: this server is done with us.
      if ((a.code == ACTION_LEAVE_ROOM || a.code == ACTION_DROPPED) && a.actor == sessionUserId_.load())
        closeIfCurrent(generation);
      if (d) d->HandleRecord(data, length);
      return;
    }

    case ROOM_CHAT:
      if (!(d && d->ChatGoesToGame())) {
        handOver(d, data, length);
        return;
      }
      // The game shows what it gets: the room's filter runs here first.
      if (d->HidesChatFrom(static_cast<int32_t>(readU32(data + offsetof(NetHeader, userId))))) return;
      [[fallthrough]];  // chat during a game is the game's, like a refusal
    case ROOM_REFUSED:
      if (length < MinReceivedSize(ROOM_REFUSED)) break;
      if (readU32(data + offsetof(RoomRefused, refusedId)) == ROOM_LOGIN ||
          readU32(data + offsetof(RoomRefused, refusedId)) == ROOM_RESUME)
        handOver(d, data, length);
      else
        relayToGame(data, length);
      return;

    case ROOM_KEEPALIVE:
      if (d) d->AddLatencySample();
      return;

    case ROOM_IN_PHASE:
      // Relayed by a later turn once the pause has passed; the thread keeps
      // serving the connection meanwhile. Repeats within the pause are one
      // notice to the game: the latest is kept, the first one's time counts.
      if (inPhase_.empty()) inPhaseSince_ = timeGetTime();
      inPhase_.assign(data, data + length);
      return;

    default:
      relayToGame(data, length);
      return;
  }
  std::fprintf(stderr, "connection: record %u of %zu bytes dropped (needs %u)\n", id, length,
               MinReceivedSize(id == ROOM_CHAT ? ROOM_REFUSED : id));
}

void CGameClient::forwardFromGame(std::vector<uint8_t>& record) {
  if (record.size() < sizeof(NetHeader)) return;
  if (readU32(record.data()) == ROOM_CHAT) {
    if (record.size() < sizeof(RoomChat)) {
      std::fprintf(stderr, "connection: chat record of %zu bytes from the game dropped\n", record.size());
      return;
    }
    // The game writes only the text; the line goes out as "nickname: text".
    RoomChat chat;
    std::memcpy(&chat, record.data(), sizeof chat);
    IRoomDispatch* d = dispatch_.load();
    std::string line = d ? d->OwnNickname() : std::string();
    line += ": ";
    line += TextOf(chat.text);
    if (line.size() > kChatLineMax) line.resize(kChatLineMax);
    CopyText(chat.text, line);
    std::memcpy(record.data(), &chat, sizeof chat);
  }
  send(record.data(), record.size());
}

void CGameClient::sendKeepAlive(IRoomDispatch* d) {
  RoomKeepAlive k{};
  k.h.id = ROOM_KEEPALIVE;
  k.h.size = sizeof k;
  k.sampling = d->LatencySampleCount() < 10 ? 1 : 0;
  // userId and link are written by send.
  keepAliveSentAt_.store(timeGetTime());
  send(&k, sizeof k);
}

}  // namespace zanvo
