/*
 * Builds the room's player grid and its right-click menu, and refills them from GetOwnRecord and
 * GetPlayerAt. Row 0 keeps the hidden titles; row 1 first gets the own record, then player i goes
 * to row i + 1, so the own record stays only while the list is empty, and PictureColumn paints row
 * r from player r - 1 as well. Header clicks call SortPlayers and refill; a right click reads the
 * ID column, and PreparePlayerMenu stores selectedPlayer for the menu's actions. FitColumns widens
 * columns to their content, except those the player has dragged.
 */
#include "player_list.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <cmath>

#include "profile_dialog.h"
#include "main_window.h"
#include "countries.h"
#include "hall_common.h"
#include "lag_meter.h"
#include "zanvo/core/lag_records.h"
#include "zanvo/core/round_trips.h"
#include "zanvo/core/session_facade.h"
#include "zanvo/social/block_facade.h"
#include "zanvo/social/chat_facade.h"

namespace zanvo::ui {

namespace {

constexpr int kColumns = 10;
const char* const kHeaders[kColumns] = {"",
                                        QT_TRANSLATE_NOOP("zanvo::ui::TPlayerList", "Nick Name"),
                                        QT_TRANSLATE_NOOP("zanvo::ui::TPlayerList", "Rate"),
                                        QT_TRANSLATE_NOOP("zanvo::ui::TPlayerList", "Win"),
                                        QT_TRANSLATE_NOOP("zanvo::ui::TPlayerList", "Loss"),
                                        QT_TRANSLATE_NOOP("zanvo::ui::TPlayerList", "Draw"),
                                        QT_TRANSLATE_NOOP("zanvo::ui::TPlayerList", "Table"),
                                        QT_TRANSLATE_NOOP("zanvo::ui::TPlayerList", "Gold"),
                                        QT_TRANSLATE_NOOP("zanvo::ui::TPlayerList", "ID"),
                                        QT_TRANSLATE_NOOP("zanvo::ui::TPlayerList", "Lag")};
// Minimum widths per column; FitColumns never goes below them, and column 0 keeps its width for
// the pictures.
const int kWidths[kColumns] = {69, 71, 43, 41, 39, 44, 44, 65, 4, 52};
constexpr int kIdColumn = 8;
constexpr int kLagColumn = 9;
constexpr int kNameColumn = 1;

// Column 0 draws the player's small avatar, flag and premium mark; the row
// is looked up again in the model so the pictures follow icon changes.
class PictureColumn : public QStyledItemDelegate {
 public:
  PictureColumn(TForm_DodiZadira& f, QObject* parent) : QStyledItemDelegate(parent), f_(f) {}
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyledItemDelegate::paint(p, option, index);
    // Only column 0 of data rows gets pictures, drawn over the normal cell; a missing player draws
    // nothing.
    if (index.column() != 0 || index.row() < 1) return;
    PLAYERINFO pl = GetPlayerAt(index.row() - 1);
    if (pl.userId < 0) return;
    QPoint at = option.rect.topLeft();
    const auto& small = f_.ImageList_PlayIcon_Small;
    // Avatar at 2, flag at 22 and the premium mark at 45 pixels from the cell's left edge; each is
    // skipped when missing or out of range.
    if (pl.shownIcon >= 0 && pl.shownIcon < small.size()) p->drawPixmap(at + QPoint(2, 2), small[pl.shownIcon]);
    const QPixmap& flag = f_.ImageList_Countries.flag(pl.country);
    if (!flag.isNull()) p->drawPixmap(at + QPoint(22, 2), flag);
    if (pl.vip == 1) {
      QPixmap vip = f_.pictures.value("VIP.ico");
      if (!vip.isNull()) p->drawPixmap(at + QPoint(45, 2), vip);
    }
  }

 private:
  TForm_DodiZadira& f_;
};

}  // namespace

// Cuts rather than rounds to hundredths and puts the point two digits from the right: 3.5 gives
// 350 and "3.50"; -0.5 gives -50, padded to "050", then "-0.50".
QString RateText(float rating) {
  double scaled = std::trunc(static_cast<double>(rating) * 100.0);
  if (!std::isfinite(scaled) || std::fabs(scaled) > 2e15) return QStringLiteral("0.00");  // garbage from the wire
  long long v = static_cast<long long>(scaled);
  QString digits = QString::number(v < 0 ? -v : v).rightJustified(3, '0');
  digits.insert(digits.size() - 2, '.');
  return v < 0 ? "-" + digits : digits;
}

// Maps a header column to a sort mode; draw, table, gold, ID and lag (columns 5 and up) give -1
// and are not sorted.
int SortModeForColumn(int column) {
  switch (column) {
    case 0: return 5;  // country
    case 1: return 2;  // name
    case 2: return 1;  // rating
    case 3: return 3;  // wins
    case 4: return 4;  // losses
    default: return -1;
  }
}

// ---- the grid ----------------------------------------------------------------------

TPlayerGrid::TPlayerGrid(TForm_DodiZadira& form, QWidget* parent) : QTableWidget(parent), f_(form) {}

void TPlayerGrid::mousePressEvent(QMouseEvent* e) {
  QTableWidget::mousePressEvent(e);
  // rowAt gives -1 below the last row and row 0 is the hidden titles, so only data rows emit.
  int row = rowAt(e->position().toPoint().y());
  if (e->button() == Qt::RightButton && row >= 1) emit rowRightPressed(row, e->globalPosition().toPoint());
}

// ---- the list ----------------------------------------------------------------------

TPlayerList::TPlayerList(TForm_DodiZadira& form, QWidget* parent) : QObject(parent), f_(form) {
  auto* g = new TPlayerGrid(form, parent);
  bsSkinStringGrid_PlayList = g;
  g->setAccessibleName(tr("Players"));
  g->setObjectName("bsSkinStringGrid_PlayList");
  g->setColumnCount(kColumns);
  // Two rows from the start: FillPlayerGrid writes straight into the row 0 items made below and
  // into row 1.
  g->setRowCount(2);
  g->verticalHeader()->hide();
  // The titles stay in view in the grid's header, whose sections the player
  // drags to resize the columns; row 0 keeps them too, hidden, so the data
  // rows count from 1 as the hall's grids do.
  QStringList titles;
  for (const char* h : kHeaders) titles << tr(h);
  g->setHorizontalHeaderLabels(titles);
  g->horizontalHeader()->setSectionsClickable(true);
  g->horizontalHeader()->setHighlightSections(false);
  g->horizontalHeader()->setMinimumSectionSize(4);
  g->horizontalHeader()->setStyleSheet("QHeaderView::section { background: rgb(189,224,251); }");
  g->setSelectionBehavior(QAbstractItemView::SelectRows);
  g->setSelectionMode(QAbstractItemView::SingleSelection);
  g->setEditTriggers(QAbstractItemView::NoEditTriggers);
  g->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  g->verticalHeader()->setDefaultSectionSize(18);
  g->verticalHeader()->setMinimumSectionSize(18);
  for (int c = 0; c < kColumns; ++c) g->setColumnWidth(c, kWidths[c]);
  g->setItemDelegate(new PictureColumn(form, g));
  g->setFont(QFont("Arial", 9));
  for (int c = 0; c < kColumns; ++c) {
    auto* it = new QTableWidgetItem(tr(kHeaders[c]));
    it->setBackground(QColor(189, 224, 251));
    it->setFlags(Qt::ItemIsEnabled);
    g->setItem(0, c, it);
  }
  g->setRowHidden(0, true);
  connect(g->horizontalHeader(), &QHeaderView::sectionClicked, this, &TPlayerList::HeaderClick);
  connect(g->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column) {
    // Resizes made while FitColumns runs are not counted, so only the player's own drags stop
    // later fitting of that column.
    if (!fitting_) playerSized_.insert(column);
  });
  // Fits the columns to the titles alone before any row is filled.
  FitColumns();
  connect(g, &TPlayerGrid::rowRightPressed, this, &TPlayerList::RowRightClick);

  bsSkinPopupMenu_MenInf = new QMenu(parent);
  bsSkinPopupMenu_MenInf->setObjectName("bsSkinPopupMenu_MenInf");
  ADDFriend = bsSkinPopupMenu_MenInf->addAction(tr("Add to friend list"));
  ADDFriend->setObjectName("ADDFriend");
  // "Block" / "Unblock" and the list, found by their names.
  QAction* block = bsSkinPopupMenu_MenInf->addAction(tr("Block"));
  block->setObjectName("BlockPlayer");
  connect(block, &QAction::triggered, this, [this] {
    PLAYERINFO p = GetPlayerById(selectedPlayer);
    // Toggles the block on the account of the player the menu was prepared for; guests and ids no
    // longer listed do nothing.
    if (p.userId >= 0 && p.accountId > 0) SetBlocked(p.accountId, !IsBlocked(p.accountId));
  });
  QAction* list = bsSkinPopupMenu_MenInf->addAction(tr("Blocked Players..."));
  list->setObjectName("BlockedPlayers");
  connect(list, &QAction::triggered, this, [this] { ShowBlockList(&f_); });
  ADDFriendSeparator = bsSkinPopupMenu_MenInf->addSeparator();
  InGame1 = bsSkinPopupMenu_MenInf->addAction(tr("Game type: "));
  N1 = bsSkinPopupMenu_MenInf->addAction(tr("Nickname: "));
  N2 = bsSkinPopupMenu_MenInf->addAction(tr("Country: %1").arg(QString()));
  N3 = bsSkinPopupMenu_MenInf->addAction(tr("Rate: "));
  N4 = bsSkinPopupMenu_MenInf->addAction(tr("Win: "));
  InGame1->setObjectName("InGame1");
  N1->setObjectName("N1");
  N2->setObjectName("N2");
  N3->setObjectName("N3");
  N4->setObjectName("N4");
  connect(ADDFriend, &QAction::triggered, this, &TPlayerList::ADDFriendClick);
}

// Hides the ID column; RowRightClick still reads the hidden cells for the user id.
void TPlayerList::AfterLogin() { bsSkinStringGrid_PlayList->setColumnHidden(kIdColumn, true); }

void TPlayerList::WriteRow(int row, const PLAYERINFO& p) {
  auto* g = bsSkinStringGrid_PlayList;
  // name is a fixed char array, so qstrnlen stops at its end when no terminator is found; tables
  // show from 1 with -1 left empty, and gold always shows 0.
  QStringList cells = {QString(),
                       QString::fromLocal8Bit(p.name, static_cast<int>(qstrnlen(p.name, sizeof p.name))),
                       RateText(p.rating),
                       QString::number(p.wins),
                       QString::number(p.losses),
                       QString::number(p.draws),
                       p.table == -1 ? QString() : QString::number(p.table + 1),
                       QStringLiteral("0"),
                       QString::number(p.userId),
                       QString()};
  const int lag = GetRoundTrip(p.userId);
  // A player whose seat is held shows reconnecting in the fair lag colour, with no tooltip,
  // instead of a round trip.
  const bool held = GetSeatHoldSecondsLeft(p.userId) >= 0;
  cells[kLagColumn] = held ? tr("reconnecting") : LagText(lag);
  for (int c = 0; c < kColumns; ++c) {
    QTableWidgetItem* it = g->item(row, c);
    // Cells are made on first write, selectable but not editable.
    if (!it) {
      it = new QTableWidgetItem;
      it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
      g->setItem(row, c, it);
    }
    it->setText(cells[c]);
  }
  QTableWidgetItem* lagItem = g->item(row, kLagColumn);
  lagItem->setForeground(held ? LagColour(kLagFairMs) : LagColour(lag));
  // A negative lag also gets no tooltip.
  lagItem->setToolTip(held || lag < 0 ? QString() : tr("Round trip to the server: %1").arg(LagText(lag)));
}

void TPlayerList::FillPlayerGrid() {
  auto* g = bsSkinStringGrid_PlayList;
  // Keeps rows 0 and 1, which the next lines write into.
  if (g->rowCount() < 2) g->setRowCount(2);
  // Titles are set again on each fill, in the current language.
  for (int c = 0; c < kColumns; ++c) g->item(0, c)->setText(tr(kHeaders[c]));
  g->setRowHidden(0, true);
  WriteRow(1, GetOwnRecord());
  int n = GetPlayerCount();
  if (n > 0) {
    g->setRowCount(n + 1);
    for (int i = 0; i < n; ++i) {
      PLAYERINFO p = GetPlayerAt(i);
      if (p.userId < 0) {
        // The list shrank while we read it: keep the rows that were filled.
        g->setRowCount(std::max(2, i + 1));
        break;
      }
      WriteRow(i + 1, p);
    }
  } else {
    // An empty list still keeps row 1, holding the own record.
    g->setRowCount(2);
  }
  FitColumns();
  g->viewport()->update();
}

void TPlayerList::FitColumns() {
  auto* g = bsSkinStringGrid_PlayList;
  QHeaderView* header = g->horizontalHeader();
  fitting_ = true;
  for (int c = 1; c < kColumns; ++c) {
    // Column 0 keeps its picture width; the ID column, hidden columns and those the player dragged
    // are not fitted.
    if (c == kIdColumn || g->isColumnHidden(c) || playerSized_.contains(c)) continue;
    int need = header->sectionSizeHint(c);
    for (int r = 1; r < g->rowCount(); ++r) need = std::max(need, g->sizeHintForIndex(g->model()->index(r, c)).width());
    // The grid line takes the cell's last pixel.
    g->setColumnWidth(c, std::max(kWidths[c], need + (g->showGrid() ? 1 : 0)));
  }
  fitting_ = false;
}

void TPlayerList::HeaderClick(int column) {
  // Clicking the sorted column again flips direction; another column keeps the current direction.
  if (column == sortColumn) sortDescending = !sortDescending;
  int mode = SortModeForColumn(column);
  // An unsortable column still refills the grid but leaves sortColumn as it was.
  if (mode >= 0) {
    SortPlayers(mode, sortDescending);
    sortColumn = column;
  }
  FillPlayerGrid();
}

void TPlayerList::RowRightClick(int row, QPoint global) {
  auto* g = bsSkinStringGrid_PlayList;
  if (row < 1 || row >= g->rowCount()) return;
  g->selectRow(row);
  QTableWidgetItem* id = g->item(row, kIdColumn);
  bool ok = false;
  // The user id comes from the ID column's text; a missing cell or a non-number stops here.
  int userId = id ? id->text().toInt(&ok) : 0;
  if (!ok) return;
  ShowPlayerMenu(userId, global);
}

bool TPlayerList::PreparePlayerMenu(int userId) {
  PLAYERINFO p = GetPlayerById(userId);
  // False when the player has left or the model returns another id, so no menu is shown.
  if (p.userId < 0 || p.userId != userId) return false;
  selectedPlayer = userId;
  bool canAdd = CanAddFriend(userId);
  ADDFriend->setVisible(canAdd);
  // Blocks go by account: a guest has none, and nobody blocks himself.
  const bool canBlock = p.accountId > 0 && p.userId != GetOwnRecord().userId;
  if (auto* block = bsSkinPopupMenu_MenInf->findChild<QAction*>("BlockPlayer")) {
    block->setVisible(canBlock);
    block->setText(IsBlocked(p.accountId) ? tr("Unblock") : tr("Block"));
  }
  ADDFriendSeparator->setVisible(canAdd || canBlock);
  InGame1->setText(tr("Game type: ") + f_.gameName);
  N1->setText(tr("Nickname: ") + QString::fromLocal8Bit(p.name, static_cast<int>(qstrnlen(p.name, sizeof p.name))));
  N2->setText(tr("Country: %1").arg(CountryName(p.country)));
  N3->setText(tr("Rate: ") + RateText(p.rating));
  N4->setText(tr("Win: %1   Loss: %2   Draw: %3").arg(p.wins).arg(p.losses).arg(p.draws));
  return true;
}

void TPlayerList::ShowPlayerMenu(int userId, QPoint global) {
  if (!PreparePlayerMenu(userId)) return;
  // With menuPopups off the menu is still filled and selectedPlayer set, but nothing pops up.
  if (menuPopups) bsSkinPopupMenu_MenInf->popup(global);
}

void TPlayerList::ADDFriendClick() {
  PLAYERINFO p = GetPlayerById(selectedPlayer);
  // A guest, with account 0, cannot be requested as a friend.
  if (p.userId < 0 || p.accountId == 0) return;
  RequestFriend(p.accountId);
}

bool TPlayerList::NameInRows(const QString& name, int from) const {
  auto* g = bsSkinStringGrid_PlayList;
  // Searching starts at row 1 at the earliest, so the hidden titles never match.
  for (int r = std::max(1, from); r < g->rowCount(); ++r)
    if (QTableWidgetItem* it = g->item(r, kNameColumn); it && it->text() == name) return true;
  return false;
}

QString TPlayerList::OwnRowName() const {
  // Row 1's name cell, which holds player 0 once any player is listed.
  QTableWidgetItem* it = bsSkinStringGrid_PlayList->item(1, kNameColumn);
  return it ? it->text() : QString();
}

}  // namespace zanvo::ui
