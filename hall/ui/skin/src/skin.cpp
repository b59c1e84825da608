/*
 * SkinData keeps colours, fonts and metrics in three hashes keyed by lower-case names. reset()
 * seeds them from the built-in tables, so every lookup falls back to a default. loadText checks
 * the INI text and its [Skin] section before reset(), then overlays each value that parses and
 * records the rest as warnings. palette() and styleSheet() read everything back through color(),
 * font() and metric(). ApplySkin pushes the palette, the Default font and the style sheet onto the
 * application or onto one widget tree.
 */
#include "zanvo/skin/skin.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStyleFactory>
#include <QWidget>

#include "zanvo/platform/paths.h"
#include "zanvo/skin/skin_format.h"

namespace zanvo {
namespace {

// The values are "#rrggbb" text, which reset() passes through skin::ParseColor. The table order is
// also the order colorKeys() returns.
struct ColorDefault {
  const char* key;
  const char* value;
};
// The built-in look (the Wistler colours). A skin file overrides any of them.
constexpr ColorDefault kColorDefaults[] = {
    {"Window", "#dfe9f7"},          {"WindowText", "#10233f"},       {"Base", "#ffffff"},
    {"AlternateBase", "#eef4fc"},   {"Text", "#10233f"},             {"Button", "#cfe0f5"},
    {"ButtonText", "#10233f"},      {"BrightText", "#ffffff"},       {"Highlight", "#317dd6"},
    {"HighlightedText", "#ffffff"}, {"Light", "#ffffff"},            {"Midlight", "#eaf2fc"},
    {"Mid", "#a9bfdc"},             {"Dark", "#7993b7"},             {"Shadow", "#52719c"},
    {"ToolTipBase", "#ffffe1"},     {"ToolTipText", "#000000"},      {"Link", "#1a5fc8"},
    {"LinkVisited", "#6a3fb0"},     {"PlaceholderText", "#8796ab"},  {"DisabledText", "#9aa6b8"},
    {"Panel", "#dfe9f7"},           {"ButtonTop", "#f4f8fe"},        {"ButtonBottom", "#c6daf3"},
    {"ButtonBorder", "#7993b7"},    {"ButtonHoverTop", "#ffffff"},   {"ButtonHoverBottom", "#d8e8fb"},
    {"ButtonPressed", "#b2cbeb"},   {"EditBorder", "#9bb3d3"},       {"FocusBorder", "#317dd6"},
    {"TabActive", "#ffffff"},       {"TabInactive", "#c9dbf2"},      {"TabText", "#10233f"},
    {"TabBorder", "#7993b7"},       {"HeaderTop", "#f0f6fe"},        {"HeaderBottom", "#cddff5"},
    {"HeaderText", "#10233f"},      {"ScrollTrack", "#e6eef9"},      {"ScrollHandle", "#a9c4e6"},
    {"ScrollHandleHover", "#7fa6d8"}, {"ProgressTrack", "#ffffff"},  {"ProgressChunk", "#4f9be8"},
    {"MenuBackground", "#f7faff"},  {"MenuText", "#10233f"},         {"MenuSelected", "#bde0fb"},
    {"MenuSelectedText", "#0b2a5a"}, {"FrameActive", "#8cc3ff"},     {"FrameInactive", "#b9cde6"},
    {"FrameBorder", "#52719c"},     {"CaptionText", "#ffffff"},      {"CaptionInactiveText", "#e8eef6"},
};

// The values use the "Family, size[, styles]" form read by skin::ParseFont. The table also lists
// the keys that follow the skin's Default font in loadText.
struct FontDefault {
  const char* key;
  const char* value;
};
constexpr FontDefault kFontDefaults[] = {
    {"Default", "DejaVu Sans, 8"}, {"Caption", "DejaVu Sans, 9, bold"}, {"Button", "DejaVu Sans, 8"},
    {"Menu", "DejaVu Sans, 8"},    {"Edit", "DejaVu Sans, 8"},          {"Header", "DejaVu Sans, 8, bold"},
    {"Link", "DejaVu Sans, 8, underline"},
};

// value is the built-in setting; lo and hi bound what a skin may set for this key in loadText.
struct MetricDefault {
  const char* key;
  int value, lo, hi;
};
constexpr MetricDefault kMetricDefaults[] = {
    {"ButtonRadius", 3, 0, 20},   {"ButtonHeight", 23, 12, 60}, {"BorderWidth", 1, 0, 4},
    {"EditPadding", 2, 0, 10},    {"TabHeight", 22, 12, 48},    {"TabPadding", 10, 0, 40},
    {"ScrollBarWidth", 16, 8, 32}, {"CaptionHeight", 26, 16, 64}, {"FrameBorder", 4, 0, 16},
    {"FrameRadius", 6, 0, 20},
};

QColor toQColor(const skin::Rgb& c) { return QColor(c.r, c.g, c.b); }

// The size is taken as points; the style flags are copied one by one.
QFont toQFont(const skin::FontSpec& f) {
  QFont font(QString::fromStdString(f.family), f.pointSize);
  font.setBold(f.bold);
  font.setItalic(f.italic);
  font.setUnderline(f.underline);
  return font;
}

// Gives family, size in points, weight and style as style-sheet properties. Underline is not
// included, so the link rule adds text-decoration itself.
QString cssFont(const QFont& f) {
  return QStringLiteral("font-family: \"%1\"; font-size: %2pt; font-weight: %3; font-style: %4;")
      .arg(f.family())
      .arg(f.pointSize())
      .arg(f.bold() ? QStringLiteral("bold") : QStringLiteral("normal"))
      .arg(f.italic() ? QStringLiteral("italic") : QStringLiteral("normal"));
}

}  // namespace

// Seeds the defaults, so lookups work before any load.
SkinData::SkinData() { reset(); }

// Lower-casing here and in the accessors makes lookups ignore case. warnings_, source_, error_ and
// loaded_ are left for loadText to set.
void SkinData::reset() {
  colors_.clear();
  fonts_.clear();
  metrics_.clear();
  for (const auto& d : kColorDefaults) colors_.insert(QString::fromLatin1(d.key).toLower(), toQColor(*skin::ParseColor(d.value)));
  for (const auto& d : kFontDefaults) fonts_.insert(QString::fromLatin1(d.key).toLower(), toQFont(*skin::ParseFont(d.value)));
  for (const auto& d : kMetricDefaults) metrics_.insert(QString::fromLatin1(d.key).toLower(), d.value);
  name_.clear();
}

// An empty name fails at once without touching the content. Otherwise InstallPath turns the
// installation-relative name into a real path for loadFile.
bool SkinData::load(const QString& winPath) {
  if (winPath.isEmpty()) {
    error_ = QStringLiteral("no skin file named");
    return false;
  }
  return loadFile(QString::fromStdString(InstallPath(winPath.toStdString()).string()));
}

// A file that won't open, or is larger than kMaxSkinFileSize, fails before any reading; only
// error_ changes.
bool SkinData::loadFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    error_ = QStringLiteral("cannot open %1: %2").arg(path, f.errorString());
    return false;
  }
  if (f.size() > static_cast<qint64>(skin::kMaxSkinFileSize)) {
    error_ = QStringLiteral("%1 is too large for a skin file").arg(path);
    return false;
  }
  return loadText(f.readAll(), path);
}

// Both checks come before reset(), so text that fails them leaves values, name and warnings as
// they were.
bool SkinData::loadText(const QByteArray& text, const QString& origin) {
  skin::IniFile ini;
  std::vector<std::string> problems;
  if (!ini.parse(std::string_view(text.constData(), static_cast<size_t>(text.size())), &problems)) {
    error_ = QStringLiteral("%1 is not a skin file").arg(origin);
    return false;
  }
  if (!ini.hasSection("Skin")) {
    error_ = QStringLiteral("%1 has no [Skin] section").arg(origin);
    return false;
  }

  // Drops the values of any earlier skin, so keys this skin leaves out go back to the built-in
  // defaults.
  reset();
  warnings_.clear();
  // Parser problems come first, then the values dropped below.
  for (const auto& p : problems) warnings_ << QString::fromStdString(p);
  auto warn = [this](const std::string& section, const std::string& key, const std::string& value) {
    warnings_ << QStringLiteral("[%1] %2: value \"%3\" dropped")
                     .arg(QString::fromStdString(section), QString::fromStdString(key), QString::fromStdString(value));
  };

  // A missing Name gives an empty name.
  name_ = QString::fromStdString(ini.value("Skin", "Name").value_or(""));
  // keys() returns lower-case keys, which match the hash keys. A value that won't parse keeps the
  // previous entry and adds a warning. Keys missing from the table are stored as well.
  for (const auto& key : ini.keys("Colors")) {
    std::string v = *ini.value("Colors", key);
    auto c = skin::ParseColor(v);
    if (!c) {
      warn("Colors", key, v);
      continue;
    }
    colors_.insert(QString::fromStdString(key), toQColor(*c));
  }
  for (const auto& key : ini.keys("Fonts")) {
    std::string v = *ini.value("Fonts", key);
    auto f = skin::ParseFont(v);
    if (!f) {
      warn("Fonts", key, v);
      continue;
    }
    fonts_.insert(QString::fromStdString(key), toQFont(*f));
  }
  // Font keys the skin leaves out follow its Default font (family and size),
  // keeping their own built-in style (a bold header stays bold).
  if (auto def = ini.value("Fonts", "Default"); def && skin::ParseFont(*def)) {
    // Runs only when Default itself parsed, and base is that font. Each table key without a valid
    // value of its own takes base's family and size but keeps its built-in style. For example,
    // with "Default = Tahoma, 10" and no Header, Header becomes Tahoma 10 bold.
    const QFont base = fonts_.value(QStringLiteral("default"));
    for (const auto& d : kFontDefaults) {
      // Uses the same ParseFont test as the loop above, so a font dropped with a warning also
      // follows Default. Font keys outside the table are left alone.
      if (ini.value("Fonts", d.key) && skin::ParseFont(*ini.value("Fonts", d.key))) continue;
      QFont f = fonts_.value(QString::fromLatin1(d.key).toLower());
      f.setFamily(base.family());
      f.setPointSize(base.pointSize());
      fonts_.insert(QString::fromLatin1(d.key).toLower(), f);
    }
  }
  for (const auto& key : ini.keys("Metrics")) {
    std::string v = *ini.value("Metrics", key);
    // Known metrics keep to their range; unknown ones only need to be numbers.
    int lo = -10000, hi = 10000;
    // The table key is matched without case. For example, "ButtonHeight = 8" is below lo 12, so it
    // is dropped with a warning and 23 stays.
    for (const auto& d : kMetricDefaults)
      if (QString::fromLatin1(d.key).compare(QString::fromStdString(key), Qt::CaseInsensitive) == 0) {
        lo = d.lo;
        hi = d.hi;
      }
    auto m = skin::ParseInt(v, lo, hi);
    if (!m) {
      warn("Metrics", key, v);
      continue;
    }
    metrics_.insert(QString::fromStdString(key), *m);
  }
  // Only a successful load records the source, clears the error and marks the skin loaded.
  source_ = origin;
  error_.clear();
  loaded_ = true;
  return true;
}

// An unknown key gives a default-constructed QColor, which is invalid.
QColor SkinData::color(const QString& key) const { return colors_.value(key.toLower()); }

// An unknown key falls back to the "default" entry, which reset() always fills.
QFont SkinData::font(const QString& key) const {
  auto it = fonts_.constFind(key.toLower());
  if (it != fonts_.constEnd()) return *it;
  return fonts_.value(QStringLiteral("default"));
}

// -1 marks a key with no entry.
int SkinData::metric(const QString& key) const { return metrics_.value(key.toLower(), -1); }

// setColor without a group sets every colour group. The Disabled group is then overridden for the
// three text roles and for Base.
QPalette SkinData::palette() const {
  QPalette p;
  const struct {
    QPalette::ColorRole role;
    const char* key;
  } roles[] = {
      {QPalette::Window, "Window"},
      {QPalette::WindowText, "WindowText"},
      {QPalette::Base, "Base"},
      {QPalette::AlternateBase, "AlternateBase"},
      {QPalette::Text, "Text"},
      {QPalette::Button, "Button"},
      {QPalette::ButtonText, "ButtonText"},
      {QPalette::BrightText, "BrightText"},
      {QPalette::Highlight, "Highlight"},
      {QPalette::HighlightedText, "HighlightedText"},
      {QPalette::Light, "Light"},
      {QPalette::Midlight, "Midlight"},
      {QPalette::Mid, "Mid"},
      {QPalette::Dark, "Dark"},
      {QPalette::Shadow, "Shadow"},
      {QPalette::ToolTipBase, "ToolTipBase"},
      {QPalette::ToolTipText, "ToolTipText"},
      {QPalette::Link, "Link"},
      {QPalette::LinkVisited, "LinkVisited"},
      {QPalette::PlaceholderText, "PlaceholderText"},
  };
  for (const auto& r : roles) p.setColor(r.role, color(QString::fromLatin1(r.key)));
  const QColor disabled = color(QStringLiteral("DisabledText"));
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, disabled);
  // Disabled fields take the Window colour as their background.
  p.setColor(QPalette::Disabled, QPalette::Base, color(QStringLiteral("Window")));
  return p;
}

// Each .arg fills the lowest-numbered placeholder still left, so the order of the arguments must
// follow %1, %2 and so on. A placeholder used twice, such as %11 or %2 below, is filled everywhere
// by one argument. name() gives "#rrggbb".
QString SkinData::styleSheet() const {
  auto c = [this](const char* key) { return color(QString::fromLatin1(key)).name(); };
  auto m = [this](const char* key) { return metric(QString::fromLatin1(key)); };
  // min-height is ButtonHeight less both borders: 23 − 2×1 = 21 with the defaults.
  const int bw = m("BorderWidth");
  QString s;

  s += QStringLiteral(
           "QPushButton { color: %1; background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %2, stop:1 %3);"
           " border: %4px solid %5; border-radius: %6px; min-height: %7px; padding: 0 10px; %8 }\n"
           "QPushButton:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %9, stop:1 %10); }\n")
           .arg(c("ButtonText"), c("ButtonTop"), c("ButtonBottom"))
           .arg(bw)
           .arg(c("ButtonBorder"))
           .arg(m("ButtonRadius"))
           .arg(m("ButtonHeight") - 2 * bw)
           .arg(cssFont(font(QStringLiteral("Button"))), c("ButtonHoverTop"), c("ButtonHoverBottom"));
  s += QStringLiteral(
           "QPushButton:pressed { background: %1; }\n"
           "QPushButton:focus { border-color: %2; }\n"
           "QPushButton:disabled { color: %3; background: %4; }\n")
           .arg(c("ButtonPressed"), c("FocusBorder"), c("DisabledText"), c("Window"));
  // Link-style buttons ("Create Free Account") set the dynamic property
  // zanvoRole to "link".
  s += QStringLiteral(
           "QPushButton[zanvoRole=\"link\"] { background: transparent; border: none; color: %1; %2"
           " text-decoration: underline; }\n"
           "QPushButton[zanvoRole=\"link\"]:hover { color: %3; }\n")
           .arg(c("Link"), cssFont(font(QStringLiteral("Link"))), c("Highlight"));

  // Edits, text views, spin boxes and combo boxes share one rule, with the Edit font and
  // EditPadding.
  s += QStringLiteral(
           "QLineEdit, QTextEdit, QPlainTextEdit, QTextBrowser, QSpinBox, QComboBox { color: %1; background: %2;"
           " border: %3px solid %4; padding: %5px; selection-background-color: %6; selection-color: %7; %8 }\n"
           "QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus, QComboBox:focus { border-color: %9; }\n")
           .arg(c("Text"), c("Base"))
           .arg(bw)
           .arg(c("EditBorder"))
           .arg(m("EditPadding"))
           .arg(c("Highlight"), c("HighlightedText"), cssFont(font(QStringLiteral("Edit"))), c("FocusBorder"));
  // Combo popups use the menu colours, so they match QMenu.
  s += QStringLiteral(
           "QLineEdit:disabled, QComboBox:disabled { color: %1; background: %2; }\n"
           "QComboBox QAbstractItemView { background: %3; color: %4; selection-background-color: %5;"
           " selection-color: %6; border: 1px solid %7; }\n")
           .arg(c("DisabledText"), c("Window"), c("MenuBackground"), c("MenuText"), c("MenuSelected"),
                c("MenuSelectedText"), c("Dark"));

  // Views use the menu selection colours; header sections get a gradient and the Header font.
  s += QStringLiteral(
           "QTreeView, QListView, QTableView { background: %1; alternate-background-color: %2; color: %3;"
           " border: %4px solid %5; selection-background-color: %6; selection-color: %7; }\n"
           "QHeaderView::section { color: %8; background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %9,"
           " stop:1 %10); border: none; border-right: 1px solid %11; border-bottom: 1px solid %11; padding: 2px 4px; %12 }\n")
           .arg(c("Base"), c("AlternateBase"), c("Text"))
           .arg(bw)
           .arg(c("EditBorder"), c("MenuSelected"), c("MenuSelectedText"), c("HeaderText"), c("HeaderTop"),
                c("HeaderBottom"), c("Dark"), cssFont(font(QStringLiteral("Header"))));

  // Tab min-height is TabHeight less 4 (22 gives 18), and the corner radius is ButtonRadius capped
  // at 6.
  s += QStringLiteral(
           "QTabWidget::pane { border: %1px solid %2; background: %3; top: -1px; }\n"
           "QTabBar::tab { color: %4; background: %5; border: 1px solid %2; border-bottom: none;"
           " min-height: %6px; padding: 0 %7px; margin-right: 1px; border-top-left-radius: %8px;"
           " border-top-right-radius: %8px; }\n"
           "QTabBar::tab:selected { background: %9; }\n"
           "QTabBar::tab:!selected { margin-top: 2px; }\n")
           .arg(bw)
           .arg(c("TabBorder"), c("Panel"), c("TabText"), c("TabInactive"))
           .arg(m("TabHeight") - 4)
           .arg(m("TabPadding"))
           .arg(qMin(m("ButtonRadius"), 6))
           .arg(c("TabActive"));

  // The handle radius is half the width less 3: 16 gives 5, and 8 gives 1. qMax keeps it from
  // going negative.
  const int sw = m("ScrollBarWidth");
  s += QStringLiteral(
           "QScrollBar:vertical { background: %1; width: %2px; margin: 0; border: none; }\n"
           "QScrollBar:horizontal { background: %1; height: %2px; margin: 0; border: none; }\n"
           "QScrollBar::handle { background: %3; border: 1px solid %4; border-radius: %5px; }\n"
           "QScrollBar::handle:vertical { min-height: 20px; margin: 2px; }\n"
           "QScrollBar::handle:horizontal { min-width: 20px; margin: 2px; }\n"
           "QScrollBar::handle:hover { background: %6; }\n"
           "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }\n"
           "QScrollBar::add-page, QScrollBar::sub-page { background: none; }\n")
           .arg(c("ScrollTrack"))
           .arg(sw)
           .arg(c("ScrollHandle"), c("Dark"))
           .arg(qMax(0, sw / 2 - 3))
           .arg(c("ScrollHandleHover"));

  // The progress radius is ButtonRadius capped at 4.
  s += QStringLiteral(
           "QProgressBar { background: %1; border: %2px solid %3; border-radius: %4px; text-align: center; color: %5; }\n"
           "QProgressBar::chunk { background: %6; }\n")
           .arg(c("ProgressTrack"))
           .arg(bw)
           .arg(c("EditBorder"))
           .arg(qMin(m("ButtonRadius"), 4))
           .arg(c("Text"), c("ProgressChunk"));

  // Menus use the Menu font and draw the separator in Mid.
  s += QStringLiteral(
           "QMenu { background: %1; color: %2; border: 1px solid %3; %4 }\n"
           "QMenu::item { padding: 3px 20px 3px 20px; }\n"
           "QMenu::item:selected { background: %5; color: %6; }\n"
           "QMenu::item:disabled { color: %7; }\n"
           "QMenu::separator { height: 1px; background: %8; margin: 3px 6px; }\n")
           .arg(c("MenuBackground"), c("MenuText"), c("Dark"), cssFont(font(QStringLiteral("Menu"))),
                c("MenuSelected"), c("MenuSelectedText"), c("DisabledText"), c("Mid"));

  // %1 (WindowText) is used for both the labels and the group box title.
  s += QStringLiteral(
           "QCheckBox, QRadioButton, QLabel { color: %1; }\n"
           "QCheckBox:disabled, QRadioButton:disabled, QLabel:disabled { color: %2; }\n"
           "QToolTip { background: %3; color: %4; border: 1px solid %5; }\n"
           "QGroupBox { border: 1px solid %6; border-radius: %7px; margin-top: 8px; }\n"
           "QGroupBox::title { subcontrol-origin: margin; left: 8px; color: %1; }\n"
           "QSplitter::handle { background: %8; }\n")
           .arg(c("WindowText"), c("DisabledText"), c("ToolTipBase"), c("ToolTipText"), c("Dark"), c("Mid"))
           .arg(m("ButtonRadius"))
           .arg(c("Mid"));
  return s;
}

// These return the table keys in table order, with their original case, not lower-cased.
QStringList SkinData::colorKeys() {
  QStringList out;
  for (const auto& d : kColorDefaults) out << QString::fromLatin1(d.key);
  return out;
}
QStringList SkinData::fontKeys() {
  QStringList out;
  for (const auto& d : kFontDefaults) out << QString::fromLatin1(d.key);
  return out;
}
QStringList SkinData::metricKeys() {
  QStringList out;
  for (const auto& d : kMetricDefaults) out << QString::fromLatin1(d.key);
  return out;
}

QString SkinFileForNumber(int n) { return QString::fromStdString(skin::SkinPathForNumber(n)); }

QString FrameSkinFile() { return QString::fromLatin1(skin::kFrameSkinPath); }

// Fusion is set only when the style factory provides it. The palette, font and style sheet are
// applied in every case.
void ApplySkin(QApplication& app, const SkinData& skin) {
  // Fusion draws every control from the palette, so the skin colours show the
  // same on every desktop.
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(fusion);
  app.setPalette(skin.palette());
  app.setFont(skin.font(QStringLiteral("Default")));
  app.setStyleSheet(skin.styleSheet());
}

// A null root is ignored. Unlike the application form, the widget style is not changed.
void ApplySkin(QWidget* root, const SkinData& skin) {
  if (!root) return;
  root->setPalette(skin.palette());
  root->setFont(skin.font(QStringLiteral("Default")));
  root->setStyleSheet(skin.styleSheet());
}

// A fixed title is used when the application has no display name.
int SkinnedMessageBox(QWidget* parent, const QString& text, bool question) {
  QMessageBox box(parent);
  box.setIcon(QMessageBox::NoIcon);
  QString title = QGuiApplication::applicationDisplayName();
  box.setWindowTitle(title.isEmpty() ? QStringLiteral("Zanvo") : title);
  // Texts may carry names typed by other players: never read them as markup.
  box.setTextFormat(Qt::PlainText);
  box.setText(text);
  // Escape maps to Cancel for a question and to OK otherwise, so closing an information box still
  // returns 1.
  QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
  box.setDefaultButton(ok);
  if (question) {
    QPushButton* cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box.setEscapeButton(cancel);
  } else {
    box.setEscapeButton(ok);
  }
  box.exec();
  // A closed question box reports Cancel or no button, both of which give 2.
  return box.clickedButton() == ok ? 1 : 2;
}

}  // namespace zanvo
