#pragma once
// The ENet mechanics the lobby and chat connections share: one client host
// with one peer, a lock around host and peer, and one network thread per
// host that is ended and joined before the next host is serviced. The
// derived class supplies one pass of the loop (turn()).
#include <enet/enet.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "zanvo/core/records.h"

namespace zanvo::social_detail {

class ClientHost {
 public:
  ClientHost();
  virtual ~ClientHost();
  ClientHost(const ClientHost&) = delete;
  ClientHost& operator=(const ClientHost&) = delete;

  // Resolves the name, drops any previous peer and host, creates a host,
  // starts connecting with 2 channels and a network thread. Called on the
  // connection's own network thread (from inside turn()), that thread keeps
  // running and services the new host. 1 on start, 0 when no host could be
  // made or the object is closing.
  int connect(const std::string& hostName, uint16_t port);
  // Disconnects the peer (data 0) and destroys the host; the thread ends at
  // its next pass.
  void close();
  // Writes the check pair (offsets 20/24, this connection's own chain) and
  // the link handle (offset 12) into the record when it holds them, then
  // sends it reliably on channel 0 and flushes. 0 without host or peer or
  // when ENet does not take the packet.
  int send(void* record, size_t length);

  bool hasHost() const;
  bool onNetworkThread() const;

 protected:
  // One pass of the network loop, run without the lock. False ends the
  // thread.
  virtual bool turn() = 0;
  // For turn(): waits up to `ms`; false when this thread is to end.
  bool pause(uint32_t ms);
  // For turn(): polls the host once with time-out 0. >0 an event (a connect
  // event has already stored its peer), 0 nothing, <0 no host or an error.
  int poll(ENetEvent& event);
  // For turn(): closes the host this thread services (not a newer one).
  void closeOwn();
  // Sets the closing flag and joins the thread. Derived destructors call it
  // first, so the thread never runs on a half-destroyed object.
  void shutdown();

 private:
  void threadMain(uint64_t generation);
  bool current(uint64_t generation) const;
  void closeLocked();
  void wakeThread();

  mutable std::mutex lock_;  // host, peer, link, chain
  ENetHost* host_ = nullptr;
  ENetPeer* peer_ = nullptr;
  uint32_t link_ = 0;
  TokenChain chain_;
  bool enetReady_ = false;

  std::mutex threadLock_;  // serialises connect and shutdown
  std::thread thread_;
  std::atomic<uint64_t> generation_{0};
  std::atomic<bool> closing_{false};
  std::mutex wakeLock_;
  std::condition_variable wake_;
};

}  // namespace zanvo::social_detail
