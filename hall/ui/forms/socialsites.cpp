/*
 * Empty bodies: each call accepts its arguments and does nothing.
 */
#include "socialsites.h"

namespace zanvo::ui {

void LobbyConnectForOnlineCounts(const std::string&) {}
void ChatSetStandardAvatarCount(int) {}
void ChatSendOffline() {}
void TalkWindowHideFacePanelUnlessHit(int, int) {}

}  // namespace zanvo::ui
