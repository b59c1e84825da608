/*
 * Passes X11 ClientMessages of the window-message atom, sent to the window given by setWindow, to
 * a handler as WindowMessage values, and holds a per-user lock file that only one process can lock
 * at a time. The filter looks its atom up once when built and installs itself only if that
 * succeeds; until setWindow gives a nonzero window it passes every event on. The lock is taken in
 * the constructor and dropped when the object goes.
 */
#include "native_hooks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdlib>
#include <cstring>

namespace zanvo::ui {

X11MessageFilter::X11MessageFilter(Handler handler) : handler_(std::move(handler)) {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->connection()) return;
  xcb_connection_t* c = x11->connection();
  xcb_intern_atom_cookie_t ck =
      xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(kWindowMessageAtom)), kWindowMessageAtom);
  if (xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, ck, nullptr)) {
    atom_ = r->atom;
    std::free(r);
  }
  if (atom_) QCoreApplication::instance()->installNativeEventFilter(this);
}

X11MessageFilter::~X11MessageFilter() {
  if (atom_ && QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool X11MessageFilter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t" || !message || !window_) return false;
  auto* ev = static_cast<xcb_generic_event_t*>(message);
  // The mask drops the X bit that marks a sent event, so messages posted by another process still
  // match.
  if ((ev->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
  auto* cm = reinterpret_cast<xcb_client_message_event_t*>(ev);
  if (cm->type != atom_ || cm->window != window_ || cm->format != 32) return false;
  if (handler_)
    handler_({window_, cm->data.data32[0], cm->data.data32[1], cm->data.data32[2],
              cm->data.data32[3] | (static_cast<uint64_t>(cm->data.data32[4]) << 32)});
  return true;
}

std::string SingleInstance::lockPath(const std::string& name) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime == '/' && ::access(runtime, W_OK) == 0) return std::string(runtime) + "/" + name + ".lock";
  return "/tmp/" + name + "-" + std::to_string(::getuid()) + ".lock";
}

SingleInstance::SingleInstance(const std::string& name) {
  int fd = ::open(lockPath(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return;
  }
  fd_ = fd;
}

SingleInstance::~SingleInstance() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace zanvo::ui
