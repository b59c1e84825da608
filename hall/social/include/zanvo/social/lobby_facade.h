#pragma once
// The lobby connection: a short-lived ENet connection speaking the
// game-server protocol for two one-shot jobs, the player counts of the
// catalogue and the profile change. CGameClientLobby holds the connection
// and its network thread; the free functions below are the facade the forms
// call (one global connection and model).
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "zanvo/core/client_host.h"
#include "zanvo/core/records.h"
#include "zanvo/platform/window_messages.h"
#include "zanvo/social/lobby_model.h"

namespace zanvo {


// What a profile change reads from and writes to the rest of the hall.
struct OwnProfile {
  bool guest = false;
  std::string name;  // the player's own record
  int32_t icon = 0;
  int32_t country = 0;
  std::string loginName;
  std::string loginPassword;
  bool inRoom = false;
};

class ILobbySite {
 public:
  virtual ~ILobbySite() = default;
  virtual WindowHandle MainWindow() = 0;
  virtual WindowHandle ProfileDialog() = 0;
  virtual OwnProfile Profile() = 0;
  // Stores the changed profile as the room model's own and as the chat
  // nickname.
  virtual void ApplyProfile(const std::string& nickname, int32_t avatar, int32_t country) = 0;
};

class CGameClientLobby : public ClientHost {
 public:
  CGameClientLobby(CNetRoomLobby& model, ILobbySite& site);
  ~CGameClientLobby() override;

  // Mode 2 and a new connection; the counts request goes out when it is
  // made. The host may carry a "port," prefix that overrides `port`.
  int requestPlayerCounts(const std::string& host, uint16_t port);
  // Mode 1 and a new connection to "port,host" (default port 88).
  int connectForProfileChange(const std::string& address);
  // Nothing for a guest or when nickname, avatar and country are the
  // player's own already; otherwise applies the profile and sends 3912.
  // True when the record was sent.
  bool sendProfileChange(const std::string& nickname, int32_t avatar, int32_t country);

 protected:
  bool turn() override;

 private:
  void handleEvent(ENetEvent& event);
  void sendCountsRequest();

  CNetRoomLobby& model_;
  ILobbySite& site_;
};

// ---- facade ------------------------------------------------------------------
// Player counts from `host`:`port` (the hall passes the lobby host of its
// settings and port 89; a "port," prefix in the host wins).
void RequestPlayerCounts(const std::string& host, int32_t port);
// The same with the lobby server word of "Game\dat\G4.dat". 0 without one.
int RequestPlayerCountsFromSettings();
// Connects to the login server's address of "Game\dat\G4.dat" for a profile
// change; 0 without an address.
int ConnectForProfileChange();
void SendProfileChange(const std::string& nickname, int32_t avatar, int32_t country);
std::vector<int32_t> GetPlayerCounts();
// The profile dialog's window; UM_ACCOUNT_CONNECTED goes there (0: none).
void SetProfileDialogHandle(WindowHandle handle);

// Destroys the global connection and model and starts a fresh pair (tests);
// ShutdownLobby ends them for good. Both must not run on the lobby thread.
void ResetLobby();
void ShutdownLobby();

}  // namespace zanvo
