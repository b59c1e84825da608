#include "game_embed.h"

#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <cstdlib>

#include "zanvo/core/game_launch.h"

namespace zanvo::ui {

namespace {
xcb_connection_t* QtConnection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}
}  // namespace

TGameEmbedder::TGameEmbedder(QObject* parent) : QObject(parent) {}

TGameEmbedder::~TGameEmbedder() {
  if (filterInstalled_ && QCoreApplication::instance())
    QCoreApplication::instance()->removeNativeEventFilter(this);
  release();
}

bool TGameEmbedder::watch(WindowHandle game, QSize& size) {
  xcb_connection_t* c = QtConnection();
  if (!c || game == 0 || IsWindowQueue(game)) return false;
  xcb_generic_error_t* err = nullptr;
  xcb_get_geometry_reply_t* geo = xcb_get_geometry_reply(c, xcb_get_geometry(c, game), &err);
  if (err || !geo) {
    std::free(err);
    std::free(geo);
    return false;
  }
  size = QSize(geo->width, geo->height);
  std::free(geo);

  // Our own event mask on the window, plus structure events: its
  // DestroyNotify tells us the id is no longer the game's.
  uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  if (xcb_get_window_attributes_reply_t* a =
          xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, game), nullptr)) {
    mask |= a->your_event_mask;
    std::free(a);
  }
  xcb_change_window_attributes(c, game, XCB_CW_EVENT_MASK, &mask);
  // The window outlives a hall that ends without giving it back.
  xcb_change_save_set(c, XCB_SET_MODE_INSERT, game);
  xcb_flush(c);
  watched_ = game;
  if (!filterInstalled_) {
    QCoreApplication::instance()->installNativeEventFilter(this);
    filterInstalled_ = true;
  }
  return true;
}

bool TGameEmbedder::watchGameWindow(WindowHandle game) {
  QSize size;
  return watch(game, size);
}

QSize TGameEmbedder::embedGameWindow(QWidget* panel, WindowHandle game) {
  if (!panel || game == 0) return {};
  if (game == window_ && container_) {
    if (container_->parentWidget() != panel) container_->setParent(panel);
    container_->move(0, 0);
    container_->show();
    return container_->size();
  }
  release();
  QSize size;
  if (!watch(game, size)) return {};
  QWindow* foreign = QWindow::fromWinId(static_cast<WId>(game));
  if (!foreign) return {};
  foreign_ = foreign;
  QWidget* box = QWidget::createWindowContainer(foreign, panel, Qt::FramelessWindowHint);
  box->setObjectName("GameWindowContainer");
  box->setFocusPolicy(Qt::StrongFocus);
  box->setGeometry(0, 0, size.width(), size.height());
  box->show();
  container_ = box;
  window_ = game;
  if (blocker_ != 0) {
    // A dialog is open: the new window goes under a cover of its own.
    setInputBlocked(true);
  } else {
    foreign->requestActivate();
  }
  return size;
}

void TGameEmbedder::resizeGameWindow(QWidget* panel, WindowHandle game, int width, int height) {
  if (!container_ || game != window_ || width <= 0 || height <= 0) return;
  if (container_->parentWidget() != panel) container_->setParent(panel);
  container_->setGeometry(0, 0, width, height);
  container_->show();
  if (foreign_) foreign_->requestActivate();
}

void TGameEmbedder::release() {
  // A window that still exists goes back to the root before its container's
  // native window is destroyed, which would take it along.
  xcb_connection_t* c = QtConnection();
  if (c && window_ != 0 && window_ == watched_) {
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (screen) {
      xcb_unmap_window(c, window_);
      xcb_reparent_window(c, window_, screen->root, -30000, -30000);
      xcb_flush(c);
    }
  }
  if (container_) {
    // The container owns the foreign window object, not the X11 window.
    container_->hide();
    delete container_.data();
  }
  container_ = nullptr;
  foreign_ = nullptr;
  window_ = 0;
}

void TGameEmbedder::setInputBlocked(bool blocked, QWidget* focusTo) {
  xcb_connection_t* c = QtConnection();
  if (!c) return;
  if (blocker_ != 0) {
    xcb_destroy_window(c, blocker_);
    blocker_ = 0;
  }
  if (blocked && window_ != 0) {
    // The cover is the game window's sibling, over exactly its rectangle:
    // the container may keep the game under the top-level window itself.
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window_), nullptr);
    xcb_get_geometry_reply_t* geo = xcb_get_geometry_reply(c, xcb_get_geometry(c, window_), nullptr);
    if (tree && geo) {
      blocker_ = xcb_generate_id(c);
      // No event mask: presses go on to the hall's window, which the dialog blocks.
      xcb_create_window(c, 0, blocker_, tree->parent, geo->x, geo->y, geo->width, geo->height, 0,
                        XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
      const uint32_t stack[2] = {window_, XCB_STACK_MODE_ABOVE};
      xcb_configure_window(c, blocker_, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, stack);
      xcb_map_window(c, blocker_);
    }
    free(tree);
    free(geo);
  }
  xcb_flush(c);
  if (blocker_ != 0 && focusTo) takeKeyboardFocus(focusTo);
}

void TGameEmbedder::takeKeyboardFocus(QWidget* window) {
  xcb_connection_t* c = QtConnection();
  if (!c || !window) return;
  QWidget* top = window->window();
  if (!top->isVisible()) return;
  xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, static_cast<xcb_window_t>(top->winId()), XCB_CURRENT_TIME);
  xcb_flush(c);
  top->activateWindow();
}

QPoint TGameEmbedder::clientOrigin() const { return container_ ? container_->mapToGlobal(QPoint(0, 0)) : QPoint(); }

bool TGameEmbedder::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t" || !message || !watched_) return false;
  auto* ev = static_cast<xcb_generic_event_t*>(message);
  if ((ev->response_type & 0x7f) != XCB_DESTROY_NOTIFY) return false;
  auto* d = reinterpret_cast<xcb_destroy_notify_event_t*>(ev);
  if (d->window != watched_) return false;
  WindowHandle gone = watched_;
  watched_ = 0;
  if (gone == window_) {
    // Nothing is left to show; a later id of the same number is not ours.
    release();
  }
  emit gameWindowDestroyed(gone);
  return false;
}

}  // namespace zanvo::ui
