#pragma once
// Shared helpers of the server tests: a temporary folder, a free port and
// record makers.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "record_client.h"
#include "zanvo/core/records.h"
#include "zanvo/server/rating.h"

namespace zanvo::server::test {

class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() / ("zanvo-server-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The id of a record held as bytes; 0 when it is shorter than one.
inline uint32_t IdOf(const std::vector<uint8_t>& record) {
  uint32_t id = 0;
  if (record.size() >= sizeof id) std::memcpy(&id, record.data(), sizeof id);
  return id;
}

// A UDP port free on loopback a moment ago (the ENet servers listen on UDP).
inline uint16_t FreeUdpPort() {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  uint16_t port = 0;
  if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  if (fd >= 0) close(fd);
  return port;
}

// A 24 by 24, 24-bit bitmap of exactly 1782 bytes.
inline std::string MakeAvatarBmp(uint8_t shade = 0x40) {
  std::string b(1782, static_cast<char>(shade));
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
  auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&b[at], &v, 2); };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, 1782);
  put32(6, 0);
  put32(10, 54);
  put32(14, 40);
  put32(18, 24);
  put32(22, 24);
  put16(26, 1);
  put16(28, 24);
  put32(30, 0);
  put32(34, 1728);
  put32(38, 2835);
  put32(42, 2835);
  put32(46, 0);
  put32(50, 0);
  return b;
}

// A table's result of two players as each of them reports it: `winner`
// beat `loser` (session user ids), claiming `change` rating points.
inline RoomGameResult WinResult(int32_t winner, int32_t loser, float change = 0) {
  RoomGameResult r{};
  r.count = 2;
  r.factor = 1.0f;
  r.userIds[0] = winner;
  r.changes[0] = change;
  r.outcomes[0] = OUTCOME_WIN;
  r.userIds[1] = loser;
  r.changes[1] = -change;
  r.outcomes[1] = OUTCOME_LOSS;
  return r;
}

// The profile change a hall sends the login server's address, with the
// player's login.
inline RoomProfileChange ProfileChange(const char* user, const char* password, const char* nickname, int32_t avatar,
                                       int32_t country) {
  RoomProfileChange p{};
  CopyText(p.loginName, user);
  CopyText(p.loginPassword, password);
  CopyText(p.nickname, nickname);
  p.avatar = avatar;
  p.country = country;
  return p;
}

using zanvo::testing::ChessMessage;
using zanvo::testing::ChessMove;

}  // namespace zanvo::server::test
