#pragma once
// Shared pieces of the room-model tests: a recording outlet, window queues
// whose messages land in one ordered event log, and record builders.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "zanvo/core/chat_link.h"
#include "zanvo/core/messages.h"
#include "zanvo/core/room_model.h"
#include "zanvo/core/records.h"
#include "zanvo/testing/scripted_server.h"

namespace zanvo::test {

using zanvo::testing::Bytes;
using zanvo::testing::ToBytes;

template <typename T>
T As(const Bytes& b) {
  T r;
  std::memset(&r, 0, sizeof r);
  std::memcpy(&r, b.data(), std::min(b.size(), sizeof r));
  return r;
}

// Wire form of one player.
struct WirePlayer {
  int32_t userId;
  const char* name;
  float rating = 1500;
  int32_t table = -1;
  int32_t seat = 255;
  int32_t ready = 255;
  int32_t accountId = 0;
  uint8_t vip = 0;
  int32_t icon = 0;
  int32_t wins = 0;
};
PLAYERINFO MakePlayer(const WirePlayer& w);

RoomLoginOk LoginOk(int32_t userId, int32_t accountId, const char* nickname, int8_t h = 12, int8_t m = 0,
                    int8_t s = 0);
RoomWelcome Welcome(int32_t userId, float rating, uint8_t vip = 1);
// Snapshot with the players in order (the own record first), optional
// in-play tables and the hours word (-1: no tournament).
std::unique_ptr<RoomSnapshot> Snapshot(const std::vector<WirePlayer>& players, const std::vector<int>& inPlay = {},
                                       int32_t hours = -1);
RoomAction Action(int32_t code, int32_t actor, int32_t arg = 0, uint8_t seat = 0);
RoomGameStart GameStart(int32_t userId, int32_t designated);
struct ResultEntry {
  int32_t user;
  float change;
  uint8_t outcome;
};
RoomGameResult Result(const std::vector<ResultEntry>& entries, float factor = 1.0f);
RoomChat Chat(const char* text);

// One log of everything the model does, in order: records to the server
// ("SEND <id>" / "SEND ACTION <code>"), records to the game ("GAME <id>"),
// window messages ("<target> <UM_NAME> <lParam>").
class RoomHarness : public IRoomOutlet {
 public:
  RoomHarness();
  ~RoomHarness() override;

  int SendToServer(void* record, size_t length) override;
  void SendToGame(const void* record) override;
  void AnswerWaitStarted() override { ++waitStarts; }

  // Moves queued window messages into the log.
  void sync();
  std::vector<std::string> log();
  void clearLog();
  // Only the entries that start with `prefix`.
  std::vector<std::string> logOf(const std::string& prefix);
  bool logged(const std::string& entry);

  template <typename T>
  void feed(const T& record) {
    room->HandleRecord(reinterpret_cast<const uint8_t*>(&record), sizeof record);
  }
  void feedBytes(const Bytes& b) { room->HandleRecord(b.data(), b.size()); }

  // Logged in as `me` (account 500 + me, nickname "Me"), welcomed, in a room
  // with `seats` seats and `mode`, snapshot applied with `others`.
  void enterRoom(int32_t me, int seats, int mode, const std::vector<WirePlayer>& others,
                 const std::vector<int>& inPlay = {}, int32_t hours = -1);
  void openInvite() { room->setInviteDialog(invite); }

  std::vector<Bytes> serverRecords;
  std::vector<Bytes> gameRecords;
  int waitStarts = 0;
  std::unique_ptr<CNetRoom> room;
  WindowHandle main = 0, login = 0, account = 0, invite = 0, game = 0;
  std::filesystem::path root;
  double clockNow = 45000.5;  // day 45000, 12:00 local
  uint32_t tickNow = 1000;

 private:
  std::vector<std::string> log_;
};

class RoomTest : public ::testing::Test {
 protected:
  RoomHarness h;
  CNetRoom& room() { return *h.room; }
};

}  // namespace zanvo::test
