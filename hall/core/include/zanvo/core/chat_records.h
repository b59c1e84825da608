#pragma once
// Wire records of the chat/friends connection. They share the 32-byte header
// of the room records, except that the word at offset 28 is not a sequence
// number here but the first word of the body; every record therefore starts
// with the 28-byte ChatHeader and lays its body out from offset 28.
// Header-only; the static_asserts pin every layout.
#include <cstddef>
#include <cstdint>

#include "zanvo/core/records.h"

namespace zanvo {

enum : uint32_t {
  CHAT_IGNORED = 4888,  // server to client, accepted and ignored
  CHAT_LOGIN = 4889,
  CHAT_MESSAGE = 4890,
  CHAT_FRIEND_ONLINE = 4891,
  CHAT_OFFLINE = 4892,
  CHAT_FRIEND_LIST = 4893,
  CHAT_FRIEND_SET = 4894,
  CHAT_CLOSE = 4895,
  CHAT_FRIEND_REQUEST = 4896,
  CHAT_KEEPALIVE = 4897,
};

constexpr int kMaxFriends = 32;
constexpr size_t kChatTextBytes = 256;  // at most 255 characters

// Offsets 0..27 of NetHeader; `userId` carries the chat session id.
struct ChatHeader {
  uint32_t id;
  uint32_t size;
  int32_t userId;
  uint32_t link;
  uint32_t unused;
  uint32_t prevToken;
  uint32_t token;
};
static_assert(sizeof(ChatHeader) == 28);
static_assert(offsetof(ChatHeader, userId) == offsetof(NetHeader, userId));
static_assert(offsetof(ChatHeader, prevToken) == offsetof(NetHeader, prevToken));
static_assert(offsetof(ChatHeader, token) == offsetof(NetHeader, token));

// The header check of a chat record (same mask rule as the room records).
inline bool ChatTokenLooksValid(const ChatHeader& h) { return TokenLooksValid(h.token); }
// Fills prevToken and token from the connection's own chain.
inline void StampChat(ChatHeader& h, TokenChain& chain) {
  NetHeader n{};
  chain.Stamp(n);
  h.prevToken = n.prevToken;
  h.token = n.token;
}

// One friend on the wire.
struct NetFriendInfo {
  char name[16];
  int32_t userId;
  uint8_t online;
  uint8_t pad[3];
  int32_t avatar;
  int32_t country;
};
static_assert(sizeof(NetFriendInfo) == 32);
static_assert(offsetof(NetFriendInfo, userId) == 16 && offsetof(NetFriendInfo, online) == 20);
static_assert(offsetof(NetFriendInfo, avatar) == 24 && offsetof(NetFriendInfo, country) == 28);

// One private message as queued by the client (bytes 28..287 of CHAT_MESSAGE).
struct NETCHAT {
  char text[kChatTextBytes];
  int32_t senderId;
};
static_assert(sizeof(NETCHAT) == 260);

struct ChatLogin {  // 4889, client to server
  ChatHeader h;
  char userIdText[36];  // own user id in decimal
  int32_t userIdValue;
};
static_assert(sizeof(ChatLogin) == 68);
static_assert(offsetof(ChatLogin, userIdText) == 28 && offsetof(ChatLogin, userIdValue) == 64);

struct ChatMessage {  // 4890, both directions
  ChatHeader h;
  char text[kChatTextBytes];  // byte 283 always 0
  int32_t senderId;           // server to client: the sender; client: zero
  int32_t ownId;              // client to server: the sender's own id
  int32_t recipientId;        // client to server: the addressed friend
};
static_assert(sizeof(ChatMessage) == 296);
static_assert(offsetof(ChatMessage, text) == 28 && offsetof(ChatMessage, senderId) == 284);
static_assert(offsetof(ChatMessage, ownId) == 288 && offsetof(ChatMessage, recipientId) == 292);

struct ChatFriendOnline {  // 4891, server to client
  ChatHeader h;
  uint8_t notSet[20];
  int32_t friendId;
};
static_assert(sizeof(ChatFriendOnline) == 52);
static_assert(offsetof(ChatFriendOnline, friendId) == 48);

struct ChatOffline {  // 4892, both directions
  ChatHeader h;
  int32_t userId;  // client: own id; server: the friend who went offline
  uint8_t notSet[16];
};
static_assert(sizeof(ChatOffline) == 48);
static_assert(offsetof(ChatOffline, userId) == 28);
constexpr size_t kChatOfflineMinFromServer = 32;

struct ChatFriendListHead {  // 4893, server to client; `count` NetFriendInfo follow
  ChatHeader h;
  int32_t word28;
  int32_t count;
  char nickname[16];
  int32_t avatar;  // ignored by the client when 0
  int32_t country;
};
static_assert(sizeof(ChatFriendListHead) == 60);
static_assert(offsetof(ChatFriendListHead, count) == 32 && offsetof(ChatFriendListHead, nickname) == 36);
static_assert(offsetof(ChatFriendListHead, avatar) == 52 && offsetof(ChatFriendListHead, country) == 56);
constexpr size_t ChatFriendListSize(int count) { return sizeof(ChatFriendListHead) + sizeof(NetFriendInfo) * static_cast<size_t>(count); }

struct ChatFriendSet {  // 4894, both directions
  ChatHeader h;
  int32_t ownId;      // client: own id
  char nickname[16];  // server: the friend's nickname
  int32_t otherId;    // client: the other user; server: the friend
  int32_t zero52;
  int32_t avatar;     // server: the friend's avatar
  int32_t country;    // server: the friend's country
  uint8_t online;     // server: the friend's online byte
  uint8_t add;        // 1 add, anything else remove
  uint8_t pad[2];
};
static_assert(sizeof(ChatFriendSet) == 68);
static_assert(offsetof(ChatFriendSet, nickname) == 32 && offsetof(ChatFriendSet, otherId) == 48);
static_assert(offsetof(ChatFriendSet, avatar) == 56 && offsetof(ChatFriendSet, country) == 60);
static_assert(offsetof(ChatFriendSet, online) == 64 && offsetof(ChatFriendSet, add) == 65);

struct ChatClose {  // 4895, server to client: the header is all that is read
  ChatHeader h;
  int32_t word28;
};
static_assert(sizeof(ChatClose) == 32);

struct ChatFriendRequest {  // 4896, both directions
  ChatHeader h;
  int32_t ownId;       // client: own id
  NetFriendInfo info;  // client: own nickname, asked user id, own avatar and country
                       // server: the requester (online byte reads the zero word)
};
static_assert(sizeof(ChatFriendRequest) == 64);
static_assert(offsetof(ChatFriendRequest, info) == 32);
static_assert(offsetof(ChatFriendRequest, info) + offsetof(NetFriendInfo, userId) == 48);

struct ChatKeepAlive {  // 4897, client to server
  ChatHeader h;
  int32_t ownId;
};
static_assert(sizeof(ChatKeepAlive) == 32);

// Minimum received length of each chat record before its fields are read;
// 0 for ids outside the chat range.
constexpr size_t ChatMinReceivedSize(uint32_t id) {
  switch (id) {
    case CHAT_IGNORED: return sizeof(ChatHeader);
    case CHAT_LOGIN: return sizeof(ChatLogin);
    case CHAT_MESSAGE: return sizeof(ChatMessage);
    case CHAT_FRIEND_ONLINE: return sizeof(ChatFriendOnline);
    case CHAT_OFFLINE: return kChatOfflineMinFromServer;
    case CHAT_FRIEND_LIST: return sizeof(ChatFriendListHead);
    case CHAT_FRIEND_SET: return sizeof(ChatFriendSet);
    case CHAT_CLOSE: return sizeof(ChatHeader);
    case CHAT_FRIEND_REQUEST: return sizeof(ChatFriendRequest);
    case CHAT_KEEPALIVE: return sizeof(ChatKeepAlive);
    default: return 0;
  }
}

}  // namespace zanvo
