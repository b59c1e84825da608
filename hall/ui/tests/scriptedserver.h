#pragma once
// A login server on loopback that answers ROOM_LOGIN by the user name:
// "refuse..." is refused, "silent" gets no answer, "ban" gets the suspended
// nickname, anything else is accepted with the name as nickname ("G" as
// "Guest1"). Records every login it sees.
#include <enet/enet.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zanvo::testing {

class ScriptedLoginServer {
 public:
  ScriptedLoginServer();
  ~ScriptedLoginServer();
  bool start();  // binds 127.0.0.1 on a free port
  uint16_t port() const { return port_; }
  std::vector<std::pair<std::string, std::string>> logins();

 private:
  void run();
  void answer(ENetPeer* peer, const uint8_t* data, size_t length);
  ENetHost* host_ = nullptr;
  uint16_t port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::vector<std::pair<std::string, std::string>> logins_;
  uint32_t seq_ = 1;
  int32_t nextUser_ = 1000;
};

}  // namespace zanvo::testing
