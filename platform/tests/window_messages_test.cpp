/*
 * Tests the in-process window queues and X11 delivery of window messages. The queue tests register
 * handles, post messages, possibly from another thread, and drain them in order. The X11 test
 * makes a window on a second connection and expects PostWindowMessage to deliver a format-32
 * client message of the shared atom type, with the message, wParam and lParam in the first three
 * words.
 */
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "needs_display.h"
#include "zanvo/platform/window_messages.h"

using namespace zanvo;

TEST(WindowQueue, DeliversInOrderAndWakes) {
  std::atomic<int> wakes{0};
  WindowHandle h = RegisterWindowQueue([&] { ++wakes; });
  // The test expects every queue handle to carry the top bit.
  EXPECT_TRUE(h & 0x80000000u);
  std::thread t([h] {
    for (uint32_t i = 0; i < 100; ++i) PostWindowMessage(h, WM_USER + 1, i, i * 2);
  });
  // Joining first means all 100 posts are done before the drain; one wake is expected per post.
  t.join();
  auto msgs = DrainWindowMessages(h);
  ASSERT_EQ(msgs.size(), 100u);
  for (uint32_t i = 0; i < 100; ++i) {
    EXPECT_EQ(msgs[i].wParam, i);
    EXPECT_EQ(msgs[i].lParam, i * 2);
  }
  EXPECT_EQ(wakes.load(), 100);
  // A drain empties the queue.
  EXPECT_TRUE(DrainWindowMessages(h).empty());
  UnregisterWindowQueue(h);
  // Late messages to a closed window are harmless.
  EXPECT_FALSE(PostWindowMessage(h, WM_USER, 0, 0));
  EXPECT_FALSE(IsWindowQueue(h));
}

TEST(WindowQueue, HandlesAreDistinct) {
  WindowHandle a = RegisterWindowQueue();
  WindowHandle b = RegisterWindowQueue();
  EXPECT_NE(a, b);
  PostWindowMessage(a, 1, 0, 0);
  // A message posted to a must not show up in b's queue.
  EXPECT_TRUE(DrainWindowMessages(b).empty());
  EXPECT_EQ(DrainWindowMessages(a).size(), 1u);
  UnregisterWindowQueue(a);
  UnregisterWindowQueue(b);
}

TEST(X11Message, ReachesAWindowOfAnotherConnection) {
  xcb_connection_t* c = test::ConnectDisplay();
  ZANVO_NEEDS_DISPLAY(c) << "display not reachable";
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  xcb_window_t w = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    screen->root_visual, 0, nullptr);
  // The same atom name X11TestWindow interns, so the type can be compared.
  auto ck = xcb_intern_atom(c, 0, std::strlen(kWindowMessageAtom), kWindowMessageAtom);
  auto* r = xcb_intern_atom_reply(c, ck, nullptr);
  ASSERT_NE(r, nullptr);
  xcb_atom_t atom = r->atom;
  std::free(r);
  // The flush makes the window exist on the server before PostWindowMessage, on its own
  // connection, targets it.
  xcb_flush(c);

  // A vanished window first: must not hurt the sender.
  EXPECT_TRUE(PostWindowMessage(0x1fffff0, WM_USER + 5, 1, 2));
  ASSERT_TRUE(PostWindowMessage(w, WM_USER + 100, 0xdeadbeef, 7));

  bool got = false;
  // Up to 200 rounds 10 ms apart, about two seconds.
  for (int i = 0; i < 200 && !got; ++i) {
    while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
      if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
        auto* cm = reinterpret_cast<xcb_client_message_event_t*>(e);
        EXPECT_EQ(cm->format, 32);
        EXPECT_EQ(cm->type, atom);
        EXPECT_EQ(cm->data.data32[0], WM_USER + 100);
        EXPECT_EQ(cm->data.data32[1], 0xdeadbeefu);
        EXPECT_EQ(cm->data.data32[2], 7u);
        // The fourth word is expected to be 0 here.
        EXPECT_EQ(cm->data.data32[3], 0u);
        got = true;
      }
      // Every polled event is freed, matched or not.
      std::free(e);
    }
    if (!got) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(got);
  xcb_destroy_window(c, w);
  xcb_disconnect(c);
}
