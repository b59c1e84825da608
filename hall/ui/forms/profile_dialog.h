#pragma once
// TForm_HeadChange, the profile dialog: creates a free account (opened from
// the login dialog) or changes the logged-in player's nickname, country and
// avatar (opened from the main window), and holds the sound preferences and
// the player's block list.
#include <QDialog>
#include <QPointer>
#include <QVector>
#include <memory>

#include "hall_common.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTimer;
class QWidget;

namespace zanvo::ui {

class TBlockListPage;
class TForm_DodiZadira;
class TMyimage;

// The avatar grid's arithmetic: cells of 24 + 2 x margin pixels, filled row
// by row, one page of as many cells as the grid's area holds.
struct AvatarGridGeometry {
  int width = 0;
  int height = 0;
  int margin = 4;

  int cellSize() const { return 24 + 2 * margin; }
  int columns() const { return width / cellSize(); }
  int perPage() const { return width * height / (cellSize() * cellSize()); }
  // At least one page, also for no avatars.
  int pageCount(int avatars) const;
  // The avatar index under (x, y) of the grid on `page` (from 1); -1 in the
  // last pixel column or row and outside the grid.
  int hit(int x, int y, int page) const;
  // The top left corner of the cell that shows `index` on its page.
  QPoint cellOf(int index) const;
};

// The checks of the profile tab, in the order they run; each returns the
// text to show, or an empty string when the fields pass.
QString CheckNewAccount(const QString& user, const QString& password, const QString& confirm,
                        const QString& nickname);
QString CheckNickname(const QString& nickname);

// The text for an account answer (UM_ACCOUNT_ANSWER) that refused the
// account: `outcome` 1 or 2, `reason` the server's ACCOUNT_REASON_* (0 none).
QString AccountRefusalText(uint32_t outcome, uint32_t reason);

// The grid of built-in avatars (the main window's player avatar list).
class TAvatarGrid : public QWidget {
  Q_OBJECT
 public:
  explicit TAvatarGrid(QWidget* parent = nullptr);
  AvatarGridGeometry geometryNow() const;
  int page = 1;
  int margin = 4;
  const QVector<QPixmap>* avatars = nullptr;
  int avatarCount = 0;  // the standard avatar count

 signals:
  void pressed(QPoint pos);
  // Arrow keys move the choice; Return does not leave the grid.
  void keyStep(int step);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
};

// Opens `owner`'s profile dialog (a direct child) on its block list page and
// returns the page; null without such a dialog or while it creates an
// account.
TBlockListPage* ShowBlockList(QWidget* owner);

class TForm_HeadChange : public QDialog {
  Q_OBJECT
 public:
  explicit TForm_HeadChange(TForm_DodiZadira* mainWindow);
  ~TForm_HeadChange() override;

  WindowHandle handle() const { return pump_->handle(); }
  void dispatchMessage(const WindowMessage& m);

  // Shows the dialog in account-creation mode ("Create free account") or in
  // options mode ("Options"); the opener disables what the mode needs.
  void openFor(bool create, bool avatarButtonEnabled);
  // Opens the dialog in options mode on the block list page (already open
  // in options mode: turns to the page). False while it creates an account.
  bool openOnBlockList();

  // ---- state ----
  bool createMode = false;
  int chosenAvatar = 0;
  int avatarPage = 1;
  int firstPage = 1;
  int pageCount = 1;
  int cellMargin = 4;

  // ---- controls ----
  QTabWidget* bsSkinPageControl_Stup = nullptr;
  QWidget* bsSkinTabSheet_User = nullptr;     // "Propertype"
  QWidget* bsSkinTabSheet_Machine = nullptr;  // "Preferences"
  TBlockListPage* bsSkinTabSheet_Blocked = nullptr;  // "Blocked Players", options mode only
  QLabel* bsSkinStdLabel_ID = nullptr;
  QLabel* bsSkinStdLabel_PW = nullptr;
  QLabel* bsSkinStdLabel_CPW = nullptr;
  QLabel* bsSkinStdLabel_Name = nullptr;
  QLabel* bsSkinStdLabel_Country = nullptr;
  QLineEdit* Edit_UserName = nullptr;
  QLineEdit* Edit_PW = nullptr;
  QLineEdit* Edit_CPW = nullptr;
  QLineEdit* Edit_NikName = nullptr;
  QComboBox* bsSkinComboBox_Nationality = nullptr;
  TAvatarGrid* Image_Heads = nullptr;
  QLabel* Image_ChangeHead = nullptr;
  TMyimage* Myimage1 = nullptr;
  TMyimage* Myimage2 = nullptr;
  QLabel* bsSkinStdLabel_HeadPage = nullptr;
  QPushButton* bsSkinButton_ChangeOK = nullptr;
  QPushButton* bsSkinButton_ChangeCancle = nullptr;
  QPushButton* bsSkinButton_UserDefined = nullptr;
  QLabel* bsSkinStdLabel_Sound = nullptr;
  QLabel* bsSkinStdLabel_Music = nullptr;
  QLabel* bsSkinStdLabel_Skin = nullptr;
  QComboBox* bsSkinComboBox_Sound = nullptr;
  QComboBox* bsSkinComboBox_Music = nullptr;
  QComboBox* bsSkinComboBox_Skin = nullptr;
  QPushButton* bsSkinButton1 = nullptr;
  QPushButton* bsSkinButton2 = nullptr;

  // How long OK of an options change waits for the lobby connection.
  static constexpr int kProfileWaitMs = 10000;

 public slots:
  void bsSkinButton_ChangeOKClick();
  void bsSkinButton_ChangeCancleClick();
  void bsSkinButton_UserDefinedClick();
  void Myimage1Click();
  void Myimage2Click();
  void Image_HeadsMouseDown(QPoint pos);
  void bsSkinComboBox_SoundCloseUp(int index);
  void bsSkinButton1Click();
  void bsSkinButton2Click();

  // ---- notification handlers ----
  void HandleAccountAnswer(const WindowMessage& m);     // 1044
  void HandleAccountConnected(const WindowMessage& m);  // 1047
  void HandleAccountTimeout(const WindowMessage& m);    // 1050

 protected:
  void showEvent(QShowEvent* e) override;
  void done(int result) override;

 private:
  void BuildControls();
  void LayoutProfileTab();
  void DrawAvatarGrid();
  void PutFrameOn(int index);
  void StepAvatar(int step);
  void EnableMainWindowParts(bool enabled);
  void SendWhenConnected();

  TForm_DodiZadira* main_;
  std::unique_ptr<WindowMessagePump> pump_;
  QTimer* profileWait_ = nullptr;
  // The main window's parts this dialog disabled, to give them back as they
  // were (before a login the setup picture stays off).
  QVector<QPair<QPointer<QWidget>, bool>> disabled_;
};

}  // namespace zanvo::ui
