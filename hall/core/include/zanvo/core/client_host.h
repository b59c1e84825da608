#pragma once
// The ENet mechanics every server connection of the hall shares: one client
// host with one peer, a lock around host and peer, and one network thread
// per host that is ended and joined before the next host is serviced. The
// derived class supplies one pass of the loop (turn()) and may stamp the
// header its own way (stampHeader()).
//
// The network thread never sleeps a fixed time: between turns it blocks in
// waitForEvents() until a datagram reaches the host's socket, another thread
// wakes it (wake(), a send, a close), a descriptor of the derived class is
// readable, or the next timer is due, its own or ENet's (resends, pings).
#include <enet/enet.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "zanvo/core/records.h"

namespace zanvo {

class ClientHost {
 public:
  // `logTag` prefixes this connection's lines on stderr ("connection").
  explicit ClientHost(const char* logTag);
  virtual ~ClientHost();
  ClientHost(const ClientHost&) = delete;
  ClientHost& operator=(const ClientHost&) = delete;

  // Resolves the name, drops any previous peer and host, creates a host,
  // starts connecting with 2 channels and a network thread (the old one is
  // ended and joined first). Called on the connection's own network thread
  // (from inside turn()), that thread keeps running and services the new
  // host. 1 on start, 0 when no host could be made or the object is closing.
  // Never call it while holding a lock the old thread's turn() may take.
  int connect(const std::string& hostName, uint16_t port);
  // Disconnects the peer (data 0) and destroys the host; the thread ends at
  // its next pass.
  void close();
  // Stamps the header (stampHeader(), then the link handle at offset 12)
  // as far as the record holds it, sends it reliably on channel 0 and
  // flushes. 0 for an empty record, without host or peer, or when ENet does
  // not take the packet.
  int send(void* record, size_t length);

  bool hasHost() const;
  // A peer is known and its connect event came.
  bool connected() const;
  // The opaque handle of the current connection; 0 without a peer.
  uint32_t peerHandle() const;
  bool onNetworkThread() const;
  // The time-out of the next connections' peers (ms); 0 keeps ENet's.
  void setPeerTimeout(uint32_t ms) { peerTimeoutMs_.store(ms); }
  // Makes the network thread run a turn now: for state its turn reads that
  // another thread changed.
  void wake();

 protected:
  enum class SendResult { NoPeer, Refused, Sent };
  // send() without the empty-record check, telling a missing peer apart
  // from a packet ENet refused.
  SendResult transmit(void* record, size_t length);
  // Fills the check pair (and whatever else the protocol stamps) of an
  // outgoing header; runs under the host lock. The default uses this
  // connection's own token chain.
  virtual void stampHeader(NetHeader& h);

  // One pass of the network loop, run without the host lock. False ends
  // the thread.
  virtual bool turn() = 0;
  // Once the host is gone: one pass of work that outlives it (true: call
  // again), run until it returns false or the thread is superseded.
  virtual bool afterHost() { return false; }

  // For turn(): blocks until the host's socket or `extraFd` (when >= 0) is
  // readable, wake() is called, ENet's next timer or `ms` is due (-1: no
  // limit of the caller's). `extraReady` tells whether `extraFd` woke it.
  // False when this thread is to end.
  bool waitForEvents(int ms, int extraFd = -1, bool* extraReady = nullptr);
  // For turn(): polls the host once with time-out 0. kPollEvent: an event
  // (a connect event has already stored its peer); kPollIdle: nothing;
  // kPollEnded: no host, or this thread is superseded or closing;
  // kPollFailed: ENet reported an error (logged).
  static constexpr int kPollEvent = 1;
  static constexpr int kPollIdle = 0;
  static constexpr int kPollEnded = -1;
  static constexpr int kPollFailed = -2;
  int poll(ENetEvent& event);
  // For turn(): hands every event ENet has waiting to `handle` (false from
  // it ends the round at once), for up to kServiceBudget, so that a burst
  // is handled and acknowledged in one wake and a flood still lets the
  // thread's other work in. kServiceDone: nothing left; kServiceMore: the
  // budget ran out with events left; kServiceStopped: `handle` said stop;
  // kPollEnded: this thread is to end.
  static constexpr int kServiceDone = 0;
  static constexpr int kServiceMore = 1;
  static constexpr int kServiceStopped = 2;
  static constexpr std::chrono::milliseconds kServiceBudget{10};
  int serviceAll(const std::function<bool(ENetEvent&)>& handle);
  // For afterHost(): waitForEvents without a host (the wake-up and
  // `extraFd` only).
  bool waitWithoutHost(int ms, int extraFd = -1);
  // For turn(): the generation this thread services. A handler's connect
  // moves it on, so a caller that must not close the new host takes it
  // before the handler runs and passes it to closeIfCurrent().
  uint64_t ownGeneration() const;
  // Closes the host when `generation` is still the current one.
  void closeIfCurrent(uint64_t generation);
  // For turn(): closes the host this thread services (not a newer one).
  void closeOwn();
  // Sets the closing flag and joins the thread. Derived destructors call it
  // first, so the thread never runs on a half-destroyed object.
  void shutdown();

  const char* logTag() const { return logTag_; }

 private:
  void threadMain(uint64_t generation);
  bool current(uint64_t generation) const;
  void closeLocked();
  // How long ENet may go unserviced (ms): until its next resend, ping or
  // time-out check; -1 without a peer. Caller holds lock_.
  int enetDueInLocked() const;

  const char* logTag_;
  mutable std::mutex lock_;  // host, peer, link, chain
  ENetHost* host_ = nullptr;
  ENetPeer* peer_ = nullptr;
  bool peerConnected_ = false;
  uint32_t link_ = 0;  // opaque handle of the current connection
  TokenChain chain_;
  bool enetReady_ = false;

  std::mutex threadLock_;  // serialises connect and shutdown
  std::thread thread_;
  std::atomic<uint64_t> generation_{0};  // changed under lock_
  std::atomic<bool> closing_{false};
  std::atomic<uint32_t> peerTimeoutMs_{0};
  int wakeFd_ = -1;  // eventfd: rung by wake(), read by the network thread
};

}  // namespace zanvo
