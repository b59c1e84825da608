#pragma once
// TForm_DownGame: the "Installing" dialog. Shows a game package's download,
// runs the signed installer from the installation folder, waits for its
// "OK.Dat" without blocking the window, and records the installed game.
#include <QDialog>
#include <QElapsedTimer>
#include <memory>
#include <sys/types.h>

#include "hall_common.h"
#include "zanvo/ui/local_files.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace zanvo::ui {

class TForm_DodiZadira;

// How long the hall waits for an installer's "OK.Dat" before giving up.
constexpr int kInstallWaitMs = 5 * 60 * 1000;
// How often it looks for the file meanwhile.
constexpr int kInstallPollMs = 1000;

class TForm_DownGame : public QDialog {
  Q_OBJECT
 public:
  // `game` is the catalogue entry being installed; the dialog frees itself
  // when closed and then enables the main window again.
  TForm_DownGame(TForm_DodiZadira* owner, TTree* game);
  ~TForm_DownGame() override;

  WindowHandle handle() const { return pump_->handle(); }
  void dispatchMessage(const WindowMessage& m);

  // ---- controls ----
  QProgressBar* bsSkinGauge_DownGame = nullptr;
  QLabel* bsSkinStdLabel_Percent = nullptr;
  QLabel* bsSkinStdLabel_Waite = nullptr;
  QPushButton* bsSkinButton_DownGame_OK = nullptr;  // "Hide", then "Finish"
  QPushButton* bsSkinButton_Cancle = nullptr;
  QTimer* Timer1 = nullptr;

  // ---- state ----
  bool finished = false;  // the download reached 100 percent
  int countdown = 0;      // the install countdown; 0 when not installing
  int installWaitMs = kInstallWaitMs;  // tests shorten it
  bool installing() const { return installerPid_ > 0 || waiting_; }

  // The package file in the installation folder and its signature.
  static QString PackageFile(const QString& gameName);

 public slots:
  void bsSkinButton_DownGame_OKClick();
  void bsSkinButton_CancleClick();
  void Timer1Timer();

 protected:
  void closeEvent(QCloseEvent* e) override;
  void reject() override;

 private:
  void Install();
  void PollForMarker();
  void InstallerDone();
  void RecordInstallation();
  void GiveUp(const QString& message);
  void StopInstaller();
  void RemovePackage();

  TForm_DodiZadira* owner_;
  TTree* game_;
  QString name_;
  std::unique_ptr<WindowMessagePump> pump_;
  QTimer* poll_ = nullptr;
  QElapsedTimer waited_;
  pid_t installerPid_ = -1;
  bool waiting_ = false;
};

}  // namespace zanvo::ui
