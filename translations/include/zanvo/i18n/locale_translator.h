#pragma once
// Picks the translation matching the system's locale for a Qt program.
#include <QLocale>

class QCoreApplication;

namespace zanvo::i18n {

// Installs the program's translation for `locale` (default: the system's, as
// LANG/LC_ALL/LC_MESSAGES give it) and Qt's own for its standard buttons,
// when there are such; returns whether the program's own was found. Call
// once, after the application object exists and before any window is
// built. A locale without a translation (C, English) installs nothing, so
// the texts stay the English of the code.
bool InstallTranslations(QCoreApplication& app, const QLocale& locale = QLocale::system());

}  // namespace zanvo::i18n
