#pragma once
// The millisecond tick counter (monotonic) and the 15-bit random generator.
#include <cstdint>

namespace zanvo {

// Milliseconds from a monotonic clock; wraps like a 32-bit tick counter.
uint32_t timeGetTime();

// A period has passed when now is strictly later than start + interval;
// unsigned arithmetic keeps this right across the tick counter's wrap.
inline bool TickElapsed(uint32_t now, uint32_t start, uint32_t interval) { return now - start > interval; }

// Process-wide pseudo-random generator with the classic 15-bit range
// 0..32767 (a linear congruential generator, like the C library's rand).
void SeedRandom(uint32_t seed);
int Random15();

}  // namespace zanvo
