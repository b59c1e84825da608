/*
 * Implements the picture button TMyimage, the light page helpers and THallBrowser. TMyimage
 * switches between its normal and hover pictures on enter, leave and enable changes. It turns a
 * left press and release inside it, an unmodified Space or Enter, or a screen reader's press
 * action into clicked. A key filter shared by all instances and an accessibility factory installed
 * once per process supply the last two. NewLightView and ShowLightPage make a frameless text view
 * that shows local HTML files and names any other address, and THallBrowser picks the engine or
 * the light view at construction.
 */
#include "widgets.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextBrowser>
#include <QVBoxLayout>

#ifdef ZANVO_HAVE_WEBENGINE
#include <QWebEngineView>
#endif

namespace zanvo::ui {

// ---- TMyimage ---------------------------------------------------------------------

namespace {

// A picture that works as a button is a button to screen readers, with the
// press action a click has.
class PictureButtonAccessible : public QAccessibleWidget {
 public:
  explicit PictureButtonAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Button) {}
  QStringList actionNames() const override { return QStringList(pressAction()) + QAccessibleWidget::actionNames(); }
  void doAction(const QString& name) override {
    if (name == pressAction()) {
      auto* image = static_cast<TMyimage*>(widget());
      // A disabled picture ignores the press, just as it ignores mouse and keys.
      if (image->isEnabled()) emit image->clicked();
      return;
    }
    QAccessibleWidget::doAction(name);
  }
};

// From the keyboard: Tab reaches a picture button and Space or Enter
// clicks it.
class PictureButtonKeys : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* e) override {
    // Any other event passes on, so the label handles it as usual.
    if (e->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(e);
    const int k = key->key();
    // A key with a modifier, e.g. Ctrl+Enter, passes through, so shortcuts still reach the window.
    if ((k != Qt::Key_Space && k != Qt::Key_Return && k != Qt::Key_Enter) || key->modifiers() != Qt::NoModifier)
      return false;
    auto* image = static_cast<TMyimage*>(watched);
    if (image->isEnabled()) emit image->clicked();
    // The key is consumed even by a disabled button; only the click is withheld.
    return true;
  }
};

QAccessibleInterface* PictureButtonFactory(const QString& className, QObject* object) {
  // Matched by the full class name; null for any other class lets Qt pick its usual interface.
  if (className == QLatin1String("zanvo::ui::TMyimage") && object && object->isWidgetType())
    return new PictureButtonAccessible(static_cast<QWidget*>(object));
  return nullptr;
}

}  // namespace

TMyimage::TMyimage(QWidget* parent) : QLabel(parent) {
  // The static initializer runs once per process, however many pictures are created.
  static const bool factory = [] {
    QAccessible::installFactory(PictureButtonFactory);
    return true;
  }();
  (void)factory;
  setAttribute(Qt::WA_Hover, true);
  setScaledContents(false);
  setFocusPolicy(Qt::TabFocus);
  // One stateless filter serves every picture; the cast in it holds because only this constructor
  // installs it.
  static PictureButtonKeys keys;
  installEventFilter(&keys);
  // The focus shows as a frame round the picture.
  setStyleSheet(QStringLiteral("QLabel:focus { border: 2px dotted palette(highlight); }"));
}

void TMyimage::setPictures(const QPixmap& normal, const QPixmap& hover) {
  normal_ = normal;
  hover_ = hover;
  // A null normal picture keeps the current size.
  if (!normal_.isNull()) resize(normal_.size());
  showCurrent();
}

void TMyimage::showCurrent() {
  // The hover picture is shown only when hovered, enabled and present; a hovered but disabled
  // button shows normal.
  const QPixmap& p = hovered_ && isEnabled() && !hover_.isNull() ? hover_ : normal_;
  setPixmap(p);
}

void TMyimage::enterEvent(QEnterEvent* e) {
  hovered_ = true;
  showCurrent();
  emit mouseEnter();
  QLabel::enterEvent(e);
}

void TMyimage::leaveEvent(QEvent* e) {
  hovered_ = false;
  // Leaving cancels a press, so pressing, dragging out, returning and releasing is no click.
  pressed_ = false;
  showCurrent();
  emit mouseLeave();
  QLabel::leaveEvent(e);
}

void TMyimage::mousePressEvent(QMouseEvent* e) {
  // A press with any other button clears the pending left press.
  pressed_ = e->button() == Qt::LeftButton;
  emit mouseDown(e->button(), e->position().toPoint());
  QLabel::mousePressEvent(e);
}

void TMyimage::mouseReleaseEvent(QMouseEvent* e) {
  bool click = pressed_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
  pressed_ = false;
  QLabel::mouseReleaseEvent(e);
  // Emitted after the base handler has finished with the release.
  if (click && isEnabled()) emit clicked();
}

void TMyimage::changeEvent(QEvent* e) {
  if (e->type() == QEvent::EnabledChange) showCurrent();
  QLabel::changeEvent(e);
}

// ---- light view ---------------------------------------------------------------------

QTextBrowser* NewLightView(QWidget* parent) {
  auto* view = new QTextBrowser(parent);
  view->setOpenLinks(false);
  view->setFrameShape(QFrame::NoFrame);
  return view;
}

void ShowLightPage(QTextBrowser* view, const QString& url) {
  // Local pages are shown, remote ones named.
  QUrl u(url);
  if (u.isLocalFile()) {
    QFile f(u.toLocalFile());
    if (f.open(QIODevice::ReadOnly)) {
      // Reads at most 256 KiB as UTF-8; a longer file shows cut off.
      view->setHtml(QString::fromUtf8(f.read(256 * 1024)));
      return;
    }
  }
  // Remote addresses and local files that cannot be opened both end here.
  view->setPlainText(url);
}

// ---- THallBrowser -------------------------------------------------------------------

bool THallBrowser::lightMode() {
#ifdef ZANVO_HAVE_WEBENGINE
  // Any non-zero integer selects the light view; an unset or non-numeric value reads as 0.
  return qEnvironmentVariableIntValue("ZANVO_LIGHT_BROWSER") != 0;
#else
  return true;
#endif
}

THallBrowser::THallBrowser(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
#ifdef ZANVO_HAVE_WEBENGINE
  if (!lightMode()) {
    auto* web = new QWebEngineView(this);
    view_ = web;
    layout->addWidget(web);
    // Returns early, so light_ stays null in engine mode.
    return;
  }
#endif
  light_ = NewLightView(this);
  light_->setAccessibleName(QCoreApplication::translate("zanvo::ui::THallBrowser", "Web page"));
  view_ = light_;
  layout->addWidget(light_);
}

void THallBrowser::navigate(const QString& url) {
  // Stored before loading; in light mode refresh replays it.
  address_ = url;
#ifdef ZANVO_HAVE_WEBENGINE
  if (auto* web = qobject_cast<QWebEngineView*>(view_)) {
    web->load(QUrl(url));
    return;
  }
#endif
  if (light_) ShowLightPage(light_, url);
}

void THallBrowser::back() {
#ifdef ZANVO_HAVE_WEBENGINE
  // The light view keeps no history, so back, forward and stop do nothing there.
  if (auto* web = qobject_cast<QWebEngineView*>(view_)) web->back();
#endif
}

void THallBrowser::forward() {
#ifdef ZANVO_HAVE_WEBENGINE
  if (auto* web = qobject_cast<QWebEngineView*>(view_)) web->forward();
#endif
}

void THallBrowser::stop() {
#ifdef ZANVO_HAVE_WEBENGINE
  if (auto* web = qobject_cast<QWebEngineView*>(view_)) web->stop();
#endif
}

void THallBrowser::refresh() {
#ifdef ZANVO_HAVE_WEBENGINE
  if (auto* web = qobject_cast<QWebEngineView*>(view_)) {
    web->reload();
    return;
  }
#endif
  // An empty address, before any navigation, is not reloaded.
  if (!address_.isEmpty()) navigate(address_);
}

}  // namespace zanvo::ui
