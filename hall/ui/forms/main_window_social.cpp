// The main window's social side: the private talk window, the invitation and
// friend-request dialogs, the avatar loader and the pictures it brings, and
// the cover that keeps input from the embedded game while a dialog that
// disables the window is open.
#include <QApplication>
#include <QFile>
#include <QPixmap>

#include "dialogs.h"
#include "friends_tree.h"
#include "hall_forms.h"
#include "main_window.h"
#include "talk_window.h"
#include "views.h"
#include "zanvo/core/messages.h"
#include "zanvo/core/session_facade.h"
#include "zanvo/platform/paths.h"
#include "zanvo/social/chat_facade.h"
#include "zanvo/ui/icon_loader.h"

namespace zanvo::ui {

namespace {

const QColor kPlayerFrame(78, 94, 117);
const QColor kFriendFrame(49, 125, 214);
constexpr int kAvatarOffset = 4;  // a friend's avatar sits at shown avatar image + 4

}  // namespace

TForm_TalkWithFriend* TForm_DodiZadira::TalkWindow() {
  if (!Form_TalkWithFriend) {
    Form_TalkWithFriend = new TForm_TalkWithFriend(*this);
    connect(FriendsTree, &TFriendsTree::friendMessageArrived, Form_TalkWithFriend.data(),
            &TForm_TalkWithFriend::MessageArrived);
  }
  return Form_TalkWithFriend;
}

void TForm_DodiZadira::ConnectSocial() {
  connect(FriendsTree, &TFriendsTree::talkRequested, this, [this](int userId) { TalkWindow()->OpenFor(userId); });

  // One avatar download at a time: the network thread hands the next request
  // over once the previous one is done or given up.
  CIconLoader::Site site;
  site.inRoom = [] { return GetRoomNumber() >= 0; };
  site.requeue = [](int kind, int32_t accountId) { QueueAvatar(kind, accountId); };
  site.finishedWithoutPicture = [] { AvatarDownloadFinished(); };
  site.notify = handle();
  IconLoader().setSite(site);
  std::string base = settings.avatarBase;
  SetAvatarDownloadHook([base](PlayerIcon r) {
    if (base.empty() || !IconLoader().start(r.kind, r.accountId, base)) AvatarDownloadFinished();
  });
}

void TForm_DodiZadira::StopSocial() {
  SetAvatarDownloadHook({});
  IconLoader().setSite({});
  IconLoader().wait();
}

// ---- avatars -------------------------------------------------------------------------

void TForm_DodiZadira::HandleAvatarLoaded(const WindowMessage& m) {
  int kind = static_cast<int>(m.wParam);
  auto accountId = static_cast<int32_t>(m.lParam);
  if (!AddDownloadedAvatar(kind, accountId)) AvatarDownloadFinished();
}

bool TForm_DodiZadira::AddDownloadedAvatar(int kind, int32_t accountId) {
  if (kind != kAvatarKindPlayer && kind != kAvatarKindFriend) return false;
  QString file = QString::fromStdString(AvatarFile(kind, accountId).string());
  QPixmap picture(file, "BMP");
  QFile::remove(file);
  // A file that is no picture is dropped here.
  if (picture.isNull()) return false;
  if (kind == kAvatarKindPlayer) {
    if (ImageList_PlayerIcon.size() != ImageList_PlayIcon_Small.size()) return false;
    int i = static_cast<int>(ImageList_PlayerIcon.size());
    ImageList_PlayerIcon.push_back(FramedPicture(picture, 24, kPlayerFrame));
    ImageList_PlayIcon_Small.push_back(FramedPicture(picture, 16, kPlayerFrame));
    AvatarLoaded(accountId, i);
    return true;
  }
  if (ImageList_FriendHead.size() != ImageList_FriendHead_Big.size()) return false;
  int j = static_cast<int>(ImageList_FriendHead.size());
  ImageList_FriendHead_Big.push_back(FramedPicture(picture, 24, kFriendFrame));
  ImageList_FriendHead.push_back(FramedPicture(picture, 16, kFriendFrame));
  FriendAvatarLoaded(accountId, j - kAvatarOffset);
  FriendsTree->Rebuild();
  if (Form_TalkWithFriend) Form_TalkWithFriend->FriendChanged(accountId);
  return true;
}

// ---- invitations and friend requests --------------------------------------------------

void TForm_DodiZadira::HandleOpponentArrived(const WindowMessage&) {
  if (Forms().Form_Invite) Forms().Form_Invite->ShowInvitation(true);
}

void TForm_DodiZadira::HandleOpponentReady(const WindowMessage&) {
  if (Forms().Form_Invite) Forms().Form_Invite->ShowInvitation(false);
}

void TForm_DodiZadira::HandleFriendRequest(const WindowMessage&) {
  if (Forms().Form_AddFriend) Forms().Form_AddFriend->RequestQueued();
}

// ---- input cover over the embedded game ---------------------------------------------

void TForm_DodiZadira::UpdateGameInputBlock() {
  if (!Views) return;
  QWidget* modal = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w == this || !w->isVisible() || w->windowModality() == Qt::NonModal) continue;
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
      if (p == this) modal = w;
  }
  TGameEmbedder& game = Views->embedder();
  bool blocked = modal && (game.embedded() != 0 || game.inputBlocker() != 0);
  if (blocked == (game.inputBlocker() != 0)) return;
  game.setInputBlocked(blocked, modal);
}

}  // namespace zanvo::ui
