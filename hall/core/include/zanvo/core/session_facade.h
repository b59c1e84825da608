#pragma once
// The session facade: flat functions over the hall's one server connection
// (CGameClient) and one room model (CNetRoom). Forms and the headless client
// call only these; getters return copies. All functions are meant for the
// user-interface thread.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "zanvo/core/messages.h"
#include "zanvo/core/records.h"
#include "zanvo/core/room_types.h"
#include "zanvo/platform/window_messages.h"

namespace zanvo {

class CGameClient;
class CNetRoom;

// ---- session lifetime --------------------------------------------------------
// Creates the global connection and room model on first use. ResetSession
// destroys both (ending the network thread) and starts a fresh pair; tests
// call it between cases. ShutdownSession destroys them for good.
void ResetSession();
void ShutdownSession();
CGameClient& Client();
CNetRoom& Room();

// Window handles the core posts to; 0 means "not open" (messages go nowhere).
void SetMainWindowHandle(WindowHandle handle);
void SetLoginDialogHandle(WindowHandle handle);
void SetAccountDialogHandle(WindowHandle handle);
void SetInviteDialogHandle(WindowHandle handle);  // 0 when the prompt is closed
void SetGameWindowHandle(WindowHandle handle);    // the registered game window

// Avatar loader hook: called on the network thread with the next request
// when no download runs. The loader reports back with AvatarLoaded (kind 1)
// or FriendAvatarLoaded (kind 2). Without a hook the requests stay queued.
void SetAvatarDownloadHook(std::function<void(PlayerIcon)> hook);
void FriendAvatarLoaded(int accountId, int index);
void QueueAvatar(int kind, int accountId);  // the chat model queues kind 2 here
// The loader gave a request up (or its picture could not be used): the next
// request may start.
void AvatarDownloadFinished();

// ---- requests and setters ----------------------------------------------------
void SetGuestLogin(int flag);
void SetAccountMode(int flag);
int ConnectLoginServer();  // 0 when "Game\dat\G4.dat" has no address
void SetPendingRequest(int code);
void SendLogin(const std::string& name, const std::string& password);
void SendCreateAccount(const std::string& user, const std::string& password, const std::string& nickname,
                       int country, int head);
void MarkGameServerConnection();
bool SetGameFolder(const std::string& name);  // false (and unchanged) for an unsafe name
int ConnectGameServer(const std::string& host, uint16_t port);
void SendEnterServer(int gameNumber);
void SendEnterRoom(int room, int seats, int mode);
void SetVariant(int n);
void SendLeaveRoom();
void LeaveRoomCleanup();
void SendStand();
void SendSit(int table, int seat);
void DeclareReady();
void LeaveTable(int mode);
void WatchTable(int table);
void WatchTableSeated(int table);
void SendChat(const std::string& text);
void QuitServer();
void SaveGameOptions(int o1, int o2, int o3, int o4, int o5, int o6, int o7);
void SendGameClose();
bool CreateGameInChannel(const std::string& name);
bool AttachGameOutChannel(const std::string& name);
// The channel's two doorbells, which the launch hands to the game: the one
// the hall rings (the game waits on it) and the one the game rings. -1 each
// when the session could not make them.
struct GameBells {
  int game = -1;
  int hall = -1;
};
GameBells GameChannelBells();
// A game program is about to start: until it rings, its mailboxes are looked
// at on a timer (it may be one that never rings).
void ExpectNewGameProgram();
void SortPlayers(int mode, bool descending);
void AvatarLoaded(int accountId, int index);
void IconRemoved(int index);
void RemovePlayer(int userId);
int ClassifySeatClick(int table, int seat);
void SetRefuseInvites(int flag);
void SetBuiltinIconCount(int n);
void SetWatchAllowed(int flag);
void SetKeepAlive(int flag);
void SetChatInGame(int flag);

// ---- getters (copies) --------------------------------------------------------
int GetMyUserId();
PLAYERINFO GetOwnRecord();
PLAYERINFO GetOpponentRecord();
int GetOpponentIcon();
int GetSeatState(int table, int seat);
int GetSeatHolder(int table, int seat);
int GetPlayerCount();
PLAYERINFO GetPlayerAt(int index);
PLAYERINFO GetPlayerById(int userId);
TableInfo GetTable(int n);  // n = 1..80 is table n-1
std::vector<WinInfo> GetLastResult();
float GetResultFactor();
bool TakeChatLine(std::string& line);  // oldest waiting chat line; false when none
bool InNetworkedGame();
bool InPracticeGame();
int GetMyAccountId();
std::string GetLoginName();
int GetLoginVip();
int GetServerVip();
int GetOption(int k);  // k = 1..3
std::array<int32_t, 4> GetOptionInts();  // options 4 to 7
int GetTournamentStatus();
double GetTimeLeft();  // days
bool IsTournamentRoom();
std::string GetWinnerName();
double GetNextStartServerTime();  // fraction of a day
double GetServerTimeOfDay();      // fraction of a day

// Extra read-outs for tools and views.
int GetAverageLatency();  // ms, -1 without samples
int GetSeatCount();
int GetRoomNumber();
int GetPlace();  // PLACE_...
bool GetRefuseInvites();  // the invitation prompt's "Don't bother me anymore"
// After a dropped connection during a game: the seconds the hall keeps
// trying to take the game up again; -1 when it is not trying.
int GetReconnectSecondsLeft();
// Seconds left of a player's seat held for him while his connection is
// down; -1 when his seat is not held.
int GetSeatHoldSecondsLeft(int userId);

}  // namespace zanvo
