#pragma once
// The tournament status line of the room picture: the announcement of the
// last tournament event, or else the clock line that the main window's timer
// rebuilds twice a second.
#include <QObject>
#include <QPixmap>
#include <QString>

namespace zanvo::ui {

class TForm_DodiZadira;

// The announcement for a tournament status; `current` for status 5 and any
// status without a text of its own.
QString TournamentAnnouncement(int status, const QString& winnerName, const QString& current);
// A day count as text: a time of day below 1, a date when whole, otherwise a
// date and a time.
QString DayCountText(double days);
QString TournamentClockLine(double serverTimeOfDay, double nextStart, double timeLeft);

class TTournamentView : public QObject {
  Q_OBJECT
 public:
  explicit TTournamentView(TForm_DodiZadira& form);

  // UM_TOURNAMENT_STATUS.
  void StatusChanged();
  // The room-view part of the 100 ms timer.
  void TimerTick();
  // Writes tournamentText, or else tournamentBanner, at (5, 5) of the room
  // picture (the room picture's redraw calls this for tournament rooms).
  void WriteStatusLine();

 private:
  void RestoreTopStrip();
  bool SoundsOn() const;

  TForm_DodiZadira& f_;
  QPixmap cleanStrip_;  // the top rows under the line, when there is no off-screen room picture
  qint64 writtenKey_ = 0;
};

}  // namespace zanvo::ui
