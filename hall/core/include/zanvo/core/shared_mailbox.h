#pragma once
// The hall-game channel: one named shared-memory section per direction, each
// a single-record mailbox (flag word at 0, record at 4). The writer keeps its
// own queue of records waiting for the mailbox to empty.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace zanvo {

constexpr uint32_t kDefaultSectionSize = 0x10000;
constexpr const char* kDefaultSectionName = "_SFM_OBJ_";
constexpr uint32_t kMinRecordSize = 32;  // a record is at least its header

// Creating side of one section (POSIX shm; the optional file name is ignored
// since sections always live in shared memory here).
class CSFMServer {
 public:
  CSFMServer() = default;
  ~CSFMServer();
  CSFMServer(const CSFMServer&) = delete;
  CSFMServer& operator=(const CSFMServer&) = delete;

  bool create(const char* fileName, const char* objectName, uint32_t size);
  void release();
  uint8_t* view() const { return view_; }
  uint32_t size() const { return size_; }
  bool created() const { return created_; }

 private:
  uint8_t* view_ = nullptr;
  uint32_t size_ = 0;
  std::string objectName_;
  bool created_ = false;
};

// Opening side of one section. Opens without creating and maps only a
// section that is at least as large as its header says.
class CSFMClient {
 public:
  CSFMClient() = default;
  ~CSFMClient();
  CSFMClient(const CSFMClient&) = delete;
  CSFMClient& operator=(const CSFMClient&) = delete;

  bool open(uint32_t access, const char* objectName);
  void release();
  uint8_t* view() const { return view_; }
  uint32_t size() const { return size_; }
  bool opened() const { return opened_; }

 private:
  uint8_t* view_ = nullptr;
  uint32_t size_ = 0;
  std::string objectName_;
  bool opened_ = false;
};

constexpr uint32_t FILE_MAP_WRITE = 2;
constexpr uint32_t FILE_MAP_READ = 4;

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
  // record area. Returns false when refused.
  bool post(const void* record);
  // Moves at most one queued record into the mailbox when it is empty.
  void flush();
  // Copies the waiting record into `out` (resized to its size) and empties
  // the mailbox. A record with an impossible size is dropped.
  bool take(std::vector<uint8_t>& out);

  bool hasView() const;
  size_t pendingCount() const;
  uint32_t recordCapacity() const;  // section size minus the flag word

 private:
  uint8_t* view() const;
  CSFMServer* server_ = nullptr;
  CSFMClient* client_ = nullptr;
  mutable std::mutex lock_;
  std::deque<std::vector<uint8_t>> queue_;
};

}  // namespace zanvo
