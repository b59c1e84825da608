#pragma once
// The chess side of the hall-game channel: the command line, the two
// mailboxes, the reader thread that files every incoming message into a list
// of its kind, and the poll-and-send operations the front-end calls.
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "chess_messages.h"
#include "rules.h"
#include "zanvo/core/records.h"
#include "zanvo/core/shared_mailbox.h"

namespace zanvo::chess {

// Window messages to the hall window.
enum : uint32_t {
  UM_GAME_WINDOW = 1124,
  UM_GAME_RELAUNCH = 1130,
  UM_GAME_QUIT_REQUEST = 1133,
};

// Resend integers the takeover reads.
enum : int {
  kResendSide = 20,
  kResendBoard = 24,
};

class HallLink {
 public:
  explicit HallLink(Rules& rules);
  ~HallLink();
  HallLink(const HallLink&) = delete;
  HallLink& operator=(const HallLink&) = delete;

  void serverInit();
  void loadOver();
  int gameOption(int32_t* out3);
  int gameBegin(int32_t* info8);
  void clear();

  void sendMove(const int32_t* move);
  int loadMove(int32_t* move);
  void sendTakeBack(int a, int b, int c, int d);
  int receiveTakeBack(int32_t* out4);
  void sendTimeOut(int a, int b, int c, int d);
  int receiveTimeOut(int32_t* out4);
  void sendDraw(int side, int code);
  int receiveDraw();
  void sendResend(const int32_t* state100);
  int receiveResend(int32_t* state100);
  void sendRestart();
  int receiveRestart();
  int inPhase();

  void setRely(const float* rely);
  void sendResult(int won);
  int quitGame();
  const char* playerName(int which) const;
  void finalQuit();
  void escape();
  void stop();
  // An eventfd the link rings whenever a record from the hall was filed;
  // the front-end polls it for POLLIN and reads it (8 bytes) to clear it.
  // -1 when none could be made.
  int noticeHandle() const;

  // Files one record from the hall as the reader thread does. Only for
  // callers that stand in for that thread (the fuzz target), never while
  // it runs.
  void receiveRecord(const uint8_t* data, size_t length) {
    if (length >= sizeof(NetHeader)) dispatch(Record(data, data + length));  // as the mailbox hands them out
  }

 private:
  enum ListKind : int {
    kMoves,
    kOwnMoves,
    kTimeOuts,
    kTakeBacks,
    kDraws,
    kResends,
    kRestarts,
    kGameStarts,
    kOptions,
    kListCount,
  };
  using Record = std::vector<uint8_t>;

  struct Channel;

  void readerLoop();
  static void adoptBells(Channel& channel, const std::string& word);
  void dispatch(const Record& rec);
  void fileRecord(const Record& rec);
  void file(ListKind kind, const Record& rec, size_t keep);
  bool takeFirst(ListKind kind, Record& out);
  void emptyList(ListKind kind);
  void post(const Record& rec);
  void postWindow(uint32_t message, uint32_t wParam, uint32_t lParam, uint64_t tag = 0);
  void handleLeave(const Record& notice);
  // Builds and sends the result record; `won` false sends a draw. Callers
  // hold gameLock_.
  void sendResultLocked(bool won);
  static Record build(uint32_t id, uint32_t size);

  Rules& rules_;

  std::unique_ptr<Channel> channel_;
  CDoorbell notice_;  // for the front-end; made with the link
  std::thread reader_;
  std::atomic<bool> stop_{false};
  uint32_t hallWindow_ = 0;
  uint64_t announcement_ = 0;  // the launch's one-time number (fourth argument)
  int32_t loadedValue_ = 0;

  // Appended by the reader thread, taken by the front-end's thread.
  std::mutex listsLock_;
  std::array<std::deque<Record>, kListCount> lists_;

  // Game state the reader thread reads for the leave notice and the win it
  // sends; written only by the front-end's thread, always under the lock.
  mutable std::mutex gameLock_;
  GameSetup setup_{};  // the last game start record
  bool haveSetup_ = false;
  float divisor_ = 8.0f;
  float rely_ = 0.0f;
  bool spectator_ = false;
  bool local_ = false;
  int32_t ownSide_ = 0;
  std::array<uint8_t, 40> leaveCopy_{};

  std::atomic<int> netState_{0};
  std::atomic<bool> inPhase_{false};

  // Returned by address to the front-end; only its thread writes them.
  std::array<char, 16> nameA_{};
  std::array<char, 16> nameB_{};
};

}  // namespace zanvo::chess
