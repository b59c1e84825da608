// zanvo-loadbench: N simulated halls against a hall's servers on loopback.
// They log in, enter the game server and a room, sit down in pairs, declare
// ready, and once their game started each sends game records to its partner,
// who answers each one; the round trip of every answered record is timed.
// With --window each keeps W records in flight (the relay's throughput);
// with --pace each sends one record every MS milliseconds, as a player
// whose game sends its moves and clocks does (the round trip under a load
// of that many players).
// The first --chatters of them log in with accounts whose partner is their
// friend, open a chat session and send him a private message every second;
// the delivery time of each is timed too.
//
//   zanvo-loadbench [--clients N] [--seconds S] [--window W | --pace MS] [--chatters C]
//   zanvo-loadbench --cluster [...]     (ZANVO_POSTGRES_URL, ZANVO_REDIS_URL set)
//   zanvo-loadbench --port P [...]      (guests only, against a running server)
//
// The servers run as zanvo-server processes from the loadbench's own folder:
// one node with an SQLite file, or with --cluster two nodes (each game,
// lobby and chat; the first half of the rooms on the first, the rest on the
// second; four rooms, or as many as give every player a seat) over
// the PostgreSQL and Redis the URLs name (scripts/cluster-services run --
// zanvo-loadbench --cluster). Players log in on one node and play on the
// other when their room is there; partners use different chat nodes.
//
// A server lets at most 16 connections in from one address and keeps at most
// 8 logins per address, so the simulated halls are spread over loopback
// addresses 127.1.x.y, 8 to an address. Prints the players held, the
// relayed records per second, the round-trip percentiles, the chat delivery
// percentiles and each node's peak memory.
#include <enet/enet.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "zanvo/core/chat_records.h"
#include "zanvo/core/records.h"
#include "zanvo/core/server_entry.h"
#include "zanvo/release_version.h"
#include "zanvo/server/account_store.h"
#include "zanvo/server/log.h"

using namespace zanvo;
using namespace zanvo::bench;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

constexpr uint32_t kPing = 4501;
constexpr uint32_t kPong = 4502;
constexpr int kMinRooms = 4;
constexpr int kClientsPerAddress = 8;  // the server's tickets per address
constexpr int kLoginsInFlight = 16;    // below the server's login queue
constexpr int kGuestsInFlight = 64;    // halls arrive over time, not all in one moment
constexpr const char* kPassword = "benchmark1";
void* const kGone = reinterpret_cast<void*>(UINTPTR_MAX);  // tag of a closed login connection

struct GameRecord {  // what the simulated game sends its partner
  NetHeader h;
  int64_t sentNs;
  int32_t from;
  int32_t serial;
  uint8_t body[48];
};

enum class Stage { Connecting, LoggingIn, Entering, InRoom, Seated, Playing, Closed };

struct Node {
  std::string name;
  uint16_t game = 0, lobby = 0, chat = 0;
  pid_t pid = -1;
  fs::path log;
};

struct Client {
  int index = 0;
  size_t host = 0;
  ENetPeer* login = nullptr;  // the login connection, then the game server's
  ENetPeer* chat = nullptr;
  Stage stage = Stage::Connecting;
  bool account = false;
  bool chatReady = false;
  int32_t accountId = 0, partnerId = 0;
  int32_t userId = 0;
  TokenChain chain, chatChain;
  uint32_t seq = 0;
  int room = 0, table = 0, seat = 0;
  int loginNode = 0, roomNode = 0, chatNode = 0;
  int inFlight = 0;
  int32_t serial = 0;
  RoomLoginOk ok{};
  Clock::time_point nextChat{};
  Clock::time_point nextPing{};  // with --pace
};

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

void SendPacket(ENetPeer* peer, const void* rec, size_t len) {
  ENetPacket* p = enet_packet_create(rec, len, ENET_PACKET_FLAG_RELIABLE);
  if (enet_peer_send(peer, 0, p) < 0) enet_packet_destroy(p);
}

void Send(Client& c, void* rec, size_t len, uint32_t id) {
  NetHeader h;
  std::memcpy(&h, rec, sizeof h);
  h.id = id;
  h.size = static_cast<uint32_t>(len);
  h.userId = c.userId;
  c.chain.Stamp(h);
  h.seq = ++c.seq;
  std::memcpy(rec, &h, sizeof h);
  SendPacket(c.login, rec, len);
}

void SendChat(Client& c, void* rec, size_t len, uint32_t id) {
  NetHeader h;
  std::memcpy(&h, rec, 28);
  h.id = id;
  h.size = static_cast<uint32_t>(len);
  c.chatChain.Stamp(h);
  std::memcpy(rec, &h, 28);  // offset 28 belongs to the body of a chat record
  SendPacket(c.chat, rec, len);
}

void Action(Client& c, int32_t code, int32_t arg, uint8_t seat = 0) {
  RoomAction a{};
  a.code = code;
  a.arg = arg;
  a.seat = seat;
  Send(c, &a, sizeof a, ROOM_ACTION);
}

// Asks the game server for entry with the login's proof.
void Enter(Client& c) {
  RoomEnterServer e = EnterServerFrom(c.ok, 1);
  Send(c, &e, sizeof e, ROOM_ENTER_SERVER);
}

void Ping(Client& c) {
  GameRecord g{};
  g.sentNs = NowNs();
  g.from = c.index;
  g.serial = ++c.serial;
  Send(c, &g, sizeof g, kPing);
  ++c.inFlight;
}

size_t CountOf(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// Starts a node with `config` and waits until it serves.
bool StartNode(const fs::path& server, const fs::path& dir, Node& n, const std::string& config) {
  fs::path conf = dir / (n.name + ".conf");
  {
    std::ofstream out(conf);
    out << config;
  }
  fs::permissions(conf, fs::perms::owner_read | fs::perms::owner_write);
  n.log = dir / (n.name + ".log");
  n.pid = StartServerProcess(server, {"--config", conf.string()}, n.log);
  if (n.pid < 0) std::fprintf(stderr, "node %s did not start\n", n.name.c_str());
  return n.pid > 0;
}

// The node's peak resident memory in MB, read before it stops.
double PeakMemoryMb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return 0;
}

void Usage() {
  std::fprintf(stderr,
               "usage: zanvo-loadbench [--clients N] [--seconds S] [--window W | --pace MS] [--chatters C]\n"
               "                       [--cluster | --port P]\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (zanvo::PrintVersionIfAsked(argc, argv, "zanvo-loadbench")) return 0;
  int clients = 200, seconds = 10, window = 4, pace = 0, port = 0, chatters = 100;
  bool cluster = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--cluster") {
      cluster = true;
      continue;
    }
    if (i + 1 >= argc) return Usage(), 2;
    int v = std::atoi(argv[++i]);
    if (a == "--clients") clients = std::clamp(v, 2, 8000) & ~1;
    else if (a == "--seconds") seconds = std::clamp(v, 1, 300);
    else if (a == "--window") window = std::clamp(v, 1, 64);
    else if (a == "--pace") pace = std::clamp(v, 1, 60000);
    else if (a == "--chatters") chatters = std::clamp(v, 0, 2000) & ~1;
    else if (a == "--port") port = std::clamp(v, 1, 65535);
    else return Usage(), 2;
  }
  if (port) chatters = 0;  // guests only against a server we did not seed
  chatters = std::min(chatters, clients);
  if (enet_initialize() != 0) return 1;
  server::SetLogEnabled(false);

  // Every player needs a seat: a room has 80 tables of two, an even number
  // of rooms so that both nodes of a cluster get as many.
  int rooms = std::max(kMinRooms, (clients + 2 * kTableCount - 1) / (2 * kTableCount));
  rooms += rooms % 2;

  // ---- the nodes -----------------------------------------------------------
  const fs::path tmp = fs::temp_directory_path() / ("zanvo-loadbench-" + std::to_string(::getpid()));
  fs::create_directories(tmp);
  fs::permissions(tmp, fs::perms::owner_all);
  std::vector<Node> nodes;
  std::string database = (tmp / "bench.db").string(), bus;
  if (cluster) {
    const char* pg = std::getenv("ZANVO_POSTGRES_URL");
    const char* redis = std::getenv("ZANVO_REDIS_URL");
    if (!pg || !redis) {
      std::fprintf(stderr, "--cluster needs ZANVO_POSTGRES_URL and ZANVO_REDIS_URL "
                           "(scripts/cluster-services run -- zanvo-loadbench --cluster)\n");
      return 2;
    }
    database = pg;
    bus = redis;
    nodes.resize(2);
    nodes[0].name = "a";
    nodes[1].name = "b";
  } else if (!port) {
    nodes.resize(1);
    nodes[0].name = "main";
  }
  for (Node& n : nodes) {
    n.game = FreeUdpPort();
    n.lobby = FreeUdpPort();
    n.chat = FreeUdpPort();
  }

  // Accounts for the chatters, friends in pairs; created before the nodes
  // start, with the store the nodes use.
  std::vector<int32_t> accountIds(static_cast<size_t>(chatters), 0);
  if (chatters > 0) {
    std::string err;
    auto store = server::AccountStore::Open(database, server::PwhashLevel::Interactive, err);
    if (!store) {
      std::fprintf(stderr, "store: %s\n", err.c_str());
      return 1;
    }
    std::printf("creating %d accounts...\n", chatters);
    std::fflush(stdout);
    for (int i = 0; i < chatters; ++i) {
      std::string user = "bench" + std::to_string(i);
      int32_t id = 0;
      auto r = store->Create(user, kPassword, "Bench" + std::to_string(i), 1, 0, false, &id);
      if (r == server::CreateResult::NameTaken) {
        auto a = store->FindByUser(user);
        id = a ? a->id : 0;
      }
      accountIds[static_cast<size_t>(i)] = id;
    }
    for (int i = 0; i < chatters; ++i)
      if (!store->IsFriend(accountIds[static_cast<size_t>(i)], accountIds[static_cast<size_t>(i ^ 1)]))
        store->AddFriend(accountIds[static_cast<size_t>(i)], accountIds[static_cast<size_t>(i ^ 1)]);
  }

  fs::path serverBin = fs::canonical("/proc/self/exe").parent_path() / "zanvo-server";
  for (size_t k = 0; k < nodes.size(); ++k) {
    Node& n = nodes[k];
    std::ostringstream c;
    c << "bind = 127.0.0.1\nhttp_port = 0\ndatabase = " << database << "\nnode = " << n.name
      << "\ngame_port = " << n.game << "\nlobby_port = " << n.lobby << "\nchat_port = " << n.chat << "\n"
      << "guests_per_hour = 10000\n";  // every simulated hall comes from this one address
    // Its players relay far faster than a game's: the relay itself is
    // measured here, not the budget that keeps a player from flooding.
    c << "relay_records_per_second = 10000\nrelay_bytes_per_second = 1048576\n";
    if (cluster) {
      c << "bus = " << bus << "\nbus_prefix = bench" << ::getpid() << "\nservices = game,lobby,chat\n";
      for (const Node& o : nodes) c << "game_node = " << o.name << " 127.0.0.1 " << o.game << "\n";
    }
    for (int r = 0; r < rooms; ++r)
      c << "room = game=1 seats=2 mode=1" << (cluster ? (r < rooms / 2 ? " node=a" : " node=b") : "") << "\n";
    if (!StartNode(serverBin, tmp, n, c.str())) return 1;
  }
  auto gamePortOf = [&](int node) { return nodes.empty() ? static_cast<uint16_t>(port) : nodes[static_cast<size_t>(node)].game; };
  auto chatPortOf = [&](int node) { return nodes[static_cast<size_t>(node)].chat; };
  const int nodeCount = std::max<int>(1, static_cast<int>(nodes.size()));

  // ---- the simulated halls ---------------------------------------------------
  std::vector<ENetHost*> hosts;
  for (int i = 0; i < clients; i += kClientsPerAddress) {
    int k = static_cast<int>(hosts.size()) + 1;
    ENetAddress local{};
    std::string ip = "127.1." + std::to_string(k / 250) + "." + std::to_string(k % 250 + 1);
    enet_address_set_host(&local, ip.c_str());
    local.port = 0;
    // Per hall: the game connection, the chat one and a closing login one.
    ENetHost* h = enet_host_create(&local, 3 * kClientsPerAddress, 2, 0, 0);
    if (!h) {
      std::fprintf(stderr, "cannot create a client host on %s\n", ip.c_str());
      return 1;
    }
    // Eight halls share a socket here where each has its own in real life.
    enet_socket_set_option(h->socket, ENET_SOCKOPT_RCVBUF, 1 << 20);
    hosts.push_back(h);
  }
  auto connect = [&](Client& c, uint16_t to, bool chat) {
    ENetAddress addr{};
    enet_address_set_host(&addr, "127.0.0.1");
    addr.port = to;
    ENetPeer* p = enet_host_connect(hosts[c.host], &addr, 2, 0);
    if (!p) return false;
    p->data = reinterpret_cast<void*>(static_cast<uintptr_t>(c.index) * 2 + (chat ? 1 : 0));
    (chat ? c.chat : c.login) = p;
    return true;
  };
  std::vector<Client> cs(static_cast<size_t>(clients));
  for (int i = 0; i < clients; ++i) {
    Client& c = cs[static_cast<size_t>(i)];
    c.index = i;
    c.host = static_cast<size_t>(i / kClientsPerAddress);
    int pair = i / 2;
    c.room = pair % rooms;
    c.table = (pair / rooms) % kTableCount;
    c.seat = i % 2;
    c.account = i < chatters;
    if (c.account) {
      c.accountId = accountIds[static_cast<size_t>(i)];
      c.partnerId = accountIds[static_cast<size_t>(i ^ 1)];
    }
    c.loginNode = i % nodeCount;
    c.roomNode = cluster ? (c.room < rooms / 2 ? 0 : 1) : 0;
    c.chatNode = i % nodeCount;  // partners differ in parity: different chat nodes
  }

  std::vector<double> rtt, chatMs;
  rtt.reserve(1 << 20);
  long long received = 0, playing = 0, refused = 0, chatting = 0, chatSent = 0, chatGot = 0;
  int inFlight[2] = {0, 0};  // logging in: guests, accounts
  std::deque<int> waiting[2];
  auto start = Clock::now();
  auto setupDeadline = start + std::chrono::seconds(120 + chatters / 2);
  Clock::time_point measureStart{}, measureEnd{};
  bool measuring = false;
  long closedBefore = 0;  // halls whose game connection closed before the measurement

  auto sendLogin = [&](Client& c) {
    RoomLogin l{};
    CopyText(l.user, c.account ? "bench" + std::to_string(c.index) : std::string("G"));
    if (c.account) CopyText(l.password, kPassword);
    c.stage = Stage::LoggingIn;
    Send(c, &l, sizeof l, ROOM_LOGIN);
  };
  // A connection that has not logged in within 15 seconds is closed: the
  // halls whose password check would wait connect only when it can start,
  // and guests arrive a few dozen at a time.
  auto startNext = [&] {
    for (int kind = 0; kind < 2; ++kind) {
      const int limit = kind ? kLoginsInFlight : kGuestsInFlight;
      while (inFlight[kind] < limit && !waiting[kind].empty()) {
        Client& next = cs[static_cast<size_t>(waiting[kind].front())];
        waiting[kind].pop_front();
        if (!connect(next, gamePortOf(next.loginNode), false)) {
          std::fprintf(stderr, "cannot start connection %d\n", next.index);
          next.stage = Stage::Closed;
          continue;
        }
        ++inFlight[kind];
      }
    }
  };
  auto loginDone = [&](Client& c) {
    --inFlight[c.account ? 1 : 0];
    startNext();
  };
  for (Client& c : cs) waiting[c.account ? 1 : 0].push_back(c.index);
  startNext();

  for (;;) {
    auto now = Clock::now();
    if (!measuring && ((playing == clients && chatting == chatters) || now > setupDeadline)) {
      measuring = true;
      measureStart = now;
      closedBefore = std::count_if(cs.begin(), cs.end(), [](const Client& c) { return c.stage == Stage::Closed; });
      measureEnd = now + std::chrono::seconds(seconds);
      rtt.clear();
      received = 0;
      for (Client& c : cs)
        if (c.stage == Stage::Playing) {
          if (pace) {
            // Spread over the period so that the records do not all leave at once.
            c.nextPing = now + std::chrono::milliseconds(static_cast<int64_t>(pace) * c.index / clients);
          } else {
            while (c.inFlight < window) Ping(c);
          }
        }
    }
    if (measuring && now >= measureEnd) break;
    if (measuring && pace)
      for (Client& c : cs)
        if (c.stage == Stage::Playing && now >= c.nextPing) {
          c.nextPing += std::chrono::milliseconds(pace);
          Ping(c);
        }
    if (measuring)
      for (Client& c : cs)
        if (c.chatReady && now >= c.nextChat) {
          c.nextChat = now + std::chrono::seconds(1);
          ChatMessage m{};
          std::snprintf(m.text, sizeof m.text, "%lld", static_cast<long long>(NowNs()));
          m.ownId = c.accountId;
          m.recipientId = c.partnerId;
          SendChat(c, &m, sizeof m, CHAT_MESSAGE);
          ++chatSent;
        }

    bool any = false;
    for (ENetHost* host : hosts) {
      ENetEvent ev;
      int r = enet_host_service(host, &ev, 0);
      while (r > 0) {
        any = true;
        if (ev.peer->data == kGone) {  // a closed login connection
          if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
          r = enet_host_check_events(host, &ev);
          continue;
        }
        uintptr_t tag = reinterpret_cast<uintptr_t>(ev.peer->data);
        Client& c = cs[tag / 2];
        bool chat = tag % 2 == 1;
        if (ev.type == ENET_EVENT_TYPE_CONNECT) {
          if (chat) {
            ChatLogin l{};
            int n = std::snprintf(l.userIdText, sizeof l.userIdText, "%d", c.accountId);
            std::string key(TextOf(c.ok.echo60));
            std::memcpy(l.userIdText + n + 1, key.data(), std::min(key.size(), sizeof l.userIdText - n - 2));
            l.userIdValue = c.accountId;
            l.h.userId = -1;
            SendChat(c, &l, sizeof l, CHAT_LOGIN);
          } else if (c.stage == Stage::Connecting) {
            sendLogin(c);
          } else {
            // The game server of another node: enter with the login's proof.
            Enter(c);
          }
        } else if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
          if (chat) {
            c.chatReady = false;
          } else {
            // A hall dropped before its login answer frees its password-check slot.
            if (c.stage == Stage::Connecting || c.stage == Stage::LoggingIn) loginDone(c);
            c.stage = Stage::Closed;
          }
        } else if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
          const uint8_t* d = ev.packet->data;
          size_t n = ev.packet->dataLength;
          NetHeader h{};
          if (n >= sizeof h) std::memcpy(&h, d, sizeof h);
          if (chat) {
            if (h.id == CHAT_FRIEND_LIST && !c.chatReady) {
              c.chatReady = true;
              ++chatting;
            } else if (h.id == CHAT_MESSAGE && n >= sizeof(ChatMessage)) {
              ChatMessage m;
              std::memcpy(&m, d, sizeof m);
              ++chatGot;
              if (measuring) chatMs.push_back(static_cast<double>(NowNs() - std::atoll(m.text)) / 1e6);
            }
            enet_packet_destroy(ev.packet);
            r = enet_host_check_events(host, &ev);
            continue;
          }
          switch (h.id) {
            case ROOM_LOGIN_OK: {
              if (!ReadRecord(d, n, c.ok)) break;
              loginDone(c);
              // The room's node is entered with the login's proof: on this
              // connection when it is the same node, else on a new one; the
              // chat node is shown the same proof.
              c.stage = Stage::Entering;
              if (c.account) connect(c, chatPortOf(c.chatNode), true);
              if (c.roomNode == c.loginNode) {
                Enter(c);
                break;
              }
              enet_peer_disconnect_later(c.login, 0);
              c.login->data = kGone;
              c.chain = TokenChain();
              c.seq = 0;
              c.userId = 0;
              connect(c, gamePortOf(c.roomNode), false);
              break;
            }
            case ROOM_WELCOME:
              c.userId = h.userId;
              Action(c, ACTION_ENTER_ROOM, c.room);
              break;
            case ROOM_SNAPSHOT:
              if (c.stage == Stage::Entering) {
                c.stage = Stage::InRoom;
                Action(c, ACTION_SIT, c.table, static_cast<uint8_t>(c.seat));
              }
              break;
            case ROOM_ACTION: {
              RoomAction a;
              if (ReadRecord(d, n, a) && a.code == ACTION_SIT && a.actor == c.userId && c.stage == Stage::InRoom) {
                c.stage = Stage::Seated;
                Action(c, ACTION_READY, c.table);
              }
              break;
            }
            case ROOM_GAME_START:
              if (c.stage != Stage::Playing) {
                c.stage = Stage::Playing;
                ++playing;
                if (measuring && pace) c.nextPing = Clock::now();
                else if (measuring)
                  while (c.inFlight < window) Ping(c);
              }
              break;
            case ROOM_REFUSED:
            case ROOM_NOTICE:
              ++refused;
              if (c.stage == Stage::LoggingIn) {
                loginDone(c);
                c.stage = Stage::Closed;
              }
              break;
            case kPing: {
              GameRecord g;
              if (!ReadRecord(d, n, g)) break;
              ++received;
              Send(c, &g, sizeof g, kPong);  // answered with the sender's time
              break;
            }
            case kPong: {
              GameRecord g;
              if (!ReadRecord(d, n, g)) break;
              ++received;
              if (g.from == c.index && measuring) {
                rtt.push_back(static_cast<double>(NowNs() - g.sentNs) / 1e6);
                --c.inFlight;
                if (!pace && Clock::now() < measureEnd) Ping(c);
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
    if (!any) {
      // Nothing arrived on any host: wait for the next datagram, briefly.
      std::vector<pollfd> fds;
      for (ENetHost* h : hosts) fds.push_back(pollfd{h->socket, POLLIN, 0});
      poll(fds.data(), fds.size(), 1);
    }
  }

  double secs = std::chrono::duration<double>(Clock::now() - measureStart).count();
  std::printf("mode:                    %s\n", cluster ? "two nodes, PostgreSQL and Redis" : port ? "external server"
                                                                                                   : "one node, SQLite");
  std::printf("clients requested:       %d (%d with accounts and chat) in %d rooms\n", clients, chatters, rooms);
  std::printf("players held in a game:  %lld\n", playing);
  std::printf("chat sessions:           %lld\n", chatting);
  std::printf("refusals/notices:        %lld\n", refused);
  int stages[8] = {};
  for (const Client& c : cs) ++stages[static_cast<int>(c.stage)];
  std::printf("halls by stage:          connecting %d, logging in %d, entering %d, in room %d, seated %d, "
              "playing %d, closed %d (%ld before the measurement)\n", stages[0], stages[1], stages[2], stages[3], stages[4],
              stages[5], stages[6], closedBefore);
  if (pace)
    std::printf("measured for:            %.1f s (a record every %d ms from each player)\n", secs, pace);
  else
    std::printf("measured for:            %.1f s (window %d records per client)\n", secs, window);
  std::printf("relayed records:         %.0f records/s received by the clients\n", static_cast<double>(received) / secs);
  std::printf("relay round trip (ms):   p50 %.2f  p90 %.2f  p99 %.2f  max %.2f  (%zu timed)\n", Percentile(rtt, 50),
              Percentile(rtt, 90), Percentile(rtt, 99), rtt.empty() ? 0.0 : *std::max_element(rtt.begin(), rtt.end()),
              rtt.size());
  if (chatters)
    std::printf("chat messages:           %lld sent, %lld delivered; delivery (ms) p50 %.2f  p99 %.2f\n", chatSent,
                chatGot, Percentile(chatMs, 50), Percentile(chatMs, 99));
  for (const Node& n : nodes) {
    std::printf("node %-4s peak memory:   %.0f MB\n", n.name.c_str(), PeakMemoryMb(n.pid));
    // Why the node closed connections, from its own log.
    std::string log = ReadText(n.log);
    std::printf("node %-4s closed:        %zu connections in all; %zu not logged in in time, %zu too far behind, "
                "%zu flooding\n", n.name.c_str(), CountOf(log, " closed\n"), CountOf(log, "did not log in in time"),
                CountOf(log, "wait unacknowledged; closed"), CountOf(log, "kept flooding; closed"));
  }

  for (ENetHost* h : hosts) {
    for (size_t i = 0; i < h->peerCount; ++i)
      if (h->peers[i].state == ENET_PEER_STATE_CONNECTED) enet_peer_disconnect_now(&h->peers[i], 0);
    enet_host_destroy(h);
  }
  for (Node& n : nodes) StopServerProcess(n.pid);
  std::error_code ec;
  fs::remove_all(tmp, ec);
  enet_deinitialize();
  return playing == clients ? 0 : 1;
}
