/*
 * Turns round-trip times into colour and text and runs the Label_Lag meter. A one-second timer
 * calls Refresh, which outside the lobby prefers a reconnect countdown, falls back to the latest
 * latency, and restyles the label and re-lays the main form's room buttons only when the shown
 * text or colour changed.
 */
#include "lag_meter.h"

#include <QCoreApplication>

#include "main_window.h"
#include "zanvo/core/lag_records.h"
#include "zanvo/core/round_trips.h"
#include "zanvo/core/session_facade.h"

namespace zanvo::ui {

namespace {
constexpr int kRefreshMs = 1000;
}  // namespace

QColor LagColour(int ms) {
  switch (LagStepOf(ms)) {
    case LAG_GOOD: return QColor(40, 160, 60);
    case LAG_FAIR: return QColor(220, 150, 0);
    case LAG_POOR: return QColor(200, 30, 30);
    default: return QColor(150, 150, 150);
  }
}

QString LagText(int ms) {
  // A negative time means unknown and gives an empty string, which hides the meter.
  return ms < 0 ? QString() : QCoreApplication::translate("zanvo::ui::TLagMeter", "%1 ms").arg(ms);
}

TLagMeter::TLagMeter(TForm_DodiZadira& form, QWidget* parent) : QLabel(parent), f_(form) {
  setObjectName("Label_Lag");
  setAccessibleName(tr("Round trip to the game server"));
  setToolTip(tr("Round trip to the game server"));
  hide();
  timer_.setInterval(kRefreshMs);
  connect(&timer_, &QTimer::timeout, this, &TLagMeter::Refresh);
  timer_.start();
}

QString ReconnectingText() {
  auto text = [](const char* source) { return QCoreApplication::translate("zanvo::ui::TLagMeter", source); };
  // The own countdown wins over any other player's.
  if (const int own = GetReconnectSecondsLeft(); own >= 0) return text("Reconnecting... %1 s").arg(own);
  // The others at the own table whose connection dropped.
  const int table = GetOwnRecord().table;
  // A negative table means the player is not seated, so there is nobody else to report.
  if (table < 0) return QString();
  for (int seat = 0; seat < GetSeatCount(); ++seat) {
    const int32_t holder = GetSeatHolder(table, seat);
    // Skips free seats, whose holder is negative, and the player's own seat.
    if (holder < 0 || holder == GetMyUserId()) continue;
    if (const int left = GetSeatHoldSecondsLeft(holder); left >= 0) {
      const PLAYERINFO p = GetPlayerById(holder);
      const QString name = QString::fromLocal8Bit(p.name, static_cast<int>(qstrnlen(p.name, sizeof p.name)));
      // Only the first held seat in seat order is reported.
      return text("%1 is reconnecting... %2 s").arg(name).arg(left);
    }
  }
  return QString();
}

void TLagMeter::Refresh() {
  QString text, colour;
  if (f_.view != kViewLobby) {
    text = ReconnectingText();
    // A countdown is drawn in the fair step's colour, whatever the last round trip was.
    if (!text.isEmpty()) colour = LagColour(kLagFairMs).name();
  }
  if (text.isEmpty()) {
    // -1 in the lobby, like a negative latency before the first answer, leaves the text empty and
    // the label hidden.
    const int lag = f_.view == kViewLobby ? -1 : GetRecentLatency();
    if (lag >= 0) {
      text = tr("Lag: %1").arg(LagText(lag));
      colour = LagColour(lag).name();
    }
  }
  // Once a second, mostly with nothing new: only a change restyles and lays out.
  if (text == shownText_ && colour == shownColour_) return;
  shownText_ = text;
  shownColour_ = colour;
  setVisible(!text.isEmpty());
  if (text.isEmpty()) return;
  setText(text);
  setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(colour));
  adjustSize();
  // The label's width may have changed, so the room buttons beside it are placed again.
  f_.LayoutRoomButtons();
}

}  // namespace zanvo::ui
