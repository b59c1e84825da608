/*
 * Builds the "Game Result" dialog: a seven-column table whose row 0 holds the headers and each
 * later row one player of the last game, above two buttons. ShowResult refills the table from
 * GetLastResult and GetResultFactor, enables "Continue to play" only in a networked game, centres
 * the dialog over the main window and shows it. The three Result*Text functions turn a row's raw
 * numbers into cell text. A delegate paints each player's small icon, whose index is stored under
 * kIconRole on the column 0 item, from the main window's image list. OK declares the player ready
 * and Cancel leaves the table, each then closing the dialog.
 */
#include "result_dialog.h"

#include <QHeaderView>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <algorithm>
#include <cstring>
#include <cmath>
#include <limits>

#include "main_window.h"
#include "hall_forms.h"
#include "zanvo/core/session_facade.h"

namespace zanvo::ui {

namespace {

// Data role carrying a player's icon index on the column 0 item; the delegate and rowIcon read it
// back.
constexpr int kIconRole = Qt::UserRole + 1;

// Column 0 of a player row: the player's small icon at the cell's corner.
class ResultIconDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // The normal cell is drawn first and the icon goes on top, 2 pixels in; header cells carry no
  // kIconRole data, so v is invalid there and only the text shows.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyledItemDelegate::paint(painter, option, index);
    if (index.column() != 0) return;
    QVariant v = index.data(kIconRole);
    // Without a main window there is no icon list, so only the plain cell is drawn.
    TForm_DodiZadira* main = Forms().Form_DodiZadira;
    if (!v.isValid() || !main) return;
    int icon = v.toInt();
    // The icon comes from the server: an index the list lacks draws nothing.
    if (icon < 0 || icon >= main->ImageList_PlayIcon_Small.size()) return;
    painter->drawPixmap(option.rect.topLeft() + QPoint(2, 2), main->ImageList_PlayIcon_Small[icon]);
  }
};

}  // namespace

QString ResultRateText(float delta) {
  // NaN would fail delta >= 0 and print as "-nan"; read as 0 it gives "+0.00".
  if (std::isnan(delta)) delta = 0;
  // The sign is picked apart from the magnitude: -3.5 gives "-3.50", 12 gives "+12.00", and -0.0
  // passes >= 0, giving "+0.00".
  return QString(delta >= 0 ? "+" : "-") + QString::asprintf("%3.2f", static_cast<double>(std::fabs(delta)));
}

QString ResultVerifiedText(float factor) {
  // For example, a factor of 0.987 becomes about 98.7, truncates to 98 and shows as "98%".
  double v = static_cast<double>(factor) * 100.0;
  if (std::isnan(v)) v = 0;
  // Toward zero, kept within what an int holds whatever the server sent.
  v = std::clamp(std::trunc(v), static_cast<double>(std::numeric_limits<int>::min()),
                 static_cast<double>(std::numeric_limits<int>::max()));
  return QString::number(static_cast<int>(v)) + "%";
}

QString ResultOutcomeText(uint8_t outcome, int column) {
  // The byte is read as signed, so 0xFF counts as -1; any value other than 1, 0 or -1 marks no
  // column.
  int8_t o = static_cast<int8_t>(outcome);  // a signed byte: 1 win, 0 draw, -1 loss
  // For example, outcome 0xFF gives "+1" in column 5 and an empty cell in columns 3 and 4.
  bool mark = (column == 3 && o == 1) || (column == 4 && o == 0) || (column == 5 && o == -1);
  return mark ? QStringLiteral("+1") : QString();
}

TForm_GameResult::TForm_GameResult(QWidget* parent) : QDialog(parent) {
  setObjectName("Form_GameResult");
  setWindowTitle(tr("Game Result"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  // The main window takes no input while the result shows.
  setWindowModality(Qt::WindowModal);
  setFixedSize(340, 229);

  bsSkinStringGrid_Result = new QTableWidget(this);
  bsSkinStringGrid_Result->setObjectName("bsSkinStringGrid_Result");
  bsSkinStringGrid_Result->setAccessibleName(tr("Game Result"));
  // The seven columns take the dialog's whole width.
  bsSkinStringGrid_Result->setGeometry(0, 0, 340, 180);
  bsSkinStringGrid_Result->setFrameShape(QFrame::NoFrame);
  bsSkinStringGrid_Result->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QFont small = bsSkinStringGrid_Result->font();
  small.setPixelSize(10);  // the narrow columns hold their headers whole
  bsSkinStringGrid_Result->setFont(small);
  bsSkinStringGrid_Result->setTextElideMode(Qt::ElideNone);
  bsSkinStringGrid_Result->setColumnCount(7);
  // Row 0 is the grid's own header row; there is no fixed column.
  bsSkinStringGrid_Result->horizontalHeader()->hide();
  bsSkinStringGrid_Result->verticalHeader()->hide();
  bsSkinStringGrid_Result->horizontalHeader()->setMinimumSectionSize(0);
  // The seven widths add up to 339, one pixel under the grid's width, so no horizontal scroll is
  // needed.
  const int widths[7] = {24, 81, 54, 41, 42, 57, 40};
  for (int c = 0; c < 7; ++c) bsSkinStringGrid_Result->setColumnWidth(c, widths[c]);
  bsSkinStringGrid_Result->setSelectionBehavior(QAbstractItemView::SelectRows);
  bsSkinStringGrid_Result->setSelectionMode(QAbstractItemView::SingleSelection);
  bsSkinStringGrid_Result->setEditTriggers(QAbstractItemView::NoEditTriggers);
  bsSkinStringGrid_Result->verticalHeader()->setDefaultSectionSize(28);
  bsSkinStringGrid_Result->setItemDelegate(new ResultIconDelegate(bsSkinStringGrid_Result));

  bsSkinButton_OK = new QPushButton(tr("Continue to play"), this);
  bsSkinButton_OK->setObjectName("bsSkinButton_OK");
  bsSkinButton_OK->setGeometry(60, 192, 110, 25);
  bsSkinButton_Cancle = new QPushButton(tr("Back to room"), this);
  bsSkinButton_Cancle->setObjectName("bsSkinButton_Cancle");
  bsSkinButton_Cancle->setGeometry(180, 192, 100, 25);
  connect(bsSkinButton_OK, &QPushButton::clicked, this, &TForm_GameResult::bsSkinButton_OKClick);
  connect(bsSkinButton_Cancle, &QPushButton::clicked, this, &TForm_GameResult::bsSkinButton_CancleClick);
}

void TForm_GameResult::FillRows() {
  std::vector<WinInfo> rows = GetLastResult();
  QString verified = ResultVerifiedText(GetResultFactor());
  QTableWidget* g = bsSkinStringGrid_Result;
  // clearContents deletes the items but keeps the row count; setRowCount then trims or grows the
  // table to one header row plus one row per player, so rows left over from a larger earlier
  // result go away.
  g->clearContents();
  g->setRowCount(static_cast<int>(rows.size()) + 1);
  auto set = [g](int r, int c, const QString& text) {
    auto* item = new QTableWidgetItem(text);
    g->setItem(r, c, item);
    return item;
  };
  const QString headers[7] = {QString(), tr("Nickname"), tr("Rate"), tr("Win"), tr("Draw"), tr("Loss"), tr("Verified")};
  for (int c = 0; c < 7; ++c) {
    QTableWidgetItem* h = set(0, c, headers[c]);
    // Header cells are enabled but not selectable, so the single-row selection can only land on
    // player rows.
    h->setFlags(Qt::ItemIsEnabled);
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    const WinInfo& w = rows[i];
    int r = static_cast<int>(i) + 1;
    set(r, 0, QString())->setData(kIconRole, w.icon);
    set(r, 1, QString::fromLocal8Bit(w.name, static_cast<int>(strnlen(w.name, sizeof w.name))));
    set(r, 2, ResultRateText(w.delta));
    // Each outcome column asks ResultOutcomeText separately, so at most one of them holds "+1".
    for (int c = 3; c <= 5; ++c) set(r, c, ResultOutcomeText(w.outcome, c));
    set(r, 6, verified);
  }
}

// Returns -1 for the header row, which has no icon data, and for a row with no item.
int TForm_GameResult::rowIcon(int row) const {
  QTableWidgetItem* item = bsSkinStringGrid_Result->item(row, 0);
  if (!item) return -1;
  QVariant v = item->data(kIconRole);
  return v.isValid() ? v.toInt() : -1;
}

void TForm_GameResult::ShowResult() {
  FillRows();
  // Outside a networked game only "Back to room" stays usable.
  bsSkinButton_OK->setEnabled(InNetworkedGame());
  if (TForm_DodiZadira* main = Forms().Form_DodiZadira) {
    QRect o = main->geometry();
    // Centres the dialog on the main window: a window at (100, 50) of size 800x600 puts the
    // 340x229 dialog at (330, 235), the halves rounded down.
    move(o.x() + (o.width() - width()) / 2, o.y() + (o.height() - height()) / 2);
  }
  show();
  raise();
}

void TForm_GameResult::bsSkinButton_OKClick() {
  // The player is declared ready for another game at this table before the dialog closes.
  DeclareReady();
  close();
}

void TForm_GameResult::bsSkinButton_CancleClick() {
  // Leaves the table, then closes the dialog.
  LeaveTable(0);
  close();
}

}  // namespace zanvo::ui
