/*
 * Millisecond ticks from the steady clock truncated to 32 bits, and an atomically stepped random
 * state.
 */
#include "zanvo/platform/tick.h"

#include <atomic>
#include <chrono>

namespace zanvo {

uint32_t timeGetTime() {
  using namespace std::chrono;
  auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  return static_cast<uint32_t>(ms);
}

namespace {
std::atomic<uint32_t> g_randState{1};
}

void SeedRandom(uint32_t seed) { g_randState.store(seed, std::memory_order_relaxed); }

// A compare-exchange loop gives concurrent callers distinct states; from state 1 the next state is
// 2745024, whose bits 16 to 30 give 41.
int Random15() {
  uint32_t cur = g_randState.load(std::memory_order_relaxed);
  uint32_t next;
  do {
    next = cur * 214013u + 2531011u;
  } while (!g_randState.compare_exchange_weak(cur, next, std::memory_order_relaxed));
  return static_cast<int>((next >> 16) & 0x7fff);
}

}  // namespace zanvo
