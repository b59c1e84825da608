// The translations stored in the programs: the system's locale picks them,
// and the German file is complete and keeps every placeholder and shortcut.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QTranslator>
#include <QXmlStreamReader>

#include <memory>

#include "zanvo/i18n/locale_translator.h"

namespace {

QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "translations_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

// Removes every translator the application holds, so each case starts bare.
void DropTranslators() {
  for (QTranslator* t : App().findChildren<QTranslator*>()) {
    QCoreApplication::removeTranslator(t);
    delete t;
  }
}

struct LocaleCase {
  const char* name;
  const char* locale;
  bool own;                // whether the program's translation is found
  const char* loginText;   // what the login dialog's button then says
};

TEST(Translations, SystemLocalePicksTheTranslation) {
  const LocaleCase cases[] = {
      {"c_stays_english", "C", false, "Login"},
      {"english_stays_english", "en_US", false, "Login"},
      {"german", "de_DE", true, "Anmelden"},
      {"austrian_falls_back_to_german", "de_AT", true, "Anmelden"},
      {"french_has_none", "fr_FR", false, "Login"},
  };
  for (const LocaleCase& c : cases) {
    SCOPED_TRACE(c.name);
    DropTranslators();
    EXPECT_EQ(c.own, zanvo::i18n::InstallTranslations(App(), QLocale(QString::fromLatin1(c.locale))));
    EXPECT_EQ(QString::fromUtf8(c.loginText), QCoreApplication::translate("zanvo::ui::TForm_Telnet", "Login"));
  }
  DropTranslators();
}

struct Entry {
  QString context, source;
  QStringList translations;  // one, or each plural form
  bool unfinished = false;
};

std::vector<Entry> ReadTs(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  std::vector<Entry> entries;
  QXmlStreamReader xml(&file);
  QString context;
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement()) continue;
    if (xml.name() == QLatin1String("name")) {
      context = xml.readElementText();
    } else if (xml.name() == QLatin1String("message")) {
      Entry e;
      e.context = context;
      while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("source")) {
          e.source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
          e.unfinished = xml.attributes().value(QLatin1String("type")) == QLatin1String("unfinished");
          QString text;
          // Plural forms are <numerusform> children; plain text otherwise.
          while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isCharacters()) text += xml.text();
            if (xml.isStartElement()) e.translations << xml.readElementText();
            if (xml.isEndElement() && xml.name() == QLatin1String("translation")) break;
          }
          if (e.translations.isEmpty()) e.translations << text;
        } else {
          xml.skipCurrentElement();
        }
      }
      entries.push_back(e);
    }
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  return entries;
}

// The placeholders (%1, %2, ...) of a text, sorted: a translation that drops
// or invents one shows raw markers or loses a value.
QStringList Placeholders(const QString& text) {
  static const QRegularExpression marker(QStringLiteral("%L?[1-9]"));
  QStringList found;
  for (auto it = marker.globalMatch(text); it.hasNext();) found << it.next().captured().remove(u'L');
  found.sort();
  return found;
}

// Keyboard mnemonics: "&&" is a literal ampersand.
int Mnemonics(QString text) { return static_cast<int>(text.remove(QStringLiteral("&&")).count(u'&')); }

TEST(Translations, GermanIsCompleteAndKeepsPlaceholders) {
  const auto entries = ReadTs(QStringLiteral(ZANVO_TS_DIR "/zanvo_de.ts"));
  ASSERT_GT(entries.size(), 100u);
  for (const Entry& e : entries) {
    SCOPED_TRACE((e.context + QStringLiteral(": ") + e.source).toStdString());
    EXPECT_FALSE(e.unfinished);
    for (const QString& t : e.translations) {
      EXPECT_FALSE(t.trimmed().isEmpty());
      EXPECT_EQ(Placeholders(e.source), Placeholders(t));
      EXPECT_EQ(Mnemonics(e.source), Mnemonics(t));
    }
  }
}

}  // namespace
