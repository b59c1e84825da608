#pragma once
// The record that enters the game server with a login's answer: the hall,
// the protocol test clients and the server's tests build it the same way.
#include "zanvo/core/records.h"

namespace zanvo {

// The answer's account, picture, country, proofs and nickname for game
// `gameNumber`; the header carries only id and size (the sender signs it).
inline RoomEnterServer EnterServerFrom(const RoomLoginOk& ok, int32_t gameNumber) {
  RoomEnterServer e{};
  e.h.id = ROOM_ENTER_SERVER;
  e.h.size = sizeof e;
  e.accountId = ok.accountId;
  e.gameNumber = gameNumber;
  e.icon = ok.icon;
  e.country = ok.country;
  e.echo104 = ok.echo104;
  std::memcpy(e.echo60, ok.echo60, sizeof e.echo60);
  CopyText(e.nickname, TextOf(ok.nickname));  // a received nickname may lack its terminator
  return e;
}

}  // namespace zanvo
