#pragma once
// What the room model needs of the chat/friends model. Until that model
// installs itself every call does nothing.
#include <cstdint>
#include <string>

namespace zanvo {

class IChatLink {
 public:
  virtual ~IChatLink() = default;
  // Start the chat/friends connection after a successful login.
  virtual void ConnectChatServer() = 0;
  // The own account user id (never negative).
  virtual void SetChatUserId(int32_t accountId) = 0;
  // The login's ticket text (ROOM_LOGIN_OK offset 60): the chat login
  // carries it as proof that this hall made that login.
  virtual void SetChatLoginProof(const std::string& ticket) { (void)ticket; }
  // Queue the avatar pictures of the online friends (kind 2 requests).
  virtual void RequestFriendAvatars() = 0;
  // A kind-2 avatar picture finished downloading.
  virtual void FriendAvatarLoaded(int32_t accountId, int32_t index) { (void)accountId, (void)index; }
};

// Installs the link (nullptr restores the no-op default). The link must
// outlive its installation.
void SetChatLink(IChatLink* link);
IChatLink& ChatLink();

}  // namespace zanvo
