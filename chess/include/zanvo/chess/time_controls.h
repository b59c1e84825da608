#pragma once
// The time controls of a networked chess game: the front-end offers them,
// white's program names one to black's, and the server's referee keeps its
// own clocks by them.
namespace zanvo::chess {

struct TimeControl {
  int minutes, incrementSeconds;
};

// The first keeps the room's own: kRoomMinutes, or kFastRoomMinutes in a fast
// room, without increment.
inline constexpr TimeControl kTimeControls[] = {{0, 0}, {10, 5}, {5, 3}, {3, 2}, {1, 1}, {15, 10}};
inline constexpr int kTimeControlCount = static_cast<int>(sizeof kTimeControls / sizeof kTimeControls[0]);
inline constexpr int kRoomMinutes = 10, kFastRoomMinutes = 3;

// The take-back message's code that carries the time control: [1] white's
// side, [2] the index into kTimeControls.
inline constexpr int kTakeBackTimeControl = 5;

// The time-out message ([0] the side whose flag fell, [1] the kind, [3] the
// reason): kTimeOutLost from the side itself, kTimeOutClaimed from its
// opponent, who saw the flag fall on his own clock.
inline constexpr int kTimeOutLost = 1, kTimeOutClaimed = 2;
inline constexpr int kReasonTime = 0, kReasonResign = 1;

}  // namespace zanvo::chess
