/*
 * Checks that the lobby model stores a room-counts record only when the record holds as many
 * counts as it claims, ignoring any trailing bytes, and that a refused record leaves the earlier
 * counts in place.
 */
#include <gtest/gtest.h>

#include "social_test_support.h"
#include "zanvo/core/records.h"
#include "zanvo/social/lobby_model.h"

using namespace zanvo;
using namespace zanvo::testing;

namespace {

TEST(LobbyModel, CountsAreReadOnlyAsFarAsTheRecordHoldsThem) {
  struct Case {
    const char* what;
    Bytes record;
    bool stored;
    std::vector<int32_t> counts;
  };
  const Case cases[] = {
      {"count 0", CountsRecord(0, {}), true, {}},
      {"three counts", CountsRecord(3, {4, 0, 12}), true, {4, 0, 12}},
      {"trailing bytes", CountsRecord(2, {1, 2}, 7), true, {1, 2}},
      {"oversized count", CountsRecord(3, {1, 2}), false, {9}},
      {"huge count", CountsRecord(0x7fffffff, {1}), false, {9}},
      {"negative count", CountsRecord(-1, {1}), false, {9}},
      {"shorter than its head", Bytes(35, 0), false, {9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CNetRoomLobby model;
    // Every case starts from a stored {9}, so an expected {9} shows that the refused record
    // changed nothing.
    Bytes first = CountsRecord(1, {9});
    ASSERT_TRUE(model.storeCounts(first.data(), first.size()));
    EXPECT_EQ(model.storeCounts(c.record.data(), c.record.size()), c.stored);
    EXPECT_EQ(model.counts(), c.counts);
  }
}

}  // namespace
