#pragma once
// The block-list records of the chat/friends connection: a player's list of
// accounts he does not want to hear from, kept by the server with his
// account.
#include <cstddef>
#include <cstdint>

#include "zanvo/core/chat_records.h"

namespace zanvo {

// Ids added to the protocol: older servers refuse the hall's, older halls
// ignore the server's.
enum : uint32_t {
  CHAT_BLOCK_SET = 4898,   // hall: block or unblock; server: done, with the name
  CHAT_BLOCK_LIST = 4899,  // server to hall after the login: the whole list
};

constexpr int kMaxBlocks = 100;

struct ChatBlockSet {  // 4898, both directions
  ChatHeader h;
  int32_t otherId;    // the account
  uint8_t block;      // 1 block, 0 unblock
  uint8_t pad[3];
  char nickname[16];  // server: the account's nickname
};
static_assert(sizeof(ChatBlockSet) == 52);
static_assert(offsetof(ChatBlockSet, otherId) == 28 && offsetof(ChatBlockSet, nickname) == 36);

struct ChatBlockEntry {
  int32_t accountId;
  char nickname[16];
};
static_assert(sizeof(ChatBlockEntry) == 20);

struct ChatBlockListHead {  // 4899, server to hall; `count` ChatBlockEntry follow
  ChatHeader h;
  int32_t count;
};
static_assert(sizeof(ChatBlockListHead) == 32);
constexpr size_t ChatBlockListSize(int count) {
  return sizeof(ChatBlockListHead) + sizeof(ChatBlockEntry) * static_cast<size_t>(count);
}

}  // namespace zanvo
