#pragma once
// Waits until the window messages this thread posted so far have been dispatched.
#include <QTest>

#include "hall_common.h"
#include "zanvo/platform/window_messages.h"

namespace zanvo::testing {

// Posts a marker through a pump of its own and waits for it (bounded): the
// pumps drain in posting order on the Qt thread, so everything posted before
// the marker has been dispatched once it arrives.
inline bool PostedMessagesDelivered(int timeoutMs = 10000) {
  bool seen = false;
  ui::WindowMessagePump marker([&](const WindowMessage&) { seen = true; });
  PostWindowMessage(marker.handle(), WM_USER, 0, 0);
  for (int waited = 0; waited < timeoutMs && !seen; waited += 10) QTest::qWait(10);
  return seen;
}

}  // namespace zanvo::testing
