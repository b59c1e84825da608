#pragma once
// A private X connection for the hall's own small X requests (posting window
// messages, reading a window's title or owner), independent of any toolkit's
// connection and of its event loop. Internal to the hall's libraries.
#include <xcb/xcb.h>

#include <functional>
#include <mutex>

namespace zanvo::x11 {

// Interns `name` on `conn`; XCB_ATOM_NONE when the server gives no answer.
xcb_atom_t InternAtom(xcb_connection_t* conn, const char* name);

class PrivateConnection {
 public:
  // `setup` runs (under the lock) on every freshly opened connection, e.g. to
  // intern the atoms its user needs; false drops that connection.
  explicit PrivateConnection(std::function<bool(xcb_connection_t*)> setup = {});
  ~PrivateConnection();
  PrivateConnection(const PrivateConnection&) = delete;
  PrivateConnection& operator=(const PrivateConnection&) = delete;

  // Holds the connection's lock for its life. conn is null when $DISPLAY is
  // unset or unreachable, or when the set-up refused the connection.
  struct Locked {
    std::unique_lock<std::mutex> guard;
    xcb_connection_t* conn = nullptr;
    explicit operator bool() const { return conn != nullptr; }
  };
  // Locks, then opens the connection on first use and again after it broke.
  Locked acquire();

 private:
  std::function<bool(xcb_connection_t*)> setup_;
  std::mutex lock_;
  xcb_connection_t* conn_ = nullptr;
};

}  // namespace zanvo::x11
