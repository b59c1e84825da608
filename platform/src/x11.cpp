/*
 * Interns atoms and hands out one lazily opened xcb connection under a mutex, dropping it when xcb
 * reports an error and reconnecting at the next acquire.
 */
#include "zanvo/platform/x11.h"

#include <cstdlib>
#include <cstring>

namespace zanvo::x11 {

xcb_atom_t InternAtom(xcb_connection_t* conn, const char* name) {
  // only_if_exists is 0, so the server creates the atom if no client has yet.
  xcb_intern_atom_cookie_t cookie = xcb_intern_atom(conn, 0, static_cast<uint16_t>(std::strlen(name)), name);
  xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(conn, cookie, nullptr);
  xcb_atom_t atom = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(r);
  return atom;
}

PrivateConnection::PrivateConnection(std::function<bool(xcb_connection_t*)> setup) : setup_(std::move(setup)) {}

PrivateConnection::~PrivateConnection() {
  if (conn_) xcb_disconnect(conn_);
}

PrivateConnection::Locked PrivateConnection::acquire() {
  Locked l{std::unique_lock<std::mutex>(lock_), nullptr};
  if (conn_ && xcb_connection_has_error(conn_)) {
    xcb_disconnect(conn_);
    conn_ = nullptr;
  }
  if (!conn_) {
    const char* display = std::getenv("DISPLAY");
    // The returned Locked still holds the mutex with a null connection; callers test it before
    // use.
    if (!display || !*display) return l;
    xcb_connection_t* c = xcb_connect(display, nullptr);
    if (!c || xcb_connection_has_error(c) || (setup_ && !setup_(c))) {
      if (c) xcb_disconnect(c);
      return l;
    }
    conn_ = c;
  }
  l.conn = conn_;
  return l;
}

}  // namespace zanvo::x11
