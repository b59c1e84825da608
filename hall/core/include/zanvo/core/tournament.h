#pragma once
// Tournament state of a room and the date-time helpers of its clock.
// Date-times are day counts with the time of day as the fraction.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace zanvo {

constexpr double kMinuteDays = 1.0 / 1440.0;
constexpr double kCheckInDays = 10.0 * kMinuteDays;  // check-in runs 10 minutes

enum : int {
  TOURNAMENT_NONE = 0,
  TOURNAMENT_CHECK_IN = 1,
  TOURNAMENT_OPPONENTS_SET = 2,
  TOURNAMENT_ROUND_PASSED = 3,
  TOURNAMENT_WON = 4,
  TOURNAMENT_ELIMINATED = 7,
};

struct TournamentState {
  std::atomic<bool> room{false};
  std::atomic<bool> noTournament{false};
  std::atomic<bool> running{false};
  std::atomic<int> status{0};
  std::atomic<int32_t> hours{-1};

  std::mutex lock;  // the clock values and the winner; a leaf lock
  double serverTimeAtLogin = 0;
  double localTimeAtLogin = 0;
  double nextStart = 0;
  char winnerName[16] = {};
};

// The host's local clock as days since 1970-01-01 local midnight.
double LocalNowDays();
// Midnight of the day a date-time falls on.
double DateOf(double dateTime);
// The time of day of a date-time, truncated to whole seconds.
double TimeOfDay(double dateTime);
// Hours, minutes and seconds as a fraction of a day.
double EncodeTime(int hour, int minute, int second);

// The main window's line for a status (empty for 0 and unknown values).
std::string TournamentStatusText(int status, const std::string& winnerName);

}  // namespace zanvo
