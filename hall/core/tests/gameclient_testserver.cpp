#include "gameclient_testserver.h"

#include <cstring>

namespace zanvo::testing {

bool WaitUntil(const std::function<bool()>& pred, int timeoutMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // A last check after the deadline, so a predicate that turned true during the final 2 ms sleep
  // still counts.
  return pred();
}

Bytes MakeRecord(uint32_t id, uint32_t size, uint32_t seq) {
  Bytes r(size, 0);
  // Each field is written only if the record reaches it: size 16 gets id and size but no seq.
  if (size >= 4) Put<uint32_t>(r, 0, id);
  if (size >= 8) Put<uint32_t>(r, 4, size);
  if (size >= 32) Put<uint32_t>(r, 28, seq);
  return r;
}

TestServer::TestServer() {
  if (enet_initialize() != 0) return;
  ENetAddress address{};
  enet_address_set_host(&address, "127.0.0.1");
  address.port = 0;  // any free port; ENet reads the bound one back
  host_ = enet_host_create(&address, 8, 2, 0, 0);
  if (!host_) return;
  port_ = host_->address.port;
  thread_ = std::thread(&TestServer::run, this);
}

TestServer::~TestServer() {
  stop_.store(true);
  if (thread_.joinable()) thread_.join();
  if (host_) enet_host_destroy(host_);
  enet_deinitialize();
}

void TestServer::send(Bytes record) {
  std::lock_guard<std::mutex> g(lock_);
  jobs_.push_back([this, r = std::move(record)] {
    if (!latest_) return;
    ENetPacket* p = enet_packet_create(r.data(), r.size(), ENET_PACKET_FLAG_RELIABLE);
    if (enet_peer_send(latest_, 0, p) < 0) enet_packet_destroy(p);
    enet_host_flush(host_);
  });
}

void TestServer::disconnectPeer() {
  std::lock_guard<std::mutex> g(lock_);
  jobs_.push_back([this] {
    if (latest_) enet_peer_disconnect(latest_, 0);
  });
}

std::vector<Bytes> TestServer::received() const {
  std::lock_guard<std::mutex> g(lock_);
  return received_;
}

size_t TestServer::receivedCount() const {
  std::lock_guard<std::mutex> g(lock_);
  return received_.size();
}

void TestServer::run() {
  while (!stop_.load()) {
    std::deque<std::function<void()>> jobs;
    {
      std::lock_guard<std::mutex> g(lock_);
      jobs.swap(jobs_);
    }
    for (auto& job : jobs) job();

    ENetEvent event;
    while (enet_host_service(host_, &event, 2) > 0) {
      switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT:
          latest_ = event.peer;
          connects_.fetch_add(1);
          break;
        case ENET_EVENT_TYPE_DISCONNECT:
          if (latest_ == event.peer) latest_ = nullptr;
          disconnects_.fetch_add(1);
          break;
        case ENET_EVENT_TYPE_RECEIVE: {
          Bytes r(event.packet->data, event.packet->data + event.packet->dataLength);
          enet_packet_destroy(event.packet);
          std::lock_guard<std::mutex> g(lock_);
          received_.push_back(std::move(r));
          break;
        }
        default:
          break;
      }
    }
  }
}

}  // namespace zanvo::testing
