// zanvo-cli: a scriptable headless client on the session facade. Reads one
// command per line from standard input and prints every window message the
// session core posts as "MSG <NAME> <wParam> <lParam>".
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>

#include "cli_commands.h"
#include "zanvo/core/game_launch.h"
#include "zanvo/core/server_connection.h"
#include "zanvo/core/session_facade.h"
#include "zanvo/core/shared_mailbox.h"
#include "zanvo/core/messages.h"
#include "zanvo/platform/paths.h"
#include "zanvo/platform/window_messages.h"
#include "zanvo/social/lobby_facade.h"
#include "zanvo/social/chat_facade.h"
#include "zanvo/ui/icon_loader.h"
#include "zanvo/ui/local_files.h"
#include "zanvo/ui/ui_messages.h"
#include "zanvo/release_version.h"

using namespace zanvo;
using namespace zanvo::cli;

namespace {

// The exit code when a `wait` times out.
constexpr int kExitWaitTimeout = 3;
// Past this many entries the oldest backlog entry is dropped, so a wait cannot match a message
// older than the last 4096.
constexpr size_t kBacklogMax = 4096;
constexpr int kQuitGraceMs = 100;  // lets ENet deliver ROOM_QUIT before the host goes
constexpr int kGamePollMs = 5;     // while a started game program has yet to make its queue
constexpr uint32_t kGameQueueWaitMs = 10000;  // for a started game program to make its queue

// The end of the pipe the posting threads write to so poll() wakes up.
int g_wakeWrite = -1;

// Each line is flushed at once, so a process reading the output sees it without delay.
void Print(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void PrintError(const std::string& text) { Print("ERROR " + text); }

// Wraps roughly every 49.7 days. Deadlines are compared through a signed 32-bit difference
// (remainingMs, attachGameProgram), which stays correct across the wrap for spans under about 24
// days.
uint32_t NowMs() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

class HeadlessClient {
 public:
  // If pipe2 fails, wakeRead_ stays -1 and pollOnce falls back to looking every 10 ms.
  HeadlessClient() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
      wakeRead_ = fds[0];
      g_wakeWrite = fds[1];
    }
    // Writes one byte per post. The pipe is non-blocking, so a full pipe makes the write fail
    // instead of stalling the posting thread.
    window_ = RegisterWindowQueue([] {
      if (g_wakeWrite >= 0) {
        char b = 1;
        [[maybe_unused]] ssize_t n = write(g_wakeWrite, &b, 1);  // a full pipe is awake anyway
      }
    });
    // One handle stands in for the main window and the login and account
    // dialogs; the invitation prompt never opens here.
    SetMainWindowHandle(window_);
    SetLoginDialogHandle(window_);
    SetAccountDialogHandle(window_);
    SetProfileDialogHandle(window_);
    // The login answer starts the chat connection once it is registered.
    InstallChatLink();
    // No game program runs to report whether watching is allowed.
    SetWatchAllowed(1);
    // This process plays the game's side of the hall-game channel.
    std::string tag = std::to_string(getpid());
    // The names carry the process id, so clients on the same machine use separate channel names.
    gameInName_ = "msgin_cli_" + tag;
    const std::string& in = gameInName_;
    std::string outName = "msgout_cli_" + tag;
    // The steps run in order and stop at the first failure: make the in channel, open it as
    // reader, create the out writer, then attach it to the core. Any failure leaves gameChannel_
    // false.
    gameChannel_ = CreateGameInChannel(in) && gameIn_.openReader(FILE_MAP_READ | FILE_MAP_WRITE, in.c_str()) &&
                   gameOut_.createWriter(outName.c_str(), kDefaultSectionSize) && AttachGameOutChannel(outName);
    if (!gameChannel_) PrintError("no game channel: records cannot be sent or shown");
    // The game's side rings and is rung like a game program with doorbells.
    GameBells bells = GameChannelBells();
    // Bells are used only when the core has both descriptors and duplicates of both were adopted.
    // Otherwise the channel is looked at on the timer in pollOnce.
    if (bells.game >= 0 && bells.hall >= 0 && gameBell_.adopt(::dup(bells.game)) && hallBell_.adopt(::dup(bells.hall))) {
      gameIn_.setPeerBell(&hallBell_);
      gameOut_.setPeerBell(&hallBell_);
      hallBell_.ring();  // a game side that rings: the core need not look on a timer
    }
  }

  // Each round drains posted messages and game records before the next command runs, so a command
  // sees the effects of the messages that came before it. A sleep or wait stops command execution,
  // and standard input is not polled while it lasts.
  int run() {
    for (;;) {
      drainMessages();
      pumpGameChannel();
      attachGameProgram();
      if (exitCode_) return finish(*exitCode_);
      if (blocked()) {
        if (waitDone_ || deadlineReached()) {
          // Only a wait with a message that has not arrived counts as timed out. A sleep (waitFor_
          // 0) simply ends at its deadline.
          if (!waitDone_ && waitFor_) {
            PrintError(std::string("wait ") + MessageName(waitFor_) + " timed out after " +
                       std::to_string(waitTimeout_) + " ms");
            return finish(kExitWaitTimeout);
          }
          unblock();
          continue;
        }
        // Sleeps no longer than the time left. A posted message wakes it early, so a wait can end
        // as soon as its message arrives.
        pollOnce(false, remainingMs());
        continue;
      }
      if (!lines_.empty()) {
        std::string line = std::move(lines_.front());
        lines_.pop_front();
        execute(line);
        continue;
      }
      // Input has ended and all buffered lines have run, so the client exits with 0.
      if (inputEnded_) return finish(0);
      pollOnce(true, -1);
    }
  }

 private:
  // ---- input -------------------------------------------------------------
  void pollOnce(bool withInput, int timeoutMs) {
    // Without the pipe, posts cannot wake poll, so poll times out at most every 10 ms.
    if (wakeRead_ < 0 && (timeoutMs < 0 || timeoutMs > 10)) timeoutMs = 10;  // no pipe: look often
    // The game's side is rung by the core; only a game program that is
    // still making its queue is looked for on a timer.
    const bool rung = gameChannel_ && gameBell_.fd() >= 0;
    // A channel with no bell, or a game program whose queue is still awaited, is checked every 5
    // ms.
    if (((gameChannel_ && !rung) || gameQueueBy_) && (timeoutMs < 0 || timeoutMs > kGamePollMs))
      timeoutMs = kGamePollMs;
    // poll ignores entries with fd -1. Standard input comes last so a count of 2 leaves it out.
    pollfd fds[3] = {{wakeRead_, POLLIN, 0}, {rung ? gameBell_.fd() : -1, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    int n = poll(fds, withInput ? 3 : 2, timeoutMs);
    // A timeout or an interrupted poll just returns to run, which checks everything again.
    if (n <= 0) return;
    if (fds[0].revents & POLLIN) {
      char b[64];
      // Reads until the non-blocking pipe is empty, so one wake-up covers any number of posts.
      while (read(wakeRead_, b, sizeof b) > 0) {
      }
    }
    if (fds[1].revents & POLLIN) gameBell_.drain();
    // POLLHUP and POLLERR also lead to a read, so end of input or an error is seen through its
    // result.
    if (withInput && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) readInput();
  }

  // One read per wake-up: poll said it will not block. Standard input's
  // flags are shared with the parent, so they stay as they are.
  void readInput() {
    char buffer[4096];
    ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n > 0) {
      partial_.append(buffer, static_cast<size_t>(n));
      size_t nl;
      while ((nl = partial_.find('\n')) != std::string::npos) {
        // The '\n' is removed. A trailing '\r' stays, but ParseCommand trims it as a blank.
        lines_.push_back(partial_.substr(0, nl));
        partial_.erase(0, nl + 1);
      }
      return;
    }
    // EAGAIN and EINTR are not the end. A 0 (end of file) or any other error ends input, and an
    // unterminated last line is still run.
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (!partial_.empty()) lines_.push_back(std::move(partial_));
    partial_.clear();
    inputEnded_ = true;
  }

  // ---- game channel -------------------------------------------------------
  void pumpGameChannel() {
    if (!gameChannel_) return;
    std::vector<uint8_t> rec;
    while (gameIn_.take(rec)) Print(RecordLine(rec.data(), rec.size()));
    gameOut_.flush();
  }

  // A game program started by `game` plays the game's side instead of this
  // process. The hall's own queue to it stays; the program's queue is taken
  // as soon as the program made it.
  void startGameProgram(const std::string& program) {
    // From here on this process no longer plays the game's side, so pumpGameChannel and `record`
    // do nothing.
    gameChannel_ = false;
    gameIn_.release();
    gameOut_.release();
    // Each launch gets a fresh queue name, which attachGameProgram then tries to attach.
    gameOutName_ = NewSectionName("msgout_");
    std::filesystem::path exe(program);
    pid_t pid = launchGame(exe.parent_path(), exe, gameInName_, gameOutName_, window_);
    if (pid < 0) {
      PrintError("cannot start the game program " + LineText(program));
      gameQueueBy_.reset();
      return;
    }
    // The program has 10 s to make its queue. run checks for it on every round.
    gameQueueBy_ = NowMs() + kGameQueueWaitMs;
    Print("game " + std::to_string(pid));
  }

  void attachGameProgram() {
    if (!gameQueueBy_) return;
    if (AttachGameOutChannel(gameOutName_)) {
      gameQueueBy_.reset();
      Print("game queue attached");
    } else if (static_cast<int32_t>(NowMs() - *gameQueueBy_) >= 0) {
      gameQueueBy_.reset();
      PrintError("the game program made no queue");
    }
  }

  // ---- messages ----------------------------------------------------------
  void drainMessages() {
    // The wait check comes after the message is added to the backlog, so a message in this same
    // batch can satisfy a wait already in progress.
    for (const WindowMessage& m : DrainWindowMessages(window_)) {
      Print(MessageLine(m.message, m.wParam, m.lParam));
      react(m);
      backlog_.push_back(m.message);
      if (backlog_.size() > kBacklogMax) backlog_.pop_front();
      if (waitFor_ && !waitDone_) waitDone_ = takeFromBacklog(waitFor_);
    }
  }

  // What the hall's windows do on these messages, for the commands that
  // asked for it.
  void react(const WindowMessage& m) {
    switch (m.message) {
      // The stored credentials are sent once and then cleared, so a later login connection without
      // a `login` command sends nothing.
      case UM_LOGIN_CONNECTED:
        if (login_) SendLogin(login_->first, login_->second);
        login_.reset();
        break;
      case UM_ACCOUNT_CONNECTED:
        // A pending profile change takes precedence over a pending account creation on the same
        // connection message. The account stays queued.
        if (profile_) {
          SendProfileChange(profile_->nickname, profile_->avatar, profile_->country);
          profile_.reset();
          break;
        }
        if (account_) SendCreateAccount(account_->user, account_->password, account_->nickname,
                                        account_->country, account_->head);
        account_.reset();
        break;
      case UM_SERVER_CONNECTED:
        if (gameNumber_) SendEnterServer(*gameNumber_);
        gameNumber_.reset();
        break;
      case UM_SERVER_WELCOME:
        // Once welcomed, `room` sends at once. Before the welcome it is stored and sent here.
        welcomed_ = true;
        if (room_) SendEnterRoom(room_->room, room_->seats, room_->mode);
        room_.reset();
        break;
      case UM_PLAYER_LEFT:
        // wParam 1 and 2 are the chat's: a friend went offline or was removed.
        if (m.wParam == 1 || m.wParam == 2)
          DropFriend(static_cast<int32_t>(m.lParam), static_cast<int32_t>(m.wParam));
        else if (static_cast<int32_t>(m.lParam) == GetMyUserId())
          leftRoom();
        break;
      case ui::UM_ONLINE_COUNTS:
        printCounts();
        break;
      case UM_CONNECTION_LOST:
        leftRoom();
        break;
      default:
        break;
    }
  }

  // Clears welcomed_ and any stored room, so the next `room` command waits for a new welcome.
  void leftRoom() {
    welcomed_ = false;
    room_.reset();
    LeaveRoomCleanup();
  }

  // True when `message` arrived since the last wait matched; drops it and
  // everything before it.
  bool takeFromBacklog(uint32_t message) {
    // Takes the earliest match. For example, with backlog [A, B, A], a wait for A erases the first
    // A and leaves [B, A], so a second wait for A returns at once.
    for (auto it = backlog_.begin(); it != backlog_.end(); ++it) {
      if (*it == message) {
        backlog_.erase(backlog_.begin(), it + 1);
        return true;
      }
    }
    return false;
  }

  // ---- blocking commands -------------------------------------------------
  bool blocked() const { return blockedUntil_.has_value(); }
  bool deadlineReached() const { return remainingMs() == 0; }
  int remainingMs() const {
    // The signed difference is clamped at 0, so a deadline that has passed reads as 0 ms left.
    int32_t left = static_cast<int32_t>(*blockedUntil_ - NowMs());
    return left > 0 ? left : 0;
  }
  void unblock() {
    blockedUntil_.reset();
    waitFor_ = 0;
    waitDone_ = false;
  }

  // ---- commands ----------------------------------------------------------
  void execute(const std::string& line) {
    // The parser has already checked the count and type of the arguments, so the text and number
    // indexes below exist for each kind.
    Parsed p = ParseCommand(line);
    if (p.status == Parsed::Empty) return;
    if (p.status == Parsed::Error) {
      PrintError(p.error);
      return;
    }
    const Command& c = p.command;
    switch (c.kind) {
      case Kind::Login:
        startLogin(false, c.text[0], c.text[1]);
        break;
      case Kind::Guest:
        // A guest login uses the user name "G" and an empty password.
        startLogin(true, "G", "");
        break;
      case Kind::Create:
        // Stored until UM_ACCOUNT_CONNECTED, which sends the creation request. It is dropped if
        // the connection cannot start.
        account_ = Account{c.text[0], c.text[1], c.text[2], c.number[0], c.number[1]};
        SetGuestLogin(0);
        SetAccountMode(1);
        if (!ConnectLoginServer()) {
          PrintError("no login server address in Game\\dat\\G4.dat");
          account_.reset();
        }
        break;
      case Kind::Server:
        // Forgets any earlier welcome and queued room. number[0] is the port and number[1] the
        // game number, which is sent on UM_SERVER_CONNECTED.
        welcomed_ = false;
        room_.reset();
        gameNumber_ = c.number[1];
        MarkGameServerConnection();
        if (!ConnectGameServer(c.text[0], static_cast<uint16_t>(c.number[0]))) {
          PrintError("cannot connect to " + c.text[0]);
          gameNumber_.reset();
        }
        break;
      case Kind::Record:
        if (!gameChannel_) {
          PrintError("no game channel");
          break;
        }
        // The temporary record lives until the end of this statement. post is given only its data,
        // whose header carries the size at offset 4.
        gameOut_.post(GameRecord(static_cast<uint32_t>(c.number[0]), static_cast<uint32_t>(c.number[1]), c.bytes).data());
        break;
      case Kind::Room:
        if (welcomed_)
          SendEnterRoom(c.number[0], c.number[1], c.number[2]);
        else
          room_ = RoomArgs{c.number[0], c.number[1], c.number[2]};
        break;
      case Kind::Sit:
        SendSit(c.number[0], c.number[1]);
        break;
      case Kind::Stand:
        SendStand();
        break;
      case Kind::Ready:
        DeclareReady();
        break;
      case Kind::Watch:
        WatchTable(c.number[0]);
        break;
      case Kind::LeaveTable:
        LeaveTable(c.number[0]);
        break;
      case Kind::Chat:
        SendChat(c.text[0]);
        break;
      case Kind::LeaveRoom:
        SendLeaveRoom();
        break;
      case Kind::Quit:
        exitCode_ = 0;
        break;
      case Kind::Players:
        printPlayers();
        break;
      case Kind::Table:
        printTable(c.number[0]);
        break;
      case Kind::Self:
        printSelf();
        break;
      case Kind::Latency:
        Print("latency " + std::to_string(GetAverageLatency()));
        break;
      case Kind::Sleep:
        // A sleep blocks with waitFor_ at 0, so run ends it at the deadline without an error.
        blockedUntil_ = NowMs() + static_cast<uint32_t>(c.number[0]);
        break;
      case Kind::Counts:
        RequestPlayerCounts(c.text[0], c.number[0]);
        break;
      case Kind::Profile:
        // Sent on UM_ACCOUNT_CONNECTED, as with `create`. number[0] is the avatar and number[1]
        // the country.
        profile_ = ProfileArgs{c.text[0], c.number[0], c.number[1]};
        if (!ConnectForProfileChange()) {
          PrintError("no login server address in Game\\dat\\G4.dat");
          profile_.reset();
        }
        break;
      case Kind::Friends:
        printFriends();
        break;
      case Kind::FriendAdd:
        SetFriend(c.number[0], 1);
        break;
      case Kind::FriendRequest:
        RequestFriend(c.number[0]);
        break;
      case Kind::FriendDrop:
        SetFriend(c.number[0], 0);
        break;
      case Kind::Pm:
        if (!SendPrivateMessage(c.number[0], c.text[0]))
          PrintError("pm " + std::to_string(c.number[0]) + ": not sent (chat not logged in, or not a friend)");
        break;
      case Kind::PmTake:
        printMessages(c.number[0]);
        break;
      case Kind::Requests:
        printRequests();
        break;
      case Kind::Avatar:
        downloadAvatar(c.number[0], c.text[0]);
        break;
      case Kind::Game:
        startGameProgram(c.text[0]);
        break;
      case Kind::Fallback: {
        // Only the mailbox fallback period is set; the other timing fields keep their defaults.
        CGameClient::Timing t;
        t.mailboxFallbackMs = static_cast<uint32_t>(c.number[0]);
        Client().setTiming(t);
        break;
      }
      case Kind::Bells:
        SetGameBellsHandedOver(c.number[0] != 0);
        break;
      case Kind::Wait:
        // The backlog is checked right away, so a message that arrived earlier ends the wait at
        // its first round. With a 0 ms timeout the wait either matches at once or times out.
        waitFor_ = c.message;
        waitTimeout_ = c.number[0];
        waitDone_ = takeFromBacklog(waitFor_);
        blockedUntil_ = NowMs() + static_cast<uint32_t>(c.number[0]);
        break;
    }
  }

  void startLogin(bool guest, const std::string& user, const std::string& password) {
    // The credentials are stored before connecting, because UM_LOGIN_CONNECTED sends them.
    login_ = std::make_pair(user, password);
    SetGuestLogin(guest ? 1 : 0);
    SetAccountMode(0);
    if (!ConnectLoginServer()) {
      PrintError("no login server address in Game\\dat\\G4.dat");
      login_.reset();
      return;
    }
    SetPendingRequest(1);
  }

  // The picture as the hall's avatar loader fetches it, from the avatar
  // address of the installation's settings, with the same checks; blocks
  // until the download ends (its time-outs bound it). The file is replaced
  // only by a whole picture.
  void downloadAvatar(int32_t accountId, const std::string& file) {
    // The settings file is read again on each call, so edits to it take effect on the next
    // `avatar`.
    std::string base = ReadHallSettings(InstallPath("Game\\dat\\G4.dat")).avatarBase;
    if (base.empty()) {
      PrintError("no avatar address in Game\\dat\\G4.dat");
      return;
    }
    std::string part = file + ".part";
    std::string id = std::to_string(accountId);
    switch (FetchAvatar(AvatarUrl(base, accountId), part, CIconLoader::Timing{})) {
      case CIconLoader::Outcome::Picture:
        break;
      case CIconLoader::Outcome::Dropped:
        PrintError("avatar " + id + ": the server sent no picture");
        return;
      case CIconLoader::Outcome::RetryLater:
        PrintError("avatar " + id + ": no whole picture arrived");
        return;
    }
    std::error_code ec;
    // rename replaces an existing target. If it fails, the partial file is removed.
    std::filesystem::rename(part, file, ec);
    if (ec) {
      std::filesystem::remove(part, ec);
      PrintError("avatar " + id + ": cannot write " + LineText(file));
      return;
    }
    Print("avatar " + id + " " + std::to_string(kAvatarBytes) + " " + LineText(file));
  }

  void printPlayers() {
    int count = GetPlayerCount();
    Print("players " + std::to_string(count));
    for (int i = 0; i < count; ++i) {
      PLAYERINFO p = GetPlayerAt(i);
      Print("player " + std::to_string(p.userId) + " " + Word(TextOf(p.name)) + " " + FormatRating(p.rating) + " " +
            std::to_string(p.table) + " " + std::to_string(p.seat == 255 ? -1 : p.seat) + " " +
            std::to_string(p.ready));
    }
  }

  void printTable(int n) {
    TableInfo t = GetTable(n);
    int seats = GetSeatCount();
    // A seat count outside 1..kTableSlots falls back to kMaxSeats columns.
    if (seats < 1 || seats > kTableSlots) seats = kMaxSeats;
    std::string holders, ready;
    for (int s = 0; s < seats; ++s) {
      holders += " " + std::to_string(t.holder[s]);
      ready += " " + std::to_string(t.ready[s]);
    }
    Print("table " + std::to_string(n) + " inplay " + std::to_string(t.inPlay) + " seats" + holders + " ready" +
          ready);
  }

  void printSelf() {
    PLAYERINFO self = GetOwnRecord();
    Print("self userId " + std::to_string(GetMyUserId()) + " accountId " + std::to_string(GetMyAccountId()) +
          " name " + Word(TextOf(self.name)) + " rating " + FormatRating(self.rating) + " table " +
          std::to_string(self.table) + " seat " + std::to_string(self.seat == 255 ? -1 : self.seat));
  }

  void printCounts() {
    std::vector<int32_t> counts = GetPlayerCounts();
    std::string line = "counts " + std::to_string(counts.size());
    for (int32_t n : counts) line += " " + std::to_string(n);
    Print(line);
  }

  void printFriends() {
    int count = GetFriendCount();
    Print("friends " + std::to_string(count));
    for (int i = 0; i < count; ++i) {
      NetFriendInfo2 f = GetFriendAt(i);
      Print("friend " + std::to_string(f.info.userId) + " " + Word(TextOf(f.info.name)) + " " +
            std::to_string(f.info.online) + " " + std::to_string(f.unread) + " " + std::to_string(f.shownAvatar));
    }
  }

  void printMessages(int32_t friendId) {
    std::vector<NETCHAT> messages = TakeFriendMessages(friendId);
    Print("messages " + std::to_string(messages.size()));
    for (const NETCHAT& m : messages) Print("pm " + std::to_string(m.senderId) + " " + LineText(TextOf(m.text)));
  }

  void printRequests() {
    std::vector<NetFriendInfo> requests;
    while (HasPendingFriendRequest()) requests.push_back(PopFriendRequest());
    Print("requests " + std::to_string(requests.size()));
    for (const NetFriendInfo& r : requests)
      Print("request " + std::to_string(r.userId) + " " + Word(TextOf(r.name)) + " " + std::to_string(r.avatar) + " " +
            std::to_string(r.country));
  }

  // Quits the server, gives the messages of the last moment a chance to be
  // printed, and ends the session.
  int finish(int code) {
    // Quitting is announced first, then messages are drained for 100 ms so late replies still
    // print. Only after that are the facades shut down, the queue unregistered and the wake pipe
    // closed.
    SendChatOffline();
    QuitServer();
    blockedUntil_ = NowMs() + kQuitGraceMs;
    while (remainingMs() > 0) {
      drainMessages();
      pollOnce(false, remainingMs());
    }
    drainMessages();
    ShutdownLobby();
    ShutdownChat();
    ShutdownSession();
    UnregisterWindowQueue(window_);
    if (g_wakeWrite >= 0) ::close(g_wakeWrite);
    if (wakeRead_ >= 0) ::close(wakeRead_);
    // With g_wakeWrite at -1, the posting callback writes nothing to the closed pipe.
    g_wakeWrite = wakeRead_ = -1;
    return code;
  }

  struct Account {
    std::string user, password, nickname;
    int country, head;
  };
  struct RoomArgs {
    int room, seats, mode;
  };
  struct ProfileArgs {
    std::string nickname;
    int avatar, country;
  };

  WindowHandle window_ = 0;
  int wakeRead_ = -1;
  std::string partial_;
  std::deque<std::string> lines_;
  bool inputEnded_ = false;
  std::deque<uint32_t> backlog_;  // messages not yet matched by a wait

  std::optional<uint32_t> blockedUntil_;  // sleep or wait in progress
  uint32_t waitFor_ = 0;                  // 0 for sleep
  int waitTimeout_ = 0;
  bool waitDone_ = false;
  std::optional<int> exitCode_;

  std::optional<std::pair<std::string, std::string>> login_;
  std::optional<Account> account_;
  std::optional<int> gameNumber_;
  std::optional<RoomArgs> room_;
  std::optional<ProfileArgs> profile_;
  bool welcomed_ = false;

  bool gameChannel_ = false;
  std::string gameInName_;
  std::string gameOutName_;                // the started game program's queue
  std::optional<uint32_t> gameQueueBy_;    // waiting for it until then
  CDoorbell gameBell_;  // the core rings it: records for the game's side
  CDoorbell hallBell_;  // the game's side rings the core
  CSMsgShare gameIn_;   // the core's records to the game
  CSMsgShare gameOut_;  // the game's records to the core
};

void Usage() {
  std::fputs(
      "Usage: zanvo-cli < SCRIPT\n"
      "Run in an installation folder (reads Game\\dat\\G4.dat). Commands, one per line:\n"
      "  login <user> <password> | guest | create <user> <password> <nickname> <country> <head>\n"
      "  server <host> <port> <gameNumber> | room <room> <seats> <mode>\n"
      "  sit <table> <seat> | stand | ready | watch <table> | leavetable <mode>\n"
      "  chat <text> | leaveroom | quit\n"
      "  players | table <1..80> | self | latency\n"
      "  counts <host> <port> | profile <nickname> <avatar> <country>\n"
      "  friends | friend-add <userId> | friend-request <userId> | friend-drop <userId>\n"
      "  pm <userId> <text> | pm-take <userId> | requests\n"
      "  avatar <accountId> <file>  the account's uploaded picture, fetched as the hall does\n"
      "  record <id> <size> [hex]   a record as the game would send it (hex fills from offset 32);\n"
      "                             the game's records print as RECORD <id> <size> <senderUserId>\n"
      "  game <program>             starts a game program as the hall does; it plays the game's side\n"
      "                             from then on (prints \"game <pid>\", then \"game queue attached\")\n"
      "  fallback <ms>              how often the core looks at the mailboxes of a game that does\n"
      "                             not ring (10 unless set)\n"
      "  bells <0|1>                whether the next game program gets the doorbells (1 unless set);\n"
      "                             without them it works as a game of the first contract\n"
      "  sleep <ms> | wait <UM_NAME> <timeout ms>   (exit code 3 when a wait times out)\n"
      "Output: MSG <NAME> <wParam> <lParam> per window message, ERROR <text> on bad commands.\n"
      "A wait returns at once when its message arrived since the previous wait matched.\n"
      "Seats print as -1 when none. counts prints \"counts <n> <count>...\" when the reply arrives;\n"
      "friends prints \"friend <userId> <nickname> <online> <unread> <shownAvatar>\" lines;\n"
      "avatar prints \"avatar <accountId> <bytes> <file>\" once the whole picture is written.\n",
      stdout);
}

}  // namespace

// With no arguments the script is read from standard input. Any argument prints usage instead.
int main(int argc, char** argv) {
  if (PrintVersionIfAsked(argc, argv, "zanvo-cli")) return 0;
  if (argc > 1) {
    Usage();
    // -h and --help exit with 0. Any other argument exits with 2.
    return std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0 ? 0 : 2;
  }
  HeadlessClient client;
  return client.run();
}
