/*
 * Exercises the chat model CNetRoom_Chat against a FakeChatSite that records posted window
 * messages, queued avatar requests and room state. Each test feeds the model records built by the
 * support helpers, either as raw bytes through onFriendList or as structs copied out with As. It
 * then checks the friend order, the message and friend-request queues, and the notifications
 * counted on site.main or site.game. The fixture gives every test a fresh model bound to its own
 * site, and list() loads a friend list under session 5 with the helper's other fields left at
 * their defaults.
 */
#include <gtest/gtest.h>

#include "social_test_support.h"
#include "zanvo/core/messages.h"
#include "zanvo/social/chat_model.h"
#include "zanvo/ui/ui_messages.h"

using namespace zanvo;
using namespace zanvo::testing;

namespace {

// Copies the front of a record into a value-initialised T. A record shorter than T leaves the rest
// zero, and a longer one is cut at sizeof T, so the memcpy stays inside both buffers.
template <typename T>
T As(const Bytes& b) {
  T r{};
  std::memcpy(&r, b.data(), std::min(sizeof r, b.size()));
  return r;
}

// Returns the friends' user ids in the model's display order, so order checks compare whole
// sequences.
std::vector<int32_t> Order(CNetRoom_Chat& m) {
  std::vector<int32_t> ids;
  for (const auto& e : m.friends()) ids.push_back(e.info.userId);
  return ids;
}

class ChatModel : public ::testing::Test {
 protected:
  void list(const std::vector<NetFriendInfo>& friends) {
    Bytes b = FriendListRecord(5, friends);
    model.onFriendList(b.data(), b.size());
  }
  // The site is declared before the model, so it is constructed first and the model's reference to
  // it is valid from the start.
  FakeChatSite site;
  CNetRoom_Chat model{site};
};

TEST_F(ChatModel, FriendListTakesIdentityAndPutsOnlineFriendsFirstInArrivalOrder) {
  model.setUserId(100);
  // The trailing arguments fill the record's count field, nickname, avatar and country, which the
  // expectations below read back.
  Bytes b = FriendListRecord(42, {Friend(1, "a", false), Friend(2, "b", true), Friend(3, "c", false), Friend(4, "d", true)},
                             kHeldCount, "a-very-long-nickname", 0, 77);
  model.onFriendList(b.data(), b.size());
  EXPECT_EQ(model.sessionId(), 42);
  EXPECT_EQ(model.nickname(), "a-very-long-nic");  // 15 characters kept
  EXPECT_EQ(model.avatar(), 0);                     // an avatar of 0 is not taken
  EXPECT_EQ(model.country(), 77);
  // Online 2 and 4 keep their arrival order ahead of offline 1 and 3.
  EXPECT_EQ(Order(model), (std::vector<int32_t>{2, 4, 1, 3}));
  EXPECT_EQ(site.main.count(ui::UM_FRIENDS_CHANGED), 1u);

  // A second list replaces the first, and a non-zero avatar is taken.
  b = FriendListRecord(43, {Friend(9, "z", false)}, kHeldCount, "me", 12, 1);
  model.onFriendList(b.data(), b.size());
  EXPECT_EQ(Order(model), (std::vector<int32_t>{9}));
  EXPECT_EQ(model.avatar(), 12);
}

TEST_F(ChatModel, FriendCountIsBoundedByTheRecordLength) {
  struct Case {
    int32_t claimed;
    size_t sent;
    int expected;
  };
  // Each case lists the claimed count, the friends actually sent, and the expected count. The
  // model keeps the smaller of claim and record, and never goes below zero: 5 claimed with 2 sent
  // gives 2, a million with 1 gives 1, and -3 gives 0.
  const Case cases[] = {{0, 0, 0}, {2, 2, 2}, {5, 2, 2}, {1000000, 1, 1}, {-3, 2, 0}, {1, 3, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "claimed " << c.claimed << " sent " << c.sent);
    std::vector<NetFriendInfo> f;
    for (size_t i = 0; i < c.sent; ++i) f.push_back(Friend(static_cast<int32_t>(i + 1), "x", false));
    Bytes b = FriendListRecord(1, f, c.claimed);
    // One model takes every record in turn, so each case also shows a new list replacing the
    // previous count.
    model.onFriendList(b.data(), b.size());
    EXPECT_EQ(model.getFriendCount(), c.expected);
  }
}

TEST_F(ChatModel, FriendComingOnlineMovesBehindTheOnlineOnes) {
  site.inRoom = true;
  list({Friend(1, "a", true), Friend(2, "b", false), Friend(3, "c", true), Friend(4, "d", false)});
  // Clearing the recorded messages leaves only those caused from here on to be counted.
  site.main.clear();
  // The loaded order is 1,3,2,4. Friend 4 comes online and moves right behind the online 1 and 3,
  // giving 1,3,4,2.
  model.onFriendOnline(4);
  EXPECT_EQ(Order(model), (std::vector<int32_t>{1, 3, 4, 2}));
  EXPECT_EQ(site.main.count(ui::UM_FRIENDS_CHANGED), 1u);
  EXPECT_EQ(site.queuedAvatars, (std::vector<int32_t>{4}));

  // Already online: no notification, still an avatar request in a room.
  model.onFriendOnline(1);
  EXPECT_EQ(site.main.count(ui::UM_FRIENDS_CHANGED), 1u);
  EXPECT_EQ(Order(model), (std::vector<int32_t>{1, 3, 4, 2}));

  // Outside a room no avatar is queued; a stranger changes nothing.
  site.inRoom = false;
  model.onFriendOnline(2);
  model.onFriendOnline(99);
  // The 1 comes from the already-online call made inside the room. Friends 2 and 99, reported
  // outside a room, queue nothing.
  EXPECT_EQ(site.queuedAvatars, (std::vector<int32_t>{4, 1}));
  // Friend 2 already sits right behind the online friends, so coming online leaves the order as it
  // was.
  EXPECT_EQ(Order(model), (std::vector<int32_t>{1, 3, 4, 2}));
}

TEST_F(ChatModel, MessageQueueKeepsArrivalOrderAcrossTwoFriends) {
  list({Friend(1, "a", true), Friend(2, "b", true)});
  site.main.clear();
  model.onMessage(As<ChatMessage>(MessageRecord(1, "a1")));
  model.onMessage(As<ChatMessage>(MessageRecord(2, "b1")));
  model.onMessage(As<ChatMessage>(MessageRecord(1, "a2")));
  // The extra arguments pick messages by posted parameters: sender 1 had two messages and sender 2
  // had one.
  EXPECT_EQ(site.main.count(ui::UM_FRIEND_MESSAGE, 0, 1), 2u);
  EXPECT_EQ(site.main.count(ui::UM_FRIEND_MESSAGE, 0, 2), 1u);
  // Unread stays 1 for friend 1 despite two waiting messages, so it marks waiting mail rather than
  // counting lines.
  EXPECT_EQ(model.getFriend(1).unread, 1);
  EXPECT_EQ(model.getFriend(2).unread, 1);

  auto a = model.takeFriendMessages(1);
  ASSERT_EQ(a.size(), 2u);
  EXPECT_STREQ(a[0].text, "a1");
  EXPECT_STREQ(a[1].text, "a2");
  EXPECT_EQ(model.getFriend(1).unread, 0);
  EXPECT_EQ(model.getFriend(2).unread, 1);
  // The read notification goes out only when the last waiting message of any sender is taken.
  EXPECT_EQ(site.main.count(ui::UM_FRIEND_MESSAGES_READ), 0u);  // b1 still waits

  auto b = model.takeFriendMessages(2);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_STREQ(b[0].text, "b1");
  EXPECT_EQ(site.main.count(ui::UM_FRIEND_MESSAGES_READ), 1u);
  EXPECT_EQ(model.queuedMessageCount(), 0u);
}

// A flooding chat server (or sender) cannot make the hall hold without end:
// one sender's lines are capped and keep the newest, the others' stay.
TEST_F(ChatModel, MessageQueueIsBoundedPerSenderAndInAll) {
  list({Friend(1, "a", true), Friend(2, "b", true)});
  model.onMessage(As<ChatMessage>(MessageRecord(2, "b-first")));
  // With N as kMessagesPerSender, lines a0 to a(N+19) arrive. The oldest 20 are dropped, so a20 is
  // first and a(N+19) is last.
  for (size_t i = 0; i < kMessagesPerSender + 20; ++i)
    model.onMessage(As<ChatMessage>(MessageRecord(1, ("a" + std::to_string(i)).c_str())));
  auto a = model.takeFriendMessages(1);
  ASSERT_EQ(a.size(), kMessagesPerSender);
  EXPECT_STREQ(a.front().text, "a20");
  EXPECT_EQ(std::string(a.back().text), "a" + std::to_string(kMessagesPerSender + 19));
  auto b = model.takeFriendMessages(2);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_STREQ(b[0].text, "b-first");

  // Fresh sender ids fill the queue up to its total cap.
  for (int32_t sender = 1000; model.queuedMessageCount() < kMessageQueueMax; ++sender)
    model.onMessage(As<ChatMessage>(MessageRecord(sender, "x")));
  model.onMessage(As<ChatMessage>(MessageRecord(2, "b-last")));
  // The total stays at the cap, yet b-last is still held below, so a new line at the cap pushes
  // out another one rather than being refused.
  EXPECT_EQ(model.queuedMessageCount(), kMessageQueueMax);
  EXPECT_EQ(model.takeFriendMessages(2).size(), 1u);
}

TEST_F(ChatModel, FriendRequestQueueIsBounded) {
  model.setUserId(100);
  for (int32_t id = 1; id <= static_cast<int32_t>(kRequestQueueMax) + 10; ++id)
    model.onFriendRequest(As<ChatFriendRequest>(RequestRecord(1000 + id, "x")));
  // Unlike messages, excess requests are refused: the queue keeps the first arrivals, so the
  // oldest, 1001, comes out first.
  EXPECT_EQ(model.queuedRequestCount(), kRequestQueueMax);
  EXPECT_EQ(model.popFriendRequest().userId, 1001);
}

TEST_F(ChatModel, UnterminatedMessageTextIsCutAtItsField) {
  ChatMessage m = As<ChatMessage>(MessageRecord(1, ""));
  // Fills the whole text field with no terminator.
  std::memset(m.text, 'x', sizeof m.text);
  model.onMessage(m);
  auto got = model.takeFriendMessages(1);
  ASSERT_EQ(got.size(), 1u);
  // The stored copy is cut to 255 characters and terminated.
  EXPECT_EQ(std::strlen(got[0].text), 255u);
}

TEST_F(ChatModel, FriendRequestsAreQueuedOnceAndFiltered) {
  model.setUserId(100);
  list({Friend(1, "a", true)});
  site.hasGameWindow = true;
  site.main.clear();

  model.onFriendRequest(As<ChatFriendRequest>(RequestRecord(7, "seven")));
  model.onFriendRequest(As<ChatFriendRequest>(RequestRecord(7, "seven")));    // duplicate in the queue
  model.onFriendRequest(As<ChatFriendRequest>(RequestRecord(100, "myself")));  // oneself
  model.onFriendRequest(As<ChatFriendRequest>(RequestRecord(1, "a")));         // already a friend
  model.onFriendRequest(As<ChatFriendRequest>(RequestRecord(8, "eight")));
  EXPECT_EQ(model.queuedRequestCount(), 2u);
  EXPECT_EQ(site.main.count(ui::UM_FRIEND_REQUEST), 2u);
  // Each accepted request also signals the game window, because the site reports one.
  EXPECT_EQ(site.game.count(UM_GAME_ATTENTION), 2u);

  // Popping returns the oldest request and makes it the one on screen.
  NetFriendInfo shown = model.popFriendRequest();
  EXPECT_EQ(shown.userId, 7);
  EXPECT_STREQ(shown.name, "seven");
  // The request on screen counts as a duplicate as well.
  model.onFriendRequest(As<ChatFriendRequest>(RequestRecord(7, "seven")));
  // Only 8 remains queued, and the new 7 is refused.
  EXPECT_EQ(model.queuedRequestCount(), 1u);
  EXPECT_TRUE(model.hasPendingFriendRequest());

  // Refusing drops what arrives and what waits.
  model.setRefuseRequests(true);
  model.onFriendRequest(As<ChatFriendRequest>(RequestRecord(9, "nine")));
  EXPECT_EQ(model.queuedRequestCount(), 1u);
  // While requests are refused, popping hands out an all-zero entry.
  EXPECT_EQ(model.popFriendRequest().userId, 0);
  EXPECT_FALSE(model.hasPendingFriendRequest());
}

TEST_F(ChatModel, PopWithoutRequestsIsAllZeroAndClearForgetsEverything) {
  // An empty queue pops an all-zero entry.
  EXPECT_EQ(model.popFriendRequest().userId, 0);
  model.onFriendRequest(As<ChatFriendRequest>(RequestRecord(7, "seven")));
  model.onFriendRequest(As<ChatFriendRequest>(RequestRecord(8, "eight")));
  EXPECT_EQ(model.popFriendRequest().userId, 7);
  // Clearing drops both the queue and the request on screen, which is why 7 is accepted again
  // afterwards.
  model.clearFriendRequests();
  EXPECT_FALSE(model.hasPendingFriendRequest());
  model.onFriendRequest(As<ChatFriendRequest>(RequestRecord(7, "seven")));  // no longer shown
  EXPECT_EQ(model.queuedRequestCount(), 1u);
}

TEST_F(ChatModel, MarkAllOfflineEmptiesTheQueueAndTellsTheWindow) {
  list({Friend(1, "a", true), Friend(2, "b", false)});
  model.onMessage(As<ChatMessage>(MessageRecord(1, "hi")));
  site.main.clear();
  // Every friend goes offline with unread zeroed, and the message queue empties. Both the
  // list-changed and the messages-read notifications are posted.
  model.markAllOffline();
  EXPECT_EQ(model.getFriend(1).info.online, 0);
  EXPECT_EQ(model.getFriend(1).unread, 0);
  EXPECT_EQ(model.queuedMessageCount(), 0u);
  EXPECT_EQ(site.main.count(ui::UM_FRIENDS_CHANGED), 1u);
  EXPECT_EQ(site.main.count(ui::UM_FRIEND_MESSAGES_READ), 1u);

  // Nobody online any more: only 1041.
  model.markAllOffline();
  // With nobody left online, the list-changed notification is not posted again, but the read
  // notification is.
  EXPECT_EQ(site.main.count(ui::UM_FRIENDS_CHANGED), 1u);
  EXPECT_EQ(site.main.count(ui::UM_FRIEND_MESSAGES_READ), 2u);
}

TEST_F(ChatModel, DropFriendDiscardsMessagesThenMarksOfflineOrRemoves) {
  list({Friend(1, "a", true), Friend(2, "b", true), Friend(3, "c", false)});
  model.onMessage(As<ChatMessage>(MessageRecord(1, "one")));
  model.onMessage(As<ChatMessage>(MessageRecord(2, "two")));
  site.main.clear();

  // With a second argument of 1, the friend stays in the list: it goes offline, its unread clears,
  // and it moves behind the online ones, so 1,2,3 becomes 2,1,3. Its message is dropped, but
  // friend 2's still waits, so nothing is read yet.
  model.dropFriend(1, 1);
  EXPECT_EQ(Order(model), (std::vector<int32_t>{2, 1, 3}));
  EXPECT_EQ(model.getFriend(1).info.online, 0);
  EXPECT_EQ(model.getFriend(1).unread, 0);
  EXPECT_EQ(model.queuedMessageCount(), 1u);
  EXPECT_EQ(site.main.count(ui::UM_FRIEND_MESSAGES_READ), 0u);

  // With 2, the friend is removed. Its message was the last one queued, so the queue empties and
  // the read notification is posted once.
  model.dropFriend(2, 2);
  EXPECT_EQ(Order(model), (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(model.queuedMessageCount(), 0u);
  EXPECT_EQ(site.main.count(ui::UM_FRIEND_MESSAGES_READ), 1u);
}

TEST_F(ChatModel, FriendSetAddsOnceOrReportsRemoval) {
  site.inRoom = true;
  list({Friend(1, "a", true)});
  site.main.clear();
  model.onFriendSet(As<ChatFriendSet>(FriendSetRecord(5, "five", false, 1)));
  model.onFriendSet(As<ChatFriendSet>(FriendSetRecord(6, "six", true, 1)));
  model.onFriendSet(As<ChatFriendSet>(FriendSetRecord(6, "six", true, 1)));  // repeated: refreshed, not doubled
  // A flag of 1 adds the friend. Online 6 goes behind online 1, offline 5 goes last, and the
  // repeated 6 is not added twice.
  EXPECT_EQ(Order(model), (std::vector<int32_t>{1, 6, 5}));
  NetFriendInfo2 six = model.getFriend(6);
  EXPECT_STREQ(six.info.name, "six");
  EXPECT_EQ(six.info.avatar, 2);
  EXPECT_EQ(six.shownAvatar, 2);
  EXPECT_EQ(six.info.country, 7);
  // Inside a room every add queues an avatar request, including the repeat, and each one posts a
  // list change.
  EXPECT_EQ(site.queuedAvatars, (std::vector<int32_t>{5, 6, 6}));
  EXPECT_EQ(site.main.count(ui::UM_FRIENDS_CHANGED), 3u);

  for (uint8_t flag : {0, 2}) model.onFriendSet(As<ChatFriendSet>(FriendSetRecord(5, "five", false, flag)));
  // Flags 0 and 2 both post UM_PLAYER_LEFT with 2 and the friend's id instead of editing the list.
  EXPECT_EQ(site.main.count(UM_PLAYER_LEFT, 2, 5), 2u);
  EXPECT_TRUE(model.isFriend(5));  // the main window drops it
}

TEST_F(ChatModel, BlinkCountersAdvanceOnlyWhileUnread) {
  list({Friend(1, "a", true), Friend(2, "b", true)});
  model.onMessage(As<ChatMessage>(MessageRecord(1, "x")));
  const int32_t ticks[] = {1, 2, 3, 0, 1, 2, 3};
  const int32_t frames[] = {0, 0, 1, 1, 1, 1, 2};
  // The tick cycles through 0 to 3. The frame steps up each time the tick reaches 3, so seven
  // advances give frames 0,0,1,1,1,1,2.
  for (size_t i = 0; i < std::size(ticks); ++i) {
    model.advanceBlink();
    EXPECT_EQ(model.getFriend(1).blinkTick, ticks[i]) << i;
    EXPECT_EQ(model.getFriend(1).blinkFrame, frames[i]) << i;
  }
  // Friend 2 has nothing unread, so its counters never move.
  EXPECT_EQ(model.getFriend(2).blinkTick, 0);
  // A new message restarts the animation.
  model.onMessage(As<ChatMessage>(MessageRecord(1, "y")));
  EXPECT_EQ(model.getFriend(1).blinkTick, 0);
  EXPECT_EQ(model.getFriend(1).blinkFrame, 0);
}

TEST_F(ChatModel, AvatarImagesAreSetForgottenAndRequested) {
  model.setStandardAvatarCount(10);
  // The fourth argument is the friend's avatar. All of them are below the standard count of 10, so
  // each is a built-in picture until an image is set.
  list({Friend(1, "a", true, 3), Friend(2, "b", true, 4), Friend(3, "c", false, 5), Friend(4, "d", true, 6)});
  model.setFriendAvatarImage(1, 20);
  model.setFriendAvatarImage(2, 21);
  model.setFriendAvatarImage(4, 22);
  EXPECT_EQ(site.avatarDone, 3);

  model.requestFriendAvatars();  // online and still on a built-in picture: none
  EXPECT_TRUE(site.queuedAvatars.empty());

  // Forgetting image 21 returns friend 2 to its own avatar 4 and moves every higher image down by
  // one, so 22 becomes 21. The lower 20 is untouched.
  model.forgetAvatarImage(21);
  EXPECT_EQ(model.getFriend(1).shownAvatar, 20);
  EXPECT_EQ(model.getFriend(2).shownAvatar, 4);  // back to its avatar
  EXPECT_EQ(model.getFriend(4).shownAvatar, 21);  // shifted down
  model.forgetAvatarImage(0);                     // ignored
  EXPECT_EQ(model.getFriend(1).shownAvatar, 20);

  model.requestFriendAvatars();
  // Only friend 2 is both online and back on a built-in picture. Friend 3 is offline, so it is not
  // requested.
  EXPECT_EQ(site.queuedAvatars, (std::vector<int32_t>{2}));
}

TEST_F(ChatModel, CanAddFriendNeedsAStrangerWithAnAccount) {
  model.setUserId(100);
  list({Friend(1, "a", true)});
  // Each pair maps a room player to a user id. Player 10 is friend 1, 11 has no account, and 12 is
  // oneself.
  site.roomPlayers = {{10, 1}, {11, 0}, {12, 100}, {13, 55}};
  struct Case {
    int32_t player;
    bool expected;
  };
  for (Case c : {Case{10, false}, Case{11, false}, Case{12, false}, Case{13, true}, Case{14, false}})
    EXPECT_EQ(model.canAddFriend(c.player), c.expected) << c.player;
  model.setUserId(0);
  // Without an own user id, no one can be added.
  EXPECT_FALSE(model.canAddFriend(13));
}

TEST_F(ChatModel, LookupsOutOfRangeAreAllZero) {
  list({Friend(1, "a", true)});
  // With one friend loaded, index 1 is already out of range, just like -1 and 1000.
  for (int i : {-1, 1, 1000}) EXPECT_EQ(model.getFriendAt(i).info.userId, 0) << i;
  EXPECT_EQ(model.getFriendAt(0).info.userId, 1);
  EXPECT_EQ(model.getFriend(2).info.userId, 0);
}

}  // namespace
