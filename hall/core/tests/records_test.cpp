#include <gtest/gtest.h>

#include "zanvo/core/records.h"

using namespace zanvo;

TEST(Records, FirstSendAndWrap) {
  ResetSendSequenceForTest();
  NetHeader h{};
  ProcessTokenChain().Stamp(h);
  EXPECT_EQ(NextSendSequence(), 1u);
  EXPECT_EQ(h.prevToken, 0u);
  uint32_t drawn = h.token ^ TokenMask();
  EXPECT_LE(drawn, 32767u);
  NetHeader h2{};
  ProcessTokenChain().Stamp(h2);
  EXPECT_EQ(h2.prevToken, drawn);  // chain: the previous token is carried
  EXPECT_TRUE(TokenLooksValid(h2));

  ResetSendSequenceForTest(kSeqWrap - 1);
  EXPECT_EQ(NextSendSequence(), kSeqWrap);
  EXPECT_EQ(NextSendSequence(), 0u);
  EXPECT_EQ(NextSendSequence(), 1u);
}

TEST(Records, PlayerFromWireSanitises) {
  uint8_t wire[kPlayerWireSize];
  std::memset(wire, 'A', sizeof wire);  // a name with no terminator
  PLAYERINFO src = EmptyPlayer();
  src.accountId = -7;
  src.icon = 12;
  src.userId = 5;
  std::memcpy(wire + 16, &src.userId, 4);
  std::memcpy(wire + 24, &src.icon, 4);
  std::memcpy(wire + 40, &src.accountId, 4);
  PLAYERINFO p = PlayerFromWire(wire);
  EXPECT_EQ(p.name[15], 0);
  EXPECT_EQ(TextOf(p.name).size(), 15u);
  EXPECT_EQ(p.accountId, 0);
  EXPECT_EQ(p.shownIcon, 12);
  EXPECT_EQ(p.userId, 5);
}

TEST(Records, CopyTextCutsAndTerminates) {
  char field[16];
  std::memset(field, 'x', sizeof field);
  CopyText(field, "a very long nickname indeed");
  EXPECT_EQ(std::string(field), "a very long nic");
  CopyText(field, "ab");
  EXPECT_EQ(field[2], 0);
  EXPECT_EQ(field[15], 0);
}

TEST(Records, ReadRecordRefusesShortBuffers) {
  uint8_t buf[sizeof(RoomSnapshot)] = {};
  RoomWelcome w;
  EXPECT_FALSE(ReadRecord(buf, 51, w));
  EXPECT_TRUE(ReadRecord(buf, 52, w));
  EXPECT_EQ(MinReceivedSize(ROOM_SNAPSHOT), 13728u);
  EXPECT_EQ(MinReceivedSize(4501), 32u);
}
