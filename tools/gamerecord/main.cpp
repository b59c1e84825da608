// zanvo-record-games <installation folder>
//
// For every game of the installation's catalogue ("Game\dat\G5.dat") whose
// program "Game\<name>\<name>" is present, records the catalogue version and
// the program's size in the installed-games list, as the game's installer
// does after a download. Without a catalogue there is no version to record,
// and nothing is written.
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "zanvo/platform/paths.h"
#include "zanvo/ui/local_files.h"
#include "zanvo/release_version.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (zanvo::PrintVersionIfAsked(argc, argv, "zanvo-record-games")) return 0;
  if (argc != 2) {
    std::fprintf(stderr, "usage: zanvo-record-games <installation folder>\n");
    return 2;
  }
  zanvo::SetInstallRoot(argv[1]);
  auto catalogue = zanvo::ReadCatalogue(zanvo::InstallPath("Game\\dat\\G5.dat"));
  if (!catalogue) {
    std::printf("no catalogue in %s; no games recorded\n", argv[1]);
    return 0;
  }
  zanvo::InstalledList list = zanvo::LoadInstalledList();
  int recorded = 0;
  for (size_t i = 0; i < catalogue->entries.size(); ++i) {
    if (!catalogue->isGame(i)) continue;
    const zanvo::TTree& game = *catalogue->entries[i];
    std::string name = game.name;
    if (!zanvo::IsSafeFolderName(name)) continue;
    fs::path program = zanvo::InstallPath("Game\\" + name + "\\" + name);
    std::error_code ec;
    auto size = fs::file_size(program, ec);
    if (ec || size > 0x7fffffff) continue;
    if (!list.record(name, game.version, static_cast<int32_t>(size))) {
      std::fprintf(stderr, "installed-games list is full; %s not recorded\n", name.c_str());
      continue;
    }
    std::printf("recorded %s %.2f\n", name.c_str(), static_cast<double>(game.version));
    ++recorded;
  }
  if (recorded > 0 && !zanvo::SaveInstalledList(list)) {
    std::fprintf(stderr, "cannot write the installed-games list\n");
    return 1;
  }
  return 0;
}
