/*
 * Runs the X11 side of the hall link. HallWindowWatch opens its own xcb connection, interns the
 * message atom and subscribes to structure events on the hall window. fd() lets a caller wait for
 * those events, gone() drains them, and windowExists() asks the server directly.
 * WindowMessageFilter passes ClientMessages of that atom for its window to a handler.
 */
#include "hall_watch.h"

#include <QByteArray>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

#include "zanvo/platform/window_messages.h"

namespace zanvo::chessfe {

HallWindowWatch::HallWindowWatch(uint32_t window) : window_(window) {
  const char* display = std::getenv("DISPLAY");
  // Without a display, conn_ stays null: fd() gives -1, gone() false, windowExists() true.
  if (!display || !*display) return;
  conn_ = xcb_connect(display, nullptr);
  // xcb_connect returns an object even on failure, which still has to be disconnected.
  if (xcb_connection_has_error(conn_)) {
    xcb_disconnect(conn_);
    conn_ = nullptr;
    return;
  }
  auto cookie = xcb_intern_atom(conn_, 0, static_cast<uint16_t>(std::strlen(kWindowMessageAtom)),
                                kWindowMessageAtom);
  // If interning fails, atom_ stays 0 and the filter matches nothing.
  if (auto* reply = xcb_intern_atom_reply(conn_, cookie, nullptr)) {
    atom_ = reply->atom;
    std::free(reply);
  }
  // The window's destruction comes as a DestroyNotify; a window that is
  // gone already answers the selection with an error event.
  if (window_ != 0) {
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(conn_, window_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(conn_);
  }
}

int HallWindowWatch::fd() const { return conn_ && window_ != 0 ? xcb_get_file_descriptor(conn_) : -1; }

bool HallWindowWatch::gone() {
  if (!conn_ || window_ == 0) return false;
  if (gone_) return true;
  while (xcb_generic_event_t* event = xcb_poll_for_event(conn_)) {
    // The top bit only marks events delivered by SendEvent; type 0 is an error.
    const uint8_t type = event->response_type & 0x7f;
    if (type == XCB_DESTROY_NOTIFY && reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window == window_)
      gone_ = true;
    // BadWindow answering the earlier event-mask change means the window had already gone.
    if (type == 0 && reinterpret_cast<xcb_generic_error_t*>(event)->error_code == XCB_WINDOW) gone_ = true;
    std::free(event);
  }
  // gone_ latches, so later calls return true without reading again.
  if (xcb_connection_has_error(conn_)) gone_ = true;
  return gone_;
}

HallWindowWatch::~HallWindowWatch() {
  if (conn_) xcb_disconnect(conn_);
}

bool HallWindowWatch::windowExists() {
  if (!conn_ || window_ == 0) return true;
  if (xcb_connection_has_error(conn_)) return false;
  xcb_generic_error_t* error = nullptr;
  auto cookie = xcb_get_geometry(conn_, window_);
  // This is a blocking round trip; reply and error are both malloc'd, and freeing a null pointer
  // is harmless.
  auto* reply = xcb_get_geometry_reply(conn_, cookie, &error);
  bool exists = reply != nullptr;
  std::free(reply);
  std::free(error);
  if (!exists && xcb_connection_has_error(conn_)) return false;
  return exists;
}

bool WindowMessageFilter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (atom_ == 0 || eventType != QByteArrayLiteral("xcb_generic_event_t") || !message) return false;
  auto* event = static_cast<xcb_generic_event_t*>(message);
  if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
  auto* cm = reinterpret_cast<xcb_client_message_event_t*>(event);
  // Format 32 is required because the payload is read as data32.
  if (cm->type != atom_ || cm->format != 32 || cm->window != window_) return false;
  if (handler_) handler_(cm->data.data32[0], cm->data.data32[1], cm->data.data32[2]);
  // Returning true consumes the event, so Qt does not handle it further.
  return true;
}

}  // namespace zanvo::chessfe
