#include "test_services.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <fstream>
#include <random>

namespace zanvo::testing {

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// One statement on a fresh connection; the first value or "".
std::string RunOnce(const std::string& url, const std::string& sql, std::string* error = nullptr) {
  PGconn* c = PQconnectdb(url.c_str());
  std::string out;
  if (PQstatus(c) != CONNECTION_OK) {
    if (error) *error = PQerrorMessage(c);
    PQfinish(c);
    return out;
  }
  PGresult* r = PQexec(c, sql.c_str());
  ExecStatusType s = PQresultStatus(r);
  if (s == PGRES_TUPLES_OK && PQntuples(r) > 0 && PQnfields(r) > 0) out = PQgetvalue(r, 0, 0);
  if (s != PGRES_TUPLES_OK && s != PGRES_COMMAND_OK && error) *error = PQresultErrorMessage(r);
  PQclear(r);
  PQfinish(c);
  return out;
}

// The URL with its database name replaced.
std::string WithDatabase(const std::string& url, const std::string& name) {
  size_t scheme = url.find("://");
  size_t slash = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  if (slash == std::string::npos) return url + "/" + name;
  size_t query = url.find('?', slash);
  return url.substr(0, slash + 1) + name + (query == std::string::npos ? "" : url.substr(query));
}

}  // namespace

std::optional<ServiceUrls> LoadServiceUrls(std::string& error) {
  ServiceUrls u;
  std::string file = Env("ZANVO_TEST_SERVICES");
  if (!file.empty()) {
    std::ifstream in(file);
    if (!in) {
      error = "cannot read " + file + " (scripts/cluster-services start did not run or failed)";
      return std::nullopt;
    }
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("ZANVO_POSTGRES_URL=", 0) == 0) u.postgres = line.substr(19);
      if (line.rfind("ZANVO_REDIS_URL=", 0) == 0) u.redis = line.substr(16);
    }
  } else {
    u.postgres = Env("ZANVO_POSTGRES_URL");
    u.redis = Env("ZANVO_REDIS_URL");
  }
  if (u.postgres.empty() || u.redis.empty()) {
    error = "no PostgreSQL and Redis to test against: run under ctest (which starts them) or "
            "scripts/cluster-services run -- <test>";
    return std::nullopt;
  }
  return u;
}

ScratchDatabase::ScratchDatabase(const std::string& adminUrl) : admin_(adminUrl) {
  std::random_device rd;
  name_ = "scratch_" + std::to_string(rd()) + "_" + std::to_string(rd());
  RunOnce(admin_, "CREATE DATABASE " + name_, &error_);
  if (error_.empty()) url_ = WithDatabase(admin_, name_);
}

ScratchDatabase::~ScratchDatabase() {
  if (!url_.empty()) RunOnce(admin_, "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
}

std::string ScratchDatabase::Scalar(const std::string& sql) const { return RunOnce(url_, sql); }

}  // namespace zanvo::testing
