#pragma once
// Showing a game program's window inside the hall (X11, xcb platform).
//
// The game maps its own top-level window and announces it; the hall wraps
// it in a window container inside the game panel, so the game's window
// (its whole client area: X11 windows have no frame of their own) starts at
// the panel's top-left pixel. The window goes into the hall's save-set so a
// hall that ends leaves it to its program, which then ends by itself.
#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QWidget>
#include <QWindow>

#include "zanvo/platform/window_messages.h"

namespace zanvo::ui {

class TGameEmbedder : public QObject, public QAbstractNativeEventFilter {
  Q_OBJECT
 public:
  explicit TGameEmbedder(QObject* parent = nullptr);
  ~TGameEmbedder() override;

  // Re-parents the game window into `panel` at (0, 0) and returns its size.
  // An invalid size when the window does not exist (any more), is not a
  // foreign window, or the platform cannot embed.
  QSize embedGameWindow(QWidget* panel, WindowHandle game);
  // Sizes the embedded window; the game sees one configure event.
  void resizeGameWindow(QWidget* panel, WindowHandle game, int width, int height);
  // Watches an announced window before it is embedded: its destruction is
  // reported, and it joins the save-set. False when it does not exist.
  bool watchGameWindow(WindowHandle game);
  // Drops the container (the window itself stays with its program).
  void release();

  // Covers the embedded game with an input-only window (or removes it):
  // Qt's modality does not reach a foreign window, so while a dialog that
  // disables the main window is open the game gets no pointer input this
  // way, and the keyboard goes to `focusTo`.
  void setInputBlocked(bool blocked, QWidget* focusTo = nullptr);
  WindowHandle inputBlocker() const { return blocker_; }
  // Gives the X keyboard focus to `window`'s top-level window; the game
  // window may hold it, and Qt's own focus does not take it back.
  void takeKeyboardFocus(QWidget* window);

  WindowHandle embedded() const { return window_; }
  QWidget* container() const { return container_; }
  // The container's top-left pixel in global coordinates.
  QPoint clientOrigin() const;

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 signals:
  // DestroyNotify of a window handed to embedGameWindow.
  void gameWindowDestroyed(WindowHandle window);

 private:
  bool watch(WindowHandle game, QSize& size);

  WindowHandle window_ = 0;
  WindowHandle watched_ = 0;
  WindowHandle blocker_ = 0;
  QPointer<QWidget> container_;
  QPointer<QWindow> foreign_;
  bool filterInstalled_ = false;
};

}  // namespace zanvo::ui
