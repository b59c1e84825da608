/*
 * Checks that timeGetTime moves forward with real time, that Random15 stays within 0..32767 and
 * repeats for a seed, and that TickElapsed needs strictly more than the interval, also across the
 * 32-bit wrap.
 */
#include <gtest/gtest.h>

#include <thread>

#include "zanvo/platform/tick.h"

using namespace zanvo;

TEST(Tick, AdvancesWithTime) {
  uint32_t a = timeGetTime();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  uint32_t b = timeGetTime();
  // The unsigned difference stays right even if the counter wraps between the two reads; 15 leaves
  // 5 ms of slack.
  EXPECT_GE(static_cast<uint32_t>(b - a), 15u);
}

TEST(Random, FifteenBitRangeAndSeedable) {
  // The classic generator seeded with 1 starts 41, 18467, 6334.
  SeedRandom(1);
  EXPECT_EQ(Random15(), 41);
  EXPECT_EQ(Random15(), 18467);
  EXPECT_EQ(Random15(), 6334);
  SeedRandom(12345);
  int first = Random15();
  for (int i = 0; i < 100000; ++i) {
    int v = Random15();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 32767);
  }
  // The same seed must give the same first value again.
  SeedRandom(12345);
  EXPECT_EQ(Random15(), first);
}

TEST(Tick, ElapsedIsStrictlyLaterAndSurvivesTheWrap) {
  struct Case {
    uint32_t now, start, interval;
    bool elapsed;
  };
  // Across the wrap, 0xFFFFFFF0 to 5 is 16 + 5 = 21 ms; a zero interval at now == start is still
  // not elapsed.
  const Case cases[] = {
      {1000, 0, 1000, false},             // exactly the interval: not yet
      {1001, 0, 1000, true},
      {5, 0xFFFFFFF0u, 20, true},         // 21 ms across the wrap
      {3, 0xFFFFFFF0u, 20, false},        // 19 ms across the wrap
      {100, 100, 0, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TickElapsed(c.now, c.start, c.interval), c.elapsed) << c.now << " " << c.start << " " << c.interval;
}
