// Tournament status and the clock that counts down to the next start.
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>

#include "zanvo/core/messages.h"
#include "zanvo/core/room_model.h"
#include "zanvo/core/tournament.h"

namespace zanvo {

// Local wall time as fractional days since the epoch: seconds plus the zone offset (tm_gmtoff)
// plus the sub-second part, divided by 86400. At local noon the fraction is .5.
double LocalNowDays() {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t secs = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&secs, &local);
  double frac = duration<double>(now - system_clock::from_time_t(secs)).count();
  return (static_cast<double>(secs) + static_cast<double>(local.tm_gmtoff) + frac) / 86400.0;
}

double DateOf(double dateTime) { return std::floor(dateTime); }

double TimeOfDay(double dateTime) {
  double frac = dateTime - std::floor(dateTime);
  // Round to milliseconds first so 20:00:00 does not decode as 19:59:59.
  long long ms = std::llround(frac * 86400000.0);
  // Whole seconds modulo a day. A fraction that rounds up to 86400000 ms wraps to 0 rather than
  // giving 1.0.
  long long secs = (ms / 1000) % 86400;
  return static_cast<double>(secs) / 86400.0;
}

// EncodeTime(20, 0, 0) is 20/24 ≈ 0.8333 of a day.
double EncodeTime(int hour, int minute, int second) { return hour / 24.0 + minute / 1440.0 + second / 86400.0; }

std::string TournamentStatusText(int status, const std::string& winnerName) {
  switch (status) {
    case TOURNAMENT_CHECK_IN: return "Check in, tournament will start in 10 minutes.";
    case TOURNAMENT_OPPONENTS_SET: return "Opponents specified, new round will start in one minute.";
    case TOURNAMENT_ROUND_PASSED: return "You passed current round, please wait for next round.";
    case TOURNAMENT_WON: return winnerName + " has won Elite Tournament!";
    case TOURNAMENT_ELIMINATED: return "You are eliminated from the tournament.";
    // Only TOURNAMENT_WON uses winnerName. Unknown statuses give empty text.
    default: return {};
  }
}

// ---- CNetRoom: tournament part -------------------------------------------------

void CNetRoom::setStatus(int status, bool postIt) {
  // The status is stored outside tournament_.lock. Posting UM_TOURNAMENT_STATUS to mainWindow_ is
  // what makes the change show.
  tournament_.status = status;
  if (postIt) post(mainWindow_, UM_TOURNAMENT_STATUS);
}

std::string CNetRoom::winnerName() {
  std::lock_guard<std::mutex> g(tournament_.lock);
  return std::string(TextOf(tournament_.winnerName));
}

double CNetRoom::nextStart() {
  std::lock_guard<std::mutex> g(tournament_.lock);
  return tournament_.nextStart;
}

void CNetRoom::winnerCheck() {
  int taken = 0;
  int32_t holder = -1;
  int seats = std::min<int>(seatCount_, kTableSlots);
  for (int t = 0; t < kTableCount; ++t) {
    for (int i = 0; i < seats; ++i) {
      int32_t h = tables_[t].holder[i];
      if (h != -1) {
        ++taken;
        holder = h;
      }
    }
  }
  // Exactly one taken seat across all tables means its holder won. None, or two or more, means no
  // winner yet.
  if (taken != 1) return;
  PLAYERINFO p = playerById(holder);
  {
    std::lock_guard<std::mutex> g(tournament_.lock);
    // An unknown player (userId -1) leaves the winner's name empty.
    if (p.userId == -1) CopyText(tournament_.winnerName, "");
    else CopyText(tournament_.winnerName, TextOf(p.name));
  }
  setStatus(TOURNAMENT_WON);
}

void CNetRoom::statusUpdate(int kind) {
  switch (kind) {
    case 0: setStatus(TOURNAMENT_NONE, false); break;
    case 1:
      tournament_.running = true;
      setStatus(TOURNAMENT_CHECK_IN);
      break;
    case 2: {
      int s = 0, ownT = -1, ownS = -1;
      bool noneInPlay = true;
      int seats = std::min<int>(seatCount_, kTableSlots);
      int32_t me = myUserId_;
      for (int t = 0; t < kTableCount; ++t) {
        for (int i = 0; i < seats; ++i) {
          int32_t h = tables_[t].holder[i];
          if (h == -1) continue;
          ++s;
          if (h == me) {
            ownT = t;
            ownS = i;
          }
        }
        if (tables_[t].inPlay == 1) {
          noneInPlay = false;
          // Counting stops at the first table in play. Seats at later tables are neither counted
          // in s nor searched for our own seat.
          break;
        }
      }
      bool seated = ownT >= 0;
      if (seated) setMyPosition(ownT, ownS);
      // Checked in order: alone at our table while others remain means passed; no table in play
      // with others seated means opponents set; the only seat left anywhere means won.
      if (seated && s > 1 && takenSeats(ownT) == 1) setStatus(TOURNAMENT_ROUND_PASSED);
      else if (seated && noneInPlay && s > 1) setStatus(TOURNAMENT_OPPONENTS_SET);
      else if (seated && s == 1) setStatus(TOURNAMENT_WON);
      break;
    }
    case 3: {
      int tablesTaken = 0;
      // Counting stops at two tables, since only "exactly one" matters.
      for (int t = 0; t < kTableCount && tablesTaken < 2; ++t)
        if (takenSeats(t) > 0) ++tablesTaken;
      setStatus(tablesTaken == 1 ? TOURNAMENT_WON : TOURNAMENT_ROUND_PASSED);
      break;
    }
    case 4:
      setStatus(TOURNAMENT_ELIMINATED);
      setMyPosition(-1, -1);
      break;
    case 5:
    case 6: {
      int s = takenSeatsInRoom();
      int own = ownTableBySeats();
      int m = own >= 0 ? takenSeats(own) : 0;
      if (m == 1 && s > 1) setStatus(TOURNAMENT_ROUND_PASSED);
      else if (kind == 6 && m == 1 && s == 1) setStatus(TOURNAMENT_WON);
      break;
    }
    default: break;
  }
}

void CNetRoom::setLoginClock(int8_t hour, int8_t minute, int8_t second) {
  double n = now();
  std::lock_guard<std::mutex> g(tournament_.lock);
  // The server's clock at login is placed on today's local date. Later server times are local now
  // shifted by this pair's difference.
  tournament_.serverTimeAtLogin = DateOf(n) + EncodeTime(hour, minute, second);
  tournament_.localTimeAtLogin = n;
}

double CNetRoom::serverTimeOfDay() {
  double n = now();
  std::lock_guard<std::mutex> g(tournament_.lock);
  // Login at local 10:00 with server 12:00, queried at local 11:30: 11:30 − 10:00 + 12:00 gives
  // 13:30 server time.
  return TimeOfDay(n - tournament_.localTimeAtLogin + tournament_.serverTimeAtLogin);
}

double CNetRoom::nextStartServerTime() {
  std::lock_guard<std::mutex> g(tournament_.lock);
  return TimeOfDay(tournament_.nextStart - tournament_.localTimeAtLogin + tournament_.serverTimeAtLogin);
}

void CNetRoom::setTournamentHours(int32_t word) {
  if (word == -1) {
    tournament_.room = false;
    tournament_.noTournament = true;
    return;
  }
  tournament_.room = true;
  tournament_.noTournament = false;
  tournament_.hours = word;
  // The word packs four start hours, one per byte in memory order. −1 means the room holds no
  // tournament.
  int8_t hours[4];
  std::memcpy(hours, &word, sizeof hours);

  double n = now();
  double serverAtLogin, localAtLogin;
  {
    std::lock_guard<std::mutex> g(tournament_.lock);
    serverAtLogin = tournament_.serverTimeAtLogin;
    localAtLogin = tournament_.localTimeAtLogin;
  }
  double today = DateOf(n);
  for (int i = 0; i < 4; ++i) {
    double hourDays = hours[i] / 24.0;
    double elapsed = n - localAtLogin;
    double start = today + hourDays;
    if (start < serverAtLogin) {
      // Started before login: still in its check-in period? A server day that
      // rolled over since (a negative difference) is not.
      double since = serverTimeOfDay() - hourDays;
      if (since >= 0 && since < kCheckInDays) statusUpdate(1);
    } else {
      // d is how far after login this start falls, in days. A start passed less than kCheckInDays
      // ago triggers check-in. The first start still ahead becomes nextStart in local time.
      double d = start - serverAtLogin;
      if (d < elapsed && elapsed < d + kCheckInDays) statusUpdate(1);
      if (d > elapsed) {
        std::lock_guard<std::mutex> g(tournament_.lock);
        tournament_.nextStart = d + localAtLogin;
        return;
      }
    }
  }
  // No start left today: tomorrow's first one, in local time.
  std::lock_guard<std::mutex> g(tournament_.lock);
  // With hours[0] = 20, tomorrow's 20:00 server time is shifted into local time by the login
  // offset.
  tournament_.nextStart = (today + hours[0] / 24.0 + 1.0) - serverAtLogin + localAtLogin;
}

double CNetRoom::timeLeft() {
  if (!tournament_.room) return 0;  // only tournament rooms count down
  double n = now();
  double next = nextStart();
  if (next > n) return next - n;
  // Once nextStart has passed, check-in is announced and the next start is recomputed from the
  // stored hours. This call still returns 0.
  statusUpdate(1);
  setTournamentHours(tournament_.hours);
  return 0;
}

}  // namespace zanvo
