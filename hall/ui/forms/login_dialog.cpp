/*
 * Runs the login dialog. It restores a saved user name, asking the keychain for the password when
 * the file keeps none. Login, Guest or Enter start a chain carried by messages posted to the
 * dialog's handle: the version file download, the version check (which may hand over to the
 * updater and end the hall), the login server connection, the credentials, then the result. A
 * successful login hands over to the main window and closes the dialog; every close saves the
 * login choice, clears the core's handle, and closes the main window when nobody logged in.
 */
#include "login_dialog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <cmath>
#include <cstring>

#include "main_window.h"
#include "dialogs.h"
#include "hall_forms.h"
#include "secret_store.h"
#include "zanvo/core/session_facade.h"
#include "zanvo/core/messages.h"
#include "zanvo/platform/paths.h"
#include "zanvo/platform/process.h"
#include "zanvo/ui/file_loader.h"
#include "zanvo/ui/local_files.h"
#include "zanvo/ui/ui_messages.h"

namespace zanvo::ui {

namespace {
const char* kG1 = "Game\\dat\\G1.dat";
const char* kG5 = "Game\\dat\\G5.dat";
// The nickname the server gives a suspended account.
const char* kSuspendedNickname = "ban11373";
}  // namespace

QString SuspendedMessage() {
  return TForm_Telnet::tr("Your account has been suspended.\nPlease contact %1 to resume.").arg(kSupportAddress);
}

// A marker file in the program folder means a package manager keeps this installation, so the
// hall's own updater is not started.
bool UpdatedByPackageManager(const QString& programFolder) {
  return QFileInfo(programFolder + QStringLiteral("/package-manager-updates")).isFile();
}

// Prefers a plain "Update" file and falls back to "Update.exe"; an error while checking the first
// path counts as its absence.
std::filesystem::path UpdaterPath() {
  std::filesystem::path plain = InstallPath("Update");
  std::error_code ec;
  if (std::filesystem::is_regular_file(plain, ec)) return plain;
  return InstallPath("Update.exe");
}

TForm_Telnet::TForm_Telnet(TForm_DodiZadira* mainWindow) : QDialog(mainWindow), main_(mainWindow) {
  setObjectName("Form_Telnet");
  setWindowTitle("Zanvo");
  setWindowFlag(Qt::WindowStaysOnTopHint);
  // The dialog is deleted when it closes, which is why closeEvent tells the main window to drop
  // its pointer.
  setAttribute(Qt::WA_DeleteOnClose);
  setFixedSize(386, 270);
  pump_ = std::make_unique<WindowMessagePump>([this](const WindowMessage& m) { dispatchMessage(m); });

  Image_Top = new QLabel(this);
  Image_Top->setGeometry(0, 0, 386, 128);
  Image_Top->setScaledContents(true);
  bsSkinGauge_Telnet = new QProgressBar(this);
  bsSkinGauge_Telnet->setGeometry(0, 128, 386, 10);
  bsSkinGauge_Telnet->setRange(0, 100);
  bsSkinGauge_Telnet->setValue(0);
  bsSkinGauge_Telnet->setTextVisible(false);
  Label1 = new QLabel(tr("Username"), this);
  Label1->setGeometry(60, 152, 80, 22);
  Label2 = new QLabel(tr("Password"), this);
  Label2->setGeometry(60, 180, 80, 22);
  Exit_ID = new QLineEdit(this);
  Exit_ID->setObjectName("Exit_ID");
  Exit_ID->setGeometry(140, 152, 170, 22);
  // Both edits take at most 15 characters.
  Exit_ID->setMaxLength(15);
  Edit_PW = new QLineEdit(this);
  Edit_PW->setObjectName("Edit_PW");
  Edit_PW->setGeometry(140, 180, 170, 22);
  Edit_PW->setMaxLength(15);
  Edit_PW->setEchoMode(QLineEdit::Password);
  // The labels name their edits for screen readers.
  Label1->setBuddy(Exit_ID);
  Label2->setBuddy(Edit_PW);
  bsSkinCheckRadioBox_Log = new QCheckBox(tr("Save Login Info"), this);
  bsSkinCheckRadioBox_Log->setGeometry(140, 206, 130, 20);
  bsSkinButton_New = new QPushButton(tr("Create Free Account"), this);
  bsSkinButton_New->setFlat(true);
  bsSkinButton_New->setCursor(Qt::PointingHandCursor);
  bsSkinButton_New->setStyleSheet("QPushButton { color: rgb(0,0,200); text-decoration: underline; border: none; }");
  bsSkinButton_New->setGeometry(250, 206, 130, 20);
  bsSkinButton_OK = new QPushButton(tr("Login"), this);
  bsSkinButton_OK->setGeometry(40, 236, 90, 26);
  bsSkinButton_Guest = new QPushButton(tr("Play as guest"), this);
  bsSkinButton_Guest->setGeometry(140, 236, 110, 26);
  bsSkinButtonCancle = new QPushButton(tr("Cancel"), this);
  bsSkinButtonCancle->setGeometry(260, 236, 90, 26);
  // Enter is handled on key release, like the rest of the hall's dialogs.
  for (QPushButton* b : {bsSkinButton_OK, bsSkinButton_Guest, bsSkinButtonCancle, bsSkinButton_New}) {
    // Without auto-default, pressing Enter clicks no button; the release is handled by eventFilter
    // instead.
    b->setAutoDefault(false);
    b->setDefault(false);
  }
  connect(bsSkinButton_OK, &QPushButton::clicked, this, &TForm_Telnet::bsSkinButton_OKClick);
  connect(bsSkinButton_Guest, &QPushButton::clicked, this, &TForm_Telnet::bsSkinButton_GuestClick);
  connect(bsSkinButtonCancle, &QPushButton::clicked, this, &TForm_Telnet::bsSkinButtonCancleClick);
  connect(bsSkinButton_New, &QPushButton::clicked, this, &TForm_Telnet::bsSkinButton_NewClick);
  connect(bsSkinCheckRadioBox_Log, &QCheckBox::toggled, this, [this](bool on) {
    // Unchecking does nothing here; the first check starts the keychain probe, later checks repeat
    // the once-a-run notice if the probe found no keychain.
    if (!on) return;
    if (probed_)
      TellKeychainMissing();
    else
      ProbeKeychain();
  });

  // Key preview: the dialog sees Enter released on any of its controls.
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);

  // Runs after every child exists and has the key filter, and before the dialog is centred over
  // the main window.
  FormCreate();
  if (main_) {
    QRect g = main_->frameGeometry();
    move(g.center() - QPoint(width() / 2, height() / 2));
  }
}

// Also covers a dialog deleted without going through closeEvent.
TForm_Telnet::~TForm_Telnet() { SetLoginDialogHandle(0); }

void TForm_Telnet::FormCreate() {
  // From here the core's login notifications reach dispatchMessage.
  SetLoginDialogHandle(handle());
  Image_Top->setPixmap(LoadPicture("image\\Telnet\\telnet.bmp"));
  SavedLogin saved = ReadSavedLogin(InstallPath(kG1));
  // Nothing saved leaves both edits empty and the box unchecked.
  if (!saved.saved) return;
  Exit_ID->setText(QString::fromLocal8Bit(saved.user.c_str()));
  Edit_PW->setText(QString::fromLocal8Bit(saved.password.c_str()));
  bsSkinCheckRadioBox_Log->setChecked(true);  // asks the keychain whether it keeps passwords
  // A saved user whose password the file does not hold: the password is asked of the keychain.
  if (saved.password.empty() && !saved.user.empty()) {
    QPointer<TForm_Telnet> self(this);
    QString user = Exit_ID->text();
    Secrets().read(user, [self, user](const QString& password) {
      // The answer may come late; it is dropped if the dialog is gone, the player has typed a
      // password, or the user name has changed meanwhile.
      if (self && self->Edit_PW->text().isEmpty() && self->Exit_ID->text() == user) self->Edit_PW->setText(password);
    });
  }
}

// Asked only once the player wants his login kept: a locked keychain may
// ask for its own password, which a hall start must not bring for nothing.
void TForm_Telnet::ProbeKeychain() {
  // Set before the asynchronous probe so another toggle does not start a second one.
  probed_ = true;
  QPointer<TForm_Telnet> self(this);
  Secrets().probe([self](const QString& whyNot) {
    // An empty reason means a keychain is there, and the box keeps its label.
    if (self && !whyNot.isEmpty()) self->KeychainMissing(whyNot);
  });
}

void TForm_Telnet::KeychainMissing(const QString& why) {
  keychainMissing_ = why;
  bsSkinCheckRadioBox_Log->setText(tr("Save User Name"));
  bsSkinCheckRadioBox_Log->setToolTip(
      tr("Your password cannot be kept: this desktop has no keychain service (%1). Only the user name is saved.")
          .arg(why));
  // The notice is shown now only if the box is still checked when the answer arrives.
  if (bsSkinCheckRadioBox_Log->isChecked()) TellKeychainMissing();
}

void TForm_Telnet::TellKeychainMissing() {
  // Shown at most once a run, through the flag on the form table, and only after a probe found no
  // keychain.
  if (keychainMissing_.isEmpty() || Forms().keychainNoticeShown) return;
  Forms().keychainNoticeShown = true;
  HallMessage(this, bsSkinCheckRadioBox_Log->toolTip());
}

// Any other message is ignored.
void TForm_Telnet::dispatchMessage(const WindowMessage& m) {
  switch (m.message) {
    case ui::UM_VERSION_FILE: HandleVersionFile(m); break;
    case UM_LOGIN_CONNECTED: HandleLoginConnected(m); break;
    case UM_LOGIN_OK: HandleLoginOk(m); break;
    case UM_LOGIN_FAILED: HandleLoginFailed(m); break;
    default: break;
  }
}

void TForm_Telnet::advanceProgress() {
  ++busy;
  // Steps of 2 capped at 100: at 99 the next step gives 100, and at 100 the value stays.
  if (bsSkinGauge_Telnet->value() < 100) bsSkinGauge_Telnet->setValue(std::min(100, bsSkinGauge_Telnet->value() + 2));
}

// Disabling the dialog also blocks the edits, the box and Cancel while a login runs; OK and Guest
// are switched explicitly as well.
void TForm_Telnet::SetIdle(bool enabled) {
  setEnabled(enabled);
  bsSkinButton_OK->setEnabled(enabled);
  bsSkinButton_Guest->setEnabled(enabled);
}

// ---- starting ----------------------------------------------------------------------

void TForm_Telnet::bsSkinButton_OKClick() { StartLogin(0); }
// Guest mode is passed on as 1, a normal login as 0.
void TForm_Telnet::bsSkinButton_GuestClick() { StartLogin(1); }

bool TForm_Telnet::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::KeyRelease) {
    auto* k = static_cast<QKeyEvent*>(e);
    // Return or Enter, not auto-repeated, is consumed so the focused control does not also act on
    // it.
    if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && !k->isAutoRepeat()) {
      keyReleaseEvent(k);
      return true;
    }
  }
  return QDialog::eventFilter(watched, e);
}

void TForm_Telnet::keyReleaseEvent(QKeyEvent* e) {
  // Ignored while a login runs (OK disabled) or while account creation keeps the dialog disabled.
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && bsSkinButton_OK->isEnabled() && isEnabled()) {
    StartLogin(0);
    return;
  }
  QDialog::keyReleaseEvent(e);
}

void TForm_Telnet::StartLogin(int guest) {
  SetIdle(false);
  busy = 1;
  guestMode = guest;
  // The version file comes from the home page's site.
  std::string origin = main_ ? SiteOrigin(main_->settings.homePage) : std::string();
  // Without a main window or a site origin nothing is downloaded, and a failure (lParam 1) is
  // posted to the own handle so it takes the same HandleVersionFile path as a failed download.
  bool started = !origin.empty() &&
                 FileLoader().startVersionFile(origin + "/zanvo/G15.dat", InstallPath(kG5), handle());
  if (!started) PostWindowMessage(handle(), ui::UM_VERSION_FILE, 0, 1);
}

// ---- notifications -----------------------------------------------------------------

void TForm_Telnet::HandleVersionFile(const WindowMessage& m) {
  auto fail = [this] {
    HallMessage(this, tr("Failed to connect server."));
    SetIdle(true);
    busy = 0;
    bsSkinGauge_Telnet->setValue(0);
  };
  // A non-zero lParam means the version file could not be fetched.
  if (m.lParam != 0) {
    fail();
    return;
  }
  std::optional<float> published = ReadPublishedVersion(InstallPath(kG5));
  if (!published) {  // a file that is not ours counts as no file
    fail();
    return;
  }
  // Compared with a tolerance of 0.001, since the versions are floats: a published 1.5 against a
  // built 1.5 passes, 1.51 does not.
  if (std::fabs(static_cast<double>(*published) - static_cast<double>(kHallVersion)) > 0.001) {
    // A package-managed installation is only told to update and returns to idle.
    if (UpdatedByPackageManager(programFolder)) {
      HallMessage(this, tr("A new version of Zanvo is available.\n"
                           "Please update the zanvo package with your system's package manager."));
      SetIdle(true);
      busy = 0;
      bsSkinGauge_Telnet->setValue(0);
      return;
    }
    // Another version is published: the updater replaces the hall. It gets
    // none of the hall's descriptors, dropped before the start is tried, so a
    // failed start leaves no child still holding the single-instance lock,
    // which the next hall would take for a running one. The hall ends at
    // once and is not there to reap the updater.
    if (LaunchProgram(UpdaterPath(), InstallRoot()) > 0) {
      QuitHall();
      return;
    }
    HallMessage(this, tr("Failed to start the updater."));
    SetIdle(true);
    busy = 0;
    bsSkinGauge_Telnet->setValue(0);
    return;
  }
  SetGuestLogin(guestMode);
  SetAccountMode(0);
  // A connection that cannot even be started fails at once, with the same reset as a failed
  // download.
  if (!ConnectLoginServer()) {
    fail();
    return;
  }
  SetPendingRequest(1);
}

void TForm_Telnet::HandleLoginConnected(const WindowMessage& m) {
  // Only a zero lParam sends the credentials.
  if (m.lParam != 0) return;
  SendLogin(Exit_ID->text().toStdString(), Edit_PW->text().toStdString());
}

void TForm_Telnet::HandleLoginOk(const WindowMessage&) {
  busy = 0;
  bsSkinGauge_Telnet->setValue(100);
  // Set before the nickname check, so closing the dialog later does not count as a run without a
  // login.
  LoggedIn() = 1;
  PLAYERINFO own = GetOwnRecord();
  std::string nickname(own.name, strnlen(own.name, sizeof own.name));
  // The server marks a suspended account by this nickname; the machine mark then also stops
  // account creation on this machine (see bsSkinButton_NewClick).
  if (nickname == kSuspendedNickname) {
    // Written only when the mark is not set yet.
    if (ReadMachineMark("Refuse") == 0) WriteMachineMark("Refuse", 1);
    EndHallSuspended();
    return;
  }
  SetIdle(true);
  if (main_) {
    main_->ShowBrowserAfterLogin();
    main_->LoadCatalogue();
  }
  // closeEvent now saves the login and, with LoggedIn set, leaves the main window open.
  close();
}

void TForm_Telnet::HandleLoginFailed(const WindowMessage& m) {
  SetIdle(true);
  busy = 0;
  bsSkinGauge_Telnet->setValue(0);
  // Zero or a negative lParam means the server did not answer in time; a positive one means the
  // credentials were refused.
  if (static_cast<int32_t>(m.lParam) <= 0)
    HallMessage(this, tr("Connection time out."));
  else
    HallMessage(this, tr("Invalid UserName or Password."));
}

void TForm_Telnet::EndHallSuspended() {
  HallMessage(this, SuspendedMessage());
  // The main window is closed before QuitHall so the hall ends from every state.
  if (main_) main_->close();
  QuitHall();
}

// ---- account creation ----------------------------------------------------------------

void TForm_Telnet::bsSkinButton_NewClick() {
  // A machine already marked by a suspended login may not create accounts; the hall ends instead.
  if (ReadMachineMark("Refuse") != 0) {
    EndHallSuspended();
    return;
  }
  TForm_HeadChange* d = Forms().Form_HeadChange;
  // No profile dialog, or one already open, ignores the click.
  if (!d || d->isVisible()) return;
  if (main_) main_->PrepareAvatarsForAccountCreation();
  // The profile dialog enables us again when it closes.
  setEnabled(false);
  d->openFor(true, false);
}

// ---- closing -------------------------------------------------------------------------

void TForm_Telnet::bsSkinButtonCancleClick() { close(); }

// Escape goes through close() as well, so closeEvent saves the login and the dialog is deleted.
void TForm_Telnet::reject() { close(); }

void TForm_Telnet::SaveLogin() {
  std::string user = Exit_ID->text().toStdString();
  QString password = Edit_PW->text();
  // Saved only when the box is checked and both fields are filled.
  bool save = bsSkinCheckRadioBox_Log->isChecked() && !user.empty() && !password.isEmpty();
  // The file is rewritten on every close; the last argument says whether a password was typed.
  WriteSavedLogin(InstallPath(kG1), save, user, !password.isEmpty());
  // Checked with an empty password neither writes nor removes the keychain entry; unchecked with a
  // user name removes it.
  if (save)
    Secrets().write(Exit_ID->text(), password);
  else if (!user.empty() && !bsSkinCheckRadioBox_Log->isChecked())
    Secrets().remove(Exit_ID->text());
}

void TForm_Telnet::closeEvent(QCloseEvent* e) {
  // A second close, for example from the main window closing, only accepts, so the login is saved
  // and the main window closed once.
  if (closed_) {
    e->accept();
    return;
  }
  closed_ = true;
  SaveLogin();
  SetLoginDialogHandle(0);
  // The dialog deletes itself on close, so the main window must not keep its pointer.
  if (main_) main_->setLoginDialog(nullptr);
  e->accept();
  // Without a login the hall has nothing to show.
  if (LoggedIn() == 0 && main_) main_->close();
}

}  // namespace zanvo::ui
