/*
 * Tests SkinData and the Qt skinning helpers against one QApplication on the offscreen platform. A
 * fixture writes kSkin into a per-process temporary install folder and points SetInstallRoot at
 * it, so relative paths such as "Skins\\Wistler\\skin.ini" load from there. The tests check that
 * bad values fall back to built-in defaults and that failed loads keep the previous skin. They
 * also check that the palette, style sheet and fonts reach widgets and the application, and that
 * SkinnedMessageBox shows plain text and returns 1 or 2 according to how it was answered.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "zanvo/platform/paths.h"
#include "zanvo/skin/skin.h"

using namespace zanvo;
namespace fs = std::filesystem;

namespace {

QApplication& app() {
  static int argc = 1;
  static char name[] = "skin_tests";
  static char* argv[] = {name, nullptr};
  // The platform is set before the application exists, since Qt picks it at construction; a
  // QT_QPA_PLATFORM set from outside is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // A single application serves the whole test process: it is created on the first call and never
  // deleted, and every test calls app() before touching widgets.
  static QApplication* a = new QApplication(argc, argv);
  return *a;
}

// Three values here are meant to be dropped: Text is not a colour, Caption has no size, and
// ScrollBarWidth is out of range.
const char* kSkin =
    "[Skin]\n"
    "Name=Test Blue\n"
    "[Colors]\n"
    "Window=#102030\n"
    "ButtonTop=10,20,30\n"
    "Highlight=#abc\n"
    "DisabledText=#808080\n"
    "Text=not a colour\n"
    "[Fonts]\n"
    "Default=DejaVu Sans, 11, bold\n"
    "Caption=Nope\n"
    "[Metrics]\n"
    "ButtonRadius=7\n"
    "ScrollBarWidth=200\n";

class SkinFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    app();
    // The process id in the folder name keeps concurrent test processes apart, and the removal
    // clears what a killed run left behind.
    root = fs::temp_directory_path() / ("zanvo_skin_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "Skins" / "Wistler");
    std::ofstream(root / "Skins" / "Wistler" / "skin.ini") << kSkin;
    SetInstallRoot(root);
  }
  void TearDown() override {
    // The install root is reset before the folder is deleted, so no later test resolves paths into
    // it.
    SetInstallRoot({});
    fs::remove_all(root);
  }
  fs::path root;
};

}  // namespace

TEST_F(SkinFiles, LoadsThroughInstallPathAndKeepsDefaultsForBadValues) {
  SkinData s;
  ASSERT_TRUE(s.load(SkinFileForNumber(4))) << s.errorString().toStdString();
  EXPECT_TRUE(s.isLoaded());
  EXPECT_EQ(s.name(), "Test Blue");
  EXPECT_EQ(s.color("window"), QColor(0x10, 0x20, 0x30));
  EXPECT_EQ(s.color("ButtonTop"), QColor(10, 20, 30));
  // "#abc" is the short form, with each digit doubled.
  EXPECT_EQ(s.color("Highlight"), QColor(0xaa, 0xbb, 0xcc));
  // Dropped values fall back to the built-in look.
  EXPECT_EQ(s.color("Text"), SkinData().color("Text"));
  EXPECT_FALSE(s.color("NoSuchKey").isValid());
  QFont f = s.font("Default");
  EXPECT_EQ(f.pointSize(), 11);
  EXPECT_TRUE(f.bold());
  // Fonts the skin leaves out (or gets wrong) follow its Default font in
  // family and size and keep their own style.
  EXPECT_EQ(s.font("Caption").pointSize(), 11);
  EXPECT_TRUE(s.font("Caption").bold());
  EXPECT_TRUE(s.font("Link").underline());
  EXPECT_EQ(s.font("Unknown"), f);  // unknown font keys use the default font
  EXPECT_EQ(s.metric("ButtonRadius"), 7);
  // 16 is the built-in width, kept because 200 fails the range check.
  EXPECT_EQ(s.metric("ScrollBarWidth"), 16);  // out of range, default kept
  EXPECT_EQ(s.metric("Nope"), -1);
  // One warning each, for Text, Caption and ScrollBarWidth.
  EXPECT_EQ(s.warnings().size(), 3);
}

TEST_F(SkinFiles, FailuresKeepThePreviousSkin) {
  SkinData s;
  // Every failed load below must leave this skin in place.
  ASSERT_TRUE(s.load("Skins\\Wistler\\skin.ini"));
  // The temporary install holds no Modern folder.
  EXPECT_FALSE(s.load("Skins\\Modern\\skin.ini"));
  EXPECT_FALSE(s.errorString().isEmpty());
  EXPECT_FALSE(s.load(SkinFileForNumber(-1)));
  EXPECT_FALSE(s.loadText("[Colors]\nWindow=#000000\n", "x"));  // no [Skin] section
  EXPECT_FALSE(s.loadText(QByteArray("[Skin]\0", 7), "bin"));
  std::ofstream(root / "Skins" / "big.ini") << "[Skin]\n" << std::string(70000, ';');
  // The file holds a [Skin] header plus 70000 bytes and is expected to be refused for its size.
  EXPECT_FALSE(s.load("Skins\\big.ini"));
  EXPECT_EQ(s.name(), "Test Blue");
  EXPECT_EQ(s.color("Window"), QColor(0x10, 0x20, 0x30));
}

TEST_F(SkinFiles, PaletteCarriesTheSkinColours) {
  SkinData s;
  ASSERT_TRUE(s.load("Skins\\Wistler\\skin.ini"));
  QPalette p = s.palette();
  EXPECT_EQ(p.color(QPalette::Active, QPalette::Window), QColor(0x10, 0x20, 0x30));
  EXPECT_EQ(p.color(QPalette::Active, QPalette::Highlight), QColor(0xaa, 0xbb, 0xcc));
  EXPECT_EQ(p.color(QPalette::Disabled, QPalette::ButtonText), QColor(0x80, 0x80, 0x80));
}

TEST(SkinStyle, StyleSheetParsesAndStylesWidgets) {
  app();
  // Qt reports style sheet syntax errors as warnings; there must be none.
  static QStringList messages;
  messages.clear();
  // The capture-free lambda converts to the plain function pointer qInstallMessageHandler takes,
  // which is why messages is static rather than captured.
  auto old = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
    if (type != QtDebugMsg) messages << msg;
  });
  SkinData s;
  ASSERT_TRUE(s.loadText(kSkin, "test"));
  QWidget w;
  auto* b = new QPushButton("OK", &w);
  auto* link = new QPushButton("Create Free Account", &w);
  link->setProperty("zanvoRole", "link");
  new QLineEdit(&w);
  new QTreeView(&w);
  new QTabWidget(&w);
  ApplySkin(&w, s);
  w.ensurePolished();
  for (QWidget* c : w.findChildren<QWidget*>()) c->ensurePolished();
  w.resize(300, 200);
  // Grabbing paints every widget, so warnings from applying the style sheet show up before the old
  // handler is restored.
  w.grab();
  qInstallMessageHandler(old);
  EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
  // 10, 20 and 30 in hex.
  EXPECT_TRUE(s.styleSheet().contains("#0a141e"));  // ButtonTop
  EXPECT_EQ(b->font().pointSize(), 11);
  EXPECT_EQ(w.palette().color(QPalette::Window), QColor(0x10, 0x20, 0x30));
  ApplySkin(nullptr, s);  // harmless
}

TEST(SkinStyle, ApplicationWideSkin) {
  QApplication& a = app();
  SkinData s;
  ASSERT_TRUE(s.loadText(kSkin, "test"));
  ApplySkin(a, s);
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(0x10, 0x20, 0x30));
  EXPECT_FALSE(a.styleSheet().isEmpty());
  // Every test in the process shares the application, so its style sheet and palette are reset for
  // the tests that follow.
  a.setStyleSheet(QString());
  QApplication::setPalette(QPalette());
}

TEST(SkinNumbers, QtMapping) {
  EXPECT_EQ(SkinFileForNumber(4), "Skins\\Wistler\\skin.ini");
  // 11 mod 6 is 5; -6 is a multiple of 6 but is negative, so it gives an empty name.
  EXPECT_EQ(SkinFileForNumber(11), "Skins\\Modern\\skin.ini");
  EXPECT_TRUE(SkinFileForNumber(-6).isEmpty());
  EXPECT_EQ(FrameSkinFile(), "Skins\\Wistler\\Skin1.ini");
}

namespace {
// Answers the next message box with a button (by its text) or with Escape,
// after checking how it looks.
void answerNextBox(const QString& button, int expectButtons, QString* seenText) {
  // SkinnedMessageBox blocks in its own event loop, so this zero-delay timer runs once that loop
  // starts, when the box is the active modal widget.
  QTimer::singleShot(0, [=] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) {
      ADD_FAILURE() << "no message box";
      return;
    }
    EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->buttons().size(), expectButtons);
    *seenText = box->text();
    if (button.isEmpty()) {
      // Escape picks the box's escape button: the tests expect 2 from a two-button box and 1 from
      // a one-button box.
      QTest::keyClick(box, Qt::Key_Escape);
      return;
    }
    for (QAbstractButton* b : box->buttons())
      if (b->text() == button) b->click();
  });
}
}  // namespace

TEST(SkinnedMessageBoxTest, OkAndCancel) {
  app();
  QString seen;
  answerNextBox("OK", 1, &seen);
  EXPECT_EQ(SkinnedMessageBox(nullptr, "Please select a table first.", false), 1);
  EXPECT_EQ(seen, "Please select a table first.");

  answerNextBox("OK", 2, &seen);
  EXPECT_EQ(SkinnedMessageBox(nullptr, "Quit current game?", true), 1);
  answerNextBox("Cancel", 2, &seen);
  EXPECT_EQ(SkinnedMessageBox(nullptr, "Quit current game?", true), 2);
  answerNextBox(QString(), 2, &seen);
  EXPECT_EQ(SkinnedMessageBox(nullptr, "Watch the game?", true), 2);
  answerNextBox(QString(), 1, &seen);
  // The box must use plain text, so the markup is shown as written.
  EXPECT_EQ(SkinnedMessageBox(nullptr, "<b>not markup</b>", false), 1);
  EXPECT_EQ(seen, "<b>not markup</b>");
}
