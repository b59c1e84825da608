// zanvo-loadbench: connects N simulated halls to one server on loopback. They
// log in as guests, enter the game server and a room, sit down in pairs,
// declare ready, and once their game started each sends game records to its
// partner, who answers each one; the round trip of every answered record is
// timed. Prints the connected clients, the relayed records per second and
// the round-trip percentiles.
//
//   zanvo-loadbench [--clients N] [--seconds S] [--window W] [--port P]
//
// Without --port an in-process server with a temporary database is started;
// with it, the server at 127.0.0.1:P is used (its rooms 0..3 must serve game 1).
#include <enet/enet.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "zanvo/core/records.h"
#include "zanvo/release_version.h"
#include "zanvo/server/log.h"
#include "zanvo/server/server.h"

using namespace zanvo;
using Clock = std::chrono::steady_clock;

namespace {

constexpr uint32_t kPing = 4501;
constexpr uint32_t kPong = 4502;
constexpr int kRooms = 4;

struct GameRecord {  // what the simulated game sends its partner
  NetHeader h;
  int64_t sentNs;
  int32_t from;
  int32_t serial;
  uint8_t body[48];
};

enum class Stage { Connecting, LoggingIn, Entering, InRoom, Seated, Playing, Closed };

struct Client {
  ENetPeer* peer = nullptr;
  Stage stage = Stage::Connecting;
  int32_t userId = 0;
  TokenChain chain;
  uint32_t seq = 0;
  int index = 0;
  int room = 0, table = 0, seat = 0;
  int inFlight = 0;
  int32_t serial = 0;
};

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

void Send(ENetHost* host, Client& c, void* rec, size_t len, uint32_t id) {
  NetHeader h;
  std::memcpy(&h, rec, sizeof h);
  h.id = id;
  h.size = static_cast<uint32_t>(len);
  h.userId = c.userId;
  c.chain.Stamp(h);
  h.seq = ++c.seq;
  std::memcpy(rec, &h, sizeof h);
  ENetPacket* p = enet_packet_create(rec, len, ENET_PACKET_FLAG_RELIABLE);
  if (enet_peer_send(c.peer, 0, p) < 0) enet_packet_destroy(p);
  (void)host;
}

void Action(ENetHost* host, Client& c, int32_t code, int32_t arg, uint8_t seat = 0) {
  RoomAction a{};
  a.code = code;
  a.arg = arg;
  a.seat = seat;
  Send(host, c, &a, sizeof a, ROOM_ACTION);
}

void Ping(ENetHost* host, Client& c) {
  GameRecord g{};
  g.sentNs = NowNs();
  g.from = c.index;
  g.serial = ++c.serial;
  Send(host, c, &g, sizeof g, kPing);
  ++c.inFlight;
}

double Percentile(std::vector<double>& v, double p) {
  if (v.empty()) return 0;
  size_t k = static_cast<size_t>(p / 100.0 * static_cast<double>(v.size() - 1) + 0.5);
  std::nth_element(v.begin(), v.begin() + static_cast<long>(k), v.end());
  return v[k];
}

}  // namespace

int main(int argc, char** argv) {
  if (zanvo::PrintVersionIfAsked(argc, argv, "zanvo-loadbench")) return 0;
  int clients = 200, seconds = 10, window = 4, port = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    int v = std::atoi(argv[i + 1]);
    if (a == "--clients") clients = std::clamp(v, 2, 4000) & ~1;
    else if (a == "--seconds") seconds = std::clamp(v, 1, 300);
    else if (a == "--window") window = std::clamp(v, 1, 64);
    else if (a == "--port") port = std::clamp(v, 1, 65535);
    else {
      std::fprintf(stderr, "usage: zanvo-loadbench [--clients N] [--seconds S] [--window W] [--port P]\n");
      return 2;
    }
  }
  if (enet_initialize() != 0) return 1;

  std::unique_ptr<server::Server> srv;
  std::filesystem::path tmp;
  if (port == 0) {
    server::SetLogEnabled(false);
    tmp = std::filesystem::temp_directory_path() / ("zanvo-loadbench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(tmp);
    server::ServerConfig cfg;
    cfg.gamePort = cfg.lobbyPort = cfg.chatPort = 0;
    cfg.webEnabled = false;
    cfg.database = tmp / "bench.db";
    server::RoomConfig room;
    room.mode = 1;
    cfg.rooms.assign(kRooms, room);
    srv = std::make_unique<server::Server>(cfg);
    std::string err;
    if (!srv->Start(err)) {
      std::fprintf(stderr, "server: %s\n", err.c_str());
      return 1;
    }
    port = srv->gamePort();
  }

  ENetHost* host = enet_host_create(nullptr, static_cast<size_t>(clients), 2, 0, 0);
  if (!host) {
    std::fprintf(stderr, "cannot create the client host\n");
    return 1;
  }
  ENetAddress addr{};
  enet_address_set_host(&addr, "127.0.0.1");
  addr.port = static_cast<enet_uint16>(port);
  std::vector<Client> cs(static_cast<size_t>(clients));
  for (int i = 0; i < clients; ++i) {
    Client& c = cs[static_cast<size_t>(i)];
    c.index = i;
    int pair = i / 2;
    c.room = pair % kRooms;
    c.table = (pair / kRooms) % kTableCount;
    c.seat = i % 2;
    c.peer = enet_host_connect(host, &addr, 2, 0);
    if (!c.peer) {
      std::fprintf(stderr, "cannot start connection %d\n", i);
      return 1;
    }
    c.peer->data = reinterpret_cast<void*>(static_cast<uintptr_t>(i));
  }

  std::vector<double> rtt;
  rtt.reserve(1 << 20);
  long long received = 0, connected = 0, playing = 0, refused = 0;
  auto start = Clock::now();
  auto setupDeadline = start + std::chrono::seconds(30);
  Clock::time_point measureStart{}, measureEnd{};
  uint64_t relayedAtStart = 0;
  bool measuring = false;

  for (;;) {
    auto now = Clock::now();
    if (!measuring && (playing == clients || now > setupDeadline)) {
      measuring = true;
      measureStart = now;
      measureEnd = now + std::chrono::seconds(seconds);
      relayedAtStart = srv ? srv->counters().relayed.load() : 0;
      rtt.clear();
      received = 0;
      for (Client& c : cs)
        if (c.stage == Stage::Playing)
          while (c.inFlight < window) Ping(host, c);
    }
    if (measuring && now >= measureEnd) break;

    ENetEvent ev;
    int r = enet_host_service(host, &ev, 1);
    while (r > 0) {
      Client& c = cs[static_cast<size_t>(reinterpret_cast<uintptr_t>(ev.peer->data))];
      if (ev.type == ENET_EVENT_TYPE_CONNECT) {
        ++connected;
        c.stage = Stage::LoggingIn;
        RoomLogin l{};
        CopyText(l.user, "G");
        Send(host, c, &l, sizeof l, ROOM_LOGIN);
      } else if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
        c.stage = Stage::Closed;
      } else if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
        const uint8_t* d = ev.packet->data;
        size_t n = ev.packet->dataLength;
        NetHeader h{};
        if (n >= sizeof h) std::memcpy(&h, d, sizeof h);
        switch (h.id) {
          case ROOM_LOGIN_OK: {
            RoomLoginOk ok;
            if (!ReadRecord(d, n, ok)) break;
            RoomEnterServer e{};
            e.accountId = ok.accountId;
            e.gameNumber = 1;
            e.echo104 = ok.echo104;
            std::memcpy(e.echo60, ok.echo60, sizeof e.echo60);
            std::memcpy(e.nickname, ok.nickname, sizeof e.nickname);
            c.stage = Stage::Entering;
            Send(host, c, &e, sizeof e, ROOM_ENTER_SERVER);
            break;
          }
          case ROOM_WELCOME:
            c.userId = h.userId;
            Action(host, c, ACTION_ENTER_ROOM, c.room);
            break;
          case ROOM_SNAPSHOT:
            if (c.stage == Stage::Entering) {
              c.stage = Stage::InRoom;
              Action(host, c, ACTION_SIT, c.table, static_cast<uint8_t>(c.seat));
            }
            break;
          case ROOM_ACTION: {
            RoomAction a;
            if (ReadRecord(d, n, a) && a.code == ACTION_SIT && a.actor == c.userId && c.stage == Stage::InRoom) {
              c.stage = Stage::Seated;
              Action(host, c, ACTION_READY, c.table);
            }
            break;
          }
          case ROOM_GAME_START:
            if (c.stage != Stage::Playing) {
              c.stage = Stage::Playing;
              ++playing;
              if (measuring)
                while (c.inFlight < window) Ping(host, c);
            }
            break;
          case ROOM_REFUSED:
          case ROOM_NOTICE:
            ++refused;
            break;
          case kPing: {
            GameRecord g;
            if (!ReadRecord(d, n, g)) break;
            ++received;
            Send(host, c, &g, sizeof g, kPong);  // answered with the sender's time
            break;
          }
          case kPong: {
            GameRecord g;
            if (!ReadRecord(d, n, g)) break;
            ++received;
            if (g.from == c.index && measuring) {
              rtt.push_back(static_cast<double>(NowNs() - g.sentNs) / 1e6);
              --c.inFlight;
              if (Clock::now() < measureEnd) Ping(host, c);
            }
            break;
          }
          default:
            break;
        }
        enet_packet_destroy(ev.packet);
      }
      r = enet_host_check_events(host, &ev);
    }
    enet_host_flush(host);
  }

  double secs = std::chrono::duration<double>(Clock::now() - measureStart).count();
  uint64_t relayed = srv ? srv->counters().relayed.load() - relayedAtStart : 0;
  std::vector<double> lat = rtt;
  std::printf("clients requested:       %d\n", clients);
  std::printf("clients connected:       %lld\n", connected);
  std::printf("clients in a game:       %lld\n", playing);
  std::printf("refusals/notices:        %lld\n", refused);
  std::printf("measured for:            %.1f s (window %d records per client)\n", secs, window);
  if (srv) std::printf("relayed by the server:   %.0f records/s\n", static_cast<double>(relayed) / secs);
  std::printf("received by the clients: %.0f records/s\n", static_cast<double>(received) / secs);
  std::printf("round trips timed:       %zu\n", lat.size());
  std::printf("round trip (ms):         p50 %.2f  p90 %.2f  p99 %.2f  max %.2f\n", Percentile(lat, 50),
              Percentile(lat, 90), Percentile(lat, 99), lat.empty() ? 0.0 : *std::max_element(lat.begin(), lat.end()));

  for (Client& c : cs)
    if (c.peer) enet_peer_disconnect_now(c.peer, 0);
  enet_host_destroy(host);
  if (srv) srv->Stop();
  if (!tmp.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(tmp, ec);
  }
  enet_deinitialize();
  return playing == clients ? 0 : 1;
}
