#pragma once
// The whole server, or the part of it one node of a cluster serves: the
// ENet loops of its services, the worker threads for password hashing and
// the web site, over one account store. Without a bus the tickets, counts
// and presence live in this process; with one they are shared with the
// other nodes.
#include <chrono>
#include <memory>
#include <string>

#include "zanvo/server/account_store.h"
#include "zanvo/server/config.h"
#include "zanvo/server/net.h"
#include "zanvo/server/shared_state.h"

namespace zanvo::server {

class EnetLoop;
class WorkerPool;
class LoopDeferrer;
class RoomServer;
class LobbyServer;
class ChatServer;
class WebSite;
class RedisLink;
class RedisChatBus;

// Process-wide, once at the start of a server process, before its threads:
// the heap grows in large steps and is not given back below a high mark.
// Growing or trimming a heap takes the kernel's address-space lock, and a
// password hash holds that lock while it maps and fills its 64 MB; a network
// loop that needed it waited for the hash (turns of 50 ms and more under a
// login flood). The untouched reserve costs address space, not memory.
void SteadyHeapForLoops();

class Server {
 public:
  explicit Server(ServerConfig cfg);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Opens the database and starts listening; false with a message otherwise.
  // Ports given as 0 are picked by the system (see the accessors).
  bool Start(std::string& error);
  void Stop();

  // 0 for a service this node does not serve.
  uint16_t gamePort() const;
  uint16_t lobbyPort() const;
  uint16_t chatPort() const;
  uint16_t httpPort() const;
  AccountStore& store() { return *store_; }
  // The turns of the game port's loop so far (the benchmark's figures).
  TurnFigures gameTurns() const;
  Counters& counters() { return counters_; }
  const ServerConfig& config() const { return cfg_; }

 private:
  ServerConfig cfg_;
  std::unique_ptr<AccountStore> store_;
  std::unique_ptr<RedisLink> redis_;
  std::unique_ptr<RedisChatBus> chatBus_;
  std::unique_ptr<LoginTickets> tickets_;
  std::unique_ptr<RoomCounts> counts_;
  Counters counters_;
  std::unique_ptr<WorkerPool> pool_;
  std::unique_ptr<EnetLoop> gameLoop_, lobbyLoop_, chatLoop_;
  std::unique_ptr<LoopDeferrer> gameDefer_, lobbyDefer_;
  std::unique_ptr<RoomServer> room_;
  std::unique_ptr<LobbyServer> lobby_;
  std::unique_ptr<ChatServer> chat_;
  std::unique_ptr<WebSite> web_;
  bool running_ = false;
};

}  // namespace zanvo::server
