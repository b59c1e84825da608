#pragma once
// The player's block list, kept by the chat server with the account: the
// forms' calls.
#include <cstdint>
#include <vector>

#include "zanvo/core/block_list.h"

namespace zanvo {

// Asks the server to block or unblock an account; the list changes when
// the server confirms (the main window hears UM_FRIENDS_CHANGED).
void SetBlocked(int32_t accountId, bool block);
bool IsBlocked(int32_t accountId);
std::vector<BlockList::Entry> GetBlockedList();

}  // namespace zanvo
