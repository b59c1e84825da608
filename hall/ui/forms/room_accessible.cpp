/*
 * Makes the room picture's seats visible to assistive technology. InstallRoomAccessibility stores
 * the room view as a dynamic property on the picture and, on its first call only, installs a
 * factory that returns a RoomAccessible for any widget carrying that property. RoomAccessible
 * reports one child per seat of the room; it creates each SeatAccessible on first request,
 * registers it with QAccessible and keeps its id by seat index, and it deletes those interfaces
 * when it is destroyed. Each SeatAccessible finds the room again on every call through a guarded
 * picture pointer, so it reports nothing once the picture or room is gone, and its press action
 * calls ClickSeat.
 */
#include "room_accessible.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <map>

#include "room_view.h"

namespace zanvo::ui {

namespace {

// The property that ties the picture to its room view.
constexpr char kRoomProperty[] = "zanvoRoomView";

// A null picture, a missing property or an object that is not a TRoomView all give null, which the
// factory reads as "not a room picture".
TRoomView* RoomOf(QWidget* picture) {
  return picture ? qobject_cast<TRoomView*>(picture->property(kRoomProperty).value<QObject*>()) : nullptr;
}

class SeatAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  // The picture is held in a QPointer, so a deleted picture reads as null instead of dangling.
  SeatAccessible(QWidget* picture, int index) : picture_(picture), index_(index) {}

  // A seat stays valid only while its room is reachable and its index is below the current seat
  // count, so seats past a shrunken count turn invalid.
  bool isValid() const override { return room() != nullptr && index_ < room()->SeatCount(); }
  // A seat is painted onto the picture rather than being a widget, so no QObject backs it.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return picture_ ? picture_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(picture_.data()); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QString text(QAccessible::Text t) const override {
    TRoomView* r = room();
    return r && t == QAccessible::Name ? r->SeatName(index_) : QString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    TRoomView* r = room();
    if (!r) return {};
    // SeatRect is in the picture's coordinates; accessibility rectangles are global, hence the
    // mapping to the screen.
    const QRect local = r->SeatRect(index_);
    return QRect(picture_->mapToGlobal(local.topLeft()), local.size());
  }
  QAccessible::Role role() const override { return QAccessible::Button; }
  QAccessible::State state() const override {
    QAccessible::State s;
    const QRect visible = room() ? room()->SeatRect(index_) : QRect();
    // A seat counts as offscreen when its rectangle misses the picture's own area, and invisible
    // whenever the picture is hidden.
    s.offscreen = !picture_ || !picture_->rect().intersects(visible);
    s.invisible = !picture_ || !picture_->isVisible();
    return s;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    // Only the action interface is offered, which is how the seat's press reaches the screen
    // reader.
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    // Any action name other than press does nothing.
    if (TRoomView* r = room(); r && name == pressAction()) r->ClickSeat(index_);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  TRoomView* room() const { return RoomOf(picture_.data()); }
  QPointer<QWidget> picture_;
  int index_;
};

class RoomAccessible : public QAccessibleWidget {
 public:
  explicit RoomAccessible(QWidget* picture) : QAccessibleWidget(picture, QAccessible::Grouping) {}
  ~RoomAccessible() override {
    // Releases every seat interface this object registered, since QAccessible keeps them until
    // they are deleted.
    for (const auto& [index, id] : ids_) QAccessible::deleteAccessibleInterface(id);
  }
  int childCount() const override {
    TRoomView* r = RoomOf(widget());
    return r ? r->SeatCount() : 0;
  }
  QAccessibleInterface* child(int index) const override {
    // childCount is asked again on each call, so the seats follow the room's current count.
    if (index < 0 || index >= childCount()) return nullptr;
    auto it = ids_.find(index);
    if (it == ids_.end())
      it = ids_.emplace(index, QAccessible::registerAccessibleInterface(new SeatAccessible(widget(), index))).first;
    return QAccessible::accessibleInterface(it->second);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (const auto& [index, id] : ids_)
      if (QAccessible::accessibleInterface(id) == child) return index;
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    // Every seat is checked in index order, creating interfaces as needed, and the first rectangle
    // holding the point wins where seats overlap.
    for (int i = 0, n = childCount(); i < n; ++i)
      if (QAccessibleInterface* c = child(i); c && c->rect().contains(x, y)) return c;
    return nullptr;
  }

 private:
  mutable std::map<int, QAccessible::Id> ids_;
};

QAccessibleInterface* RoomFactory(const QString&, QObject* object) {
  // Only widgets that carry a room view get the seat tree; other objects fall through to Qt's
  // default interfaces.
  if (object && object->isWidgetType() && RoomOf(static_cast<QWidget*>(object)))
    return new RoomAccessible(static_cast<QWidget*>(object));
  return nullptr;
}

}  // namespace

void InstallRoomAccessibility(QWidget* picture, TRoomView* room) {
  // The static local runs its initialiser once, so the factory is installed a single time however
  // many pictures call this.
  static const bool installed = [] {
    QAccessible::installFactory(RoomFactory);
    return true;
  }();
  (void)installed;
  // This property is what RoomOf and the factory look for; without it the picture gets no seat
  // children.
  picture->setProperty(kRoomProperty, QVariant::fromValue<QObject*>(room));
  picture->setAccessibleName(QCoreApplication::translate("zanvo::ui::TRoomView", "Game room tables"));
}

}  // namespace zanvo::ui
