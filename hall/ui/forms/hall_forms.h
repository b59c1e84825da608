#pragma once
// The forms the hall creates at start and keeps for its life, and the
// program-wide login flag.
#include <QPointer>

namespace zanvo::ui {

class TForm_DodiZadira;
class TForm_Telnet;
class TForm_AddFriend;
class TForm_GameResult;
class TForm_HeadChange;
class TForm_Setup;
class TForm_Invite;

struct HallForms {
  TForm_DodiZadira* Form_DodiZadira = nullptr;
  TForm_AddFriend* Form_AddFriend = nullptr;
  TForm_GameResult* Form_GameResult = nullptr;
  TForm_HeadChange* Form_HeadChange = nullptr;
  TForm_Setup* Form_Setup = nullptr;
  TForm_Invite* Form_Invite = nullptr;
  // The player was told that this desktop keeps no passwords: once a run.
  bool keychainNoticeShown = false;
};
HallForms& Forms();

// 0 until the server accepts a login; cleared again when a new login starts
// after a lost session.
int& LoggedIn();

// Creates every form in the start-up order: the main window first (so it is
// the main form), the login dialog (shown when the main window first shows),
// then the dialogs other parts of the hall fill.
void CreateHallForms();
// Deletes them (tests, and the end of main).
void DestroyHallForms();

}  // namespace zanvo::ui
