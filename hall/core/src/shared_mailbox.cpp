#include "zanvo/core/shared_mailbox.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace zanvo {

namespace {

// POSIX shm names start with one slash and hold no other.
std::string shmName(const char* objectName) {
  std::string n = (objectName && *objectName) ? objectName : kDefaultSectionName;
  if (n.size() > 127) n.resize(127);
  for (char& c : n)
    if (c == '/') c = '_';
  return "/" + n;
}

std::atomic_ref<uint32_t> flagOf(uint8_t* view) {
  return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(view));
}

uint32_t recordSize(const void* record) {
  uint32_t s;
  std::memcpy(&s, static_cast<const uint8_t*>(record) + 4, 4);
  return s;
}

}  // namespace

CSFMServer::~CSFMServer() { release(); }

bool CSFMServer::create(const char*, const char* objectName, uint32_t size) {
  if (created_) release();
  if (size == 0) size = kDefaultSectionSize;
  objectName_ = shmName(objectName);
  int fd = shm_open(objectName_.c_str(), O_RDWR | O_CREAT, 0600);
  if (fd < 0) {
    std::fprintf(stderr, "shared section %s: cannot create\n", objectName_.c_str());
    return false;
  }
  struct stat st {};
  // An existing object of the same name (a game restarted against the same
  // hall) keeps its size when large enough; never shrink it under a reader.
  if (fstat(fd, &st) != 0 || static_cast<uint64_t>(st.st_size) < size) {
    if (ftruncate(fd, size) != 0) {
      close(fd);
      std::fprintf(stderr, "shared section %s: cannot size\n", objectName_.c_str());
      return false;
    }
  }
  void* v = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (v == MAP_FAILED) return false;
  view_ = static_cast<uint8_t*>(v);
  size_ = size;
  created_ = true;
  return true;
}

void CSFMServer::release() {
  if (view_) munmap(view_, size_);
  // The creator owns the name; a reader that still has it mapped keeps its view.
  if (created_) shm_unlink(objectName_.c_str());
  view_ = nullptr;
  size_ = 0;
  objectName_.clear();
  created_ = false;
}

CSFMClient::~CSFMClient() { release(); }

bool CSFMClient::open(uint32_t access, const char* objectName) {
  if (opened_) release();
  objectName_ = shmName(objectName);
  bool writable = (access & FILE_MAP_WRITE) != 0;
  int fd = shm_open(objectName_.c_str(), writable ? O_RDWR : O_RDONLY, 0);
  if (fd < 0) return false;
  struct stat st {};
  // Touching a mapping past the end of a short object raises SIGBUS, so map
  // only what exists, and nothing too small to hold a header.
  if (fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(4 + kMinRecordSize) || st.st_size > (1 << 30)) {
    close(fd);
    return false;
  }
  uint32_t size = static_cast<uint32_t>(st.st_size);
  void* v = mmap(nullptr, size, writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0);
  close(fd);
  if (v == MAP_FAILED) return false;
  view_ = static_cast<uint8_t*>(v);
  size_ = size;
  opened_ = true;
  return true;
}

void CSFMClient::release() {
  if (view_) munmap(view_, size_);
  view_ = nullptr;
  size_ = 0;
  objectName_.clear();
  opened_ = false;
}

CSMsgShare::~CSMsgShare() { release(); }

void CSMsgShare::release() {
  std::lock_guard<std::mutex> g(lock_);
  delete server_;
  delete client_;
  server_ = nullptr;
  client_ = nullptr;
  queue_.clear();
}

bool CSMsgShare::createWriter(const char* name, uint32_t size) {
  std::lock_guard<std::mutex> g(lock_);
  delete client_;
  client_ = nullptr;
  if (!server_) server_ = new CSFMServer;
  if (!server_->create(nullptr, name, size)) return false;
  flagOf(server_->view()).store(0, std::memory_order_release);
  return true;
}

bool CSMsgShare::openReader(uint32_t access, const char* name) {
  std::lock_guard<std::mutex> g(lock_);
  delete server_;
  server_ = nullptr;
  if (!client_) client_ = new CSFMClient;
  return client_->open(access, name);
}

uint8_t* CSMsgShare::view() const {
  if (server_) return server_->view();
  if (client_) return client_->view();
  return nullptr;
}

bool CSMsgShare::hasView() const {
  std::lock_guard<std::mutex> g(lock_);
  return view() != nullptr;
}

uint32_t CSMsgShare::recordCapacity() const {
  if (server_ && server_->view()) return server_->size() - 4;
  if (client_ && client_->view()) return client_->size() - 4;
  return kDefaultSectionSize - 4;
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
    if (size < kMinRecordSize || size > recordCapacity()) {
      std::fprintf(stderr, "mailbox: record of size %u refused\n", size);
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
  uint8_t* v = view();
  if (!v || queue_.empty()) return;
  auto flag = flagOf(v);
  if (flag.load(std::memory_order_acquire) != 0) return;
  const std::vector<uint8_t>& rec = queue_.front();
  if (rec.size() <= recordCapacity()) std::memcpy(v + 4, rec.data(), rec.size());
  queue_.pop_front();
  // The record's bytes must be visible before the other process sees the flag.
  flag.store(1, std::memory_order_release);
}

bool CSMsgShare::take(std::vector<uint8_t>& out) {
  std::lock_guard<std::mutex> g(lock_);
  uint8_t* v = view();
  if (!v) return false;
  auto flag = flagOf(v);
  if (flag.load(std::memory_order_acquire) == 0) return false;
  uint32_t size = recordSize(v + 4);
  bool ok = size >= kMinRecordSize && size <= recordCapacity();
  if (ok) {
    out.assign(v + 4, v + 4 + size);
  } else {
    std::fprintf(stderr, "mailbox: record of size %u dropped\n", size);
  }
  flag.store(0, std::memory_order_release);
  return ok;
}

}  // namespace zanvo
