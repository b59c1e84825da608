#pragma once
// Crash-safe replacement of a whole file.
#include <filesystem>
#include <string_view>

namespace zanvo {

// Replaces `file` with `data` so that a crash or power loss at any moment
// leaves either the old content or the new one, never a mix or an empty
// file: the data goes to a fresh temporary file beside it (created
// exclusively, mode 0600), which is synced, renamed over `file`, and the
// folder is synced. Creates missing folders. False on any failure; then
// `file` is untouched and no temporary file is left.
bool WriteFileAtomic(const std::filesystem::path& file, std::string_view data);

}  // namespace zanvo
