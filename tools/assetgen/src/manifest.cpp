// The single list of every file the installation gets from the generator.
// The hall reads these names; keep them as the hall writes them.
#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <set>

#include "assetgen.h"
#include "zanvo/platform/paths.h"

namespace zanvo::assetgen {
namespace {

// Wraps a picture factory so the picture is drawn and encoded as BMP only when the returned
// function runs. WriteAll calls it only after deciding the file is not kept, so a kept file is
// never drawn.
std::function<QByteArray()> bmp(std::function<QImage()> f) {
  return [f] { return EncodeImage(f(), "BMP"); };
}
// Same deferral as bmp, but the picture is encoded as ICO.
std::function<QByteArray()> ico(std::function<QImage()> f) {
  return [f] { return EncodeImage(f(), "ICO"); };
}

// One header button. Each spec yields a plain picture named after file and a hover picture with
// "1" appended, both showing the same glyph and label.
struct HeadButtonSpec {
  const char* file;
  Glyph glyph;
  const char* label;
};
const HeadButtonSpec kHeadButtons[] = {
    {"Forum", Glyph::Forum, "Forum"},         {"LeaveHouse", Glyph::LeaveHouse, "Leave Room"},
    {"LeaveGame", Glyph::LeaveGame, "Leave Game"}, {"Play", Glyph::Play, "Play"},
    {"Options", Glyph::Options, "Options"},   {"HomePage", Glyph::HomePage, "Home"},
    {"Buy", Glyph::Buy, "Buy"},
};

// An icon drawn as a square of size pixels; only entries with hoverVariant get the second file.
struct IconSpec {
  const char* file;
  Glyph glyph;
  int size;
  bool hoverVariant;  // also "<file>1.ico"
};
// These twenty-four entries give forty .ico files. The sixteen caption and tool icons have hover
// variants; the eight tab pictures and marks do not.
const IconSpec kIcons[] = {
    // Caption buttons of the head.
    {"Min", Glyph::Minimise, 24, true}, {"Close", Glyph::Close, 24, true},
    // Web pane toolbar.
    {"WebBack", Glyph::Back, 24, true}, {"WebForward", Glyph::Forward, 24, true}, {"WebStop", Glyph::Stop, 24, true},
    {"WebRefresh", Glyph::Refresh, 24, true}, {"MaxWeb", Glyph::MaxWeb, 24, true}, {"MinWeb", Glyph::MinWeb, 24, true},
    // Room chat and talk window tools.
    {"Face", Glyph::Face, 20, true}, {"Font", Glyph::Font, 20, true}, {"TalkSetup", Glyph::TalkSetup, 20, true},
    {"Bold", Glyph::Bold, 20, true}, {"Italic", Glyph::Italic, 20, true}, {"Underline", Glyph::Underline, 20, true},
    {"Color", Glyph::Color, 20, true}, {"SendTalk", Glyph::Send, 20, true},
    // Tab pictures 0 to 4.
    {"GameTalk", Glyph::Chat, 16, false}, {"NoMessage", Glyph::Envelope, 16, false},
    {"HaveMessage1", Glyph::EnvelopeNew, 16, false}, {"HaveMessage2", Glyph::EnvelopeBlink, 16, false},
    {"Help", Glyph::Help, 16, false},
    // Marks: ready (room view), premium (player list), online count (game tree).
    {"Wait", Glyph::Hourglass, 16, false}, {"VIP", Glyph::Crown, 16, false}, {"SmallMen", Glyph::Person, 16, false},
};

// True only for a non-empty run of ASCII digits. It checks room codes, which become folder names,
// and the three-character game id prefix.
bool allDigits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// Used by main when no catalogue is available, so a fresh installation still gets one game folder
// with six room folders.
std::vector<RoomSpec> DefaultRooms() {
  std::vector<RoomSpec> out;
  // Game id 001, plain tables, variant 00, then the table layout 1 to 6.
  for (int layout = 1; layout <= 6; ++layout) out.push_back({"Chess", "001100" + std::to_string(layout)});
  return out;
}

// Builds the list in a fixed order without drawing anything: each entry carries a factory that
// WriteAll calls later. Paths use backslashes, are relative to the installation root and are
// resolved by WriteAll.
std::vector<AssetFile> Manifest(const std::vector<RoomSpec>& rooms) {
  std::vector<AssetFile> m;
  // keep marks a file that a user or a game may replace. When such a file already exists, WriteAll
  // counts it as kept and leaves it alone.
  auto add = [&m](std::string path, std::function<QByteArray()> make, bool keep = false) {
    m.push_back({std::move(path), std::move(make), keep});
  };
  // An entry with no factory stands for a folder to create, not a file. WriteAll and main's --list
  // output both test make for this.
  auto dir = [&m](std::string path) { m.push_back({std::move(path), nullptr, false}); };

  // Head of the main window.
  add("image\\Another\\Head.bmp", bmp([] { return HeadBanner(1024, 86, false); }));
  add("image\\Another\\HeadRight.bmp", bmp([] { return HeadBanner(256, 86, true); }));
  for (const auto& b : kHeadButtons) {
    add(std::string("image\\Another\\") + b.file + ".bmp", bmp([b] { return HeadButton(b.glyph, b.label, false); }));
    add(std::string("image\\Another\\") + b.file + "1.bmp", bmp([b] { return HeadButton(b.glyph, b.label, true); }));
  }
  add("image\\Another\\Barrier.bmp", bmp(Barrier));
  for (const auto& i : kIcons) {
    add(std::string("image\\Another\\") + i.file + ".ico", ico([i] { return IconImage(i.glyph, i.size, false); }));
    if (i.hoverVariant)
      add(std::string("image\\Another\\") + i.file + "1.ico", ico([i] { return IconImage(i.glyph, i.size, true); }));
  }
  add("image\\Another\\SendMessage.bmp", bmp([] { return SendButton(false); }));
  add("image\\Another\\SendMessage1.bmp", bmp([] { return SendButton(true); }));
  add("Image\\Another\\ChangeHeadBack.ico", ico(ChangeHeadFrame));
  add("image\\Telnet\\telnet.bmp", bmp(LoginBanner));

  // Catalogue-sized picture sets.
  for (int n = 0; n < kGameIconCount; ++n)
    add("image\\GameTreeIcon\\" + std::to_string(n) + ".bmp", bmp([n] { return GameTreeIcon(n); }));
  // Each friend-list state gets a 16-pixel picture under SmallHead and a 24-pixel one under Head,
  // so the two folders hold matching names.
  for (const char* state : {"Open", "Close", "NoMan", "Back"}) {
    add(std::string("image\\SmallHead\\") + state + ".bmp", bmp([state] { return FriendStatePicture(state, 16); }));
    add(std::string("image\\Head\\") + state + ".bmp", bmp([state] { return FriendStatePicture(state, 24); }));
  }
  for (int n = 1; n <= kAvatarCount; ++n) {
    add("image\\SmallHead\\" + std::to_string(n) + ".bmp", bmp([n] { return Avatar(n, 16); }));
    add("image\\Head\\" + std::to_string(n) + ".bmp", bmp([n] { return Avatar(n, 24); }));
  }
  for (int n = 0; n < kFaceCount; ++n)
    add("image\\Face\\" + std::to_string(n) + ".bmp", bmp([n] { return ChatFace(n); }));
  // Flags by country index (the country list of the profile dialog).
  for (int n = 0; n < kCountryCount; ++n)
    add("image\\Country\\" + std::to_string(n) + ".bmp", bmp([n] { return CountryFlag(n); }));

  // Skins.
  for (const std::string& name : SkinNames())
    add("Skins\\" + name + "\\skin.ini", [name] { return SkinIni(name); });
  add("Skins\\Wistler\\Skin1.ini", FrameSkinIni);

  // Sounds, the loading page and the settings the hall ships with.
  for (const char* s : {"HandUp", "PKBegin", "1", "2"})
    add(std::string("Game\\dat\\") + s + ".wav", [s] { return Sound(s); });
  // The chess program's sound effects, beside the program.
  for (const char* s : {"move", "capture", "check", "start", "end", "lowtime"})
    add(std::string("Game\\Chess\\sounds\\") + s + ".wav", [s] { return Sound(s); });
  add("Game\\Loading.html", HallLoadingPage);
  // Kept when present, so settings already in the installation survive a rerun. The default is the
  // two characters "0 " followed by 30 zero bytes, 32 bytes in all.
  add("Game\\dat\\G1.dat", [] { return QByteArray("0 ") + QByteArray(30, '\0'); }, true);
  add("Game\\dat\\G3.dat", [] { return QByteArray("4"); }, true);
  dir("avatar");
  dir("avatarChat");

  // Game folders: pages and help once per game, pictures per room. A game
  // that ships its own files keeps them.
  std::set<std::string> games;
  for (const RoomSpec& r : rooms) {
    // Game and code become folder names. A room that fails IsSafeFolderName gets no files and no
    // report here; this also covers rooms added with --room.
    if (!IsSafeFolderName(r.game) || !IsSafeFolderName(r.code)) continue;
    const std::string house = "Game\\" + r.game + "\\House\\";
    // insert reports true only the first time a game is seen, so the three game-wide documents are
    // added once even when the game has several rooms.
    if (games.insert(r.game).second) {
      const std::string g = r.game;
      add(house + "Loading.html", [g] { return GameLoadingPage(g); }, true);
      add(house + "HouseHelp.rtf", [g] { return RoomHelp(g); }, true);
      add(house + "help.rtf", [g] { return GameHelp(g); }, true);
    }
    const std::string room = house + r.code + "\\";
    const std::string g = r.game;
    add(room + "NotInGameTable.bmp", bmp([g] { return TablePicture(g, false); }), true);
    add(room + "InGameTable.bmp", bmp([g] { return TablePicture(g, true); }), true);
    add(room + "Chair.bmp", bmp(ChairPicture), true);
    add(room + "ChairButton.ico", ico(ChairOverlay), true);
  }
  return m;
}

// Reads a whitespace-separated catalogue: five count tokens, then entries of seven tokens, each
// followed by a name that runs to the end of its line. Entry 0 is the root. Rooms come back in
// entry order without duplicates. When problems is not null, it receives one message for each
// fault found.
std::vector<RoomSpec> RoomsFromCatalogue(std::string_view text, std::vector<std::string>* problems) {
  size_t pos = 0;
  // Skips whitespace, then takes the following run of non-whitespace. Returns false at the end of
  // the text, leaving out empty.
  auto token = [&](std::string& out) {
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
    size_t start = pos;
    while (pos < text.size() && !std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
    out.assign(text.substr(start, pos - start));
    return !out.empty();
  };
  // Takes the rest of the current line as a name and moves pos past its newline. Carriage returns
  // are dropped, one leading space is removed and the name is cut to 61 characters.
  auto restOfLine = [&] {
    size_t nl = text.find('\n', pos);
    std::string line(text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos));
    pos = nl == std::string_view::npos ? text.size() : nl + 1;
    line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
    if (!line.empty() && line.front() == ' ') line.erase(0, 1);
    if (line.size() > 61) line.resize(61);
    return line;
  };
  // std::stoi throws on text with no leading number or outside int range. Both cases give 0 here,
  // so a bad parent or icon field reads as 0 instead of stopping the parse.
  auto number = [](const std::string& s) {
    try {
      return std::stoi(s);
    } catch (...) {
      return 0;
    }
  };
  // The game id comes from the first three characters: "0011001" gives 1. A code shorter than
  // three characters, or with a non-digit among them, gives 0, which means no game.
  auto gameId = [&](const std::string& code) { return allDigits(code.substr(0, 3)) ? number(code.substr(0, 3)) : 0; };

  // parent is the index of another entry, icon a type number, code the seventh token and name the
  // rest of that line.
  struct Entry {
    int parent, icon;
    std::string code, name;
  };
  std::vector<Entry> entries;
  std::string t;
  // The five leading counts are read only to skip them; their values are not used.
  for (int i = 0; i < 5; ++i)
    if (!token(t)) {
      if (problems) problems->push_back("catalogue ends before its counts");
      return {};
    }
  // The root and at most 99 entries, as the hall reads them.
  while (entries.size() < 100) {
    // Only f[1], f[2] and f[6] are used; the other four tokens are read so the parse stays in step
    // with the layout.
    std::string f[7];
    if (!token(f[0])) break;
    bool complete = true;
    for (int i = 1; i < 7; ++i) complete = complete && token(f[i]);
    if (!complete) {
      if (problems) problems->push_back("catalogue entry " + std::to_string(entries.size()) + " is cut short");
      break;
    }
    entries.push_back({number(f[1]), number(f[2]), f[6], restOfLine()});
  }

  std::vector<RoomSpec> rooms;
  // Starts at 1, so the root entry is never taken as a room.
  for (size_t i = 1; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    // Requiring an earlier parent keeps the lookup in range and rules out cycles.
    if (e.parent < 0 || static_cast<size_t>(e.parent) >= i) continue;  // top level, or names no earlier entry
    const Entry& game = entries[static_cast<size_t>(e.parent)];
    // Example: entry 2 with icon 4 and code 001 is a game. A room under it with icon 5 and code
    // 0011001 passes; one with icon 3, or with a code starting 000, is skipped without a report.
    const bool parentIsGame = game.icon > 3 && gameId(game.code) != 0;
    if (!parentIsGame || e.icon == 3 || gameId(e.code) == 0) continue;
    // The game's name, not its code, becomes the Game folder. The room code must be all digits
    // because it becomes a folder too.
    if (!IsSafeFolderName(game.name) || !allDigits(e.code)) {
      if (problems) problems->push_back("room \"" + e.name + "\" of \"" + game.name + "\" has no usable folder name");
      continue;
    }
    RoomSpec r{game.name, e.code};
    if (std::find(rooms.begin(), rooms.end(), r) == rooms.end()) rooms.push_back(r);
  }
  return rooms;
}

// Writes every entry under root and counts each outcome. A failure on one file is recorded and the
// other files still run; the function returns early only when root itself cannot be created.
WriteReport WriteAll(const std::filesystem::path& root, const std::vector<AssetFile>& files) {
  namespace fs = std::filesystem;
  WriteReport rep;
  std::error_code ec;
  fs::create_directories(root, ec);
  if (ec) {
    rep.errors.push_back("cannot create " + root.string() + ": " + ec.message());
    return rep;
  }
  // InstallPath resolves against a shared install root. That root is pointed at root for the loop
  // and restored afterwards, and no return sits between the two calls.
  const fs::path oldRoot = InstallRoot();
  SetInstallRoot(root);
  for (const AssetFile& f : files) {
    // Resolved like the hall resolves it, so "Image\..." lands in "image/".
    const fs::path path = InstallPath(f.path);
    if (!f.make) {
      fs::create_directories(path, ec);
      if (ec) rep.errors.push_back("cannot create " + path.string() + ": " + ec.message());
      continue;
    }
    // Checked before make, so a kept file costs no drawing. If exists fails it returns false, and
    // the file is written again.
    if (f.keepExisting && fs::exists(path, ec)) {
      ++rep.kept;
      continue;
    }
    const QByteArray data = f.make();
    // An empty result means the factory failed; an empty file is never written.
    if (data.isEmpty()) {
      rep.errors.push_back("could not make " + f.path);
      continue;
    }
    const QString qpath = QString::fromStdString(path.string());
    {
      QFile existing(qpath);
      // A file that already holds the same bytes counts as unchanged and is not rewritten.
      if (existing.open(QIODevice::ReadOnly) && existing.size() == data.size() && existing.readAll() == data) {
        ++rep.unchanged;
        continue;
      }
    }
    // Any error here is left to the open below, which then reports it.
    fs::create_directories(path.parent_path(), ec);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old file in place.
    QSaveFile out(qpath);
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit()) {
      rep.errors.push_back("cannot write " + path.string() + ": " + out.errorString().toStdString());
      continue;
    }
    ++rep.written;
  }
  SetInstallRoot(oldRoot);
  return rep;
}

}  // namespace zanvo::assetgen
