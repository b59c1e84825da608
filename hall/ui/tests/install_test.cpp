// Installing a game from the catalogue: the download dialog, the signed
// installer, the wait for its "OK.Dat" and the installed-games list.
#include <signal.h>

#include <QMenu>
#include <QProgressBar>
#include <QSplitter>
#include <QTreeWidget>

#include "download_dialog.h"
#include "hall_fixture.h"
#include "zanvo/ui/file_loader.h"
#include "zanvo/ui/signature.h"
#ifdef ZANVO_CHESS_PACKAGE
#include "zanvo/server/account_store.h"
#include "zanvo/server/config.h"
#include "zanvo/server/demo.h"
#include "zanvo/server/web_site.h"
#endif

namespace zanvo::testing {
namespace {

// An installer as the hall runs it: a program started in the installation
// folder that puts the game in place and then writes "OK.Dat".
std::string Installer(const std::string& body, size_t size) {
  // Builds a shell script in three parts: the body, then "exit 0", then a final "#" line padded
  // with 'x' so the whole string is exactly `size` bytes. The shell stops at "exit 0", and the
  // padding sits on a comment line.
  std::string s = "#!/bin/sh\n" + body + "\nexit 0\n#";
  // Worked example: if the unpadded script is 120 bytes and size is 4096, it adds 4096 - 120 - 1 =
  // 3975 'x' and then the "\n", giving 4096. A script already at or over `size` gets no padding
  // and ends up one byte longer than itself.
  if (s.size() < size) s += std::string(size - s.size() - 1, 'x');
  return s + "\n";
}
// OK.Dat is written last, so it only exists once Game/Chess/Chess is in place. The file holds
// "chess program", which is 13 bytes.
const char* kGoodInstall = "mkdir -p Game/Chess && printf 'chess program' > Game/Chess/Chess && : > OK.Dat";
// Never finishes: records its process id and waits.
const char* kStuckInstall = "echo $$ > installer.pid\nexec sleep 60";

// The fixture's web_ routes serve package_ and signature_ as Chess.exe and Chess.exe.sig. The
// tests change these, along with packageStatus_ and slow_, under webLock_ because the handlers run
// on the server's threads.
class Install : public HallFixture {
 protected:
  void SetUp() override {
    // The status, package and slow flag are read under the lock. The body is copied into a
    // shared_ptr because the content provider runs after the handler returns and must not see a
    // later publish().
    web_.Get("/Zanvo/download/Chess.exe", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard<std::mutex> g(webLock_);
      res.status = packageStatus_;
      if (packageStatus_ != 200) return;
      auto body = std::make_shared<std::string>(package_);
      bool slow = slow_;
      res.set_content_provider(body->size(), "application/octet-stream",
                               [body, slow](size_t offset, size_t length, httplib::DataSink& sink) {
                                 // A slow site hands out 1024 bytes at a time.
                                 size_t n = std::min(length, slow ? size_t{1024} : body->size() - offset);
                                 // Every chunk after the first waits 300 ms. A 40000-byte package
                                 // in chunks of at most 1024 bytes takes 40 chunks, so about 39 ×
                                 // 0.3 ≈ 11.7 s, which leaves time to cancel midway.
                                 if (slow && offset > 0) std::this_thread::sleep_for(std::chrono::milliseconds(300));
                                 sink.write(body->data() + offset, n);
                                 return true;
                               });
    });
    web_.Get("/Zanvo/download/Chess.exe.sig", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard<std::mutex> g(webLock_);
      // An empty signature_ stands for an unsigned package: the .sig request gets 404.
      if (signature_.empty()) {
        res.status = 404;
        return;
      }
      res.set_content(signature_, "application/octet-stream");
    });
    HallFixture::SetUp();
    // Each test gets a fresh key pair. The public half goes where the hall reads the vendor key,
    // and secret_ stays here so publish() can sign.
    ASSERT_TRUE(MakeKeyPair(key_, secret_));
    ASSERT_TRUE(WritePublicKeyFile(dir_ / "Game" / "dat" / "Vendor.key", key_));
  }
  void TearDown() override {
    // Any package download is cancelled and waited for before the base fixture's teardown runs.
    FileLoader().cancelPackage();
    FileLoader().wait();
    HallFixture::TearDown();
  }

  // The site serves `package`, signed unless told otherwise; the catalogue
  // states `statedSize` for it.
  void publish(const std::string& package, int64_t statedSize, bool sign = true) {
    // Precondition: kTestCatalogue contains " 5000 101 Chess". If find returned npos, replace
    // would throw std::out_of_range.
    std::string catalogue = kTestCatalogue;
    size_t at = catalogue.find(" 5000 101 Chess");
    // Replaces the 5 characters " 5000" with the stated size. For example, 4096 gives " 4096 101
    // Chess".
    catalogue.replace(at, 5, " " + std::to_string(statedSize));
    setVersionFile(catalogue);
    std::lock_guard<std::mutex> g(webLock_);
    package_ = package;
    // Cleared every time, so publish(..., false) after a signed publish leaves the site unsigned.
    signature_.clear();
    if (sign) {
      // SignFile works on a path, so the package goes through a temporary file, which is removed
      // before the hall could see it.
      fs::path f = dir_ / "signing";
      std::ofstream(f, std::ios::binary) << package;
      Signature sig{};
      // ASSERT_TRUE inside a void helper only returns from publish(); the calling test goes on
      // running.
      ASSERT_TRUE(SignFile(f, secret_, sig));
      fs::remove(f);
      // The signature's raw bytes are stored in a std::string and served as they are.
      signature_.assign(reinterpret_cast<const char*>(sig.data()), sig.size());
    }
  }
  void logIn() {
    startHall();
    typeLogin("alice", "secret");
    QTest::mouseClick(login()->bsSkinButton_OK, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return login() == nullptr; }));
  }
  // Depends on the catalogue layout: Chess is the first child of the second top-level node.
  QTreeWidgetItem* chessNode() { return main()->bsSkinTreeView_Game->topLevelItem(1)->child(0); }
  void doubleClick(QTreeWidgetItem* node) {
    QTreeWidget* tree = main()->bsSkinTreeView_Game;
    tree->scrollToItem(node);
    QPoint at = tree->visualItemRect(node).center();
    // The press and release come before the double-click event, as in a real double click, so the
    // node is already current when the double click arrives.
    QTest::mousePress(tree->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
  }
  // Double clicks the game and answers the question with OK.
  ui::TForm_DownGame* startInstall() {
    doubleClick(chessNode());
    // EXPECT rather than ASSERT, so the dialog pointer is still returned; callers assert on it.
    EXPECT_TRUE(messages_.contains("Install the game?")) << messages_.join("|").toStdString();
    return main()->Form_DownGame;
  }
  bool finished(ui::TForm_DownGame* d) {
    // "Finished" means all three hold: the flag is set, the OK button reads "Finish", and Cancel
    // is disabled.
    return d && d->finished && d->bsSkinButton_DownGame_OK->text() == "Finish" && !d->bsSkinButton_Cancle->isEnabled();
  }
  // Both the splitter and the header panel must be enabled; the install dialog disables them while
  // it is open.
  bool mainWindowEnabled() { return main()->bsSkinSplitter_Mid->isEnabled() && main()->Panel_Head->isEnabled(); }

  PublicKey key_{};
  SecretKey secret_{};
  std::string package_, signature_;
  // Read by the package handler under webLock_. Any value other than 200 is sent with no body.
  int packageStatus_ = 200;
  bool slow_ = false;
};

TEST_F(Install, DownloadsRunsAndRecordsTheGame) {
  const std::string package = Installer(kGoodInstall, 4096);
  // The padding makes the file match the catalogue's stated size exactly.
  ASSERT_EQ(package.size(), 4096u);
  publish(package, 4096);
  logIn();
  ASSERT_FALSE(ui::TForm_DodiZadira::EntryOf(chessNode())->installed);

  QPointer<ui::TForm_DownGame> d = startInstall();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->windowTitle(), "Installing");
  EXPECT_FALSE(mainWindowEnabled()) << "the main window takes input during the install";
  ASSERT_TRUE(waitFor([&] { return finished(d); }));
  EXPECT_EQ(d->bsSkinGauge_DownGame->value(), 100);
  EXPECT_EQ(d->bsSkinStdLabel_Percent->text(), "100%");
  // The downloaded package is kept as Chess.exe in the installation folder until the installer has
  // run.
  EXPECT_TRUE(fs::exists(dir_ / "Chess.exe"));

  QTest::mouseClick(d->bsSkinButton_DownGame_OK, Qt::LeftButton);
  // After OK on a finished download the dialog runs the installer, shows the waiting label and
  // disables OK until it is done.
  EXPECT_TRUE(d->bsSkinStdLabel_Waite->isVisibleTo(d));
  EXPECT_FALSE(d->bsSkinButton_DownGame_OK->isEnabled());
  // 20 s covers running the installer and waiting for its OK.Dat.
  ASSERT_TRUE(waitFor([&] { return d.isNull(); }, 20000));
  EXPECT_TRUE(messages_.filter("retry").isEmpty()) << messages_.join("|").toStdString();

  // Recorded in G2.dat (there is no G22.dat), the files cleaned up, the tree updated.
  auto size = static_cast<int32_t>(fs::file_size(dir_ / "Game" / "Chess" / "Chess"));
  const InstalledGame* g = LoadInstalledList().find("Chess");
  ASSERT_TRUE(g);
  EXPECT_FLOAT_EQ(g->version, 1.0f);
  EXPECT_EQ(g->size, size);
  EXPECT_TRUE(fs::exists(dir_ / "Game" / "dat" / "G2.dat"));
  EXPECT_FALSE(fs::exists(dir_ / "Game" / "dat" / "G22.dat"));
  for (const char* gone : {"Chess.exe", "Chess.exe.sig", "OK.Dat"}) EXPECT_FALSE(fs::exists(dir_ / gone)) << gone;
  TTree* chess = ui::TForm_DodiZadira::EntryOf(chessNode());
  EXPECT_TRUE(chess->installed);
  EXPECT_EQ(chess->installedSize, size);
  EXPECT_TRUE(chessNode()->isExpanded());
  EXPECT_TRUE(mainWindowEnabled());

  // A G22.dat that exists takes the record in text form; the same slot is updated.
  ASSERT_TRUE(WriteFileAtomic(dir_ / "Game" / "dat" / "G22.dat", "1\n-1.000000 0 END\n"));
  messages_.clear();
  // "Install new version" acts on the current node, here the Chess room.
  main()->bsSkinTreeView_Game->setCurrentItem(chessNode()->child(0));
  main()->UpGame->trigger();  // "Install new version"
  EXPECT_TRUE(messages_.contains("Install the game?"));
  d = main()->Form_DownGame;
  ASSERT_TRUE(d);
  ASSERT_TRUE(waitFor([&] { return finished(d); }));
  QTest::mouseClick(d->bsSkinButton_DownGame_OK, Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return d.isNull(); }, 20000));
  std::string text = ReadFileText(dir_ / "Game" / "dat" / "G22.dat").value_or("");
  // With size 13 the file reads "2\n1.000000 13 Chess\n-1.000000 0 END\n": the count goes from 1
  // to 2 and the Chess record goes in ahead of END.
  EXPECT_EQ(text, "2\n1.000000 " + std::to_string(size) + " Chess\n-1.000000 0 END\n");
}

TEST_F(Install, RefusedDownloadsRunNothing) {
  struct Case {
    const char* name;
    std::string package;
    int64_t stated;
    bool sign;
    int status;
    QString message;
  } cases[] = {
      {"unsigned", Installer(kGoodInstall, 4096), 4096, false, 200,
       "The package is not signed by the vendor and was deleted, please retry later."},
      {"catalogue size larger than the file", Installer(kGoodInstall, 4096), 5000, true, 200,
       "Failed to download the package, please retry later."},
      {"server error", Installer(kGoodInstall, 4096), 4096, true, 500,
       "Failed to download the package, please retry later."},
  };
  logIn();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // publish() resets the package and signature but not the status, so the status is set
    // separately under the lock.
    publish(c.package, c.stated, c.sign);
    {
      std::lock_guard<std::mutex> g(webLock_);
      packageStatus_ = c.status;
    }
    // The catalogue's size comes with the next login; here it is set directly.
    ui::TForm_DodiZadira::EntryOf(chessNode())->packageSize = static_cast<int32_t>(c.stated);
    messages_.clear();
    QPointer<ui::TForm_DownGame> d = startInstall();
    ASSERT_TRUE(d);
    ASSERT_TRUE(waitFor([&] { return messages_.contains(c.message); })) << messages_.join("|").toStdString();
    EXPECT_FALSE(d->finished) << "Finish offered";
    EXPECT_NE(d->bsSkinButton_DownGame_OK->text(), "Finish");
    // Game/Chess/Chess is only ever created by the installer script, so its absence shows the
    // installer never ran.
    EXPECT_FALSE(fs::exists(dir_ / "Game" / "Chess" / "Chess")) << "the installer ran";
    // The deleted file is checked only in the unsigned case; in the other cases Chess.exe is not
    // checked.
    if (c.status == 200 && !c.sign) {
      EXPECT_FALSE(fs::exists(dir_ / "Chess.exe")) << "the unsigned file was kept";
    }
    // The dialog stays until the player cancels.
    QTest::mouseClick(d->bsSkinButton_Cancle, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return d.isNull(); }));
    EXPECT_TRUE(mainWindowEnabled());
  }
  // None of the refused attempts recorded the game.
  EXPECT_FALSE(LoadInstalledList().find("Chess"));
}

TEST_F(Install, CancelStopsTheDownload) {
  // 40000 bytes combined with slow_ makes the download take roughly 12 s.
  publish(Installer(kGoodInstall, 40000), 40000);
  {
    std::lock_guard<std::mutex> g(webLock_);
    slow_ = true;
  }
  logIn();
  QPointer<ui::TForm_DownGame> d = startInstall();
  ASSERT_TRUE(d);
  // Waiting for some progress makes sure the cancel lands mid-download.
  ASSERT_TRUE(waitFor([&] { return d->bsSkinGauge_DownGame->value() > 0; }));
  // "Hide" while it downloads puts the hall's windows out of the way; the
  // download goes on.
  EXPECT_EQ(d->bsSkinButton_DownGame_OK->text(), "Hide");
  QTest::mouseClick(d->bsSkinButton_DownGame_OK, Qt::LeftButton);
  EXPECT_TRUE(main()->isMinimized());
  EXPECT_TRUE(d->isMinimized());
  EXPECT_TRUE(FileLoader().packageBusy());
  // The package is still downloading, so the installer has not started.
  EXPECT_FALSE(d->installing());
  // Both windows are restored first so the Cancel click reaches a visible button.
  d->showNormal();
  main()->showNormal();
  QTest::mouseClick(d->bsSkinButton_Cancle, Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return d.isNull(); }));
  ASSERT_TRUE(waitFor([] { return !FileLoader().packageBusy(); })) << "the download kept running";
  // file_size throws if Chess.exe is missing, so this also requires the partial file to be left on
  // disk.
  auto size = fs::file_size(dir_ / "Chess.exe");
  // A file shorter than 40000 bytes shows the download stopped before the end.
  EXPECT_LT(size, 40000u);
  EXPECT_TRUE(mainWindowEnabled());
  EXPECT_FALSE(fs::exists(dir_ / "Game" / "Chess" / "Chess"));
}

TEST_F(Install, InstallerThatNeverFinishesIsGivenUp) {
  publish(Installer(kStuckInstall, 2048), 2048);
  logIn();
  QPointer<ui::TForm_DownGame> d = startInstall();
  ASSERT_TRUE(d);
  // The installer wait is shortened to 2.5 s. It is set before OK is clicked, so the give-up
  // happens well inside the 20 s wait below.
  d->installWaitMs = 2500;
  ASSERT_TRUE(waitFor([&] { return finished(d); }));
  QTest::mouseClick(d->bsSkinButton_DownGame_OK, Qt::LeftButton);
  // The window keeps running its timers while the installer is waited for.
  ASSERT_TRUE(waitFor([&] { return fs::exists(dir_ / "installer.pid"); }));
  // The gauge moving while the installer is waited for shows the timers are still firing.
  ASSERT_TRUE(waitFor([&] { return d && d->bsSkinGauge_DownGame->value() >= 5; }));
  EXPECT_TRUE(d->installing());
  // The dialog closes by itself once the wait runs out.
  ASSERT_TRUE(waitFor([&] { return d.isNull(); }, 20000));
  EXPECT_TRUE(messages_.contains("The installation did not finish, please retry later."))
      << messages_.join("|").toStdString();
  EXPECT_FALSE(LoadInstalledList().find("Chess"));
  EXPECT_FALSE(fs::exists(dir_ / "Game" / "dat" / "G2.dat"));
  EXPECT_FALSE(ui::TForm_DodiZadira::EntryOf(chessNode())->installed);
  // value_or("0") turns a missing pid file into 0, which fails the ASSERT_GT below instead of
  // pointing kill at a wrong process.
  pid_t pid = std::stoi(ReadFileText(dir_ / "installer.pid").value_or("0"));
  ASSERT_GT(pid, 0);
  // Signal 0 only checks whether the process exists; kill returns non-zero once no such process
  // remains.
  EXPECT_NE(::kill(pid, 0), 0) << "the installer is still running";
  EXPECT_TRUE(mainWindowEnabled());
}

TEST_F(Install, ReplacedProgramAsksToInstallAgain) {
  publish(Installer(kGoodInstall, 4096), 4096);
  fs::create_directories(dir_ / "Game" / "Chess");
  // "a program of another size" is 25 bytes, while the list records 13 below.
  std::ofstream(dir_ / "Game" / "Chess" / "Chess") << "a program of another size";
  InstalledList list;
  list.record("Chess", 1.0f, 13);
  ASSERT_TRUE(SaveInstalledList(list));
  logIn();
  // The list alone still marks the game installed.
  ASSERT_TRUE(ui::TForm_DodiZadira::EntryOf(chessNode())->installed);
  // Answering Cancel means no download dialog is opened and the view stays in the lobby.
  questionAnswer_ = 2;  // Cancel
  QTreeWidgetItem* room = chessNode()->child(0);
  doubleClick(room);
  EXPECT_TRUE(messages_.contains("Install the game?"));
  EXPECT_EQ(main()->view, ui::kViewLobby);
  EXPECT_FALSE(main()->Form_DownGame);
  EXPECT_TRUE(mainWindowEnabled());
}

// Enter on the current node does what a double click does, so the catalogue
// works from the keyboard; the arrows only move the current node.
TEST_F(Install, EnterOnTheCurrentNodeActsLikeADoubleClick) {
  publish(Installer(kGoodInstall, 4096), 4096);
  logIn();
  QTreeWidget* tree = main()->bsSkinTreeView_Game;
  // Answering No asks the question without starting a download, so the message count shows each
  // activation.
  questionAnswer_ = 0;  // "Install the game?" is answered No
  tree->setFocus();
  tree->setCurrentItem(chessNode());
  QTest::keyClick(tree, Qt::Key_Down);
  // Down only moves the current node and asks nothing.
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join("|").toStdString();
  tree->setCurrentItem(chessNode());
  QTest::keyClick(tree, Qt::Key_Return);
  EXPECT_EQ(messages_, QStringList{"Install the game?"});
  EXPECT_TRUE(mainWindowEnabled());
}

TEST_F(Install, TreeMenu) {
  publish(Installer(kGoodInstall, 4096), 4096);
  logIn();
  QTreeWidget* tree = main()->bsSkinTreeView_Game;
  QTreeWidgetItem* room = chessNode()->child(0);
  // "News" is the first child of the first top-level node, a web-link entry.
  QTreeWidgetItem* news = tree->topLevelItem(0)->child(0);
  ASSERT_EQ(news->text(0), "News");
  struct Case {
    const char* name;
    QTreeWidgetItem* node;
    ui::TForm_DodiZadira::NodeKind kind;
    QString caption;
    bool premium;
  } cases[] = {
      {"web link", news, ui::TForm_DodiZadira::kNodeWebLink, "Play now", false},
      {"room of a game not installed", room, ui::TForm_DodiZadira::kNodeRoom, "Install new version", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(main()->KindOf(c.node), c.kind);
    tree->scrollToItem(c.node);
    QPoint at = tree->visualItemRect(c.node).center();
    // A right press and release opens the tree's popup menu; the wait below allows for it
    // appearing asynchronously.
    QTest::mousePress(tree->viewport(), Qt::RightButton, {}, at);
    QTest::mouseRelease(tree->viewport(), Qt::RightButton, {}, at);
    ASSERT_TRUE(waitFor([&] { return main()->bsSkinPopupMenu_GameTree->isVisible(); }));
    EXPECT_EQ(main()->PlaynowWebsite1->text(), c.caption);
    EXPECT_EQ(main()->Orderpremiumaccount1->isVisible(), c.premium);
    EXPECT_EQ(main()->UpGame->isVisible(), c.premium);
    // The menu is hidden before the next case so the visibility wait starts from a closed menu.
    main()->bsSkinPopupMenu_GameTree->hide();
  }
  EXPECT_EQ(main()->KindOf(chessNode()), ui::TForm_DodiZadira::kNodeGame);

  // A single left click on the node that was selected already opens the menu
  // once the double-click interval has passed; the click that selects a node
  // opens nothing, and neither does a double click.
  questionAnswer_ = 0;  // the double click's "Install the game?" is answered No
  struct Click {
    const char* name;
    QTreeWidgetItem* selected;
    bool twice;
    bool menu;
  } clicks[] = {
      {"single click on the selected room", room, false, true},
      {"the click that selects the room", news, false, false},
      {"double click on the selected room", room, true, false},
  };
  for (const Click& c : clicks) {
    SCOPED_TRACE(c.name);
    tree->setCurrentItem(c.selected);
    // The click always lands on the room; only the node that was current before the click differs.
    QPoint at = tree->visualItemRect(room).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    if (c.twice) QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(tree->currentItem(), room);
    // The single-click timer runs only when the room was already current and no double click
    // followed.
    EXPECT_EQ(main()->GameTreeSingleClick->isActive(), c.menu);
    if (!c.menu) continue;
    // The menu waits for the timer, so it must not be open right after the click.
    EXPECT_FALSE(main()->bsSkinPopupMenu_GameTree->isVisible());  // not before the interval
    ASSERT_TRUE(waitFor([&] { return main()->bsSkinPopupMenu_GameTree->isVisible(); }));
    EXPECT_EQ(main()->PlaynowWebsite1->text(), "Install new version");
    main()->bsSkinPopupMenu_GameTree->hide();
  }
  // Only the double-click case asked the question, and it asked once.
  EXPECT_EQ(messages_, QStringList{"Install the game?"});
  messages_.clear();

  // "Play now" on a web link opens its page with the toolbar shown.
  main()->bsSkinPanel_RPageGT->setVisible(false);
  tree->setCurrentItem(news);
  main()->PlaynowWebsite1->trigger();
  EXPECT_TRUE(main()->bsSkinPanel_RPageGT->isVisibleTo(main()));
  EXPECT_EQ(main()->CppWebBrowser->address(), "http://h/news");
  main()->Howtoplay1->trigger();
  // "Howtoplay" takes the node's address and appends /help.asp.
  EXPECT_EQ(main()->CppWebBrowser->address(), "http://h/news/help.asp");
}

#ifdef ZANVO_CHESS_PACKAGE
// The real Chess package of the build, published and signed by the demo's
// reference web site, installed into a hall that has no game yet.
TEST_F(Install, ChessPackageFromTheReferenceSite) {
  fs::path demo = dir_ / "demo";
  fs::create_directories(demo / "site" / "Zanvo" / "download");
  fs::copy_file(ZANVO_CHESS_PACKAGE, demo / "site" / "Zanvo" / "download" / "Chess.exe");
  fs::path config;
  std::string error;
  ASSERT_TRUE(server::PrepareDemo(demo, config, error)) << error;
  server::ServerConfig cfg;
  ASSERT_TRUE(server::LoadConfig(config, cfg, error)) << error;
  auto store = server::AccountStore::Open(cfg.database, cfg.pwhash, error);
  ASSERT_TRUE(store) << error;
  server::WebSite site(*store, cfg.site);
  // Port 0 lets the system choose a free port, which is read back through site.port().
  ASSERT_TRUE(site.Start("127.0.0.1", 0, error)) << error;

  // The hall: the demo's vendor key and web site, the scripted login server.
  fs::copy_file(demo / "hall" / "Game" / "dat" / "Vendor.key", dir_ / "Game" / "dat" / "Vendor.key",
                fs::copy_options::overwrite_existing);
  std::string base = "http://127.0.0.1:" + std::to_string(site.port());
  // Web addresses point at the demo site, and the two host entries point at the fixture's server_
  // port and the port after it.
  std::ofstream(dir_ / "Game" / "dat" / "G4.dat")
      << base << "/index.html " << base << "/order.html " << server_.port() << ",127.0.0.1 " << server_.port() + 1
      << ",127.0.0.1 " << base << "/avatar/ 127.0.0.1\n";
  logIn();
  QTreeWidgetItem* chess = main()->bsSkinTreeView_Game->topLevelItem(1)->child(0);
  ASSERT_EQ(chess->text(0), "Chess");
  // The catalogue from the demo site states the real package size.
  EXPECT_EQ(ui::TForm_DodiZadira::EntryOf(chess)->packageSize, static_cast<int32_t>(fs::file_size(ZANVO_CHESS_PACKAGE)));
  doubleClick(chess);
  QPointer<ui::TForm_DownGame> d = main()->Form_DownGame;
  ASSERT_TRUE(d);
  // A real package gets longer timeouts than the small test scripts.
  ASSERT_TRUE(waitFor([&] { return finished(d); }, 30000)) << messages_.join("|").toStdString();
  QTest::mouseClick(d->bsSkinButton_DownGame_OK, Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return d.isNull(); }, 40000));
  EXPECT_TRUE(messages_.filter("retry").isEmpty()) << messages_.join("|").toStdString();
  for (const char* f : {"Chess", "libknightcore.so", "libknightmind.so", "chess.dat"})
    EXPECT_TRUE(fs::exists(dir_ / "Game" / "Chess" / f)) << f;
  // The installed program keeps its owner execute bit.
  EXPECT_NE(fs::status(dir_ / "Game" / "Chess" / "Chess").permissions() & fs::perms::owner_exec, fs::perms::none);
  const InstalledGame* g = LoadInstalledList().find("Chess");
  ASSERT_TRUE(g);
  EXPECT_EQ(g->size, static_cast<int32_t>(fs::file_size(dir_ / "Game" / "Chess" / "Chess")));
  EXPECT_TRUE(ui::TForm_DodiZadira::EntryOf(chess)->installed);
  // The site is stopped before `store`, which it was built on, goes out of scope.
  site.Stop();
}
#endif

}  // namespace
}  // namespace zanvo::testing
