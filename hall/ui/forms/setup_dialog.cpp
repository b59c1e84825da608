/*
 * Builds the Game Options dialog: three check boxes and four choice lists at fixed positions on
 * one panel. Refresh rereads the game's Setup.dat only when the game name changes, enabling boxes
 * and filling or hiding lists by what the file offers. It then shows the stored option values.
 * LayoutButtons moves OK and Cancel into the slot of the first hidden list and sizes the dialog to
 * fit. OK saves the boxes and list indexes, keeping stored values for hidden lists, and may switch
 * the main window to full screen.
 */
#include "setup_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QPushButton>
#include <QShowEvent>

#include "main_window.h"
#include "hall_forms.h"
#include "views.h"
#include "zanvo/core/session_facade.h"
#include "zanvo/platform/paths.h"
#include "zanvo/ui/game_options_file.h"

namespace zanvo::ui {

// Copies the reader's flags as they are and turns each list item into a QString through the local
// 8-bit codec.
GameSetupFile ReadGameSetupFile(const std::filesystem::path& path) {
  GameOptionsFile read = ReadGameOptions(path);
  GameSetupFile s;
  s.readable = read.readable;
  s.soundEffects = read.soundEffects;
  s.music = read.music;
  s.fullScreen = read.fullScreen;
  for (size_t i = 0; i < s.lists.size(); ++i)
    for (const std::string& item : read.lists[i]) s.lists[i] << QString::fromLocal8Bit(item);
  return s;
}

TForm_Setup::TForm_Setup(QWidget* parent) : QDialog(parent) {
  setObjectName("Form_Setup");
  setWindowTitle(tr("Game Options"));
  // The main window takes no input while the options show.
  setWindowModality(Qt::WindowModal);

  bsSkinPanel_GameOperation = new QFrame(this);
  bsSkinPanel_GameOperation->setObjectName("bsSkinPanel_GameOperation");
  // Check boxes sit at left 20, 175 wide, one every 25 px from top 10.
  auto box = [this](const char* name, const QString& text, int top) {
    auto* b = new QCheckBox(text, bsSkinPanel_GameOperation);
    b->setObjectName(name);
    b->setGeometry(20, top, 175, 20);
    return b;
  };
  bsSkinCheckRadioBox_SoundEffects = box("bsSkinCheckRadioBox_SoundEffects", tr("Sound effects"), 10);
  bsSkinCheckRadioBox_Sound = box("bsSkinCheckRadioBox_Sound", tr("Music"), 35);
  bsSkinCheckRadioBox_FS = box("bsSkinCheckRadioBox_FS", tr("Full screen "), 60);
  // Lists start hidden; Refresh shows only those the setup file fills, at tops 90, 120, 150 and
  // 180.
  auto list = [this](const char* name, int top) {
    auto* c = new QComboBox(bsSkinPanel_GameOperation);
    c->setObjectName(name);
    c->setGeometry(20, top, 175, 22);
    c->hide();
    return c;
  };
  bsSkinComboBox_Scene = list("bsSkinComboBox_Scene", 90);
  bsSkinComboBox_Scene1 = list("bsSkinComboBox_Scene1", 120);
  bsSkinComboBox_Scene2 = list("bsSkinComboBox_Scene2", 150);
  bsSkinComboBox_Scene3 = list("bsSkinComboBox_Scene3", 180);
  bsSkinButton_GO_OK = new QPushButton(tr("OK"), bsSkinPanel_GameOperation);
  bsSkinButton_GO_OK->setObjectName("bsSkinButton_GO_OK");
  bsSkinButton_GO_Cancle = new QPushButton(tr("Cancel"), bsSkinPanel_GameOperation);
  bsSkinButton_GO_Cancle->setObjectName("bsSkinButton_GO_Cancle");
  bsSkinButton_GO_OK->resize(80, 25);
  bsSkinButton_GO_Cancle->resize(80, 25);
  // Enter anywhere in the dialog confirms.
  bsSkinButton_GO_OK->setDefault(true);
  connect(bsSkinButton_GO_OK, &QPushButton::clicked, this, &TForm_Setup::bsSkinButton_GO_OKClick);
  connect(bsSkinButton_GO_Cancle, &QPushButton::clicked, this, &TForm_Setup::bsSkinButton_GO_CancleClick);
  // All lists are hidden here, so the buttons start at the first list's slot, y 90.
  LayoutButtons();
}

std::array<QComboBox*, 4> TForm_Setup::scenes() const {
  return {bsSkinComboBox_Scene, bsSkinComboBox_Scene1, bsSkinComboBox_Scene2, bsSkinComboBox_Scene3};
}

void TForm_Setup::Refresh(const QString& gameName) {
  bool vip = GetServerVip() != 0;
  // The same game keeps its lists as they are, but the stored values below are applied again on
  // every call.
  if (gameName != loadedGame_) {
    loadedGame_ = gameName;
    GameSetupFile file;
    std::string name = gameName.toLocal8Bit().toStdString();
    // A name that could leave the game folder reads nothing.
    if (IsSafeFolderName(name)) file = ReadGameSetupFile(InstallPath("Game\\" + name + "\\Setup.dat"));
    // An unsafe name or an unreadable file leaves zeros, so all three boxes are disabled and every
    // list is hidden.
    bsSkinCheckRadioBox_SoundEffects->setEnabled(file.soundEffects > 0);
    bsSkinCheckRadioBox_Sound->setEnabled(file.music > 0);
    // Full screen needs both the file's offer and VIP status.
    bsSkinCheckRadioBox_FS->setEnabled(file.fullScreen > 0 && vip);
    auto lists = scenes();
    for (size_t i = 0; i < lists.size(); ++i) {
      QComboBox* c = lists[i];
      if (file.lists[i].isEmpty()) {
        // Cleared as well as hidden, so no items from the previous game remain.
        c->clear();
        c->hide();
        continue;
      }
      c->clear();
      c->addItems(file.lists[i]);
      // Non-VIP players see the lists but cannot change them.
      c->setEnabled(vip);
      c->show();
    }
  }
  bsSkinCheckRadioBox_SoundEffects->setChecked(GetOption(1) != 0);
  bsSkinCheckRadioBox_Sound->setChecked(GetOption(2) != 0);
  bsSkinCheckRadioBox_FS->setChecked(GetOption(3) != 0);
  auto stored = GetOptionInts();
  auto lists = scenes();
  for (size_t i = 0; i < lists.size(); ++i) {
    int n = stored[i];
    // An out-of-range stored index selects nothing: stored 5 on a three-item list gives -1, and a
    // hidden, cleared list gives -1 for any value.
    lists[i]->setCurrentIndex(n >= 0 && n < lists[i]->count() ? n : -1);
  }
  LayoutButtons();
}

// OK and Cancel take the place of the first hidden list; below the last list
// when all four show.
void TForm_Setup::LayoutButtons() {
  int top = -1;
  for (QComboBox* c : scenes()) {
    if (c->isHidden()) {
      top = c->y();
      break;
    }
  }
  // Just past the last list: its bottom() is 180 + 22 - 1 = 201, plus 1 and a 10 px gap gives 212.
  if (top < 0) top = bsSkinComboBox_Scene3->geometry().bottom() + 1 + 10;
  bsSkinButton_GO_OK->move(20, top);
  // Cancel sits 15 px right of OK: 20 + 80 + 15 = 115.
  bsSkinButton_GO_Cancle->move(20 + bsSkinButton_GO_OK->width() + 15, top);
  // The panel ends 15 px below the buttons; with the first list hidden that is 90 + 25 + 15 = 130.
  int height = bsSkinButton_GO_OK->geometry().bottom() + 1 + 15;
  setFixedSize(215, height);
  bsSkinPanel_GameOperation->setGeometry(0, 0, 215, height);
}

void TForm_Setup::showEvent(QShowEvent* e) {
  // List visibility may have changed since the last layout, so the size is computed before
  // centring.
  LayoutButtons();
  if (QWidget* owner = parentWidget()) {
    QRect o = owner->geometry();
    // Centred over the parent's geometry; without a parent the position is left to Qt.
    move(o.x() + (o.width() - width()) / 2, o.y() + (o.height() - height()) / 2);
  }
  QDialog::showEvent(e);
}

void TForm_Setup::bsSkinButton_GO_OKClick() {
  auto lists = scenes();
  // Read again, so a hidden list writes back its stored value unchanged.
  auto stored = GetOptionInts();
  int chosen[4];
  for (size_t i = 0; i < lists.size(); ++i) {
    // A list the game does not offer keeps what is stored for it.
    chosen[i] = lists[i]->isHidden() ? stored[i] : lists[i]->currentIndex();
  }
  bool fs = bsSkinCheckRadioBox_FS->isChecked();
  // A shown list left with no selection saves -1.
  SaveGameOptions(bsSkinCheckRadioBox_SoundEffects->isChecked() ? 1 : 0, bsSkinCheckRadioBox_Sound->isChecked() ? 1 : 0,
                  fs ? 1 : 0, chosen[0], chosen[1], chosen[2], chosen[3]);
  // Only checking full screen acts here; unchecking does not leave full screen.
  if (fs) {
    TForm_DodiZadira* main = Forms().Form_DodiZadira;
    // Nothing happens when the main window or its views do not exist.
    if (main && main->Views) main->Views->EnterFullScreen();
  }
  close();
}

void TForm_Setup::bsSkinButton_GO_CancleClick() { close(); }

}  // namespace zanvo::ui
