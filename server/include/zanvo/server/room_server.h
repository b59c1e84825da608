#pragma once
// The login and game-server protocol: accounts, game selection, rooms of 80
// tables, seats, ready, game start, relaying within a table, results, chat
// and the tournament rounds.
#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "zanvo/core/seat_hold_records.h"
#include "zanvo/server/account_store.h"
#include "zanvo/server/config.h"
#include "zanvo/server/lobby_service.h"
#include "zanvo/server/net.h"
#include "zanvo/server/shared_state.h"

namespace zanvo::server {

// A connection that has not logged in (or entered the server) by then is
// closed; one that did, once it has been in no room for cfg.roomless.
constexpr std::chrono::seconds kLoginDeadline{15};

// How often the players of a room hear each other's round trips.
constexpr std::chrono::seconds kLagPeriod{5};

// The server clock as hour, minute, second of the local day.
struct TimeOfDay {
  int hour = 0, minute = 0, second = 0;
  int yearDay = 0;  // tells one day's tournament from the next
};
TimeOfDay LocalTimeOfDay();

class RoomServer : public Handler {
 public:
  RoomServer(const ServerConfig& cfg, AccountStore& store, LoginTickets& tickets, RoomCounts& counts,
             Counters& counters, Outbox& out, Deferrer& deferrer);
  ~RoomServer() override;

  void OnConnect(ConnId id, const std::string& address) override;
  void OnReceive(ConnId id, const uint8_t* data, size_t length) override;
  void OnDisconnect(ConnId id) override;
  void OnTick(Clock::time_point now) override;

  // Loop thread: the account's stored nickname, avatar or country changed;
  // its players take them and every room that shows one of them hears it
  // joined again (the hall refreshes a player it already lists).
  void ProfileChanged(int32_t accountId);
  void SetProfileListener(ProfileListener listener) { profileListener_ = std::move(listener); }

  // Tests drive the tournament clock with these.
  void SetClock(std::function<TimeOfDay()> clock) { clock_ = std::move(clock); }
  void SetRoundPause(std::chrono::milliseconds pause) { roundPause_ = pause; }

  // Introspection for tests.
  int RoomPopulation(int room) const;
  int SeatHolder(int room, int table, int seat) const;
  bool TableInPlay(int room, int table) const;

 private:
  struct Player;
  struct Game;
  struct Table;
  struct Room;

  Player* Find(ConnId id);
  Player* FindUser(int32_t userId);
  void Refuse(Player& p, uint32_t refusedId);
  void Notice(Player& p, const std::string& text);
  // Stamps and sends; a table record is counted (and kept, see KeepsTable)
  // first, and waits in the log while the player is away.
  void SendTo(Player& p, void* rec, size_t length, int32_t userId);
  // Stamps and sends, nothing else: for records sent again.
  void Transmit(Player& p, void* rec, size_t length, int32_t userId);
  template <typename T>
  void SendRecord(Player& p, T& rec, uint32_t id, int32_t userId) {
    rec.h.id = id;
    rec.h.size = sizeof(T);
    SendTo(p, &rec, sizeof(T), userId);
  }
  void Drop(ConnId id, const char* why, uint32_t recordId, std::atomic<uint64_t>& counter);

  void OnLogin(Player& p, const RoomLogin& rec);
  void OnCreateAccount(Player& p, const RoomCreateAccount& rec);
  void OnEnterServer(Player& p, const RoomEnterServer& rec);
  void OnAction(Player& p, const RoomAction& rec);
  void OnLeaveTable(Player& p, const uint8_t* data, size_t length);
  void OnResult(Player& p, const RoomGameResult& rec);
  void ApplyResult(Room& room, int table, const std::vector<uint8_t>& outcomes, float factor);
  // Held claims on a chess clock that the server's clock now bears out go to
  // the table, and a report that waited for one is applied.
  void JudgeClocks(Clock::time_point now);
  // Back on the loop once the result is stored (`after` null: it could not be).
  void FinishResult(Room& room, int table, const Game& g, const std::vector<uint8_t>& outcomes,
                    const std::vector<float>& changes, float factor, const std::vector<GameStats>* after);
  void Forfeit(Room& room, int table, Player& leaver);
  void SendLeaveNotice(Room& room, int table, const Player& leaver, int32_t mode);
  void OnChat(Player& p, const RoomChat& rec);
  void RelayAtTable(Player& p, const uint8_t* data, size_t length);
  // Judges (where the game has a referee) and sends a table record within
  // the sender's budget.
  void DeliverAtTable(Player& p, const uint8_t* data, size_t length);
  void CloseOverBudget(Player& p);
  void ForgetSlowed(Player& p);
  // Sends what waits for a player (his slowed records to his table, what his
  // resumed hall lacks) as far as his budget and his link allow.
  void PumpSlowed(Player& p);
  void PumpResend(Player& p);
  void PumpAll();

  void EnterRoom(Player& p, int room);
  void LeaveRoom(Player& p, int32_t code);
  // A dropped player's seat in a running game waits for his account.
  bool PlaysRunningGame(const Player& p) const;
  // His table records are kept for sending again (an account's running game
  // on a server that holds seats), within TableLog's bounds.
  bool KeepsTable(const Player& p) const;
  bool Holdable(const Player& p) const;
  void Hold(Player& p);
  void Resume(Player& fresh, const uint8_t* data, size_t length);
  // Why a held player's resume cannot give both ends what they lack (null:
  // it can); `ask` is null for a request without counts.
  const char* ResumeFault(const Player& held, const RoomResume* ask) const;
  void GiveUpHold(Player& held);
  void SendSeatHold(Room& room, const Player& p, int32_t secondsLeft);
  void EndHolds(Clock::time_point now);
  void Sit(Player& p, int table, int seat);
  void Stand(Player& p, bool echo);
  void StopWatching(Player& p);
  void Ready(Player& p, int table);
  void StartGame(Room& room, int table);
  void EndGame(Room& room, int table);
  void SendSnapshot(Player& p);
  void BroadcastRoom(Room& room, const void* rec, size_t length, int32_t userId, ConnId except = 0);
  void SendToTable(Room& room, int table, const void* rec, size_t length, int32_t userId, ConnId except);
  void EchoAction(Room& room, int32_t code, int32_t actor, int32_t arg, uint8_t seat);
  PLAYERINFO InfoOf(const Player& p) const;
  int AtTable(const Player& p) const;  // the table seated at or watched, -1 none
  void PublishCount(int room);
  void SendLag(Room& room);

  void TournamentTick();
  void PairRound(Room& room);
  void StartRound(Room& room);

  const ServerConfig& cfg_;
  AccountStore& store_;
  LoginTickets& tickets_;
  RoomCounts& counts_;
  Counters& counters_;
  Outbox& out_;
  Deferrer& deferrer_;
  std::function<TimeOfDay()> clock_;
  AddressQuota newAccounts_;
  AddressQuota guests_;
  ProfileListener profileListener_;
  std::chrono::milliseconds roundPause_{60000};
  Clock::time_point lastLag_{};
  Clock::time_point nextRenewal_{};
  std::unordered_map<ConnId, std::unique_ptr<Player>> players_;
  std::unordered_map<int32_t, ConnId> byUser_;
  std::set<ConnId> pumping_;  // players with records waiting to go out
  std::vector<std::unique_ptr<Room>> rooms_;
  int32_t NextUserId();
  int32_t nextUserId_ = 1;
  int32_t nextGuest_ = 1;
  std::mt19937 rng_;
};

}  // namespace zanvo::server
