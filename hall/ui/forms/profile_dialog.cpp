/*
 * A dialog that serves two modes: creating a new account, and changing the player's own profile
 * and preferences. It also shows the block list. openFor sets createMode before show(). showEvent
 * then lays out the profile tab for that mode, shows or hides the other tabs, and disables parts
 * of the main window until done restores them. AvatarGridGeometry turns pixels into avatar indices
 * and back, page by page; TAvatarGrid paints those cells and reports presses and arrow steps; the
 * dialog keeps the chosen index and the current page. OK checks the edits and starts a connection.
 * Answers arrive as window messages through the pump into dispatchMessage, which sends the request
 * once connected, reports a refusal, or hands OK back on a time-out.
 */
#include "profile_dialog.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QUrlQuery>

#include "block_list_page.h"
#include "countries.h"
#include "hall_forms.h"
#include "hall_sounds.h"
#include "login_dialog.h"
#include "main_window.h"
#include "widgets.h"
#include "zanvo/core/messages.h"
#include "zanvo/core/records.h"
#include "zanvo/core/session_facade.h"
#include "zanvo/social/lobby_facade.h"
#include "zanvo/ui/local_files.h"

namespace zanvo::ui {

namespace {

// Colours used by TAvatarGrid::paintEvent: the whole widget is filled with the first, and each
// cell border is drawn in the second.
const QColor kGridBack(82, 113, 156);
const QColor kCellLine(120, 150, 190);

// Max length of all four line edits (user name, password, confirmation, nickname), set in the edit
// lambda of BuildControls.
constexpr int kNameMax = 15;
// Client-side minimums checked by CheckNewAccount before any connection is made; the server may
// still refuse with its own reason.
constexpr int kUserNameMin = 6;
constexpr int kPasswordMin = 6;
// Characters a user name may not hold; the nickname has its own, shorter set.
const QString kUserSpecials = QStringLiteral("'&<>?%,;:`!#$*|\\/+-=\"");
// Only checked when the nickname is not empty; an empty nickname is later filled from the user
// name or the own record.
const QString kNickSpecials = QStringLiteral("?%='<>");

// Design places of the profile tab's rows (edit tops) and the grid.
constexpr int kRowTop[5] = {6, 30, 54, 78, 102};
// Each label is kEditLeft - kLabelLeft - 4 = 112 - 8 - 4 = 100 pixels wide, so a long caption
// relies on FitLabelText to shrink.
constexpr int kRowHeight = 21;
constexpr int kLabelLeft = 8;
constexpr int kEditLeft = 112;
constexpr int kEditWidth = 146;
constexpr int kGridWidth = 257;
// Grid place and size in create mode; options mode recomputes top and height in showEvent.
constexpr int kGridDesignTop = 128;
constexpr int kGridDesignHeight = 97;
// Options mode: five rows of avatars and the grid's border.
constexpr int kGridOptionsHeight = 5 * 24 + 41;
// Gap in pixels between the confirmation edit's bottom and the grid's top in options mode.
constexpr int kGridBelowEdit = 10;

// A fixed-width caption is written smaller, a point at a time down to 6,
// until its text fits: a longer translation or a wider font must not cut it.
void FitLabelText(QLabel* label) {
  // Shrinks in whole points and stops once the size reaches 6 or below, even if the text still
  // does not fit. With a pixel-sized font pointSizeF() is -1, so the loop does not run.
  QFont font = label->font();
  const int room = label->contentsRect().width();
  while (font.pointSizeF() > 6 && QFontMetrics(font).horizontalAdvance(label->text()) > room)
    font.setPointSizeF(font.pointSizeF() - 1);
  label->setFont(font);
}

// The tab bar gets the same treatment: at the dialog's fixed width its tabs
// must all show, not scroll.
void FitTabBar(QTabWidget* pages) {
  QTabBar* bar = pages->tabBar();
  QFont font = pages->font();
  // The bar is given the tab widget's font first, so sizeHint is measured at the full size before
  // any shrinking.
  bar->setFont(font);
  while (font.pointSizeF() > 6 && bar->sizeHint().width() > pages->width()) {
    font.setPointSizeF(font.pointSizeF() - 1);
    bar->setFont(font);
  }
}

// True on the first character of text found in set; empty text gives false.
bool HasAnyOf(const QString& text, const QString& set) {
  for (QChar c : text)
    if (set.contains(c)) return true;
  return false;
}

}  // namespace

// ---- the grid's arithmetic -------------------------------------------------------------

int AvatarGridGeometry::pageCount(int avatars) const {
  // Zero avatars or a geometry with no whole cell still counts as one page, so clamping a page to
  // 1..pageCount always has a valid range. Example: 23 avatars at 10 per page gives (23 + 9) / 10
  // = 3 pages.
  int n = perPage();
  if (n <= 0 || avatars <= 0) return 1;
  return (avatars + n - 1) / n;
}

// Returns an absolute avatar index for a point on the given 1-based page, or -1. Example: with
// cell size 25, 10 columns and 40 per page, (60, 30) on page 2 is column 2, row 1, cell 12, index
// 12 + 40 = 52.
int AvatarGridGeometry::hit(int x, int y, int page) const {
  // The last pixel column and row belong to no cell.
  if (x < 0 || y < 0 || x >= width - 1 || y >= height - 1) return -1;
  int cw = cellSize();
  int column = x / cw, cell = column + columns() * (y / cw);
  // Rejects the strip right of the last whole column and any row past perPage; the caller still
  // checks the index against the avatar count.
  if (column >= columns() || cell >= perPage()) return -1;
  return cell + perPage() * (page - 1);
}

// Inverse of hit for one page: the top-left pixel of the index's cell, whatever page it is on.
// Example: index 52, 40 per page, 10 columns, cell 25 gives on-page 12, so (50, 25).
QPoint AvatarGridGeometry::cellOf(int index) const {
  int n = perPage(), c = columns();
  // An unusable geometry or a negative index gives the grid's origin.
  if (n <= 0 || c <= 0 || index < 0) return {0, 0};
  int onPage = index % n;
  return {onPage % c * cellSize(), onPage / c * cellSize()};
}

// ---- checks ----------------------------------------------------------------------------

QString CheckNickname(const QString& nickname) {
  // An empty nickname passes here.
  if (!nickname.isEmpty() && HasAnyOf(nickname, kNickSpecials))
    return TForm_HeadChange::tr("Invalid nickname.");
  return {};
}

// Only the first failing check is reported, in this order: confirmation, user name length, user
// name characters, nickname, password length. Mismatched passwords are reported even when the user
// name is also too short.
QString CheckNewAccount(const QString& user, const QString& password, const QString& confirm,
                        const QString& nickname) {
  if (password != confirm) return TForm_HeadChange::tr("Passwords not match.");
  if (user.size() < kUserNameMin) return TForm_HeadChange::tr("UserName is too short.");
  if (HasAnyOf(user, kUserSpecials))
    return TForm_HeadChange::tr("Please don't use special characters\nsuch as '&' in username.");
  if (QString bad = CheckNickname(nickname); !bad.isEmpty()) return bad;
  if (password.size() < kPasswordMin) return TForm_HeadChange::tr("Password is too short.");
  return {};
}

QString AccountRefusalText(uint32_t outcome, uint32_t reason) {
  // Outcome 1 wins over any reason; any other outcome is the generic failure, with a line added
  // for the three known reasons.
  if (outcome == 1) return TForm_HeadChange::tr("User Name has been used");
  QString text = TForm_HeadChange::tr("Registration failed");
  switch (reason) {
    case ACCOUNT_REASON_PASSWORD_SHORT:
      return text + "\n" + TForm_HeadChange::tr("The password must have at least 8 characters.");
    case ACCOUNT_REASON_NICKNAME_TAKEN:
      return text + "\n" + TForm_HeadChange::tr("The nickname is already used.");
    case ACCOUNT_REASON_INVALID_TEXT:
      return text + "\n" +
             TForm_HeadChange::tr("The user name, password or nickname holds characters that are not allowed.");
    default:
      return text;
  }
}

// ---- the grid --------------------------------------------------------------------------

TAvatarGrid::TAvatarGrid(QWidget* parent) : QWidget(parent) {
  // StrongFocus lets the grid take focus by Tab or click so arrow keys reach keyPressEvent. The
  // opaque flag fits paintEvent, which fills the whole rect itself.
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

AvatarGridGeometry TAvatarGrid::geometryNow() const { return {width(), height(), margin}; }

void TAvatarGrid::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), kGridBack);
  AvatarGridGeometry g = geometryNow();
  int cw = g.cellSize(), n = g.perPage(), columns = g.columns();
  if (columns <= 0) return;
  p.setPen(kCellLine);
  // Draws every cell of the page, filled or not. Avatar i of page p is list entry (p - 1) * n + i,
  // drawn inset by margin + 1 only when below both avatarCount and the list size.
  for (int i = 0; i < n; ++i) {
    QPoint corner(i % columns * cw, i / columns * cw);
    p.drawRect(QRect(corner, QSize(cw - 1, cw - 1)));
    int index = (page - 1) * n + i;
    if (avatars && index < avatarCount && index < avatars->size())
      p.drawPixmap(corner + QPoint(margin + 1, margin + 1), (*avatars)[index]);
  }
  // A dotted white border shows keyboard focus.
  if (hasFocus()) {
    p.setPen(QPen(Qt::white, 1, Qt::DotLine));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
}

void TAvatarGrid::mousePressEvent(QMouseEvent* e) {
  // Takes focus on a press so later arrow keys step from this grid. The point is widget-local; the
  // dialog turns it into an index.
  setFocus(Qt::MouseFocusReason);
  emit pressed(e->position().toPoint());
}

void TAvatarGrid::keyPressEvent(QKeyEvent* e) {
  // At least 1, so Up and Down still move with a grid too narrow for a column. Up and Down move a
  // whole row in reading order.
  int columns = std::max(1, geometryNow().columns());
  switch (e->key()) {
    case Qt::Key_Left: emit keyStep(-1); break;
    case Qt::Key_Right: emit keyStep(1); break;
    case Qt::Key_Up: emit keyStep(-columns); break;
    case Qt::Key_Down: emit keyStep(columns); break;
    // Other keys go to QWidget unaccepted, so the dialog still sees Escape and Enter.
    default: QWidget::keyPressEvent(e); return;
  }
  e->accept();
}

// ---- the dialog ------------------------------------------------------------------------

TForm_HeadChange::TForm_HeadChange(TForm_DodiZadira* mainWindow) : QDialog(mainWindow), main_(mainWindow) {
  setObjectName("Form_HeadChange");
  setWindowTitle(tr("Options"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setFixedSize(272, 300);
  // The pump delivers posted window messages to dispatchMessage; the handle registered below is
  // where the connections post them.
  pump_ = std::make_unique<WindowMessagePump>([this](const WindowMessage& m) { dispatchMessage(m); });
  // Every run starts with sound on and the first set.
  HallSoundPreference() = SoundPreference{};
  BuildControls();
  // Single-shot timer that only re-enables OK after kProfileWaitMs; it is started only for a
  // profile change.
  profileWait_ = new QTimer(this);
  profileWait_->setSingleShot(true);
  connect(profileWait_, &QTimer::timeout, this, [this] { bsSkinButton_ChangeOK->setEnabled(true); });
  // The connections post their answers here.
  SetAccountDialogHandle(handle());
  SetProfileDialogHandle(handle());
}

// Registers 0 for both handles as the dialog is destroyed, withdrawing the handle given in the
// constructor.
TForm_HeadChange::~TForm_HeadChange() {
  SetAccountDialogHandle(0);
  SetProfileDialogHandle(0);
}

void TForm_HeadChange::BuildControls() {
  bsSkinPageControl_Stup = new QTabWidget(this);
  bsSkinPageControl_Stup->setObjectName("bsSkinPageControl_Stup");
  // The tabs cover the whole fixed 272 x 300 dialog.
  bsSkinPageControl_Stup->setGeometry(0, 0, 272, 300);
  bsSkinPageControl_Stup->setAccessibleName(tr("Profile pages"));
  bsSkinTabSheet_User = new QWidget;
  bsSkinTabSheet_User->setObjectName("bsSkinTabSheet_User");
  bsSkinTabSheet_Machine = new QWidget;
  bsSkinTabSheet_Machine->setObjectName("bsSkinTabSheet_Machine");
  bsSkinTabSheet_Blocked = new TBlockListPage;
  bsSkinTabSheet_Blocked->setObjectName("bsSkinTabSheet_Blocked");
  // Tab order matters: showEvent shows or hides tabs 1 and 2 by index.
  bsSkinPageControl_Stup->addTab(bsSkinTabSheet_User, tr("Propertype"));
  bsSkinPageControl_Stup->addTab(bsSkinTabSheet_Machine, tr("Preferences"));
  bsSkinPageControl_Stup->addTab(bsSkinTabSheet_Blocked, tr("Blocked Players"));
  connect(bsSkinTabSheet_Blocked, &TBlockListPage::closeRequested, this, &QDialog::close);

  QWidget* user = bsSkinTabSheet_User;
  // The buddy makes the caption's mnemonic focus its field, and the field's spoken name is the
  // caption. Placing is left to LayoutProfileTab.
  auto row = [user](const char* labelName, const QString& text, QWidget* field) {
    auto* label = new QLabel(text, user);
    label->setObjectName(labelName);
    label->setBuddy(field);
    field->setAccessibleName(text);
    return label;
  };
  auto edit = [user](const char* name, bool secret) {
    auto* e = new QLineEdit(user);
    e->setObjectName(name);
    e->setMaxLength(kNameMax);
    if (secret) e->setEchoMode(QLineEdit::Password);
    return e;
  };
  Edit_UserName = edit("Edit_UserName", false);
  Edit_PW = edit("Edit_PW", true);
  Edit_CPW = edit("Edit_CPW", true);
  Edit_NikName = edit("Edit_NikName", false);
  bsSkinComboBox_Nationality = new QComboBox(user);
  bsSkinComboBox_Nationality->setObjectName("bsSkinComboBox_Nationality");
  bsSkinComboBox_Nationality->setMaxVisibleItems(12);
  // Item index equals the country number: showEvent selects by it and SendWhenConnected sends it.
  // Without the main window the items have empty icons.
  for (int n = 0; n < kCountryCount; ++n) {
    QPixmap flag = main_ ? main_->ImageList_Countries.flag(n) : QPixmap();
    bsSkinComboBox_Nationality->addItem(QIcon(flag), CountryName(n));
  }
  bsSkinComboBox_Nationality->setIconSize(QSize(20, TCountryFlags::kFlagHeight));
  bsSkinStdLabel_ID = row("bsSkinStdLabel_ID", tr("User Name"), Edit_UserName);
  bsSkinStdLabel_PW = row("bsSkinStdLabel_PW", tr("Password"), Edit_PW);
  bsSkinStdLabel_CPW = row("bsSkinStdLabel_CPW", tr("Confirm Password"), Edit_CPW);
  bsSkinStdLabel_Name = row("bsSkinStdLabel_Name", tr("Nick Name"), Edit_NikName);
  bsSkinStdLabel_Country = row("bsSkinStdLabel_Country", tr("Country"), bsSkinComboBox_Nationality);

  Image_Heads = new TAvatarGrid(user);
  Image_Heads->setObjectName("Image_Heads");
  Image_Heads->setAccessibleName(tr("Avatars"));
  // The frame is a child of the grid, so its move() coordinates are grid pixels, the same as
  // cellOf. It ignores the mouse so presses fall through to the grid.
  Image_ChangeHead = new QLabel(Image_Heads);
  Image_ChangeHead->setObjectName("Image_ChangeHead");
  Image_ChangeHead->setGeometry(0, 0, 32, 32);
  Image_ChangeHead->setScaledContents(true);
  Image_ChangeHead->setAttribute(Qt::WA_TransparentForMouseEvents);
  QPixmap frame = LoadPicture("Image\\Another\\ChangeHeadBack.ico");
  if (frame.isNull()) {
    // Without the picture the frame is still drawn, as a plain border.
    Image_ChangeHead->setStyleSheet("border: 2px solid rgb(255, 220, 90);");
  } else {
    Image_ChangeHead->setPixmap(frame);
  }
  connect(Image_Heads, &TAvatarGrid::pressed, this, &TForm_HeadChange::Image_HeadsMouseDown);
  connect(Image_Heads, &TAvatarGrid::keyStep, this, &TForm_HeadChange::StepAvatar);

  auto pageButton = [user](const char* name, const QString& glyph, const QString& spoken) {
    auto* b = new TMyimage(user);
    b->setObjectName(name);
    b->setText(glyph);
    b->setAlignment(Qt::AlignCenter);
    b->setAccessibleName(spoken);
    b->setCursor(Qt::PointingHandCursor);
    return b;
  };
  Myimage1 = pageButton("Myimage1", QStringLiteral("\u25C0"), tr("Previous avatars"));
  Myimage2 = pageButton("Myimage2", QStringLiteral("\u25B6"), tr("Next avatars"));
  bsSkinStdLabel_HeadPage = new QLabel(QStringLiteral("1"), user);
  bsSkinStdLabel_HeadPage->setObjectName("bsSkinStdLabel_HeadPage");
  bsSkinStdLabel_HeadPage->setAlignment(Qt::AlignCenter);
  bsSkinStdLabel_HeadPage->setAccessibleName(tr("Avatar page"));
  connect(Myimage1, &TMyimage::clicked, this, &TForm_HeadChange::Myimage1Click);
  connect(Myimage2, &TMyimage::clicked, this, &TForm_HeadChange::Myimage2Click);

  auto button = [](QWidget* parent, const char* name, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    // With autoDefault off, focusing a button does not make it the dialog's default for Enter.
    b->setAutoDefault(false);
    return b;
  };
  bsSkinButton_ChangeOK = button(user, "bsSkinButton_ChangeOK", tr("OK"));
  bsSkinButton_ChangeCancle = button(user, "bsSkinButton_ChangeCancle", tr("Cancel"));
  bsSkinButton_UserDefined = button(user, "bsSkinButton_UserDefined", tr("Avatar"));
  connect(bsSkinButton_ChangeOK, &QPushButton::clicked, this, &TForm_HeadChange::bsSkinButton_ChangeOKClick);
  connect(bsSkinButton_ChangeCancle, &QPushButton::clicked, this, &TForm_HeadChange::bsSkinButton_ChangeCancleClick);
  connect(bsSkinButton_UserDefined, &QPushButton::clicked, this, &TForm_HeadChange::bsSkinButton_UserDefinedClick);

  QWidget* machine = bsSkinTabSheet_Machine;
  // Builds a combo and its caption on the preferences tab at the same left edges and label width
  // as the profile rows.
  auto choice = [machine](const char* boxName, const char* labelName, const QString& text, QStringList items,
                          int top, QLabel*& label) {
    auto* box = new QComboBox(machine);
    box->setObjectName(boxName);
    box->addItems(items);
    box->setGeometry(kEditLeft, top, kEditWidth, 22);
    box->setAccessibleName(text);
    label = new QLabel(text, machine);
    label->setObjectName(labelName);
    label->setGeometry(kLabelLeft, top, kEditLeft - kLabelLeft - 4, 22);
    FitLabelText(label);
    label->setBuddy(box);
    return box;
  };
  bsSkinComboBox_Sound = choice("bsSkinComboBox_Sound", "bsSkinStdLabel_Sound", tr("Sound Effect"),
                                {tr("OFF"), tr("Sound Sets 1"), tr("Sound Sets 2")}, 16, bsSkinStdLabel_Sound);
  // Combo index equals the stored soundSet: 0 off, 1 and 2 the sets.
  bsSkinComboBox_Sound->setCurrentIndex(1);
  bsSkinComboBox_Music =
      choice("bsSkinComboBox_Music", "bsSkinStdLabel_Music", tr("Music"), {tr("Off")}, 50, bsSkinStdLabel_Music);
  bsSkinComboBox_Skin = choice("bsSkinComboBox_Skin", "bsSkinStdLabel_Skin", tr("Interface Skin"), {tr("Blue Sky")},
                               84, bsSkinStdLabel_Skin);
  // activated fires only on a user pick, not on setCurrentIndex, so restoring the stored set in
  // showEvent or Cancel plays nothing.
  connect(bsSkinComboBox_Sound, &QComboBox::activated, this, &TForm_HeadChange::bsSkinComboBox_SoundCloseUp);
  bsSkinButton1 = button(machine, "bsSkinButton1", tr("OK"));
  bsSkinButton2 = button(machine, "bsSkinButton2", tr("Cancel"));
  bsSkinButton1->setGeometry(60, 130, 72, 24);
  bsSkinButton2->setGeometry(140, 130, 72, 24);
  connect(bsSkinButton1, &QPushButton::clicked, this, &TForm_HeadChange::bsSkinButton1Click);
  connect(bsSkinButton2, &QPushButton::clicked, this, &TForm_HeadChange::bsSkinButton2Click);
  // A first layout; showEvent lays out again for each mode.
  LayoutProfileTab();
}

// The design layout: five rows, the grid below them, then the page buttons
// beside the three buttons along the bottom.
void TForm_HeadChange::LayoutProfileTab() {
  // Puts all five rows back at their design places and shows them. This undoes options mode, which
  // moves the nickname and country rows and hides the first three.
  QLabel* labels[5] = {bsSkinStdLabel_ID, bsSkinStdLabel_PW, bsSkinStdLabel_CPW, bsSkinStdLabel_Name,
                       bsSkinStdLabel_Country};
  QWidget* fields[5] = {Edit_UserName, Edit_PW, Edit_CPW, Edit_NikName, bsSkinComboBox_Nationality};
  for (int i = 0; i < 5; ++i) {
    labels[i]->setGeometry(kLabelLeft, kRowTop[i], kEditLeft - kLabelLeft - 4, kRowHeight);
    FitLabelText(labels[i]);
    fields[i]->setGeometry(kEditLeft, kRowTop[i], kEditWidth, kRowHeight);
    labels[i]->show();
    fields[i]->show();
  }
  // Keeps x, which showEvent sets to centre the grid.
  Image_Heads->setGeometry(Image_Heads->x(), kGridDesignTop, kGridWidth, kGridDesignHeight);
  // 246 is the top of the bottom row. The page arrows and number fill x 6..62, then three 62-wide
  // buttons follow at 66, 132 and 198.
  int bottom = 300 - 28 - 26;  // the tab page's height, less the tab bar
  Myimage1->setGeometry(6, bottom + 2, 18, 20);
  bsSkinStdLabel_HeadPage->setGeometry(24, bottom + 2, 20, 20);
  Myimage2->setGeometry(44, bottom + 2, 18, 20);
  bsSkinButton_ChangeOK->setGeometry(66, bottom, 62, 24);
  bsSkinButton_ChangeCancle->setGeometry(132, bottom, 62, 24);
  bsSkinButton_UserDefined->setGeometry(198, bottom, 62, 24);
}

void TForm_HeadChange::dispatchMessage(const WindowMessage& m) {
  // Only while the hall runs: a late answer after the main window went is
  // dropped.
  if (!Forms().Form_DodiZadira) return;
  // Only the three account messages are acted on; others are ignored.
  switch (m.message) {
    case UM_ACCOUNT_ANSWER: HandleAccountAnswer(m); break;
    case UM_ACCOUNT_CONNECTED: HandleAccountConnected(m); break;
    case UM_ACCOUNT_TIMEOUT: HandleAccountTimeout(m); break;
    default: break;
  }
}

// ---- opening and closing ---------------------------------------------------------------

void TForm_HeadChange::openFor(bool create, bool avatarButtonEnabled) {
  // createMode must be set before show(), because showEvent lays out from it.
  createMode = create;
  bsSkinButton_UserDefined->setEnabled(avatarButtonEnabled);
  show();
  raise();
  activateWindow();
}

bool TForm_HeadChange::openOnBlockList() {
  // Refuses while a new-account dialog is open. Otherwise it opens in options mode if hidden, then
  // refills and focuses the block list.
  if (isVisible() && createMode) return false;
  if (!isVisible()) openFor(false, true);
  bsSkinTabSheet_Blocked->Refill();
  bsSkinPageControl_Stup->setCurrentWidget(bsSkinTabSheet_Blocked);
  bsSkinTabSheet_Blocked->List_Blocked->setFocus();
  return true;
}

TBlockListPage* ShowBlockList(QWidget* owner) {
  // Looks only among owner's direct children; null when there is no dialog or it refused.
  auto* d = owner->findChild<TForm_HeadChange*>(QString(), Qt::FindDirectChildrenOnly);
  return d && d->openOnBlockList() ? d->bsSkinTabSheet_Blocked : nullptr;
}

// Disabling saves each present part's enabled state through a QPointer. Enabling puts the saved
// states back, skips parts deleted meanwhile, and clears the list, so a second restore does
// nothing.
void TForm_HeadChange::EnableMainWindowParts(bool enabled) {
  if (!main_) return;
  if (!enabled) {
    disabled_.clear();
    for (QWidget* w : {static_cast<QWidget*>(main_->Image_Buy), static_cast<QWidget*>(main_->Image_HomePage),
                       static_cast<QWidget*>(main_->Image_Setup), static_cast<QWidget*>(main_->bsSkinPageControl_Game)}) {
      if (!w) continue;
      disabled_.append({QPointer<QWidget>(w), w->isEnabled()});
      w->setEnabled(false);
    }
    return;
  }
  for (const auto& [w, was] : disabled_)
    if (w) w->setEnabled(was);
  disabled_.clear();
}

void TForm_HeadChange::showEvent(QShowEvent* e) {
  // Only shows started by show() are set up; spontaneous ones from the window system, such as
  // un-minimising, pass straight to QDialog.
  if (!e->spontaneous()) {
    EnableMainWindowParts(false);
    // Centres the grid in the page: (272 - 6 - 257) / 2 = 4 pixels from the left.
    cellMargin = 4;
    Image_Heads->margin = cellMargin;
    int pageWidth = bsSkinPageControl_Stup->width() - 6;
    Image_Heads->move((pageWidth - kGridWidth) / 2, Image_Heads->y());
    // Page 1 before DrawAvatarGrid clamps it.
    avatarPage = 1;
    if (createMode) {
      setWindowTitle(tr("Create free account"));
      LayoutProfileTab();
      // A new account sees only the profile tab.
      bsSkinPageControl_Stup->setTabVisible(1, false);
      bsSkinPageControl_Stup->setTabVisible(2, false);
      bsSkinPageControl_Stup->setCurrentIndex(0);
      PutFrameOn(chosenAvatar);
    } else {
      setWindowTitle(tr("Options"));
      LayoutProfileTab();
      // An out-of-range country falls back to 0. The name is a fixed char array, and qstrnlen
      // bounds the read even without a terminator.
      PLAYERINFO own = GetOwnRecord();
      int country = own.country >= 0 && own.country < kCountryCount ? own.country : 0;
      bsSkinComboBox_Nationality->setCurrentIndex(country);
      Edit_NikName->setText(QString::fromLocal8Bit(own.name, static_cast<int>(qstrnlen(own.name, sizeof own.name))));
      // The nickname row moves up to the user name's, the country to the
      // password's; the grid takes five rows below the confirmation.
      bsSkinStdLabel_Name->move(bsSkinStdLabel_Name->x(), kRowTop[0]);
      Edit_NikName->move(Edit_NikName->x(), kRowTop[0]);
      bsSkinStdLabel_Country->move(bsSkinStdLabel_Country->x(), kRowTop[1]);
      bsSkinComboBox_Nationality->move(bsSkinComboBox_Nationality->x(), kRowTop[1]);
      // Grid top is the confirmation edit's bottom + 1 + 10. With its row at 54 and height 21,
      // bottom() is 74, so the top is 85 and 85 + 161 = 246 meets the button row.
      Image_Heads->setGeometry(Image_Heads->x(), Edit_CPW->geometry().bottom() + 1 + kGridBelowEdit, kGridWidth,
                               kGridOptionsHeight);
      for (QWidget* w : {static_cast<QWidget*>(bsSkinStdLabel_ID), static_cast<QWidget*>(Edit_UserName),
                         static_cast<QWidget*>(bsSkinStdLabel_PW), static_cast<QWidget*>(Edit_PW),
                         static_cast<QWidget*>(bsSkinStdLabel_CPW), static_cast<QWidget*>(Edit_CPW)})
        w->hide();
      bsSkinPageControl_Stup->setTabVisible(1, true);
      bsSkinPageControl_Stup->setTabVisible(2, true);
      FitTabBar(bsSkinPageControl_Stup);
      bsSkinTabSheet_Blocked->Refill();
      // The combo shows the stored set each time the dialog opens.
      bsSkinComboBox_Sound->setCurrentIndex(HallSoundPreference().soundSet);
      // The player's own avatar stays chosen until he picks another: OK
      // must not trade it for the first picture.
      chosenAvatar = own.icon;
    }
    // In options mode the page is moved to the chosen avatar's own page: avatar 45 at 40 per page
    // is page 2. An index outside the built-in icons keeps page 1 and the frame sits at the
    // origin.
    DrawAvatarGrid();
    if (!createMode) {
      AvatarGridGeometry g = Image_Heads->geometryNow();
      if (chosenAvatar >= 0 && chosenAvatar < (main_ ? main_->builtinIconCount : 0) && g.perPage() > 0)
        avatarPage = chosenAvatar / g.perPage() + 1;
      Image_Heads->page = avatarPage;
      bsSkinStdLabel_HeadPage->setText(QString::number(avatarPage));
      PutFrameOn(chosenAvatar);
    }
    (createMode ? static_cast<QWidget*>(Edit_UserName) : static_cast<QWidget*>(Edit_NikName))->setFocus();
  }
  QDialog::showEvent(e);
}

void TForm_HeadChange::done(int result) {
  // done runs for OK, Cancel and close alike. In create mode it drops the avatars the login dialog
  // appended, then re-enables the login dialog.
  if (isVisible() && main_) {
    if (createMode) {
      // The avatars the login dialog appended for the grid.
      main_->ImageList_PlayerIcon.clear();
      main_->builtinIconCount = 0;
    }
    if (TForm_Telnet* login = main_->loginDialog()) login->setEnabled(true);
  }
  // Runs even when hidden; with nothing saved it does nothing.
  EnableMainWindowParts(true);
  QDialog::done(result);
}

// ---- the avatar grid -------------------------------------------------------------------

void TForm_HeadChange::DrawAvatarGrid() {
  // The grid reads the main window's icon list directly, and only the first builtinIconCount
  // entries count. pageCount is at least 1, so the clamp is valid.
  Image_Heads->margin = cellMargin;
  Image_Heads->avatars = main_ ? &main_->ImageList_PlayerIcon : nullptr;
  Image_Heads->avatarCount = main_ ? main_->builtinIconCount : 0;
  AvatarGridGeometry g = Image_Heads->geometryNow();
  pageCount = g.pageCount(Image_Heads->avatarCount);
  firstPage = 1;
  avatarPage = std::clamp(avatarPage, firstPage, pageCount);
  Image_Heads->page = avatarPage;
  bsSkinStdLabel_HeadPage->setText(QString::number(avatarPage));
  Image_Heads->update();
}

void TForm_HeadChange::PutFrameOn(int index) {
  AvatarGridGeometry g = Image_Heads->geometryNow();
  int n = g.perPage();
  // The frame goes on its cell only when the index is on the current page (page 2 at 40 per page
  // holds 40..79); otherwise it is parked at the origin.
  bool onPage = n > 0 && index >= (avatarPage - 1) * n && index < avatarPage * n;
  Image_ChangeHead->move(onPage ? g.cellOf(index) : QPoint(0, 0));
  Image_ChangeHead->raise();
  Image_ChangeHead->show();
}

void TForm_HeadChange::Myimage1Click() {
  // Stops at the first page. The frame is parked at the origin, but chosenAvatar is kept, so OK
  // still sends the earlier choice.
  avatarPage = std::max(firstPage, avatarPage - 1);
  bsSkinStdLabel_HeadPage->setText(QString::number(avatarPage));
  Image_ChangeHead->move(0, 0);
  Image_Heads->page = avatarPage;
  Image_Heads->update();
}

void TForm_HeadChange::Myimage2Click() {
  avatarPage = std::min(pageCount, avatarPage + 1);
  bsSkinStdLabel_HeadPage->setText(QString::number(avatarPage));
  Image_ChangeHead->move(0, 0);
  Image_Heads->page = avatarPage;
  Image_Heads->update();
}

// Presses on empty cells of the last page, or beyond avatarCount, are ignored. The frame snaps to
// the cell by integer division: (60, 30) with cell 25 goes to (50, 25).
void TForm_HeadChange::Image_HeadsMouseDown(QPoint pos) {
  AvatarGridGeometry g = Image_Heads->geometryNow();
  int index = g.hit(pos.x(), pos.y(), avatarPage);
  if (index < 0 || index >= Image_Heads->avatarCount) return;
  Image_ChangeHead->move(pos.x() / g.cellSize() * g.cellSize(), pos.y() / g.cellSize() * g.cellSize());
  chosenAvatar = index;
}

// Keyboard choice: the next avatar in reading order, turning the page when
// the step leaves it.
void TForm_HeadChange::StepAvatar(int step) {
  int count = Image_Heads->avatarCount;
  if (count <= 0) return;
  int next = std::clamp(chosenAvatar + step, 0, count - 1);
  AvatarGridGeometry g = Image_Heads->geometryNow();
  if (g.perPage() <= 0) return;
  chosenAvatar = next;
  avatarPage = next / g.perPage() + 1;
  Image_Heads->page = avatarPage;
  bsSkinStdLabel_HeadPage->setText(QString::number(avatarPage));
  PutFrameOn(next);
  Image_Heads->update();
}

// ---- profile tab -----------------------------------------------------------------------

void TForm_HeadChange::bsSkinButton_ChangeOKClick() {
  // Create mode: after the checks, the user name stands in for an empty nickname. Account mode 1
  // and a login-server connection follow, and OK stays off until an answer or time-out message
  // re-enables it.
  if (createMode) {
    QString nickname = Edit_NikName->text();
    QString bad = CheckNewAccount(Edit_UserName->text(), Edit_PW->text(), Edit_CPW->text(), nickname);
    if (!bad.isEmpty()) {
      HallMessage(this, bad);
      return;
    }
    if (nickname.isEmpty()) Edit_NikName->setText(Edit_UserName->text());
    SetAccountMode(1);
    ConnectLoginServer();
    bsSkinButton_ChangeOK->setEnabled(false);
    return;
  }
  if (QString bad = CheckNickname(Edit_NikName->text()); !bad.isEmpty()) {
    HallMessage(this, bad);
    return;
  }
  // Options mode sends the current nickname when the field is left empty.
  if (Edit_NikName->text().isEmpty()) {
    PLAYERINFO own = GetOwnRecord();
    Edit_NikName->setText(QString::fromLocal8Bit(own.name, static_cast<int>(qstrnlen(own.name, sizeof own.name))));
  }
  // Without a login server address nothing will ever connect: OK stays.
  if (ConnectForProfileChange() == 0) return;
  bsSkinButton_ChangeOK->setEnabled(false);
  // The lobby connection has no answer time-out of its own; this gives OK
  // back as the room connection's time-out does for a new account.
  profileWait_->start(kProfileWaitMs);
}

void TForm_HeadChange::bsSkinButton_ChangeCancleClick() { close(); }

// Non-premium players get a message and the dialog stays open. Otherwise the upload page opens in
// the main window's browser tab, with the login name and account id as query items, and the dialog
// closes.
void TForm_HeadChange::bsSkinButton_UserDefinedClick() {
  if (GetLoginVip() != 1) {
    HallMessage(this, tr("This feature is premium members only."));
    return;
  }
  if (main_) {
    std::string origin = SiteOrigin(main_->settings.homePage);
    QUrl url(QString::fromStdString(origin) + "/zanvo/up.asp");
    QUrlQuery query;
    query.addQueryItem("username", QString::fromLocal8Bit(GetLoginName().c_str()));
    query.addQueryItem("guid", QString::number(GetMyAccountId()));
    url.setQuery(query);
    QTabWidget* pages = main_->bsSkinPageControl_R;
    int browser = pages->indexOf(main_->bsSkinTabSheet_RGame);
    pages->setTabVisible(browser, true);
    pages->setCurrentIndex(browser);
    main_->CppWebBrowser->navigate(url.toString(QUrl::FullyEncoded));
  }
  close();
}

// ---- notifications ---------------------------------------------------------------------

void TForm_HeadChange::HandleAccountAnswer(const WindowMessage& m) {
  // lParam 3 is success: the new credentials are copied into the login dialog and this dialog
  // closes. Any other value is shown as a refusal, with lParam as outcome and wParam as reason.
  if (m.lParam == 3) {
    if (TForm_Telnet* login = main_ ? main_->loginDialog() : nullptr) {
      login->Exit_ID->setText(Edit_UserName->text());
      login->Edit_PW->setText(Edit_PW->text());
    }
    close();
    return;
  }
  HallMessage(this, AccountRefusalText(m.lParam, m.wParam));
}

void TForm_HeadChange::HandleAccountConnected(const WindowMessage&) {
  // The request is sent before close(), since it reads the edits and the chosen avatar. OK is
  // handed back and the profile timer stopped for the next opening.
  SendWhenConnected();
  profileWait_->stop();
  bsSkinButton_ChangeOK->setEnabled(true);
  close();
}

void TForm_HeadChange::SendWhenConnected() {
  std::string nickname = Edit_NikName->text().toLocal8Bit().toStdString();
  // No selection (-1) is sent as country 0. The two requests take the avatar and country in
  // different argument orders.
  int country = std::max(0, bsSkinComboBox_Nationality->currentIndex());
  if (createMode)
    SendCreateAccount(Edit_UserName->text().toLocal8Bit().toStdString(), Edit_PW->text().toLocal8Bit().toStdString(),
                      nickname, country, chosenAvatar);
  else
    SendProfileChange(nickname, chosenAvatar, country);
}

void TForm_HeadChange::HandleAccountTimeout(const WindowMessage&) {
  // A time-out only re-enables OK, so the player can try again with the same entries.
  profileWait_->stop();
  bsSkinButton_ChangeOK->setEnabled(true);
}

// ---- preferences tab -------------------------------------------------------------------

void TForm_HeadChange::bsSkinComboBox_SoundCloseUp(int index) {
  // Picking set 1 or 2 plays a sample of it at once; Off plays nothing.
  if (index == 1 || index == 2) PlayHallSound(SoundSetFile(index));
}

void TForm_HeadChange::bsSkinButton1Click() {
  // Sound counts as on exactly when a set other than 0 is stored.
  int set = std::max(0, bsSkinComboBox_Sound->currentIndex());
  HallSoundPreference().soundSet = set;
  HallSoundPreference().soundOn = set != 0;
  close();
}

void TForm_HeadChange::bsSkinButton2Click() {
  // Cancel puts the combo back to the stored set, so an unsaved preview pick is not shown on the
  // next opening.
  bsSkinComboBox_Sound->setCurrentIndex(HallSoundPreference().soundSet);
  close();
}

}  // namespace zanvo::ui
