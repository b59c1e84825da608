/*
 * Generates one full installation into a temporary folder once per suite, then checks it against
 * what the hall reads. The checks cover every manifest entry being present exactly once, picture
 * formats and sizes, distinct pictures within each numbered set, well-formed wave headers and
 * durations, and skins that load without warnings and set every colour key. A second and third
 * WriteAll over the same folder must keep local files, repair a damaged picture and then write
 * nothing. The Installation fixture keeps the root, manifest and first report as static state
 * shared by its tests; file() maps backslash paths onto that root. The Catalogue tests use no
 * fixture and check only the parsing and filtering of room lists.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <unistd.h>

#include "assetgen.h"
#include "zanvo/platform/paths.h"
#include "zanvo/skin/skin.h"
#include "zanvo/skin/skin_format.h"

using namespace zanvo;
using namespace zanvo::assetgen;
namespace fs = std::filesystem;

namespace {

// Painting needs a GUI application object; it is created once and reused by every test. The
// offscreen platform is chosen only when the environment names none, so the tests run without a
// display. argc and argv are static because Qt keeps references to them for the application's
// whole life.
QGuiApplication& app() {
  static int argc = 1;
  static char name[] = "assetgen_tests";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QGuiApplication* a = new QGuiApplication(argc, argv);
  return *a;
}

// A missing or unreadable file gives an empty array, so a later comparison fails instead of
// throwing.
QByteArray readAll(const fs::path& p) {
  QFile f(QString::fromStdString(p.string()));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Reads a little-endian 32-bit value at the given offset, e.g. the bytes 0x22 0x56 0x00 0x00 give
// 0x5622 = 22050.
quint32 le32(const QByteArray& b, int at) {
  return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 | quint32(quint8(b[at + 2])) << 16 |
         quint32(quint8(b[at + 3])) << 24;
}

// One generated installation shared by the tests (drawing it takes a while).
class Installation : public ::testing::Test {
 protected:
  // The process id in the folder name keeps concurrent runs apart, and remove_all clears any
  // leftovers so that the first WriteAll starts from an empty folder.
  static void SetUpTestSuite() {
    app();
    root = fs::temp_directory_path() / ("zanvo_assets_" + std::to_string(::getpid()));
    fs::remove_all(root);
    files = Manifest(DefaultRooms());
    report = WriteAll(root, files);
  }
  static void TearDownTestSuite() { fs::remove_all(root); }
  // InstallPath resolves against the root set here; the root is reset to empty afterwards so that
  // no other code sees the temporary folder.
  static fs::path file(const std::string& winPath) {
    SetInstallRoot(root);
    fs::path p = InstallPath(winPath);
    SetInstallRoot({});
    return p;
  }
  static inline fs::path root;
  static inline std::vector<AssetFile> files;
  static inline WriteReport report;
};

}  // namespace

TEST_F(Installation, WritesEveryFileOfTheManifest) {
  // A fresh folder has nothing to keep, so the first run must report zero kept files.
  EXPECT_TRUE(report.errors.empty()) << report.errors.front();
  EXPECT_EQ(report.kept, 0);
  ASSERT_GT(files.size(), 100u) << "a manifest this short checks next to nothing";
  std::set<std::string> seen;
  for (const auto& f : files) {
    // insert returns false for a path already seen, which flags an entry listed twice.
    EXPECT_TRUE(seen.insert(f.path).second) << "listed twice: " << f.path;
    EXPECT_TRUE(fs::exists(file(f.path))) << f.path;
  }
  // Both spellings of the picture folder are one folder.
  EXPECT_TRUE(fs::exists(root / "image" / "Another" / "ChangeHeadBack.ico"));
  // The manifest also uses the capitalised spelling, yet no second folder with that spelling may
  // appear.
  EXPECT_FALSE(fs::exists(root / "Image"));
  EXPECT_TRUE(fs::is_directory(root / "avatar"));
  EXPECT_TRUE(fs::is_directory(root / "avatarChat"));
}

TEST_F(Installation, PicturesHaveTheSizesTheHallExpects) {
  struct Case {
    const char* path;
    int w, h;
    const char* format;
  } cases[] = {
      {"image\\Another\\Head.bmp", 1024, 86, "bmp"},      {"image\\Another\\Play1.bmp", 64, 86, "bmp"},
      {"image\\Another\\Wait.ico", 16, 16, "ico"},        {"image\\Another\\VIP.ico", 16, 16, "ico"},
      {"image\\Another\\WebBack1.ico", 24, 24, "ico"},    {"image\\Telnet\\telnet.bmp", 386, 128, "bmp"},
      {"Image\\Another\\ChangeHeadBack.ico", 32, 32, "ico"}, {"image\\GameTreeIcon\\7.bmp", 16, 16, "bmp"},
      {"image\\Head\\65.bmp", 24, 24, "bmp"},             {"image\\SmallHead\\1.bmp", 16, 16, "bmp"},
      {"image\\Head\\NoMan.bmp", 24, 24, "bmp"},          {"image\\Face\\45.bmp", 20, 20, "bmp"},
      {"image\\Country\\187.bmp", 20, 14, "bmp"},         {"Game\\Chess\\House\\0011002\\NotInGameTable.bmp", 80, 60, "bmp"},
      {"Game\\Chess\\House\\0011002\\Chair.bmp", 24, 24, "bmp"}, {"Game\\Chess\\House\\0011006\\ChairButton.ico", 24, 24, "ico"},
  };
  for (const auto& c : cases) {
    QImageReader r(QString::fromStdString(file(c.path).string()));
    EXPECT_EQ(r.format(), QByteArray(c.format)) << c.path;  // sniffed from the content
    EXPECT_EQ(r.size(), QSize(c.w, c.h)) << c.path;
  }
  // A built-in avatar is a 24-bit bitmap like a downloaded one: 1782 bytes, "BM".
  QByteArray avatar = readAll(file("image\\Head\\1.bmp"));
  // 1782 = 54 header bytes + 24 rows × 72 bytes, since 24 pixels × 3 bytes = 72, which is already
  // a multiple of 4, so the rows need no padding.
  EXPECT_EQ(avatar.size(), 1782);
  EXPECT_TRUE(avatar.startsWith("BM"));
}

TEST_F(Installation, SetsOfPicturesAreAllDifferent) {
  struct Set {
    const char* prefix;
    int first, count;
  } sets[] = {{"image\\Country\\", 0, kCountryCount}, {"image\\Head\\", 1, kAvatarCount},
              {"image\\SmallHead\\", 1, kAvatarCount}, {"image\\Face\\", 0, kFaceCount},
              {"image\\GameTreeIcon\\", 0, kGameIconCount}};
  for (const auto& s : sets) {
    // Raw pixels are hashed rather than file bytes, so two equal pictures still clash even when
    // their headers differ; the map keeps the first number that had each hash, for the message.
    std::map<QByteArray, int> hashes;
    for (int n = s.first; n < s.first + s.count; ++n) {
      QImage img(QString::fromStdString(file(s.prefix + std::to_string(n) + ".bmp").string()));
      ASSERT_FALSE(img.isNull()) << s.prefix << n;
      QByteArray h = QCryptographicHash::hash(
          QByteArray(reinterpret_cast<const char*>(img.constBits()), img.sizeInBytes()), QCryptographicHash::Sha1);
      auto [it, fresh] = hashes.emplace(h, n);
      EXPECT_TRUE(fresh) << s.prefix << n << " looks like " << it->second;
    }
  }
  // Hover variants differ from the normal pictures.
  EXPECT_NE(readAll(file("image\\Another\\Buy.bmp")), readAll(file("image\\Another\\Buy1.bmp")));
  EXPECT_NE(readAll(file("image\\Another\\Bold.ico")), readAll(file("image\\Another\\Bold1.ico")));
}

TEST_F(Installation, SoundsAreValidWaveFiles) {
  for (const char* name : {"HandUp", "PKBegin", "1", "2"}) {
    QByteArray w = readAll(file(std::string("Game\\dat\\") + name + ".wav"));
    // 44 bytes is the smallest header that holds RIFF, fmt and data, so anything shorter cannot be
    // checked.
    ASSERT_GE(w.size(), 44) << name;
    EXPECT_EQ(w.left(4), "RIFF");
    // The RIFF size excludes its own 8-byte tag and length; the data size excludes the whole
    // 44-byte header.
    EXPECT_EQ(le32(w, 4), quint32(w.size() - 8));
    EXPECT_EQ(w.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(le32(w, 16), 16u);
    EXPECT_EQ(le32(w, 24), 22050u);
    EXPECT_EQ(w.mid(36, 4), "data");
    EXPECT_EQ(le32(w, 40), quint32(w.size() - 44));
    // Divides by 2 bytes per sample at 22050 per second; HandUp, for example, has 12127 samples,
    // which is 24254 data bytes or about 0.55 s.
    const double seconds = (w.size() - 44) / 2.0 / 22050;
    EXPECT_GT(seconds, 0.2) << name;
    EXPECT_LT(seconds, 2.0) << name;
  }
}

TEST_F(Installation, SkinsLoadWithoutWarnings) {
  // Skin numbers 0 to 5 are checked, the same count as there are themes.
  for (int n = 0; n < 6; ++n) {
    SkinData s;
    ASSERT_TRUE(s.loadFile(QString::fromStdString(file(SkinFileForNumber(n).toStdString()).string())));
    EXPECT_TRUE(s.warnings().isEmpty()) << n << ": " << s.warnings().join("; ").toStdString();
    // The file sets every colour the layer knows.
    skin::IniFile ini;
    QByteArray text = readAll(file(SkinFileForNumber(n).toStdString()));
    ASSERT_TRUE(ini.parse(std::string_view(text.constData(), size_t(text.size()))));
    for (const QString& key : SkinData::colorKeys())
      EXPECT_TRUE(ini.value("Colors", key.toStdString())) << n << " lacks " << key.toStdString();
  }
  SkinData frame;
  ASSERT_TRUE(frame.loadFile(QString::fromStdString(file("Skins\\Wistler\\Skin1.ini").string())));
  EXPECT_TRUE(frame.warnings().isEmpty());
  // The frame skin comes from the Wistler theme, whose frame colour must survive parsing as 140,
  // 195, 255.
  EXPECT_EQ(frame.color("FrameActive"), QColor(140, 195, 255));
}

// Run order matters: local files are tampered with first, then WriteAll runs. Exactly one file,
// the repaired picture, may be written, and the two local files must keep their contents. A third
// run then writes nothing.
TEST_F(Installation, SecondRunChangesNothingAndKeepsLocalFiles) {
  // Settings and a game's own files are never overwritten.
  std::ofstream(file("Game\\dat\\G3.dat"), std::ios::trunc) << "2";
  std::ofstream(file("Game\\Chess\\House\\help.rtf"), std::ios::trunc) << "own help";
  // A damaged hall picture is repaired.
  std::ofstream(file("image\\Face\\3.bmp"), std::ios::trunc) << "junk";
  WriteReport again = WriteAll(root, files);
  EXPECT_TRUE(again.errors.empty());
  EXPECT_EQ(again.written, 1);
  EXPECT_EQ(readAll(file("Game\\dat\\G3.dat")), "2");
  EXPECT_EQ(readAll(file("Game\\Chess\\House\\help.rtf")), "own help");
  EXPECT_FALSE(QImage(QString::fromStdString(file("image\\Face\\3.bmp").string())).isNull());
  EXPECT_EQ(WriteAll(root, files).written, 0);
}

TEST_F(Installation, ShippedSettingsAndPages) {
  QByteArray g1 = readAll(file("Game\\dat\\G1.dat"));
  // Shipped settings file: exactly 32 bytes, starting with "0 ".
  EXPECT_EQ(g1.size(), 32);
  EXPECT_TRUE(g1.startsWith("0 "));
  EXPECT_TRUE(readAll(file("Game\\Loading.html")).contains("<html>"));
  EXPECT_TRUE(readAll(file("Game\\Chess\\House\\HouseHelp.rtf")).startsWith("{\\rtf1"));
}

TEST(Catalogue, FindsRoomsAndTheirGames) {
  // The trailing comments number the rows from zero. Only rows 3 and 5 yield rooms; row 4 repeats
  // row 3's code and is listed once. The other rows are dropped, and exactly two problems are
  // reported for them.
  const char* g5 =
      "1.12 2000000\n8 65 46\n"
      "0 0 0 0.0 - 0 000 Zanvo\n"
      "0 -1 2 0.0 - 0 000 Board Games\n"                                   // 1: group
      "0 1 4 1.00 http://x/chess 1000 001 Chess\n"                          // 2: game
      "0 2 7 1.0 localhost:7000:1 0 0011002 Beginners\n"                    // 3: room
      "0 2 7 0.0 localhost:7000:2 0 0011002 Premium\n"                      // 4: same code, once
      "0 2 7 1.0 localhost:7000:3 0 0011004 Four\n"                         // 5: room
      "0 1 3 0.0 http://x/web 0 000 Web link\n"                             // 6: web link
      "0 1 4 1.00 http://x/evil 1000 002 ..\n"                              // 7: unusable name
      "0 7 7 1.0 localhost:7000:1 0 0021002 Bad room\n"                     // 8: room of 7
      "0 9 7 1.0 localhost:7000:1 0 0011002 Forward reference\n"            // 9: parent not earlier
      "0 2 7 1.0 localhost:7000:1 0 001/../x Slash code\n";                 // 10: code not digits
  std::vector<std::string> problems;
  auto rooms = RoomsFromCatalogue(g5, &problems);
  EXPECT_EQ(rooms, (std::vector<RoomSpec>{{"Chess", "0011002"}, {"Chess", "0011004"}}));
  EXPECT_EQ(problems.size(), 2u);

  problems.clear();
  // Both empty text and text cut off after the header give no rooms and exactly one problem.
  EXPECT_TRUE(RoomsFromCatalogue("", &problems).empty());
  EXPECT_EQ(problems.size(), 1u);
  problems.clear();
  EXPECT_TRUE(RoomsFromCatalogue("1.12 0 8 65 46\n0 0 0 0.0 - 0", &problems).empty());
  EXPECT_EQ(problems.size(), 1u);
}

TEST(Catalogue, UnsafeRoomsNeverReachTheManifest) {
  // A room with ".." in its name or code must not reach any path. The valid Chess room must still
  // be listed, so the check cannot pass just by dropping everything.
  auto files = Manifest({{"../x", "001"}, {"Chess", ".."}, {"Chess", "0011002"}});
  bool safeRoom = false;
  for (const auto& f : files) {
    EXPECT_EQ(f.path.find(".."), std::string::npos) << f.path;
    safeRoom = safeRoom || f.path.find("Chess") != std::string::npos;
  }
  EXPECT_TRUE(safeRoom) << "the safe room's pictures are listed";
}
