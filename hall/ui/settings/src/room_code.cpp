/*
 * Decodes a fixed-position room code into numbers and a seat count, and splits a "host:port:room"
 * address. Both rely on ParseInt, which accepts only text that is wholly an in-range decimal int.
 */
#include "zanvo/ui/room_code.h"

#include <charconv>
#include <string_view>

namespace zanvo::ui {

namespace {

// On failure out is left untouched, so callers can reuse one variable across attempts.
bool ParseInt(std::string_view text, int& out) {
  if (text.empty()) return false;
  int v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  out = v;
  return true;
}

}  // namespace

int SeatsForLayout(int layout) {
  switch (layout) {
    case 1: return 1;
    case 2:
    case 3: return 2;
    case 4: return 3;
    case 5:
    case 6: return 4;
    case 7: return 5;
    case 8:
    case 9: return 6;
    default: return 0;
  }
}

// Fields sit at fixed offsets: "1234057" gives gameId 123, mode 4, variant 5, layout 7, and so
// seats 5. A missing or non-numeric field keeps the RoomCode default.
RoomCode ParseRoomCode(const std::string& code) {
  RoomCode r;
  std::string_view c(code);
  int v = 0;
  if (c.size() >= 3 && ParseInt(c.substr(0, 3), v)) {
    r.gameId = v;
    r.gameIdIsNumber = true;
  }
  if (c.size() >= 4 && c[3] >= '0' && c[3] <= '9') r.mode = c[3] - '0';
  if (c.size() >= 6 && ParseInt(c.substr(4, 2), v)) r.variant = v;
  if (c.size() >= 7 && ParseInt(c.substr(6), v)) r.layout = v;
  r.seats = SeatsForLayout(r.layout);
  return r;
}

bool SplitRoomAddress(const std::string& address, std::string& host, uint16_t& port, int& room) {
  size_t a = address.find(':');
  if (a == std::string::npos) return false;
  size_t b = address.find(':', a + 1);
  if (b == std::string::npos) return false;
  // Host is written before the port is checked, so it can change even when false is returned.
  host = address.substr(0, a);
  int p = 0;
  if (host.empty() || !ParseInt(std::string_view(address).substr(a + 1, b - a - 1), p) || p < 1 || p > 65535)
    return false;
  port = static_cast<uint16_t>(p);
  std::string_view rest = std::string_view(address).substr(b + 1);
  size_t c = rest.find(':');
  if (c != std::string_view::npos) rest = rest.substr(0, c);
  // A non-numeric room gives 0, not a failure; "h:80:abc" returns true.
  room = 0;
  int n = 0;
  if (ParseInt(rest, n)) room = n;
  return true;
}

}  // namespace zanvo::ui
