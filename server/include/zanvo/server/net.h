#pragma once
// What the protocol handlers see of the network: connection ids, a way to
// send and close, and a way to run slow work (password hashing) off the
// loop and come back to it.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "zanvo/core/records.h"

namespace zanvo::server {

using ConnId = uint32_t;
using Clock = std::chrono::steady_clock;

// Largest record a game may exchange: what fits the hall-game mailbox.
constexpr size_t kMaxRecordSize = 65532;

// What a network loop's turns took, by the clock and on the processor: a
// turn can be long because it worked or because its thread waited to be run,
// and the benchmark tells the two apart.
struct TurnFigures {
  static constexpr int64_t kTargetUs = 50000;
  int64_t longestUs = 0;        // the longest turn by the clock
  int64_t cpuOfLongestUs = 0;   // the thread's processor time in that turn
  long waitsOfLongest = 0;        // times it gave up the processor then (a lock, the disk)
  long preemptionsOfLongest = 0;  // times the scheduler took it away
  int64_t mostCpuUs = 0;        // the most processor time any one turn took
  uint64_t turns = 0;
  uint64_t overTargetByClock = 0;
  uint64_t overTargetByCpu = 0;
};

class Outbox {
 public:
  virtual ~Outbox() = default;
  virtual void Send(ConnId to, const void* data, size_t length) = 0;
  // Disconnects once the records already queued for the peer are out.
  virtual void Close(ConnId who) = 0;
  // The transport's smoothed round trip to the peer in ms; -1 when unknown.
  virtual int RoundTripMs(ConnId who) const {
    (void)who;
    return -1;
  }
  // Bytes sent to the peer that it has not acknowledged yet.
  virtual size_t Waiting(ConnId who) const {
    (void)who;
    return 0;
  }
  // Lets `records` more from the peer through its rate limit once (what a
  // resumed hall sends again at once).
  virtual void Grant(ConnId who, size_t records) {
    (void)who;
    (void)records;
  }
};

// Slow work waits in bounded queues: game results (short disk writes) go
// first, then logins, so that a flood of profile changes (Later) cannot keep
// players out.
enum class Urgency { Store, Login, Later };

class Deferrer {
 public:
  virtual ~Deferrer() = default;
  // Runs `work` away from the loop, then `done` on the loop. False, with
  // neither run, when the queue is full: the caller refuses at once.
  virtual bool Defer(std::function<void()> work, std::function<void()> done, Urgency urgency = Urgency::Login) = 0;
};

// For tests: both parts run at once on the caller's thread.
class InlineDeferrer : public Deferrer {
 public:
  bool Defer(std::function<void()> work, std::function<void()> done, Urgency = Urgency::Login) override {
    work();
    done();
    return true;
  }
};

// One protocol served by one loop. Every call comes from the loop's thread.
class Handler {
 public:
  virtual ~Handler() = default;
  virtual void OnConnect(ConnId id, const std::string& address) = 0;
  virtual void OnReceive(ConnId id, const uint8_t* data, size_t length) = 0;
  virtual void OnDisconnect(ConnId id) = 0;
  virtual void OnTick(Clock::time_point now) { (void)now; }
};

// Server-side header stamping: a token from the connection's own chain and a
// sequence number from one process-wide counter, so that two records in a
// row to the same hall never carry the same number, even across its
// reconnections to this process.
uint32_t NextServerSequence();
inline void StampOutgoing(NetHeader& h, TokenChain& chain) {
  h.link = 0;
  h.unused = 0;
  chain.Stamp(h);
  h.seq = NextServerSequence();
}
// The same for a record held as bytes (at least a header long).
inline void StampBytes(uint8_t* rec, TokenChain& chain) {
  NetHeader h;
  std::memcpy(&h, rec, sizeof h);
  StampOutgoing(h, chain);
  std::memcpy(rec, &h, sizeof h);
}

}  // namespace zanvo::server
