/*
 * The updater's window: when it is first shown it reads the download address, expected size,
 * published version and vendor key from the installation's files and hands them to a
 * CHallDownloader, whose thread does all the network and file work. That thread reports only by
 * emitting progressPosted and downloadFinished, which are connected queued, so the gauge, label
 * and buttons are touched only on the window's thread. A completed install sets success_ and
 * closes the window. Every close, by Finish, Cancel or Escape, first cancels and joins the
 * download, and only a close with success_ set starts the new hall.
 */
#include "update_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

#include "zanvo/platform/paths.h"
#include "zanvo/ui/hall_version.h"
#include "zanvo/ui/local_files.h"

namespace zanvo::updater {

namespace {
// The skin stored inside the program (compressed by the resource compiler).
const char* kStoredSkin = ":/updater/SKIN.INI";
// Resolved with InstallPath in FormShow; an image that does not load leaves the banner label
// empty.
const char* kBanner = "Image\\Telnet\\telnet.bmp";

// The window's text for a result, in the user's language (the log keeps the
// English of UpdateStatusText).
QString statusText(const UpdateResult& r) {
  // Looks up the English source under the "UpdateStatus" context; only HttpError's text has a %1,
  // which gets the HTTP status, for example 404.
  const QString text = QCoreApplication::translate("UpdateStatus", UpdateStatusSource(r.status));
  return r.status == UpdateStatus::HttpError ? text.arg(r.httpStatus) : text;
}
}  // namespace

TForm_UpdateZurare::TForm_UpdateZurare(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  // Queued signals copy their arguments through Qt's meta-type system, so UpdateResult must be
  // registered before downloadFinished is first delivered.
  qRegisterMetaType<zanvo::updater::UpdateResult>("zanvo::updater::UpdateResult");
  setObjectName("Form_UpdateZurare");
  setWindowTitle(tr("Update"));
  // The size is fixed because every child below is placed at absolute coordinates inside 379 by
  // 270.
  setFixedSize(379, 270);

  Image_UpdateZurare = new QLabel(this);
  Image_UpdateZurare->setObjectName("Image_UpdateZurare");
  Image_UpdateZurare->setGeometry(0, 0, 379, 127);
  Image_UpdateZurare->setScaledContents(true);

  ProgressBar_UpdateZurare = new QProgressBar(this);
  ProgressBar_UpdateZurare->setObjectName("ProgressBar_UpdateZurare");
  ProgressBar_UpdateZurare->setGeometry(0, 127, 379, 12);
  ProgressBar_UpdateZurare->setRange(0, 100);
  ProgressBar_UpdateZurare->setValue(0);
  ProgressBar_UpdateZurare->setTextVisible(false);

  bsSkinStdLabel1 = new QLabel(tr("Downloading new version, please wait..."), this);
  bsSkinStdLabel1->setObjectName("bsSkinStdLabel1");
  // Room for a two-line failure text above the buttons.
  bsSkinStdLabel1->setGeometry(69, 154, 379 - 69 - 8, 28);
  bsSkinStdLabel1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  bsSkinStdLabel1->setWordWrap(true);
  bsSkinStdLabel1->setTextFormat(Qt::PlainText);

  bsSkinButton1 = new QPushButton(tr("Finish"), this);
  bsSkinButton1->setObjectName("bsSkinButton1");
  bsSkinButton1->setGeometry(85, 183, 75, 25);
  // With auto-default off neither button becomes a default button that Enter would press.
  bsSkinButton1->setAutoDefault(false);
  bsSkinButton2 = new QPushButton(tr("Cancel"), this);
  bsSkinButton2->setObjectName("bsSkinButton2");
  bsSkinButton2->setGeometry(215, 183, 75, 25);
  bsSkinButton2->setAutoDefault(false);
  Image_UpdateZurare->setAccessibleName(tr("Update"));
  ProgressBar_UpdateZurare->setAccessibleName(tr("Download progress"));
  // Uses the buttons' texts after translation, so screen readers hear the user's language.
  bsSkinButton1->setAccessibleName(bsSkinButton1->text());
  bsSkinButton2->setAccessibleName(bsSkinButton2->text());
  connect(bsSkinButton1, &QPushButton::clicked, this, &TForm_UpdateZurare::bsSkinButton1Click);
  connect(bsSkinButton2, &QPushButton::clicked, this, &TForm_UpdateZurare::bsSkinButton2Click);

  QFile stored(kStoredSkin);
  // The skin is applied only when the stored resource opens and loadText accepts it; otherwise the
  // window keeps Qt's own look.
  if (stored.open(QIODevice::ReadOnly) && bsSkinData1.loadText(stored.readAll(), "SKIN.INI"))
    ApplySkin(this, bsSkinData1);

  // Both signals are emitted on the download thread; queued delivery runs these slots on the
  // window's thread.
  connect(this, &TForm_UpdateZurare::progressPosted, this, &TForm_UpdateZurare::onProgress, Qt::QueuedConnection);
  connect(this, &TForm_UpdateZurare::downloadFinished, this, &TForm_UpdateZurare::onFinished, Qt::QueuedConnection);
}

// Joins the download thread here, before the window's members and QDialog base are torn down, so
// its callbacks never emit on a destroyed window.
TForm_UpdateZurare::~TForm_UpdateZurare() {
  downloader_.cancel();
  downloader_.wait();
}

void TForm_UpdateZurare::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // showEvent runs again after every hide and show; started_ keeps the download to the first one.
  if (!started_) {
    started_ = true;
    FormShow();
  }
}

void TForm_UpdateZurare::FormShow() {
  success_ = false;
  // Finish stays disabled until an install has succeeded.
  bsSkinButton1->setEnabled(false);
  QPixmap banner(QString::fromStdString(InstallPath(kBanner).string()));
  if (!banner.isNull()) Image_UpdateZurare->setPixmap(banner);

  DownloadRequest request;
  // A missing size or published version reads as 0; a version of 0 makes DownloadAndInstall stop
  // with NotNewer, and a missing vendor key stops it with BadSignature.
  request.expectedSize = ReadHallSize(InstallPath(kVersionFile)).value_or(0);
  request.url = ReadHallDownloadUrl(InstallPath(kSettingsFile));
  request.target = InstallPath(kHallExecutable);
  request.vendorKey = LoadVendorKey();
  request.publishedVersion = ReadPublishedVersion(InstallPath(kVersionFile)).value_or(0);
  request.runningVersion = kHallVersion;
  // With no address or no size nothing starts; the box is posted with a zero timer so it opens
  // after the show event has finished instead of inside it.
  if (request.url.empty() || request.expectedSize <= 0) {
    std::fprintf(stderr, "Update: %s\n",
                 request.url.empty() ? "the settings file names no web site" : "the version file gives no hall size");
    UpdateResult nothing;
    nothing.status = UpdateStatus::NothingToFetch;
    bsSkinStdLabel1->setText(statusText(nothing));
    QTimer::singleShot(0, this, &TForm_UpdateZurare::ShowNoFile);
    return;
  }
  // The request is moved into the downloader; both callbacks run on its thread and only emit.
  downloader_.start(
      std::move(request), [this](int percent) { emit progressPosted(percent); },
      [this](const UpdateResult& r) { emit downloadFinished(r); });
}

void TForm_UpdateZurare::onProgress(int percent) { ProgressBar_UpdateZurare->setValue(percent); }

void TForm_UpdateZurare::onFinished(const UpdateResult& result) {
  // success_ is set before close() so closeEvent starts the new hall.
  if (result.ok()) {
    ProgressBar_UpdateZurare->setValue(100);
    success_ = true;
    bsSkinButton1->setEnabled(true);
    close();
    return;
  }
  // Within this window cancel comes only from closing it, so a Cancelled result has nothing left
  // to show.
  if (result.status == UpdateStatus::Cancelled) return;
  std::fprintf(stderr, "Update: %s (%s)\n", UpdateStatusText(result).c_str(), result.detail.c_str());
  // The window keeps its last percentage; Cancel ends the program.
  bsSkinStdLabel1->setText(statusText(result));
  // Only an unreachable site adds the "no file" box; other failures change the label alone.
  if (result.status == UpdateStatus::Unreachable) ShowNoFile();
}

void TForm_UpdateZurare::ShowNoFile() {
  QMessageBox box(this);
  box.setIcon(QMessageBox::NoIcon);
  box.setWindowTitle(QString());
  box.setText(tr("no file"));
  box.setDefaultButton(box.addButton(tr("OK"), QMessageBox::AcceptRole));
  box.exec();
}

void TForm_UpdateZurare::bsSkinButton1Click() { close(); }

// Clearing success_ means this close never starts a hall; reject routes Escape here too.
void TForm_UpdateZurare::bsSkinButton2Click() {
  success_ = false;
  close();
}

void TForm_UpdateZurare::reject() { bsSkinButton2Click(); }

// The wait blocks the window's thread until the download thread returns; curl's progress callback
// polls the cancel flag, so the transfer stops at its next poll.
void TForm_UpdateZurare::closeEvent(QCloseEvent* event) {
  // A running download is stopped first; it removes its temporary file and
  // leaves the old hall alone.
  downloader_.cancel();
  downloader_.wait();
  event->accept();
  // Only a close after a completed install goes on to launch; a negative LaunchProgram result is
  // reported in a box.
  if (!success_) return;
  std::string error;
  if (LaunchProgram(InstallPath(kHallExecutable), InstallRoot(), &error) < 0) {
    std::fprintf(stderr, "Update: cannot start the new hall: %s\n", error.c_str());
    QMessageBox box(this);
    box.setIcon(QMessageBox::NoIcon);
    box.setWindowTitle(tr("Update"));
    box.setText("The new version is installed but could not be started.");
    box.addButton("OK", QMessageBox::AcceptRole);
    box.exec();
  }
}

}  // namespace zanvo::updater
