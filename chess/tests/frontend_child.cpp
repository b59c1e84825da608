// A stand-in chess front-end for the two-process tests. The test hall starts
// it with the hall's command line (msgin name, msgout name, hall window); it
// loads knightcore by path like a front-end and calls the exports on the
// commands it reads from standard input, one per line, answering each with
// one line: "ok" and the results, or "error" and a reason.
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "library.h"

namespace {

// Stops at the first token that is not an integer, so anything after it is ignored.
std::vector<int32_t> readInts(std::istringstream& in) {
  std::vector<int32_t> v;
  int32_t x;
  while (in >> x) v.push_back(x);
  return v;
}

template <typename It>
void appendInts(std::ostringstream& out, It begin, It end) {
  for (It it = begin; it != end; ++it) out << ' ' << *it;
}

std::string run(Knightcore& kc, const std::string& line, std::vector<char>& text, bool& quit) {
  std::istringstream in(line);
  std::string cmd;
  in >> cmd;
  std::vector<int32_t> a = readInts(in);
  // A missing argument reads as 0, so short commands run with zeros in the remaining fields.
  auto arg = [&](size_t i) { return i < a.size() ? a[i] : 0; };
  std::ostringstream out;
  out << "ok";

  if (cmd == "init") {
    kc.CHESS_Server_Init();
  } else if (cmd == "loadover") {
    kc.CHESS_Game_LoadOver();
  } else if (cmd == "finalquit") {
    kc.CHESS_GameNet_FinalQuit();
  } else if (cmd == "escape") {
    kc.CHESS_GameNet_Escape();
  } else if (cmd == "delete") {
    kc.CHESS_Game_Delete();
  } else if (cmd == "setup") {
    kc.CHESS_SetupBoard();
  } else if (cmd == "clear") {
    kc.CHESS_GameNet_Clear();
  } else if (cmd == "begin") {
    // The reply is the return value followed by every integer of the game-start info.
    std::array<int32_t, KC_GAME_START_INTS> info{};
    out << ' ' << kc.CHESS_Game_Begin(info.data());
    appendInts(out, info.begin(), info.end());
  } else if (cmd == "option") {
    std::array<int32_t, 3> o{};
    out << ' ' << kc.CHESS_GameNet_GameOption(o.data());
    appendInts(out, o.begin(), o.end());
  } else if (cmd == "check") {  // from to side
    // Fills fields 2 (from), 3 (to) and 10 (side) and leaves the rest zero. The shared text buffer
    // lets record rows build up across commands.
    std::array<int32_t, KC_MOVE_RECORD_INTS> mv{};
    mv[2] = arg(0);
    mv[3] = arg(1);
    mv[10] = arg(2);
    int r = kc.CHESS_Check(mv.data(), text.data());
    out << ' ' << r;
    appendInts(out, mv.begin(), mv.end());
  } else if (cmd == "row") {
    int i = arg(0);
    // Rows are 13 characters wide. Spaces become '_' so the row stays one token when the reply is
    // split on whitespace.
    std::string row(text.data() + 13 * i, 13);
    for (char& c : row)
      if (c == ' ') c = '_';
    out << ' ' << row;
  } else if (cmd == "send") {  // the 15 integers of a move record
    std::array<int32_t, KC_MOVE_RECORD_INTS> mv{};
    // Integers missing from the line are sent as 0 through arg.
    for (size_t i = 0; i < mv.size(); ++i) mv[i] = arg(i);
    kc.CHESS_Send(mv.data());
  } else if (cmd == "loadshr") {
    std::array<int32_t, KC_MOVE_RECORD_INTS> mv{};
    out << ' ' << kc.CHESS_LoadSHR(mv.data());
    appendInts(out, mv.begin(), mv.end());
  } else if (cmd == "moveback") {
    kc.CHESS_Game_SendMoveBack(arg(0), arg(1), arg(2), arg(3));
  } else if (cmd == "recmoveback") {
    std::array<int32_t, 4> o{};
    out << ' ' << kc.CHESS_Game_RecMoveBack(o.data());
    appendInts(out, o.begin(), o.end());
  } else if (cmd == "timeout") {
    kc.CHESS_Game_SendTimeOut(arg(0), arg(1), arg(2), arg(3));
  } else if (cmd == "rectimeout") {
    std::array<int32_t, 4> o{};
    out << ' ' << kc.CHESS_Game_RecTimeOut(o.data());
    appendInts(out, o.begin(), o.end());
  } else if (cmd == "draw") {
    kc.CHESS_GameNet_SendDraw(arg(0), arg(1));
  } else if (cmd == "recdraw") {
    out << ' ' << kc.CHESS_GameNet_RecDraw();
  } else if (cmd == "resend") {
    std::array<int32_t, KC_RESEND_INTS> s{};
    for (size_t i = 0; i < s.size(); ++i) s[i] = arg(i);
    kc.CHESS_GameNet_Resend(s.data());
  } else if (cmd == "recresend") {
    std::array<int32_t, KC_RESEND_INTS> s{};
    out << ' ' << kc.CHESS_GameNet_RecResend(s.data());
    appendInts(out, s.begin(), s.end());
  } else if (cmd == "restart") {
    kc.CHESS_GameNet_SendRestart();
  } else if (cmd == "recrestart") {
    out << ' ' << kc.CHESS_GameNet_RecRestart();
  } else if (cmd == "inphase") {
    out << ' ' << kc.CHESS_GameNet_InPhase();
  } else if (cmd == "rely") {  // the value in thousandths
    // For example, 1500 is passed as 1.5.
    float r = static_cast<float>(arg(0)) / 1000.0f;
    kc.CHESS_Game_ComputeRely(&r);
  } else if (cmd == "result") {
    kc.CHESS_Game_SendResult(arg(0));
  } else if (cmd == "quit") {
    out << ' ' << kc.CHESS_GameNet_QuitGame();
  } else if (cmd == "name") {
    out << " [" << kc.CHESS_GameNet_PlayerName(arg(0)) << ']';
  } else if (cmd == "turn") {
    out << ' ' << kc.CHESS_Turn();
  } else if (cmd == "board") {  // all 64 view squares
    for (int v = 0; v < 64; ++v) out << ' ' << kc.CHESS_GetBoard(0, v);
  } else if (cmd == "notice") {  // 1 when the link's notice was rung (and clears it)
    const int fd = kc.CHESS_GameNet_Notifier();
    // A zero timeout makes the check return at once instead of waiting for a ring.
    pollfd p{fd, POLLIN, 0};
    const bool rung = fd >= 0 && ::poll(&p, 1, 0) == 1;
    uint64_t rings;
    // Reading the 8-byte counter clears the eventfd, so the next notice reports 0 until the link
    // rings again; a short read adds "read-failed" before the flag.
    if (rung && ::read(fd, &rings, sizeof rings) != static_cast<ssize_t>(sizeof rings)) out << " read-failed";
    out << ' ' << (rung ? 1 : 0);
  } else if (cmd == "exit") {
    // The loop still prints this command's "ok" before it ends.
    quit = true;
  } else {
    return "error unknown command " + cmd;
  }
  return out.str();
}

}  // namespace

int main() {
  std::string error;
  Knightcore* kc = LoadKnightcore(KNIGHTCORE_PATH, error);
  // Refuses to run when the library failed to load or any export could not be found, and reports
  // the first missing name.
  if (!kc || !kc->missing.empty()) {
    std::cout << "error " << (kc ? kc->missing.front() : error) << std::endl;
    return 1;
  }
  // 1024 rows of 13 characters, space-filled like the rows check pads.
  std::vector<char> text(13 * 1024, ' ');
  std::string line;
  bool quit = false;
  while (!quit && std::getline(std::cin, line)) std::cout << run(*kc, line, text, quit) << std::endl;
  return 0;
}
