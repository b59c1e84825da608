#include "zanvo/platform/window_messages.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "zanvo/platform/x11.h"

namespace zanvo {

namespace {

constexpr uint32_t kLocalBit = 0x80000000u;

struct LocalQueue {
  std::function<void()> wake;
  std::vector<WindowMessage> pending;
};

std::mutex g_localLock;
std::unordered_map<WindowHandle, LocalQueue> g_local;
uint32_t g_nextLocal = 1;

// One private X connection for sending; independent of any toolkit's own.
struct XSender {
  xcb_atom_t atom = XCB_ATOM_NONE;  // of the current connection, under its lock
  x11::PrivateConnection x{[this](xcb_connection_t* c) {
    atom = x11::InternAtom(c, kWindowMessageAtom);
    return atom != XCB_ATOM_NONE;
  }};

  bool send(uint32_t window, uint32_t message, uint32_t wParam, uint32_t lParam, uint64_t tag) {
    x11::PrivateConnection::Locked l = x.acquire();
    if (!l) return false;
    xcb_client_message_event_t ev;
    std::memset(&ev, 0, sizeof ev);
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = window;
    ev.type = atom;
    ev.data.data32[0] = message;
    ev.data.data32[1] = wParam;
    ev.data.data32[2] = lParam;
    ev.data.data32[3] = static_cast<uint32_t>(tag);
    ev.data.data32[4] = static_cast<uint32_t>(tag >> 32);
    // Unchecked: a window that vanished yields a BadWindow error event, which
    // is drained below instead of ending the process.
    xcb_send_event(l.conn, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev));
    // A round trip makes sure the server has the event before we return: a
    // message posted right before the process ends (a game's quit report)
    // would otherwise die in the output buffer with the process.
    std::free(xcb_get_input_focus_reply(l.conn, xcb_get_input_focus(l.conn), nullptr));
    while (xcb_generic_event_t* e = xcb_poll_for_event(l.conn)) std::free(e);
    return !xcb_connection_has_error(l.conn);
  }
};

XSender& sender() {
  static XSender s;
  return s;
}

}  // namespace

WindowHandle RegisterWindowQueue(std::function<void()> wake) {
  std::lock_guard<std::mutex> g(g_localLock);
  WindowHandle h;
  do {
    h = kLocalBit | (g_nextLocal++ & 0x7fffffffu);
  } while (g_local.count(h) || h == kLocalBit);
  g_local[h].wake = std::move(wake);
  return h;
}

void UnregisterWindowQueue(WindowHandle handle) {
  std::lock_guard<std::mutex> g(g_localLock);
  g_local.erase(handle);
}

bool IsWindowQueue(WindowHandle handle) {
  std::lock_guard<std::mutex> g(g_localLock);
  return g_local.count(handle) != 0;
}

std::vector<WindowMessage> DrainWindowMessages(WindowHandle handle) {
  std::lock_guard<std::mutex> g(g_localLock);
  auto it = g_local.find(handle);
  if (it == g_local.end()) return {};
  std::vector<WindowMessage> out;
  out.swap(it->second.pending);
  return out;
}

bool PostWindowMessage(WindowHandle handle, uint32_t message, uint32_t wParam, uint32_t lParam, uint64_t tag) {
  if (handle & kLocalBit) {
    std::function<void()> wake;
    {
      std::lock_guard<std::mutex> g(g_localLock);
      auto it = g_local.find(handle);
      if (it == g_local.end()) return false;  // a closed window: harmless
      it->second.pending.push_back({handle, message, wParam, lParam, tag});
      wake = it->second.wake;
    }
    if (wake) wake();
    return true;
  }
  if (handle == 0) return false;
  return sender().send(handle, message, wParam, lParam, tag);
}

}  // namespace zanvo
