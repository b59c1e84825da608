/*
 * Routes messages to a replaceable hook kept under a mutex, falling back to "[caption] text" on
 * stderr.
 */
#include "zanvo/platform/message_box.h"

#include <cstdio>
#include <mutex>

namespace zanvo {

namespace {
std::mutex g_hookLock;
MessageBoxHook g_hook;
}  // namespace

void SetMessageBoxHook(MessageBoxHook hook) {
  std::lock_guard<std::mutex> g(g_hookLock);
  g_hook = std::move(hook);
}

void ShowMessageBox(const std::string& text, const std::string& caption) {
  // The hook is copied under the lock and called outside it, so a hook may itself replace the hook
  // without deadlock.
  MessageBoxHook hook;
  {
    std::lock_guard<std::mutex> g(g_hookLock);
    hook = g_hook;
  }
  if (hook) {
    hook(text, caption);
    return;
  }
  std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
}

}  // namespace zanvo
