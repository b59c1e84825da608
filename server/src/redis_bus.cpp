/*
 * Keeps the cluster's shared state in Redis through hiredis. It parses the bus URL and wraps one
 * locked connection that sends commands as argument lists, batched per round trip. Login tickets,
 * room counts and chat presence and routing are built on that connection. RedisRoomCounts
 * refreshes its sums on its own thread every second. RedisChatBus adds a second, subscribed
 * connection read by a listener thread, and a renewer thread for presence keys; chat records
 * travel as BusEnvelope strings over channels named from the prefix and node.
 */
#include "redis_bus.h"

#include <sys/socket.h>

#include <charconv>
#include <cstring>

#include "zanvo/server/log.h"

namespace zanvo::server {

namespace {

// The largest record a chat node ever routes (the largest record at all).
constexpr size_t kMaxRouted = 65532;

// A null reply, a nil, an integer or an array all give an empty string, so callers cannot tell a
// missing key from an empty value.
std::string Str(const redisReply* r) {
  return r && (r->type == REDIS_REPLY_STRING || r->type == REDIS_REPLY_STATUS) ? std::string(r->str, r->len)
                                                                                : std::string();
}

// Accepts only a string that is wholly a base-10 integer: "80" passes, while "80x", " 80" and ""
// fail.
bool ToInt(const std::string& s, long long& out) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() && !s.empty();
}

// Splits milliseconds into seconds and microseconds, so 1500 gives {1, 500000}.
timeval Timeout(int ms) { return timeval{ms / 1000, (ms % 1000) * 1000}; }

// Connects within two seconds, then gives later reads and writes a five-second limit; the context
// is freed on both failure paths, so the caller owns only a non-null result.
redisContext* Open(const RedisUrl& url, std::string& error) {
  redisContext* c = redisConnectWithTimeout(url.host.c_str(), url.port, Timeout(2000));
  if (!c || c->err) {
    error = "cannot connect to Redis at " + url.host + ":" + std::to_string(url.port) + ": " +
            (c ? c->errstr : "out of memory");
    if (c) redisFree(c);
    return nullptr;
  }
  redisSetTimeout(c, Timeout(5000));
  if (!url.password.empty()) {
    // The password goes as a counted argument, never formatted into command text, and the error
    // message leaves it out.
    const char* argv[] = {"AUTH", url.password.c_str()};
    size_t len[] = {4, url.password.size()};
    RedisReply r(static_cast<redisReply*>(redisCommandArgv(c, 2, argv, len)));
    if (!r || r->type == REDIS_REPLY_ERROR) {
      error = "Redis refused the password";
      redisFree(c);
      return nullptr;
    }
  }
  return c;
}

// Appends v's four bytes in this host's byte order, which Decode reads back with memcpy.
void Put32(std::string& out, uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); }

}  // namespace

// The layout is kind, account id, then the record bytes, so a 10-byte record becomes an 18-byte
// string.
std::string BusEnvelope::Encode() const {
  std::string out;
  Put32(out, kind);
  Put32(out, static_cast<uint32_t>(accountId));
  out.append(reinterpret_cast<const char*>(record.data()), record.size());
  return out;
}

bool BusEnvelope::Decode(const std::string& data, BusEnvelope& out) {
  // At least the 8-byte head, and at most kMaxRouted record bytes after it: 65540 bytes in all.
  if (data.size() < 8 || data.size() - 8 > kMaxRouted) return false;
  std::memcpy(&out.kind, data.data(), 4);
  std::memcpy(&out.accountId, data.data() + 4, 4);
  // When false is returned, out may already hold the head's fields.
  if (out.kind != kRecord && out.kind != kClose && out.kind != kProfile) return false;
  if (out.accountId <= 0) return false;
  // Only kRecord carries a record; a close or profile envelope must be exactly the head.
  if (out.kind != kRecord && data.size() != 8) return false;
  out.record.assign(data.begin() + 8, data.end());
  return true;
}

bool ParseRedisUrl(const std::string& url, RedisUrl& out, std::string& error) {
  const std::string scheme = "redis://";
  if (url.rfind(scheme, 0) != 0) {
    error = "the bus must be a redis:// URL";
    return false;
  }
  std::string rest = url.substr(scheme.size());
  size_t slash = rest.find('/');
  // Everything from the first slash on, such as a database number, is cut off and ignored.
  if (slash != std::string::npos) rest.resize(slash);
  RedisUrl u;
  // The last '@' separates the credentials, so the password may itself contain '@'.
  size_t at = rest.rfind('@');
  if (at != std::string::npos) {
    std::string auth = rest.substr(0, at);
    size_t colon = auth.find(':');
    u.password = colon == std::string::npos ? auth : auth.substr(colon + 1);
    rest = rest.substr(at + 1);
  }
  // Without ':', the whole rest is the host and the port stays 6379.
  size_t colon = rest.rfind(':');
  u.host = rest.substr(0, colon);
  if (colon != std::string::npos) {
    long long port = 0;
    if (!ToInt(rest.substr(colon + 1), port) || port < 1 || port > 65535) {
      error = "the bus URL has no valid port";
      return false;
    }
    u.port = static_cast<int>(port);
  }
  if (u.host.empty()) {
    error = "the bus URL has no host";
    return false;
  }
  out = std::move(u);
  return true;
}

RedisLink::~RedisLink() {
  if (ctx_) redisFree(ctx_);
}

bool RedisLink::Connect(std::string& error) {
  std::lock_guard<std::mutex> g(lock_);
  return ConnectLocked(error);
}

bool RedisLink::ConnectLocked(std::string& error) {
  // On failure ctx_ stays null, so the next Pipeline tries again.
  if (ctx_) redisFree(ctx_);
  ctx_ = Open(url_, error);
  return ctx_ != nullptr;
}

std::vector<RedisReply> RedisLink::Pipeline(const std::vector<std::vector<std::string>>& commands) {
  // There is one slot per command, null until its reply is read, so callers may index by command
  // without checking the size.
  std::vector<RedisReply> replies(commands.size());
  std::lock_guard<std::mutex> g(lock_);
  // A connection that broke earlier (Redis restarted) is opened again. One
  // that breaks during these commands is not: whether they ran is unknown,
  // and a message must not go twice; the callers take the missing replies
  // as a failure.
  if (!ctx_ || ctx_->err) {
    std::string error;
    if (!ConnectLocked(error)) {
      LogLine("bus: %s", error.c_str());
      return replies;
    }
  }
  // Every command is queued before any reply is read, so the batch costs one round trip; argv
  // points into `commands`, which outlives both loops.
  for (const auto& args : commands) {
    std::vector<const char*> argv;
    std::vector<size_t> len;
    for (const std::string& a : args) {
      argv.push_back(a.data());
      len.push_back(a.size());
    }
    redisAppendCommandArgv(ctx_, static_cast<int>(argv.size()), argv.data(), len.data());
  }
  for (size_t i = 0; i < commands.size(); ++i) {
    void* r = nullptr;
    if (redisGetReply(ctx_, &r) != REDIS_OK) {
      LogLine("bus: the connection to Redis broke");
      // Replies already read are dropped too, so a broken batch returns all nulls.
      for (auto& reply : replies) reply.reset();
      break;
    }
    replies[i].reset(static_cast<redisReply*>(r));
  }
  return replies;
}

// Pipeline returns as many slots as commands, so [0] exists even when Redis is unreachable.
RedisReply RedisLink::Command(const std::vector<std::string>& args) { return std::move(Pipeline({args})[0]); }

// ---- tickets -------------------------------------------------------------

LoginTicket RedisTickets::Issue(int32_t accountId, const std::string& guestName, const std::string& address) {
  // The ticket hash and the address's list of ticket keys both expire after the lifetime; LLEN
  // comes last, so its reply in slot 4 counts this ticket too.
  LoginTicket t = NewTicket(accountId, guestName, address, Clock::now() + lifetime_);
  const std::string secs = std::to_string(lifetime_.count());
  const std::string byAddress = prefix_ + ":ta:" + address;
  std::vector<std::vector<std::string>> cmds = {
      {"HSET", TicketKey(t.key), "word", std::to_string(t.word), "account", std::to_string(accountId), "guest",
       guestName, "address", address},
      {"EXPIRE", TicketKey(t.key), secs},
      {"RPUSH", byAddress, t.key},
      {"EXPIRE", byAddress, secs},
      {"LLEN", byAddress},
  };
  auto replies = link_.Pipeline(cmds);
  // One address holds a bounded number: the oldest of its own go.
  long long held = replies[4] && replies[4]->type == REDIS_REPLY_INTEGER ? replies[4]->integer : 0;
  // Trims from the front, where the oldest keys are: with a limit of 3 and 5 held, two keys are
  // popped and their hashes deleted. A failed pipeline leaves held at 0, and nothing is trimmed.
  for (long long i = static_cast<long long>(kTicketsPerAddress); i < held; ++i) {
    RedisReply old = link_.Command({"LPOP", byAddress});
    std::string k = Str(old.get());
    if (!k.empty()) link_.Command({"DEL", TicketKey(k)});
  }
  return t;
}

std::optional<LoginTicket> RedisTickets::Check(std::string_view key, int32_t word, int32_t accountId,
                                               const std::string& address) {
  if (key.empty()) return std::nullopt;
  // HMGET answers with the four fields in the asked order; an unknown or expired key gives four
  // nils.
  RedisReply r = link_.Command({"HMGET", TicketKey(key), "word", "account", "guest", "address"});
  if (!r || r->type != REDIS_REPLY_ARRAY || r->elements != 4) return std::nullopt;
  long long w = 0, a = 0;
  // Nils read as empty strings, which ToInt refuses, so a missing ticket fails here.
  if (!ToInt(Str(r->element[0]), w) || !ToInt(Str(r->element[1]), a)) return std::nullopt;
  // The word, the account and the connecting address must all match what Issue stored.
  if (w != word || a != accountId || Str(r->element[3]) != address) return std::nullopt;
  LoginTicket t;
  t.key = std::string(key);
  t.word = word;
  t.accountId = accountId;
  t.guestName = Str(r->element[2]);
  t.address = address;
  // Each successful check restarts the lifetime, both in Redis and in the returned expiry.
  t.expires = Clock::now() + lifetime_;
  const std::string secs = std::to_string(lifetime_.count());
  link_.Command({"EXPIRE", TicketKey(key), secs});
  return t;
}

bool RedisTickets::Proves(std::string_view key, int32_t accountId) {
  if (key.empty() || accountId <= 0) return false;
  // Only the stored account is compared; no word or address is asked for here.
  RedisReply r = link_.Command({"HGET", TicketKey(key), "account"});
  long long a = 0;
  if (!ToInt(Str(r.get()), a) || a != accountId) return false;
  // Renews as Check does; RoomServer::OnTick calls Proves each renewal period for its account
  // holders, keeping their tickets alive while they stay.
  link_.Command({"EXPIRE", TicketKey(key), std::to_string(lifetime_.count())});
  return true;
}

// ---- room counts ---------------------------------------------------------

RedisRoomCounts::RedisRoomCounts(RedisLink& link, std::string prefix, std::string node, size_t rooms, bool publish)
    : link_(link), prefix_(std::move(prefix)), node_(std::move(node)), publish_(publish), own_(rooms, 0),
      others_(rooms, 0) {
  // Started last, after own_ and others_ are sized, because Run reads them at once.
  thread_ = std::thread([this] { Run(); });
}

RedisRoomCounts::~RedisRoomCounts() {
  {
    std::lock_guard<std::mutex> g(lock_);
    // Set under the lock so that Run's wait predicate cannot miss it before notify_all.
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void RedisRoomCounts::Set(size_t room, int32_t count) {
  std::lock_guard<std::mutex> g(lock_);
  // Rooms past the count given at construction are ignored.
  if (room < own_.size()) own_[room] = count;
}

std::vector<int32_t> RedisRoomCounts::Snapshot() {
  std::lock_guard<std::mutex> g(lock_);
  // Reads only memory, since the Redis work happens in Refresh, so this never waits on the
  // network.
  std::vector<int32_t> sum = own_;
  for (size_t i = 0; i < sum.size(); ++i) sum[i] += others_[i];
  return sum;
}

void RedisRoomCounts::Refresh() {
  std::string mine;
  size_t rooms = 0;
  {
    std::lock_guard<std::mutex> g(lock_);
    rooms = own_.size();
    // Serializes this node's counts as comma-separated text, for example {3,0,12} as "3,0,12"; the
    // lock is released before any Redis call.
    for (size_t i = 0; i < own_.size(); ++i) mine += (i ? "," : "") + std::to_string(own_[i]);
  }
  const std::string nodes = prefix_ + ":counts";
  // A publishing node writes its text with a kExpiry lifetime and adds its name to the set of
  // nodes.
  if (publish_)
    link_.Pipeline({{"SET", nodes + ":" + node_, mine, "EX", std::to_string(kExpiry.count())}, {"SADD", nodes, node_}});
  RedisReply members = link_.Command({"SMEMBERS", nodes});
  std::vector<std::string> names;
  if (members && members->type == REDIS_REPLY_ARRAY)
    for (size_t i = 0; i < members->elements; ++i) {
      std::string n = Str(members->element[i]);
      if (!n.empty() && n != node_) names.push_back(n);
    }
  // Built fresh on every pass: if Redis cannot be reached, the other nodes' counts fall to zero
  // rather than staying stale.
  std::vector<int32_t> others(rooms, 0);
  if (!names.empty()) {
    std::vector<std::string> args = {"MGET"};
    for (const std::string& n : names) args.push_back(nodes + ":" + n);
    // MGET answers in the order of its keys, so element k belongs to names[k].
    RedisReply r = link_.Command(args);
    for (size_t k = 0; r && r->type == REDIS_REPLY_ARRAY && k < r->elements; ++k) {
      if (r->element[k]->type == REDIS_REPLY_NIL) {
        link_.Command({"SREM", nodes, names[k]});  // its node is gone
        continue;
      }
      // Another node's text: numbers only, as many as we have rooms, each
      // within what a room can hold.
      std::string text = Str(r->element[k]);
      size_t room = 0, start = 0;
      // Reads at most one value per room and ignores extra ones. A bad or out-of-range part adds
      // nothing but still takes its room's place, so "4,x,7" adds 4 to room 0 and 7 to room 2.
      while (room < rooms && start <= text.size()) {
        size_t comma = text.find(',', start);
        std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        long long v = 0;
        if (ToInt(part, v) && v >= 0 && v <= 100000) others[room] += static_cast<int32_t>(v);
        ++room;
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
    }
  }
  std::lock_guard<std::mutex> g(lock_);
  // Replaces the whole vector under the lock, so Snapshot sees either the old sums or the new
  // ones.
  others_ = std::move(others);
}

void RedisRoomCounts::Run() {
  std::unique_lock<std::mutex> g(lock_);
  while (!stop_) {
    // Refresh runs unlocked so that Set and Snapshot are not held up by Redis; the first refresh
    // runs at once.
    g.unlock();
    Refresh();
    g.lock();
    wake_.wait_for(g, std::chrono::seconds(1), [this] { return stop_; });
  }
}

// ---- presence and routing -------------------------------------------------

RedisChatBus::RedisChatBus(RedisUrl url, RedisLink& link, std::string prefix, std::string node,
                           std::chrono::seconds expiry)
    : url_(std::move(url)), link_(link), prefix_(std::move(prefix)), node_(std::move(node)), expiry_(expiry) {}

RedisChatBus::~RedisChatBus() { Stop(); }

redisContext* RedisChatBus::Subscribe(std::string& error) {
  redisContext* c = Open(url_, error);
  // A separate connection is needed because a subscribed Redis connection takes only subscription
  // commands.
  if (!c) return nullptr;
  std::string mine = Channel(node_), all = prefix_ + ":chat-all";
  const char* argv[] = {"SUBSCRIBE", mine.c_str(), all.c_str()};
  size_t len[] = {9, mine.size(), all.size()};
  // The broadcast channel is subscribed too, so this node also hears its own Broadcast.
  redisAppendCommandArgv(c, 3, argv, len);
  // Both confirmations arrive before any message: subscribed from here on.
  for (int i = 0; i < 2; ++i) {
    void* r = nullptr;
    if (redisGetReply(c, &r) != REDIS_OK) {
      error = "cannot subscribe to the chat channels";
      redisFree(c);
      return nullptr;
    }
    freeReplyObject(r);
  }
  redisSetTimeout(c, Timeout(0));  // the listener blocks until a message or Stop
  return c;
}

bool RedisChatBus::Start(std::string& error) {
  redisContext* c = Subscribe(error);
  if (!c) return false;
  // sub_ is set before the threads start, because Listen reads it at once.
  sub_ = c;
  renewer_ = std::thread([this] { Renew(); });
  listener_ = std::thread([this] { Listen(); });
  return true;
}

void RedisChatBus::Stop() {
  {
    std::lock_guard<std::mutex> g(lock_);
    // A second call, such as the destructor's after an explicit Stop, returns here.
    if (stop_) return;
    stop_ = true;
  }
  wake_.notify_all();
  // Wakes the listener out of its blocking read.
  if (redisContext* c = sub_.load()) shutdown(c->fd, SHUT_RDWR);
  // The listener is joined before sub_ is freed, so it never reads a freed context.
  if (listener_.joinable()) listener_.join();
  if (renewer_.joinable()) renewer_.join();
  if (redisContext* c = sub_.exchange(nullptr)) redisFree(c);
  // A clean stop takes this node's users offline at once.
  std::vector<int32_t> local;
  {
    std::lock_guard<std::mutex> g(lock_);
    // Copied under the lock because SetOffline erases from local_ as it goes.
    local.assign(local_.begin(), local_.end());
  }
  for (int32_t a : local) SetOffline(a);
}

void RedisChatBus::SetOnline(int32_t accountId) {
  {
    std::lock_guard<std::mutex> g(lock_);
    // Added before the key is written, so the renewer keeps the key alive from then on.
    local_.insert(accountId);
  }
  link_.Command({"SET", PresenceKey(accountId), node_, "EX", std::to_string(expiry_.count())});
}

void RedisChatBus::SetOffline(int32_t accountId) {
  {
    std::lock_guard<std::mutex> g(lock_);
    local_.erase(accountId);
  }
  // Only this node's own mark goes: the user may be on another node by now.
  static const char* kDeleteIfMine =
      "if redis.call('GET', KEYS[1]) == ARGV[1] then return redis.call('DEL', KEYS[1]) else return 0 end";
  // The script runs atomically in Redis, so no other node's SET can land between its GET and DEL.
  link_.Command({"EVAL", kDeleteIfMine, "1", PresenceKey(accountId), node_});
}

std::vector<std::string> RedisChatBus::Where(const std::vector<int32_t>& accounts) {
  std::vector<std::string> out(accounts.size());
  if (accounts.empty()) return out;
  std::vector<std::string> args = {"MGET"};
  for (int32_t a : accounts) args.push_back(PresenceKey(a));
  RedisReply r = link_.Command(args);
  if (!r || r->type != REDIS_REPLY_ARRAY) return out;
  // Slots stay in account order; an offline account gets an empty string, as does every account
  // when the reply fails.
  for (size_t i = 0; i < out.size() && i < r->elements; ++i) out[i] = Str(r->element[i]);
  return out;
}

bool RedisChatBus::Send(const std::string& node, const BusEnvelope& envelope) {
  RedisReply r = link_.Command({"PUBLISH", Channel(node), envelope.Encode()});
  // PUBLISH returns the number of subscribers reached; 0 means nothing listens on that node's
  // channel.
  return r && r->type == REDIS_REPLY_INTEGER && r->integer > 0;
}

void PublishToChatNodes(RedisLink& link, const std::string& prefix, const BusEnvelope& envelope) {
  link.Command({"PUBLISH", prefix + ":chat-all", envelope.Encode()});
}

void RedisChatBus::Broadcast(const BusEnvelope& envelope) { PublishToChatNodes(link_, prefix_, envelope); }

void RedisChatBus::SetReceiver(std::function<void(BusEnvelope)> receiver) {
  std::lock_guard<std::mutex> g(lock_);
  receiver_ = std::move(receiver);
}

void RedisChatBus::Renew() {
  // Renews every third of the expiry but never faster than every 200 ms, so 30 s gives 10 s and 0
  // s gives 200 ms.
  const auto every = std::max<std::chrono::milliseconds>(expiry_ / 3, std::chrono::milliseconds(200));
  std::unique_lock<std::mutex> g(lock_);
  // wait_for returns true only once stop_ is set; the first renewal comes one period after Start.
  while (!wake_.wait_for(g, every, [this] { return stop_; })) {
    // The accounts are copied so that the lock is free during the Redis round trip.
    std::vector<int32_t> local(local_.begin(), local_.end());
    g.unlock();
    std::vector<std::vector<std::string>> cmds;
    for (int32_t a : local) cmds.push_back({"SET", PresenceKey(a), node_, "EX", std::to_string(expiry_.count())});
    if (!cmds.empty()) link_.Pipeline(cmds);
    g.lock();
  }
}

void RedisChatBus::Listen() {
  for (;;) {
    void* raw = nullptr;
    if (redisGetReply(sub_.load(), &raw) != REDIS_OK) {
      {
        std::lock_guard<std::mutex> g(lock_);
        // A failed read after Stop is the socket shutdown, not a broken connection.
        if (stop_) return;
      }
      // Redis restarted or the network broke: subscribe again, once a
      // second, until it works or the bus stops.
      LogLine("bus: the chat subscription broke; subscribing again");
      for (;;) {
        {
          std::unique_lock<std::mutex> g(lock_);
          // Waits a second before each attempt, returning as soon as stop_ is set.
          if (wake_.wait_for(g, std::chrono::seconds(1), [this] { return stop_; })) return;
        }
        std::string error;
        redisContext* fresh = Subscribe(error);
        if (!fresh) {
          LogLine("bus: %s", error.c_str());
          continue;
        }
        // Stop sets stop_ under this lock before it reads sub_. So either Stop sees and shuts down
        // the new context, or the listener frees it here; join never waits on a live read.
        std::lock_guard<std::mutex> g(lock_);
        if (stop_) {
          redisFree(fresh);
          return;
        }
        // The broken context is freed only after the fresh one is in place.
        redisFree(sub_.exchange(fresh));
        break;
      }
      continue;
    }
    RedisReply r(static_cast<redisReply*>(raw));
    // ["message", channel, payload]
    if (!r || r->type != REDIS_REPLY_ARRAY || r->elements != 3 || Str(r->element[0]) != "message") continue;
    BusEnvelope e;
    if (!BusEnvelope::Decode(Str(r->element[2]), e)) {
      LogLine("bus: a malformed envelope dropped");
      continue;
    }
    // The receiver is copied under the lock and called outside it, so it may call SetReceiver or
    // other methods that take lock_.
    std::function<void(BusEnvelope)> receiver;
    {
      std::lock_guard<std::mutex> g(lock_);
      receiver = receiver_;
    }
    if (receiver) receiver(std::move(e));
  }
}

}  // namespace zanvo::server
