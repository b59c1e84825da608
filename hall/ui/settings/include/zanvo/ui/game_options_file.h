#pragma once
// A game's options file "Game\<game>\Setup.dat", read without widgets.
#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zanvo {

// What a game's setup file offers: three numbers (sound effects, music, full
// screen; offered when greater than 0), then four counted lists of choices,
// one choice per line (at most 254 characters; a longer line is read as
// several choices, as the C library's fgets reads it).
struct GameOptionsFile {
  bool readable = false;
  int soundEffects = 0;
  int music = 0;
  int fullScreen = 0;
  std::array<std::vector<std::string>, 4> lists;
};

// Never fails: text that stops early or holds garbage yields what could be
// read before it (zeros and empty lists for the rest). `readable` is true.
GameOptionsFile ParseGameOptions(std::string_view text);
// The file parsed; `readable` is false when it cannot be opened.
GameOptionsFile ReadGameOptions(const std::filesystem::path& path);

}  // namespace zanvo
