#include "zanvo/i18n/locale_translator.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace zanvo::i18n {

bool InstallTranslations(QCoreApplication& app, const QLocale& locale) {
  // Qt's texts (the message boxes' "Yes"/"Cancel") come from the system's Qt
  // translations where the package for them is installed.
  auto* qt = new QTranslator(&app);
  if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
               QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(qt);
  else
    delete qt;

  auto* own = new QTranslator(&app);
  if (!own->load(locale, QStringLiteral("zanvo"), QStringLiteral("_"), QStringLiteral(":/i18n"))) {
    delete own;
    return false;
  }
  QCoreApplication::installTranslator(own);
  return true;
}

}  // namespace zanvo::i18n
