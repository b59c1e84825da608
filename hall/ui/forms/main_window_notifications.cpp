// The main window's notification table and its handlers: every message the
// session core, the social services and the game program post to it.
#include "main_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QThread>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWindow>
#include <cmath>
#include <system_error>

#include "block_list_page.h"
#include "login_dialog.h"
#include "dialogs.h"
#include "friends_tree.h"
#include "hall_forms.h"
#include "player_list.h"
#include "room_chat.h"
#include "social_sites.h"
#include "tournament_view.h"
#include "room_view.h"
#include "views.h"
#include "zanvo/core/session_facade.h"
#include "zanvo/core/messages.h"
#include "zanvo/platform/message_box.h"
#include "zanvo/platform/paths.h"
#include "zanvo/platform/tick.h"
#include "zanvo/ui/ui_messages.h"


namespace zanvo::ui {

// True for the six messages that come from the game process; UM_GAME_ATTENTION is among them but
// has no entry in table_, so dispatchMessage drops it.
bool IsGameProcessMessage(uint32_t message) {
  switch (message) {
    case UM_GAME_WINDOW:
    case UM_GAME_KEEPALIVE:
    case UM_GAME_RELAUNCH:
    case UM_GAME_ATTENTION:
    case UM_GAME_QUIT_REQUEST:
    case UM_GAME_FOCUS_CHAT: return true;
    default: return false;
  }
}

// Maps each notification id to its member handler; it must run before dispatchMessage, which drops
// ids missing here, and a second call replaces the whole table.
void TForm_DodiZadira::RegisterNotifications() {
  table_ = {
      {UM_ROOM_ENTERED, &TForm_DodiZadira::HandleRoomEntered},
      {UM_PLAYERS_CHANGED, &TForm_DodiZadira::HandlePlayersChanged},
      {UM_CHAT_LINE, &TForm_DodiZadira::HandleChatLine},
      {UM_GAME_STARTED, &TForm_DodiZadira::HandleGameStarted},
      {ui::UM_AVATAR_LOADED, &TForm_DodiZadira::HandleAvatarLoaded},
      {UM_PLAYER_LEFT, &TForm_DodiZadira::HandlePlayerLeft},
      {UM_SERVER_CONNECTED, &TForm_DodiZadira::HandleServerConnected},
      {UM_SERVER_WELCOME, &TForm_DodiZadira::HandleServerWelcome},
      {UM_OPPONENT_READY, &TForm_DodiZadira::HandleOpponentReady},
      {ui::UM_FRIENDS_CHANGED, &TForm_DodiZadira::HandleFriendsChanged},
      {ui::UM_FRIEND_MESSAGE, &TForm_DodiZadira::HandleFriendMessage},
      {ui::UM_FRIEND_MESSAGES_READ, &TForm_DodiZadira::HandleFriendMessagesRead},
      {ui::UM_FRIEND_REQUEST, &TForm_DodiZadira::HandleFriendRequest},
      {UM_GAME_RESULT, &TForm_DodiZadira::HandleGameResult},
      {UM_LEFT_TABLE, &TForm_DodiZadira::HandleLeftTable},
      {UM_CONNECTION_LOST, &TForm_DodiZadira::HandleConnectionLost},
      {ui::UM_ONLINE_COUNTS, &TForm_DodiZadira::HandleOnlineCounts},
      {UM_TIMEOUT, &TForm_DodiZadira::HandleTimeout},
      {UM_OPPONENT_ARRIVED, &TForm_DodiZadira::HandleOpponentArrived},
      {UM_TOURNAMENT_STATUS, &TForm_DodiZadira::HandleTournamentStatus},
      {UM_GAME_WINDOW_LOST, &TForm_DodiZadira::HandleGameWindowLost},
      {UM_OPPONENT_HAND_UP, &TForm_DodiZadira::HandleOpponentHandUp},
      {UM_GAME_WINDOW, &TForm_DodiZadira::HandleGameWindow},
      {UM_GAME_KEEPALIVE, &TForm_DodiZadira::HandleGameKeepAlive},
      {UM_GAME_RELAUNCH, &TForm_DodiZadira::HandleGameRelaunch},
      {UM_GAME_QUIT_REQUEST, &TForm_DodiZadira::HandleGameQuitRequest},
      {UM_GAME_FOCUS_CHAT, &TForm_DodiZadira::HandleGameFocusChat},
  };
}

void TForm_DodiZadira::dispatchMessage(const WindowMessage& m) {
  if (!windowAlive) return;  // late notifications during and after close
  auto it = table_.find(m.message);
  // Unknown ids return before counting, so handledCount holds only messages a handler received.
  if (it == table_.end()) return;
  // Counted per id just before the handler runs.
  handledCount[m.message]++;
  (this->*(it->second))(m);
  WakeGlint();  // the message may have started a blink or a clock
}

// ---- notification handlers ---------------------------------------------------------

void TForm_DodiZadira::HandleRoomEntered(const WindowMessage&) { Views->RoomEntered(); }

void TForm_DodiZadira::HandlePlayersChanged(const WindowMessage& m) {
  try {
    // lParam 0 also redraws the room view; the grid is refilled either way, and any exception
    // becomes ErrorBox(5).
    if (m.lParam == 0 && RoomView) RoomView->Redraw();
    PlayerList->FillPlayerGrid();
  } catch (...) {
    ErrorBox(5);
  }
}

void TForm_DodiZadira::HandleChatLine(const WindowMessage&) { RoomChat->ChatLineReceived(); }

void TForm_DodiZadira::HandleGameStarted(const WindowMessage&) {
  try {
    // A result form still open from the last game is closed before the views switch to the new
    // one.
    if (Forms().Form_GameResult && Forms().Form_GameResult->isVisible()) Forms().Form_GameResult->close();
    Views->GameStarted();
  } catch (...) {
    ErrorBox(4);
  }
}

void TForm_DodiZadira::HandlePlayerLeft(const WindowMessage& m) {
  // wParam 1 and 2 come from the chat service: a friend went offline or was
  // removed. wParam 0 is the room's own use.
  if (m.wParam == 1 || m.wParam == 2) {
    // The tree gets the kind 1 or 2 and the friend id from lParam; no player record is looked up.
    FriendsTree->FriendGone(static_cast<int>(m.wParam), static_cast<int32_t>(m.lParam));
    return;
  }
  int32_t userId = static_cast<int32_t>(m.lParam);
  // Goes on only for a player still listed under that id; a negative or different id means the
  // record is gone.
  PLAYERINFO p = GetPlayerById(userId);
  if (p.userId < 0 || p.userId != userId) return;
  // Our own departure is handed to the views and skips the icon and list clean-up.
  if (userId == GetMyUserId()) {
    Views->PlayerLeft(m);
    return;
  }
  // A downloaded picture leaves both icon lists; the model shifts the
  // numbers of the pictures after it.
  if (p.shownIcon >= builtinIconCount && p.shownIcon < ImageList_PlayerIcon.size()) {
    ImageList_PlayerIcon.remove(p.shownIcon);
    // The small list is checked on its own, as it may be shorter.
    if (p.shownIcon < ImageList_PlayIcon_Small.size()) ImageList_PlayIcon_Small.remove(p.shownIcon);
    IconRemoved(p.shownIcon);
  }
  RemovePlayer(userId);
  if (RoomView) RoomView->Redraw();
  // The grid is not refilled during a practice game.
  if (!InPracticeGame()) PlayerList->FillPlayerGrid();
}
void TForm_DodiZadira::HandleServerConnected(const WindowMessage&) { Views->ServerConnected(); }
void TForm_DodiZadira::HandleServerWelcome(const WindowMessage&) { Views->ServerWelcome(); }
void TForm_DodiZadira::HandleFriendsChanged(const WindowMessage&) {
  FriendsTree->Rebuild();
  // Block-list changes come with this notification too.
  RefillBlockList(this);
}
void TForm_DodiZadira::HandleFriendMessage(const WindowMessage& m) {
  // lParam carries the friend's id.
  FriendsTree->FriendMessage(static_cast<int32_t>(m.lParam));
}
void TForm_DodiZadira::HandleFriendMessagesRead(const WindowMessage&) { FriendsTree->MessagesRead(); }
void TForm_DodiZadira::HandleGameResult(const WindowMessage&) {
  // Nothing is shown when the result form does not exist.
  if (Forms().Form_GameResult) Forms().Form_GameResult->ShowResult();
}
void TForm_DodiZadira::HandleLeftTable(const WindowMessage&) { Views->LeftTable(); }

// The whole message goes to the views, unlike most handlers here.
void TForm_DodiZadira::HandleConnectionLost(const WindowMessage& m) { Views->ConnectionLost(m); }


void TForm_DodiZadira::HandleTimeout(const WindowMessage&) { Views->Timeout(); }

void TForm_DodiZadira::HandleTournamentStatus(const WindowMessage&) {
  // Ignored while no tournament view exists.
  if (Tournament) Tournament->StatusChanged();
}

// Losing the game window closes the whole main window.
void TForm_DodiZadira::HandleGameWindowLost(const WindowMessage&) { close(); }

void TForm_DodiZadira::HandleOpponentHandUp(const WindowMessage&) {
  // Plays only with hall sounds on and the friends tree not set to dontBother.
  if (HallSoundsOn() && !FriendsTree->dontBother()) PlayHallSound("Game\\dat\\HandUp.wav");
}

void TForm_DodiZadira::HandleGameWindow(const WindowMessage& m) { Views->GameLoaded(m); }

void TForm_DodiZadira::HandleGameKeepAlive(const WindowMessage& m) { SetKeepAlive(static_cast<int>(m.wParam)); }

void TForm_DodiZadira::HandleGameRelaunch(const WindowMessage&) {
  // A pending install asks its question now that the program has quit.
  if (installPending) {
    // The flag, window and name are cleared before ContinueInstall runs, so the install sees no
    // running game; the views hear nothing of this relaunch.
    installPending = false;
    gameWindow = 0;
    gameName.clear();
    ContinueInstall();
    return;
  }
  Views->GameRelaunch();
}
void TForm_DodiZadira::HandleGameQuitRequest(const WindowMessage&) { Views->GameQuitRequest(); }

void TForm_DodiZadira::HandleGameFocusChat(const WindowMessage&) { RoomChat->FocusChatInput(); }

}  // namespace zanvo::ui
