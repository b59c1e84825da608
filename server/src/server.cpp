#include "zanvo/server/server.h"

#include "zanvo/server/chat_server.h"
#include "zanvo/server/enet_loop.h"
#include "zanvo/server/lobby_service.h"
#include "zanvo/server/log.h"
#include "zanvo/server/room_server.h"
#include "zanvo/server/web_site.h"

namespace zanvo::server {

Server::Server(ServerConfig cfg) : cfg_(std::move(cfg)) {}

Server::~Server() { Stop(); }

bool Server::Start(std::string& error) {
  if (running_) return true;
  SetTokenMask(cfg_.tokenMask);
  store_ = AccountStore::Open(cfg_.database, cfg_.pwhash, error);
  if (!store_) return false;
  tickets_ = std::make_unique<LoginTickets>(std::chrono::minutes(cfg_.loginMinutes));
  counts_ = std::make_unique<RoomCounts>(cfg_.rooms.size());
  pool_ = std::make_unique<WorkerPool>(2);
  gameLoop_ = std::make_unique<EnetLoop>("game", 4095, &counters_);
  lobbyLoop_ = std::make_unique<EnetLoop>("lobby", 1024, &counters_);
  chatLoop_ = std::make_unique<EnetLoop>("chat", 4095, &counters_);
  gameDefer_ = std::make_unique<LoopDeferrer>(*pool_, *gameLoop_);
  lobbyDefer_ = std::make_unique<LoopDeferrer>(*pool_, *lobbyLoop_);
  room_ = std::make_unique<RoomServer>(cfg_, *store_, *tickets_, *counts_, counters_, *gameLoop_, *gameDefer_);
  lobby_ = std::make_unique<LobbyServer>(*store_, *counts_, counters_, *lobbyLoop_, *lobbyDefer_);
  chat_ = std::make_unique<ChatServer>(*store_, *tickets_, counters_, *chatLoop_);
  // A stored profile change reaches the rooms and the friend lists that show
  // the player, each on its own loop.
  ProfileListener spread = [this](int32_t accountId) {
    gameLoop_->Post([this, accountId] { room_->ProfileChanged(accountId); });
    chatLoop_->Post([this, accountId] { chat_->ProfileChanged(accountId); });
  };
  room_->SetProfileListener(spread);
  lobby_->SetProfileListener(spread);
  running_ = true;
  if (!gameLoop_->Start(cfg_.bind, cfg_.gamePort, room_.get(), error) ||
      !lobbyLoop_->Start(cfg_.bind, cfg_.lobbyPort, lobby_.get(), error) ||
      !chatLoop_->Start(cfg_.bind, cfg_.chatPort, chat_.get(), error)) {
    Stop();
    return false;
  }
  if (cfg_.webEnabled) {
    web_ = std::make_unique<WebSite>(*store_, cfg_.site);
    if (!web_->Start(cfg_.bind, cfg_.httpPort, error)) {
      Stop();
      return false;
    }
  }
  return true;
}

void Server::Stop() {
  if (!running_) return;
  running_ = false;
  if (web_) web_->Stop();
  // Workers first: their completions are posted to the loops.
  if (pool_) pool_->Stop();
  if (gameLoop_) gameLoop_->Stop();
  if (lobbyLoop_) lobbyLoop_->Stop();
  if (chatLoop_) chatLoop_->Stop();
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

std::chrono::microseconds Server::longestGameTurn() const {
  return gameLoop_ ? gameLoop_->longestTurn() : std::chrono::microseconds(0);
}

uint16_t Server::gamePort() const { return gameLoop_ ? gameLoop_->port() : 0; }
uint16_t Server::lobbyPort() const { return lobbyLoop_ ? lobbyLoop_->port() : 0; }
uint16_t Server::chatPort() const { return chatLoop_ ? chatLoop_->port() : 0; }
uint16_t Server::httpPort() const { return web_ ? web_->port() : 0; }

}  // namespace zanvo::server
