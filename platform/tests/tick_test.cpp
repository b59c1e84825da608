#include <gtest/gtest.h>

#include <thread>

#include "zanvo/platform/tick.h"

using namespace zanvo;

TEST(Tick, AdvancesWithTime) {
  uint32_t a = timeGetTime();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  uint32_t b = timeGetTime();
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
  SeedRandom(12345);
  EXPECT_EQ(Random15(), first);
}
