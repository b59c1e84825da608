#include "tournament_view.h"

#include <QDate>
#include <QDateTime>
#include <QPainter>
#include <QTime>
#include <cmath>

#include "main_window.h"
#include "friends_tree.h"
#include "hall_forms.h"
#include "room_view.h"
#include "zanvo/core/session_facade.h"

namespace zanvo::ui {

namespace {

constexpr int kStripRows = 21;  // rows 0 to 20 of the room picture
const QColor kLineColour(255, 255, 200);

}  // namespace

QString TournamentAnnouncement(int status, const QString& winnerName, const QString& current) {
  switch (status) {
    case 0: return QString();
    case 1: return TTournamentView::tr("Check in, tournament will start in 10 minutes.");
    case 2: return TTournamentView::tr("Opponents specified, new round will start in one minute.");
    case 3:
    case 6: return TTournamentView::tr("You passed current round, please wait for next round.");
    case 4: return TTournamentView::tr("%1 has won Elite Tournament!").arg(winnerName);
    case 7: return TTournamentView::tr("You are eliminated from the tournament.");
    default: return current;  // 5 and anything unknown change nothing
  }
}

QString DayCountText(double days) {
  if (!std::isfinite(days) || days < 0) days = 0;
  // Day counts start at 1970-01-01, as the room model's clock does.
  days = std::min(days, 3.0e6);
  double whole = std::floor(days);
  // Milliseconds of the day, rounded as a date-time decodes; a day's last
  // rounding step stays on that day.
  qint64 ms = std::min<qint64>(std::llround((days - whole) * 86400000.0), 86399999);
  QTime time = QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms));
  QString timeText = time.toString("HH:mm:ss");
  if (days < 1) return timeText;
  QString dateText = QDate(1970, 1, 1).addDays(static_cast<qint64>(whole)).toString("yyyy-MM-dd");
  if (days == whole) return dateText;
  return dateText + " " + timeText;
}

QString TournamentClockLine(double serverTimeOfDay, double nextStart, double timeLeft) {
  return TTournamentView::tr("Current Time : GMT %1      Next Tournament Time : GMT %2      Time Left: %3")
      .arg(DayCountText(serverTimeOfDay), DayCountText(nextStart), DayCountText(timeLeft));
}

TTournamentView::TTournamentView(TForm_DodiZadira& form) : QObject(&form), f_(form) {
  setObjectName("TournamentView");
}

// The profile dialog's "OFF" silences the hall.
bool TTournamentView::SoundsOn() const { return HallSoundsOn(); }

void TTournamentView::StatusChanged() {
  int status = GetTournamentStatus();
  if (status == 2 && SoundsOn()) PlayHallSound(QStringLiteral("Game\\dat\\PKBegin.wav"));
  f_.tournamentText =
      TournamentAnnouncement(status, QString::fromLocal8Bit(GetWinnerName().c_str()), f_.tournamentText);
  // The room picture's redraw writes the line in tournament rooms.
  if (f_.RoomView && f_.gameLoaded && f_.roomDataReady) {
    f_.RoomView->Redraw();
    return;
  }
  if (f_.view != kViewRoom || !IsTournamentRoom()) return;
  RestoreTopStrip();
  WriteStatusLine();
}

void TTournamentView::TimerTick() {
  if (f_.view != kViewRoom || f_.tick % 5 != 0 || !IsTournamentRoom()) return;
  RestoreTopStrip();
  f_.tournamentBanner = TournamentClockLine(GetServerTimeOfDay(), GetNextStartServerTime(), GetTimeLeft());
  WriteStatusLine();
}

// Puts the room's own top rows back over the previous line.
void TTournamentView::RestoreTopStrip() {
  QPixmap shown = f_.Image_House->pixmap();
  if (shown.isNull()) return;
  // The whole room at the scroll position; before the room is drawn, the
  // rows kept when the line was first written on this picture.
  QPixmap strip;
  TRoomView* room = f_.RoomView;
  if (room && room->Image_Housebuf && !room->Image_Housebuf->pixmap().isNull())
    strip = room->Image_Housebuf->pixmap().copy(0, room->scrollPosition(), shown.width(), kStripRows);
  if (strip.isNull() && shown.cacheKey() == writtenKey_) strip = cleanStrip_;
  if (strip.isNull()) return;
  {
    QPainter painter(&shown);
    painter.drawPixmap(0, 0, strip);
  }
  f_.Image_House->setPixmap(shown);
  writtenKey_ = f_.Image_House->pixmap().cacheKey();
}

void TTournamentView::WriteStatusLine() {
  QPixmap shown = f_.Image_House->pixmap();
  if (shown.isNull()) return;
  // A picture the line has not been written on yet (a fresh redraw) gives
  // the clean rows to restore next time.
  if (shown.cacheKey() != writtenKey_) cleanStrip_ = shown.copy(0, 0, shown.width(), kStripRows);
  const QString& text = f_.tournamentText.isEmpty() ? f_.tournamentBanner : f_.tournamentText;
  {
    QPainter painter(&shown);
    painter.setPen(kLineColour);
    painter.setFont(RoomPictureFont());
    painter.drawText(QRect(5, 5, std::max(0, shown.width() - 5), kStripRows - 5), Qt::AlignLeft | Qt::AlignTop,
                     text);
  }
  f_.Image_House->setPixmap(shown);
  writtenKey_ = f_.Image_House->pixmap().cacheKey();
}

}  // namespace zanvo::ui
