#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "needs_display.h"
#include "zanvo/platform/x11.h"

using namespace zanvo;

namespace {

// Sets DISPLAY for one scope and puts the caller's value back after it.
class DisplayOverride {
 public:
  explicit DisplayOverride(const char* value) {
    if (const char* old = std::getenv("DISPLAY")) saved_ = old;
    if (value)
      setenv("DISPLAY", value, 1);
    else
      unsetenv("DISPLAY");
  }
  ~DisplayOverride() {
    if (saved_)
      setenv("DISPLAY", saved_->c_str(), 1);
    else
      unsetenv("DISPLAY");
  }

 private:
  std::optional<std::string> saved_;
};

// A busy X server now and then refuses a connection; the connection is made
// again on the next use, so the tests ask a few times.
x11::PrivateConnection::Locked AcquireSoon(x11::PrivateConnection& x) {
  for (int i = 0; i < 50; ++i) {
    if (auto l = x.acquire()) return l;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return x.acquire();
}

}  // namespace

TEST(X11PrivateConnection, NoDisplayGivesNoConnectionAndNoSetup) {
  for (const char* display : {static_cast<const char*>(nullptr), ""}) {
    DisplayOverride none(display);
    int setups = 0;
    x11::PrivateConnection x([&](xcb_connection_t*) { return ++setups > 0; });
    EXPECT_FALSE(x.acquire());
    EXPECT_EQ(setups, 0);
  }
}

TEST(X11PrivateConnection, OpensOnceSetsUpOnceAndInterns) {
  ZANVO_NEEDS_DISPLAY(test::XDisplayReachable()) << "display not reachable";
  int setups = 0;
  xcb_atom_t atom = XCB_ATOM_NONE;
  x11::PrivateConnection x([&](xcb_connection_t* c) {
    ++setups;
    atom = x11::InternAtom(c, "ZANVO_X11_TEST_ATOM");
    return atom != XCB_ATOM_NONE;
  });
  xcb_connection_t* first = nullptr;
  {
    auto l = AcquireSoon(x);
    ASSERT_TRUE(l);
    first = l.conn;
  }
  {
    auto l = x.acquire();
    ASSERT_TRUE(l);
    EXPECT_EQ(l.conn, first);  // kept while it works
    // The same name gives the same atom on any connection.
    EXPECT_EQ(x11::InternAtom(l.conn, "ZANVO_X11_TEST_ATOM"), atom);
  }
  EXPECT_EQ(setups, 1);
  EXPECT_NE(atom, static_cast<xcb_atom_t>(XCB_ATOM_NONE));
}

TEST(X11PrivateConnection, RefusedSetupIsTriedAgainOnTheNextUse) {
  ZANVO_NEEDS_DISPLAY(test::XDisplayReachable()) << "display not reachable";
  int setups = 0;
  x11::PrivateConnection x([&](xcb_connection_t*) { return ++setups >= 2; });
  // The first set-up refuses its connection, the next opened one is kept.
  for (int i = 0; i < 50 && setups < 2; ++i) {
    bool got = static_cast<bool>(x.acquire());
    EXPECT_EQ(got, setups >= 2);
    if (!got) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(setups, 2);
  EXPECT_TRUE(x.acquire());
  EXPECT_EQ(setups, 2);
}
