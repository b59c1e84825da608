// Fuzz target: a hostile opponent's module (or server) behind the chess
// link. Records reach the link as its reader thread files them; the
// front-end's calls take them and carry the moves out on the board. Each
// side keeps exactly one king until the game's result says one was taken.
#include <cstdlib>
#include <cstring>

#include "../chess/src/link.h"
#include "zanvo/chess/knightcore.h"
#include "../chess/src/rules.h"
#include "record_stream.h"

namespace {

using namespace zanvo::chess;

void CheckKings(const Rules& rules) {
  int kings[2] = {0, 0};
  for (int sq = 0; sq < 64; ++sq) {
    int p = rules.board(sq);
    if (p == kWhiteKing) ++kings[0];
    if (p == kBlackKing) ++kings[1];
  }
  int result = rules.state().result;
  // result 1: the white king was taken, 2: the black one.
  int expectWhite = result == 1 ? 0 : 1, expectBlack = result == 2 ? 0 : 1;
  if (kings[0] != expectWhite || kings[1] != expectBlack) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zanvo::fuzz::RecordStream in(data, size);
  Rules rules;
  HallLink link(rules);

  // A networked game between users 1 and 2, this module being user 1.
  zanvo::GameSetup s{};
  s.h.id = zanvo::GAME_SETUP;
  s.h.size = sizeof s;
  s.resultId = zanvo::ROOM_GAME_RESULT;
  s.leaveId = zanvo::ROOM_LEAVE_TABLE;
  s.inPhaseId = zanvo::ROOM_IN_PHASE;
  s.refusedId = zanvo::ROOM_REFUSED;
  s.players = 2;
  s.ownUserId = 1;
  s.designated = in.Byte() & 1 ? 1 : 2;
  s.seats[0].userId = 1;
  s.seats[1].userId = in.Byte() & 1 ? 2 : 3;  // 3: this module only watches
  link.receiveRecord(reinterpret_cast<const uint8_t*>(&s), sizeof s);
  int32_t info[8];
  if (link.gameBegin(info) != 1) std::abort();
  rules.setupBoard();
  CheckKings(rules);

  const uint8_t* record;
  size_t length;
  std::vector<uint8_t> padded;
  while (in.Next(record, length)) {
    padded.assign(record, record + length);
    if (padded.size() < 8) padded.resize(8);
    uint32_t n = static_cast<uint32_t>(padded.size());
    std::memcpy(padded.data() + 4, &n, 4);  // the mailbox hands out whole records only
    link.receiveRecord(padded.data(), padded.size());

    int32_t move[KC_MOVE_RECORD_INTS] = {};
    char text[64] = {};
    if (link.loadMove(move) == 1 && rules.state().result == 0) rules.check(move, text);
    int32_t state[KC_RESEND_INTS];
    link.receiveResend(state);
    int32_t four[4];
    link.receiveTakeBack(four);
    link.receiveDraw();
    link.receiveRestart();
    CheckKings(rules);
  }
  link.clear();
  return 0;
}
