#pragma once
// The player grid of the room aside (the room's players, or the players at
// the table in view) and the player information menu.
#include <QObject>
#include <QPoint>
#include <QStringList>
#include <QHash>
#include <QSet>
#include <QPixmap>
#include <QTableWidget>

#include "zanvo/core/records.h"

class QAction;
class QMenu;

namespace zanvo::ui {

class TForm_DodiZadira;

// A rating as the grid shows it: trunc(rating x 100) with "." before its
// last two digits ("1532.50"; "0.05" and "-1.50" for small and negative).
QString RateText(float rating);

// Sort mode for a click on header column 0..4, -1 for the other columns.
int SortModeForColumn(int column);

class TPlayerGrid : public QTableWidget {
  Q_OBJECT
 public:
  explicit TPlayerGrid(TForm_DodiZadira& form, QWidget* parent = nullptr);

 signals:
  void headerPressed(int column);
  void rowRightPressed(int row, QPoint global);

 protected:
  void mousePressEvent(QMouseEvent* e) override;

 private:
  TForm_DodiZadira& f_;
};

class TPlayerList : public QObject {
  Q_OBJECT
 public:
  TPlayerList(TForm_DodiZadira& form, QWidget* parent);

  TPlayerGrid* bsSkinStringGrid_PlayList = nullptr;
  QMenu* bsSkinPopupMenu_MenInf = nullptr;
  QAction* ADDFriend = nullptr;
  QAction* ADDFriendSeparator = nullptr;
  QAction* InGame1 = nullptr;
  QAction* N1 = nullptr;
  QAction* N2 = nullptr;
  QAction* N3 = nullptr;
  QAction* N4 = nullptr;

  int selectedPlayer = -1;  // user id of the menu's player
  int sortColumn = -1;      // the previous sort click
  bool sortDescending = false;

  // Rows from the room model; at least one data row.
  void FillPlayerGrid();
  void AfterLogin();
  // Header click on `column` (sorts columns 0..4, toggles on a repeat).
  void HeaderClick(int column);
  // Right press on a data row: select it and open the menu for its id.
  void RowRightClick(int row, QPoint global);
  // Fills the menu for a player; false when the player is unknown.
  bool PreparePlayerMenu(int userId);
  // Opens the menu at `global` (also used by the room picture).
  void ShowPlayerMenu(int userId, QPoint global);
  void ADDFriendClick();
  // Tests skip the modal menu.
  bool menuPopups = true;

  // Nick names of rows `from`..last (the chat filter reads them).
  bool NameInRows(const QString& name, int from) const;
  QString OwnRowName() const;

 private:
  void WriteRow(int row, const PLAYERINFO& p);
  // The design widths are for the hall's own font: a column is widened to
  // show its title and every figure whole, unless the player sized it.
  void FitColumns();
  TForm_DodiZadira& f_;
  QSet<int> playerSized_;
  bool fitting_ = false;
};

}  // namespace zanvo::ui
