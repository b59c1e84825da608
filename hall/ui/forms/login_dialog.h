#pragma once
// TForm_Telnet: the login dialog. Checks the hall version against the
// published one (starting the updater when they differ), logs in through the
// session facade, and on success loads the catalogue into the main window.
#include <QCoreApplication>
#include <QDialog>
#include <filesystem>
#include <memory>

#include "hall_common.h"
#include "zanvo/ui/hall_version.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace zanvo::ui {

class TForm_DodiZadira;

// The published version must match the hall's own (kHallVersion) within 0.001.
using zanvo::kHallVersion;
// Where a suspended player is sent.
constexpr const char* kSupportAddress = "support@zanvo.example";
QString SuspendedMessage();

// The updater beside the hall ("Update", or "Update.exe" when that is the
// file there).
std::filesystem::path UpdaterPath();
// True when the hall in `programFolder` is installed by the system's package
// manager (the package puts "package-manager-updates" beside it): another
// published version is then the package manager's to install, not Update's.
bool UpdatedByPackageManager(const QString& programFolder);

class TForm_Telnet : public QDialog {
  Q_OBJECT
 public:
  explicit TForm_Telnet(TForm_DodiZadira* mainWindow);
  ~TForm_Telnet() override;

  WindowHandle handle() const { return pump_->handle(); }
  void dispatchMessage(const WindowMessage& m);

  // ---- state ----
  int busy = 0;
  // The folder of the running hall program, where a package leaves its mark.
  QString programFolder = QCoreApplication::applicationDirPath();
  int guestMode = 0;

  // ---- controls ----
  QLabel* Image_Top = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QLineEdit* Exit_ID = nullptr;
  QLineEdit* Edit_PW = nullptr;
  QPushButton* bsSkinButton_OK = nullptr;
  QPushButton* bsSkinButtonCancle = nullptr;
  QPushButton* bsSkinButton_Guest = nullptr;
  QPushButton* bsSkinButton_New = nullptr;
  QCheckBox* bsSkinCheckRadioBox_Log = nullptr;
  QProgressBar* bsSkinGauge_Telnet = nullptr;

  // The main window's 100 ms timer advances the progress through this.
  void advanceProgress();

 public slots:
  void bsSkinButton_OKClick();
  void bsSkinButton_GuestClick();
  void bsSkinButtonCancleClick();
  void bsSkinButton_NewClick();

  // ---- notification handlers ----
  void HandleVersionFile(const WindowMessage& m);     // 1052
  void HandleLoginConnected(const WindowMessage& m);  // 1034
  void HandleLoginOk(const WindowMessage& m);         // 1026
  void HandleLoginFailed(const WindowMessage& m);     // 1049

 protected:
  void keyReleaseEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void reject() override;

 private:
  void FormCreate();
  void StartLogin(int guest);
  void SetIdle(bool enabled);
  void EndHallSuspended();
  void SaveLogin();
  // No keychain service keeps the password: the box says so, and the
  // player is told once why, when he wants his login kept.
  void ProbeKeychain();
  void KeychainMissing(const QString& why);
  void TellKeychainMissing();
  bool probed_ = false;
  QString keychainMissing_;

  TForm_DodiZadira* main_;
  std::unique_ptr<WindowMessagePump> pump_;
  bool closed_ = false;
};

}  // namespace zanvo::ui
