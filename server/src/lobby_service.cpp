/*
 * Serves the lobby's two requests: room counts and an account's profile change. LobbyServer keeps
 * per-connection state from OnConnect to OnDisconnect and answers counts at once. It hands a
 * profile change to ApplyProfileChange, which checks the values and login back-off on the loop
 * thread, then authenticates and updates the store through the Deferrer. The done callback clears
 * the connection's busy flag, so each connection runs one change at a time.
 */
#include "zanvo/server/lobby_service.h"

#include <cstring>
#include <memory>

#include "zanvo/server/log.h"

namespace zanvo::server {

std::vector<uint8_t> BuildCountsRecord(const std::vector<int32_t>& counts) {
  // The buffer is zero-filled, then holds the header followed by the int32 counts. With 5 rooms it
  // is sizeof(RoomCountsHead) + 20 bytes.
  std::vector<uint8_t> rec(sizeof(RoomCountsHead) + counts.size() * sizeof(int32_t), 0);
  RoomCountsHead head{};
  head.h.id = ROOM_COUNTS;
  head.h.size = static_cast<uint32_t>(rec.size());
  head.count = static_cast<int32_t>(counts.size());
  std::memcpy(rec.data(), &head, sizeof head);
  if (!counts.empty()) std::memcpy(rec.data() + sizeof head, counts.data(), counts.size() * sizeof(int32_t));
  return rec;
}

void ApplyProfileChange(AccountStore& store, Deferrer& deferrer, const RoomProfileChange& rec, Counters& counters,
                        const std::string& address, std::function<void()> done, ProfileListener applied) {
  std::string user(TextOf(rec.loginName));
  std::string password(TextOf(rec.loginPassword));
  std::string nickname(TextOf(rec.nickname));
  int32_t avatar = rec.avatar;
  int32_t country = rec.country;
  // Every refusal before the deferral calls done itself, so the caller's busy flag is cleared on
  // these paths too.
  if (user.empty() || user == "G") {
    ++counters.notAllowed;
    LogLine("profile change refused: guest login");
    return done();
  }
  // The nickname is the store's to judge: an account may keep one that
  // today's rules refuse.
  if (nickname.empty() || avatar < 0 || avatar > kMaxIcon || country < 0 || country >= kCountryCount) {
    ++counters.notAllowed;
    LogLine("profile change refused for %s: invalid values", user.c_str());
    return done();
  }
  LoginBackoff& backoff = store.backoff();
  // Checked before queueing, so a name and address held back by the back-off do not take a worker
  // slot.
  if (!backoff.Allowed(user, address)) {
    ++counters.notAllowed;
    ++counters.loginBackoff;
    LogLine("profile change refused for %s: back-off after failed logins", user.c_str());
    return done();
  }
  // Written by the work on a pool thread and read by the completion callback; 0 means nothing
  // changed.
  auto changed = std::make_shared<int32_t>(0);
  bool queued = deferrer.Defer(
      [&store, &counters, &backoff, user, password, nickname, avatar, country, address, changed] {
        std::optional<Account> a = store.Authenticate(user, password);
        if (!a) {
          backoff.Failed(user, address);
          ++counters.wrongPassword;
        }
        // A suspended account with the right password is refused without counting as a failed
        // login.
        if (!a || a->suspended) {
          ++counters.notAllowed;
          LogLine("profile change refused for %s: wrong login", user.c_str());
          return;
        }
        backoff.Succeeded(user, address);
        if (store.UpdateProfile(a->id, nickname, avatar, country)) {
          LogLine("profile of account %d changed", a->id);
          *changed = a->id;
        } else {
          ++counters.accountRefused;
          LogLine("profile change refused for account %d: nickname taken or not valid", a->id);
        }
      },
      [changed, done, applied] {
        done();
        if (*changed != 0 && applied) applied(*changed);
      },
      Urgency::Later);
  // The queue refused the work, so it is counted as busy and done is called here to let the
  // connection send another change.
  if (!queued) {
    ++counters.busy;
    LogLine("profile change for %s refused: the password checks are full", user.c_str());
    done();
  }
}

LobbyServer::LobbyServer(AccountStore& store, RoomCounts& counts, Counters& counters, Outbox& out, Deferrer& deferrer)
    : store_(store), counts_(counts), counters_(counters), out_(out), deferrer_(deferrer) {}

void LobbyServer::OnConnect(ConnId id, const std::string& address) {
  Conn& c = conns_[id];
  c.connectedAt = Clock::now();
  c.address = address;
}

void LobbyServer::OnDisconnect(ConnId id) { conns_.erase(id); }

void LobbyServer::OnTick(Clock::time_point now) {
  // The lobby's jobs are short: a connection this old is not a hall's.
  for (auto& [id, c] : conns_)
    if (!c.closing && now - c.connectedAt > kLobbyDeadline) {
      c.closing = true;
      out_.Close(id);
    }
}

void LobbyServer::OnReceive(ConnId id, const uint8_t* data, size_t length) {
  auto it = conns_.find(id);
  if (it == conns_.end()) return;
  Conn& c = it->second;
  NetHeader h;
  if (!ReadRecord(data, length, h)) {
    ++counters_.tooShort;
    LogLine("lobby: connection %u: record of %zu bytes dropped", id, length);
    return;
  }
  if (!TokenLooksValid(h)) {
    ++counters_.badToken;
    LogLine("lobby: connection %u: record %u with a bad token dropped", id, h.id);
    return;
  }
  // Answered at once from a snapshot, stamped with this connection's chain before sending.
  if (h.id == ROOM_COUNTS_REQUEST) {
    std::vector<uint8_t> rec = BuildCountsRecord(counts_.Snapshot());
    StampBytes(rec.data(), c.chain);
    out_.Send(id, rec.data(), rec.size());
    return;
  }
  if (h.id == ROOM_PROFILE_CHANGE) {
    RoomProfileChange rec;
    if (!ReadRecord(data, length, rec)) {
      ++counters_.tooShort;
      LogLine("lobby: connection %u: short profile change dropped", id);
      return;
    }
    // One profile change per connection at a time: busy is set here and cleared by done.
    if (c.busy) {
      ++counters_.notAllowed;
      LogLine("lobby: connection %u: profile change while its last check runs", id);
      return;
    }
    c.busy = true;
    ApplyProfileChange(
        store_, deferrer_, rec, counters_, c.address,
        [this, id] {
          // Looked up again by id, since the connection may have closed while the check ran.
          auto again = conns_.find(id);
          if (again != conns_.end()) again->second.busy = false;
        },
        profileListener_);
    return;
  }
  ++counters_.notAllowed;
  LogLine("lobby: connection %u: record %u not served here", id, h.id);
}

}  // namespace zanvo::server
