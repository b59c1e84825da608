/*
 * Thin forwarders from the main window into the lobby and chat facades, each passing its arguments
 * straight through.
 */
#include "social_sites.h"

#include "zanvo/social/lobby_facade.h"
#include "zanvo/social/chat_facade.h"

namespace zanvo::ui {

void SocialStart() { InstallChatLink(); }

void SocialShutdown() {
  // The lobby connection is shut down before the chat connection.
  ShutdownLobby();
  ShutdownChat();
}

void ChatDropFriend(int32_t friendId, int kind) { DropFriend(friendId, kind); }

void ChatSetGameWindow(uint32_t handle) { SetChatGameWindowHandle(handle); }

void LobbyConnectForOnlineCounts(const std::string& lobbyHost) {
  // The settings word may carry its own port ("port,host"); 89 otherwise.
  RequestPlayerCounts(lobbyHost, 89);
}

void ChatSetStandardAvatarCount(int n) { SetStandardAvatarCount(n); }

void ChatSendOffline() { SendChatOffline(); }

}  // namespace zanvo::ui
