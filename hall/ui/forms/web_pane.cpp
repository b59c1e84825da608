/*
 * Builds a browser page: a toolbar of picture buttons and an address box over either a
 * QWebEngineView or a light QTextBrowser, chosen once in the constructor. Toolbar clicks, Return
 * in the box and the box's arrow action reach navigate, back, forward, stop and refresh. Each of
 * these forwards to the engine view when CppWebBrowser_Web is one, and otherwise keeps a history
 * list of its own over the light view. Every shown address passes through CommandStateChange,
 * which stores it, refills the box and emits addressChanged. A separate switch hides or shows an
 * outside panel given to setCataloguePanel, and its pictures follow that panel.
 */
#include "web_pane.h"

#include <QAction>
#include <QHBoxLayout>
#include <QIcon>
#include <QStyle>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "hall_common.h"

#ifdef ZANVO_HAVE_WEBENGINE
#include <QWebEngineView>
#endif

namespace zanvo::ui {

namespace {

QPixmap Another(const QString& name) { return LoadPicture(QStringLiteral("image\\Another\\") + name); }

// Each button loads a normal file <picture>.ico and a hover file <picture>1.ico, e.g. "WebBack"
// gives WebBack.ico and WebBack1.ico.
TMyimage* ToolButton(QWidget* parent, const char* name, const QString& picture, const QString& hint) {
  auto* b = new TMyimage(parent);
  b->setObjectName(name);
  b->setToolTip(hint);
  b->setAccessibleName(hint.trimmed());
  b->setCursor(Qt::PointingHandCursor);
  b->setPictures(Another(picture + ".ico"), Another(picture + "1.ico"));
  // Without a normal picture the label has nothing to size itself by, so it still keeps a 24 by 24
  // area in the bar.
  if (b->normalPicture().isNull()) b->setFixedSize(24, 24);
  return b;
}

}  // namespace

TWebPane::TWebPane(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  bsSkinPanel_RPageGT = new QFrame(this);
  bsSkinPanel_RPageGT->setObjectName("bsSkinPanel_RPageGT");
  bsSkinPanel_RPageGT->setFixedHeight(32);
  auto* bar = new QHBoxLayout(bsSkinPanel_RPageGT);
  bar->setContentsMargins(4, 2, 4, 2);
  bar->setSpacing(2);
  Image_CWB_Back = ToolButton(bsSkinPanel_RPageGT, "Image_CWB_Back", "WebBack", tr("Back"));
  Image_CWB_Next = ToolButton(bsSkinPanel_RPageGT, "Image_CWB_Next", "WebForward", tr("Forward"));
  Image_CWB_Stop = ToolButton(bsSkinPanel_RPageGT, "Image_CWB_Stop", "WebStop", tr("Stop"));
  Image_CWB_Refresh = ToolButton(bsSkinPanel_RPageGT, "Image_CWB_Refresh", "WebRefresh", tr("Refresh"));
  bsSkinEdit_Web = new QLineEdit(bsSkinPanel_RPageGT);
  bsSkinEdit_Web->setObjectName("bsSkinEdit_Web");
  bsSkinEdit_Web->setAccessibleName(tr("Web address"));
  bsSkinEdit_Web->setText("www.zanvo.com");
  // The trailing action is a second way to submit the box; it and Return both end in
  // bsSkinEdit_WebButtonClick.
  QAction* go = bsSkinEdit_Web->addAction(style()->standardIcon(QStyle::SP_ArrowRight), QLineEdit::TrailingPosition);
  go->setText(tr("Go"));  // the edit's arrow button speaks this name
  // The switch starts with the MinWeb pictures; updateCatalogueSwitch swaps them once a panel is
  // set.
  Image_MaxWeb = ToolButton(bsSkinPanel_RPageGT, "Image_MaxWeb", "MinWeb", tr("Full Screen "));
  for (QWidget* w : {static_cast<QWidget*>(Image_CWB_Back), static_cast<QWidget*>(Image_CWB_Next),
                     static_cast<QWidget*>(Image_CWB_Stop), static_cast<QWidget*>(Image_CWB_Refresh)})
    bar->addWidget(w);
  bar->addWidget(bsSkinEdit_Web, 1);
  bar->addWidget(Image_MaxWeb);
  layout->addWidget(bsSkinPanel_RPageGT);

  connect(Image_CWB_Back, &TMyimage::clicked, this, &TWebPane::Image_CWB_BackClick);
  connect(Image_CWB_Next, &TMyimage::clicked, this, &TWebPane::Image_CWB_NextClick);
  connect(Image_CWB_Stop, &TMyimage::clicked, this, &TWebPane::Image_CWB_StopClick);
  connect(Image_CWB_Refresh, &TMyimage::clicked, this, &TWebPane::Image_CWB_RefreshClick);
  connect(bsSkinEdit_Web, &QLineEdit::returnPressed, this, &TWebPane::bsSkinEdit_WebButtonClick);
  connect(go, &QAction::triggered, this, &TWebPane::bsSkinEdit_WebButtonClick);
  connect(Image_MaxWeb, &TMyimage::clicked, this, &TWebPane::Image_MaxWebClick);

#ifdef ZANVO_HAVE_WEBENGINE
  // The engine view is used only when it is compiled in and ZANVO_LIGHT_BROWSER is unset or zero.
  if (!THallBrowser::lightMode()) {
    auto* web = new QWebEngineView(this);
    CppWebBrowser_Web = web;
    // Every address change (links, back, forward, redirects) updates the box.
    connect(web, &QWebEngineView::urlChanged, this, [this](const QUrl& u) { CommandStateChange(u.toString()); });
  }
#endif
  // Reached without the engine or in light mode, so CppWebBrowser_Web is never null after this
  // block.
  if (!CppWebBrowser_Web) {
    light_ = NewLightView(this);
    // The light view opens no links itself, so a clicked link goes through navigate and into
    // history_.
    connect(light_, &QTextBrowser::anchorClicked, this, [this](const QUrl& u) { navigate(u.toString()); });
    CppWebBrowser_Web = light_;
    light_->setAccessibleName(tr("Web page"));
  }
  CppWebBrowser_Web->setObjectName("CppWebBrowser_Web");
  layout->addWidget(CppWebBrowser_Web, 1);
}

void TWebPane::navigate(const QString& url) {
  QString target = url.trimmed();
  if (target.isEmpty()) return;
  QUrl u = QUrl::fromUserInput(target);
  if (!u.isValid()) return;
  // Set before loading, so address() gives the target before the engine reports urlChanged.
  address_ = u.toString();
#ifdef ZANVO_HAVE_WEBENGINE
  if (auto* web = qobject_cast<QWebEngineView*>(CppWebBrowser_Web)) {
    web->load(u);
    return;
  }
#endif
  // The light view keeps its own history like a browser does.
  if (historyIndex_ + 1 < history_.size()) history_.erase(history_.begin() + historyIndex_ + 1, history_.end());
  // With history A,B,C at index 0, navigating to D cuts B and C above and leaves A,D at index 1.
  history_.push_back(address_);
  historyIndex_ = static_cast<int>(history_.size()) - 1;
  showLight(address_);
}

// Does not move the history; back, forward and refresh move historyIndex_ themselves first.
void TWebPane::showLight(const QString& url) {
  ShowLightPage(light_, url);
  CommandStateChange(url);
}

void TWebPane::back() {
#ifdef ZANVO_HAVE_WEBENGINE
  if (auto* web = qobject_cast<QWebEngineView*>(CppWebBrowser_Web)) return web->back();
#endif
  // At index 0, or -1 before any navigation, there is nothing to go back to.
  if (historyIndex_ > 0) showLight(history_[--historyIndex_]);
}

void TWebPane::forward() {
#ifdef ZANVO_HAVE_WEBENGINE
  if (auto* web = qobject_cast<QWebEngineView*>(CppWebBrowser_Web)) return web->forward();
#endif
  if (historyIndex_ + 1 < history_.size()) showLight(history_[++historyIndex_]);
}

// The light view needs nothing here, since ShowLightPage finishes before it returns.
void TWebPane::stop() {
#ifdef ZANVO_HAVE_WEBENGINE
  if (auto* web = qobject_cast<QWebEngineView*>(CppWebBrowser_Web)) web->stop();
#endif
}

void TWebPane::refresh() {
#ifdef ZANVO_HAVE_WEBENGINE
  if (auto* web = qobject_cast<QWebEngineView*>(CppWebBrowser_Web)) return web->reload();
#endif
  // Re-reads the current entry, so a changed local file shows its new content; nothing happens
  // before the first navigation.
  if (historyIndex_ >= 0) showLight(history_[historyIndex_]);
}

void TWebPane::CommandStateChange(const QString& current) {
  // An empty address leaves address_ and the box as they were.
  if (current.isEmpty()) return;
  address_ = current;
  // Local pages (the loading and help pages) keep the box empty.
  bsSkinEdit_Web->setText(current.contains("file:///") ? QString() : current);
  // The full address is emitted even when the box was left empty for a local page.
  emit addressChanged(current);
}

void TWebPane::bsSkinEdit_WebButtonClick() {
  // The text is checked trimmed but passed as typed; navigate trims it again.
  if (!bsSkinEdit_Web->text().trimmed().isEmpty()) navigate(bsSkinEdit_Web->text());
}

void TWebPane::setCataloguePanel(QWidget* panelLeft) {
  // panelLeft_ is a QPointer, so a destroyed panel reads as null: the switch then shows MaxWeb and
  // ignores clicks.
  panelLeft_ = panelLeft;
  updateCatalogueSwitch();
}

void TWebPane::updateCatalogueSwitch() {
  // A null panel counts as hidden.
  bool shown = panelLeft_ && !panelLeft_->isHidden();
  QString picture = shown ? "MinWeb" : "MaxWeb";
  Image_MaxWeb->setPictures(Another(picture + ".ico"), Another(picture + "1.ico"));
}

void TWebPane::Image_MaxWebClick() {
  if (!panelLeft_) return;
  if (!panelLeft_->isHidden()) {
    panelLeft_->hide();
    Image_MaxWeb->setToolTip(tr("Show Lobby"));
  } else {
    panelLeft_->show();
    Image_MaxWeb->setToolTip(tr("Full Screen Show"));
  }
  // The pictures are set after the toggle, so they match the panel's new state.
  updateCatalogueSwitch();
}

}  // namespace zanvo::ui
