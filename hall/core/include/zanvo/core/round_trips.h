#pragma once
// The round trips the lag meter shows, read through the session facade.
#include <cstdint>

namespace zanvo {

// The own connection's round trip now, ms; -1 before the first answer.
int GetRecentLatency();
// A room player's round trip as the server measured it, ms; -1 unknown.
int GetRoundTrip(int32_t userId);

}  // namespace zanvo
