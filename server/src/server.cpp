/*
 * Starts and stops a node's services from one config. It opens the account store, picks in-process
 * or Redis-backed tickets and room counts, then brings up the game, lobby and chat loops and the
 * web site as the service flags ask. Game and lobby share one worker pool through their deferrers,
 * whose completions are posted back to their loops. A single profile listener carries stored
 * profile changes to the rooms and to chat. The port and figure getters report zero or empty for
 * services that were not started, and the destructor runs Stop.
 */
#include "zanvo/server/server.h"

#include <malloc.h>

#include "zanvo/server/chat_server.h"
#include "zanvo/server/enet_loop.h"
#include "zanvo/server/lobby_service.h"
#include "zanvo/server/log.h"
#include "redis_bus.h"
#include "zanvo/server/room_server.h"
#include "zanvo/server/web_site.h"

namespace zanvo::server {

// Tunes glibc malloc: each heap growth is padded by 16 MiB (16 << 20), and free space at the top
// is only returned once it exceeds 64 MiB, so busy loops do not keep growing and shrinking the
// heap.
void SteadyHeapForLoops() {
  mallopt(M_TOP_PAD, 16 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  // Large blocks from the heap too: mapping and unmapping them takes the lock.
  mallopt(M_MMAP_THRESHOLD, 16 << 20);
}

Server::Server(ServerConfig cfg) : cfg_(std::move(cfg)) {}

Server::~Server() { Stop(); }

bool Server::Start(std::string& error) {
  // A second call while running succeeds without doing anything.
  if (running_) return true;
  SetTokenMask(cfg_.tokenMask);
  store_ = AccountStore::Open(cfg_.database, cfg_.pwhash, error);
  if (!store_) return false;
  // Web runs only when both its service bit and webEnabled are set.
  const bool game = cfg_.services & SERVICE_GAME, lobby = cfg_.services & SERVICE_LOBBY,
             chat = cfg_.services & SERVICE_CHAT, web = (cfg_.services & SERVICE_WEB) && cfg_.webEnabled;
  const auto lifetime = std::chrono::minutes(cfg_.loginMinutes);
  // With no bus, tickets and room counts live in this process only. With a bus, both go through
  // one Redis link, and a chat bus is made only if this node serves chat.
  if (cfg_.bus.empty()) {
    tickets_ = std::make_unique<LocalTickets>(lifetime);
    counts_ = std::make_unique<LocalRoomCounts>(cfg_.rooms.size());
  } else {
    RedisUrl url;
    if (!ParseRedisUrl(cfg_.bus, url, error)) return false;
    redis_ = std::make_unique<RedisLink>(url);
    if (!redis_->Connect(error)) return false;
    tickets_ = std::make_unique<RedisTickets>(*redis_, cfg_.busPrefix, lifetime);
    counts_ = std::make_unique<RedisRoomCounts>(*redis_, cfg_.busPrefix, cfg_.node, cfg_.rooms.size(), game);
    if (chat) chatBus_ = std::make_unique<RedisChatBus>(url, *redis_, cfg_.busPrefix, cfg_.node,
                                                        std::chrono::seconds(cfg_.presenceSeconds));
  }
  // The two workers serve both the game and lobby deferrers; chat has none.
  pool_ = std::make_unique<WorkerPool>(2);
  // A stored profile change reaches the rooms and the friend lists that show
  // the player, each on its own loop; with a bus every chat node hears of it
  // (this one too, through its subscription), and the rooms of each of them.
  ProfileListener spread = [this](int32_t accountId) {
    // The room is told directly only when there is no chat bus. With one, the receiver below tells
    // it when this node's own envelope comes back, so it is not told twice.
    if (room_ && !chatBus_) gameLoop_->Post([this, accountId] { room_->ProfileChanged(accountId); });
    if (redis_) {
      BusEnvelope e;
      e.kind = BusEnvelope::kProfile;
      e.accountId = accountId;
      PublishToChatNodes(*redis_, cfg_.busPrefix, e);
    } else if (chat_) {
      chatLoop_->Post([this, accountId] { chat_->ProfileChanged(accountId); });
    }
  };
  // Set before any loop starts so that Stop, called on a later failure, tears down what was
  // already built. Failures above this line return without Stop.
  running_ = true;
  if (game) {
    gameLoop_ = std::make_unique<EnetLoop>("game", 4095, &counters_);
    gameDefer_ = std::make_unique<LoopDeferrer>(*pool_, *gameLoop_);
    room_ = std::make_unique<RoomServer>(cfg_, *store_, *tickets_, *counts_, counters_, *gameLoop_, *gameDefer_);
    room_->SetProfileListener(spread);
    // The comma expression runs Stop and then returns false.
    if (!gameLoop_->Start(cfg_.bind, cfg_.gamePort, room_.get(), error)) return Stop(), false;
  }
  if (lobby) {
    lobbyLoop_ = std::make_unique<EnetLoop>("lobby", 1024, &counters_);
    lobbyDefer_ = std::make_unique<LoopDeferrer>(*pool_, *lobbyLoop_);
    lobby_ = std::make_unique<LobbyServer>(*store_, *counts_, counters_, *lobbyLoop_, *lobbyDefer_);
    lobby_->SetProfileListener(spread);
    if (!lobbyLoop_->Start(cfg_.bind, cfg_.lobbyPort, lobby_.get(), error)) return Stop(), false;
  }
  if (chat) {
    chatLoop_ = std::make_unique<EnetLoop>("chat", 4095, &counters_);
    chat_ = std::make_unique<ChatServer>(*store_, *tickets_, counters_, *chatLoop_);
    if (chatBus_) {
      chat_->SetBus(chatBus_.get());
      // Envelopes from other nodes are handled on the chat loop like records.
      chatBus_->SetReceiver([this](BusEnvelope e) {
        // A profile envelope also reaches this node's rooms on the game loop, then every envelope
        // goes to chat on the chat loop.
        if (e.kind == BusEnvelope::kProfile && room_)
          gameLoop_->Post([this, accountId = e.accountId] { room_->ProfileChanged(accountId); });
        chatLoop_->Post([this, e = std::move(e)] { chat_->OnBus(e); });
      });
      // The bus starts before the chat loop, so the chat server can use it from its first record.
      if (!chatBus_->Start(error)) return Stop(), false;
    }
    if (!chatLoop_->Start(cfg_.bind, cfg_.chatPort, chat_.get(), error)) return Stop(), false;
  }
  if (web) {
    web_ = std::make_unique<WebSite>(*store_, cfg_.site, &counters_);
    if (!web_->Start(cfg_.bind, cfg_.httpPort, error)) return Stop(), false;
  }
  LogLine("node %s serves%s%s%s%s%s", cfg_.node.c_str(), game ? " game" : "", lobby ? " lobby" : "",
          chat ? " chat" : "", web ? " web" : "", cfg_.bus.empty() ? "" : " over the shared bus");
  return true;
}

void Server::Stop() {
  // Guards against a second teardown, since the destructor calls Stop after any explicit call.
  if (!running_) return;
  running_ = false;
  if (web_) web_->Stop();
  // Workers first: their completions are posted to the loops.
  if (pool_) pool_->Stop();
  if (gameLoop_) gameLoop_->Stop();
  if (lobbyLoop_) lobbyLoop_->Stop();
  if (chatLoop_) chatLoop_->Stop();
  // After the chat loop: nothing posts to it any more, and the users it held
  // are taken offline for the other nodes.
  if (chatBus_) chatBus_->Stop();
  LogLine("server stopped; %llu records relayed, %llu refused (%llu bad token, %llu short, %llu out of place, "
          "%llu over the rate, %llu while busy); %llu connections dropped",
          static_cast<unsigned long long>(counters_.relayed.load()),
          static_cast<unsigned long long>(counters_.Refused()),
          static_cast<unsigned long long>(counters_.badToken.load()),
          static_cast<unsigned long long>(counters_.tooShort.load()),
          static_cast<unsigned long long>(counters_.notAllowed.load()),
          static_cast<unsigned long long>(counters_.flooded.load()),
          static_cast<unsigned long long>(counters_.busy.load()),
          static_cast<unsigned long long>(counters_.peersDropped.load()));
}

// Empty figures when no game loop was made.
TurnFigures Server::gameTurns() const {
  return gameLoop_ ? gameLoop_->turnFigures() : TurnFigures{};
}

// Each port getter returns 0 when its service was not started.
uint16_t Server::gamePort() const { return gameLoop_ ? gameLoop_->port() : 0; }
uint16_t Server::lobbyPort() const { return lobbyLoop_ ? lobbyLoop_->port() : 0; }
uint16_t Server::chatPort() const { return chatLoop_ ? chatLoop_->port() : 0; }
uint16_t Server::httpPort() const { return web_ ? web_->port() : 0; }

}  // namespace zanvo::server
