/*
 * Takes one game from download to a recorded install. Download progress arrives as window messages
 * through the pump into dispatchMessage; at 100 percent the "Hide" button turns into "Finish",
 * whose click starts Install. Install checks the package signature and launches it, then
 * PollForMarker looks each second for the completion marker or the wait limit; success goes
 * through InstallerDone to RecordInstallation, failure through GiveUp. installerPid_ and waiting_
 * together make installing() true, and while it is, Cancel, Escape and window closes are all
 * refused, so both must be cleared before a close() can take effect.
 */
#include "download_dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdio>
#include <system_error>
#include <thread>

#include "main_window.h"
#include "zanvo/core/game_launch.h"
#include "zanvo/platform/paths.h"
#include "zanvo/platform/process.h"
#include "zanvo/ui/file_loader.h"
#include "zanvo/ui/signature.h"
#include "zanvo/ui/ui_messages.h"

namespace zanvo::ui {

namespace fs = std::filesystem;

namespace {

// The installer's completion marker and the helper some installers leave,
// both in the installation folder.
const char* kMarker = "OK.Dat";
const char* kInstallerHelper = "OK.exe";
// An installer asked to stop gets this long before it is killed.
constexpr int kStopGraceMs = 2000;

// Maps a bare file name to its path inside the installation folder.
fs::path InstallFile(const QString& name) { return InstallPath(name.toStdString()); }

// Collects an installer that is still finishing in the background.
void ReapLater(pid_t pid) {
  // Detached so the window never blocks: the thread sits in a blocking waitpid until the installer
  // exits, which keeps it from lingering as a zombie; a wait cut short by a signal (EINTR) is
  // retried.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

}  // namespace

// For example "Chess" gives "Chess.exe"; the signature file is this name plus kSignatureSuffix.
QString TForm_DownGame::PackageFile(const QString& gameName) { return gameName + ".exe"; }

TForm_DownGame::TForm_DownGame(TForm_DodiZadira* owner, TTree* game)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), owner_(owner), game_(game) {
  name_ = QString::fromLocal8Bit(game->name);
  setObjectName("Form_DownGame");
  // With this flag the object is deleted once a close is accepted, so the destructor runs right
  // after closeEvent.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(tr("Installing"));
  setFixedSize(236, 127);

  bsSkinGauge_DownGame = new QProgressBar(this);
  bsSkinGauge_DownGame->setObjectName("bsSkinGauge_DownGame");
  bsSkinGauge_DownGame->setGeometry(10, 12, 216, 20);
  bsSkinGauge_DownGame->setRange(0, 100);
  bsSkinGauge_DownGame->setValue(0);
  bsSkinGauge_DownGame->setTextVisible(true);
  bsSkinGauge_DownGame->setAccessibleName(tr("Download progress"));

  bsSkinStdLabel_Percent = new QLabel(tr("0%"), this);
  bsSkinStdLabel_Percent->setObjectName("bsSkinStdLabel_Percent");
  bsSkinStdLabel_Percent->setGeometry(10, 42, 216, 18);
  bsSkinStdLabel_Percent->setAlignment(Qt::AlignCenter);

  bsSkinStdLabel_Waite = new QLabel(tr("copying files..."), this);
  bsSkinStdLabel_Waite->setObjectName("bsSkinStdLabel_Waite");
  bsSkinStdLabel_Waite->setGeometry(10, 42, 216, 18);
  bsSkinStdLabel_Waite->setAlignment(Qt::AlignCenter);
  bsSkinStdLabel_Waite->hide();

  bsSkinButton_DownGame_OK = new QPushButton(tr("Hide"), this);
  bsSkinButton_DownGame_OK->setObjectName("bsSkinButton_DownGame_OK");
  bsSkinButton_DownGame_OK->setGeometry(30, 88, 75, 25);
  bsSkinButton_DownGame_OK->setAutoDefault(false);
  bsSkinButton_Cancle = new QPushButton(tr("Cancel"), this);
  bsSkinButton_Cancle->setObjectName("bsSkinButton_Cancle");
  bsSkinButton_Cancle->setGeometry(131, 88, 75, 25);
  bsSkinButton_Cancle->setAutoDefault(false);
  bsSkinButton_Cancle->setAccessibleName(tr("Cancel"));
  connect(bsSkinButton_DownGame_OK, &QPushButton::clicked, this, &TForm_DownGame::bsSkinButton_DownGame_OKClick);
  connect(bsSkinButton_Cancle, &QPushButton::clicked, this, &TForm_DownGame::bsSkinButton_CancleClick);

  // Timer1 moves the gauge during installation, every 100 ms; poll_ is the separate once-a-second
  // marker check.
  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(100);
  connect(Timer1, &QTimer::timeout, this, &TForm_DownGame::Timer1Timer);
  poll_ = new QTimer(this);
  poll_->setInterval(kInstallPollMs);
  connect(poll_, &QTimer::timeout, this, &TForm_DownGame::PollForMarker);

  // The pump turns window messages addressed to handle() into dispatchMessage calls, which is how
  // download progress and failures reach the dialog.
  pump_ = std::make_unique<WindowMessagePump>([this](const WindowMessage& m) { dispatchMessage(m); }, this);
  finished = false;
  countdown = 0;
  bsSkinButton_DownGame_OK->setAccessibleName(bsSkinButton_DownGame_OK->text());

  // Centred on the desktop.
  if (QScreen* s = QGuiApplication::primaryScreen()) move(s->geometry().center() - rect().center());
}

TForm_DownGame::~TForm_DownGame() {
  // Stops any download still running and ends an installer still alive, so neither outlives the
  // dialog.
  FileLoader().cancelPackage();
  StopInstaller();
}

void TForm_DownGame::dispatchMessage(const WindowMessage& m) {
  if (m.message == UM_DOWNLOAD_PROGRESS) {
    // wParam is clamped, so any value above 100 shows as 100 and finishes the download the same
    // way.
    int percent = static_cast<int>(std::min<uint32_t>(m.wParam, 100));
    bsSkinGauge_DownGame->setValue(percent);
    bsSkinStdLabel_Percent->setText(tr("%1%").arg(percent));
    // Only an exact 100 switches to the finished state: the OK button now installs instead of
    // hiding, and Cancel is disabled so the finished package cannot be thrown away.
    if (percent == 100) {
      finished = true;
      bsSkinButton_DownGame_OK->setText(tr("Finish"));
      bsSkinButton_DownGame_OK->setAccessibleName(bsSkinButton_DownGame_OK->text());
      bsSkinButton_Cancle->setEnabled(false);
    }
  } else if (m.message == UM_DOWNLOAD_FAILED) {
    // The dialog stays: the player closes it with "Cancel".
    if (m.wParam == DOWNLOAD_FAILED_UNSIGNED)
      HallMessage(this, tr("The package is not signed by the vendor and was deleted, please retry later."));
    else
      HallMessage(this, tr("Failed to download the package, please retry later."));
  }
}

void TForm_DownGame::bsSkinButton_DownGame_OKClick() {
  // Before the download finishes, "Hide" minimises every visible top-level window of the
  // application instead of installing.
  if (!finished) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible()) w->showMinimized();
    return;
  }
  Install();
}

void TForm_DownGame::bsSkinButton_CancleClick() {
  // Cancel does nothing while the installer runs or is being waited for; otherwise it stops the
  // download and closes.
  if (installing()) return;
  FileLoader().cancelPackage();
  close();
}

// Escape and other rejections go through the Cancel handler, so they too are refused during
// installation and cancel the download.
void TForm_DownGame::reject() { bsSkinButton_CancleClick(); }

void TForm_DownGame::closeEvent(QCloseEvent* e) {
  // The installer's wait ends by itself (done or given up), never by a close.
  if (installing()) {
    e->ignore();
    return;
  }
  e->accept();
  // Closing re-enables the main window, which is assumed to have been disabled while this dialog
  // was open.
  if (owner_) owner_->SetMainWindowEnabled(true);
}

// Fakes progress during installation: countdown starts at 100 and drops by one per tick but never
// below 1, so the gauge climbs 1, 2 … and holds at 99 after about 9.9 s until InstallerDone sets
// 100.
void TForm_DownGame::Timer1Timer() {
  if (countdown > 0) {
    countdown = std::max(1, countdown - 1);
    bsSkinGauge_DownGame->setValue(100 - countdown);
  }
}

// ---- installing ----------------------------------------------------------------------------

void TForm_DownGame::Install() {
  // 1.
  bsSkinButton_DownGame_OK->setEnabled(false);
  // The "copying files..." label replaces the percent label at the same spot, and repaint() draws
  // it right away, before the signature check below runs.
  bsSkinStdLabel_Waite->show();
  bsSkinStdLabel_Percent->hide();
  bsSkinGauge_DownGame->setValue(0);
  Timer1->start();
  countdown = 100;
  repaint();

  // 2. Only the package the vendor signed runs, checked again right before.
  const fs::path package = InstallFile(PackageFile(name_));
  const std::string signature =
      ReadFileText(package.string() + kSignatureSuffix, 4 * kSignatureBytes).value_or(std::string());
  SignatureVerdict verdict = VerifyFileSignature(package, signature, LoadVendorKey());
  if (verdict != SignatureVerdict::Valid) {
    std::fprintf(stderr, "hall: %s refused: %s\n", package.c_str(), SignatureVerdictText(verdict));
    // A refused package is deleted together with its signature file before the player is told.
    RemovePackage();
    GiveUp(tr("The package is not signed by the vendor and was deleted, please retry later."));
    return;
  }
  std::error_code ec;
  // Removed before launch so that only a marker written by this run can end the wait.
  fs::remove(InstallFile(kMarker), ec);  // a marker left from before means nothing
  // Gives the owner read, write and execute rights and nothing else, so the package can be run; ec
  // here holds only this call's result, since each error_code overload clears it on success.
  fs::permissions(package, fs::perms::owner_all, fs::perm_options::replace, ec);
  std::string error;
  // A permissions failure skips the launch entirely; the installer runs with the installation
  // folder as its working location.
  installerPid_ = ec ? -1 : LaunchProgram(package, InstallRoot(), &error);
  // Any pid of zero or below counts as a failed launch, and -1 is stored so installing() stays
  // false and GiveUp's close can succeed.
  if (installerPid_ <= 0) {
    std::fprintf(stderr, "hall: cannot start %s: %s\n", package.c_str(), ec ? ec.message().c_str() : error.c_str());
    installerPid_ = -1;
    RemovePackage();
    GiveUp(tr("please retry later."));
    return;
  }
  // 3. The marker is looked for once a second, without blocking the window.
  waiting_ = true;
  waited_.start();
  poll_->start();
}

void TForm_DownGame::PollForMarker() {
  // A non-blocking reap: once the installer has exited it is collected here and its pid forgotten,
  // so StopInstaller will not signal it later.
  if (installerPid_ > 0) {
    int status = 0;
    if (::waitpid(installerPid_, &status, WNOHANG) == installerPid_) installerPid_ = -1;
  }
  QFile marker(QString::fromStdString(InstallFile(kMarker).string()));
  // Only the marker's existence counts, not its content; it is opened just to test whether it is
  // there.
  if (marker.open(QIODevice::ReadOnly)) {
    marker.close();
    poll_->stop();
    std::error_code ec;
    fs::remove(InstallFile(kMarker), ec);
    fs::remove(InstallFile(kInstallerHelper), ec);
    RemovePackage();
    // An installer that wrote the marker but is still running is left to finish and collected in
    // the background instead of being stopped.
    if (installerPid_ > 0) ReapLater(installerPid_);
    installerPid_ = -1;
    InstallerDone();
    return;
  }
  // With the default limit of 5 minutes and polls every second, about 300 checks are made before
  // giving up.
  if (waited_.elapsed() >= installWaitMs) {
    StopInstaller();
    RemovePackage();
    GiveUp(tr("The installation did not finish, please retry later."));
  }
}

void TForm_DownGame::InstallerDone() {
  // 4.
  bsSkinGauge_DownGame->setValue(100);
  Timer1->stop();
  repaint();
  // The full gauge stays on screen for one second; waiting_ must be cleared before close(),
  // because closeEvent refuses while installing() is true.
  QTimer::singleShot(1000, this, [this] {
    countdown = 0;
    waiting_ = false;
    // 5. and 6.
    RecordInstallation();
    // 7.
    close();
  });
}

void TForm_DownGame::RecordInstallation() {
  fs::path folder, program;
  std::error_code ec;
  // GameLaunchPaths supplies the program's path relative to the installation root; without it
  // nothing is recorded.
  if (!GameLaunchPaths(name_.toStdString(), folder, program)) {
    HallMessage(this, tr("please retry later."));
    return;
  }
  auto size = fs::file_size(InstallRoot() / program, ec);
  // An installer that reported success without putting the program in place
  // installed nothing: the list is left as it was.
  if (ec || size > 0x7fffffff) {
    HallMessage(this, tr("please retry later."));
    return;
  }
  InstalledList list = LoadInstalledList();
  if (!list.record(name_.toStdString(), game_->version, static_cast<int32_t>(size)) || !SaveInstalledList(list)) {
    HallMessage(this, tr("please retry later."));
    return;
  }
  // The owner hears of the install only after the list has been saved.
  if (owner_) owner_->GameInstalled(game_, static_cast<int32_t>(size));
}

void TForm_DownGame::GiveUp(const QString& message) {
  // Both timers and waiting_ are reset before close(), so the close is accepted; every caller has
  // already cleared installerPid_.
  Timer1->stop();
  poll_->stop();
  waiting_ = false;
  countdown = 0;
  HallMessage(this, message);
  close();
}

void TForm_DownGame::StopInstaller() {
  if (installerPid_ <= 0) return;
  pid_t pid = installerPid_;
  // Cleared first so installing() turns false even while the stop below is still waiting.
  installerPid_ = -1;
  // The installer leads its own session: its helpers stop with it.
  ::kill(-pid, SIGTERM);
  QElapsedTimer t;
  t.start();
  int status = 0;
  // Polls every 20 ms for up to 2 s, roughly 100 checks, blocking the window meanwhile; if the
  // installer has not exited, SIGKILL follows and a blocking wait collects it.
  while (t.elapsed() < kStopGraceMs) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return;
    QThread::msleep(20);
  }
  ::kill(-pid, SIGKILL);
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

void TForm_DownGame::RemovePackage() {
  std::error_code ec;
  // Removes the package and its signature; errors such as files that are already gone are ignored
  // through ec.
  fs::path package = InstallFile(PackageFile(name_));
  fs::remove(package, ec);
  fs::remove(package.string() + kSignatureSuffix, ec);
}

}  // namespace zanvo::ui
