#pragma once
// The "Browser" page of the main window: a toolbar (back, forward, stop,
// refresh, an address box with a go button, and the catalogue switch) over
// the web view. The web view is Qt WebEngine where available; a light text
// view stands in where it is not (ZANVO_LIGHT_BROWSER=1, as THallBrowser).
#include <QFrame>
#include <QLineEdit>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "widgets.h"

class QTextBrowser;

namespace zanvo::ui {

class TWebPane : public QWidget {
  Q_OBJECT
 public:
  explicit TWebPane(QWidget* parent = nullptr);

  // Loads the address; an empty address does nothing.
  void navigate(const QString& url);
  // The view's current address (what the browser reports, or the last
  // navigation before it reported anything).
  QString address() const { return address_; }
  void back();
  void forward();
  void stop();
  void refresh();
  bool lightMode() const { return light_ != nullptr; }

  // The panel the catalogue switch hides and shows (the lobby's left panel).
  void setCataloguePanel(QWidget* panelLeft);
  // Pictures of the switch follow the panel's visibility; call after
  // showing or hiding the panel from outside.
  void updateCatalogueSwitch();

  // ---- controls ----
  QFrame* bsSkinPanel_RPageGT = nullptr;
  TMyimage* Image_CWB_Back = nullptr;
  TMyimage* Image_CWB_Next = nullptr;
  TMyimage* Image_CWB_Stop = nullptr;
  TMyimage* Image_CWB_Refresh = nullptr;
  QLineEdit* bsSkinEdit_Web = nullptr;
  TMyimage* Image_MaxWeb = nullptr;
  QWidget* CppWebBrowser_Web = nullptr;

 signals:
  // The browser's address changed (a navigation, a link, back or forward).
  void addressChanged(const QString& url);

 public slots:
  void Image_CWB_BackClick() { back(); }
  void Image_CWB_NextClick() { forward(); }
  void Image_CWB_StopClick() { stop(); }
  void Image_CWB_RefreshClick() { refresh(); }
  void bsSkinEdit_WebButtonClick();
  void Image_MaxWebClick();

 private:
  void CommandStateChange(const QString& current);
  void showLight(const QString& url);

  QString address_;
  QPointer<QWidget> panelLeft_;
  QTextBrowser* light_ = nullptr;
  QStringList history_;  // the light view's own history
  int historyIndex_ = -1;
};

}  // namespace zanvo::ui
