// Fuzz target: a hostile chat server and lobby server. A stream of records
// goes through the chat connection's dispatch into the friends model, or
// into the lobby model's room counts; the model's queues must stay bounded.
#include <cstdlib>

#include "record_stream.h"
#include "zanvo/social/chat_facade.h"
#include "zanvo/social/chat_model.h"
#include "zanvo/social/lobby_model.h"

namespace {

class QuietSite : public zanvo::IChatSite {
 public:
  zanvo::WindowHandle MainWindow() override { return 0; }
  zanvo::WindowHandle GameWindow() override { return 0; }
  bool InRoom() override { return inRoom; }
  void QueueFriendAvatar(int32_t) override {}
  void AvatarDownloadDone() override {}
  bool RoomPlayerAccount(int32_t id, int32_t& accountId) override {
    accountId = id;
    return id > 0;
  }
  void ShowMessage(const std::string&) override {}
  bool inRoom = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zanvo::fuzz::RecordStream in(data, size);
  QuietSite site;
  zanvo::CNetRoom_Chat model(site);
  zanvo::CGameClientChat chat(model, [] { return std::string(); });
  zanvo::CNetRoomLobby lobby;
  site.inRoom = in.Byte() & 1;
  model.setUserId(in.Byte());

  const uint8_t* record;
  size_t length;
  while (in.Next(record, length)) {
    switch (in.Byte() & 7) {
      case 0: lobby.storeCounts(record, length); break;
      case 1: model.takeFriendMessages(in.Byte()); break;
      case 2: model.popFriendRequest(); break;
      case 3: model.advanceBlink(); break;
      case 4: model.dropFriend(in.Byte(), 1 + (in.Byte() & 1)); break;
      default: chat.dispatch(record, length); break;
    }
    if (model.queuedMessageCount() > zanvo::kMessageQueueMax) std::abort();
    if (model.queuedRequestCount() > zanvo::kRequestQueueMax) std::abort();
  }
  for (const zanvo::NetFriendInfo2& f : model.friends()) {
    if (f.info.name[sizeof f.info.name - 1] != 0) std::abort();  // names stay terminated
  }
  return 0;
}
