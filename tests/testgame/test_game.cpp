// zanvo_testgame: a small game program for the hall's tests. It follows the
// game side of the hall contract (docs/game-protocol.md): reads the hall's
// mailbox, creates its own, maps its window off-screen without drawing and
// announces it with UM_GAME_WINDOW, draws only once embedded, answers
// GAME_CLOSE with UM_GAME_RELAUNCH and ends, and ends when the hall's window
// is gone. Tests drive it with records:
//   4590 command (text after the header):
//     "post <message> <wParam> <lParam>"  post a window message to the hall
//     "write <id> <text>"                  write a record to the hall
//     "title <text>"                       change the window title
//     "quit"                               post UM_GAME_RELAUNCH and end
//     "exit"                               end without a word
//   4591 echo: answered with 4592 and the same body.
// Everything it sees is logged, one line each, to testgame.log in its
// working directory. Environment: ZANVO_TESTGAME_SIZE ("640x480"),
// ZANVO_TESTGAME_ANNOUNCE_DELAY_MS (wait before announcing).
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "zanvo/core/records.h"
#include "zanvo/core/shared_mailbox.h"
#include "zanvo/platform/window_messages.h"

namespace {

constexpr uint32_t kTestCommand = 4590;
constexpr uint32_t kTestEcho = 4591;
constexpr uint32_t kTestEchoReply = 4592;
constexpr uint32_t kGameWindow = 1124, kRelaunch = 1130, kAttention = 1132, kQuitRequest = 1133;

// The body colour and the marker on the window's top-left pixel, so a
// screenshot shows exactly where the client area starts.
constexpr uint32_t kBodyColour = 0xC83232;
constexpr uint32_t kMarkerColour = 0x00FF00;

FILE* g_log = nullptr;

void Log(const char* fmt, ...) {
  if (!g_log) return;
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(g_log, fmt, ap);
  va_end(ap);
  std::fputc('\n', g_log);
  std::fflush(g_log);
}

uint32_t ParseU32(const char* s, uint32_t fallback) {
  if (!s || !*s) return fallback;
  char* end = nullptr;
  unsigned long v = std::strtoul(s, &end, 10);
  return end && *end == '\0' ? static_cast<uint32_t>(v) : fallback;
}

xcb_atom_t Intern(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* r =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(r);
  return a;
}

struct Game {
  xcb_connection_t* conn = nullptr;
  xcb_screen_t* screen = nullptr;
  xcb_window_t window = 0;
  xcb_window_t hall = 0;
  xcb_gcontext_t gc = 0;
  xcb_atom_t messageAtom = 0, netWmName = 0, utf8 = 0, netWmPid = 0;
  uint16_t width = 640, height = 480;
  bool embedded = false;
  bool running = true;
  zanvo::CSMsgShare in, out;

  void setTitle(const std::string& t) {
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(t.size()), t.data());
    if (netWmName && utf8)
      xcb_change_property(conn, XCB_PROP_MODE_REPLACE, window, netWmName, utf8, 8, static_cast<uint32_t>(t.size()),
                          t.data());
    xcb_flush(conn);
  }

  void paint() {
    if (!embedded) return;  // nothing reaches the screen before the hall shows us
    uint32_t body = kBodyColour;
    xcb_change_gc(conn, gc, XCB_GC_FOREGROUND, &body);
    xcb_rectangle_t all{0, 0, width, height};
    xcb_poly_fill_rectangle(conn, window, gc, 1, &all);
    uint32_t marker = kMarkerColour;
    xcb_change_gc(conn, gc, XCB_GC_FOREGROUND, &marker);
    xcb_rectangle_t corner{0, 0, 1, 1};
    xcb_poly_fill_rectangle(conn, window, gc, 1, &corner);
    xcb_flush(conn);
  }

  // The platform's sender confirms with a round trip: a message posted just
  // before the program ends must not be lost with it.
  void post(uint32_t message, uint32_t wParam, uint32_t lParam, uint64_t tag = 0) {
    zanvo::PostWindowMessage(hall, message, wParam, lParam, tag);
    Log("posted %u %u %u", message, wParam, lParam);
  }

  void writeRecord(uint32_t id, const std::string& text) {
    std::vector<uint8_t> rec(sizeof(zanvo::NetHeader) + text.size() + 1, 0);
    auto* h = reinterpret_cast<zanvo::NetHeader*>(rec.data());
    h->id = id;
    h->size = static_cast<uint32_t>(rec.size());
    std::memcpy(rec.data() + sizeof(zanvo::NetHeader), text.data(), text.size());
    out.post(rec.data());
    Log("wrote %u %s", id, text.c_str());
  }

  void command(const std::string& text) {
    Log("command %s", text.c_str());
    if (text.rfind("post ", 0) == 0) {
      unsigned m = 0, w = 0, l = 0;
      if (std::sscanf(text.c_str() + 5, "%u %u %u", &m, &w, &l) >= 1) post(m, w, l);
    } else if (text.rfind("write ", 0) == 0) {
      unsigned id = 0;
      int used = 0;
      if (std::sscanf(text.c_str() + 6, "%u %n", &id, &used) >= 1) writeRecord(id, text.substr(6 + used));
    } else if (text.rfind("title", 0) == 0) {
      setTitle(text.size() > 6 ? text.substr(6) : std::string());
    } else if (text == "quit") {
      quit();
    } else if (text == "exit") {
      running = false;
    }
  }

  void quit() {
    out.flush();
    post(kRelaunch, 0, 0);
    running = false;
  }

  void record(const std::vector<uint8_t>& rec) {
    const auto* h = reinterpret_cast<const zanvo::NetHeader*>(rec.data());
    std::string body(reinterpret_cast<const char*>(rec.data()) + sizeof(zanvo::NetHeader),
                     rec.size() - sizeof(zanvo::NetHeader));
    body = body.c_str();  // up to the first NUL
    Log("record %u %u", h->id, h->size);
    switch (h->id) {
      case zanvo::GAME_CLOSE:
        Log("close");
        quit();
        break;
      case kTestCommand:
        command(body);
        break;
      case kTestEcho:
        writeRecord(kTestEchoReply, body);
        break;
      default:
        break;
    }
  }

  void event(xcb_generic_event_t* ev) {
    switch (ev->response_type & 0x7f) {
      case XCB_EXPOSE:
        paint();
        break;
      case XCB_REPARENT_NOTIFY: {
        auto* r = reinterpret_cast<xcb_reparent_notify_event_t*>(ev);
        if (r->window != window) break;
        embedded = r->parent != screen->root;
        Log(embedded ? "embedded" : "released");
        paint();
        break;
      }
      case XCB_CONFIGURE_NOTIFY: {
        auto* c = reinterpret_cast<xcb_configure_notify_event_t*>(ev);
        if (c->window != window) break;
        if (c->width != width || c->height != height) {
          width = c->width;
          height = c->height;
          Log("size %ux%u", width, height);
          paint();
        }
        break;
      }
      case XCB_DESTROY_NOTIFY: {
        auto* d = reinterpret_cast<xcb_destroy_notify_event_t*>(ev);
        if (d->window == hall) {
          Log("hall gone");
          running = false;
        }
        break;
      }
      case XCB_CLIENT_MESSAGE: {
        auto* cm = reinterpret_cast<xcb_client_message_event_t*>(ev);
        if (cm->type != messageAtom || cm->format != 32) break;
        uint32_t m = cm->data.data32[0];
        Log(m == kAttention ? "attention" : "message %u", m);
        break;
      }
      case XCB_KEY_PRESS: {
        auto* k = reinterpret_cast<xcb_key_press_event_t*>(ev);
        if (k->detail == 9) post(kQuitRequest, 0, 0);  // Escape on the usual keymap
        break;
      }
      default:
        break;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s <msgin name> <msgout name> <hall window id> [announcement number]\n", argv[0]);
    return 2;
  }
  g_log = std::fopen("testgame.log", "a");
  Game g;
  g.hall = ParseU32(argv[3], 0);
  Log("start %s %s %u", argv[1], argv[2], g.hall);
  if (const char* size = std::getenv("ZANVO_TESTGAME_SIZE")) {
    unsigned w = 0, h = 0;
    if (std::sscanf(size, "%ux%u", &w, &h) == 2 && w > 0 && h > 0 && w < 4096 && h < 4096) {
      g.width = static_cast<uint16_t>(w);
      g.height = static_cast<uint16_t>(h);
    }
  }

  if (!g.in.openReader(zanvo::FILE_MAP_READ | zanvo::FILE_MAP_WRITE, argv[1])) Log("no msgin %s", argv[1]);
  if (!g.out.createWriter(argv[2], 0)) {
    Log("cannot create msgout %s", argv[2]);
    return 1;
  }

  int screenNumber = 0;
  g.conn = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(g.conn)) {
    Log("no display");
    return 1;
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(g.conn));
  for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&it);
  g.screen = it.data;
  g.messageAtom = Intern(g.conn, zanvo::kWindowMessageAtom);
  g.netWmName = Intern(g.conn, "_NET_WM_NAME");
  g.utf8 = Intern(g.conn, "UTF8_STRING");
  g.netWmPid = Intern(g.conn, "_NET_WM_PID");

  // The game ends with its hall: watch the hall window's destruction.
  uint32_t hallMask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_void_cookie_t watch = xcb_change_window_attributes_checked(g.conn, g.hall, XCB_CW_EVENT_MASK, &hallMask);
  if (xcb_generic_error_t* err = xcb_request_check(g.conn, watch)) {
    std::free(err);
    Log("hall window %u does not exist", g.hall);
    return 1;
  }

  // No background: the server draws nothing for us until we paint. Override
  // redirect and an off-screen position keep a window manager from showing
  // a frame or a flash before the hall takes the window.
  g.window = xcb_generate_id(g.conn);
  uint32_t values[3] = {XCB_BACK_PIXMAP_NONE, 1,
                        XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_KEY_PRESS};
  xcb_create_window(g.conn, XCB_COPY_FROM_PARENT, g.window, g.screen->root, -30000, -30000, g.width, g.height, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, g.screen->root_visual,
                    XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
  g.gc = xcb_generate_id(g.conn);
  xcb_create_gc(g.conn, g.gc, g.window, 0, nullptr);
  g.setTitle("Zanvo Test Game");
  uint32_t pid = static_cast<uint32_t>(::getpid());
  if (g.netWmPid) xcb_change_property(g.conn, XCB_PROP_MODE_REPLACE, g.window, g.netWmPid, XCB_ATOM_CARDINAL, 32, 1, &pid);
  // A window its own process never mapped does not paint once re-parented.
  xcb_map_window(g.conn, g.window);
  xcb_flush(g.conn);

  uint32_t delay = ParseU32(std::getenv("ZANVO_TESTGAME_ANNOUNCE_DELAY_MS"), 0);
  if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
  // The launch's one-time number comes back with the announcement.
  uint64_t announcement = argc > 4 ? std::strtoull(argv[4], nullptr, 16) : 0;
  g.post(kGameWindow, 1, g.window, announcement);
  Log("announced %u", g.window);

  pollfd pfd{xcb_get_file_descriptor(g.conn), POLLIN, 0};
  std::vector<uint8_t> rec;
  while (g.running) {
    ::poll(&pfd, 1, 5);
    while (xcb_generic_event_t* ev = xcb_poll_for_event(g.conn)) {
      g.event(ev);
      std::free(ev);
    }
    if (xcb_connection_has_error(g.conn)) {
      Log("display lost");
      break;
    }
    if (g.in.hasView() && g.in.take(rec)) g.record(rec);
    g.out.flush();
  }
  // Give a last queued record the chance to reach the hall.
  for (int i = 0; i < 100 && g.out.pendingCount() > 0; ++i) {
    g.out.flush();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  Log("end");
  xcb_disconnect(g.conn);
  if (g_log) std::fclose(g_log);
  return 0;
}
