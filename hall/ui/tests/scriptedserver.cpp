/*
 * Runs a login-only server on ENet. start binds a loopback host on a port the system picks, reads
 * back the bound port, and starts a thread that polls the host and hands each received packet to
 * answer. The destructor stops and joins that thread before destroying the host. logins_ is shared
 * with the test thread under lock_; seq_ and nextUser_ are used only on the polling thread.
 */
#include "scriptedserver.h"

#include <chrono>
#include <algorithm>
#include <cstring>

#include "zanvo/core/records.h"

namespace zanvo::testing {

ScriptedLoginServer::ScriptedLoginServer() { enet_initialize(); }

ScriptedLoginServer::~ScriptedLoginServer() {
  // stop_ is set before the join so run's outer loop ends. The host is destroyed only after the
  // join because run still uses host_.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (host_) enet_host_destroy(host_);
}

bool ScriptedLoginServer::start() {
  ENetAddress address{};
  enet_address_set_host(&address, "127.0.0.1");
  address.port = 0;
  // Up to 8 peers on 2 channels, with 0 for both bandwidth limits, which ENet takes as unlimited.
  host_ = enet_host_create(&address, 8, 2, 0, 0);
  if (!host_) return false;
  ENetAddress bound{};
  // Port 0 was requested, so the real port has to be read from the bound socket.
  if (enet_socket_get_address(host_->socket, &bound) != 0) return false;
  port_ = bound.port;
  // The thread starts only once host_ and port_ are set.
  thread_ = std::thread([this] { run(); });
  return true;
}

std::vector<std::pair<std::string, std::string>> ScriptedLoginServer::logins() {
  std::lock_guard<std::mutex> g(lock_);
  return logins_;
}

void ScriptedLoginServer::run() {
  while (!stop_) {
    ENetEvent ev;
    // Each call waits up to 5 ms. The inner loop drains pending events before stop_ is checked
    // again.
    while (enet_host_service(host_, &ev, 5) > 0) {
      if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
        answer(ev.peer, ev.packet->data, ev.packet->dataLength);
        enet_packet_destroy(ev.packet);
      }
    }
  }
}

void ScriptedLoginServer::answer(ENetPeer* peer, const uint8_t* data, size_t length) {
  // Shorter packets are ignored; longer ones are read only up to sizeof(RoomLogin).
  if (length < sizeof(RoomLogin)) return;
  RoomLogin in;
  // memcpy copies the bytes out of the packet buffer rather than reading them in place as a
  // RoomLogin.
  std::memcpy(&in, data, sizeof in);
  if (in.h.id != ROOM_LOGIN) return;
  std::string user(in.user, strnlen(in.user, sizeof in.user));
  std::string password(in.password, strnlen(in.password, sizeof in.password));
  {
    std::lock_guard<std::mutex> g(lock_);
    logins_.emplace_back(user, password);
  }
  if (user == "silent") return;
  auto send = [&](const void* record, size_t size) {
    ENetPacket* p = enet_packet_create(record, size, ENET_PACKET_FLAG_RELIABLE);
    enet_peer_send(peer, 0, p);
    // Flushing sends the reply now rather than at the next service call.
    enet_host_flush(host_);
  };
  if (user.rfind("refuse", 0) == 0) {
    RoomRefused r{};
    r.h.id = ROOM_REFUSED;
    r.h.size = sizeof r;
    r.h.seq = seq_++;
    r.refusedId = ROOM_LOGIN;
    send(&r, sizeof r);
    return;
  }
  RoomLoginOk ok{};
  ok.h.id = ROOM_LOGIN_OK;
  ok.h.size = sizeof ok;
  ok.h.userId = nextUser_++;
  ok.h.seq = seq_++;
  ok.accountId = ok.h.userId;
  ok.icon = 3;
  std::string nick = user == "ban" ? "ban11373" : user == "G" ? "Guest1" : user;
  std::memcpy(ok.nickname, nick.data(), std::min(nick.size(), sizeof ok.nickname - 1));
  send(&ok, sizeof ok);
}

}  // namespace zanvo::testing
