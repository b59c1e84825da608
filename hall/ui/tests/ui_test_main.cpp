// GoogleTest with a QApplication: the form tests drive widgets with QTest.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

int main(int argc, char** argv) {
  // An X11 test without a display still runs, on the offscreen platform,
  // and skips what needs X (fails under ZANVO_REQUIRE_DISPLAY=1).
  // Without a platform named (test discovery) the forms run offscreen too.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
      (qEnvironmentVariable("QT_QPA_PLATFORM") == "xcb" && qEnvironmentVariableIsEmpty("DISPLAY")))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("ZANVO_LIGHT_BROWSER")) qputenv("ZANVO_LIGHT_BROWSER", "1");
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
