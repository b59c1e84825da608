#pragma once
// The skin layer: reads a skin file (colours, fonts, metrics; format in
// docs/skins.md) and turns it into a QPalette and a style sheet for the
// hall's widgets.
#include <QColor>
#include <QFont>
#include <QHash>
#include <QPalette>
#include <QString>
#include <QStringList>

class QApplication;
class QWidget;

namespace zanvo {

class SkinData {
 public:
  SkinData();

  // Loads an installation-relative skin file ("Skins\Wistler\skin.ini").
  // On failure the previous content is kept and errorString() says why.
  bool load(const QString& winPath);
  // Loads a skin file by its real path.
  bool loadFile(const QString& path);
  // Parses skin text; `origin` names it in messages.
  bool loadText(const QByteArray& text, const QString& origin = QString());

  bool isLoaded() const { return loaded_; }
  QString name() const { return name_; }
  QString sourcePath() const { return source_; }
  QString errorString() const { return error_; }
  // Lines and values that were dropped while loading (the skin still loads).
  QStringList warnings() const { return warnings_; }

  // Values by key, without case. A key the skin does not set gives the
  // built-in default; a key nobody knows gives an invalid colour, the
  // application font or -1.
  QColor color(const QString& key) const;
  QFont font(const QString& key) const;
  int metric(const QString& key) const;

  QPalette palette() const;
  QString styleSheet() const;

  // The keys this layer understands, for documentation and checks.
  static QStringList colorKeys();
  static QStringList fontKeys();
  static QStringList metricKeys();

 private:
  void reset();

  bool loaded_ = false;
  QString name_, source_, error_;
  QStringList warnings_;
  QHash<QString, QColor> colors_;
  QHash<QString, QFont> fonts_;
  QHash<QString, int> metrics_;
};

// The skin file for a skin number ("Skins\Wistler\skin.ini" for 4), reduced
// modulo 6; an empty string for a negative number (no skin).
QString SkinFileForNumber(int n);
// "Skins\Wistler\Skin1.ini": the main window frame skin.
QString FrameSkinFile();

// Styles the whole application or one widget tree.
void ApplySkin(QApplication& app, const SkinData& skin);
void ApplySkin(QWidget* root, const SkinData& skin);

// The hall's message box: no icon, "OK" (and "Cancel" for a question),
// captioned with the application's display name. Returns 1 for OK and 2 for
// Cancel or a closed box.
int SkinnedMessageBox(QWidget* parent, const QString& text, bool question);

}  // namespace zanvo
