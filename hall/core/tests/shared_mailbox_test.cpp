#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "zanvo/core/shared_mailbox.h"

using namespace zanvo;

namespace {

std::string uniqueName(const char* base) {
  static int n = 0;
  return std::string(base) + "_" + std::to_string(::getpid()) + "_" + std::to_string(++n);
}

std::vector<uint8_t> makeRecord(uint32_t id, uint32_t size, uint8_t fill) {
  std::vector<uint8_t> r(size, fill);
  std::memcpy(r.data(), &id, 4);
  std::memcpy(r.data() + 4, &size, 4);
  return r;
}

uint32_t idOf(const std::vector<uint8_t>& r) {
  uint32_t id;
  std::memcpy(&id, r.data(), 4);
  return id;
}

}  // namespace

TEST(Mailbox, DefaultSizeAndEmptyFlag) {
  std::string name = uniqueName("zt_size");
  CSMsgShare w;
  ASSERT_TRUE(w.createWriter(name.c_str(), 0));
  uint32_t flag = 7;
  CSFMClient c;
  ASSERT_TRUE(c.open(FILE_MAP_READ | FILE_MAP_WRITE, name.c_str()));
  EXPECT_EQ(c.size(), 65536u);
  ASSERT_TRUE(c.readAt(0, &flag, 4));
  EXPECT_EQ(flag, 0u);
}

// A section that already exists under the name (planted by someone else, or
// left by a crashed program) is never taken over; a new one is private.
TEST(Mailbox, CreationIsExclusiveAndPrivate) {
  std::string name = uniqueName("zt_excl");
  CSFMServer first;
  ASSERT_TRUE(first.create(nullptr, name.c_str(), 0));
  struct stat st {};
  int fd = shm_open(("/" + name).c_str(), O_RDONLY, 0);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(fstat(fd, &st), 0);
  close(fd);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  CSMsgShare second;
  EXPECT_FALSE(second.createWriter(name.c_str(), 0));
  EXPECT_FALSE(second.hasView());
  CSFMServer third;
  EXPECT_FALSE(third.create(nullptr, name.c_str(), 0));
}

TEST(Mailbox, NewNamesCarrySixtyFourRandomBits) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    std::string n = NewSectionName("msgin_");
    ASSERT_EQ(n.size(), 6u + 16u) << n;
    EXPECT_EQ(n.rfind("msgin_", 0), 0u);
    EXPECT_EQ(n.find_first_not_of("0123456789abcdef", 6), std::string::npos) << n;
    seen.insert(n);
  }
  EXPECT_EQ(seen.size(), 100u);
}

// The other process shrinks the section under us: reading and writing fail
// cleanly instead of raising SIGBUS.
TEST(Mailbox, ShrunkSectionIsNoCrash) {
  std::string name = uniqueName("zt_shrink");
  CSMsgShare hall, game;
  ASSERT_TRUE(hall.createWriter(name.c_str(), 0));
  ASSERT_TRUE(game.openReader(FILE_MAP_READ | FILE_MAP_WRITE, name.c_str()));
  ASSERT_TRUE(hall.post(makeRecord(7, 4000, 1).data()));

  for (off_t to : {off_t{0}, off_t{100}}) {
    SCOPED_TRACE(to);
    int fd = shm_open(("/" + name).c_str(), O_RDWR, 0);
    ASSERT_GE(fd, 0);
    uint32_t full = 1;
    ASSERT_EQ(pwrite(fd, &full, 4, 0), 4);
    ASSERT_EQ(ftruncate(fd, to), 0);
    close(fd);
    std::vector<uint8_t> out;
    EXPECT_FALSE(game.take(out));
    EXPECT_FALSE(hall.take(out));
    hall.post(makeRecord(8, 4000, 2).data());
    hall.flush();
  }
}
TEST(Mailbox, ReaderOnMissingNameYieldsNothing) {
  CSMsgShare r;
  EXPECT_FALSE(r.openReader(FILE_MAP_READ | FILE_MAP_WRITE, "zt_no_such_section_at_all"));
  std::vector<uint8_t> out;
  EXPECT_FALSE(r.take(out));
  r.flush();
  EXPECT_FALSE(r.hasView());
}

TEST(Mailbox, TakeOnEmptyLeavesFlagZero) {
  std::string name = uniqueName("zt_empty");
  CSMsgShare w, r;
  ASSERT_TRUE(w.createWriter(name.c_str(), 0));
  ASSERT_TRUE(r.openReader(FILE_MAP_READ | FILE_MAP_WRITE, name.c_str()));
  std::vector<uint8_t> out;
  EXPECT_FALSE(r.take(out));
  CSFMClient c;
  ASSERT_TRUE(c.open(FILE_MAP_READ, name.c_str()));
  uint32_t flag = 7;
  ASSERT_TRUE(c.readAt(0, &flag, 4));
  EXPECT_EQ(flag, 0u);
}

TEST(Mailbox, RefusesImpossibleSizes) {
  std::string name = uniqueName("zt_bad");
  CSMsgShare w, r;
  ASSERT_TRUE(w.createWriter(name.c_str(), 4096));
  ASSERT_TRUE(r.openReader(FILE_MAP_READ | FILE_MAP_WRITE, name.c_str()));
  EXPECT_FALSE(w.post(makeRecord(1, 20, 0).data()));    // shorter than a header
  EXPECT_FALSE(w.post(makeRecord(1, 4093, 0).data()));  // past the record area
  EXPECT_TRUE(w.post(makeRecord(1, 4092, 0).data()));   // exactly fits
  std::vector<uint8_t> out;
  EXPECT_TRUE(r.take(out));
  EXPECT_EQ(out.size(), 4092u);

  // A corrupt size written by the other side is dropped, not copied.
  CSFMClient raw;
  ASSERT_TRUE(raw.open(FILE_MAP_READ | FILE_MAP_WRITE, name.c_str()));
  uint32_t huge = 0x7fffffff, one = 1;
  ASSERT_TRUE(raw.writeAt(8, &huge, 4));
  ASSERT_TRUE(raw.writeAt(0, &one, 4));
  EXPECT_FALSE(r.take(out));
  uint32_t flag = 7;
  ASSERT_TRUE(raw.readAt(0, &flag, 4));
  EXPECT_EQ(flag, 0u);  // the mailbox is free again
}

// A game that never reads cannot make the hall queue without end.
TEST(Mailbox, WaitingQueueIsBounded) {
  std::string name = uniqueName("zt_bound");
  CSMsgShare w;
  ASSERT_TRUE(w.createWriter(name.c_str(), 0));
  std::vector<uint8_t> rec = makeRecord(5, 40, 0);
  ASSERT_TRUE(w.post(rec.data()));  // fills the mailbox
  for (size_t i = 0; i < kMailboxQueueMax; ++i) ASSERT_TRUE(w.post(rec.data())) << i;
  EXPECT_FALSE(w.post(rec.data()));
  EXPECT_EQ(w.pendingCount(), kMailboxQueueMax);
}

TEST(Mailbox, ShortSectionIsNotOpened) {
  // A section smaller than a header holds no record.
  std::string name = uniqueName("zt_short");
  CSFMServer s;
  ASSERT_TRUE(s.create(nullptr, name.c_str(), 16));
  CSFMClient c;
  EXPECT_FALSE(c.open(FILE_MAP_READ, name.c_str()));
}

// The game side runs in a real second process: it opens msgin as reader,
// creates msgout as writer, and echoes every record with id + 1000.
TEST(Mailbox, TwoProcessesQueueInOrder) {
  std::string in = uniqueName("zt_msgin"), out = uniqueName("zt_msgout");
  CSMsgShare hallIn;
  ASSERT_TRUE(hallIn.createWriter(in.c_str(), 0));

  // Three records queued before the game even exists: one in the mailbox,
  // two waiting in order.
  for (uint32_t i = 0; i < 3; ++i) ASSERT_TRUE(hallIn.post(makeRecord(100 + i, 40 + i, uint8_t(i)).data()));
  EXPECT_EQ(hallIn.pendingCount(), 2u);

  // The hall writes a byte here once it has read all three echoes; the game
  // keeps its mailbox (and its name) until then.
  int done[2];
  ASSERT_EQ(::pipe(done), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(done[1]);
    CSMsgShare gameIn, gameOut;
    if (!gameIn.openReader(FILE_MAP_READ | FILE_MAP_WRITE, in.c_str())) _exit(2);
    if (!gameOut.createWriter(out.c_str(), 0)) _exit(3);
    int echoed = 0;
    for (int turn = 0; turn < 5000 && echoed < 3; ++turn) {
      std::vector<uint8_t> rec;
      if (gameIn.take(rec)) {
        for (size_t k = 8; k < rec.size(); ++k)
          if (rec[k] != uint8_t(echoed)) _exit(4);  // payload intact
        uint32_t id = idOf(rec) + 1000;
        std::memcpy(rec.data(), &id, 4);
        gameOut.post(rec.data());
        ++echoed;
      }
      gameOut.flush();
      usleep(1000);
    }
    while (gameOut.pendingCount() > 0) {
      gameOut.flush();
      usleep(1000);
    }
    pollfd hallDone{done[0], POLLIN, 0};
    if (::poll(&hallDone, 1, 20000) != 1) _exit(6);
    _exit(echoed == 3 ? 0 : 5);
  }

  CSMsgShare hallOut;
  std::vector<uint32_t> got;
  for (int turn = 0; turn < 5000 && got.size() < 3; ++turn) {
    if (!hallOut.hasView()) hallOut.openReader(FILE_MAP_READ | FILE_MAP_WRITE, out.c_str());
    hallIn.flush();
    std::vector<uint8_t> rec;
    if (hallOut.take(rec)) {
      EXPECT_EQ(rec.size(), 40u + got.size());
      got.push_back(idOf(rec));
    }
    usleep(1000);
  }
  ::close(done[0]);
  EXPECT_EQ(::write(done[1], "x", 1), 1);
  ::close(done[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(got, (std::vector<uint32_t>{1100, 1101, 1102}));
}

// ---- doorbells ----------------------------------------------------------------

namespace {

bool readable(const CDoorbell& bell, int ms = 0) {
  pollfd p{bell.fd(), POLLIN, 0};
  return ::poll(&p, 1, ms) == 1;
}

}  // namespace

TEST(Doorbell, RingsAddUpAndAreReadOnce) {
  CDoorbell bell;
  EXPECT_FALSE(bell.drain());  // no bell: nothing, no failure
  bell.ring();
  ASSERT_TRUE(bell.create());
  EXPECT_FALSE(readable(bell));
  for (int i = 0; i < 3; ++i) bell.ring();
  EXPECT_TRUE(readable(bell));
  EXPECT_TRUE(bell.drain());
  EXPECT_FALSE(readable(bell));
  EXPECT_FALSE(bell.drain());
}

TEST(Doorbell, AdoptTakesOnlyAnEventfd) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  CDoorbell bell;
  EXPECT_FALSE(bell.adopt(fds[0]));
  EXPECT_EQ(bell.fd(), -1);
  EXPECT_GE(::fcntl(fds[0], F_GETFD), 0) << "a refused descriptor is not ours to close";
  EXPECT_FALSE(bell.adopt(-1));
  ::close(fds[0]);
  ::close(fds[1]);

  CDoorbell made;
  ASSERT_TRUE(made.create());
  ASSERT_TRUE(bell.adopt(::dup(made.fd())));
  bell.ring();
  EXPECT_TRUE(made.drain()) << "both name the same counter";
}

// The writer rings the reader's bell when a record is in the mailbox, the
// reader rings the writer's when the mailbox is empty again; nothing else.
TEST(Doorbell, FlushAndTakeRingTheOtherSide) {
  std::string name = uniqueName("zt_bell");
  CDoorbell readerBell, writerBell;
  ASSERT_TRUE(readerBell.create());
  ASSERT_TRUE(writerBell.create());
  CSMsgShare writer, reader;
  ASSERT_TRUE(writer.createWriter(name.c_str(), 0));
  ASSERT_TRUE(reader.openReader(FILE_MAP_READ | FILE_MAP_WRITE, name.c_str()));
  writer.setPeerBell(&readerBell);
  reader.setPeerBell(&writerBell);
  std::vector<uint8_t> rec;

  struct Step {
    const char* what;
    std::function<void()> act;
    bool readerRung, writerRung;
  };
  const Step steps[] = {
      {"a post into the empty mailbox", [&] { writer.post(makeRecord(1, 40, 1).data()); }, true, false},
      {"a post that has to wait", [&] { writer.post(makeRecord(2, 40, 2).data()); }, false, false},
      {"a flush while the mailbox is full", [&] { writer.flush(); }, false, false},
      {"the take that empties it", [&] { ASSERT_TRUE(reader.take(rec)); }, false, true},
      {"the flush of the waiting one", [&] { writer.flush(); }, true, false},
      {"the take of the last", [&] { ASSERT_TRUE(reader.take(rec)); }, false, true},
      {"a take of nothing", [&] { ASSERT_FALSE(reader.take(rec)); }, false, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.act();
    EXPECT_EQ(readerBell.drain(), s.readerRung);
    EXPECT_EQ(writerBell.drain(), s.writerRung);
  }
}

// Both processes wait on their bells alone, with no timer: every record
// still arrives, in order, also when the sender queues them faster than the
// one-record mailbox takes them.
TEST(Doorbell, TwoProcessesEchoOnTheirBellsAlone) {
  constexpr uint32_t kCount = 50;
  constexpr int kWaitMs = 5000;  // far above a ring's delay; a lost ring fails
  std::string in = uniqueName("zt_bellin"), out = uniqueName("zt_bellout");
  CDoorbell hallBell, gameBell;
  ASSERT_TRUE(hallBell.create());
  ASSERT_TRUE(gameBell.create());
  CSMsgShare hallIn;
  ASSERT_TRUE(hallIn.createWriter(in.c_str(), 0));
  hallIn.setPeerBell(&gameBell);

  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    CSMsgShare gameIn, gameOut;
    if (!gameIn.openReader(FILE_MAP_READ | FILE_MAP_WRITE, in.c_str())) _exit(2);
    if (!gameOut.createWriter(out.c_str(), 0)) _exit(3);
    gameIn.setPeerBell(&hallBell);
    gameOut.setPeerBell(&hallBell);
    hallBell.ring();  // the hall opens our queue once it exists
    uint32_t echoed = 0;
    while (echoed < kCount || gameOut.pendingCount() > 0) {
      std::vector<uint8_t> rec;
      while (gameIn.take(rec)) {
        uint32_t id = idOf(rec) + 1000;
        std::memcpy(rec.data(), &id, 4);
        if (!gameOut.post(rec.data())) _exit(4);
        ++echoed;
      }
      gameOut.flush();
      if (echoed == kCount && gameOut.pendingCount() == 0) break;
      if (!readable(gameBell, kWaitMs)) _exit(5);
      gameBell.drain();
    }
    // Our section stays until the hall has taken the last echo.
    if (!readable(gameBell, kWaitMs)) _exit(6);
    _exit(0);
  }

  for (uint32_t i = 0; i < kCount; ++i) ASSERT_TRUE(hallIn.post(makeRecord(100 + i, 40, uint8_t(i)).data()));
  CSMsgShare hallOut;
  hallOut.setPeerBell(&gameBell);
  std::vector<uint32_t> got;
  while (got.size() < kCount) {
    if (!readable(hallBell, kWaitMs)) break;
    hallBell.drain();
    if (!hallOut.hasView()) hallOut.openReader(FILE_MAP_READ | FILE_MAP_WRITE, out.c_str());
    std::vector<uint8_t> rec;
    while (hallOut.take(rec)) got.push_back(idOf(rec));
    hallIn.flush();
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ASSERT_EQ(got.size(), kCount);
  for (uint32_t i = 0; i < kCount; ++i) EXPECT_EQ(got[i], 1100 + i);
}
