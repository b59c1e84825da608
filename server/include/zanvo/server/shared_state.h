#pragma once
// State the server's loops share: the logins that may enter game servers and
// open a chat session, the player count of each room, and the counters of
// refused records.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <unordered_map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zanvo::server {

// A login's proof, handed out in ROOM_LOGIN_OK (the 16-byte text at offset
// 60 and the word at 104) and echoed by the hall in ROOM_ENTER_SERVER; the
// chat login carries the text after its own id.
struct LoginTicket {
  std::string key;      // 15 random characters
  int32_t word = 0;     // random
  int32_t accountId = 0;  // 0 for a guest
  std::string guestName;
  std::string address;  // the peer address the login came from
  std::chrono::steady_clock::time_point expires;
};

// The logins that may enter game servers and open a chat session. Tickets
// live `lifetime` from their last use; an account's earlier tickets stay
// valid until they expire (the same player may run the hall on two
// machines). Implementations: LocalTickets in this process, RedisTickets
// shared by the nodes of a cluster. Thread-safe.
class LoginTickets {
 public:
  using Clock = std::chrono::steady_clock;
  // A live session (a chat connection, a player on the game server) renews
  // its login's ticket this often, so that the hall can still reconnect
  // with it however long it has been on.
  static constexpr std::chrono::seconds kRenewal{60};
  static constexpr size_t kTicketsPerAddress = 8;

  virtual ~LoginTickets() = default;
  // A new ticket. One address holds at most kTicketsPerAddress: a flood of
  // logins replaces its own tickets, never anyone else's.
  virtual LoginTicket Issue(int32_t accountId, const std::string& guestName, const std::string& address) = 0;
  // The ticket when key, word, account and address match; renews it.
  virtual std::optional<LoginTicket> Check(std::string_view key, int32_t word, int32_t accountId,
                                           const std::string& address) = 0;
  // True when `key` is a live ticket of `accountId`; renews it.
  virtual bool Proves(std::string_view key, int32_t accountId) = 0;
};

// The tickets of a single process. They expire from a queue kept in time
// order.
class LocalTickets : public LoginTickets {
 public:
  explicit LocalTickets(std::chrono::seconds lifetime) : lifetime_(lifetime) {}
  LoginTicket Issue(int32_t accountId, const std::string& guestName, const std::string& address) override;
  std::optional<LoginTicket> Check(std::string_view key, int32_t word, int32_t accountId,
                                   const std::string& address) override;
  bool Proves(std::string_view key, int32_t accountId) override;
  size_t size();

 private:
  void Expire(Clock::time_point now);
  void Remove(const std::string& key);
  std::mutex lock_;
  std::chrono::seconds lifetime_;
  std::unordered_map<std::string, LoginTicket> byKey_;
  std::deque<std::pair<Clock::time_point, std::string>> queue_;  // a renewed ticket leaves a stale entry
  std::unordered_map<std::string, std::deque<std::string>> byAddress_;
};

// Players per room, written by the game loop, read by the lobby loops.
// Snapshot() has one count per configured room: in a cluster, the sum of
// every node's players. Thread-safe.
class RoomCounts {
 public:
  virtual ~RoomCounts() = default;
  virtual void Set(size_t room, int32_t count) = 0;
  virtual std::vector<int32_t> Snapshot() = 0;
};

class LocalRoomCounts : public RoomCounts {
 public:
  explicit LocalRoomCounts(size_t rooms) : counts_(rooms, 0) {}
  void Set(size_t room, int32_t count) override;
  std::vector<int32_t> Snapshot() override;

 private:
  std::mutex lock_;
  std::vector<int32_t> counts_;
};

struct Counters {
  std::atomic<uint64_t> badToken{0};
  std::atomic<uint64_t> tooShort{0};
  std::atomic<uint64_t> notAllowed{0};  // out of turn, not logged in, no table
  std::atomic<uint64_t> flooded{0};     // over a connection's record rate
  std::atomic<uint64_t> busy{0};        // turned away: the password checks were full
  std::atomic<uint64_t> peersDropped{0};  // closed for flooding or not taking their records
  std::atomic<uint64_t> relayed{0};
  std::atomic<uint64_t> relaySlowed{0};     // table records held back: the sender is over his budget
  std::atomic<uint64_t> relayOverBudget{0};  // senders closed for it (and their games lost)
  std::atomic<uint64_t> seatActionsLimited{0};  // sit, stand, ready, watch, enter faster than allowed
  uint64_t Refused() const {
    return badToken + tooShort + notAllowed + flooded + busy + relayOverBudget + seatActionsLimited;
  }
  // Logins, accounts and sessions refused or closed, by reason; a refusal
  // counted above may be counted here too.
  std::atomic<uint64_t> wrongPassword{0};   // logins, profile changes and uploads
  std::atomic<uint64_t> loginBackoff{0};    // tried during the wait after failed ones
  std::atomic<uint64_t> accountRefused{0};  // new accounts and profile changes: fields not valid, name or nickname taken
  std::atomic<uint64_t> accountQuota{0};    // an address's new accounts for the hour used up
  std::atomic<uint64_t> guestQuota{0};      // an address's guest logins for the hour used up
  std::atomic<uint64_t> roomlessClosed{0};  // logged in, but in no room for too long
  std::atomic<uint64_t> chatUnproven{0};    // chat logins without a live login's proof
};

// Random text and numbers for tickets.
std::string RandomKey(size_t length);
int32_t RandomWord();
// A ticket with a new random key and word.
LoginTicket NewTicket(int32_t accountId, const std::string& guestName, const std::string& address,
                      std::chrono::steady_clock::time_point expires);

}  // namespace zanvo::server
