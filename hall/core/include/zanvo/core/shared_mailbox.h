#pragma once
// The hall-game channel: one named shared-memory section per direction, each
// a single-record mailbox (flag word at 0, record at 4). The writer keeps its
// own queue of records waiting for the mailbox to empty.
//
// Sections are read and written through their descriptor (pread/pwrite),
// never through a mapping: the other process can shrink a section at any
// time, which would make every touch of a mapping past the new end raise
// SIGBUS. A short read is a clean failure instead.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace zanvo {

constexpr uint32_t kDefaultSectionSize = 0x10000;
constexpr const char* kDefaultSectionName = "_SFM_OBJ_";
constexpr uint32_t kMinRecordSize = 32;  // a record is at least its header
constexpr size_t kMailboxQueueMax = 4096;  // records waiting for the other side

// `prefix` followed by 16 hexadecimal digits of 64 random bits (getrandom):
// a name another local user cannot guess and create first.
std::string NewSectionName(std::string_view prefix);

// An open section: its descriptor and the size it had when opened.
class CSFMSection {
 public:
  CSFMSection() = default;
  virtual ~CSFMSection();
  CSFMSection(const CSFMSection&) = delete;
  CSFMSection& operator=(const CSFMSection&) = delete;

  uint32_t size() const { return size_; }
  // Copies `n` bytes at `offset`; false when they are not all there (the
  // section was shrunk) or lie past the size it was opened with.
  bool readAt(uint32_t offset, void* out, size_t n) const;
  bool writeAt(uint32_t offset, const void* data, size_t n) const;

 protected:
  void closeSection();
  int fd_ = -1;
  uint32_t size_ = 0;
  std::string objectName_;
};

// Creating side of one section (POSIX shm; the optional file name is ignored
// since sections always live in shared memory here). The name must be new:
// a section that already exists is never taken over (O_EXCL), and the new
// one is readable by the user alone (0600).
class CSFMServer : public CSFMSection {
 public:
  CSFMServer() = default;
  ~CSFMServer() override;

  bool create(const char* fileName, const char* objectName, uint32_t size);
  void release();
  bool created() const { return created_; }

 private:
  bool created_ = false;
};

// Opening side of one section. Opens without creating, only a section of the
// same user and only when it is at least large enough for a header.
class CSFMClient : public CSFMSection {
 public:
  CSFMClient() = default;
  ~CSFMClient() override;

  bool open(uint32_t access, const char* objectName);
  void release();
  bool opened() const { return opened_; }

 private:
  bool opened_ = false;
};

constexpr uint32_t FILE_MAP_WRITE = 2;
constexpr uint32_t FILE_MAP_READ = 4;

// The wake-up of one side of the channel: an eventfd that side waits on
// (readable once rung) and the other side rings whenever it stored a record
// for it or emptied a mailbox it writes. Rings add up until the waiting side
// reads them, so a ring that comes while it works is never lost. The hall
// makes both bells and hands them to the game it starts (docs/game-protocol.md).
class CDoorbell {
 public:
  CDoorbell() = default;
  ~CDoorbell();
  CDoorbell(const CDoorbell&) = delete;
  CDoorbell& operator=(const CDoorbell&) = delete;

  // A fresh eventfd (non-blocking, closed on exec). False when none can be made.
  bool create();
  // Takes over an inherited descriptor. Refused (and left alone) unless it is
  // an eventfd: a number on a command line is not trusted to be one.
  bool adopt(int fd);
  void release();
  // Wakes the waiting side; nothing without a bell.
  void ring() const;
  // True when it was rung since the last drain; clears it.
  bool drain() const;
  // The descriptor to poll for POLLIN; -1 without a bell.
  int fd() const { return fd_.load(); }

 private:
  std::atomic<int> fd_{-1};
};

// One direction of the channel: a writer (post/flush) or a reader (take).
class CSMsgShare {
 public:
  CSMsgShare() = default;
  ~CSMsgShare();
  CSMsgShare(const CSMsgShare&) = delete;
  CSMsgShare& operator=(const CSMsgShare&) = delete;

  bool createWriter(const char* name, uint32_t size);
  bool openReader(uint32_t access, const char* name);
  void release();

  // Queues a copy of the record (its size field's bytes) and flushes.
  // Refuses a record whose size field is below 32 or above the section's
  // record area, and any record while kMailboxQueueMax wait already.
  // Returns false when refused.
  bool post(const void* record);
  // Moves at most one queued record into the mailbox when it is empty.
  void flush();
  // Copies the waiting record into `out` (resized to its size) and empties
  // the mailbox. A record with an impossible size, or one cut off by a
  // shrunk section, is dropped.
  bool take(std::vector<uint8_t>& out);
  // The other side's bell, rung after flush() stored a record and after
  // take() emptied the mailbox (its writer may have more waiting). Null:
  // the other side looks on its own (a game of the first contract).
  void setPeerBell(const CDoorbell* bell);

  bool hasView() const;
  size_t pendingCount() const;
  uint32_t recordCapacity() const;  // section size minus the flag word

 private:
  const CSFMSection* section() const;
  uint32_t capacityLocked() const;
  CSFMServer* server_ = nullptr;
  CSFMClient* client_ = nullptr;
  const CDoorbell* peerBell_ = nullptr;
  mutable std::mutex lock_;
  std::deque<std::vector<uint8_t>> queue_;
};

}  // namespace zanvo
