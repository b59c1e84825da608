/*
 * Serves the hall's chat connections: each connection gets a session from OnConnect, OnReceive
 * checks and dispatches its records, and OnDisconnect logs it out and forgets it. A session logs
 * in only with a live login ticket. online_ maps each account logged in on this node to its
 * connection, and every presence notice, message and friend request is decided against it and the
 * account store. With a bus, presence is also looked up on the other nodes, records for accounts
 * held elsewhere are routed there, and OnTick polls which remote friends came or went. OnTick also
 * renews the tickets of live sessions and closes connections that never log in.
 */
#include "zanvo/server/chat_server.h"

#include <algorithm>
#include <cstring>

#include "zanvo/server/log.h"

namespace zanvo::server {

namespace {

// Only the records a hall sends are served; the size each needs.
size_t MinClientSize(uint32_t id) {
  switch (id) {
    case CHAT_LOGIN: return sizeof(ChatLogin);
    case CHAT_MESSAGE: return sizeof(ChatMessage);
    case CHAT_OFFLINE: return sizeof(ChatHeader) + sizeof(int32_t);
    case CHAT_FRIEND_SET: return sizeof(ChatFriendSet);
    case CHAT_FRIEND_REQUEST: return sizeof(ChatFriendRequest);
    case CHAT_KEEPALIVE: return sizeof(ChatHeader);
    case CHAT_BLOCK_SET: return sizeof(ChatBlockSet);
    default: return 0;
  }
}

}  // namespace

ChatServer::ChatServer(AccountStore& store, LoginTickets& tickets, Counters& counters, Outbox& out)
    : store_(store), tickets_(tickets), counters_(counters), out_(out) {}

// Only counts and logs; the connection stays open and the record is ignored, so callers return
// right after.
void ChatServer::Drop(ConnId id, const char* why, uint32_t recordId, std::atomic<uint64_t>& counter) {
  ++counter;
  LogLine("chat: connection %u: record %u refused: %s", id, recordId, why);
}

// Overwrites the record's header in place with this session's id and chain stamp, clearing link
// and unused. A connection without a session gets nothing.
void ChatServer::SendBytes(ConnId to, void* rec, size_t length) {
  auto it = sessions_.find(to);
  if (it == sessions_.end()) return;
  ChatHeader h;
  std::memcpy(&h, rec, sizeof h);
  h.userId = it->second.sessionId;
  h.link = 0;
  h.unused = 0;
  StampChat(h, it->second.chain);
  std::memcpy(rec, &h, sizeof h);
  out_.Send(to, rec, length);
}

// Local sessions first; otherwise a non-empty node name from the bus means online elsewhere.
// Without a bus only this node counts.
bool ChatServer::Online(int32_t accountId) {
  if (online_.count(accountId)) return true;
  return bus_ && !bus_->Where({accountId})[0].empty();
}

// The caller decides the online flag, including whether a block hides it.
NetFriendInfo ChatServer::InfoOf(const Account& a, bool online) {
  NetFriendInfo f{};
  CopyText(f.name, a.nickname);
  f.userId = a.id;
  f.online = online ? 1 : 0;
  f.avatar = a.icon;
  f.country = a.country;
  return f;
}

// accountId stays 0 until Login; connectedAt starts the clock for the login deadline in OnTick.
void ChatServer::OnConnect(ConnId id, const std::string& address) {
  Session& s = sessions_[id];
  s.address = address;
  s.connectedAt = Clock::now();
}

// Proves renews a ticket, so each logged-in session keeps its ticket alive once per kRenewal and
// the hall can reconnect with it later.
void ChatServer::OnTick(Clock::time_point now) {
  if (now >= nextRenewal_) {
    nextRenewal_ = now + LoginTickets::kRenewal;
    for (auto& [id, s] : sessions_)
      if (s.accountId > 0 && !s.closing && !s.ticketKey.empty()) tickets_.Proves(s.ticketKey, s.accountId);
  }
  if (bus_ && now >= nextPoll_) {
    nextPoll_ = now + kPresencePoll;
    PollPresence();
  }
  // Each late connection is closed once: closing keeps later ticks and a late login from acting on
  // it.
  for (auto& [id, s] : sessions_)
    if (s.accountId == 0 && !s.closing && now - s.connectedAt > kChatLoginDeadline) {
      s.closing = true;
      LogLine("chat: connection %u did not log in in time; closed", id);
      out_.Close(id);
    }
}

// Logout removes the account from online_ only when it still maps to this connection, so a
// connection replaced by a newer login cannot take that login offline.
void ChatServer::OnDisconnect(ConnId id) {
  auto it = sessions_.find(id);
  if (it == sessions_.end()) return;
  Logout(id, it->second, true);
  sessions_.erase(it);
}

// Checks run in this order: header length, token, an id a hall sends, the id's least length; only
// then is login allowed, and every other record needs a logged-in session.
void ChatServer::OnReceive(ConnId id, const uint8_t* data, size_t length) {
  auto it = sessions_.find(id);
  if (it == sessions_.end()) return;
  Session& s = it->second;
  ChatHeader h;
  if (length < sizeof h) return Drop(id, "shorter than a header", 0, counters_.tooShort);
  std::memcpy(&h, data, sizeof h);
  if (!ChatTokenLooksValid(h)) return Drop(id, "bad token", h.id, counters_.badToken);
  size_t need = MinClientSize(h.id);
  if (need == 0) return Drop(id, "not a record a hall sends", h.id, counters_.notAllowed);
  if (length < need) return Drop(id, "too short for its id", h.id, counters_.tooShort);
  if (h.id == CHAT_LOGIN) {
    ChatLogin rec;
    std::memcpy(&rec, data, sizeof rec);
    return Login(id, s, rec);
  }
  if (s.accountId == 0) return Drop(id, "not logged in", h.id, counters_.notAllowed);
  switch (h.id) {
    case CHAT_MESSAGE: {
      ChatMessage rec;
      std::memcpy(&rec, data, sizeof rec);
      return Message(s, rec);
    }
    // Logs out but keeps the connection; its accountId is 0 again, so later records are refused
    // until a new login.
    case CHAT_OFFLINE:
      return Logout(id, s, true);
    case CHAT_FRIEND_SET: {
      ChatFriendSet rec;
      std::memcpy(&rec, data, sizeof rec);
      return FriendSet(id, s, rec);
    }
    case CHAT_FRIEND_REQUEST: {
      ChatFriendRequest rec;
      std::memcpy(&rec, data, sizeof rec);
      return FriendRequest(s, rec);
    }
    case CHAT_BLOCK_SET: {
      ChatBlockSet rec;
      std::memcpy(&rec, data, sizeof rec);
      return BlockSet(id, s, rec);
    }
    case CHAT_KEEPALIVE:
      return;
    default:
      return;
  }
}

// Login needs a ticket key for the account; a failed login is closed, and a login that replaces
// one here or on another node closes the earlier one without friends seeing a change.
void ChatServer::Login(ConnId id, Session& s, const ChatLogin& rec) {
  int32_t account = rec.userIdValue;
  if (s.accountId != 0 || s.closing) return Drop(id, "logged in already", CHAT_LOGIN, counters_.notAllowed);
  // The proof is the login's ticket key, after the id text's terminator;
  // without it nobody gets in (an address proves nothing: many players may
  // share one).
  std::string_view idText(rec.userIdText, strnlen(rec.userIdText, sizeof rec.userIdText));
  std::string_view key;
  // The key exists only when the id text's terminator lies inside the field. For example, id text
  // "1234" takes bytes 0 to 4, so the key is read from byte 5 up to the field's end; an id text
  // filling the whole field leaves no key.
  if (idText.size() + 1 < sizeof rec.userIdText) {
    const char* rest = rec.userIdText + idText.size() + 1;
    key = std::string_view(rest, strnlen(rest, sizeof rec.userIdText - idText.size() - 1));
  }
  // No store lookup happens without proof; Proves also renews the ticket.
  bool proven = account > 0 && !key.empty() && tickets_.Proves(key, account);
  std::optional<Account> a;
  if (proven) a = store_.Get(account);
  std::string elsewhere;  // another chat node holding the account
  if (a && bus_) {
    std::string at = bus_->Where({account})[0];
    if (!at.empty() && at != bus_->node()) elsewhere = at;
  }
  // A refused login is told CHAT_CLOSE and closed; chatUnproven counts only the missing proof, not
  // a gone or suspended account.
  if (!a || a->suspended) {
    if (!proven) ++counters_.chatUnproven;
    Drop(id, !proven ? "no proof of a live login" : "account gone or suspended", CHAT_LOGIN, counters_.notAllowed);
    ChatClose c{};
    Send(id, c, CHAT_CLOSE);
    out_.Close(id);
    return;
  }
  // The same account elsewhere is told to close; its friends see no change.
  auto old = online_.find(account);
  // Clearing the old session's accountId stops it from sending records or renewing the ticket
  // before its disconnect arrives.
  if (old != online_.end() && old->second != id) {
    ConnId oldId = old->second;
    ChatClose c{};
    Send(oldId, c, CHAT_CLOSE);
    out_.Close(oldId);
    auto os = sessions_.find(oldId);
    if (os != sessions_.end()) os->second.accountId = 0;
    LogLine("chat: account %d logged in elsewhere; connection %u closed", account, oldId);
  }
  if (!elsewhere.empty()) {
    BusEnvelope close;
    close.kind = BusEnvelope::kClose;
    close.accountId = account;
    bus_->Send(elsewhere, close);
    LogLine("chat: account %d logged in here from node %s; closed there", account, elsewhere.c_str());
  }
  // Friends already saw the account online, so no online notice is sent below.
  bool wasOnline = old != online_.end() || !elsewhere.empty();
  s.accountId = account;
  s.ticketKey = std::string(key);
  s.sessionId = nextSession_++;
  online_[account] = id;
  if (bus_) bus_->SetOnline(account);

  // The list is cut to kMaxFriends and the bus is asked once for all of them; without a bus every
  // friend counts as nowhere else.
  std::vector<int32_t> listed = store_.Friends(account);
  if (static_cast<int>(listed.size()) > kMaxFriends) listed.resize(kMaxFriends);
  std::vector<std::string> where = bus_ ? bus_->Where(listed) : std::vector<std::string>(listed.size());
  std::vector<NetFriendInfo> friends;
  s.friends.clear();
  for (size_t i = 0; i < listed.size(); ++i) {
    int32_t f = listed[i];
    std::optional<Account> fa = store_.Get(f);
    if (!fa) continue;
    bool here = online_.count(f) != 0;
    // emplace seeds remote_ only for friends not already tracked, giving PollPresence a state to
    // compare against; a friend who blocks the account is shown offline.
    if (!here && bus_) remote_.emplace(f, !where[i].empty());
    friends.push_back(InfoOf(*fa, (here || !where[i].empty()) && !store_.IsBlocked(f, account)));
    s.friends.push_back(f);
  }
  // One record: the head with the account's own nickname, icon and country, then one NetFriendInfo
  // per friend found in the store.
  std::vector<uint8_t> rec2(ChatFriendListSize(static_cast<int>(friends.size())), 0);
  ChatFriendListHead head{};
  head.h.id = CHAT_FRIEND_LIST;
  head.h.size = static_cast<uint32_t>(rec2.size());
  head.count = static_cast<int32_t>(friends.size());
  CopyText(head.nickname, a->nickname);
  head.avatar = a->icon;
  head.country = a->country;
  std::memcpy(rec2.data(), &head, sizeof head);
  if (!friends.empty()) std::memcpy(rec2.data() + sizeof head, friends.data(), friends.size() * sizeof(NetFriendInfo));
  SendBytes(id, rec2.data(), rec2.size());
  SendBlockList(id, account);
  LogLine("chat: connection %u logged in as account %d, %zu friends", id, account, friends.size());

  if (wasOnline) return;
  const std::vector<int32_t> blocked = store_.Blocked(account);
  // Owners this account has blocked are not told it came online.
  for (int32_t owner : store_.ListedBy(account)) {
    auto o = online_.find(owner);
    if (o == online_.end() || std::find(blocked.begin(), blocked.end(), owner) != blocked.end()) continue;
    ChatFriendOnline on{};
    on.friendId = account;
    Send(o->second, on, CHAT_FRIEND_ONLINE);
  }
}

// tellFriends is false when the account moved to another node, since to friends it stays online.
void ChatServer::Logout(ConnId id, Session& s, bool tellFriends) {
  if (s.accountId == 0) return;
  int32_t account = s.accountId;
  s.accountId = 0;
  auto it = online_.find(account);
  if (it == online_.end() || it->second != id) return;
  online_.erase(it);
  if (bus_) bus_->SetOffline(account);
  LogLine("chat: account %d went offline", account);
  if (!tellFriends) return;
  const std::vector<int32_t> blocked = store_.Blocked(account);
  for (int32_t owner : store_.ListedBy(account)) {
    auto o = online_.find(owner);
    if (o == online_.end() || std::find(blocked.begin(), blocked.end(), owner) != blocked.end()) continue;
    ChatOffline off{};
    off.userId = account;
    Send(o->second, off, CHAT_OFFLINE);
  }
}

// Non-friends are counted as refused; a recipient's block drops the message silently. The sender
// fields are overwritten from the session, so a client cannot pose as someone else.
void ChatServer::Message(Session& s, const ChatMessage& rec) {
  int32_t to = rec.recipientId;
  // Messages go only to someone on the sender's own friend list.
  if (!store_.IsFriend(s.accountId, to)) {
    ++counters_.notAllowed;
    LogLine("chat: message from account %d to %d refused: not a friend", s.accountId, to);
    return;
  }
  if (store_.IsBlocked(to, s.accountId)) {
    LogLine("chat: message from account %d to %d dropped: blocked", s.accountId, to);
    return;
  }
  ChatMessage out = rec;
  CopyText(out.text, PrintableOnly(TextOf(rec.text), true));
  out.senderId = s.accountId;
  out.ownId = s.accountId;
  out.recipientId = to;
  auto o = online_.find(to);
  if (o != online_.end()) return Send(o->second, out, CHAT_MESSAGE);
  // Route copies raw bytes, so the header is filled here; Send fills it for local delivery.
  out.h.id = CHAT_MESSAGE;
  out.h.size = sizeof out;
  if (!Route(to, &out, sizeof out)) LogLine("chat: message from account %d to %d dropped: offline", s.accountId, to);
}

// False without a bus, when the account is online nowhere, or when the bus names this node
// although online_ lacks it.
bool ChatServer::Route(int32_t to, const void* rec, size_t length) {
  if (!bus_) return false;
  std::string node = bus_->Where({to})[0];
  if (node.empty() || node == bus_->node()) return false;
  BusEnvelope e;
  e.kind = BusEnvelope::kRecord;
  e.accountId = to;
  e.record.assign(static_cast<const uint8_t*>(rec), static_cast<const uint8_t*>(rec) + length);
  return bus_->Send(node, e);
}

void ChatServer::OnBus(const BusEnvelope& e) {
  // Profile changes are handled even when the account is not online here; every other kind needs
  // the account's connection on this node.
  if (e.kind == BusEnvelope::kProfile) return ProfileChanged(e.accountId);
  auto o = online_.find(e.accountId);
  if (o == online_.end()) return;  // gone meanwhile
  ConnId conn = o->second;
  if (e.kind == BusEnvelope::kClose) {
    auto it = sessions_.find(conn);
    ChatClose c{};
    Send(conn, c, CHAT_CLOSE);
    out_.Close(conn);
    if (it != sessions_.end()) Logout(conn, it->second, false);
    LogLine("chat: account %d logged in on another node; connection %u closed", e.accountId, conn);
    return;
  }
  if (e.kind != BusEnvelope::kRecord || e.record.size() < sizeof(ChatHeader)) return;
  // Only the two records one node routes to another, whole, and addressed
  // to the user they came for.
  ChatHeader h;
  std::memcpy(&h, e.record.data(), sizeof h);
  // Routed records must have their exact size; a message must be addressed to the envelope's
  // account, and its text is filtered again on this node.
  if (h.id == CHAT_MESSAGE && e.record.size() == sizeof(ChatMessage)) {
    ChatMessage m;
    std::memcpy(&m, e.record.data(), sizeof m);
    if (m.recipientId != e.accountId) return;
    CopyText(m.text, PrintableOnly(TextOf(m.text), true));
    return Send(conn, m, CHAT_MESSAGE);
  }
  if (h.id == CHAT_FRIEND_REQUEST && e.record.size() == sizeof(ChatFriendRequest)) {
    ChatFriendRequest r;
    std::memcpy(&r, e.record.data(), sizeof r);
    return Send(conn, r, CHAT_FRIEND_REQUEST);
  }
  // A block or unblock on another node: what it says is checked here.
  if (h.id == CHAT_OFFLINE && e.record.size() == sizeof(ChatOffline)) {
    ChatOffline r;
    std::memcpy(&r, e.record.data(), sizeof r);
    // Passed on only when the sender really blocks the recipient or is offline, so a stale notice
    // cannot hide an online friend.
    if (!store_.IsBlocked(r.userId, e.accountId) && Online(r.userId)) return;
    return Send(conn, r, CHAT_OFFLINE);
  }
  if (h.id == CHAT_FRIEND_ONLINE && e.record.size() == sizeof(ChatFriendOnline)) {
    ChatFriendOnline r;
    std::memcpy(&r, e.record.data(), sizeof r);
    // Passed on only when the friend is online, is in the recipient's list and does not block the
    // recipient.
    if (!Online(r.friendId) || !store_.IsFriend(e.accountId, r.friendId) || store_.IsBlocked(r.friendId, e.accountId))
      return;
    return Send(conn, r, CHAT_FRIEND_ONLINE);
  }
  ++counters_.notAllowed;
  LogLine("chat: a routed record %u for account %d refused", h.id, e.accountId);
}

// Only called with a bus. A friend seen for the first time is recorded without a notice; one whose
// state changed is announced. For example, friend 42 on another node at one poll (remote_[42]
// true) and gone at the next: each watcher 42 does not block gets CHAT_OFFLINE.
void ChatServer::PollPresence() {
  // The friends on other nodes of this node's users, and who lists them.
  std::unordered_map<int32_t, std::vector<ConnId>> watchers;
  for (const auto& [conn, s] : sessions_) {
    if (s.accountId == 0) continue;
    for (int32_t f : s.friends)
      if (!online_.count(f)) watchers[f].push_back(conn);
  }
  std::vector<int32_t> ids;
  ids.reserve(watchers.size());
  for (const auto& [f, w] : watchers) ids.push_back(f);
  std::vector<std::string> where = bus_->Where(ids);
  std::unordered_map<int32_t, bool> now;
  for (size_t i = 0; i < ids.size(); ++i) {
    bool on = !where[i].empty();
    now[ids[i]] = on;
    auto before = remote_.find(ids[i]);
    if (before == remote_.end() || before->second == on) continue;
    for (ConnId conn : watchers[ids[i]]) {
      auto w = sessions_.find(conn);
      if (w == sessions_.end() || store_.IsBlocked(ids[i], w->second.accountId)) continue;
      if (on) {
        ChatFriendOnline rec{};
        rec.friendId = ids[i];
        Send(conn, rec, CHAT_FRIEND_ONLINE);
      } else {
        ChatOffline rec{};
        rec.userId = ids[i];
        Send(conn, rec, CHAT_OFFLINE);
      }
    }
  }
  // Friends no longer watched by anyone drop out of remote_ here.
  remote_.swap(now);
}

void ChatServer::FriendSet(ConnId id, Session& s, const ChatFriendSet& rec) {
  int32_t other = rec.otherId;
  ChatFriendSet out{};
  out.otherId = other;
  // add 1 adds; any other value removes. Re-adding a listed friend writes nothing and skips the
  // limit but sends the info again.
  if (rec.add == 1) {
    std::optional<Account> a = other > 0 && other != s.accountId ? store_.Get(other) : std::nullopt;
    bool listed = a && store_.IsFriend(s.accountId, other);
    if (!a || (!listed && static_cast<int>(store_.Friends(s.accountId).size()) >= kMaxFriends) ||
        (!listed && !store_.AddFriend(s.accountId, other))) {
      ++counters_.notAllowed;
      LogLine("chat: account %d could not add %d", s.accountId, other);
      return;
    }
    bool here = online_.count(other) != 0;
    bool on = Online(other) && !store_.IsBlocked(other, s.accountId);
    // remote_ is updated so the next poll compares against what this session was just told.
    if (!here && bus_) remote_[other] = on;
    if (!listed) s.friends.push_back(other);
    NetFriendInfo f = InfoOf(*a, on);
    std::memcpy(out.nickname, f.name, sizeof out.nickname);
    out.avatar = f.avatar;
    out.country = f.country;
    out.online = f.online;
    out.add = 1;
  } else {
    if (!store_.RemoveFriend(s.accountId, other)) {
      ++counters_.notAllowed;
      LogLine("chat: account %d could not remove %d", s.accountId, other);
      return;
    }
    std::erase(s.friends, other);
    out.add = 0;
  }
  Send(id, out, CHAT_FRIEND_SET);
}

// Told to the owners online on this node as a CHAT_FRIEND_SET add; owners the account has blocked
// see it offline.
void ChatServer::ProfileChanged(int32_t accountId) {
  std::optional<Account> a = store_.Get(accountId);
  if (!a) return;
  NetFriendInfo f = InfoOf(*a, Online(accountId));
  const std::vector<int32_t> blocked = store_.Blocked(accountId);
  for (int32_t owner : store_.ListedBy(accountId)) {
    auto o = online_.find(owner);
    if (o == online_.end()) continue;
    const bool hidden = std::find(blocked.begin(), blocked.end(), owner) != blocked.end();
    ChatFriendSet out{};
    out.otherId = accountId;
    std::memcpy(out.nickname, f.name, sizeof out.nickname);
    out.avatar = f.avatar;
    out.country = f.country;
    out.online = hidden ? 0 : f.online;
    out.add = 1;
    Send(o->second, out, CHAT_FRIEND_SET);
  }
}

// Delivered only to an online account other than the sender, here or on another node; a block
// drops it silently.
void ChatServer::FriendRequest(Session& s, const ChatFriendRequest& rec) {
  int32_t asked = rec.info.userId;
  auto o = online_.find(asked);
  bool elsewhere = o == online_.end() && asked != s.accountId && Online(asked);
  if (asked == s.accountId || (o == online_.end() && !elsewhere)) {
    LogLine("chat: friend request from account %d to %d dropped: %s", s.accountId, asked,
            asked == s.accountId ? "oneself" : "offline");
    return;
  }
  if (store_.IsBlocked(asked, s.accountId)) {
    LogLine("chat: friend request from account %d to %d dropped: blocked", s.accountId, asked);
    return;
  }
  std::optional<Account> me = store_.Get(s.accountId);
  if (!me) return;
  // The requester is described from the store, not from what he claims.
  ChatFriendRequest out{};
  out.info = InfoOf(*me, false);
  out.ownId = s.accountId;
  if (o != online_.end()) return Send(o->second, out, CHAT_FRIEND_REQUEST);
  out.h.id = CHAT_FRIEND_REQUEST;
  out.h.size = sizeof out;
  if (!Route(asked, &out, sizeof out))
    LogLine("chat: friend request from account %d to %d dropped: offline", s.accountId, asked);
}

// At most kMaxBlocks entries; an entry for a gone account keeps a zeroed nickname.
void ChatServer::SendBlockList(ConnId id, int32_t account) {
  std::vector<ChatBlockEntry> entries;
  for (int32_t other : store_.Blocked(account)) {
    if (static_cast<int>(entries.size()) >= kMaxBlocks) break;
    ChatBlockEntry e{};
    e.accountId = other;
    if (std::optional<Account> a = store_.Get(other)) CopyText(e.nickname, a->nickname);
    entries.push_back(e);
  }
  std::vector<uint8_t> rec(ChatBlockListSize(static_cast<int>(entries.size())), 0);
  ChatBlockListHead head{};
  head.h.id = CHAT_BLOCK_LIST;
  head.h.size = static_cast<uint32_t>(rec.size());
  head.count = static_cast<int32_t>(entries.size());
  std::memcpy(rec.data(), &head, sizeof head);
  if (!entries.empty()) std::memcpy(rec.data() + sizeof head, entries.data(), entries.size() * sizeof(ChatBlockEntry));
  SendBytes(id, rec.data(), rec.size());
}

// block 1 blocks; any other value unblocks. A refused change is counted and the client gets no
// answer.
void ChatServer::BlockSet(ConnId id, Session& s, const ChatBlockSet& rec) {
  int32_t other = rec.otherId;
  bool block = rec.block == 1;
  bool done = block ? store_.Block(s.accountId, other) : store_.Unblock(s.accountId, other);
  if (!done) {
    ++counters_.notAllowed;
    LogLine("chat: account %d could not %s %d", s.accountId, block ? "block" : "unblock", other);
    return;
  }
  ChatBlockSet out{};
  out.otherId = other;
  out.block = block ? 1 : 0;
  if (std::optional<Account> a = store_.Get(other)) CopyText(out.nickname, a->nickname);
  Send(id, out, CHAT_BLOCK_SET);
  // The blocked player sees the blocker go offline, and online again once
  // unblocked, when the blocker is in his list.
  if (!store_.IsFriend(other, s.accountId)) return;
  if (block) {
    ChatOffline off{};
    off.userId = s.accountId;
    TellPresence(other, off, CHAT_OFFLINE);
  } else {
    ChatFriendOnline on{};
    on.friendId = s.accountId;
    TellPresence(other, on, CHAT_FRIEND_ONLINE);
  }
}

}  // namespace zanvo::server
