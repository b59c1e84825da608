#pragma once
// zanvo-cli as a second player in the hall's tests, run in the test's
// installation folder (the program's path is ZANVO_CLI).
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTest>
#include <filesystem>
#include <functional>

namespace zanvo::testing {

// zanvo-cli as the second player: commands on its standard input, its
// output lines collected as they come.
class CliPlayer {
 public:
  bool start(const std::filesystem::path& installation) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZANVO_INSTALL_DIR", QString::fromStdString(installation.string()));
    process_.setProcessEnvironment(env);
    process_.setWorkingDirectory(QString::fromStdString(installation.string()));
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start(ZANVO_CLI, {});
    return process_.waitForStarted(10000);
  }
  ~CliPlayer() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.closeWriteChannel();
    if (!process_.waitForFinished(5000)) {
      process_.kill();
      process_.waitForFinished(2000);
    }
  }
  void send(const QString& line) {
    process_.write((line + "\n").toUtf8());
    process_.waitForBytesWritten(1000);
  }
  // Waits for an output line that starts with `start`, from line `from` on;
  // its index, or -1.
  int waitLine(const QString& start, int from = 0, int ms = 15000) {
    int found = -1;
    Poll([&] {
      read();
      for (int i = from; i < lines_.size(); ++i)
        if (lines_[i].startsWith(start)) {
          found = i;
          return true;
        }
      return false;
    }, ms);
    return found;
  }
  int lineCount() {
    read();
    return static_cast<int>(lines_.size());
  }
  const QStringList& lines() const { return lines_; }

 private:
  static void Poll(const std::function<bool()>& done, int ms) {
    for (int waited = 0; waited < ms && !done(); waited += 10) QTest::qWait(10);
  }
  void read() {
    partial_ += QString::fromUtf8(process_.readAllStandardOutput());
    int nl;
    while ((nl = partial_.indexOf('\n')) >= 0) {
      lines_ << partial_.left(nl);
      partial_.remove(0, nl + 1);
    }
  }
  QProcess process_;
  QString partial_;
  QStringList lines_;
};

}  // namespace zanvo::testing
