#include "hall_common.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QUrl>
#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "zanvo/platform/paths.h"
#include "zanvo/skin/skin.h"

namespace zanvo::ui {

namespace {
HallHooks& Hooks() {
  static HallHooks hooks;
  return hooks;
}
}  // namespace

void SetHallHooks(HallHooks hooks) { Hooks() = std::move(hooks); }

int HallMessage(QWidget* parent, const QString& text, bool question) {
  if (Hooks().message) return Hooks().message(parent, text, question);
  return SkinnedMessageBox(parent, text, question);
}

void ErrorBox(int n) {
  if (Hooks().errorBox) {
    Hooks().errorBox(n);
    return;
  }
  QString text = QCoreApplication::translate("Zanvo1", "Error %1").arg(n);
  QMessageBox box(QMessageBox::NoIcon, text, text, QMessageBox::Ok);
  box.exec();
}

void QuitHall() {
  if (Hooks().quit) {
    Hooks().quit();
    return;
  }
  // Queued: the caller may still be inside a handler of a closing window.
  QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

QPixmap LoadPicture(const QString& winPath) {
  QString path = QString::fromStdString(InstallPath(winPath.toStdString()).string());
  QPixmap p;
  if (QFile::exists(path)) p.load(path);
  return p;
}

QPixmap FramedPicture(const QPixmap& source, int size, const QColor& frame) {
  QPixmap out(size, size);
  out.fill(Qt::transparent);
  QPainter p(&out);
  if (!source.isNull()) p.drawPixmap(QRect(0, 0, size, size), source);
  p.setPen(frame);
  p.drawRect(0, 0, size - 1, size - 1);
  return out;
}

QString LocalPageUrl(const QString& winPath) {
  return QUrl::fromLocalFile(QString::fromStdString(InstallPath(winPath.toStdString()).string())).toString();
}

// ---- message pump ---------------------------------------------------------------

namespace {
// Live pumps by handle; touched on the Qt thread only.
std::unordered_map<WindowHandle, WindowMessagePump*>& Pumps() {
  static std::unordered_map<WindowHandle, WindowMessagePump*> pumps;
  return pumps;
}
}  // namespace

WindowMessagePump::WindowMessagePump(Handler handler, QObject* parent) : QObject(parent), handler_(std::move(handler)) {
  // The wake-up runs on the posting thread and may outlive this object, so it
  // never touches it: it queues a look-up by handle onto the Qt thread.
  auto known = std::make_shared<std::atomic<WindowHandle>>(0);
  handle_ = RegisterWindowQueue([known] {
    WindowHandle h = known->load();
    QCoreApplication* app = QCoreApplication::instance();
    if (!h || !app) return;
    QMetaObject::invokeMethod(
        app,
        [h] {
          auto it = Pumps().find(h);
          if (it != Pumps().end()) it->second->drain();
        },
        Qt::QueuedConnection);
  });
  known->store(handle_);
  Pumps()[handle_] = this;
}

WindowMessagePump::~WindowMessagePump() {
  Pumps().erase(handle_);
  UnregisterWindowQueue(handle_);
}

void WindowMessagePump::drain() {
  for (WindowMessage& m : DrainWindowMessages(handle_)) queue_.push_back(m);
  // One at a time from the front: a handler that opens a modal box runs a
  // nested loop that may drain again, and posting order still holds.
  while (!queue_.empty()) {
    WindowMessage m = queue_.front();
    queue_.pop_front();
    if (handler_) handler_(m);
  }
}

}  // namespace zanvo::ui
