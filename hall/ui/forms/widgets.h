#pragma once
// Small controls of the hall's forms.
#include <QLabel>
#include <QPixmap>
#include <QUrl>
#include <QWidget>

class QTextBrowser;
class QStackedLayout;

namespace zanvo::ui {

// TMyimage: a picture control with mouse-enter and mouse-leave events. With
// a hover picture set it swaps pictures by itself; a disabled control keeps
// its normal picture.
class TMyimage : public QLabel {
  Q_OBJECT
 public:
  explicit TMyimage(QWidget* parent = nullptr);
  void setPictures(const QPixmap& normal, const QPixmap& hover);
  const QPixmap& normalPicture() const { return normal_; }
  const QPixmap& hoverPicture() const { return hover_; }
  bool hovered() const { return hovered_; }

 signals:
  void mouseEnter();
  void mouseLeave();
  void mouseDown(Qt::MouseButton button, QPoint pos);
  void clicked();

 protected:
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void showCurrent();
  QPixmap normal_, hover_;
  bool hovered_ = false;
  bool pressed_ = false;
};

// The web pane and the loading page: a full browser where one is available,
// a plain rich-text view otherwise (ZANVO_LIGHT_BROWSER=1, used by tests and
// for machines without a GPU stack).
class THallBrowser : public QWidget {
  Q_OBJECT
 public:
  explicit THallBrowser(QWidget* parent = nullptr);
  void navigate(const QString& url);
  QString address() const { return address_; }
  void back();
  void forward();
  void stop();
  void refresh();
  static bool lightMode();

 private:
  QString address_;
  QWidget* view_ = nullptr;
  QTextBrowser* light_ = nullptr;
};

// The light view of the web pane and the loading page: a frameless rich-text
// view that leaves links to its owner.
QTextBrowser* NewLightView(QWidget* parent);
// Shows a page in a light view: a local file's HTML (its first 256 KiB), or
// the address as plain text for anything it cannot show.
void ShowLightPage(QTextBrowser* view, const QString& url);

}  // namespace zanvo::ui
