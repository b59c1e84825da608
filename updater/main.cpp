// Update: replaces the hall with the newly published version and starts it.
// Its installation folder is its own folder (or ZANVO_INSTALL_DIR); it takes
// no arguments and keeps no state between runs.
#include <QApplication>

#include "update_window.h"
#include "zanvo/i18n/locale_translator.h"
#include "zanvo/platform/paths.h"
#include "zanvo/release_version.h"

int main(int argc, char** argv) {
  if (zanvo::PrintVersionIfAsked(argc, argv, "Update")) return 0;
  zanvo::UseProgramInstallRoot();
  QApplication app(argc, argv);
  zanvo::i18n::InstallTranslations(app);
  QApplication::setApplicationName("Update");
  auto* form = new zanvo::updater::TForm_UpdateZurare;
  form->setAttribute(Qt::WA_DeleteOnClose);
  form->show();
  return app.exec();
}
