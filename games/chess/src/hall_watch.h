#pragma once
// The X11 side of living inside the hall: noticing that the hall window has
// gone, and receiving the hall's window messages posted to the game window.
#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <functional>

struct xcb_connection_t;

namespace zanvo::chessfe {

// Watches a window of another program over an X connection of its own (Qt's
// connection is not shared with plain xcb calls): the X server tells it when
// the window is destroyed, so nobody has to ask on a timer.
class HallWindowWatch {
 public:
  explicit HallWindowWatch(uint32_t window);
  ~HallWindowWatch();
  HallWindowWatch(const HallWindowWatch&) = delete;
  HallWindowWatch& operator=(const HallWindowWatch&) = delete;

  // False once the window is gone or the display connection is lost. Without
  // a display (or for window 0) there is nothing to watch: always true.
  bool windowExists();
  // The connection's descriptor, readable when an event for the window came;
  // -1 when nothing is watched.
  int fd() const;
  // Reads the events that came: true once the window was destroyed (or
  // never existed) or the connection is lost.
  bool gone();
  uint32_t window() const { return window_; }
  // The atom of the window messages, 0 without a display.
  uint32_t messageAtom() const { return atom_; }

 private:
  xcb_connection_t* conn_ = nullptr;
  uint32_t window_ = 0;
  uint32_t atom_ = 0;
  bool gone_ = false;
};

// Picks the window messages (ClientMessage of the agreed atom) addressed to
// the game window out of Qt's X11 event stream.
class WindowMessageFilter : public QAbstractNativeEventFilter {
 public:
  using Handler = std::function<void(uint32_t message, uint32_t wParam, uint32_t lParam)>;
  WindowMessageFilter(uint32_t atom, uint32_t window, Handler handler)
      : atom_(atom), window_(window), handler_(std::move(handler)) {}

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  uint32_t atom_;
  uint32_t window_;
  Handler handler_;
};

}  // namespace zanvo::chessfe
