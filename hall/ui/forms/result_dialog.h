#pragma once
// TForm_GameResult, "Game Result": one row per player of the last game, with
// "Continue to play" (another game at the same table) and "Back to room".
#include <QDialog>
#include <QString>

#include "zanvo/core/room_types.h"

class QPushButton;
class QTableWidget;

namespace zanvo::ui {

// The texts of one result row: rating change ("+12.00", "-3.50"), the
// outcome marks and the verified share ("98%").
QString ResultRateText(float delta);
QString ResultVerifiedText(float factor);
// Column 3 "Win", 4 "Draw", 5 "Loss": "+1" in the column of the outcome.
QString ResultOutcomeText(uint8_t outcome, int column);

class TForm_GameResult : public QDialog {
  Q_OBJECT
 public:
  explicit TForm_GameResult(QWidget* parent = nullptr);

  QTableWidget* bsSkinStringGrid_Result = nullptr;
  QPushButton* bsSkinButton_OK = nullptr;      // "Continue to play"
  QPushButton* bsSkinButton_Cancle = nullptr;  // "Back to room"

  // Fills the table from the last result and shows the dialog.
  void ShowResult();

  // The icon a player row shows in column 0 (-1 for none).
  int rowIcon(int row) const;

 public slots:
  void bsSkinButton_OKClick();
  void bsSkinButton_CancleClick();

 private:
  void FillRows();
};

}  // namespace zanvo::ui
