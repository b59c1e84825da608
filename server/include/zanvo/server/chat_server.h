#pragma once
// The chat/friends protocol: chat login, friend lists with presence,
// private messages, friend requests and friend list changes.
#include <string>
#include <unordered_map>

#include "zanvo/core/block_records.h"
#include "zanvo/core/chat_records.h"
#include "zanvo/server/account_store.h"
#include "zanvo/server/chat_bus.h"
#include "zanvo/server/net.h"
#include "zanvo/server/shared_state.h"

namespace zanvo::server {

// A chat connection that has not logged in by then is closed.
constexpr std::chrono::seconds kChatLoginDeadline{15};

class ChatServer : public Handler {
 public:
  ChatServer(AccountStore& store, LoginTickets& tickets, Counters& counters, Outbox& out);
  void OnConnect(ConnId id, const std::string& address) override;
  void OnReceive(ConnId id, const uint8_t* data, size_t length) override;
  void OnDisconnect(ConnId id) override;
  void OnTick(Clock::time_point now) override;

  // Joins this server to the other chat nodes of a cluster: presence goes
  // to the bus, records for users on other nodes are routed there, and the
  // friends of this node's users are watched for going online and offline
  // elsewhere. Call before the loop starts.
  void SetBus(ChatBus* bus) { bus_ = bus; }
  // An envelope another node sent here; on the loop thread.
  void OnBus(const BusEnvelope& e);

  // On this node or, with a bus, on any node.
  bool Online(int32_t accountId);
  // How often the friends on other nodes are looked up.
  static constexpr std::chrono::seconds kPresencePoll{1};
  // Loop thread: the account's nickname, avatar or country changed; every
  // online player whose list holds it gets the entry again (a friend the
  // hall already has is refreshed in place).
  void ProfileChanged(int32_t accountId);

 private:
  struct Session {
    std::string address;
    TokenChain chain;
    int32_t accountId = 0;  // 0 until logged in
    int32_t sessionId = -1;
    Clock::time_point connectedAt;
    bool closing = false;
    std::vector<int32_t> friends;  // his list, for the friends on other nodes
    std::string ticketKey;         // the login's ticket that proved him, renewed while he is on
  };
  template <typename T>
  void Send(ConnId to, T& rec, uint32_t id) {
    rec.h.id = id;
    rec.h.size = sizeof(T);
    SendBytes(to, &rec, sizeof(T));
  }
  void SendBytes(ConnId to, void* rec, size_t length);
  void Drop(ConnId id, const char* why, uint32_t recordId, std::atomic<uint64_t>& counter);
  void Login(ConnId id, Session& s, const ChatLogin& rec);
  void Logout(ConnId id, Session& s, bool tellFriends);
  void Message(Session& s, const ChatMessage& rec);
  void FriendSet(ConnId id, Session& s, const ChatFriendSet& rec);
  void FriendRequest(Session& s, const ChatFriendRequest& rec);
  NetFriendInfo InfoOf(const Account& a, bool online);
  // Hands a record to the node holding `to`; false when he is nowhere.
  bool Route(int32_t to, const void* rec, size_t length);
  // Tells this node's users of their friends on other nodes that came or went.
  void PollPresence();
  void BlockSet(ConnId id, Session& s, const ChatBlockSet& rec);
  // A presence record for `to`, here or on his node.
  template <typename T>
  void TellPresence(int32_t to, T& rec, uint32_t recordId) {
    auto o = online_.find(to);
    if (o != online_.end()) return Send(o->second, rec, recordId);
    rec.h.id = recordId;
    rec.h.size = sizeof(T);
    Route(to, &rec, sizeof rec);
  }
  void SendBlockList(ConnId id, int32_t account);

  AccountStore& store_;
  LoginTickets& tickets_;
  Counters& counters_;
  Outbox& out_;
  std::unordered_map<ConnId, Session> sessions_;
  std::unordered_map<int32_t, ConnId> online_;  // account -> its live connection
  int32_t nextSession_ = 1;
  ChatBus* bus_ = nullptr;
  std::unordered_map<int32_t, bool> remote_;  // friends on other nodes: online when last looked
  Clock::time_point nextPoll_{};
  Clock::time_point nextRenewal_{};
};

}  // namespace zanvo::server
