#pragma once
// The room picture's seats as screen readers see them: one button per seat,
// named after its table, number and holder, pressed like a click.
class QWidget;

namespace zanvo::ui {

class TRoomView;

// Gives `picture` (the label the room is drawn on) an accessible interface
// whose children are the seats of `room`; called once by the room view.
void InstallRoomAccessibility(QWidget* picture, TRoomView* room);

}  // namespace zanvo::ui
