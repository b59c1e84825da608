/*
 * Keeps per-user passwords in the desktop keychain under one service name, keyed by user name.
 * Every call starts a self-deleting asynchronous job, so the results of read and probe arrive
 * later through a callback on the job's finished signal. Secrets() hands out a single
 * function-local Keychain unless SetSecretStore has installed another store.
 */
#include "secret_store.h"

#include <qt6keychain/keychain.h>

namespace zanvo::ui {

namespace {

constexpr const char* kService = "Zanvo";

class Keychain : public SecretStore {
 public:
  void read(const QString& user, std::function<void(const QString&)> done) override {
    auto* job = new QKeychain::ReadPasswordJob(kService);
    job->setAutoDelete(true);
    // With the fallback off, a desktop without a secret service fails the job instead of keeping
    // the password somewhere else.
    job->setInsecureFallback(false);
    job->setKey(user);
    QObject::connect(job, &QKeychain::Job::finished, [done](QKeychain::Job* j) {
      auto* r = static_cast<QKeychain::ReadPasswordJob*>(j);
      // Any error, a missing entry included, yields empty text, so callers cannot tell "no
      // password" from "no store".
      done(r->error() == QKeychain::NoError ? r->textData() : QString());
    });
    job->start();
  }
  void write(const QString& user, const QString& password) override {
    auto* job = new QKeychain::WritePasswordJob(kService);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);  // no store: the password is not saved
    job->setKey(user);
    job->setTextData(password);
    job->start();
  }
  void probe(std::function<void(const QString&)> done) override {
    // A working store answers a read of a key it never saw with "not found".
    auto* job = new QKeychain::ReadPasswordJob(kService);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(QStringLiteral("zanvo-keychain-probe"));
    QObject::connect(job, &QKeychain::Job::finished, [done](QKeychain::Job* j) {
      // Not found counts as working, because the probe key is never written.
      const bool works = j->error() == QKeychain::NoError || j->error() == QKeychain::EntryNotFound;
      // An empty error string is replaced, so a failure never reaches done as the empty "works"
      // answer.
      done(works ? QString() : j->errorString().isEmpty() ? QStringLiteral("no keychain") : j->errorString());
    });
    job->start();
  }
  void remove(const QString& user) override {
    auto* job = new QKeychain::DeletePasswordJob(kService);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(user);
    job->start();
  }
};

// Not owned here: an installed store must outlive its use until SetSecretStore(nullptr).
SecretStore* g_override = nullptr;

}  // namespace

SecretStore& Secrets() {
  static Keychain keychain;
  return g_override ? *g_override : keychain;
}

void SetSecretStore(SecretStore* store) { g_override = store; }

}  // namespace zanvo::ui
