/*
 * Converts player records between wire bytes and PLAYERINFO and gives the smallest size accepted
 * for each received record id. It also holds the per-process state stamped into outgoing headers:
 * a token chain linking each record to the one before, and a wrapping send sequence.
 */
#include "zanvo/core/records.h"

#include <atomic>
#include <mutex>

#include "zanvo/core/lag_records.h"
#include "zanvo/core/room_types.h"
#include "zanvo/core/seat_hold_records.h"
#include "zanvo/platform/tick.h"

namespace zanvo {

// Everything is zeroed except user id and table, which are -1, and seat, which is 255.
PLAYERINFO EmptyPlayer() {
  PLAYERINFO p;
  std::memset(&p, 0, sizeof p);
  p.userId = -1;
  p.table = -1;
  p.seat = 255;
  return p;
}

PLAYERINFO PlayerFromWire(const uint8_t* wire) {
  PLAYERINFO p;
  std::memset(&p, 0, sizeof p);
  // Only the wire part is copied; any fields past kPlayerWireSize stay zero.
  std::memcpy(&p, wire, kPlayerWireSize);
  // Terminates the name even when the wire bytes do not.
  ForceTerminator(p.name);
  if (p.accountId < 0) p.accountId = 0;
  // The server's table and seat become indexes later: a player named at a
  // table or seat that does not exist is taken as seated nowhere.
  if (p.table < -1 || p.table >= kTableCount || (p.seat != kNoSeat && p.seat >= kMaxSeats)) {
    p.table = -1;
    p.seat = kNoSeat;
  }
  // The shown icon starts as the received icon.
  p.shownIcon = p.icon;
  return p;
}

void PlayerToWire(const PLAYERINFO& p, uint8_t* wire) { std::memcpy(wire, &p, kPlayerWireSize); }

// Ids not listed need only a header; ROOM_LAG needs the size of a record with zero entries.
uint32_t MinReceivedSize(uint32_t id) {
  switch (id) {
    case ROOM_LOGIN_OK: return sizeof(RoomLoginOk);
    case ROOM_WELCOME: return sizeof(RoomWelcome);
    case ROOM_NOTICE: return sizeof(NetHeader);
    case ROOM_ACTION: return sizeof(RoomAction);
    case ROOM_PLAYER_JOINED: return sizeof(RoomPlayerJoined);
    case ROOM_SNAPSHOT: return sizeof(RoomSnapshot);
    case ROOM_GAME_START: return sizeof(RoomGameStart);
    case ROOM_REFUSED: return sizeof(RoomRefused);
    case ROOM_GAME_RESULT: return sizeof(RoomGameResult);
    case ROOM_ACCOUNT_ANSWER: return sizeof(RoomAccountAnswer);
    case ROOM_CHAT: return sizeof(RoomChat);
    case ROOM_TABLE_STATE: return sizeof(RoomTableState);
    case ROOM_LAG: return RoomLagSize(0);
    case ROOM_RESUME: return sizeof(RoomResume);
    default: return sizeof(NetHeader);
  }
}

namespace {
std::atomic<uint32_t> g_mask{kDefaultTokenMask};
std::mutex g_chainLock;
std::atomic<uint32_t> g_seq{0};
}  // namespace

void SetTokenMask(uint32_t mask) { g_mask.store(mask); }
uint32_t TokenMask() { return g_mask.load(); }

void TokenChain::Stamp(NetHeader& h) {
  // Each header carries the previous fresh value in the clear and the new one masked: fresh 5
  // gives token 5^mask, and the next record's prevToken is 5.
  uint32_t fresh = static_cast<uint32_t>(Random15());
  h.prevToken = prev_;
  h.token = fresh ^ TokenMask();
  prev_ = fresh;
}

TokenChain& ProcessTokenChain() {
  static TokenChain chain;
  return chain;
}

// The compare-exchange loop retries on a race; from kSeqWrap the next value is 0, and from 0 it is
// 1.
uint32_t NextSendSequence() {
  uint32_t cur = g_seq.load();
  uint32_t next;
  do {
    next = cur + 1;
    if (next > kSeqWrap) next = 0;
  } while (!g_seq.compare_exchange_weak(cur, next));
  return next;
}

// Resets the counter and replaces the process chain with a new one under the chain lock.
void ResetSendSequenceForTest(uint32_t value) {
  g_seq.store(value);
  std::lock_guard<std::mutex> g(g_chainLock);
  ProcessTokenChain() = TokenChain();
}

}  // namespace zanvo
