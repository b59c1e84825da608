#pragma once
// The player's own installation folder of a packaged hall: where it is, and
// how it is filled and kept up to date from the packaged files.
//
// The package puts a complete installation folder, read-only, under the
// system prefix. Each player gets a copy of it in the XDG data folder, so that
// settings, downloaded games and avatars are the player's and need no root.
// A later package version refreshes the copied files the player's hall has
// not replaced since (a game updated from the server keeps its new program).
#include <filesystem>
#include <string>
#include <vector>

namespace zanvo::launcher {

// "$XDG_DATA_HOME/zanvo", else "$HOME/.local/share/zanvo". The XDG rules
// ignore a relative XDG_DATA_HOME. Empty when neither gives an absolute path.
std::filesystem::path UserDataFolder(const char* xdgDataHome, const char* home);

// The record of the files last copied from the package, kept in the user's
// folder: their package version and content hashes.
inline constexpr const char* kPackagedFilesRecord = ".packaged-files";

struct PrepareReport {
  int copied = 0;     // missing in the user's folder, put in place
  int refreshed = 0;  // unchanged since the last copy, replaced by the new version
  int kept = 0;       // changed by the player's hall since (or never ours): left alone
  std::vector<std::string> errors;
};

// Brings `user` up to date with the packaged folder `packaged` of package
// version `version`. Files missing in `user` are always copied. When the
// version differs from the recorded one, files whose content is still the
// recorded one are replaced; others are kept. `skip` names top-level entries
// that stay out of the copy (the hall and Update run from the package).
// Each file is written beside its place and renamed over it, so an
// interrupted run leaves no half-written file. Errors are collected, never
// thrown; what could be done is done.
PrepareReport PrepareUserFolder(const std::filesystem::path& packaged, const std::filesystem::path& user,
                                const std::string& version, const std::vector<std::string>& skip);

}  // namespace zanvo::launcher
