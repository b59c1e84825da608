#pragma once
// A login server on loopback that answers ROOM_LOGIN by the user name:
// "refuse..." is refused, "silent" gets no answer, "ban" gets the suspended
// nickname, anything else is accepted with the name as nickname ("G" as
// "Guest1"); "vip..." logs in as a premium account. ROOM_CREATE_ACCOUNT is
// answered by the user name too: "taken..." is taken, "short..." refused for
// its password, anything else created. Records every login, account and
// profile change it sees.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "zanvo/core/records.h"
#include "zanvo/testing/scripted_server.h"

namespace zanvo::testing {

class ScriptedLoginServer {
 public:
  bool start();  // binds 127.0.0.1 on a free port
  uint16_t port() const { return server_ ? server_->port() : 0; }
  std::vector<std::pair<std::string, std::string>> logins();
  std::vector<RoomCreateAccount> accounts();
  std::vector<RoomProfileChange> profileChanges();

 private:
  void answer(ScriptedServer& server, int peer, const Bytes& data);
  std::unique_ptr<ScriptedServer> server_;
  std::mutex lock_;
  std::vector<std::pair<std::string, std::string>> logins_;
  std::vector<RoomCreateAccount> accounts_;
  std::vector<RoomProfileChange> profileChanges_;
  uint32_t seq_ = 1;        // server thread only
  int32_t nextUser_ = 1000;  // server thread only
};

}  // namespace zanvo::testing
