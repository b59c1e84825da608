// zanvo-server: the login/game, lobby, chat/friends and web servers.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "zanvo/server/account_store.h"
#include "zanvo/server/demo.h"
#include "zanvo/server/log.h"
#include "zanvo/server/server.h"
#include "zanvo/release_version.h"

using namespace zanvo::server;

namespace {

void Usage(std::FILE* out) {
  std::fputs(
      "Usage: zanvo-server --config FILE\n"
      "  or:  zanvo-server --demo DIR\n"
      "  or:  zanvo-server --config FILE --add-account USER NICKNAME [--premium]\n"
      "  or:  zanvo-server --config FILE --suspend USER | --unsuspend USER\n"
      "  or:  zanvo-server --config FILE --services game,lobby,chat,web\n"
      "Serves the login/game, lobby, chat/friends and web servers of a Zanvo game hall.\n"
      "Log lines go to standard error.\n"
      "\n"
      "Options:\n"
      "  --config FILE          serve with the configuration in FILE (key = value lines)\n"
      "  --demo DIR             create the demo (accounts, site, hall settings) in DIR if\n"
      "                         missing, then serve it on loopback\n"
      "  --add-account USER NICKNAME\n"
      "                         create an account; the password is read from standard input\n"
      "  --premium              with --add-account: a premium account\n"
      "  --services LIST        serve only these of game, lobby, chat and web (comma-\n"
      "                         separated); overrides the file's services line\n"
      "  --suspend USER         suspend an account; --unsuspend USER lifts it\n"
      "  --help                 show this help and exit\n"
      "  --version              show the version and exit\n"
      "\n"
      "Signals:\n"
      "  SIGHUP                 re-read the configuration file; a file with an error is\n"
      "                         reported and the running configuration stays\n"
      "  SIGTERM, SIGINT        stop after the records already received are handled\n"
      "                         and stored\n",
      out);
}

// --services on the command line, kept across reloads.
unsigned gServices = 0;

void ApplyServices(ServerConfig& cfg) {
  if (gServices) cfg.services = gServices;
}

void LogServing(const Server& server) {
  LogLine("serving: game %u, lobby %u, chat %u, web %u; stop with Ctrl+C", unsigned(server.gamePort()),
          unsigned(server.lobbyPort()), unsigned(server.chatPort()), unsigned(server.httpPort()));
}

// Reads the configuration again after SIGHUP. A file that does not load
// leaves the running server alone; a changed one replaces it: the old one
// stops cleanly (everything it stored stays in the database) before the new
// one opens the same ports. When the new one cannot start, the old
// configuration is served again.
bool Reload(const std::string& configPath, ServerConfig& cfg, std::unique_ptr<Server>& server) {
  ServerConfig next;
  std::string error;
  if (!LoadConfig(configPath, next, error)) {
    LogLine("reload: %s; the running configuration stays", error.c_str());
    return true;
  }
  ApplyServices(next);
  if (FormatConfig(next) == FormatConfig(cfg)) {
    LogLine("reload: %s is unchanged", configPath.c_str());
    return true;
  }
  LogLine("reload: restarting with the configuration of %s", configPath.c_str());
  server.reset();
  server = std::make_unique<Server>(next);
  if (server->Start(error)) {
    cfg = std::move(next);
    LogServing(*server);
    return true;
  }
  LogLine("reload: %s; serving the previous configuration", error.c_str());
  server = std::make_unique<Server>(cfg);
  if (server->Start(error)) {
    LogServing(*server);
    return true;
  }
  LogLine("reload: the previous configuration does not start either: %s", error.c_str());
  return false;
}

int Serve(const std::string& configPath, ServerConfig cfg) {
  // Signals are taken by this thread only, after the server threads start
  // with them blocked.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  auto server = std::make_unique<Server>(cfg);
  std::string error;
  if (!server->Start(error)) {
    std::fprintf(stderr, "zanvo-server: %s\n", error.c_str());
    return 1;
  }
  LogServing(*server);
  for (;;) {
    int sig = 0;
    sigwait(&set, &sig);
    if (sig != SIGHUP) {
      LogLine("signal %d: stopping", sig);
      break;
    }
    if (!Reload(configPath, cfg, server)) return 1;
  }
  server->Stop();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (zanvo::PrintVersionIfAsked(argc, argv, "zanvo-server")) return 0;
  SteadyHeapForLoops();
  std::string configPath, demoDir, addUser, addNick, suspendUser, services;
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
    if (a == "--services" && next(services)) continue;
    if (a == "--add-account" && next(addUser) && next(addNick)) continue;
    if (a == "--premium") {
      premium = true;
      continue;
    }
    if ((a == "--suspend" || a == "--unsuspend") && next(suspendUser)) {
      unsuspend = a == "--unsuspend";
      continue;
    }
    const bool help = a == "--help" || a == "-h";
    Usage(help ? stdout : stderr);
    return help ? 0 : 2;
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
    Usage(stderr);
    return 2;
  }
  if (!services.empty() && !ParseServices(services, gServices, error)) {
    std::fprintf(stderr, "zanvo-server: --services: %s\n", error.c_str());
    return 2;
  }
  ServerConfig cfg;
  if (!LoadConfig(configPath, cfg, error)) {
    std::fprintf(stderr, "zanvo-server: %s\n", error.c_str());
    return 1;
  }
  ApplyServices(cfg);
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
    if (!ValidNewPassword(password)) {
      std::fprintf(stderr, "zanvo-server: account not created (the password needs %zu to 15 characters)\n",
                   zanvo::kNewPasswordMin);
      return 1;
    }
    CreateResult r = store->Create(addUser, password, addNick, 1, 0, premium);
    if (r != CreateResult::Created) {
      std::fprintf(stderr, "zanvo-server: account not created (%s)\n",
                   r == CreateResult::NameTaken       ? "user name taken"
                   : r == CreateResult::NicknameTaken ? "nickname taken"
                   : r == CreateResult::Invalid       ? "invalid fields"
                                                      : "failed");
      return 1;
    }
    return 0;
  }
  return Serve(configPath, std::move(cfg));
}
