#include "widgets.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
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
      if (image->isEnabled()) emit image->clicked();
      return;
    }
    QAccessibleWidget::doAction(name);
  }
};

QAccessibleInterface* PictureButtonFactory(const QString& className, QObject* object) {
  if (className == QLatin1String("zanvo::ui::TMyimage") && object && object->isWidgetType())
    return new PictureButtonAccessible(static_cast<QWidget*>(object));
  return nullptr;
}

}  // namespace

TMyimage::TMyimage(QWidget* parent) : QLabel(parent) {
  static const bool factory = [] {
    QAccessible::installFactory(PictureButtonFactory);
    return true;
  }();
  (void)factory;
  setAttribute(Qt::WA_Hover, true);
  setScaledContents(false);
  setFocusPolicy(Qt::TabFocus);
}

void TMyimage::keyPressEvent(QKeyEvent* e) {
  const int key = e->key();
  if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) && e->modifiers() == Qt::NoModifier) {
    if (isEnabled()) emit clicked();
    e->accept();
    return;
  }
  QLabel::keyPressEvent(e);
}

void TMyimage::focusInEvent(QFocusEvent* e) {
  QLabel::focusInEvent(e);
  update();
}

void TMyimage::focusOutEvent(QFocusEvent* e) {
  QLabel::focusOutEvent(e);
  update();
}

void TMyimage::paintEvent(QPaintEvent* e) {
  QLabel::paintEvent(e);
  if (!hasFocus()) return;
  QPainter p(this);
  p.setPen(QPen(palette().highlight().color(), 2, Qt::DotLine));
  p.setBrush(Qt::NoBrush);
  p.drawRect(rect().adjusted(1, 1, -1, -1));
}

void TMyimage::setPictures(const QPixmap& normal, const QPixmap& hover) {
  normal_ = normal;
  hover_ = hover;
  if (!normal_.isNull()) resize(normal_.size());
  showCurrent();
}

void TMyimage::showCurrent() {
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
  pressed_ = false;
  showCurrent();
  emit mouseLeave();
  QLabel::leaveEvent(e);
}

void TMyimage::mousePressEvent(QMouseEvent* e) {
  pressed_ = e->button() == Qt::LeftButton;
  emit mouseDown(e->button(), e->position().toPoint());
  QLabel::mousePressEvent(e);
}

void TMyimage::mouseReleaseEvent(QMouseEvent* e) {
  bool click = pressed_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
  pressed_ = false;
  QLabel::mouseReleaseEvent(e);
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
      view->setHtml(QString::fromUtf8(f.read(256 * 1024)));
      return;
    }
  }
  view->setPlainText(url);
}

// ---- THallBrowser -------------------------------------------------------------------

bool THallBrowser::lightMode() {
#ifdef ZANVO_HAVE_WEBENGINE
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
    return;
  }
#endif
  light_ = NewLightView(this);
  light_->setAccessibleName(QCoreApplication::translate("zanvo::ui::THallBrowser", "Web page"));
  view_ = light_;
  layout->addWidget(light_);
}

void THallBrowser::navigate(const QString& url) {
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
  if (!address_.isEmpty()) navigate(address_);
}

}  // namespace zanvo::ui
