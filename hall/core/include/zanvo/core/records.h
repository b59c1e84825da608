#pragma once
// Wire records of the game-server protocol and of the hall-game channel.
// Plain little-endian structures copied byte for byte; the static_asserts pin
// every layout. Text fields are fixed arrays whose last byte is always 0.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace zanvo {

static_assert(sizeof(float) == 4 && sizeof(int) == 4, "records need 32-bit int and float");

// ---- message ids -----------------------------------------------------------
enum : uint32_t {
  ROOM_COUNTS_REQUEST = 3889,  // lobby connection only
  ROOM_COUNTS = 3890,          // lobby connection only
  ROOM_LOGIN = 3891,
  ROOM_ENTER_SERVER = 3892,
  ROOM_LOGIN_OK = 3893,
  ROOM_WELCOME = 3894,
  ROOM_NOTICE = 3895,
  ROOM_ACTION = 3896,
  ROOM_PLAYER_JOINED = 3897,
  ROOM_SNAPSHOT = 3898,
  ROOM_GAME_START = 3899,
  ROOM_LEAVE_TABLE = 3900,
  ROOM_CREATE_ACCOUNT = 3901,
  ROOM_REFUSED = 3902,
  ROOM_GAME_RESULT = 3903,
  ROOM_QUIT = 3907,
  ROOM_ACCOUNT_ANSWER = 3908,
  ROOM_CHAT = 3909,
  ROOM_KEEPALIVE = 3910,
  ROOM_IN_PHASE = 3911,  // relayed to the game after a pause
  ROOM_PROFILE_CHANGE = 3912,
  ROOM_TABLE_STATE = 3913,
  ROOM_IGNORED = 3914,

  GAME_OPTIONS = 4497,
  GAME_CLOSE = 4498,
  GAME_SETUP = 4499,
};

// Room action codes (ROOM_ACTION offset 32).
enum : int32_t {
  ACTION_ENTER_ROOM = 0,
  ACTION_LEAVE_ROOM = 1,
  ACTION_SIT = 2,
  ACTION_STAND = 3,
  ACTION_READY = 5,
  ACTION_DROPPED = 6,
  ACTION_WATCH = 7,
  ACTION_WATCH_SEATED = 8,
};

constexpr int kTableCount = 80;
constexpr int kSnapshotMaxPlayers = 200;
constexpr int kResultMaxEntries = 16;
constexpr uint32_t kSeqWrap = 100000000;
constexpr const char* kSuspendedNickname = "ban11373";

// ---- text fields -----------------------------------------------------------
// Copies at most N-1 bytes and always terminates; the rest of the field is
// zeroed so nothing stale goes on the wire.
template <size_t N>
inline void CopyText(char (&dst)[N], std::string_view src) {
  size_t n = src.size() < N - 1 ? src.size() : N - 1;
  std::memcpy(dst, src.data(), n);
  std::memset(dst + n, 0, N - n);
}
// Reads a received field without trusting its terminator.
template <size_t N>
inline std::string_view TextOf(const char (&field)[N]) {
  size_t n = 0;
  while (n < N && field[n]) ++n;
  if (n == N) n = N - 1;  // the last byte counts as the forced terminator
  return std::string_view(field, n);
}
template <size_t N>
inline void ForceTerminator(char (&field)[N]) {
  field[N - 1] = 0;
}

// ---- header ----------------------------------------------------------------
struct NetHeader {
  uint32_t id;
  uint32_t size;
  int32_t userId;
  uint32_t link;
  uint32_t unused;
  uint32_t prevToken;
  uint32_t token;
  uint32_t seq;
};
static_assert(sizeof(NetHeader) == 32);
static_assert(offsetof(NetHeader, prevToken) == 20 && offsetof(NetHeader, seq) == 28);

// ---- player record ---------------------------------------------------------
struct PLAYERINFO {
  char name[16];
  int32_t userId;
  float rating;
  int32_t icon;
  int32_t country;
  int32_t table;
  uint8_t seat;
  uint8_t ready;
  uint8_t pad1[2];
  int32_t accountId;
  uint8_t vip;
  uint8_t pad2[3];
  int32_t wins;
  int32_t losses;
  int32_t draws;
  int32_t extra1;
  int32_t extra2;
  int32_t shownIcon;  // local only, not on the wire
};
static_assert(sizeof(PLAYERINFO) == 72);
static_assert(offsetof(PLAYERINFO, userId) == 16 && offsetof(PLAYERINFO, table) == 32);
static_assert(offsetof(PLAYERINFO, seat) == 36 && offsetof(PLAYERINFO, ready) == 37);
static_assert(offsetof(PLAYERINFO, accountId) == 40 && offsetof(PLAYERINFO, vip) == 44);
static_assert(offsetof(PLAYERINFO, wins) == 48 && offsetof(PLAYERINFO, shownIcon) == 68);
constexpr size_t kPlayerWireSize = 68;

constexpr uint8_t kNoSeat = 255;

// Reads a 68-byte wire record: forces the name terminator, clamps a negative
// accountId to 0, takes a table outside 0..79 or a seat outside 0..5 (other
// than kNoSeat) as no table and no seat, and starts the shown icon from the
// icon.
PLAYERINFO PlayerFromWire(const uint8_t* wire);
void PlayerToWire(const PLAYERINFO& p, uint8_t* wire);
PLAYERINFO EmptyPlayer();  // userId -1, table -1, seat 255

// ---- room-server records ---------------------------------------------------
struct RoomLogin {  // 3891
  NetHeader h;
  char user[16];
  char password[16];
};
static_assert(sizeof(RoomLogin) == 64);

struct RoomEnterServer {  // 3892
  NetHeader h;
  int32_t accountId;
  int32_t gameNumber;
  int32_t icon;
  int32_t country;
  uint8_t notSet[4];
  int32_t echo104;
  char echo60[16];
  char nickname[16];
};
static_assert(sizeof(RoomEnterServer) == 88);
static_assert(offsetof(RoomEnterServer, echo104) == 52 && offsetof(RoomEnterServer, nickname) == 72);

struct RoomLoginOk {  // 3893
  NetHeader h;
  int32_t accountId;
  int32_t unknown36;
  int32_t country;
  char nickname[16];
  char echo60[16];
  uint8_t unknown76[16];
  uint8_t vip;
  uint8_t pad93[3];
  int32_t icon;
  int8_t clock[4];  // hour, minute, second of the server clock
  int32_t echo104;
};
static_assert(sizeof(RoomLoginOk) == 108);
static_assert(offsetof(RoomLoginOk, nickname) == 44 && offsetof(RoomLoginOk, vip) == 92);
static_assert(offsetof(RoomLoginOk, icon) == 96 && offsetof(RoomLoginOk, clock) == 100);

struct RoomWelcome {  // 3894
  NetHeader h;
  float rating;
  int32_t wins;
  int32_t losses;
  int32_t draws;
  uint8_t vip;
  uint8_t unknown49;
  uint8_t pad[2];
};
static_assert(sizeof(RoomWelcome) == 52);

constexpr size_t kNoticeMaxChars = 79;  // ROOM_NOTICE: text from offset 32

struct RoomAction {  // 3896
  NetHeader h;
  int32_t code;
  int32_t actor;
  int32_t arg;
  uint8_t notSet[4];
  uint8_t seat;
  uint8_t pad[3];
};
static_assert(sizeof(RoomAction) == 52);
static_assert(offsetof(RoomAction, arg) == 40 && offsetof(RoomAction, seat) == 48);

struct RoomPlayerJoined {  // 3897
  NetHeader h;
  uint8_t player[kPlayerWireSize];
};
static_assert(sizeof(RoomPlayerJoined) == 100);

struct RoomSnapshot {  // 3898
  NetHeader h;
  int32_t unknown32;
  int32_t count;
  int32_t unknown40;
  int8_t tournamentHours[4];  // the whole word -1: no tournament
  uint8_t players[kSnapshotMaxPlayers][kPlayerWireSize];
  uint8_t inPlay[kTableCount];
};
static_assert(sizeof(RoomSnapshot) == 13728);
static_assert(offsetof(RoomSnapshot, players) == 48 && offsetof(RoomSnapshot, inPlay) == 13648);

struct RoomGameStart {  // 3899, at least 36
  NetHeader h;
  int32_t designated;  // -1: the game of a watched table
};
static_assert(sizeof(RoomGameStart) == 36);

struct RoomLeaveTable {  // 3900
  NetHeader h;
  uint8_t notSet[4];
  int32_t mode;
  int32_t watchedTable;
};
static_assert(sizeof(RoomLeaveTable) == 44);

struct RoomCreateAccount {  // 3901
  NetHeader h;
  char user[32];
  char password[32];
  char nickname[64];
  int32_t head;
  uint8_t notSet[4];
  int32_t country;
};
static_assert(sizeof(RoomCreateAccount) == 172);
static_assert(offsetof(RoomCreateAccount, head) == 160 && offsetof(RoomCreateAccount, country) == 168);

struct RoomRefused {  // 3902, at least 40
  NetHeader h;
  uint8_t notSet[4];
  uint32_t refusedId;
};
static_assert(sizeof(RoomRefused) == 40);

struct RoomGameResult {  // 3903
  NetHeader h;
  int32_t count;
  float factor;
  int32_t userIds[kResultMaxEntries];
  float changes[kResultMaxEntries];
  uint8_t outcomes[kResultMaxEntries];  // 1 win, 255 loss, 0 draw
};
static_assert(sizeof(RoomGameResult) == 184);
static_assert(offsetof(RoomGameResult, userIds) == 40 && offsetof(RoomGameResult, changes) == 104);
static_assert(offsetof(RoomGameResult, outcomes) == 168);

struct RoomQuit {  // 3907
  NetHeader h;
  uint8_t notSet[16];
};
static_assert(sizeof(RoomQuit) == 48);

struct __attribute__((packed)) RoomAccountAnswer {  // 3908, at least 34
  NetHeader h;
  uint8_t created;
  uint8_t nameTaken;
};
static_assert(sizeof(RoomAccountAnswer) == 34);
// A server may add one byte after the answer saying why an account was
// refused; an answer of 34 bytes says nothing more than "failed".
constexpr size_t kAccountReasonOffset = 34;
enum : uint8_t {
  ACCOUNT_REASON_NONE = 0,
  ACCOUNT_REASON_PASSWORD_SHORT = 1,  // fewer than kNewPasswordMin characters
  ACCOUNT_REASON_NICKNAME_TAKEN = 2,  // another account has the nickname (any case)
  ACCOUNT_REASON_INVALID_TEXT = 3,    // control or refused characters
};
constexpr size_t kNewPasswordMin = 8;

struct RoomChat {  // 3909
  NetHeader h;
  uint8_t scope;  // 0 room, 1 table
  uint8_t pad[7];
  int32_t target;  // room: -1; table: the opponent's user id
  uint8_t notSet[4];
  char text[80];
  int32_t zero;
};
static_assert(sizeof(RoomChat) == 132);
static_assert(offsetof(RoomChat, target) == 40 && offsetof(RoomChat, text) == 48);
static_assert(offsetof(RoomChat, zero) == 128);

struct RoomKeepAlive {  // 3910
  NetHeader h;
  int32_t sampling;
  uint8_t notSet[12];
};
static_assert(sizeof(RoomKeepAlive) == 48);

struct RoomTableState {  // 3913, at least 40
  NetHeader h;
  int32_t table;
  int32_t flag;
};
static_assert(sizeof(RoomTableState) == 40);

// Lobby connection.
struct RoomCountsRequest {  // 3889: sent as 40 bytes although size reads 48
  NetHeader h;
  uint8_t zero[8];
};
static_assert(sizeof(RoomCountsRequest) == 40);
constexpr uint32_t kCountsRequestSizeField = 48;

struct RoomCountsHead {  // 3890: followed by count int32 values
  NetHeader h;
  int32_t count;
};
static_assert(sizeof(RoomCountsHead) == 36);

struct RoomProfileChange {  // 3912
  NetHeader h;
  char loginName[32];
  char loginPassword[32];
  char nickname[32];
  int32_t avatar;
  uint8_t notSet[4];
  int32_t country;
};
static_assert(sizeof(RoomProfileChange) == 140);

// ---- hall-to-game records --------------------------------------------------
struct GameOptions {  // 4497
  NetHeader h;
  uint8_t option[3];
  uint8_t pad;
  int32_t more[4];  // options 4 to 7
  uint8_t notSet[16];
};
static_assert(sizeof(GameOptions) == 68);
static_assert(offsetof(GameOptions, more) == 36);

struct GameClose {  // 4498
  NetHeader h;
  uint8_t notSet[4];
};
static_assert(sizeof(GameClose) == 36);

struct GameSetup {  // 4499
  NetHeader h;
  int32_t resultId;     // 3903
  int32_t leaveId;      // 3900
  int32_t inPhaseId;    // 3911
  int32_t refusedId;    // 3902
  int32_t ownUserId;
  int32_t designated;
  int32_t players;      // seat count, 1 practice, -1 reset
  int32_t variant;
  PLAYERINFO seats[8];
  uint8_t option[3];
  uint8_t pad;
  int32_t more[4];
  uint8_t notSet[16];
};
static_assert(sizeof(GameSetup) == 676);
static_assert(offsetof(GameSetup, seats) == 64 && offsetof(GameSetup, option) == 640);
static_assert(offsetof(GameSetup, more) == 644 && offsetof(GameSetup, notSet) == 660);

// Minimum received length each room-server record must have before any of
// its fields is read; 0 for ids the hall only relays.
uint32_t MinReceivedSize(uint32_t id);

// Reads a record of type T from a received buffer only when the buffer holds
// all of it; shorter records yield false and are dropped by the caller.
template <typename T>
inline bool ReadRecord(const void* data, size_t length, T& out) {
  if (length < sizeof(T)) return false;
  std::memcpy(&out, data, sizeof(T));
  return true;
}

// ---- token and sequence rules ----------------------------------------------
// The mask both ends agree on; a setting with this default.
constexpr uint32_t kDefaultTokenMask = 0x5A17C3E9u;
void SetTokenMask(uint32_t mask);
uint32_t TokenMask();

// One chain of check tokens. The room connection uses the process-wide
// chain; the chat and lobby connections keep their own previous token.
class TokenChain {
 public:
  // Fills prevToken and token of the header and remembers the new token.
  void Stamp(NetHeader& h);
  uint32_t previous() const { return prev_; }

 private:
  uint32_t prev_ = 0;
};

// Process-wide send counter: incremented before each send, wrapping to 0
// after 100000000.
uint32_t NextSendSequence();
void ResetSendSequenceForTest(uint32_t value = 0);
TokenChain& ProcessTokenChain();

// Server side: a header passes when token XOR mask is a 15-bit value.
inline bool TokenLooksValid(uint32_t token) { return ((token ^ TokenMask()) & ~0x7fffu) == 0; }
inline bool TokenLooksValid(const NetHeader& h) { return TokenLooksValid(h.token); }

}  // namespace zanvo
