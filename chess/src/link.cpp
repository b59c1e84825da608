#include "link.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>

#include "zanvo/chess/knightcore.h"
#include "zanvo/core/shared_mailbox.h"
#include "zanvo/platform/message_box.h"
#include "zanvo/platform/window_messages.h"

namespace zanvo::chess {

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kSectionSize = 65536;
constexpr size_t kMaxNameBytes = 127;  // a queue name and its terminator fit 128 bytes
constexpr auto kReaderPoll = 3ms;
constexpr auto kDrainLimit = 250ms;
constexpr size_t kListMax = 512;  // unread messages of one kind

// Bytes kept of each kind of message: what the module reads of it (the
// players' messages' lengths are in chess_messages.h).
constexpr size_t kGameStartBytes = sizeof(GameSetup);
constexpr size_t kOptionsBytes = sizeof(GameOptions);
constexpr size_t kLeaveBytes = 40;

constexpr size_t kPayload = sizeof(NetHeader);
constexpr size_t kResendNameA = kPayload + 4 * KC_RESEND_INTS;
constexpr size_t kResendNameB = kResendNameA + 16;

int32_t readI32(const std::vector<uint8_t>& rec, size_t offset) {
  int32_t v;
  std::memcpy(&v, rec.data() + offset, 4);
  return v;
}

void writeI32(std::vector<uint8_t>& rec, size_t offset, int32_t v) { std::memcpy(rec.data() + offset, &v, 4); }

uint32_t recordId(const std::vector<uint8_t>& rec) {
  uint32_t id;
  std::memcpy(&id, rec.data(), 4);
  return id;
}

// The process's own arguments, as the hall passed them.
bool commandLine(std::vector<std::string>& args) {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  if (!in) return false;
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.emplace_back(all, start, end - start);
    start = end + 1;
  }
  return !args.empty();
}

// The decimal number at the start of a text; 0 when there is none or it does
// not fit 32 bits.
int64_t leadingNumber(const std::string& text, int64_t min, int64_t max) {
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 10);
  if (end == text.c_str() || errno == ERANGE || v < min || v > max) return 0;
  return v;
}

// The front-end writes its main window's handle into "mydata.dat" before
// the link starts; the hall embeds that window.
int32_t readLoadedValue() {
  std::FILE* f = std::fopen("mydata.dat", "r");
  if (!f) return 0;
  char token[32] = {};
  int got = std::fscanf(f, "%31s", token);
  std::fclose(f);
  if (got != 1) return 0;
  return static_cast<int32_t>(
      leadingNumber(token, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

void copyName(std::array<char, 16>& dst, const char* src) {
  std::memcpy(dst.data(), src, dst.size());
  dst.back() = 0;
}

// Weight of a won game: a win over a rated opponent (above 1000) counts
// fully; otherwise in proportion to how much was played, and not at all
// below a fifth.
float weight(float rely, float divisor, bool full) {
  if (full) return 1.0f;
  float y = std::min(rely / divisor, 1.0f);
  return y < 0.2f ? 0.0f : y;
}

}  // namespace

struct HallLink::Channel {
  // Before the queues, which ring them until they are gone.
  CDoorbell gameBell;  // rung by the hall: the reader thread waits on it
  CDoorbell hallBell;  // rung here when a record is in or the hall's was taken
  CDoorbell stopBell;  // ends the reader thread's wait
  CSMsgShare in;   // the hall's queue, read here
  CSMsgShare out;  // this module's queue, read by the hall
  std::mutex lock;
  std::condition_variable flushed;  // the reader moved the outgoing queue on
};

HallLink::HallLink(Rules& rules) : rules_(rules) { notice_.create(); }

HallLink::~HallLink() { stop(); }

HallLink::Record HallLink::build(uint32_t id, uint32_t size) {
  Record rec(size, 0);
  std::memcpy(rec.data(), &id, 4);
  std::memcpy(rec.data() + 4, &size, 4);
  return rec;
}

void HallLink::serverInit() {
  if (channel_) return;  // started once for the life of the link
  std::vector<std::string> args;
  if (!commandLine(args) || args.size() < 4 || args[1].empty() || args[2].empty() ||
      args[1].size() > kMaxNameBytes || args[2].size() > kMaxNameBytes) {
    ShowMessageBox("command line failed", "");
    return;
  }
  const std::string& inName = args[1];
  loadedValue_ = readLoadedValue();
  const std::string& outName = args[2];

  auto channel = std::make_unique<Channel>();
  if (!channel->in.openReader(FILE_MAP_WRITE | FILE_MAP_READ, inName.c_str())) {
    ShowMessageBox("open msg failed", "");
    ShowMessageBox(inName, "");
    return;
  }
  if (!channel->out.createWriter(outName.c_str(), kSectionSize)) {
    ShowMessageBox("create msg failed", "");
    ShowMessageBox(outName, "");
    return;
  }
  // A hall that hands over the doorbells ("<ours>,<its>") is rung and rings
  // us; one that does not looks at the queues on its own, and so do we.
  if (args.size() > 5) adoptBells(*channel, args[5]);
  channel->stopBell.create();
  channel_ = std::move(channel);
  stop_ = false;
  reader_ = std::thread([this] { readerLoop(); });
  hallWindow_ = static_cast<uint32_t>(leadingNumber(args[3], 0, std::numeric_limits<uint32_t>::max()));
  // The hall takes our window only with the number of this launch.
  if (args.size() > 4) announcement_ = std::strtoull(args[4].c_str(), nullptr, 16);
}

void HallLink::adoptBells(Channel& channel, const std::string& word) {
  int ours = -1, its = -1;
  char tail = 0;
  if (std::sscanf(word.c_str(), "%d,%d%c", &ours, &its, &tail) != 2 || ours < 3 || its < 3 || ours == its) return;
  if (!channel.gameBell.adopt(ours) || !channel.hallBell.adopt(its)) {
    std::fprintf(stderr, "knightcore: the doorbells %s are not eventfds; looking at the queues instead\n", word.c_str());
    channel.gameBell.release();
    channel.hallBell.release();
    return;
  }
  channel.in.setPeerBell(&channel.hallBell);
  channel.out.setPeerBell(&channel.hallBell);
  // Tells the hall at once that this game rings: it stops looking on a timer.
  channel.hallBell.ring();
}

void HallLink::stop() {
  if (!channel_) return;
  // Records still queued (a result sent just before closing) get a short
  // while to reach the mailbox; a hall that is gone does not hold us up.
  {
    std::unique_lock<std::mutex> g(channel_->lock);
    channel_->flushed.wait_for(g, kDrainLimit, [&] { return channel_->out.pendingCount() == 0; });
  }
  stop_ = true;
  channel_->stopBell.ring();
  if (reader_.joinable()) reader_.join();
  channel_->in.release();
  channel_->out.release();
  channel_.reset();
}

void HallLink::readerLoop() {
  Channel& c = *channel_;
  const bool rung = c.gameBell.fd() >= 0 && c.stopBell.fd() >= 0;
  Record rec;
  while (!stop_.load()) {
    // The rings so far are answered by the looks below; one that comes
    // after this keeps the next wait short.
    c.gameBell.drain();
    // Everything the hall put in: taking one rings the hall, whose next
    // record then comes with its ring.
    while (!stop_.load() && c.in.take(rec)) dispatch(rec);
    {
      std::lock_guard<std::mutex> g(c.lock);
      c.out.flush();
    }
    c.flushed.notify_all();
    if (!rung) {
      // A hall without doorbells rings nothing: look again shortly.
      std::this_thread::sleep_for(kReaderPoll);
      continue;
    }
    pollfd fds[2] = {{c.gameBell.fd(), POLLIN, 0}, {c.stopBell.fd(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) {
      std::fprintf(stderr, "knightcore: poll failed (%s)\n", std::strerror(errno));
      std::this_thread::sleep_for(kReaderPoll);
    }
  }
}

int HallLink::noticeHandle() const { return notice_.fd(); }

void HallLink::file(ListKind kind, const Record& rec, size_t keep) {
  // A message too short for the fields read from it is dropped.
  if (rec.size() < keep) return;
  Record copy(rec.begin(), rec.begin() + static_cast<std::ptrdiff_t>(keep));
  std::lock_guard<std::mutex> g(listsLock_);
  // The other side (or the server) cannot make us hold more than a game
  // ever needs: past the bound a list takes nothing until it is read.
  if (lists_[kind].size() >= kListMax) {
    std::fprintf(stderr, "knightcore: message %u dropped: %zu of its kind wait\n", recordId(rec), lists_[kind].size());
    return;
  }
  lists_[kind].push_back(std::move(copy));
}

bool HallLink::takeFirst(ListKind kind, Record& out) {
  std::lock_guard<std::mutex> g(listsLock_);
  if (lists_[kind].empty()) return false;
  out = std::move(lists_[kind].front());
  lists_[kind].pop_front();
  return true;
}

void HallLink::emptyList(ListKind kind) {
  std::lock_guard<std::mutex> g(listsLock_);
  lists_[kind].clear();
}

void HallLink::dispatch(const Record& rec) {
  fileRecord(rec);
  // The front-end looks at what came when the notice is rung, not on a timer.
  notice_.ring();
}

void HallLink::fileRecord(const Record& rec) {
  switch (recordId(rec)) {
    case GAME_OPTIONS: file(kOptions, rec, kOptionsBytes); return;
    case GAME_SETUP: file(kGameStarts, rec, kGameStartBytes); return;
    case kMsgMove: file(kMoves, rec, kMoveBytes); return;
    case kMsgTakeBack: file(kTakeBacks, rec, kTakeBackBytes); return;
    case kMsgTimeOut: file(kTimeOuts, rec, kTimeOutBytes); return;
    case kMsgDraw: file(kDraws, rec, kDrawBytes); return;
    case kMsgResend: file(kResends, rec, kResendBytes); return;
    case kMsgRestart: file(kRestarts, rec, kRestartBytes); return;
    case GAME_CLOSE: netState_ = 1; return;
    case kMsgHallAck: return;
    default: break;
  }
  // The ids of the leave and in-phase notices come with the game start.
  int32_t leaveId, inPhaseId;
  {
    std::lock_guard<std::mutex> g(gameLock_);
    if (!haveSetup_) return;
    leaveId = setup_.leaveId;
    inPhaseId = setup_.refusedId;
  }
  int32_t id = static_cast<int32_t>(recordId(rec));
  if (id == leaveId) {
    if (rec.size() >= kLeaveBytes) handleLeave(rec);
  } else if (id == inPhaseId) {
    inPhase_ = true;
  }
}

void HallLink::handleLeave(const Record& notice) {
  std::lock_guard<std::mutex> g(gameLock_);
  std::memcpy(leaveCopy_.data(), notice.data(), leaveCopy_.size());
  int32_t player = readI32(notice, kPayload);
  int32_t value = readI32(notice, kPayload + 4);
  if (value == -1) return;  // a spectator left
  netState_ = 2;
  if (player != setup_.ownUserId && value == 1) sendResultLocked(true);
}

void HallLink::post(const Record& rec) {
  if (!channel_) return;
  std::lock_guard<std::mutex> g(channel_->lock);
  channel_->out.post(rec.data());
}

void HallLink::postWindow(uint32_t message, uint32_t wParam, uint32_t lParam, uint64_t tag) {
  if (hallWindow_ == 0) return;  // no hall window was named
  PostWindowMessage(hallWindow_, message, wParam, lParam, tag);
}

void HallLink::loadOver() { postWindow(UM_GAME_WINDOW, 1, static_cast<uint32_t>(loadedValue_), announcement_); }
void HallLink::finalQuit() { postWindow(UM_GAME_RELAUNCH, 0, 0); }
void HallLink::escape() { postWindow(UM_GAME_QUIT_REQUEST, 0, 0); }

int HallLink::gameOption(int32_t* out3) {
  Record rec;
  if (!takeFirst(kOptions, rec)) return 0;
  GameOptions o;
  std::memcpy(&o, rec.data(), sizeof o);
  if (out3) {
    out3[0] = o.option[0];
    out3[1] = o.option[2];
    out3[2] = o.more[0];
  }
  // Gives the front-end's option handling a moment before the next poll.
  std::this_thread::sleep_for(20ms);
  return 1;
}

int HallLink::gameBegin(int32_t* info8) {
  Record rec;
  if (!takeFirst(kGameStarts, rec)) return 0;
  GameSetup s;
  std::memcpy(&s, rec.data(), sizeof s);
  if (s.players == -1) return -1;  // the hall called the game off

  const bool local = s.players == 1;
  int32_t side = s.ownUserId == s.designated ? 1 : 0;
  const bool firstIsSide1 = s.seats[0].userId == s.designated;
  copyName(nameA_, firstIsSide1 ? s.seats[0].name : s.seats[1].name);
  copyName(nameB_, firstIsSide1 ? s.seats[1].name : s.seats[0].name);
  bool spectator = s.ownUserId != s.seats[0].userId && s.ownUserId != s.seats[1].userId;
  if (local) {
    spectator = false;
    side = 0;
  }
  {
    std::lock_guard<std::mutex> g(gameLock_);
    divisor_ = s.variant == 0 ? 8.0f : 3.0f;
    setup_ = s;
    haveSetup_ = true;
    rely_ = 0.0f;
    local_ = local;
    spectator_ = spectator;
    ownSide_ = side;
    netState_ = 0;
  }
  if (info8) {
    info8[0] = side;
    info8[1] = s.designated;
    info8[2] = s.players;
    info8[3] = s.option[2];
    info8[4] = s.variant;
    info8[5] = s.option[0];
    info8[6] = s.more[0];
    info8[7] = spectator ? 1 : 0;
  }
  rules_.reset(side);
  return 1;
}

void HallLink::clear() {
  rules_.setTurn(0);
  for (ListKind k : {kMoves, kOwnMoves, kTimeOuts, kTakeBacks, kDraws}) emptyList(k);
  if (local_) rules_.reset(0);
}

void HallLink::sendMove(const int32_t* move) {
  if (spectator_ || !move) return;
  Record rec = build(kMsgMove, kMoveBytes);
  std::memcpy(rec.data() + kPayload, move, 4 * KC_MOVE_RECORD_INTS);
  if (local_) {
    {
      std::lock_guard<std::mutex> g(listsLock_);
      lists_[kOwnMoves].push_back(std::move(rec));
    }
    notice_.ring();
    return;
  }
  post(rec);
}

int HallLink::loadMove(int32_t* move) {
  Record rec;
  bool received = takeFirst(kMoves, rec);
  if (!received && !takeFirst(kOwnMoves, rec)) return 0;
  // The server sends every move to both players; the own one comes back.
  if (received && !spectator_ && readI32(rec, kPayload + 4 * kMoveSide) == ownSide_) return 2;
  if (move) std::memcpy(move, rec.data() + kPayload, 4 * KC_MOVE_RECORD_INTS);
  return 1;
}

void HallLink::sendTakeBack(int a, int b, int c, int d) {
  if (spectator_ || local_) return;
  Record rec = build(kMsgTakeBack, kTakeBackBytes);
  writeI32(rec, kPayload, a);
  writeI32(rec, kPayload + 4, b);
  writeI32(rec, kPayload + 8, c);
  writeI32(rec, kPayload + 12, d);
  post(rec);
}

int HallLink::receiveTakeBack(int32_t* out4) {
  Record rec;
  if (!takeFirst(kTakeBacks, rec)) return 0;
  int32_t v[4] = {readI32(rec, kPayload + 4), readI32(rec, kPayload), readI32(rec, kPayload + 8),
                  readI32(rec, kPayload + 12)};
  if (out4) std::memcpy(out4, v, sizeof v);
  if (v[0] == ownSide_ && (v[1] == 0 || v[1] == 1)) return 0;
  return v[1];
}

void HallLink::sendTimeOut(int a, int b, int c, int d) {
  if (spectator_ || local_) return;
  Record rec = build(kMsgTimeOut, kTimeOutBytes);
  writeI32(rec, kPayload, a);
  writeI32(rec, kPayload + 4, b);
  writeI32(rec, kPayload + 8, c);
  writeI32(rec, kPayload + 12, d);
  post(rec);
}

int HallLink::receiveTimeOut(int32_t* out4) {
  Record rec;
  if (!takeFirst(kTimeOuts, rec)) return 0;
  int32_t side = readI32(rec, kPayload);
  int32_t value = readI32(rec, kPayload + 4);
  if (out4)
    for (int i = 0; i < 4; ++i) out4[i] = readI32(rec, kPayload + 4 * static_cast<size_t>(i));
  if (side != ownSide_ && value == 1) {
    // The opponent's clock ran out: this side claims the win.
    std::lock_guard<std::mutex> g(gameLock_);
    sendResultLocked(true);
    netState_ = 2;
  }
  return 1;
}

void HallLink::sendDraw(int side, int code) {
  if (spectator_ || local_) return;
  Record rec = build(kMsgDraw, kDrawBytes);
  writeI32(rec, kPayload, side);
  writeI32(rec, kPayload + 4, code);
  post(rec);
}

int HallLink::receiveDraw() {
  Record rec;
  if (!takeFirst(kDraws, rec)) return 0;
  if (readI32(rec, kPayload) == ownSide_) return 0;
  return readI32(rec, kPayload + 4);
}

void HallLink::sendResend(const int32_t* state100) {
  if (!state100) return;
  Record rec = build(kMsgResend, kResendBytes);
  std::memcpy(rec.data() + kPayload, state100, 4 * KC_RESEND_INTS);
  std::memcpy(rec.data() + kResendNameA, nameA_.data(), 16);
  std::memcpy(rec.data() + kResendNameB, nameB_.data(), 16);
  post(rec);
}

int HallLink::receiveResend(int32_t* state100) {
  Record rec;
  if (!takeFirst(kResends, rec)) return 0;
  if (!spectator_) return 0;  // players keep their own state
  int32_t v[KC_RESEND_INTS];
  std::memcpy(v, rec.data() + kPayload, sizeof v);
  // The state comes from another machine: take it only when it is a board.
  const int32_t side = v[kResendSide];
  bool sane = (side == 0 || side == 1) && v[kMoveCount] >= 0 && v[kMoveCount] <= KC_MAX_RESEND_MOVES;
  for (int k = 0; k < 64 && sane; ++k) sane = v[kResendBoard + k] >= kEmpty && v[kResendBoard + k] <= kBlackKing;
  // Each side has exactly one king until the result says it was taken
  // (1: the white king, 2: the black one); no other board is a game.
  const int32_t result = v[kMoveResult];
  int kings[2] = {0, 0};
  for (int k = 0; k < 64; ++k) {
    if (v[kResendBoard + k] == kWhiteKing) ++kings[0];
    if (v[kResendBoard + k] == kBlackKing) ++kings[1];
  }
  sane = sane && result >= 0 && result <= 2 && kings[0] == (result == 1 ? 0 : 1) && kings[1] == (result == 2 ? 0 : 1);
  if (!sane) return 0;
  if (state100) std::memcpy(state100, v, sizeof v);
  copyName(nameA_, reinterpret_cast<const char*>(rec.data() + kResendNameA));
  copyName(nameB_, reinterpret_cast<const char*>(rec.data() + kResendNameB));
  {
    std::lock_guard<std::mutex> g(gameLock_);
    ownSide_ = side;
  }
  rules_.takeOver(side, v);
  return 1;
}

void HallLink::sendRestart() { post(build(kMsgRestart, kRestartBytes)); }

int HallLink::receiveRestart() {
  Record rec;
  if (!takeFirst(kRestarts, rec)) return 0;
  return spectator_ ? 1 : 0;
}

int HallLink::inPhase() { return inPhase_.exchange(false) ? 1 : 0; }

void HallLink::setRely(const float* rely) {
  if (!rely) return;
  std::lock_guard<std::mutex> g(gameLock_);
  rely_ = *rely;
}

void HallLink::sendResult(int won) {
  std::lock_guard<std::mutex> g(gameLock_);
  sendResultLocked(won == 1);
}

void HallLink::sendResultLocked(bool won) {
  // A spectator has no result of its own to claim.
  if (!haveSetup_ || spectator_ || setup_.players == -1) return;
  RoomGameResult r{};
  r.h.id = static_cast<uint32_t>(setup_.resultId);
  r.h.size = sizeof r;
  r.count = 2;
  r.userIds[0] = setup_.seats[0].userId;
  r.userIds[1] = setup_.seats[1].userId;
  if (won) {
    // Nobody is lowered below 1000 by a loss.
    float p1 = std::max(0.0f, setup_.seats[0].rating - 1000.0f);
    float p2 = std::max(0.0f, setup_.seats[1].rating - 1000.0f);
    if (setup_.ownUserId == setup_.seats[0].userId) {
      float w = weight(rely_, divisor_, p2 > 0.0f);
      r.factor = w;
      r.changes[0] = 2.0f * w;
      r.changes[1] = -std::min(2.0f * w, p2);
      r.outcomes[0] = 1;
      r.outcomes[1] = static_cast<uint8_t>(-1);
    } else {
      float w = weight(rely_, divisor_, p1 > 0.0f);
      r.factor = w;
      r.changes[0] = -std::min(2.0f * w, p1);
      r.changes[1] = 2.0f * w;
      r.outcomes[0] = static_cast<uint8_t>(-1);
      r.outcomes[1] = 1;
    }
  } else {
    r.factor = rely_ / divisor_;
  }
  Record rec(sizeof r);
  std::memcpy(rec.data(), &r, sizeof r);
  post(rec);
}

int HallLink::quitGame() {
  int state = netState_.load();
  if (state != 0) std::this_thread::sleep_for(10ms);
  return state;
}

const char* HallLink::playerName(int which) const { return which == 0 ? nameA_.data() : nameB_.data(); }

}  // namespace zanvo::chess
