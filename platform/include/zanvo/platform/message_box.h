#pragma once
// The message-box hook: how plain-C++ code shows a message to the user.
#include <functional>
#include <string>

namespace zanvo {

// Shows a message to the user. The core and the libraries report through
// this; the UI replaces the hook with a real dialog. Default: stderr.
using MessageBoxHook = std::function<void(const std::string& text, const std::string& caption)>;
void SetMessageBoxHook(MessageBoxHook hook);  // empty hook restores the default
void ShowMessageBox(const std::string& text, const std::string& caption);

// Marks a message text as one the UI translates (context "Messages") when
// it shows it; the text itself stays English. The translation tool is told
// this name is QT_TRANSLATE_NOOP, so plain C++ needs no Qt header for it.
#define ZANVO_TRANSLATE_NOOP(context, text) text

}  // namespace zanvo
