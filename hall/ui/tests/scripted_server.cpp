#include "scripted_server.h"

#include <algorithm>
#include <cstring>

#include "zanvo/core/records.h"

namespace zanvo::testing {

bool ScriptedLoginServer::start() {
  server_ = std::make_unique<ScriptedServer>();
  if (!server_->ok()) return false;
  server_->setHandler([this](ScriptedServer& s, int peer, const Bytes& data) { answer(s, peer, data); });
  return true;
}

std::vector<std::pair<std::string, std::string>> ScriptedLoginServer::logins() {
  std::lock_guard<std::mutex> g(lock_);
  return logins_;
}

void ScriptedLoginServer::answer(ScriptedServer& server, int peer, const Bytes& data) {
  RoomLogin in;
  if (!ReadRecord(data.data(), data.size(), in) || in.h.id != ROOM_LOGIN) return;
  std::string user(in.user, strnlen(in.user, sizeof in.user));
  std::string password(in.password, strnlen(in.password, sizeof in.password));
  {
    std::lock_guard<std::mutex> g(lock_);
    logins_.emplace_back(user, password);
  }
  if (user == "silent") return;
  if (user.rfind("refuse", 0) == 0) {
    RoomRefused r{};
    r.h.id = ROOM_REFUSED;
    r.h.size = sizeof r;
    r.h.seq = seq_++;
    r.refusedId = ROOM_LOGIN;
    server.send(peer, ToBytes(r));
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
  server.send(peer, ToBytes(ok));
}

}  // namespace zanvo::testing
