#pragma once
// Saved passwords live in the desktop's secret store, never in a file.
#include <QString>
#include <functional>

namespace zanvo::ui {

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // Calls `done` on the Qt thread with the password, or an empty text when
  // there is none or no store is reachable.
  virtual void read(const QString& user, std::function<void(const QString&)> done) = 0;
  virtual void write(const QString& user, const QString& password) = 0;
  virtual void remove(const QString& user) = 0;
  // Calls `done` on the Qt thread with an empty text when passwords can be
  // kept, else with the reason they cannot (no keychain service, ...).
  virtual void probe(std::function<void(const QString& whyNot)> done) { done(QString()); }
};

// The store in use: the system keychain unless a test installed another.
SecretStore& Secrets();
void SetSecretStore(SecretStore* store);  // nullptr restores the keychain

}  // namespace zanvo::ui
