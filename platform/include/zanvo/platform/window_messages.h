#pragma once
// Window messages: numbered posts to a handle, queued in process and drained
// by the handle's owner, or sent to another process's X11 window.
#include <cstdint>
#include <functional>
#include <vector>

namespace zanvo {

// A window handle: either an in-process handle from RegisterWindowQueue
// (top bit set, so it can never equal an X11 window id, which has 29 bits)
// or an X11 window id of any process on the display.
using WindowHandle = uint32_t;

constexpr uint32_t WM_USER = 0x0400;

struct WindowMessage {
  WindowHandle handle;
  uint32_t message;
  uint32_t wParam;
  uint32_t lParam;
  uint64_t tag = 0;  // the announcement's one-time number (data32[3], data32[4])
};

// Registers an in-process handle whose messages are queued until its owner
// drains them on its own thread. `wake`, if given, is called (from the
// posting thread) after each post so the owner can schedule a drain.
WindowHandle RegisterWindowQueue(std::function<void()> wake = {});
void UnregisterWindowQueue(WindowHandle handle);
bool IsWindowQueue(WindowHandle handle);

// Takes every queued message of the handle, in posting order.
std::vector<WindowMessage> DrainWindowMessages(WindowHandle handle);

// Never blocks. In-process handles get the message queued; other handles are
// treated as X11 window ids and get a ClientMessage (format 32, type
// "ZANVO_WINDOW_MESSAGE", data32 = message, wParam, lParam, then the tag's
// low and high words). Returns false when the handle is unknown and no
// display is reachable. A vanished X11 window is harmless.
bool PostWindowMessage(WindowHandle handle, uint32_t message, uint32_t wParam, uint32_t lParam,
                       uint64_t tag = 0);

// The atom name every game and the hall agree on.
inline constexpr const char* kWindowMessageAtom = "ZANVO_WINDOW_MESSAGE";

}  // namespace zanvo
