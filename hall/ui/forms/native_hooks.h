#pragma once
// Process-level hooks of the main window: the X11 ClientMessage filter that
// turns a game process's posts into window messages, and the single-instance
// lock.
#include <QAbstractNativeEventFilter>
#include <functional>
#include <string>

#include "zanvo/platform/window_messages.h"

namespace zanvo::ui {

// Watches the X connection of the application for ClientMessages of type
// ZANVO_WINDOW_MESSAGE sent to `window` and hands them to `handler` as a
// WindowMessage with that handle. Does nothing on other platforms.
class X11MessageFilter : public QAbstractNativeEventFilter {
 public:
  using Handler = std::function<void(const WindowMessage&)>;
  explicit X11MessageFilter(Handler handler);
  ~X11MessageFilter() override;
  void setWindow(WindowHandle window) { window_ = window; }
  bool active() const { return atom_ != 0; }
  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  Handler handler_;
  WindowHandle window_ = 0;
  uint32_t atom_ = 0;
};

// "zanvo1": the first process holds an exclusive lock on a file in the
// user's runtime folder for its whole life. False when another process
// holds it.
class SingleInstance {
 public:
  explicit SingleInstance(const std::string& name);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;
  bool acquired() const { return fd_ >= 0; }
  static std::string lockPath(const std::string& name);

 private:
  int fd_ = -1;
};

}  // namespace zanvo::ui
