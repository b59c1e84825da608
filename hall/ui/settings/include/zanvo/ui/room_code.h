#pragma once
// A catalogue room's code and server address, read without widgets.
#include <cstdint>
#include <string>

namespace zanvo::ui {

// A room's catalogue code: characters 1-3 the game id, 4 the room mode D,
// 5-6 the variant M, 7 on the layout N.
struct RoomCode {
  int gameId = 1;  // 1 when not a number
  bool gameIdIsNumber = false;
  int mode = 1;     // D; 1 when not a digit
  int variant = 0;  // M; 0 when not a number
  int layout = 0;   // N; 0 when not a number
  int seats = 0;    // seats per table for N; 0 for an unknown layout
};
RoomCode ParseRoomCode(const std::string& code);
int SeatsForLayout(int layout);

// "host:port:room". False for fewer than two colons, an empty host or a
// port that is not a decimal number from 1 to 65535. The room number is 0
// when not a number.
bool SplitRoomAddress(const std::string& address, std::string& host, uint16_t& port, int& room);

}  // namespace zanvo::ui
