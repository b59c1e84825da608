// Zanvo1: the game hall.
#include <unistd.h>

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <exception>

#include "forms/main_window.h"
#include "forms/hall_forms.h"
#include "forms/social_sites.h"
#include "zanvo/core/session_facade.h"
#include "zanvo/i18n/locale_translator.h"
#include "zanvo/platform/paths.h"
#include "zanvo/release_version.h"

int main(int argc, char** argv) {
  if (zanvo::PrintVersionIfAsked(argc, argv, "Zanvo1")) return 0;
  // Every file, "Update" and each game is found beside the program (or in
  // ZANVO_INSTALL_DIR), never in whatever folder the hall was started from.
  zanvo::UseProgramInstallRoot();
  // The embedded browser's sandbox cannot run as root; a root session gets
  // the browser without it rather than no browser.
  if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  zanvo::i18n::InstallTranslations(app);
  QApplication::setApplicationName("Zanvo");
  QApplication::setApplicationDisplayName("Zanvo");
  // The desktop matches the window (class "Zanvo") to zanvo.desktop and its
  // icon; the icon comes from the icon theme where the package put it.
  QGuiApplication::setDesktopFileName(QStringLiteral("zanvo"));
  QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("zanvo")));
  QApplication::setQuitOnLastWindowClosed(false);  // the main window's close ends the hall
  int rc = 0;
  try {
    zanvo::ui::SocialStart();
    zanvo::ui::CreateHallForms();
    zanvo::ui::Forms().Form_DodiZadira->show();
    rc = app.exec();
  } catch (const std::exception& e) {
    QMessageBox::critical(nullptr, QCoreApplication::translate("Zanvo1", "Error"), QString::fromLocal8Bit(e.what()));
    rc = 1;
  } catch (...) {
    QMessageBox::critical(nullptr, QCoreApplication::translate("Zanvo1", "Error"),
                          QCoreApplication::translate("Zanvo1", "Error"));
    rc = 1;
  }
  zanvo::ui::DestroyHallForms();
  zanvo::ui::SocialShutdown();
  zanvo::ShutdownSession();
  return rc;
}
