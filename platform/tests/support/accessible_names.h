#pragma once
// Finds the controls under a window that a screen reader could not name.
//
// A control is what the player can use: a widget that takes the keyboard
// focus or is a button, box, edit, list or slider, shown and enabled or not.
// Its name is what the accessibility tree gives (the widget's accessible
// name, else its text, else its label's text through setBuddy), exactly as
// AT-SPI reads it.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTextEdit>
#include <QWidget>

namespace zanvo::test {

inline bool IsControl(const QWidget* w) {
  if (qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QComboBox*>(w) ||
      qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
      qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractItemView*>(w) ||
      qobject_cast<const QAbstractSlider*>(w) || qobject_cast<const QAbstractSpinBox*>(w))
    return true;
  return w->focusPolicy() != Qt::NoFocus;
}

// "ClassName objectName" of every control under `root` (itself included)
// that is not hidden by its own choice and has no accessible name. Parts a
// compound control owns (the edit of a combo box, a list's editors) and
// scroll bars are spoken for by their owner and left out; an edit's action
// buttons are controls of their own.
inline QStringList UnnamedControls(QWidget* root) {
  QStringList unnamed;
  QList<QWidget*> all = root->findChildren<QWidget*>();
  all.prepend(root);
  for (QWidget* w : all) {
    if (w->isHidden() || !IsControl(w)) continue;
    bool owned = false;
    for (QWidget* p = w->parentWidget(); p && !owned; p = p->parentWidget())
      owned = qobject_cast<QComboBox*>(p) || qobject_cast<QAbstractItemView*>(p) || qobject_cast<QAbstractSpinBox*>(p);
    if (owned || w->inherits("QScrollBar") || w->inherits("QMenu")) continue;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    if (iface && !iface->text(QAccessible::Name).trimmed().isEmpty()) continue;
    unnamed << QStringLiteral("%1 %2").arg(QString::fromLatin1(w->metaObject()->className()), w->objectName());
  }
  return unnamed;
}

}  // namespace zanvo::test
