/*
 * Runs one short-lived lobby connection for one of two jobs, chosen by the mode set before
 * connecting: fetching per-room player counts, or changing the own profile. In counts mode the
 * connect event sends the request. A valid ROOM_COUNTS reply is then stored in the model and
 * announced to the main window, and the connection is closed. In profile mode the connect event
 * notifies the profile dialog, after which SendProfileChange sends the change. The free functions
 * share one Lobby, built on first use and replaced or dropped by ResetLobby and ShutdownLobby.
 */
#include "zanvo/social/lobby_facade.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "zanvo/core/session_facade.h"
#include "zanvo/core/messages.h"
#include "zanvo/core/room_model.h"
#include "zanvo/platform/paths.h"
#include "zanvo/social/chat_facade.h"
#include "zanvo/ui/local_files.h"
#include "zanvo/ui/ui_messages.h"

namespace zanvo {

namespace {

constexpr size_t kNicknameMax = 15;  // the room and chat nicknames hold 16 bytes

uint32_t readU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

CGameClientLobby::CGameClientLobby(CNetRoomLobby& model, ILobbySite& site)
    : ClientHost("social"), model_(model), site_(site) {}

CGameClientLobby::~CGameClientLobby() { shutdown(); }

int CGameClientLobby::requestPlayerCounts(const std::string& host, uint16_t port) {
  // A lobby word may name its own port ("port,host"); on Linux a port below
  // 1024 needs privileges on the server's side.
  HostPort hp = ParseHostPort(host, port);
  // The mode must be set before connect, because handleEvent reads it when the connect event
  // arrives.
  model_.setMode(LOBBY_MODE_COUNTS);
  return connect(hp.host, hp.port);
}

int CGameClientLobby::connectForProfileChange(const std::string& address) {
  HostPort hp = ParseHostPort(address, kDefaultGamePort);
  // An empty host returns 0 without connecting or changing the mode.
  if (hp.host.empty()) return 0;
  model_.setMode(LOBBY_MODE_PROFILE);
  return connect(hp.host, hp.port);
}

void CGameClientLobby::sendCountsRequest() {
  RoomCountsRequest r{};
  r.h.id = ROOM_COUNTS_REQUEST;
  // The server reads a size of 48 although the packet holds 40 bytes.
  r.h.size = kCountsRequestSizeField;
  send(&r, sizeof r);
}

bool CGameClientLobby::sendProfileChange(const std::string& nicknameIn, int32_t avatar, int32_t country) {
  OwnProfile own = site_.Profile();
  if (own.guest) return false;
  // After this cut, a profile equal to the current one sends nothing and returns false.
  std::string nickname = nicknameIn.substr(0, std::min(nicknameIn.size(), kNicknameMax));
  if (avatar == own.icon && country == own.country && nickname == own.name) return false;

  // The change is applied locally before the packet goes, so it stays applied even if sending
  // fails.
  site_.ApplyProfile(nickname, avatar, country);

  RoomProfileChange r{};
  r.h.id = ROOM_PROFILE_CHANGE;
  r.h.size = sizeof r;
  CopyText(r.loginName, own.loginName);
  CopyText(r.loginPassword, own.loginPassword);
  CopyText(r.nickname, nickname);
  r.avatar = avatar;
  r.country = country;
  int sent = send(&r, sizeof r);

  // Players are redrawn only while in a room. The result reports whether send returned nonzero.
  if (own.inRoom) PostWindowMessage(site_.MainWindow(), UM_PLAYERS_CHANGED, 0, 0);
  return sent != 0;
}

bool CGameClientLobby::turn() {
  // Every waiting event, then a wait for the next: the lobby has no timers
  // of its own.
  const int served = serviceAll([this](ENetEvent& event) {
    handleEvent(event);
    return true;
  });
  if (served == kPollEnded) return false;
  // kServiceMore polls again without blocking, and any other result blocks until the next event.
  waitForEvents(served == kServiceMore ? 0 : -1);
  return true;
}

void CGameClientLobby::handleEvent(ENetEvent& event) {
  switch (event.type) {
    case ENET_EVENT_TYPE_CONNECT:
      if (model_.mode() == LOBBY_MODE_PROFILE)
        PostWindowMessage(site_.ProfileDialog(), UM_ACCOUNT_CONNECTED, 0, 0);
      else if (model_.mode() == LOBBY_MODE_COUNTS)
        sendCountsRequest();
      break;
    case ENET_EVENT_TYPE_RECEIVE: {
      const uint8_t* data = event.packet->data;
      size_t length = event.packet->dataLength;
      // The record id is the first four bytes. A record that storeCounts rejects leaves the
      // connection open.
      if (length >= sizeof(uint32_t) && readU32(data) == ROOM_COUNTS && model_.storeCounts(data, length)) {
        PostWindowMessage(site_.MainWindow(), ui::UM_ONLINE_COUNTS, 0, 0);
        closeOwn();  // the job is done; the thread ends at its next pass
      }
      // The packet is destroyed on every receive path, whether or not it was handled.
      enet_packet_destroy(event.packet);
      break;
    }
    default:
      break;  // a disconnect changes nothing here
  }
}

// ---- facade ------------------------------------------------------------------

namespace {

// This is atomic because SetProfileDialogHandle writes it while ProfileDialog reads it during
// connect handling.
std::atomic<WindowHandle> g_profileDialog{0};

// The hall side of the global lobby: the session's room model and the chat
// nickname.
class SessionLobbySite : public ILobbySite {
 public:
  WindowHandle MainWindow() override { return Room().mainWindow(); }
  WindowHandle ProfileDialog() override { return g_profileDialog.load(); }
  OwnProfile Profile() override {
    CNetRoom& room = Room();
    PLAYERINFO self = room.self();
    OwnProfile p;
    p.guest = room.guest();
    p.name = std::string(TextOf(self.name));
    p.icon = self.icon;
    p.country = self.country;
    p.loginName = room.loginName();
    p.loginPassword = room.loginPassword();
    p.inRoom = room.inRoom();
    return p;
  }
  void ApplyProfile(const std::string& nickname, int32_t avatar, int32_t country) override {
    Room().applyOwnProfile(nickname, avatar, country);
    SetChatNickname(nickname);
  }
};

// Members go bottom-up: the connection (and its thread) before the model.
struct Lobby {
  SessionLobbySite site;
  CNetRoomLobby model;
  CGameClientLobby client{model, site};
};

std::mutex g_lobbyLock;
std::shared_ptr<Lobby> g_lobby;

std::shared_ptr<Lobby> L() {
  std::lock_guard<std::mutex> g(g_lobbyLock);
  // The returned copy keeps the caller's Lobby alive while ResetLobby or ShutdownLobby replaces
  // the global one.
  if (!g_lobby) g_lobby = std::make_shared<Lobby>();
  return g_lobby;
}

std::string SettingsWord(std::string HallSettings::*word) {
  // The settings file is read on every call, and the member pointer picks the returned word.
  HallSettings s = ReadHallSettings(InstallPath("Game\\dat\\G4.dat"));
  return s.*word;
}

}  // namespace

void RequestPlayerCounts(const std::string& host, int32_t port) {
  // A port outside 1..65535, such as 0 or 70000, falls back to kLobbyPort.
  uint16_t p = port > 0 && port <= 65535 ? static_cast<uint16_t>(port) : kLobbyPort;
  L()->client.requestPlayerCounts(host, p);
}

int RequestPlayerCountsFromSettings() {
  std::string word = SettingsWord(&HallSettings::lobbyHost);
  // An empty lobby host returns 0 without connecting.
  if (word.empty()) return 0;
  return L()->client.requestPlayerCounts(word, kLobbyPort);
}

int ConnectForProfileChange() { return L()->client.connectForProfileChange(SettingsWord(&HallSettings::gameServer)); }

void SendProfileChange(const std::string& nickname, int32_t avatar, int32_t country) {
  L()->client.sendProfileChange(nickname, avatar, country);
}

std::vector<int32_t> GetPlayerCounts() { return L()->model.counts(); }

void SetProfileDialogHandle(WindowHandle handle) { g_profileDialog.store(handle); }

void ResetLobby() {
  std::shared_ptr<Lobby> old;
  {
    std::lock_guard<std::mutex> g(g_lobbyLock);
    old = std::move(g_lobby);
  }
  // Destruction happens outside g_lobbyLock, so the client's shutdown does not block L(). The
  // Lobby is destroyed only once no caller still holds a copy.
  old.reset();
  L();
}

void ShutdownLobby() {
  std::shared_ptr<Lobby> old;
  {
    std::lock_guard<std::mutex> g(g_lobbyLock);
    // old releases the Lobby when it leaves scope, and a later L() builds a new one.
    old = std::move(g_lobby);
  }
}

}  // namespace zanvo
