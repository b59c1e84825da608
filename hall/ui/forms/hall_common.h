#pragma once
// What every hall form shares: the user-facing message boxes, the way the
// program ends, picture loading from the installation, and the window
// message pump that delivers the core's notifications on the Qt thread.
#include <QObject>
#include <QPixmap>
#include <QString>
#include <cmath>
#include <deque>
#include <functional>
#include <vector>

#include "zanvo/platform/window_messages.h"

class QWidget;

namespace zanvo::ui {

// trunc(v) of the layout rules: the fraction dropped toward zero.
inline int Trunc(double v) { return static_cast<int>(std::trunc(v)); }

// The hall's skinned message box (no icon; OK, or OK and Cancel for a
// question). Returns 1 for OK, 2 for Cancel.
int HallMessage(QWidget* parent, const QString& text, bool question = false);
// The plain system box whose text and caption are both "Error n".
void ErrorBox(int n);
// Ends the program (after the main window closed, or instead of it).
void QuitHall();

// Tests replace these: the boxes are modal and the program must not end.
struct HallHooks {
  std::function<int(QWidget*, const QString&, bool)> message;
  std::function<void(int)> errorBox;
  std::function<void()> quit;
};
void SetHallHooks(HallHooks hooks);

// An installation picture ("image\Another\Head.bmp"); an empty pixmap when
// the file is missing or unreadable.
QPixmap LoadPicture(const QString& winPath);
// A picture scaled to size with a one-pixel frame of the given colour.
QPixmap FramedPicture(const QPixmap& source, int size, const QColor& frame);
// "file:///..." of an installation-relative page.
QString LocalPageUrl(const QString& winPath);

// One window handle of the platform registry owned by a form. Messages
// posted from any thread are handed to `handler` on the Qt thread, in
// posting order.
class WindowMessagePump : public QObject {
  Q_OBJECT
 public:
  using Handler = std::function<void(const WindowMessage&)>;
  explicit WindowMessagePump(Handler handler, QObject* parent = nullptr);
  ~WindowMessagePump() override;
  WindowHandle handle() const { return handle_; }
  // Delivers everything queued so far (the wake-up does this anyway).
  void drain();

 private:
  Handler handler_;
  WindowHandle handle_ = 0;
  std::deque<WindowMessage> queue_;
};

}  // namespace zanvo::ui
