// zanvo-assets: writes the installation's default pictures, icons, skins,
// sounds, pages and help files.
//
//   zanvo-assets [--list] [--catalogue FILE] [--room GAME:CODE]... <installation folder>
//   zanvo-assets --app-icon SIZE FILE     the desktop icon as a SIZE by SIZE PNG
//
// Room pictures are made for the rooms of the catalogue (FILE, else the
// folder's own Game/dat/G5.dat when present, else a default chess game) and
// for every --room given.
#include <QFile>
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "assetgen.h"
#include "zanvo/release_version.h"

using namespace zanvo::assetgen;

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: zanvo-assets [--list] [--catalogue FILE] [--room GAME:CODE]... <installation folder>\n"
               "       zanvo-assets --app-icon SIZE FILE\n");
  return 2;
}

bool readFile(const std::string& path, QByteArray* out) {
  QFile f(QString::fromStdString(path));
  // The hall refuses catalogues of 10,240 bytes or more; so do we.
  if (!f.open(QIODevice::ReadOnly) || f.size() >= 10240) return false;
  *out = f.readAll();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (zanvo::PrintVersionIfAsked(argc, argv, "zanvo-assets")) return 0;
  // Drawing needs no screen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);

  if (argc == 4 && std::strcmp(argv[1], "--app-icon") == 0) {
    const int size = std::atoi(argv[2]);
    if (size < 16 || size > 1024) return usage();
    const QByteArray png = EncodeImage(AppIcon(size), "PNG");
    QFile out(QString::fromLocal8Bit(argv[3]));
    if (png.isEmpty() || !out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(png) != png.size()) {
      std::fprintf(stderr, "zanvo-assets: cannot write %s\n", argv[3]);
      return 1;
    }
    return 0;
  }

  bool list = false;
  std::string catalogue, root;
  std::vector<RoomSpec> extra;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--list") {
      list = true;
    } else if (a == "--catalogue" && i + 1 < argc) {
      catalogue = argv[++i];
    } else if (a == "--room" && i + 1 < argc) {
      const std::string r = argv[++i];
      const size_t colon = r.find(':');
      if (colon == std::string::npos) return usage();
      extra.push_back({r.substr(0, colon), r.substr(colon + 1)});
    } else if (!a.empty() && a[0] == '-') {
      return usage();
    } else if (root.empty()) {
      root = a;
    } else {
      return usage();
    }
  }
  if (root.empty() && !list) return usage();

  std::vector<RoomSpec> rooms;
  const std::string own = root.empty() ? std::string() : (std::filesystem::path(root) / "Game" / "dat" / "G5.dat").string();
  if (catalogue.empty() && !own.empty() && std::filesystem::exists(own)) catalogue = own;
  if (!catalogue.empty()) {
    QByteArray text;
    if (!readFile(catalogue, &text)) {
      std::fprintf(stderr, "zanvo-assets: cannot read catalogue %s\n", catalogue.c_str());
      return 1;
    }
    std::vector<std::string> problems;
    rooms = RoomsFromCatalogue(std::string_view(text.constData(), static_cast<size_t>(text.size())), &problems);
    for (const auto& p : problems) std::fprintf(stderr, "zanvo-assets: %s: %s\n", catalogue.c_str(), p.c_str());
  } else {
    rooms = DefaultRooms();
  }
  for (const RoomSpec& r : extra)
    if (std::find(rooms.begin(), rooms.end(), r) == rooms.end()) rooms.push_back(r);

  const auto files = Manifest(rooms);
  if (list) {
    for (const auto& f : files) std::printf("%s%s\n", f.path.c_str(), f.make ? "" : "\\");
    return 0;
  }
  const WriteReport rep = WriteAll(root, files);
  for (const auto& e : rep.errors) std::fprintf(stderr, "zanvo-assets: %s\n", e.c_str());
  std::printf("zanvo-assets: %d written, %d unchanged, %d kept as found, %zu failed\n", rep.written, rep.unchanged,
              rep.kept, rep.errors.size());
  return rep.errors.empty() ? 0 : 1;
}
