// zanvo-serverbench: the server under hostile load, and under crashes. The
// server runs in a child process, so that its memory is its own and a crash
// is a real SIGKILL.
//
//   zanvo-serverbench load [--seconds S] [--memory-cap-mb M]
//     4000 idle connections from one address, fragmented packets larger than
//     any record, profile changes at 1000 a second and guest logins at full
//     rate, while a real player logs in and plays chess moves. Prints the
//     login time, the move round trips, the server's peak memory and the
//     longest turn of its network loop, each against its target.
//     ZANVO_BENCH_PLAIN_HEAP=1 runs the server without SteadyHeapForLoops().
//
//   zanvo-serverbench fault [--games N] [--pairs P]
//     Pairs of players finish N games while the server is killed with
//     SIGKILL at random moments and started again. Then checks the database:
//     PRAGMA integrity_check, every result applied to both players or
//     neither, the opponents' win, loss and draw tallies matching.
//
// Exit status 0 when every target is met.
#include <enet/enet.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "record_client.h"
#include "zanvo/core/records.h"
#include "zanvo/server/account_store.h"
#include "zanvo/server/log.h"
#include "zanvo/server/net.h"
#include "zanvo/server/rating.h"
#include "zanvo/server/server.h"

using namespace zanvo;
using namespace zanvo::server;
using zanvo::testing::Bytes;
using zanvo::testing::ChessMove;
using zanvo::testing::RecordClient;
using Clock = std::chrono::steady_clock;

namespace {

// Targets of the load run.
constexpr double kLoginTargetMs = 2000.0;
constexpr double kTurnTargetMs = TurnFigures::kTargetUs / 1000.0;
constexpr long kDefaultMemoryCapMb = 512;

constexpr int kIdlePeers = 4000;
constexpr int kProfileRate = 1000;  // per second
constexpr int kProfileConnections = 8;
constexpr int kGuestConnections = 12;
constexpr size_t kOversizeBytes = 1 << 20;
constexpr int kOversizePackets = 50;
constexpr double kMoveEveryMs = 20.0;  // a quick player; the rate limit allows ten times more

double MsSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// ---- the server child ------------------------------------------------------------

struct Ports {
  uint16_t game = 0, lobby = 0, chat = 0;
};
struct Stats {
  bool known = false;
  TurnFigures turns;
  long peakKb = -1;
};

long PeakRssKb() {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

struct Child {
  pid_t pid = -1;
  int fd = -1;  // ports, then the stats at SIGTERM
  Ports ports;
};

// Starts the server in a child; false when it did not come up.
bool StartServer(const ServerConfig& cfg, Child& out) {
  // The pipe carries raw structs from the child to the parent: first the Ports once the server has
  // started, then the Stats after SIGTERM. Both sides come from one fork, so the byte layouts
  // match.
  int fds[2];
  if (pipe(fds) != 0) return false;
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    close(fds[0]);
    // SIGTERM is blocked before the Server exists, so any threads it creates inherit the mask. The
    // signal then reaches only the sigwait below and never its default action, which lets the
    // child report its stats and stop the server in order.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // Logging stays off unless ZANVO_BENCH_LOG is set, so the server's lines do not mix with the
    // report.
    SetLogEnabled(std::getenv("ZANVO_BENCH_LOG") != nullptr);  // the server's own lines, when asked
    if (!std::getenv("ZANVO_BENCH_PLAIN_HEAP")) SteadyHeapForLoops();  // as zanvo-server does
    Server server(cfg);
    std::string error;
    if (!server.Start(error)) {
      std::fprintf(stderr, "serverbench: server: %s\n", error.c_str());
      _exit(1);
    }
    Ports p{server.gamePort(), server.lobbyPort(), server.chatPort()};
    // This write is the parent's only sign that the server is up, because the parent blocks
    // reading it. A failed or short write ends the child with status 1.
    if (write(fds[1], &p, sizeof p) != sizeof p) _exit(1);
    int sig = 0;
    sigwait(&set, &sig);
    // Turn figures and peak memory are taken before Stop. PeakRssKb reads the child's own /proc
    // entry, so it measures the server process and not the benchmark.
    Stats s{true, server.gameTurns(), PeakRssKb()};
    server.Stop();
    if (write(fds[1], &s, sizeof s) != sizeof s) _exit(1);
    // _exit leaves without running the exit handlers and static destructors of the state copied
    // from the parent.
    _exit(0);
  }
  // With its own write end closed, the parent's read returns end-of-file as soon as the child
  // exits without writing. A server that fails to start is then seen as a short read rather than a
  // hang.
  close(fds[1]);
  out.pid = pid;
  out.fd = fds[0];
  if (read(out.fd, &out.ports, sizeof out.ports) != sizeof out.ports) {
    close(out.fd);
    waitpid(pid, nullptr, 0);
    return false;
  }
  return true;
}

// Asks the child to stop with SIGTERM and reads the Stats it writes back. If the child died first,
// the read comes up short and the default Stats (known false, peakKb -1) is returned, so the load
// targets that depend on it are reported missed.
Stats StopServer(Child& c) {
  Stats s;
  kill(c.pid, SIGTERM);
  if (read(c.fd, &s, sizeof s) != sizeof s) s = Stats{};
  close(c.fd);
  waitpid(c.pid, nullptr, 0);
  return s;
}

// SIGKILL gives the server no chance to write anything, so no stats are read. The pipe is closed
// and the child reaped so that no zombie piles up across restarts.
void KillServer(Child& c) {
  kill(c.pid, SIGKILL);
  close(c.fd);
  waitpid(c.pid, nullptr, 0);
}

// Room 0 is plain and room 1 has chess rules; Load enters room 1 and Fault enters room 0. The
// ports are set to 0 and the real ones are learned from the child.
ServerConfig BenchConfig(const std::filesystem::path& dir) {
  ServerConfig cfg;
  cfg.gamePort = cfg.lobbyPort = cfg.chatPort = 0;
  cfg.webEnabled = false;
  cfg.database = dir / "bench.db";
  cfg.site = dir;
  RoomConfig plain;
  plain.mode = 1;
  RoomConfig chess = plain;
  chess.chessRules = true;
  cfg.rooms = {plain, chess};
  return cfg;
}

// Opens the store directly before any server child exists and creates each account. It stops at
// the first one not reported as Created, such as a duplicate name. The store is closed when the
// unique_ptr goes out of scope on return.
bool CreateAccounts(const ServerConfig& cfg, const std::vector<std::pair<std::string, std::string>>& accounts) {
  std::string error;
  std::unique_ptr<AccountStore> store = AccountStore::Open(cfg.database, cfg.pwhash, error);
  if (!store) {
    std::fprintf(stderr, "serverbench: %s\n", error.c_str());
    return false;
  }
  for (const auto& [user, password] : accounts)
    if (store->Create(user, password, user, 1, 0, false) != CreateResult::Created) return false;
  return true;
}

// ---- a player as the hall would be one ----------------------------------------------

struct Player {
  // c is the lasting game-server connection; from is the local source address both of the player's
  // connections bind to.
  RecordClient c;
  std::string user, password, from;
};

// Waits for a record with `id`, running `meanwhile` between looks.
std::optional<Bytes> Await(RecordClient& c, uint32_t id, int timeoutMs, const std::function<void()>& meanwhile) {
  // The deadline is checked before each look, and each look waits at most 1 ms. So meanwhile,
  // which may be empty, runs about once a millisecond until the record arrives or timeoutMs
  // passes.
  auto start = Clock::now();
  while (MsSince(start) < timeoutMs) {
    if (auto b = c.WaitFor(id, 1)) return b;
    if (meanwhile) meanwhile();
  }
  return std::nullopt;
}

// Logs in on a short connection, then enters the game server and `room`.
bool Enter(Player& p, const Ports& ports, int room, double* loginMs = nullptr,
           const std::function<void()>& meanwhile = {}) {
  // loginMs covers the whole span from here to ROOM_LOGIN_OK, including the connect of the short
  // login connection.
  auto start = Clock::now();
  std::optional<RoomLoginOk> ok;
  {
    // The login connection lives only in this block and is closed before the game connection
    // opens; only the answer's fields are carried over.
    RecordClient login;
    if (!login.Connect("127.0.0.1", ports.game, 3000, p.from)) return false;
    RoomLogin l{};
    CopyText(l.user, p.user);
    CopyText(l.password, p.password);
    login.Send(l, ROOM_LOGIN);
    // The size check keeps the memcpy from reading past a reply shorter than RoomLoginOk; a short
    // reply counts as a failed login.
    if (auto b = Await(login, ROOM_LOGIN_OK, 10000, meanwhile); b && b->size() >= sizeof(RoomLoginOk)) {
      ok.emplace();
      std::memcpy(&*ok, b->data(), sizeof(RoomLoginOk));
    }
  }
  if (!ok) return false;
  if (loginMs) *loginMs = MsSince(start);
  if (!p.c.Connect("127.0.0.1", ports.game, 3000, p.from)) return false;
  RoomEnterServer e{};
  e.accountId = ok->accountId;
  // Game number 1 is the same value the fault check later selects in its stats query.
  e.gameNumber = 1;
  e.echo104 = ok->echo104;
  std::memcpy(e.echo60, ok->echo60, sizeof e.echo60);
  p.c.Send(e, ROOM_ENTER_SERVER);
  if (!Await(p.c, ROOM_WELCOME, 3000, meanwhile)) return false;
  RoomAction a{};
  a.code = ACTION_ENTER_ROOM;
  a.arg = room;
  p.c.Send(a, ROOM_ACTION);
  return Await(p.c, ROOM_SNAPSHOT, 3000, meanwhile).has_value();
}

void Act(Player& p, int32_t code, int32_t arg, uint8_t seat = 0) {
  RoomAction a{};
  a.code = code;
  a.arg = arg;
  a.seat = seat;
  p.c.Send(a, ROOM_ACTION);
}

// Both seated at `table` and their game started; the designated one plays black.
bool StartGame(Player& a, Player& b, int table, Player** white, Player** black) {
  // The players sit at seats 0 and 1 and both declare ready. Only then does each wait, up to 3 s,
  // for its own ROOM_GAME_START.
  Act(a, ACTION_SIT, table, 0);
  Act(b, ACTION_SIT, table, 1);
  Act(a, ACTION_READY, table);
  Act(b, ACTION_READY, table);
  auto ga = a.c.WaitRecord<RoomGameStart>(ROOM_GAME_START, 3000);
  auto gb = b.c.WaitRecord<RoomGameStart>(ROOM_GAME_START, 3000);
  if (!ga || !gb) return false;
  // Colours come from a's start record alone: the designated player is black and the other is
  // white. Either out-pointer may be null.
  if (black) *black = ga->designated == a.c.userId ? &a : &b;
  if (white) *white = ga->designated == a.c.userId ? &b : &a;
  return true;
}

// ---- load ----------------------------------------------------------------------------

ENetHost* HostFrom(const char* address, size_t peers) {
  // Binds the host to the given loopback address on an ephemeral port, with room for `peers`
  // peers, 2 channels and no bandwidth limits. The result is null when the bind fails.
  ENetAddress a{};
  enet_address_set_host(&a, address);
  a.port = 0;
  return enet_host_create(&a, peers, 2, 0, 0);
}

// Overwrites the NetHeader at the front of rec with the given id and a size equal to the full
// length, then lets the chain stamp it. One chain is shared by every attacker. rec must hold at
// least a NetHeader.
void Stamp(void* rec, size_t length, uint32_t id, TokenChain& chain) {
  NetHeader h;
  std::memcpy(&h, rec, sizeof h);
  h.id = id;
  h.size = static_cast<uint32_t>(length);
  chain.Stamp(h);
  std::memcpy(rec, &h, sizeof h);
}

void SendOn(ENetPeer* peer, const void* data, size_t length) {
  ENetPacket* p = enet_packet_create(data, length, ENET_PACKET_FLAG_RELIABLE);
  // ENet takes the packet only when the send succeeds, so a refused packet is freed here.
  if (enet_peer_send(peer, 0, p) < 0) enet_packet_destroy(p);
}

// Services a host without waiting; counts connects and drops per peer state.
void Drain(ENetHost* host, int* connected = nullptr, std::vector<Bytes>* got = nullptr) {
  ENetEvent ev;
  while (enet_host_service(host, &ev, 0) > 0) {
    switch (ev.type) {
      case ENET_EVENT_TYPE_CONNECT:
        ev.peer->data = reinterpret_cast<void*>(1);
        if (connected) ++*connected;
        break;
      case ENET_EVENT_TYPE_DISCONNECT:
        if (connected && ev.peer->data) --*connected;
        ev.peer->data = nullptr;
        break;
      case ENET_EVENT_TYPE_RECEIVE:
        if (got) got->emplace_back(ev.packet->data, ev.packet->data + ev.packet->dataLength);
        enet_packet_destroy(ev.packet);
        break;
      case ENET_EVENT_TYPE_NONE:
        break;
    }
  }
}

// Takes the entry at index floor(q·(n−1)) of a sorted copy. For 10 values, q = 0.99 gives index 8
// and q = 1.0 gives the maximum. An empty list yields 0.
double Percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1))];
}

int Load(int seconds, long memoryCapMb) {
  // The directory name includes the pid, so concurrent runs do not share a database.
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("zanvo-serverbench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  ServerConfig cfg = BenchConfig(dir);
  // player3 is never logged in as a player; it is only the account that the profile-change flood
  // names. A setup failure returns 2, unlike a missed target, which returns 1.
  if (!CreateAccounts(cfg, {{"player1", "secret1"}, {"player2", "secret2"}, {"player3", "secret3"}})) return 2;
  Child child;
  if (!StartServer(cfg, child)) return 2;
  ENetAddress game{}, lobby{};
  enet_address_set_host(&game, "127.0.0.1");
  lobby = game;
  game.port = child.ports.game;
  lobby.port = child.ports.lobby;

  // 4000 idle connections from 127.0.0.2.
  ENetHost* idle = HostFrom("127.0.0.2", kIdlePeers);
  // Each connect goes to the game port. enet_host_connect returns null once all kIdlePeers slots
  // are in use, and the loop does not check it. The loop is skipped entirely when the host could
  // not be created.
  for (int i = 0; i < kIdlePeers && idle; ++i) enet_host_connect(idle, &game, 2, 0);
  int idleConnected = 0, idlePeak = 0;
  // Packets larger than any record, sent in fragments from 127.0.0.3.
  ENetHost* big = HostFrom("127.0.0.3", 2);
  ENetPeer* bigPeer = big ? enet_host_connect(big, &game, 2, 0) : nullptr;
  int bigConnected = 0;
  // Every byte is 0x5a except the header, which Stamp rewrites before each send.
  Bytes oversize(kOversizeBytes, 0x5a);
  int oversizeSent = 0;
  // Profile changes from 127.0.0.4, guest logins from 127.0.0.5.
  ENetHost* profile = HostFrom("127.0.0.4", kProfileConnections);
  ENetHost* guests = HostFrom("127.0.0.5", kGuestConnections);
  if (!idle || !big || !profile || !guests) {
    std::fprintf(stderr, "serverbench: cannot bind the attackers' loopback addresses\n");
    KillServer(child);
    return 2;
  }
  std::vector<ENetPeer*> profilePeers, guestPeers;
  TokenChain chain;
  long profileSent = 0, guestLogins = 0;

  Player alice, bob;
  alice.user = "player1";
  alice.password = "secret1";
  alice.from = "127.0.0.1";
  bob.user = "player2";
  bob.password = "secret2";
  // bob uses an address of its own, shared with neither alice nor any attacker.
  bob.from = "127.0.0.6";
  auto start = Clock::now();
  // One pass of every attacker without waiting. It is run between every look the real players
  // make, so the flood never pauses while they wait.
  auto attack = [&](bool keepConnecting) {
    // Keeps every attacker busy for one pass.
    Drain(idle, &idleConnected);
    idlePeak = std::max(idlePeak, idleConnected);
    Drain(big, &bigConnected);
    // At most one oversize packet per pass, paced at one per 200 ms from the start. The third
    // (oversizeSent = 2) waits until 400 ms, so all 50 span about ten seconds.
    if (bigConnected > 0 && bigPeer && oversizeSent < kOversizePackets && MsSince(start) > oversizeSent * 200.0) {
      // Alternately just over the largest record and far over it.
      size_t length = oversizeSent % 2 == 0 ? kMaxRecordSize + 1000 : oversize.size();
      Stamp(oversize.data(), length, 4501, chain);
      SendOn(bigPeer, oversize.data(), length);
      ++oversizeSent;
    }
    std::vector<Bytes> got;
    Drain(profile);
    Drain(guests, nullptr, &got);
    // Each slot found disconnected triggers one new connect, so the pool of profile connections
    // refills itself.
    for (size_t i = 0; i < profile->peerCount; ++i) {
      ENetPeer* p = &profile->peers[i];
      if (p->state == ENET_PEER_STATE_DISCONNECTED && keepConnecting) enet_host_connect(profile, &lobby, 2, 0);
    }
    // due is the count of changes owed at 1000 per second; at 2500 ms it is 2500. A pass sends at
    // most four rounds over the peers, and unconnected peers still use up part of that bound.
    long due = static_cast<long>(MsSince(start) * kProfileRate / 1000.0);
    for (size_t i = 0; profileSent < due && i < profile->peerCount * 4; ++i) {
      ENetPeer* p = &profile->peers[i % profile->peerCount];
      if (p->state != ENET_PEER_STATE_CONNECTED) continue;
      RoomProfileChange rec{};
      CopyText(rec.loginName, "player3");
      CopyText(rec.loginPassword, "secret3");
      // The nickname cycles through Carol0 to Carol99, so consecutive changes differ.
      CopyText(rec.nickname, "Carol" + std::to_string(profileSent % 100));
      rec.avatar = 1;
      rec.country = 1;
      Stamp(&rec, sizeof rec, ROOM_PROFILE_CHANGE, chain);
      SendOn(p, &rec, sizeof rec);
      ++profileSent;
    }
    for (const Bytes& b : got) {
      uint32_t id = 0;
      // The first four bytes of each received packet are taken as the record id.
      std::memcpy(&id, b.data(), 4);
      if (id == ROOM_LOGIN_OK) ++guestLogins;
    }
    for (size_t i = 0; i < guests->peerCount; ++i) {
      ENetPeer* p = &guests->peers[i];
      // A guest slot moves from disconnected to connected (data 1), then to login sent (data 2).
      // Once anything has come back, it disconnects so the slot can reconnect for the next login,
      // which keeps logins at full rate.
      if (p->state == ENET_PEER_STATE_DISCONNECTED && keepConnecting) {
        enet_host_connect(guests, &game, 2, 0);
      } else if (p->state == ENET_PEER_STATE_CONNECTED && p->data == reinterpret_cast<void*>(1)) {
        p->data = reinterpret_cast<void*>(2);  // one login, then the next connection
        RoomLogin l{};
        CopyText(l.user, "G");
        Stamp(&l, sizeof l, ROOM_LOGIN, chain);
        SendOn(p, &l, sizeof l);
      } else if (p->state == ENET_PEER_STATE_CONNECTED && p->data == reinterpret_cast<void*>(2) &&
                 p->incomingDataTotal > 0) {
        enet_peer_disconnect(p, 0);
      }
    }
    // Flushing sends what was queued in this pass without waiting for the next service call.
    for (ENetHost* h : {idle, big, profile, guests}) enet_host_flush(h);
  };

  // Let the flood build up for a second before the real player arrives.
  while (MsSince(start) < 1000) {
    attack(true);
    usleep(1000);
  }
  double loginMs = -1;
  std::vector<double> moveMs;
  // The attackers keep going while the players wait for their answers.
  auto keepAttacking = [&] { attack(true); };
  // bob enters only if alice did. Only alice's login is timed, and it is the login checked against
  // the target.
  bool entered = Enter(alice, child.ports, 1, &loginMs, keepAttacking) && Enter(bob, child.ports, 1, nullptr, keepAttacking);
  Player* white = nullptr;
  Player* black = nullptr;
  if (entered && StartGame(alice, bob, 0, &white, &black)) {
    // Knights out and back: legal for ever, so the game runs the whole time.
    const int squares[4][2] = {{6, 21}, {62, 45}, {21, 6}, {45, 62}};
    int ply = 0;
    while (MsSince(start) < seconds * 1000.0) {
      Player* mover = ply % 2 == 0 ? white : black;
      Player* other = ply % 2 == 0 ? black : white;
      Bytes m = ChessMove(squares[ply % 4][0], squares[ply % 4][1], ply % 2);
      auto sent = Clock::now();
      mover->c.SendRoom(m.data(), m.size());
      bool arrived = false;
      // The mover is pumped on each pass so its side of the connection keeps being serviced while
      // the other player waits up to 5 s for the relayed record. A move that never arrives ends
      // the game loop.
      while (!arrived && MsSince(sent) < 5000) {
        attack(true);
        arrived = other->c.WaitFor(4501, 1).has_value();
        mover->c.Pump(0);
      }
      if (!arrived) break;
      moveMs.push_back(MsSince(sent));
      ++ply;
      while (MsSince(sent) < kMoveEveryMs) attack(true);
    }
  }
  // The attack time includes the one-second warm-up and both logins.
  double attackSeconds = MsSince(start) / 1000.0;
  Stats stats = StopServer(child);
  for (ENetHost* h : {idle, big, profile, guests}) enet_host_destroy(h);
  std::filesystem::remove_all(dir);

  auto ms = [](int64_t us) { return static_cast<double>(us) / 1000.0; };
  double turnMs = ms(stats.turns.longestUs);
  double memMb = static_cast<double>(stats.peakKb) / 1024.0;
  bool loginOk = loginMs >= 0 && loginMs < kLoginTargetMs;
  // A peakKb of -1 from missing stats fails the memory target rather than reading as a small
  // number.
  bool memOk = stats.peakKb > 0 && memMb < static_cast<double>(memoryCapMb);
  bool turnOk = stats.known && turnMs < kTurnTargetMs;
  bool played = !moveMs.empty();
  std::printf("load: %.1f s of attack\n", attackSeconds);
  std::printf("  idle connections from one address: %d asked, %d let in at most\n", kIdlePeers, idlePeak);
  std::printf("  oversize packets of %zu bytes sent in fragments: %d\n", kOversizeBytes, oversizeSent);
  std::printf("  profile changes sent: %ld (%.0f/s)\n", profileSent, static_cast<double>(profileSent) / attackSeconds);
  std::printf("  guest logins answered: %ld (%.0f/s)\n", guestLogins, static_cast<double>(guestLogins) / attackSeconds);
  std::printf("  real player's login answered in %.1f ms (target < %.0f ms): %s\n", loginMs, kLoginTargetMs,
              loginOk ? "met" : "MISSED");
  std::printf("  chess moves relayed: %zu; round trip p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", moveMs.size(),
              Percentile(moveMs, 0.5), Percentile(moveMs, 0.99), Percentile(moveMs, 1.0));
  std::printf("  server peak memory %.1f MB (cap %ld MB): %s\n", memMb, memoryCapMb, memOk ? "met" : "MISSED");
  std::printf("  longest network loop turn %.2f ms (target < %.0f ms): %s\n", turnMs, kTurnTargetMs,
              turnOk ? "met" : "MISSED");
  // A turn can be long because the loop worked or because its thread waited
  // for a processor the benchmark's own attackers and the password workers
  // hold; the thread's processor time tells which.
  std::printf("    of which on the processor %.2f ms (it waited %ld times, was preempted %ld times); "
              "most processor time in one turn %.2f ms\n",
              ms(stats.turns.cpuOfLongestUs), stats.turns.waitsOfLongest, stats.turns.preemptionsOfLongest,
              ms(stats.turns.mostCpuUs));
  std::printf("    turns %llu; over %.0f ms by the clock %llu, on the processor %llu\n",
              static_cast<unsigned long long>(stats.turns.turns), kTurnTargetMs,
              static_cast<unsigned long long>(stats.turns.overTargetByClock),
              static_cast<unsigned long long>(stats.turns.overTargetByCpu));
  if (!played) std::printf("  the real player could not play\n");
  // Exit 0 only when login, memory and turn targets are all met and at least one move was relayed.
  return loginOk && memOk && turnOk && played ? 0 : 1;
}

// ---- fault ---------------------------------------------------------------------------

int Fault(int games, int pairs) {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("zanvo-faultbench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  ServerConfig cfg = BenchConfig(dir);
  std::vector<std::pair<std::string, std::string>> accounts;
  // Accounts fault0, fault1, and so on; players 2i and 2i+1 form pair i.
  for (int i = 0; i < 2 * pairs; ++i) accounts.emplace_back("fault" + std::to_string(i), "secret" + std::to_string(i));
  if (!CreateAccounts(cfg, accounts)) return 2;

  // The seed comes from random_device, so kill moments differ from run to run.
  std::mt19937 rng(std::random_device{}());
  int finished = 0, kills = 0, starts = 0, reportsLost = 0;
  std::vector<std::unique_ptr<Player>> players;
  for (int i = 0; i < 2 * pairs; ++i) {
    auto p = std::make_unique<Player>();
    p->user = accounts[static_cast<size_t>(i)].first;
    p->password = accounts[static_cast<size_t>(i)].second;
    p->from = "127.0.1." + std::to_string(1 + i / 2);  // one address per pair
    players.push_back(std::move(p));
  }
  auto begin = Clock::now();
  // Each round of the outer loop is one life of the server, ended either by SIGKILL or by a clean
  // stop.
  while (finished < games) {
    Child child;
    if (!StartServer(cfg, child)) return 2;
    ++starts;
    // Everyone already in answers the server while the others log in.
    auto serviceAll = [&] {
      for (auto& q : players)
        if (q->c.connected()) q->c.Pump(0);
    };
    bool up = true;
    // Once one player fails, up stays false and && skips the remaining Enter calls.
    for (auto& p : players) up = up && Enter(*p, child.ports, 0, nullptr, serviceAll);
    if (!up) {
      KillServer(child);
      std::fprintf(stderr, "serverbench: players could not enter after a restart\n");
      return 2;
    }
    // Somewhere within the next stretch of games the server dies.
    auto killAt = Clock::now() + std::chrono::milliseconds(std::uniform_int_distribution<int>(10, 250)(rng));
    bool dead = false;
    while (!dead && finished < games) {
      for (int i = 0; i < pairs && !dead && finished < games; ++i) {
        Player& a = *players[static_cast<size_t>(2 * i)];
        Player& b = *players[static_cast<size_t>(2 * i + 1)];
        a.c.ClearQueue();
        b.c.ClearQueue();
        // Pair i always plays at table i, so the pairs' games run side by side in room 0.
        if (!StartGame(a, b, i, nullptr, nullptr)) {
          std::fprintf(stderr, "serverbench: game %d of pair %d did not start (server start %d)\n", finished, i, starts);
          KillServer(child);
          return 2;
        }
        RoomGameResult r{};
        r.count = 2;
        r.userIds[0] = a.c.userId;
        r.userIds[1] = b.c.userId;
        // pick 0 means a wins, 1 means a loses, 2 is a draw. The two outcomes are always mirrored.
        int pick = std::uniform_int_distribution<int>(0, 2)(rng);
        r.outcomes[0] = pick == 0 ? OUTCOME_WIN : pick == 1 ? OUTCOME_LOSS : OUTCOME_DRAW;
        r.outcomes[1] = pick == 0 ? OUTCOME_LOSS : pick == 1 ? OUTCOME_WIN : OUTCOME_DRAW;
        a.c.Send(r, ROOM_GAME_RESULT);
        // A kill here lands after a's report and before b's. That game is never counted in
        // finished, only in reportsLost.
        if (Clock::now() >= killAt) {
          // Between the two reports: the game must count for neither.
          KillServer(child);
          ++kills;
          dead = true;
          ++reportsLost;
          break;
        }
        b.c.Send(r, ROOM_GAME_RESULT);
        // A game counts as finished once both reports are sent, even if the kill below comes
        // before the server stores it.
        ++finished;
        if (Clock::now() >= killAt) {
          // While the server stores the result, or just after.
          usleep(std::uniform_int_distribution<int>(0, 2000)(rng));
          KillServer(child);
          ++kills;
          dead = true;
          break;
        }
        // The game's own result ends it; the others' come to the whole room.
        bool ended = false;
        // Results of other tables in the same room arrive too. Only the one whose first user is a
        // ends this game's wait, and 3 s without any result aborts the run with status 2.
        while (!ended) {
          auto got = a.c.WaitRecord<RoomGameResult>(ROOM_GAME_RESULT, 3000);
          if (!got) return 2;
          ended = got->userIds[0] == a.c.userId;
        }
      }
    }
    // A life that finished all games without a kill ends with a normal stop.
    if (!dead) StopServer(child);
    // Disconnecting everyone makes each player enter afresh in the next life.
    for (auto& p : players) p->c.Disconnect();
  }
  double seconds = MsSince(begin) / 1000.0;

  // The database after it all.
  sqlite3* db = nullptr;
  // The database is opened read-only, after every server child has been reaped.
  bool ok = sqlite3_open_v2(cfg.database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK;
  std::string integrity = "?";
  sqlite3_stmt* st = nullptr;
  if (ok && sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW)
    integrity = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  sqlite3_finalize(st);
  // The defaults stand for an account without a stats row: a 1500 rating and no games. A pair
  // where neither has a row therefore passes the checks below.
  struct Row {
    double rating = 1500;
    int wins = 0, losses = 0, draws = 0;
  };
  auto row = [&](const std::string& user) {
    Row r;
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT rating, wins, losses, draws FROM stats JOIN accounts ON accounts.id = stats.account"
                           " WHERE accounts.user = ?1 AND stats.game = 1",
                           -1, &q, nullptr) == SQLITE_OK) {
      // The user name is bound as a parameter, not placed in the SQL text.
      sqlite3_bind_text(q, 1, user.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(q) == SQLITE_ROW) {
        r.rating = sqlite3_column_double(q, 0);
        r.wins = sqlite3_column_int(q, 1);
        r.losses = sqlite3_column_int(q, 2);
        r.draws = sqlite3_column_int(q, 3);
      }
    }
    sqlite3_finalize(q);
    return r;
  };
  int consistent = 0, applied = 0;
  for (int i = 0; i < pairs; ++i) {
    Row a = row(accounts[static_cast<size_t>(2 * i)].first), b = row(accounts[static_cast<size_t>(2 * i + 1)].first);
    // A pair matches when each side's wins are the other's losses and draws are equal. Their
    // ratings must also still sum to 3000, within 0.01 of two starts at 1500.
    bool same = a.wins == b.losses && a.losses == b.wins && a.draws == b.draws &&
                std::fabs(a.rating + b.rating - 3000.0) < 0.01;
    consistent += same;
    // Games are counted from the first player of each pair only, so each stored game counts once.
    applied += a.wins + a.losses + a.draws;
    if (!same)
      std::printf("  pair %d differs: %d/%d/%d %.2f against %d/%d/%d %.2f\n", i, a.wins, a.losses, a.draws, a.rating,
                  b.wins, b.losses, b.draws, b.rating);
  }
  sqlite3_close(db);
  std::filesystem::remove_all(dir);
  bool integrityOk = integrity == "ok";
  std::printf("fault: %d games finished in %.1f s; server started %d times, killed %d times\n", finished, seconds,
              starts, kills);
  std::printf("  results applied: %d of the %d games whose two reports were sent (%d more cut between them)\n",
              applied, finished, reportsLost);
  std::printf("  PRAGMA integrity_check: %s\n", integrity.c_str());
  std::printf("  pairs whose tallies and ratings match: %d of %d\n", consistent, pairs);
  // applied may fall short of finished, because a kill right after both reports can lose the
  // result. It may never exceed finished, which would mean a game cut between its reports was
  // stored.
  return integrityOk && consistent == pairs && applied <= finished ? 0 : 1;
}

int Usage() {
  std::fprintf(stderr,
               "usage: zanvo-serverbench load [--seconds S] [--memory-cap-mb M]\n"
               "       zanvo-serverbench fault [--games N] [--pairs P]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string mode = argv[1];
  int seconds = 20, games = 200, pairs = 8;
  long cap = kDefaultMemoryCapMb;
  // Options are read as name and value pairs after the mode, and an unpaired last word is ignored.
  // A value that is zero, negative or not a number prints the usage. Every option is accepted in
  // either mode.
  for (int i = 2; i + 1 < argc; i += 2) {
    std::string k = argv[i];
    long v = std::strtol(argv[i + 1], nullptr, 10);
    if (v <= 0) return Usage();
    if (k == "--seconds") seconds = static_cast<int>(v);
    else if (k == "--games") games = static_cast<int>(v);
    else if (k == "--pairs") pairs = static_cast<int>(std::min(v, 60L));
    else if (k == "--memory-cap-mb") cap = v;
    else return Usage();
  }
  if (enet_initialize() != 0) return 2;
  // With SIGPIPE ignored, writing to a connection whose other end is gone returns an error instead
  // of ending the benchmark.
  signal(SIGPIPE, SIG_IGN);
  if (mode == "load") return Load(seconds, cap);
  if (mode == "fault") return Fault(games, pairs);
  return Usage();
}
