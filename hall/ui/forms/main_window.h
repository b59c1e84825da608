#pragma once
// TForm_DodiZadira: the hall's main window. It owns no network code: the
// session core posts notifications to its handle, and it reads the room
// model and sends requests through the session facade.
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QVector>
#include <QWidget>
#include <map>
#include <memory>
#include <optional>

#include "countries.h"
#include "hall_common.h"
#include "native_hooks.h"
#include "web_pane.h"
#include "widgets.h"
#include "zanvo/skin/skin.h"
#include "zanvo/ui/local_files.h"

class QFrame;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTableWidget;
class QTextEdit;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace zanvo::ui {

class TForm_Telnet;
class THallViews;
class TRoomView;
class TTournamentView;
class TPlayerList;
class TRoomChat;
class TFriendsTree;
class TForm_DownGame;
class TForm_TalkWithFriend;

// The notifications a game process may send to the main window's X11 window.
bool IsGameProcessMessage(uint32_t message);

enum HallView { kViewLobby = 1, kViewRoom = 2, kViewGame = 3 };

class TForm_DodiZadira : public QWidget {
  Q_OBJECT
 public:
  explicit TForm_DodiZadira(QWidget* parent = nullptr);
  ~TForm_DodiZadira() override;

  // ---- state (owned by the window) ----
  int view = kViewLobby;
  bool roomDataReady = false;
  bool gameLoaded = false;
  bool enterFailed = false;
  WindowHandle gameWindow = 0;
  QString gameName;
  TTree* currentRoom = nullptr;
  QString gameWebAddress;
  int lastGameId = -1;
  QTreeWidgetItem* lastGameNode = nullptr;
  QTreeWidgetItem* installNode = nullptr;
  bool installPending = false;
  bool fullScreen = false;
  int roomLayout = 0;
  QString tournamentText, tournamentBanner;
  QString channelIn, channelOut;  // "msgin_%d", "msgout_%d"
  bool windowAlive = false;
  int skinNumber = kDefaultSkin;
  int builtinIconCount = 0;
  int facePage = 1;
  QStringList faceCodes;
  int tick = 0;

  HallSettings settings;            // G4.dat
  std::optional<Catalogue> catalogue;  // G5.dat after login

  // ---- handles ----
  WindowHandle handle() const { return pump_->handle(); }  // in-process
  WindowHandle crossProcessHandle();                        // X11 window id
  // Feeds one notification through the table (the pump and the X11 filter
  // call this; tests may too).
  void dispatchMessage(const WindowMessage& m);

  // ---- used by the login dialog ----
  TForm_Telnet* loginDialog() const;
  void setLoginDialog(TForm_Telnet* d);
  void showLoginDialog();
  // Login accepted, steps 4 and 5: web pane, then the catalogue.
  void ShowBrowserAfterLogin();
  void LoadCatalogue();
  // Appends the 65 built-in avatars for the account-creation dialog.
  void PrepareAvatarsForAccountCreation();

  // ---- the catalogue tree (main_window_catalogue.cpp) ----
  // The catalogue entry of a tree node (nullptr for none).
  static TTree* EntryOf(const QTreeWidgetItem* node);
  enum NodeKind { kNodeGroup, kNodeWebLink, kNodeGame, kNodeRoom };
  NodeKind KindOf(const QTreeWidgetItem* node) const;
  // Opening a game from a room node: enters the room when the game's program
  // is installed with its recorded size, else asks to install the game.
  void OpenGame(QTreeWidgetItem* roomNode);
  // Asking to install: closes a running game program first (its quit report
  // continues), then asks and starts the download.
  void AskInstall(QTreeWidgetItem* gameNode);
  void ContinueInstall();
  // The download dialog recorded the game: picture, installed state, tree.
  void GameInstalled(TTree* game, int32_t installedSize);
  // The main window's own controls, not the dialogs it owns.
  void SetMainWindowEnabled(bool on);
  // The package's address on the vendor's site ("" when the home page
  // names no web site).
  QString PackageUrl(const TTree& game) const;

  // ---- controls (named as the hall's forms name them) ----
  QFrame* Panel_Head = nullptr;
  QLabel* Image_Head = nullptr;
  QLabel* Image_HeadRight = nullptr;
  TMyimage* Image_LeaveHouse = nullptr;
  TMyimage* Image_Play = nullptr;
  TMyimage* Image_Setup = nullptr;
  TMyimage* Image_HomePage = nullptr;
  TMyimage* Image_Buy = nullptr;
  TMyimage* Image_Min = nullptr;
  TMyimage* Image_FromClose = nullptr;
  QLabel* Image_Barrier1 = nullptr;
  QLabel* Image_Barrier2 = nullptr;
  QLabel* Image_Barrier3 = nullptr;
  QSplitter* bsSkinSplitter_Mid = nullptr;
  QTabWidget* bsSkinPageControl_Game = nullptr;
  QTreeWidget* bsSkinTreeView_Game = nullptr;
  QWidget* Panel_Right = nullptr;
  QTabWidget* bsSkinPageControl_R = nullptr;
  QWidget* bsSkinTabSheet_Loading = nullptr;
  QWidget* House = nullptr;  // the "Game Room" sheet
  QWidget* bsSkinTabSheet_RGame = nullptr;  // the "Browser" sheet
  THallBrowser* CppWebBrowser_Loading = nullptr;
  TWebPane* CppWebBrowser = nullptr;  // the "Browser" page with its toolbar
  QFrame* bsSkinPanel_RPageGT = nullptr;
  QLineEdit* bsSkinEdit_WebAddress = nullptr;
  QFrame* Panel_House = nullptr;
  QLabel* Image_House = nullptr;
  QFrame* m_GamePanel = nullptr;
  QPushButton* bsSkinButton_LeaveHouse = nullptr;
  QPushButton* bsSkinButton_Help = nullptr;
  QPushButton* bsSkinButton_BeginGame = nullptr;  // "Play Now"
  QPushButton* bsSkinButton_GameOperation = nullptr;  // "Setup"
  QPushButton* bsSkinButton_QuitGame = nullptr;
  QWidget* Panel_List = nullptr;
  QTabWidget* bsSkinPageControl_List = nullptr;
  QTableWidget* bsSkinStringGrid_Player = nullptr;
  QTreeWidget* bsSkinTreeView_Friend = nullptr;
  QTextEdit* bsSkinRichEdit_Talk = nullptr;
  QLineEdit* bsSkinEdit_Talk = nullptr;
  QFrame* bsSkinPanel_Face = nullptr;
  QListWidget* bsSkinCheckListBox_TalkSetup = nullptr;
  QTimer* Timer_Glint = nullptr;
  QMenu* bsSkinPopupMenu_GameTree = nullptr;
  // Runs from a single click on the selected node until the double-click
  // interval has passed; the menu opens when it runs out.
  QTimer* GameTreeSingleClick = nullptr;
  QAction* PlaynowWebsite1 = nullptr;
  QAction* Orderpremiumaccount1 = nullptr;
  QAction* Website1 = nullptr;
  QAction* Howtoplay1 = nullptr;
  QAction* UpGame = nullptr;
  QPointer<TForm_DownGame> Form_DownGame;
  THallViews* Views = nullptr;  // the lobby, room and game views
  TRoomView* RoomView = nullptr;  // the tables and chairs of the "Game Room" page
  TTournamentView* Tournament = nullptr;  // the tournament line of the room picture
  // The room aside: player grid, room chat and friends tree (the grid, chat,
  // tree and pop-up pointers above point at their widgets).
  TPlayerList* PlayerList = nullptr;
  TRoomChat* RoomChat = nullptr;
  TFriendsTree* FriendsTree = nullptr;
  // The private talk window, created on first use.
  QPointer<TForm_TalkWithFriend> Form_TalkWithFriend;
  TForm_TalkWithFriend* TalkWindow();

  SkinData bsSkinData_LoadSkin;
  SkinData bsSkinData_ForSaloon;

  // ---- pictures ----
  QHash<QString, QPixmap> pictures;  // "Head.bmp" -> picture of image\Another
  QVector<QPixmap> ImageList_TabIma;
  QVector<QPixmap> ImageList_GameIcon;
  QVector<QPixmap> ImageList_FriendHead;
  QVector<QPixmap> ImageList_FriendHead_Big;
  QVector<QPixmap> ImageList_PlayerIcon;
  QVector<QPixmap> ImageList_PlayIcon_Small;
  QVector<QPixmap> ImageList_Face;
  TCountryFlags ImageList_Countries;  // by country index, read on first use

  // ---- layout rules (public for tests) ----
  void LayoutHeadButtons();
  void LayoutRoomButtons();

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 public slots:
  // ---- notification handlers ----
  void HandleRoomEntered(const WindowMessage& m);         // 1027
  void HandlePlayersChanged(const WindowMessage& m);      // 1028
  void HandleChatLine(const WindowMessage& m);            // 1029
  void HandleGameStarted(const WindowMessage& m);         // 1030
  void HandleAvatarLoaded(const WindowMessage& m);        // 1031
  void HandlePlayerLeft(const WindowMessage& m);          // 1032
  void HandleServerConnected(const WindowMessage& m);     // 1035
  void HandleServerWelcome(const WindowMessage& m);       // 1036
  void HandleOpponentReady(const WindowMessage& m);       // 1037
  void HandleFriendsChanged(const WindowMessage& m);      // 1039
  void HandleFriendMessage(const WindowMessage& m);       // 1040
  void HandleFriendMessagesRead(const WindowMessage& m);  // 1041
  void HandleFriendRequest(const WindowMessage& m);       // 1042
  void HandleGameResult(const WindowMessage& m);          // 1043
  void HandleLeftTable(const WindowMessage& m);           // 1045
  void HandleConnectionLost(const WindowMessage& m);      // 1046
  void HandleOnlineCounts(const WindowMessage& m);        // 1048
  void HandleTimeout(const WindowMessage& m);             // 1051
  void HandleOpponentArrived(const WindowMessage& m);     // 1053
  void HandleTournamentStatus(const WindowMessage& m);    // 1054
  void HandleGameWindowLost(const WindowMessage& m);      // 1055
  void HandleOpponentHandUp(const WindowMessage& m);      // 1056
  void HandleGameWindow(const WindowMessage& m);          // 1124
  void HandleGameKeepAlive(const WindowMessage& m);       // 1128
  void HandleGameRelaunch(const WindowMessage& m);        // 1130
  void HandleGameQuitRequest(const WindowMessage& m);     // 1133
  void HandleGameFocusChat(const WindowMessage& m);       // 1134

  // ---- control events ----
  void Image_LeaveHouseClick();
  void Image_PlayClick();
  void Image_SetupClick();
  void Image_HomePageClick();
  void Image_BuyClick();
  void Image_MinClick();
  void Image_FromCloseClick();
  void Image_HeadMouseDown();
  void Timer_GlintTimer();
  // The 100 ms timer runs only while something blinks, counts or waits.
  bool GlintNeeded() const;
  void WakeGlint();
  void PlaynowWebsite1Click();
  void Orderpremiumaccount1Click();
  void Website1Click();
  void Howtoplay1Click();
  void UpGameClick();

 public:
  // Counts of handled notifications by id, for tests and diagnostics.
  QHash<uint32_t, int> handledCount;

 private:
  void RegisterNotifications();
  // The talk window, the invitation and friend-request dialogs and the
  // avatar loader joined to the window (main_window_social.cpp).
  void ConnectSocial();
  void StopSocial();
  // The embedded game takes no input while a dialog that disables the
  // main window is open.
  void UpdateGameInputBlock();
  bool AddDownloadedAvatar(int kind, int32_t accountId);
  void FormCreate();
  void BuildControls();
  void LoadHeadPictures();
  void SetHeadButtonPictures();
  void FillImageLists();
  void BuildGameTree();
  void AddTreeNode(TTree* entry, QTreeWidgetItem* parent);
  void BuildCatalogueControls();
  void GameTreeClick(QTreeWidgetItem* node, const QPoint& globalPos);
  void GameTreeDoubleClick(QTreeWidgetItem* node);
  void ShowWebPage(const QString& target);
  void RefreshTreePictures();
  void OpenLastGame();
  void DeleteLeftoverExecutable();

  using Handler = void (TForm_DodiZadira::*)(const WindowMessage&);
  std::map<uint32_t, Handler> table_;
  std::unique_ptr<WindowMessagePump> pump_;
  std::unique_ptr<X11MessageFilter> x11_;
  std::unique_ptr<SingleInstance> instance_;
  QPointer<TForm_Telnet> Form_Telnet;
  bool shownOnce_ = false;
  bool closing_ = false;
  bool hookInstalled_ = false;
  bool treePressHit_ = false;  // the last press on the tree hit the selected node
};

}  // namespace zanvo::ui
