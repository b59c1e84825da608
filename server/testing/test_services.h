#pragma once
// The PostgreSQL and Redis that the cluster tests run against, started by
// scripts/cluster-services (a CTest fixture), and a scratch database per
// test so that tests never see each other's rows.
#include <optional>
#include <string>

namespace zanvo::testing {

struct ServiceUrls {
  std::string postgres;  // postgresql://user:password@127.0.0.1:port/zanvo
  std::string redis;     // redis://:password@127.0.0.1:port
};

// The URLs from the file named by ZANVO_TEST_SERVICES (the services.env
// that scripts/cluster-services writes) or, without it, from
// ZANVO_POSTGRES_URL and ZANVO_REDIS_URL. Nullopt with a message when
// neither is there: the tests then fail, they do not skip.
std::optional<ServiceUrls> LoadServiceUrls(std::string& error);

// A new, empty database on the server of `adminUrl`, dropped again with
// everything in it when the object goes.
class ScratchDatabase {
 public:
  explicit ScratchDatabase(const std::string& adminUrl);
  ~ScratchDatabase();
  ScratchDatabase(const ScratchDatabase&) = delete;
  ScratchDatabase& operator=(const ScratchDatabase&) = delete;

  bool ok() const { return !url_.empty(); }
  const std::string& url() const { return url_; }  // of the new database
  const std::string& error() const { return error_; }
  // Runs `sql` in the database and returns the first column of the first
  // row ("" when there is none or the statement fails).
  std::string Scalar(const std::string& sql) const;

 private:
  std::string admin_, name_, url_, error_;
};

}  // namespace zanvo::testing
