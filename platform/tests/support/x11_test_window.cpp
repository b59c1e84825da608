/*
 * Gives a test its own xcb connection and a 10x10 window on $DISPLAY, and reads back the client
 * messages sent to that window whose type is the window message atom. The constructor connects,
 * creates the window and interns the atom. next() polls that connection until a matching message
 * arrives or the deadline passes. viewable() and hiddenOffScreen() query any window on the same
 * server. Without a display, conn_ stays null, every query gives its empty answer, and the
 * destructor does nothing.
 */
#include "x11_test_window.h"

#include <cstdlib>
#include <cstring>
#include <thread>

namespace zanvo::test {

using namespace std::chrono_literals;

X11TestWindow::X11TestWindow() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return;
  // Ten tries 100 ms apart, about one second in all; if every try fails, conn_ is left null and
  // available() is false.
  for (int attempt = 0; attempt < 10; ++attempt) {
    conn_ = xcb_connect(display, nullptr);
    if (!xcb_connection_has_error(conn_)) break;
    // xcb_connect hands back a connection object even on error, and it still has to be freed.
    xcb_disconnect(conn_);
    conn_ = nullptr;
    std::this_thread::sleep_for(100ms);
  }
  if (!conn_) return;
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
  window_ = xcb_generate_id(conn_);
  xcb_create_window(conn_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 10, 10, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
  // Only-if-exists is 0, so the atom is created when no client has made it yet; if the reply
  // fails, atom_ stays 0.
  auto ck = xcb_intern_atom(conn_, 0, static_cast<uint16_t>(std::strlen(kWindowMessageAtom)), kWindowMessageAtom);
  if (auto* r = xcb_intern_atom_reply(conn_, ck, nullptr)) {
    atom_ = r->atom;
    std::free(r);
  }
  // The flush makes the window exist on the server before its id is given to another client.
  xcb_flush(conn_);
}

X11TestWindow::~X11TestWindow() {
  if (!conn_) return;
  destroy();
  xcb_disconnect(conn_);
}

void X11TestWindow::destroy() {
  // Zeroing window_ afterwards makes a second call, and the destructor's call, do nothing.
  if (!conn_ || window_ == 0) return;
  xcb_destroy_window(conn_, window_);
  xcb_flush(conn_);
  window_ = 0;
}

std::optional<WindowMessage> X11TestWindow::next(std::chrono::milliseconds deadline) {
  auto end = std::chrono::steady_clock::now() + deadline;
  while (conn_ && std::chrono::steady_clock::now() < end) {
    while (xcb_generic_event_t* e = xcb_poll_for_event(conn_)) {
      std::optional<WindowMessage> m;
      // The 0x7f mask drops the flag bit carried by events another client sent with SendEvent, so
      // posted messages match too.
      if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
        auto* cm = reinterpret_cast<xcb_client_message_event_t*>(e);
        if (cm->type == atom_)
          m = WindowMessage{cm->window, cm->data.data32[0], cm->data.data32[1], cm->data.data32[2],
                            cm->data.data32[3] | (static_cast<uint64_t>(cm->data.data32[4]) << 32)};
      }
      // Every event is freed, and events that do not match are dropped.
      std::free(e);
      if (m) return m;
    }
    std::this_thread::sleep_for(2ms);
  }
  return std::nullopt;
}

bool X11TestWindow::viewable(uint32_t window) {
  if (!conn_) return false;
  // A null reply, such as for a window that no longer exists, counts as not viewable.
  auto* a = xcb_get_window_attributes_reply(conn_, xcb_get_window_attributes(conn_, window), nullptr);
  bool v = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
  std::free(a);
  return v;
}

bool X11TestWindow::hiddenOffScreen(uint32_t window) {
  if (!conn_) return false;
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
  auto* a = xcb_get_window_attributes_reply(conn_, xcb_get_window_attributes(conn_, window), nullptr);
  bool bypass = a && a->override_redirect;
  std::free(a);
  auto* g = xcb_get_geometry_reply(conn_, xcb_get_geometry(conn_, window), nullptr);
  auto* t = xcb_translate_coordinates_reply(conn_, xcb_translate_coordinates(conn_, window, screen->root, 0, 0), nullptr);
  // A window counts as outside when its edges end at or before 0 or start at or past the screen
  // size: at x -100 with width 100, -100 + 100 = 0 is outside.
  bool outside = g && t &&
                 (t->dst_x + g->width <= 0 || t->dst_y + g->height <= 0 || t->dst_x >= screen->width_in_pixels ||
                  t->dst_y >= screen->height_in_pixels);
  std::free(g);
  std::free(t);
  // A managed window off screen is not reported; only one that is also override-redirect is.
  return bypass && outside;
}

}  // namespace zanvo::test
