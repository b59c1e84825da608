#pragma once
// The one check a test makes before it uses a display: skip without one, fail instead under ZANVO_REQUIRE_DISPLAY=1.
//
// scripts/test starts its own X server and sets ZANVO_REQUIRE_DISPLAY=1, so a
// display that went missing fails the run instead of hiding the tests that
// needed it behind skips. By hand, without a display, those tests skip.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace zanvo::test {

// Whether the run demands a display (ZANVO_REQUIRE_DISPLAY=1).
inline bool DisplayRequired() {
  const char* v = std::getenv("ZANVO_REQUIRE_DISPLAY");
  return v && std::strcmp(v, "1") == 0;
}

// A connection to $DISPLAY, or null without one. A busy X server now and then
// turns a connection away for a moment, so it is asked a few times.
inline xcb_connection_t* ConnectDisplay() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return nullptr;
  for (int attempt = 0; attempt < 25; ++attempt) {
    xcb_connection_t* c = xcb_connect(display, nullptr);
    if (!xcb_connection_has_error(c)) return c;
    xcb_disconnect(c);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return nullptr;
}

// Whether $DISPLAY names an X server that takes a connection.
inline bool XDisplayReachable() {
  xcb_connection_t* c = ConnectDisplay();
  if (c) xcb_disconnect(c);
  return c != nullptr;
}

}  // namespace zanvo::test

// In a test body or SetUp(): returns from it with a skip (or, when a display
// is required, a fatal failure) unless `available` holds. More text may be
// streamed after it, as after GTEST_SKIP().
#define ZANVO_NEEDS_DISPLAY(available)                                                                         \
  switch (0)                                                                                                   \
  case 0:                                                                                                      \
  default:                                                                                                     \
    if (available) {                                                                                           \
    } else                                                                                                     \
      return GTEST_MESSAGE_AT_(__FILE__, __LINE__,                                                             \
                               ::zanvo::test::DisplayRequired() ? "no display, and ZANVO_REQUIRE_DISPLAY=1 needs one" \
                                                                : "no display",                                \
                               ::zanvo::test::DisplayRequired() ? ::testing::TestPartResult::kFatalFailure     \
                                                                : ::testing::TestPartResult::kSkip)
