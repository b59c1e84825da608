// The web pane with Qt WebEngine on a private X server (as root WebEngine
// needs QTWEBENGINE_DISABLE_SANDBOX=1, set for this test only).
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <fstream>
#include <functional>

#include "needs_display.h"
#include "web_pane.h"
#include "zanvo/platform/paths.h"

namespace zanvo::ui {
namespace {

bool WaitFor(const std::function<bool()>& done, int ms = 20000) {
  for (int waited = 0; waited < ms; waited += 20) {
    if (done()) return true;
    QTest::qWait(20);
  }
  return done();
}

TEST(WebPane, ToolbarNavigationAndAddressBox) {
  ZANVO_NEEDS_DISPLAY(QGuiApplication::platformName() == "xcb") << "needs an X display";
  QTemporaryDir dir;
  SetInstallRoot(dir.path().toStdString());
  std::ofstream(dir.filePath("one.html").toStdString()) << "<html><body><a id=n href='two.html'>two</a></body></html>";
  std::ofstream(dir.filePath("two.html").toStdString()) << "<html><body>two</body></html>";
  QString one = QUrl::fromLocalFile(dir.filePath("one.html")).toString();
  QString two = QUrl::fromLocalFile(dir.filePath("two.html")).toString();

  QWidget lobby;
  TWebPane pane;
  pane.resize(800, 600);
  pane.show();
  pane.setCataloguePanel(&lobby);
  ASSERT_FALSE(pane.lightMode()) << "WebEngine did not start";

  // An empty address does nothing.
  pane.bsSkinEdit_Web->setText("  ");
  QTest::keyClick(pane.bsSkinEdit_Web, Qt::Key_Return);
  EXPECT_TRUE(pane.address().isEmpty());

  // Local pages leave the box empty; back and forward walk the history.
  QStringList reports;  // what the browser reported, in order
  QObject::connect(&pane, &TWebPane::addressChanged, [&](const QString& u) { reports << u; });
  auto reported = [&](const QString& u) { return WaitFor([&] { return !reports.isEmpty() && reports.last() == u; }); };
  pane.bsSkinEdit_Web->setText(one);
  QTest::keyClick(pane.bsSkinEdit_Web, Qt::Key_Return);
  ASSERT_TRUE(reported(one)) << reports.join(' ').toStdString();
  EXPECT_TRUE(pane.bsSkinEdit_Web->text().isEmpty());
  EXPECT_EQ(pane.address(), one);
  pane.navigate(two);
  ASSERT_TRUE(reported(two));
  QTest::mouseClick(pane.Image_CWB_Back, Qt::LeftButton);
  ASSERT_TRUE(reported(one));
  QTest::mouseClick(pane.Image_CWB_Next, Qt::LeftButton);
  ASSERT_TRUE(reported(two));
  QTest::mouseClick(pane.Image_CWB_Refresh, Qt::LeftButton);
  QTest::mouseClick(pane.Image_CWB_Stop, Qt::LeftButton);
  EXPECT_EQ(pane.address(), two);

  // A web address shows in the box even when the page cannot be loaded.
  pane.navigate("http://127.0.0.1:9/page.html");
  ASSERT_TRUE(WaitFor([&] { return pane.bsSkinEdit_Web->text() == "http://127.0.0.1:9/page.html"; }));

  // The catalogue switch hides and shows the lobby's left panel.
  lobby.show();
  QTest::mouseClick(pane.Image_MaxWeb, Qt::LeftButton);
  EXPECT_TRUE(lobby.isHidden());
  EXPECT_EQ(pane.Image_MaxWeb->toolTip(), "Show Lobby");
  QTest::mouseClick(pane.Image_MaxWeb, Qt::LeftButton);
  EXPECT_FALSE(lobby.isHidden());
  EXPECT_EQ(pane.Image_MaxWeb->toolTip(), "Full Screen Show");
  SetInstallRoot({});
}

}  // namespace
}  // namespace zanvo::ui
