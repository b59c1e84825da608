#pragma once
// State the server's loops share: the logins that may enter game servers and
// open a chat session, the player count of each room, and the counters of
// refused records.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zanvo::server {

// A login's proof, handed out in ROOM_LOGIN_OK (the 16-byte text at offset
// 60 and the word at 104) and echoed by the hall in ROOM_ENTER_SERVER. The
// chat login carries no secret, so a chat session is only opened for an
// account that holds a live login from the same address.
struct LoginTicket {
  std::string key;      // 15 random characters
  int32_t word = 0;     // random
  int32_t accountId = 0;  // 0 for a guest
  std::string guestName;
  std::string address;  // the peer address the login came from
  std::chrono::steady_clock::time_point expires;
};

class LoginTickets {
 public:
  explicit LoginTickets(std::chrono::seconds lifetime) : lifetime_(lifetime) {}
  // A new ticket; an account's earlier tickets stay valid until they expire
  // (the same player may run the hall on two machines).
  LoginTicket Issue(int32_t accountId, const std::string& guestName, const std::string& address);
  std::optional<LoginTicket> Check(std::string_view key, int32_t word, int32_t accountId, const std::string& address);
  bool HasLiveLogin(int32_t accountId, const std::string& address);

 private:
  void Expire();
  std::mutex lock_;
  std::chrono::seconds lifetime_;
  std::map<std::string, LoginTicket, std::less<>> byKey_;
};

// Players per room, written by the game loop, read by the lobby loops.
class RoomCounts {
 public:
  explicit RoomCounts(size_t rooms) : counts_(rooms, 0) {}
  void Set(size_t room, int32_t count);
  std::vector<int32_t> Snapshot();

 private:
  std::mutex lock_;
  std::vector<int32_t> counts_;
};

struct Counters {
  std::atomic<uint64_t> badToken{0};
  std::atomic<uint64_t> tooShort{0};
  std::atomic<uint64_t> notAllowed{0};  // out of turn, not logged in, no table
  std::atomic<uint64_t> relayed{0};
  uint64_t Refused() const { return badToken + tooShort + notAllowed; }
};

// Random text and numbers for tickets.
std::string RandomKey(size_t length);
int32_t RandomWord();

}  // namespace zanvo::server
