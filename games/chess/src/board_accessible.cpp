/*
 * Presents a BoardWidget to screen readers and desktop test tools as a grouping of 64 button
 * children, one per square. Qt asks BoardFactory for a board's interface and gets a
 * BoardAccessible. That interface creates each SquareAccessible the first time it is asked for,
 * registers it with QAccessible, and deletes it by id when the board's interface is destroyed. A
 * square stores only a guarded board pointer and its view square, and asks the board for its name,
 * geometry and state on every call. Child indices run in reading order while the board works in
 * view squares; BoardAccessibleIndex converts in both directions.
 */
#include "board_accessible.h"

#include <QAccessibleWidget>
#include <QPointer>

#include <array>

#include "board_widget.h"

namespace zanvo::chessfe {

namespace {

// One square: not a widget of its own, so it answers for itself and asks the
// board for its name, place and state.
class SquareAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  // view is a view square, not a child index; BoardAccessible converts before constructing.
  SquareAccessible(BoardWidget* board, int view) : board_(board), view_(view) {}

  // The QPointer becomes null when the board widget is destroyed, so a square that outlives its
  // board reports itself invalid and every getter returns an empty value.
  bool isValid() const override { return board_ != nullptr; }
  // A square has no QObject of its own, so events about it are sent by the board with setChild.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return board_ ? board_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(board_.data()); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }

  QString text(QAccessible::Text t) const override {
    if (!board_) return {};
    if (t == QAccessible::Name) return board_->squareName(view_);
    return {};
  }
  void setText(QAccessible::Text, const QString&) override {}

  // squareRect is in board coordinates, but assistive tools expect screen coordinates; only the
  // corner is mapped and the size is kept.
  QRect rect() const override {
    if (!board_) return {};
    const QRect r = board_->squareRect(view_);
    return QRect(board_->mapToGlobal(r.topLeft()), r.size());
  }
  QAccessible::Role role() const override { return QAccessible::Button; }
  QAccessible::State state() const override {
    QAccessible::State s;
    if (!board_) {
      s.invalid = true;
      return s;
    }
    s.focusable = true;
    // Focused only while the board has keyboard focus and its cursor is on this square, the same
    // condition focusChild uses.
    s.focused = board_->hasFocus() && board_->cursor() == view_;
    s.selectable = true;
    s.selected = board_->selected() == view_;
    // Disabled while the board takes no input (input colour -1).
    s.disabled = board_->inputColour() < 0;
    s.invisible = !board_->isVisible();
    return s;
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }

  QStringList actionNames() const override { return {pressAction(), setFocusAction()}; }
  // Press moves the cursor first, so the keyboard continues from that square, then acts exactly as
  // a click through pressSquare.
  void doAction(const QString& name) override {
    if (!board_) return;
    if (name == pressAction()) {
      board_->setCursor(view_);
      board_->pressSquare(view_);
    } else if (name == setFocusAction()) {
      board_->setFocus(Qt::OtherFocusReason);
      board_->setCursor(view_);
    }
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QPointer<BoardWidget> board_;
  int view_;
};

class BoardAccessible : public QAccessibleWidget {
 public:
  // A zero id in ids_ means that square's interface has not been created yet.
  explicit BoardAccessible(BoardWidget* board) : QAccessibleWidget(board, QAccessible::Grouping) { ids_.fill(0); }
  // Interfaces registered with QAccessible are held by its registry, so they are removed by id
  // rather than deleted directly.
  ~BoardAccessible() override {
    for (QAccessible::Id id : ids_)
      if (id) QAccessible::deleteAccessibleInterface(id);
  }

  int childCount() const override { return 64; }
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= 64) return nullptr;
    if (!ids_[index]) {
      auto* square = new SquareAccessible(board(), BoardAccessibleIndex(index));  // the mapping is its own inverse
      ids_[index] = QAccessible::registerAccessibleInterface(square);
    }
    // The pointer is fetched back through the registry by id.
    return QAccessible::accessibleInterface(ids_[index]);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (int i = 0; i < 64; ++i)
      if (ids_[i] && QAccessible::accessibleInterface(ids_[i]) == child) return i;
    return -1;
  }
  // x and y are screen coordinates; viewSquareAt returns -1 outside the board, which yields no
  // child.
  QAccessibleInterface* childAt(int x, int y) const override {
    const int view = board()->viewSquareAt(board()->mapFromGlobal(QPoint(x, y)));
    return view < 0 ? nullptr : child(BoardAccessibleIndex(view));
  }
  QAccessibleInterface* focusChild() const override {
    return board()->hasFocus() ? child(BoardAccessibleIndex(board()->cursor())) : nullptr;
  }

 private:
  BoardWidget* board() const { return static_cast<BoardWidget*>(widget()); }
  // Mutable because children are created lazily from const methods such as child().
  mutable std::array<QAccessible::Id, 64> ids_;
};

QAccessibleInterface* BoardFactory(const QString& className, QObject* object) {
  // Qt passes the meta-object's class name, so the fully qualified name must match; the widget
  // check guards the static_cast.
  if (className == QLatin1String("zanvo::chessfe::BoardWidget") && object && object->isWidgetType())
    return new BoardAccessible(static_cast<BoardWidget*>(object));
  return nullptr;
}

}  // namespace

// Rank r becomes row 7 - r and the file is kept, so applying it twice returns the input: view 12
// (e2 from white's side) gives (7 - 1) * 8 + 4 = 52, and 52 gives (7 - 6) * 8 + 4 = 12.
int BoardAccessibleIndex(int view) { return (7 - view / 8) * 8 + view % 8; }

void InstallBoardAccessibility() {
  // A function-local static runs its initialiser once, so the factory is installed once however
  // many boards are constructed.
  static const bool installed = [] {
    QAccessible::installFactory(BoardFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace zanvo::chessfe
