// Zanvo1: the game hall.
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <exception>

#include "forms/main_window.h"
#include "forms/hall_forms.h"
#include "forms/social_sites.h"
#include "zanvo/core/session_facade.h"

int main(int argc, char** argv) {
  // The embedded browser's sandbox cannot run as root; a root session gets
  // the browser without it rather than no browser.
  if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  QApplication::setApplicationName("Zanvo");
  QApplication::setApplicationDisplayName("Zanvo");
  QApplication::setQuitOnLastWindowClosed(false);  // the main window's close ends the hall
  int rc = 0;
  try {
    zanvo::ui::SocialStart();
    zanvo::ui::CreateHallForms();
    zanvo::ui::Forms().Form_DodiZadira->show();
    rc = app.exec();
  } catch (const std::exception& e) {
    QMessageBox::critical(nullptr, "Error", QString::fromLocal8Bit(e.what()));
    rc = 1;
  } catch (...) {
    QMessageBox::critical(nullptr, "Error", "Error");
    rc = 1;
  }
  zanvo::ui::DestroyHallForms();
  zanvo::ui::SocialShutdown();
  zanvo::ShutdownSession();
  return rc;
}
