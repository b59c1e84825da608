// A premium player's own picture from the hall's web pane to another
// client: the "Avatar" button opens the site's upload page in the pane (Qt
// WebEngine), the browser fills and sends the page's own form, and zanvo-cli
// fetches the stored picture as any hall does. The refusals go through the
// same form.
#include <QPushButton>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

#include "cli_player.h"
#include "game_view_fixture.h"
#include "profile_dialog.h"
#include "web_pane.h"

namespace zanvo::testing {
namespace {

std::string FileBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A JavaScript string literal of plain text (names, passwords, addresses).
QString Js(const QString& text) {
  QString out = "'";
  for (QChar c : text) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

class AvatarUpload : public GameViewFixture {
 protected:
  bool logIn() override {
    if (server_->store().Create("vip", "vippass1", "Vippy", 3, 44, true, &vipId_) != server::CreateResult::Created)
      return false;
    if (server_->store().Create("free", "freepass", "Freddy", 4, 12, false, &freeId_) !=
        server::CreateResult::Created)
      return false;
    return loginAs("vip", "vippass1");
  }
  // The upload page is on the vendor's site, the home page's origin.
  std::string webAddress() override { return "http://127.0.0.1:" + std::to_string(server_->httpPort()) + "/"; }

  QWebEngineView* web() { return qobject_cast<QWebEngineView*>(main()->CppWebBrowser->CppWebBrowser_Web); }

  // The script's value in the shown page; invalid when the page went away
  // before it answered or nothing came within the bound.
  QVariant js(const QString& script) {
    // A late answer lands in the shared state, never on a returned frame.
    auto answer = std::make_shared<std::optional<QVariant>>();
    web()->page()->runJavaScript(script, [answer](const QVariant& v) { *answer = v; });
    waitFor([&] { return answer->has_value(); }, 3000);
    return answer->value_or(QVariant());
  }

  // Waits for a loaded upload page that has not been sent yet; its
  // message line ("" for the first visit).
  std::optional<QString> waitForForm() {
    QString message;
    bool ok = waitFor([&] {
      QVariant v = js(
          "document.readyState === 'complete' && document.forms.length === 1 && !window.zanvoSent"
          " ? (document.querySelector('body > p') || {textContent: ''}).textContent : null");
      if (!v.isValid() || v.isNull()) return false;
      message = v.toString();
      return true;
    }, 20000);
    if (!ok) return std::nullopt;
    return message;
  }

  // Fills the page's fields and presses its "Upload" button; `action`, when
  // given, replaces where the form goes (a forged address). The answer
  // page's message line.
  QString send(const QString& user, const QString& password, const std::string& picture,
               const QString& action = {}) {
    QString script = QStringLiteral(
        "(function() {"
        "  var f = document.forms[0];"
        "  f.elements['username'].value = %1;"
        "  f.elements['password'].value = %2;"
        "  var bytes = Uint8Array.from(atob('%3'), function(c) { return c.charCodeAt(0); });"
        "  var chosen = new DataTransfer();"
        "  chosen.items.add(new File([bytes], 'me.bmp', {type: 'image/bmp'}));"
        "  f.elements['file'].files = chosen.files;"
        "  if (%4) f.action = %4;"
        "  window.zanvoSent = true;"
        "  f.querySelector('input[type=submit]').click();"
        "  return f.elements['file'].files.length;"
        "})()")
                         .arg(Js(user), Js(password),
                              QString::fromLatin1(QByteArray::fromStdString(picture).toBase64()), Js(action));
    QVariant chosen = js(script);
    EXPECT_EQ(chosen.toInt(), 1) << "the form took no file";
    std::optional<QString> answer = waitForForm();
    EXPECT_TRUE(answer) << "no answer page";
    return answer.value_or(QString());
  }

  fs::path stored(int32_t accountId) {
    return dir_ / "server" / "site" / server::kAvatarFolder / (std::to_string(accountId) + ".bmp");
  }

  int32_t vipId_ = 0, freeId_ = 0;
};

TEST_F(AvatarUpload, PremiumPictureFromTheWebPaneReachesAnotherClient) {
  ASSERT_TRUE(web()) << "the hall's web pane runs without WebEngine";
  ASSERT_TRUE(waitFor([] { return GetLoginVip() == 1; }));

  // The player's options, "Avatar": the upload page in the web pane, with
  // his user name already in its form.
  QTest::mouseClick(main()->Image_Setup, Qt::LeftButton);
  ui::TForm_HeadChange* options = ui::Forms().Form_HeadChange;
  ASSERT_TRUE(options && options->isVisible());
  QTest::mouseClick(options->bsSkinButton_UserDefined, Qt::LeftButton);
  EXPECT_FALSE(options->isVisible());
  EXPECT_EQ(main()->bsSkinPageControl_R->currentWidget(), main()->bsSkinTabSheet_RGame);
  ASSERT_TRUE(waitForForm()) << web()->url().toString().toStdString();
  EXPECT_EQ(web()->url().path(), "/zanvo/up.asp");
  EXPECT_EQ(js("document.forms[0].elements['username'].value").toString(), "vip");

  const std::string picture = BmpPicture(QColor(255, 0, 255));
  ASSERT_EQ(picture.size(), 1782u);
  EXPECT_EQ(send("vip", "vippass1", picture), "Your avatar has been uploaded.");
  EXPECT_EQ(FileBytes(stored(vipId_)), picture);

  // Each refusal answers on the page and changes no stored picture.
  const std::string other = BmpPicture(QColor(0, 128, 0));
  const QString forged = QStringLiteral("/zanvo/up.asp?username=vip&guid=%1").arg(vipId_);
  struct Refusal {
    const char* name;
    QString user, password;
    std::string picture;
    QString action;
    QString answer;
  } refusals[] = {
      {"a picture of another size", "vip", "vippass1", BmpPicture(QColor(0, 128, 0), 16), {},
       "The picture must be 24 by 24 pixels."},
      {"a free account", "free", "freepass", other, {}, "This feature is premium members only."},
      {"a free account sent to the premium player's guid", "free", "freepass", other, forged,
       "This feature is premium members only."},
      {"the premium player's guid without his password", "vip", "", other, forged, "Invalid UserName or Password."},
      {"a wrong password", "vip", "guessed1", other, {}, "Invalid UserName or Password."},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(send(r.user, r.password, r.picture, r.action), r.answer);
    EXPECT_EQ(FileBytes(stored(vipId_)), picture);
    EXPECT_FALSE(fs::exists(stored(freeId_)));
  }

  // Another client fetches the picture as a hall does: byte for byte.
  CliPlayer other_client;
  ASSERT_TRUE(other_client.start(dir_));
  const fs::path fetched = dir_ / "fetched.bmp";
  other_client.send(QStringLiteral("avatar %1 %2").arg(vipId_).arg(QString::fromStdString(fetched.string())));
  ASSERT_GE(other_client.waitLine(QStringLiteral("avatar %1 1782 ").arg(vipId_)), 0)
      << other_client.lines().join("\n").toStdString();
  EXPECT_EQ(FileBytes(fetched), picture);
  // Nothing was stored for the free account: an error, and no file.
  const fs::path none = dir_ / "none.bmp";
  other_client.send(QStringLiteral("avatar %1 %2").arg(freeId_).arg(QString::fromStdString(none.string())));
  EXPECT_GE(other_client.waitLine(QStringLiteral("ERROR avatar %1:").arg(freeId_)), 0)
      << other_client.lines().join("\n").toStdString();
  EXPECT_FALSE(fs::exists(none));
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join("|").toStdString();
}

}  // namespace
}  // namespace zanvo::testing
