#pragma once
// TForm_Setup, "Game Options": the options the current game offers, described
// by the game's "Setup.dat", stored by the room model and sent to the running
// game when confirmed.
#include <QDialog>
#include <QString>
#include <QStringList>
#include <array>
#include <filesystem>

class QCheckBox;
class QComboBox;
class QFrame;
class QPushButton;

namespace zanvo::ui {

// What a game's setup file offers: three numbers (sound effects, music, full
// screen; offered when greater than 0), then four counted lists of choices.
struct GameSetupFile {
  bool readable = false;
  int soundEffects = 0;
  int music = 0;
  int fullScreen = 0;
  std::array<QStringList, 4> lists;
};
// Never fails: a missing or short file yields what could be read (zeros and
// empty lists for the rest).
GameSetupFile ReadGameSetupFile(const std::filesystem::path& path);

class TForm_Setup : public QDialog {
  Q_OBJECT
 public:
  explicit TForm_Setup(QWidget* parent = nullptr);

  QFrame* bsSkinPanel_GameOperation = nullptr;
  QCheckBox* bsSkinCheckRadioBox_SoundEffects = nullptr;
  QCheckBox* bsSkinCheckRadioBox_Sound = nullptr;
  QCheckBox* bsSkinCheckRadioBox_FS = nullptr;
  QComboBox* bsSkinComboBox_Scene = nullptr;
  QComboBox* bsSkinComboBox_Scene1 = nullptr;
  QComboBox* bsSkinComboBox_Scene2 = nullptr;
  QComboBox* bsSkinComboBox_Scene3 = nullptr;
  QPushButton* bsSkinButton_GO_OK = nullptr;
  QPushButton* bsSkinButton_GO_Cancle = nullptr;

  // Called each time the game view opens: reads the game's setup file when
  // the game changed, then shows the stored options.
  void Refresh(const QString& gameName);
  // The game whose setup file was read last.
  const QString& loadedGame() const { return loadedGame_; }

 public slots:
  void bsSkinButton_GO_OKClick();
  void bsSkinButton_GO_CancleClick();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  std::array<QComboBox*, 4> scenes() const;
  void LayoutButtons();

  QString loadedGame_;
};

}  // namespace zanvo::ui
