/*
 * Keeps the hall's long-lived forms and the login flag in function-local statics, so they exist
 * from first use; CreateHallForms fills the table with every dialog parented to the main window,
 * and DestroyHallForms deletes that window and resets both.
 */
#include "hall_forms.h"

#include <QApplication>

#include "main_window.h"
#include "login_dialog.h"
#include "dialogs.h"

namespace zanvo::ui {

HallForms& Forms() {
  static HallForms forms;
  return forms;
}

int& LoggedIn() {
  static int loggedIn = 0;
  return loggedIn;
}

void CreateHallForms() {
  HallForms& f = Forms();
  f.Form_DodiZadira = new TForm_DodiZadira;
  f.Form_DodiZadira->setLoginDialog(new TForm_Telnet(f.Form_DodiZadira));
  f.Form_AddFriend = new TForm_AddFriend(f.Form_DodiZadira);
  f.Form_GameResult = new TForm_GameResult(f.Form_DodiZadira);
  f.Form_HeadChange = new TForm_HeadChange(f.Form_DodiZadira);
  f.Form_Setup = new TForm_Setup(f.Form_DodiZadira);
  f.Form_Invite = new TForm_Invite(f.Form_DodiZadira);
}

void DestroyHallForms() {
  HallForms& f = Forms();
  delete f.Form_DodiZadira;  // owns the dialogs
  // Resets the table, keychainNoticeShown included, so no pointer is left to the dialogs deleted
  // with their parent.
  f = HallForms{};
  LoggedIn() = 0;
}

}  // namespace zanvo::ui
