#pragma once
// The state the nodes of a cluster share through Redis: login tickets as
// keys with expiry, the room counts of every game node, the presence of chat
// users (which node holds them, renewed while they stay) and the routing of
// chat records to the node of their recipient over pub/sub.
#include <hiredis/hiredis.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "zanvo/server/chat_bus.h"
#include "zanvo/server/shared_state.h"

namespace zanvo::server {

struct RedisUrl {
  std::string host;
  int port = 6379;
  std::string password;
};
// redis://[:password@]host[:port][/db]; false with a message (which never
// holds the password) otherwise.
bool ParseRedisUrl(const std::string& url, RedisUrl& out, std::string& error);

struct FreeReply {
  void operator()(redisReply* r) const { freeReplyObject(r); }
};
using RedisReply = std::unique_ptr<redisReply, FreeReply>;

// One connection with its own lock. Commands go as argument lists, never as
// formatted text. A broken connection is opened again for the next command.
class RedisLink {
 public:
  explicit RedisLink(RedisUrl url) : url_(std::move(url)) {}
  ~RedisLink();
  bool Connect(std::string& error);
  // The reply, or null when the server cannot be reached.
  RedisReply Command(const std::vector<std::string>& args);
  // Several commands in one round trip; one reply (or null) per command.
  std::vector<RedisReply> Pipeline(const std::vector<std::vector<std::string>>& commands);

 private:
  bool ConnectLocked(std::string& error);
  std::mutex lock_;
  RedisUrl url_;
  redisContext* ctx_ = nullptr;
};

// Hands `envelope` to every chat node of the hall named `prefix`; any node
// may send, chat node or not.
void PublishToChatNodes(RedisLink& link, const std::string& prefix, const BusEnvelope& envelope);

class RedisTickets : public LoginTickets {
 public:
  RedisTickets(RedisLink& link, std::string prefix, std::chrono::seconds lifetime)
      : link_(link), prefix_(std::move(prefix)), lifetime_(lifetime) {}
  LoginTicket Issue(int32_t accountId, const std::string& guestName, const std::string& address) override;
  std::optional<LoginTicket> Check(std::string_view key, int32_t word, int32_t accountId,
                                   const std::string& address) override;
  bool Proves(std::string_view key, int32_t accountId) override;

 private:
  std::string TicketKey(std::string_view key) const { return prefix_ + ":t:" + std::string(key); }
  RedisLink& link_;
  std::string prefix_;
  std::chrono::seconds lifetime_;
};

// This node's counts are kept here and published every second with an
// expiry; the other nodes' counts are read back at the same time, so that
// neither Set nor Snapshot waits for Redis. A node that dies drops out of
// the sums when its key expires.
class RedisRoomCounts : public RoomCounts {
 public:
  static constexpr std::chrono::seconds kExpiry{5};
  // `publish`: this node serves rooms (a lobby-only node only reads).
  RedisRoomCounts(RedisLink& link, std::string prefix, std::string node, size_t rooms, bool publish);
  ~RedisRoomCounts() override;
  void Set(size_t room, int32_t count) override;
  std::vector<int32_t> Snapshot() override;
  // Publishes and reads at once (the thread does it every second).
  void Refresh();

 private:
  void Run();
  RedisLink& link_;
  std::string prefix_, node_;
  bool publish_;
  std::mutex lock_;
  std::vector<int32_t> own_, others_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

// Presence with expiry and routing between chat nodes. Presence keys say
// which node holds a user; this node renews its users' keys every third of
// the expiry, so a node that dies loses its users within one expiry.
class RedisChatBus : public ChatBus {
 public:
  RedisChatBus(RedisUrl url, RedisLink& link, std::string prefix, std::string node, std::chrono::seconds expiry);
  ~RedisChatBus() override;
  // Connects the subscription and starts the threads; false with a message.
  bool Start(std::string& error);
  void Stop();

  void SetOnline(int32_t accountId) override;
  void SetOffline(int32_t accountId) override;
  std::vector<std::string> Where(const std::vector<int32_t>& accounts) override;
  const std::string& node() const override { return node_; }
  bool Send(const std::string& node, const BusEnvelope& envelope) override;
  void Broadcast(const BusEnvelope& envelope) override;
  void SetReceiver(std::function<void(BusEnvelope)> receiver) override;

 private:
  std::string PresenceKey(int32_t accountId) const { return prefix_ + ":on:" + std::to_string(accountId); }
  std::string Channel(const std::string& node) const { return prefix_ + ":chat:" + node; }
  void Renew();
  void Listen();
  // A new connection subscribed to this node's channel and the broadcast one.
  redisContext* Subscribe(std::string& error);
  RedisUrl url_;
  RedisLink& link_;
  std::string prefix_, node_;
  std::chrono::seconds expiry_;
  std::mutex lock_;
  std::unordered_set<int32_t> local_;  // accounts online here, renewed
  std::function<void(BusEnvelope)> receiver_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::atomic<redisContext*> sub_{nullptr};
  std::thread renewer_, listener_;
};

}  // namespace zanvo::server
