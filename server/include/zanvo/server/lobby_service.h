#pragma once
// The lobby jobs: the player counts (3889 answered by 3890) and the profile
// change (3912). Both the lobby port and the login port serve them, since
// the hall sends its profile change to the login server's address.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "zanvo/server/account_store.h"
#include "zanvo/server/net.h"
#include "zanvo/server/shared_state.h"

namespace zanvo::server {

constexpr int32_t kCountryCount = 188;
constexpr int32_t kMaxIcon = 4096;  // built-in heads; anything above is refused
// A lobby connection open this long is closed: the hall's jobs take moments.
constexpr std::chrono::seconds kLobbyDeadline{15};

// The counts record: one int32 per configured room, in room-number order.
std::vector<uint8_t> BuildCountsRecord(const std::vector<int32_t>& counts);

// Told on the loop that received the change, with the account id, once a
// profile change is stored; the server passes it on to whoever shows the
// player.
using ProfileListener = std::function<void(int32_t accountId)>;

// Checks the login carried by the record and then applies the new nickname,
// avatar and country. No answer goes back; the result is logged. `done` runs
// on the loop once the check is over (also when it never started), so the
// caller can keep one check per connection; `applied` follows it when the
// change was stored.
void ApplyProfileChange(AccountStore& store, Deferrer& deferrer, const RoomProfileChange& rec, Counters& counters,
                        const std::string& address, std::function<void()> done, ProfileListener applied = {});

class LobbyServer : public Handler {
 public:
  LobbyServer(AccountStore& store, RoomCounts& counts, Counters& counters, Outbox& out, Deferrer& deferrer);
  void OnConnect(ConnId id, const std::string& address) override;
  void OnReceive(ConnId id, const uint8_t* data, size_t length) override;
  void OnDisconnect(ConnId id) override;
  void SetProfileListener(ProfileListener listener) { profileListener_ = std::move(listener); }

 private:
  AccountStore& store_;
  RoomCounts& counts_;
  Counters& counters_;
  Outbox& out_;
  Deferrer& deferrer_;
  struct Conn {
    TokenChain chain;
    std::string address;
    Clock::time_point connectedAt;
    bool busy = false;  // a profile change's password check runs
    bool closing = false;
  };
  void OnTick(Clock::time_point now) override;
  std::unordered_map<ConnId, Conn> conns_;
  ProfileListener profileListener_;
};

}  // namespace zanvo::server
