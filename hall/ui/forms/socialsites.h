#pragma once
// Where the main window calls into the lobby and chat/friends connections.
// Until those services join the hall these do nothing.
#include <string>

namespace zanvo::ui {

// Connects the lobby connection in online-counts mode to the lobby host.
void LobbyConnectForOnlineCounts(const std::string& lobbyHost);
// Tells the chat model how many built-in avatars the catalogue has.
void ChatSetStandardAvatarCount(int n);
// Tells the chat server that the player goes offline (main window close).
void ChatSendOffline();
// Hides the face panel of an open talk window unless the press hit it.
void TalkWindowHideFacePanelUnlessHit(int globalX, int globalY);

}  // namespace zanvo::ui
