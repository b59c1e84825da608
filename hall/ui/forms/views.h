#pragma once
// The main window's three views (lobby, room, game) and the way between
// them: entering a room (starting the game program and connecting to the
// room's game server), the notification-driven steps, the game view with the
// embedded game window, full screen, the help button and page switching, the
// game program's quit and relaunch, and the lost connection.
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <string>

#include "game_embed.h"
#include "zanvo/platform/window_messages.h"
#include "zanvo/ui/local_files.h"
#include "zanvo/ui/room_code.h"

class QSplitter;
class QTextEdit;
class QFrame;

namespace zanvo::ui {

class TForm_DodiZadira;

// ---- rules without widgets --------------------------------------------------

// The game's help page: "Help/" inserted before the 32nd character.
QString HelpPageAddress(const QString& gameWebAddress);

// Full screen on a screen: 4:3 and centred on a screen wider than 1.4:1,
// else the whole width.
QRect FullScreenRect(const QRect& screen);

// The text of a help file: rich text files are reduced to their text.
QString ReadHelpText(const QString& winPath);
// Shows a help file in `view`: rich text with its paragraphs, bold, italic,
// underline, colours and sizes; any other file as plain text.
void ShowHelpText(QTextEdit* view, const QString& winPath);

// ---- the view state machine ---------------------------------------------------

class THallViews : public QObject {
  Q_OBJECT
 public:
  explicit THallViews(TForm_DodiZadira& form);
  ~THallViews() override;

  // Called by the catalogue with the selected room and its game.
  void EnterRoom(TTree* room, TTree* game);

  // Notifications (the main window's handlers forward them).
  void ServerConnected();                    // 1035
  void ServerWelcome();                      // 1036
  void RoomEntered();                        // 1027
  void GameLoaded(const WindowMessage& m);   // 1124
  void Timeout();                            // 1051
  void GameStarted();                        // 1030
  void LeftTable();                          // 1045
  void PlayerLeft(const WindowMessage& m);   // 1032
  void ConnectionLost(const WindowMessage& m);  // 1046
  void GameRelaunch();                       // 1130
  void GameQuitRequest();                    // 1133

  // Transitions.
  void LobbyToRoom();
  void RoomToGame();
  void GameToRoom();
  void RoomToLobby();
  void EnterFullScreen();
  void LeaveFullScreen();

  // Controls.
  void HelpButtonClick();
  void PageChanged();
  void QuitGameClick();
  void BeginGameClick();
  void LeaveHouseClick();
  void SetupClick();

  // Starts the current game's program (step 5 of entering a room).
  void StartGameProgram();

  // Tests set the screen the rules see (the real screen otherwise).
  void setScreenOverride(const QRect& r) { screenOverride_ = r; }
  QRect screenRect() const;

  TGameEmbedder& embedder() { return embedder_; }
  QSize gameSize() const { return gameSize_; }
  int launches() const { return launches_; }

  // Widgets this layer adds around the main window's own.
  QWidget* Panel_Left = nullptr;   // the catalogue side
  QWidget* Panel_RR = nullptr;     // player list and chat, right of the pages
  QSplitter* bsSkinSplitter_RMid = nullptr;
  QFrame* Panel_Game = nullptr;
  QTextEdit* bsSkinRichEdit_Help = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void BuildLayout();
  void SetFirstHeadButton();
  void SetHeadButtonsEnabled(bool on);
  void ShowTab(QWidget* page, bool shown);
  void ShowRoomAside(bool shown);
  void CentreGamePanel();
  void LoadRoomHelp();
  void LoadGameHelp();
  void ClearRoomChat();
  void ShowHelpPageIfNew(int limit);
  void DrawEmptyRoom();
  void RemoveDownloadedAvatars();
  void ForgetGameWindow();
  QString RoomCodeText() const;
  QString HelpFile(const char* name) const;  // the room's, else the game's; empty for unsafe names

  TForm_DodiZadira& f_;
  TGameEmbedder embedder_;
  QSize gameSize_;
  QRect normalGeometry_;
  QRect screenOverride_;
  int rrWidth_ = 280;
  int launches_ = 0;
};

}  // namespace zanvo::ui
