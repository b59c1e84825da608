#pragma once
// Window messages of the hall's own forms and downloaders (WM_USER + n) that
// the session core does not post. Kept in their own namespace so they never
// clash with the core's list.
#include <cstdint>

namespace zanvo::ui {

enum : uint32_t {
  UM_AVATAR_LOADED = 1031,          // wParam 1 player, 2 friend; lParam account id
  UM_DOWNLOAD_PROGRESS = 1033,      // wParam percent
  UM_FRIENDS_CHANGED = 1039,
  UM_FRIEND_MESSAGE = 1040,         // lParam sender
  UM_FRIEND_MESSAGES_READ = 1041,
  UM_FRIEND_REQUEST = 1042,
  UM_ONLINE_COUNTS = 1048,
  UM_VERSION_FILE = 1052,           // lParam 0 done, 1 failed
  UM_DOWNLOAD_FAILED = 1057,        // wParam DOWNLOAD_FAILED_*; lParam the HTTP status
};

// Why a package download failed (wParam of UM_DOWNLOAD_FAILED).
enum : uint32_t {
  DOWNLOAD_FAILED_REQUEST = 0,     // no answer, or an error status
  DOWNLOAD_FAILED_INCOMPLETE = 1,  // fewer bytes than the catalogue states
  DOWNLOAD_FAILED_UNSIGNED = 2,    // no valid vendor signature: the file is deleted
};

}  // namespace zanvo::ui
