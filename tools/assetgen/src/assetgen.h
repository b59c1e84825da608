#pragma once
// The installation's default data files: pictures, icons, skins, sounds,
// local pages and help files, all drawn or written by code so that the
// installation needs no binary files in the repository.
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QPainter;

namespace zanvo::assetgen {

// Counts the hall reads from the catalogue file; the catalogue the demo
// server publishes uses the same numbers.
inline constexpr int kAvatarCount = 65;    // image\Head\1..65, image\SmallHead\1..65
inline constexpr int kFaceCount = 46;      // image\Face\0..45
inline constexpr int kGameIconCount = 8;   // image\GameTreeIcon\0..7
inline constexpr int kCountryCount = 188;  // image\Country\0..187

// Game tree icons by role (index into image\GameTreeIcon).
enum GameIcon { kIconHall = 0, kIconNotInstalled = 1, kIconGroup = 2, kIconWebLink = 3,
                kIconChess = 4, kIconDraughts = 5, kIconCards = 6, kIconRoom = 7 };

// A room whose table and chair pictures are wanted: "Game\<game>\House\<code>\".
struct RoomSpec {
  std::string game;
  std::string code;
  bool operator==(const RoomSpec&) const = default;
};

struct AssetFile {
  std::string path;           // installation-relative, backslashes as written by the hall
  std::function<QByteArray()> make;
  bool keepExisting = false;  // settings and game files: never overwrite what is there
};

// Every file the generator writes, in a fixed order. `rooms` adds the game
// folders' pages and room pictures.
std::vector<AssetFile> Manifest(const std::vector<RoomSpec>& rooms);

// The rooms named by a catalogue file (the hall's G5.dat): every room entry
// with its game's name and its code. Entries whose names or codes cannot be
// folder names are skipped and reported in `problems`.
std::vector<RoomSpec> RoomsFromCatalogue(std::string_view text, std::vector<std::string>* problems);

// The rooms used when no catalogue is at hand: the chess game with one room
// for each table layout the hall can draw.
std::vector<RoomSpec> DefaultRooms();

struct WriteReport {
  int written = 0, unchanged = 0, kept = 0;
  std::vector<std::string> errors;
};
// Writes the files below `root`; files whose content is already right are
// left alone, so running twice changes nothing.
WriteReport WriteAll(const std::filesystem::path& root, const std::vector<AssetFile>& files);

// ---- Drawing (one palette, one style). ----
namespace palette {
inline const QColor kHead{140, 195, 255};     // head panel
inline const QColor kRoom{82, 113, 156};      // room picture background
inline const QColor kPale{222, 235, 255};     // chat, tree and face grid background
inline const QColor kAccent{49, 125, 214};    // friend list frames, links
inline const QColor kSelect{189, 224, 251};
inline const QColor kOutline{121, 147, 183};
inline const QColor kInk{16, 35, 63};
inline const QColor kNavy{28, 62, 112};
inline const QColor kWhite{255, 255, 255};
inline const QColor kGold{255, 204, 64};
inline const QColor kOrange{255, 150, 0};
inline const QColor kGreen{63, 181, 92};
inline const QColor kRed{222, 72, 60};
inline const QColor kWood{176, 118, 66};
inline const QColor kFelt{46, 128, 84};
inline const QColor kSkinTone{255, 220, 120};  // chat face yellow
}  // namespace palette

// Simple symbols drawn into a square, used by buttons and icons.
enum class Glyph {
  Forum, LeaveHouse, LeaveGame, Play, Options, HomePage, Buy, Back, Forward, Stop, Refresh, MaxWeb, MinWeb,
  Face, Font, TalkSetup, Bold, Italic, Underline, Color, Send, Chat, Envelope, EnvelopeNew, EnvelopeBlink,
  Help, Hourglass, Crown, Person, Minimise, Close, Globe, Folder, FolderOpen, Download, Knight, Draughts,
  Cards, Table, House,
};
void DrawGlyph(QPainter& p, Glyph g, const QRectF& r, const QColor& fg, const QColor& shade);

// Renders at `scale` times the size and scales down, which gives clean
// anti-aliased small pictures.
QImage Supersample(int w, int h, int scale, const std::function<void(QPainter&, double w, double h)>& draw,
                   bool alpha = false);

// Encoders.
QByteArray EncodeImage(const QImage& img, const char* format);  // "BMP", "ICO", "PNG"
QByteArray EncodeWav(const std::vector<float>& samples, int rate);

// Pictures (pictures.cpp).
QImage HeadBanner(int w, int h, bool rightEnd);
QImage HeadButton(Glyph g, const QString& label, bool hover);
QImage Barrier();
QImage IconImage(Glyph g, int size, bool hover);
QImage SendButton(bool hover);
QImage ChangeHeadFrame();
QImage LoginBanner();
QImage GameTreeIcon(int n);
QImage FriendStatePicture(const QString& which, int size);
// The program's icon for the desktop: the emblem of the head and login
// banners on a transparent square.
QImage AppIcon(int size);
// Avatars, faces, flags (people.cpp, faces.cpp, flags.cpp).
QImage Avatar(int n, int size);
QImage ChatFace(int n);
QImage CountryFlag(int n);
// Room pictures (room.cpp).
QImage TablePicture(const std::string& game, bool inGame);
QImage ChairPicture();
QImage ChairOverlay();
// Sounds, pages and skins (texts.cpp).
QByteArray Sound(const std::string& name);
QByteArray HallLoadingPage();
QByteArray GameLoadingPage(const std::string& game);
QByteArray RoomHelp(const std::string& game);
QByteArray GameHelp(const std::string& game);
QByteArray SkinIni(const std::string& name);
QByteArray FrameSkinIni();
std::vector<std::string> SkinNames();

}  // namespace zanvo::assetgen
