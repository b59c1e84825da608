// zanvo-server: the login/game, lobby, chat/friends and web servers.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "zanvo/server/account_store.h"
#include "zanvo/server/demo.h"
#include "zanvo/server/log.h"
#include "zanvo/server/server.h"

using namespace zanvo::server;

namespace {

void Usage() {
  std::fprintf(stderr,
               "usage: zanvo-server --config FILE\n"
               "       zanvo-server --demo DIR          create the demo in DIR if missing, then serve it\n"
               "       zanvo-server --config FILE --add-account USER NICKNAME [--premium]\n"
               "                                        (the password is read from standard input)\n"
               "       zanvo-server --config FILE --suspend USER | --unsuspend USER\n");
}

int Serve(const ServerConfig& cfg) {
  // Signals are taken by this thread only, after the server threads start
  // with them blocked.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  Server server(cfg);
  std::string error;
  if (!server.Start(error)) {
    std::fprintf(stderr, "zanvo-server: %s\n", error.c_str());
    return 1;
  }
  LogLine("serving: game %u, lobby %u, chat %u, web %u; stop with Ctrl+C", unsigned(server.gamePort()),
          unsigned(server.lobbyPort()), unsigned(server.chatPort()), unsigned(server.httpPort()));
  int sig = 0;
  sigwait(&set, &sig);
  LogLine("signal %d: stopping", sig);
  server.Stop();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string configPath, demoDir, addUser, addNick, suspendUser;
  bool premium = false, unsuspend = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    if (a == "--config" && next(configPath)) continue;
    if (a == "--demo" && next(demoDir)) continue;
    if (a == "--add-account" && next(addUser) && next(addNick)) continue;
    if (a == "--premium") {
      premium = true;
      continue;
    }
    if ((a == "--suspend" || a == "--unsuspend") && next(suspendUser)) {
      unsuspend = a == "--unsuspend";
      continue;
    }
    Usage();
    return a == "--help" || a == "-h" ? 0 : 2;
  }
  std::string error;
  if (!demoDir.empty()) {
    std::filesystem::path file;
    if (!PrepareDemo(demoDir, file, error)) {
      std::fprintf(stderr, "zanvo-server: %s\n", error.c_str());
      return 1;
    }
    configPath = file.string();
    LogLine("demo in %s; the hall's settings are in %s", demoDir.c_str(),
            (std::filesystem::path(demoDir) / "hall" / "Game" / "dat").c_str());
  }
  if (configPath.empty()) {
    Usage();
    return 2;
  }
  ServerConfig cfg;
  if (!LoadConfig(configPath, cfg, error)) {
    std::fprintf(stderr, "zanvo-server: %s\n", error.c_str());
    return 1;
  }
  if (!addUser.empty() || !suspendUser.empty()) {
    std::unique_ptr<AccountStore> store = AccountStore::Open(cfg.database, cfg.pwhash, error);
    if (!store) {
      std::fprintf(stderr, "zanvo-server: %s\n", error.c_str());
      return 1;
    }
    if (!suspendUser.empty()) {
      if (!store->SetSuspended(suspendUser, !unsuspend)) {
        std::fprintf(stderr, "zanvo-server: no account %s\n", suspendUser.c_str());
        return 1;
      }
      return 0;
    }
    std::string password;
    std::getline(std::cin, password);
    if (!password.empty() && password.back() == '\r') password.pop_back();
    CreateResult r = store->Create(addUser, password, addNick, 1, 0, premium);
    if (r != CreateResult::Created) {
      std::fprintf(stderr, "zanvo-server: account not created (%s)\n",
                   r == CreateResult::NameTaken ? "user name taken" : r == CreateResult::Invalid ? "invalid fields" : "failed");
      return 1;
    }
    return 0;
  }
  return Serve(cfg);
}
