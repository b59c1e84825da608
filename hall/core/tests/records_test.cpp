/*
 * Tests the record helpers: the send sequence and token chain, player decoding from wire bytes,
 * bounded text copy and minimum record sizes. It also tests the TableLog, which keeps recent table
 * records to send again after a count, and IsTableRecord, which decides which records that log
 * counts.
 */
#include <gtest/gtest.h>

#include "zanvo/core/records.h"
#include "zanvo/core/seat_hold_records.h"
#include "zanvo/core/table_log.h"

using namespace zanvo;

TEST(Records, FirstSendAndWrap) {
  ResetSendSequenceForTest();
  NetHeader h{};
  ProcessTokenChain().Stamp(h);
  EXPECT_EQ(NextSendSequence(), 1u);
  EXPECT_EQ(h.prevToken, 0u);
  // XOR with TokenMask gives back the drawn value, which must lie in 0..32767; the next stamp
  // carries it as prevToken.
  uint32_t drawn = h.token ^ TokenMask();
  EXPECT_LE(drawn, 32767u);
  NetHeader h2{};
  ProcessTokenChain().Stamp(h2);
  EXPECT_EQ(h2.prevToken, drawn);  // chain: the previous token is carried
  EXPECT_TRUE(TokenLooksValid(h2));

  // kSeqWrap itself is still handed out; only the call after it wraps to 0.
  ResetSendSequenceForTest(kSeqWrap - 1);
  EXPECT_EQ(NextSendSequence(), kSeqWrap);
  EXPECT_EQ(NextSendSequence(), 0u);
  EXPECT_EQ(NextSendSequence(), 1u);
}

TEST(Records, PlayerFromWireSanitises) {
  uint8_t wire[kPlayerWireSize];
  // The test writes userId, icon and accountId at byte offsets 16, 24 and 40. Decoding must cut
  // the unterminated name to 15 characters, turn the negative account into 0 and show the icon as
  // shownIcon.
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
  // Only 15 characters fit in the 16-byte field; the last byte is the terminator.
  CopyText(field, "a very long nickname indeed");
  EXPECT_EQ(std::string(field), "a very long nic");
  CopyText(field, "ab");
  EXPECT_EQ(field[2], 0);
  EXPECT_EQ(field[15], 0);
}

TEST(Records, ReadRecordRefusesShortBuffers) {
  uint8_t buf[sizeof(RoomSnapshot)] = {};
  RoomWelcome w;
  // A RoomWelcome needs 52 bytes, and id 4501 asks for 32.
  EXPECT_FALSE(ReadRecord(buf, 51, w));
  EXPECT_TRUE(ReadRecord(buf, 52, w));
  EXPECT_EQ(MinReceivedSize(ROOM_SNAPSHOT), 13728u);
  EXPECT_EQ(MinReceivedSize(4501), 32u);
}

namespace {

// Builds a record of size bytes with id and size in the header and the counter n right after it,
// so NumberOf can tell which record After handed back.
std::vector<uint8_t> Numbered(uint32_t id, uint32_t n, size_t size) {
  std::vector<uint8_t> b(size, 0);
  NetHeader h{};
  h.id = id;
  h.size = static_cast<uint32_t>(size);
  std::memcpy(b.data(), &h, sizeof h);
  std::memcpy(b.data() + sizeof h, &n, sizeof n);
  return b;
}

uint32_t NumberOf(const TableLog::Entry& e) {
  uint32_t n;
  std::memcpy(&n, e.bytes.data() + sizeof(NetHeader), sizeof n);
  return n;
}

}  // namespace

TEST(TableLog, TheRecordsAfterACountComeFromWhatIsKept) {
  TableLog log;
  for (uint32_t n = 0; n < 600; ++n) log.Add(Numbered(4501, n, 100).data(), 100, 7);
  EXPECT_EQ(log.Count(), 600u);
  // Only the newest kMaxRecords are kept; the case for 88 below returns all of them, so 600 - 88 =
  // 512 are kept.
  EXPECT_EQ(log.KeptFrom(), 600u - TableLog::kMaxRecords);
  struct Case {
    const char* name;
    uint32_t have;
    bool given;
    size_t records;
  };
  // have is the count the other side already holds. After returns records have..Count-1, and
  // nothing when have is below KeptFrom or above Count, 0xFFFFFFFF included.
  const Case cases[] = {
      {"all arrived", 600, true, 0},
      {"the last three lost", 597, true, 3},
      {"the oldest kept lost", 88, true, TableLog::kMaxRecords},
      {"one older than kept", 87, false, 0},
      {"more than were sent", 601, false, 0},
      {"a negative count", 0xFFFFFFFFu, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto after = log.After(c.have);
    ASSERT_EQ(after.has_value(), c.given);
    if (!after) continue;
    ASSERT_EQ(after->size(), c.records);
    for (size_t i = 0; i < after->size(); ++i) EXPECT_EQ(NumberOf((*after)[i]), c.have + i);
    if (!after->empty()) {
      EXPECT_EQ(after->front().sender, 7);
    }
  }

  // The byte bound: five records of 60,000 bytes do not all fit.
  for (uint32_t n = 600; n < 605; ++n) log.Add(Numbered(4501, n, 60000).data(), 60000);
  // The byte bound drops every 100-byte record and the first 60,000-byte one, keeping 601 to 604.
  EXPECT_EQ(log.KeptFrom(), 601u);
  // A record that is not kept leaves nothing before it to send again.
  log.Add(Numbered(4501, 605, 100).data(), 100, 0, false);
  EXPECT_EQ(log.Count(), 606u);
  EXPECT_FALSE(log.After(605).has_value());
  ASSERT_TRUE(log.After(606).has_value());
  EXPECT_TRUE(log.After(606)->empty());
}

TEST(TableLog, OnlyTheTablesRecordsAreCounted) {
  RoomChat tableLine{}, roomLine{};
  tableLine.h.id = roomLine.h.id = ROOM_CHAT;
  tableLine.scope = 1;
  NetHeader keepAlive{}, leave{}, result{}, resume{}, move{};
  keepAlive.id = ROOM_KEEPALIVE;
  leave.id = ROOM_LEAVE_TABLE;
  result.id = ROOM_GAME_RESULT;
  resume.id = ROOM_RESUME;
  move.id = 4501;
  struct Case {
    const char* name;
    const void* record;
    size_t length;
    bool counted;
  };
  const Case cases[] = {
      {"a game's record", &move, sizeof move, true},
      {"leaving the table", &leave, sizeof leave, true},
      {"a result", &result, sizeof result, true},
      {"a table's chat line", &tableLine, sizeof tableLine, true},
      {"a room's chat line", &roomLine, sizeof roomLine, false},
      {"a chat line too short to say where", &tableLine, sizeof tableLine - 1, false},
      {"a keep-alive", &keepAlive, sizeof keepAlive, false},
      {"a resume", &resume, sizeof resume, false},
      {"shorter than a header", &move, sizeof move - 1, false},
  };
  // A chat line counts only when its scope is set and the record is long enough to hold the scope;
  // a cut header counts as nothing.
  for (const Case& c : cases) EXPECT_EQ(IsTableRecord(c.record, c.length), c.counted) << c.name;
}
