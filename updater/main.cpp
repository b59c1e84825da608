// Update: replaces the hall with the newly published version and starts it.
// The hall starts it in the installation folder, which is the working
// directory; it takes no arguments and keeps no state between runs.
#include <QApplication>

#include "update_window.h"
#include "zanvo/release_version.h"

int main(int argc, char** argv) {
  if (zanvo::PrintVersionIfAsked(argc, argv, "Update")) return 0;
  QApplication app(argc, argv);
  QApplication::setApplicationName("Update");
  auto* form = new zanvo::updater::TForm_UpdateZurare;
  form->setAttribute(Qt::WA_DeleteOnClose);
  form->show();
  return app.exec();
}
