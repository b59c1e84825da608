#pragma once
// Installation paths: the system's backslash paths, relative to the
// installation folder, turned into real ones; safe folder names.
#include <filesystem>
#include <string>
#include <string_view>

namespace zanvo {

// The installation folder; the working directory unless set.
void SetInstallRoot(const std::filesystem::path& root);
std::filesystem::path InstallRoot();

// The installation folder a program of the installation uses: the folder
// named by ZANVO_INSTALL_DIR when set and not empty (the packaged launcher
// sets it), else the folder holding the running executable. Empty when
// neither can be found. Never the working directory: a hall started from
// another folder must not run "./Update" or a game found there.
std::filesystem::path ProgramInstallRoot();
// SetInstallRoot(ProgramInstallRoot()); each program calls it first thing.
// False (and the root left as it was) when no folder could be found.
bool UseProgramInstallRoot();

// Maps an installation-relative path written with backslashes
// ("Game\dat\G4.dat") to a real path. The first component is matched
// case-insensitively when the exact spelling does not exist ("image" and
// "Image" name the same folder).
std::filesystem::path InstallPath(std::string_view winPath);

// True when a name taken from outside (the catalogue, a server) can be used
// as a single folder name: not empty, no separators, not "." or "..".
bool IsSafeFolderName(std::string_view name);

}  // namespace zanvo
