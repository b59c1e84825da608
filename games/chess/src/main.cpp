// Chess: the chess game program of the hall. Started by the hall as
//   Chess <msgin name> <msgout name> <hall window id>
// it plays at the table the hall gives it; started without arguments it is a
// practice board against the computer.
#include <QApplication>
#include <QMessageBox>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "chess_libraries.h"
#include "chess_window.h"
#include "zanvo/i18n/locale_translator.h"
#include "zanvo/release_version.h"

namespace {

// The hall window id: a decimal number that fits an X11 window id; 0 when it
// is anything else.
uint32_t parseWindowId(const char* text) {
  errno = 0;
  char* end = nullptr;
  unsigned long long v = std::strtoull(text, &end, 10);
  if (end == text || *end != '\0' || errno == ERANGE || v > 0xFFFFFFFFull || text[0] == '-') return 0;
  return static_cast<uint32_t>(v);
}

}  // namespace

int main(int argc, char** argv) {
  if (zanvo::PrintVersionIfAsked(argc, argv, "Chess")) return 0;
  const bool hall = argc >= 4;
  if (argc != 1 && !hall) {
    std::fprintf(stderr, "usage: %s [<msgin name> <msgout name> <hall window id>]\n", argv[0]);
    return 2;
  }
  // The hall embeds the game window by X11 re-parenting.
  if (hall && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");

  QApplication app(argc, argv);
  zanvo::i18n::InstallTranslations(app);
  QApplication::setApplicationName(QStringLiteral("Chess"));
  QApplication::setOrganizationName(QStringLiteral("Zanvo"));

  zanvo::chessfe::ChessLibraries libs;
  std::string error;
  if (!libs.load(zanvo::chessfe::DefaultLibraryFolders(), error)) {
    std::fprintf(stderr, "Chess: %s\n", error.c_str());
    QMessageBox::critical(nullptr, QCoreApplication::translate("Chess", "Chess"),
                          QCoreApplication::translate("Chess", "The chess module could not be loaded:\n%1")
                              .arg(QString::fromStdString(error)));
    return 1;
  }
  if (!libs.hasAi()) std::fprintf(stderr, "Chess: no computer opponent: %s\n", libs.aiError().c_str());

  zanvo::chessfe::ChessWindow window(libs);
  if (hall) {
    window.startHall(parseWindowId(argv[3]));
  } else {
    window.startStandalone();
    window.show();
  }
  return QApplication::exec();
}
