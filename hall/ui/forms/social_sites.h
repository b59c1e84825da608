#pragma once
// Where the main window calls into the lobby and chat/friends connections.
#include <cstdint>
#include <string>

namespace zanvo::ui {

// Joins the chat/friends service to the session (before the first login).
void SocialStart();
// Ends the lobby and chat connections for good (before the session ends).
void SocialShutdown();
// A friend went offline (kind 1) or was removed (kind 2).
void ChatDropFriend(int32_t friendId, int kind);
// The embedded game window that friend requests alert, 0 for none.
void ChatSetGameWindow(uint32_t handle);
// Connects the lobby connection in online-counts mode to the lobby host.
void LobbyConnectForOnlineCounts(const std::string& lobbyHost);
// Tells the chat model how many built-in avatars the catalogue has.
void ChatSetStandardAvatarCount(int n);
// Tells the chat server that the player goes offline (main window close).
void ChatSendOffline();

}  // namespace zanvo::ui
