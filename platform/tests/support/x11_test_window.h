#pragma once
// A window of its own on the test display that collects the window messages
// sent to it: the stand-in for a hall window in tests of game programs.
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <optional>

#include "zanvo/platform/window_messages.h"

namespace zanvo::test {

class X11TestWindow {
 public:
  // Connects to $DISPLAY (a few tries: the server may turn a connection away
  // for a moment right after another client left) and creates the window.
  X11TestWindow();
  ~X11TestWindow();
  X11TestWindow(const X11TestWindow&) = delete;
  X11TestWindow& operator=(const X11TestWindow&) = delete;

  bool available() const { return conn_ != nullptr; }
  uint32_t id() const { return window_; }
  // Destroys the window early (a hall that goes away).
  void destroy();
  // The next window message, or none within the deadline.
  std::optional<WindowMessage> next(std::chrono::milliseconds deadline = std::chrono::seconds(20));
  // Whether a window of any client is mapped and viewable.
  bool viewable(uint32_t window);
  // Whether a top-level window of any client lies wholly outside the screen
  // and keeps the window manager out (override-redirect): a window the user
  // cannot see or reach.
  bool hiddenOffScreen(uint32_t window);

 private:
  xcb_connection_t* conn_ = nullptr;
  xcb_window_t window_ = 0;
  xcb_atom_t atom_ = 0;
};

}  // namespace zanvo::test
