#pragma once
// The vendor web site: a static folder (catalogue, packages, the hall
// executable, pages, avatars) and the avatar upload page.
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "zanvo/server/account_store.h"
#include "zanvo/server/shared_state.h"

namespace httplib {
class Server;
}

namespace zanvo::server {

// Where uploaded avatars live inside the site folder, and their size: a 24
// by 24 picture with 24 bits per pixel, which is what the hall downloads.
constexpr const char* kAvatarFolder = "zanvo/avatar";
constexpr size_t kAvatarBytes = 1782;
// Uploads whose password is checked at the same time; more are turned away.
constexpr int kMaxUploadChecks = 2;

// True for an uncompressed 24-bit 24 by 24 Windows bitmap of at most
// kAvatarBytes whose header agrees with its length.
bool ValidAvatarBmp(std::string_view data, std::string* why = nullptr);

class WebSite {
 public:
  // `counters`, when given, counts the refused uploads' wrong passwords and
  // back-offs.
  WebSite(AccountStore& store, std::filesystem::path site, Counters* counters = nullptr);
  ~WebSite();
  bool Start(const std::string& bindAddress, uint16_t port, std::string& error);
  void Stop();
  uint16_t port() const { return port_; }

 private:
  AccountStore& store_;
  std::filesystem::path site_;
  Counters* counters_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  uint16_t port_ = 0;
  std::atomic<int> hashing_{0};
};

}  // namespace zanvo::server
