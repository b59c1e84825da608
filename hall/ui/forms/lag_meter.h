#pragma once
// The lag meter: a round trip's colour and text, the label with the own
// connection's round trip beside the room buttons, and the hint over a seat
// of the room picture.
#include <QColor>
#include <QLabel>
#include <QString>
#include <QTimer>

namespace zanvo::ui {

class TForm_DodiZadira;
struct SeatHit;

// Green, amber or red by the round trip's step; grey when unknown.
QColor LagColour(int ms);
// "123 ms"; "" when unknown.
QString LagText(int ms);
// "Reconnecting... N s" for the own connection, or the same for the first
// other player at the own table whose seat is held; "" when neither.
QString ReconnectingText();

// "Label_Lag": the own round trip, refreshed once a second while a room or
// a game is in view, hidden otherwise and before the first answer. While
// the own connection is being made again, or a player at the own table is
// reconnecting, it counts the seconds down instead.
class TLagMeter : public QLabel {
  Q_OBJECT
 public:
  TLagMeter(TForm_DodiZadira& form, QWidget* parent);
  void Refresh();

 private:
  TForm_DodiZadira& f_;
  QTimer timer_;
  QString shownText_, shownColour_;  // what Refresh last showed
};

// The hint over a seat (room_view.cpp): its holder's name and round trip,
// "" for a free seat.
QString SeatHint(const SeatHit& hit);

}  // namespace zanvo::ui
