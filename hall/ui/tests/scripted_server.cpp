/*
 * Wraps a ScriptedServer whose handler passes each received message to answer, which tries the
 * bytes as a profile change, then as an account creation, then as a login. It records what it
 * reads under lock_ and replies with a record chosen by the user name's prefix. The getters return
 * copies under the same mutex, so a test thread can read them while the server thread appends.
 * seq_ and nextUser_ are touched only by the handler.
 */
#include "scripted_server.h"

#include <algorithm>
#include <cstring>

#include "zanvo/core/records.h"

namespace zanvo::testing {

bool ScriptedLoginServer::start() {
  server_ = std::make_unique<ScriptedServer>();
  // If the server did not come up, start reports failure and no handler is installed.
  if (!server_->ok()) return false;
  // The lambda captures this, so every reply runs on the server's thread against this object's
  // state.
  server_->setHandler([this](ScriptedServer& s, int peer, const Bytes& data) { answer(s, peer, data); });
  return true;
}

std::vector<std::pair<std::string, std::string>> ScriptedLoginServer::logins() {
  std::lock_guard<std::mutex> g(lock_);
  return logins_;
}

std::vector<RoomCreateAccount> ScriptedLoginServer::accounts() {
  std::lock_guard<std::mutex> g(lock_);
  return accounts_;
}

std::vector<RoomProfileChange> ScriptedLoginServer::profileChanges() {
  std::lock_guard<std::mutex> g(lock_);
  return profileChanges_;
}

void ScriptedLoginServer::answer(ScriptedServer& server, int peer, const Bytes& data) {
  RoomProfileChange change;
  // A successful ReadRecord alone does not settle the type, so the header id has to match as well.
  if (ReadRecord(data.data(), data.size(), change) && change.h.id == ROOM_PROFILE_CHANGE) {
    std::lock_guard<std::mutex> g(lock_);
    profileChanges_.push_back(change);
    return;
  }
  RoomCreateAccount create;
  if (ReadRecord(data.data(), data.size(), create) && create.h.id == ROOM_CREATE_ACCOUNT) {
    // strnlen keeps a name that fills the whole field with no terminator from running past it.
    std::string user(create.user, strnlen(create.user, sizeof create.user));
    {
      std::lock_guard<std::mutex> g(lock_);
      accounts_.push_back(create);
    }
    RoomAccountAnswer a{};
    a.h.id = ROOM_ACCOUNT_ANSWER;
    // The size covers the record up to the reason offset plus the one reason byte appended below,
    // not sizeof a.
    a.h.size = kAccountReasonOffset + 1;
    a.h.seq = seq_++;
    // rfind(prefix, 0) == 0 is a starts-with test: "takenX" gives nameTaken 1 and created 0.
    a.nameTaken = user.rfind("taken", 0) == 0 ? 1 : 0;
    // For "short1", nameTaken is 0 and created is 0, and the reason byte becomes PASSWORD_SHORT.
    // For "bob", created is 1 and the reason is NONE.
    a.created = a.nameTaken == 0 && user.rfind("short", 0) != 0 ? 1 : 0;
    Bytes out = ToBytes(a);
    out.push_back(user.rfind("short", 0) == 0 ? ACCOUNT_REASON_PASSWORD_SHORT : ACCOUNT_REASON_NONE);
    server.send(peer, out);
    return;
  }
  RoomLogin in;
  // Bytes that read as none of the three records are dropped without a reply.
  if (!ReadRecord(data.data(), data.size(), in) || in.h.id != ROOM_LOGIN) return;
  std::string user(in.user, strnlen(in.user, sizeof in.user));
  std::string password(in.password, strnlen(in.password, sizeof in.password));
  {
    // The login is stored before any reply is chosen, so "silent" and "refuse..." users still show
    // in logins().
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
  // The first login gets user id 1000, the next 1001, and the account id mirrors it.
  ok.h.userId = nextUser_++;
  ok.h.seq = seq_++;
  ok.accountId = ok.h.userId;
  ok.icon = 3;
  ok.country = 12;
  ok.vip = user.rfind("vip", 0) == 0 ? 1 : 0;
  std::string nick = user == "ban" ? "ban11373" : user == "G" ? "Guest1" : user;
  // At most size - 1 bytes are copied; ok{} zeroed the field, so the last byte stays a terminator.
  std::memcpy(ok.nickname, nick.data(), std::min(nick.size(), sizeof ok.nickname - 1));
  server.send(peer, ToBytes(ok));
}

}  // namespace zanvo::testing
