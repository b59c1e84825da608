#pragma once
#include <cstdint>

namespace zanvo {

// Milliseconds from a monotonic clock; wraps like a 32-bit tick counter.
uint32_t timeGetTime();

// Process-wide pseudo-random generator with the classic 15-bit range
// 0..32767 (a linear congruential generator, like the C library's rand).
void SeedRandom(uint32_t seed);
int Random15();

}  // namespace zanvo
