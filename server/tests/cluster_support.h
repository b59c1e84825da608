#pragma once
// A hall's steps against the nodes of a cluster, each named by its port:
// the login, entering a game server with the login's proof, the chat login
// with it, and the friend list that answers it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "record_client.h"
#include "zanvo/core/chat_records.h"
#include "zanvo/core/records.h"

namespace zanvo::server::test {

using zanvo::testing::RecordClient;

inline std::optional<RoomLoginOk> LoginAt(uint16_t port, const char* user, const char* pw) {
  RecordClient c;
  if (!c.Connect("127.0.0.1", port)) return std::nullopt;
  return c.LogIn(user, pw);
}

// Connects to the game server at `port` and asks to enter with the proof of
// a login made anywhere in the cluster.
inline bool SendEnter(RecordClient& c, uint16_t port, const RoomLoginOk& ok) {
  if (!c.Connect("127.0.0.1", port)) return false;
  c.SendEnter(ok, 1);
  return true;
}

inline bool EnterServerAt(RecordClient& c, uint16_t port, const RoomLoginOk& ok) {
  return SendEnter(c, port, ok) && c.WaitRecord<RoomWelcome>(ROOM_WELCOME).has_value();
}

inline void Act(RecordClient& c, int32_t code, int32_t arg, uint8_t seat = 0) { c.Act(code, arg, seat); }

// The chat login with the login's proof after the id text.
inline bool ChatLoginAt(RecordClient& c, uint16_t port, int32_t id, const RoomLoginOk& ok) {
  if (!c.Connect("127.0.0.1", port)) return false;
  ChatLogin l = zanvo::testing::ChatLoginFor(id, TextOf(ok.echo60));
  c.SendChat(&l, sizeof l);
  return true;
}

// The friend list that answers a chat login; nullopt when none came.
inline std::optional<std::vector<NetFriendInfo>> FriendList(RecordClient& c) {
  auto got = c.WaitFor(CHAT_FRIEND_LIST);
  ChatFriendListHead h{};
  if (!got || got->size() < sizeof h) return std::nullopt;
  std::memcpy(&h, got->data(), sizeof h);
  if (h.count < 0 || got->size() != ChatFriendListSize(h.count)) return std::nullopt;
  std::vector<NetFriendInfo> out(static_cast<size_t>(h.count));
  if (!out.empty()) std::memcpy(out.data(), got->data() + sizeof h, out.size() * sizeof(NetFriendInfo));
  return out;
}

// The account id in an offline notice.
inline int32_t OfflineUser(const zanvo::testing::Bytes& rec) {
  int32_t who = 0;
  if (rec.size() >= 32) std::memcpy(&who, rec.data() + 28, 4);
  return who;
}

}  // namespace zanvo::server::test
