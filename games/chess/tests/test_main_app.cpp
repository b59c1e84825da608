/*
 * Creates the single QApplication the test programs share, on first call only, on the offscreen
 * platform unless QT_QPA_PLATFORM is set, with user-scope settings sent to a temporary folder;
 * UseOwnWorkingFolder makes a temporary folder the current directory.
 */
#include "test_app.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

QApplication& TestApp() {
  // Static because QApplication keeps references to argc and argv for its whole lifetime.
  static int argc = 1;
  static char name[] = "chess_frontend_tests";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication* app = [] {
    auto* a = new QApplication(argc, argv);
    // The practice settings go to a folder of the test's own.
    QApplication::setOrganizationName(QStringLiteral("ZanvoTest"));
    QApplication::setApplicationName(QStringLiteral("chess_frontend_tests"));
    static QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    return a;
  }();
  return *app;
}

std::filesystem::path UseOwnWorkingFolder() {
  static QTemporaryDir folder;
  QDir::setCurrent(folder.path());
  return folder.path().toStdString();
}
