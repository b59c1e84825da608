#include "zanvo/core/shared_mailbox.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/eventfd.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zanvo {

namespace {

constexpr uint32_t kFlagEmpty = 0;
constexpr uint32_t kFlagFull = 1;
constexpr uint32_t kRecordOffset = 4;

// POSIX shm names start with one slash and hold no other.
std::string shmName(const char* objectName) {
  std::string n = (objectName && *objectName) ? objectName : kDefaultSectionName;
  if (n.size() > 127) n.resize(127);
  for (char& c : n)
    if (c == '/') c = '_';
  return "/" + n;
}

// Orders the descriptor copies on both sides of the flag as a release store
// and an acquire load of a mapped flag would. ThreadSanitizer does not model
// fences (and cannot see the other process anyway), so its build does
// without.
void fence() {
#if !defined(__SANITIZE_THREAD__)
  std::atomic_thread_fence(std::memory_order_seq_cst);
#endif
}

uint32_t recordSize(const void* record) {
  uint32_t s;
  std::memcpy(&s, static_cast<const uint8_t*>(record) + 4, 4);
  return s;
}

}  // namespace

std::string NewSectionName(std::string_view prefix) {
  uint64_t bits = 0;
  uint8_t* p = reinterpret_cast<uint8_t*>(&bits);
  size_t got = 0;
  while (got < sizeof bits) {
    ssize_t n = ::getrandom(p + got, sizeof bits - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  if (got < sizeof bits) return {};  // no randomness: no guessable name either
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(bits));
  return std::string(prefix) + hex;
}

// ---- sections -----------------------------------------------------------------

CSFMSection::~CSFMSection() { closeSection(); }

void CSFMSection::closeSection() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = 0;
}

bool CSFMSection::readAt(uint32_t offset, void* out, size_t n) const {
  if (fd_ < 0 || offset > size_ || n > size_ - offset) return false;
  size_t done = 0;
  while (done < n) {
    ssize_t r = ::pread(fd_, static_cast<uint8_t*>(out) + done, n - done, static_cast<off_t>(offset + done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;  // the section ends early: it was shrunk
    done += static_cast<size_t>(r);
  }
  return true;
}

bool CSFMSection::writeAt(uint32_t offset, const void* data, size_t n) const {
  if (fd_ < 0 || offset > size_ || n > size_ - offset) return false;
  size_t done = 0;
  while (done < n) {
    ssize_t r =
        ::pwrite(fd_, static_cast<const uint8_t*>(data) + done, n - done, static_cast<off_t>(offset + done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    done += static_cast<size_t>(r);
  }
  return true;
}

CSFMServer::~CSFMServer() { release(); }

bool CSFMServer::create(const char*, const char* objectName, uint32_t size) {
  if (created_) release();
  if (size == 0) size = kDefaultSectionSize;
  std::string name = shmName(objectName);
  // Never an existing object: one planted under our name by someone else
  // would let him read and write the channel.
  int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::fprintf(stderr, "shared section %s: cannot create (%s)\n", name.c_str(), std::strerror(errno));
    return false;
  }
  if (ftruncate(fd, size) != 0) {
    ::close(fd);
    shm_unlink(name.c_str());
    std::fprintf(stderr, "shared section %s: cannot size\n", name.c_str());
    return false;
  }
  fd_ = fd;
  size_ = size;
  objectName_ = name;
  created_ = true;
  return true;
}

void CSFMServer::release() {
  // The creator owns the name; a reader that still has it open keeps it.
  if (created_) shm_unlink(objectName_.c_str());
  closeSection();
  objectName_.clear();
  created_ = false;
}

CSFMClient::~CSFMClient() { release(); }

bool CSFMClient::open(uint32_t access, const char* objectName) {
  if (opened_) release();
  std::string name = shmName(objectName);
  bool writable = (access & FILE_MAP_WRITE) != 0;
  int fd = shm_open(name.c_str(), (writable ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_CLOEXEC, 0);
  if (fd < 0) return false;
  struct stat st {};
  // Another user's section is not ours to talk through; one too small for a
  // header holds no record.
  if (fstat(fd, &st) != 0 || st.st_uid != ::geteuid() ||
      st.st_size < static_cast<off_t>(kRecordOffset + kMinRecordSize) || st.st_size > (1 << 30)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  size_ = static_cast<uint32_t>(st.st_size);
  objectName_ = name;
  opened_ = true;
  return true;
}

void CSFMClient::release() {
  closeSection();
  objectName_.clear();
  opened_ = false;
}

// ---- doorbells ------------------------------------------------------------------

CDoorbell::~CDoorbell() { release(); }

bool CDoorbell::create() {
  release();
  int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "mailbox: no eventfd for a doorbell (%s)\n", std::strerror(errno));
    return false;
  }
  fd_.store(fd);
  return true;
}

bool CDoorbell::adopt(int fd) {
  release();
  if (fd < 0) return false;
  char link[64] = {};
  std::string path = "/proc/self/fd/" + std::to_string(fd);
  ssize_t n = ::readlink(path.c_str(), link, sizeof link - 1);
  if (n <= 0 || std::strcmp(link, "anon_inode:[eventfd]") != 0) return false;
  // Ours to wait on without blocking, and not for programs we start.
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return false;
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  fd_.store(fd);
  return true;
}

void CDoorbell::release() {
  int fd = fd_.exchange(-1);
  if (fd >= 0) ::close(fd);
}

void CDoorbell::ring() const {
  int fd = fd_.load();
  if (fd < 0) return;
  uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(fd, &one, sizeof one);  // EAGAIN: the counter is full, rung anyway
}

bool CDoorbell::drain() const {
  int fd = fd_.load();
  if (fd < 0) return false;
  uint64_t rings = 0;
  return ::read(fd, &rings, sizeof rings) == static_cast<ssize_t>(sizeof rings) && rings > 0;
}

// ---- the mailbox ------------------------------------------------------------------
//
// The flag word is the hand-over: the writer stores the record, then the
// flag 1; the reader loads the flag, then the record, then stores 0 (a game
// may use a mapping and atomics on its side; see fence()).

CSMsgShare::~CSMsgShare() { release(); }

void CSMsgShare::release() {
  std::lock_guard<std::mutex> g(lock_);
  delete server_;
  delete client_;
  server_ = nullptr;
  client_ = nullptr;
  queue_.clear();
}

void CSMsgShare::setPeerBell(const CDoorbell* bell) {
  std::lock_guard<std::mutex> g(lock_);
  peerBell_ = bell;
}

bool CSMsgShare::createWriter(const char* name, uint32_t size) {
  std::lock_guard<std::mutex> g(lock_);
  delete client_;
  client_ = nullptr;
  if (!server_) server_ = new CSFMServer;
  if (!server_->create(nullptr, name, size)) return false;
  uint32_t empty = kFlagEmpty;
  return server_->writeAt(0, &empty, sizeof empty);
}

bool CSMsgShare::openReader(uint32_t access, const char* name) {
  std::lock_guard<std::mutex> g(lock_);
  delete server_;
  server_ = nullptr;
  if (!client_) client_ = new CSFMClient;
  return client_->open(access, name);
}

const CSFMSection* CSMsgShare::section() const {
  if (server_ && server_->created()) return server_;
  if (client_ && client_->opened()) return client_;
  return nullptr;
}

bool CSMsgShare::hasView() const {
  std::lock_guard<std::mutex> g(lock_);
  return section() != nullptr;
}

uint32_t CSMsgShare::capacityLocked() const {
  const CSFMSection* s = section();
  return s ? s->size() - kRecordOffset : kDefaultSectionSize - kRecordOffset;
}

uint32_t CSMsgShare::recordCapacity() const {
  std::lock_guard<std::mutex> g(lock_);
  return capacityLocked();
}

size_t CSMsgShare::pendingCount() const {
  std::lock_guard<std::mutex> g(lock_);
  return queue_.size();
}

bool CSMsgShare::post(const void* record) {
  if (!record) return false;
  uint32_t size = recordSize(record);
  {
    std::lock_guard<std::mutex> g(lock_);
    if (size < kMinRecordSize || size > capacityLocked()) {
      std::fprintf(stderr, "mailbox: record of size %u refused\n", size);
      return false;
    }
    if (queue_.size() >= kMailboxQueueMax) {
      std::fprintf(stderr, "mailbox: record refused: %zu wait for the other side\n", queue_.size());
      return false;
    }
    const uint8_t* p = static_cast<const uint8_t*>(record);
    queue_.emplace_back(p, p + size);
  }
  flush();
  return true;
}

void CSMsgShare::flush() {
  std::lock_guard<std::mutex> g(lock_);
  const CSFMSection* s = section();
  if (!s || queue_.empty()) return;
  uint32_t flag = kFlagFull;
  if (!s->readAt(0, &flag, sizeof flag) || flag != kFlagEmpty) return;
  fence();
  const std::vector<uint8_t>& rec = queue_.front();
  bool stored = rec.size() <= capacityLocked() && s->writeAt(kRecordOffset, rec.data(), rec.size());
  queue_.pop_front();
  if (!stored) {
    std::fprintf(stderr, "mailbox: record of %zu bytes lost: the section is too small\n", rec.size());
    return;
  }
  // The record's bytes must be visible before the other process sees the flag.
  fence();
  uint32_t full = kFlagFull;
  if (s->writeAt(0, &full, sizeof full) && peerBell_) peerBell_->ring();
}

bool CSMsgShare::take(std::vector<uint8_t>& out) {
  std::lock_guard<std::mutex> g(lock_);
  const CSFMSection* s = section();
  if (!s) return false;
  uint32_t flag = kFlagEmpty;
  if (!s->readAt(0, &flag, sizeof flag) || flag == kFlagEmpty) return false;
  fence();
  uint32_t size = 0;
  bool ok = s->readAt(kRecordOffset + 4, &size, sizeof size) && size >= kMinRecordSize &&
            size <= capacityLocked();
  if (ok) {
    out.resize(size);
    ok = s->readAt(kRecordOffset, out.data(), size);
  }
  if (!ok) std::fprintf(stderr, "mailbox: record of size %u dropped\n", size);
  fence();
  uint32_t empty = kFlagEmpty;
  if (s->writeAt(0, &empty, sizeof empty) && peerBell_) peerBell_->ring();
  return ok;
}

}  // namespace zanvo
