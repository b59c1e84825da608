#pragma once
// Starting a program of the installation (the new hall, a game's installer)
// in a folder of its own choosing, detached from the caller's session.
#include <sys/types.h>

#include <filesystem>
#include <string>

namespace zanvo {

// Starts `program` with no arguments in `folder`, in a session of its own
// (so it outlives the caller and can be stopped as a group), with the
// caller's environment and only the standard three descriptors. Returns the
// process id, or -1 with the reason in `error`. The caller reaps it.
pid_t LaunchProgram(const std::filesystem::path& program, const std::filesystem::path& folder,
                    std::string* error = nullptr);

}  // namespace zanvo
