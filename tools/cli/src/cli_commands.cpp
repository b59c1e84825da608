/*
 * Turns a script line into a Command. The first word is looked up in a fixed table of specs, and
 * the remaining words are consumed in the order the spec's argument types demand, each checked
 * against its range. Text and record helpers turn core data into output lines whose words cannot
 * be split or forged by server text. GameRecord builds the 32-byte-header record that `record`
 * posts.
 */
#include "cli_commands.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "zanvo/core/messages.h"
#include "zanvo/social/chat_facade.h"

namespace zanvo::cli {

namespace {

// One argument: 's' a word, 'i' a number in [min, max], 'm' a message name,
// 'r' the rest of the line, 'h' an optional word of hex digit pairs.
struct Arg {
  char type;
  int min = 0;
  // min and max default to the whole int range, so a plain {'i'} accepts any int.
  int max = INT_MAX;
};

struct Spec {
  const char* name;
  Kind kind;
  std::vector<Arg> args;
  const char* usage;
};

// One day in milliseconds (86,400,000), the longest sleep or wait timeout accepted.
constexpr int kMaxWaitMs = 24 * 60 * 60 * 1000;
constexpr int kMaxGameRecord = 65532;  // what the hall-game mailbox holds

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

const std::vector<Spec>& Specs() {
  // Built once on first use. The names are all distinct, so at most one spec matches a command
  // word.
  static const std::vector<Spec> specs = {
      {"login", Kind::Login, {{'s'}, {'s'}}, "login <user> <password>"},
      {"guest", Kind::Guest, {}, "guest"},
      {"create", Kind::Create, {{'s'}, {'s'}, {'s'}, {'i', 0, 187}, {'i', 0, INT_MAX}},
       "create <user> <password> <nickname> <country 0..187> <head>"},
      {"server", Kind::Server, {{'s'}, {'i', 1, 65535}, {'i', 0, INT_MAX}}, "server <host> <port> <gameNumber>"},
      {"room", Kind::Room, {{'i', 0, INT_MAX}, {'i', 1, 6}, {'i', INT_MIN, INT_MAX}},
       "room <room> <seats 1..6> <mode>"},
      {"sit", Kind::Sit, {{'i', 0, 79}, {'i', 0, 5}}, "sit <table 0..79> <seat 0..5>"},
      {"stand", Kind::Stand, {}, "stand"},
      {"ready", Kind::Ready, {}, "ready"},
      {"watch", Kind::Watch, {{'i', 0, 79}}, "watch <table 0..79>"},
      {"leavetable", Kind::LeaveTable, {{'i', 0, 1}}, "leavetable <mode 0|1>"},
      {"chat", Kind::Chat, {{'r'}}, "chat <text>"},
      {"leaveroom", Kind::LeaveRoom, {}, "leaveroom"},
      {"quit", Kind::Quit, {}, "quit"},
      {"players", Kind::Players, {}, "players"},
      {"table", Kind::Table, {{'i', 1, 80}}, "table <n 1..80>"},
      {"self", Kind::Self, {}, "self"},
      {"latency", Kind::Latency, {}, "latency"},
      {"sleep", Kind::Sleep, {{'i', 0, kMaxWaitMs}}, "sleep <ms>"},
      {"wait", Kind::Wait, {{'m'}, {'i', 0, kMaxWaitMs}}, "wait <UM_NAME> <timeout ms>"},
      {"counts", Kind::Counts, {{'s'}, {'i', 1, 65535}}, "counts <host> <port>"},
      {"profile", Kind::Profile, {{'s'}, {'i', 0, INT_MAX}, {'i', 0, 187}},
       "profile <nickname> <avatar> <country 0..187>"},
      {"friends", Kind::Friends, {}, "friends"},
      {"friend-add", Kind::FriendAdd, {{'i', 1, INT_MAX}}, "friend-add <userId>"},
      {"friend-request", Kind::FriendRequest, {{'i', 1, INT_MAX}}, "friend-request <userId>"},
      {"friend-drop", Kind::FriendDrop, {{'i', 1, INT_MAX}}, "friend-drop <userId>"},
      {"pm", Kind::Pm, {{'i', 1, INT_MAX}, {'r'}}, "pm <userId> <text>"},
      {"pm-take", Kind::PmTake, {{'i', 1, INT_MAX}}, "pm-take <userId>"},
      {"requests", Kind::Requests, {}, "requests"},
      {"record", Kind::Record, {{'i', 0, INT_MAX}, {'i', 32, kMaxGameRecord}, {'h'}},
       "record <id> <size 32..65532> [hex bytes from offset 32]"},
      {"avatar", Kind::Avatar, {{'i', 1, INT_MAX}, {'r'}}, "avatar <accountId> <file>"},
      {"game", Kind::Game, {{'r'}}, "game <program>"},
      {"fallback", Kind::Fallback, {{'i', 1, 1000}}, "fallback <ms 1..1000>"},
      {"bells", Kind::Bells, {{'i', 0, 1}}, "bells <0|1>"},
  };
  return specs;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Splits off the next word; `rest` moves past it and the blanks after it.
std::string_view NextWord(std::string_view& rest) {
  // If rest is empty the word is empty and rest stays empty.
  size_t i = 0;
  while (i < rest.size() && !IsSpace(rest[i])) ++i;
  std::string_view word = rest.substr(0, i);
  while (i < rest.size() && IsSpace(rest[i])) ++i;
  rest.remove_prefix(i);
  return word;
}

Parsed Fail(const std::string& what, const Spec* spec) {
  Parsed p;
  p.status = Parsed::Error;
  p.error = what;
  if (spec) p.error += std::string(" (usage: ") + spec->usage + ")";
  return p;
}

}  // namespace

Parsed ParseCommand(std::string_view line) {
  while (!line.empty() && IsSpace(line.front())) line.remove_prefix(1);
  while (!line.empty() && IsSpace(line.back())) line.remove_suffix(1);
  // A '#' counts as a comment only as the first non-blank character. These lines return a default
  // Parsed, whose status is Empty.
  if (line.empty() || line.front() == '#') return {};

  std::string_view rest = line;
  std::string_view name = NextWord(rest);
  const Spec* spec = nullptr;
  for (const Spec& s : Specs())
    if (name == s.name) spec = &s;
  if (!spec) return Fail("unknown command: " + std::string(name), nullptr);

  Parsed p;
  p.status = Parsed::Ok;
  p.command.kind = spec->kind;
  for (const Arg& arg : spec->args) {
    // The hex word may be absent: an empty word yields no bytes. For example "0aFF" gives the
    // bytes 0x0A and 0xFF.
    if (arg.type == 'h') {
      std::string_view word = NextWord(rest);
      if (word.size() % 2 != 0) return Fail("hex bytes come in pairs of digits", spec);
      for (size_t i = 0; i < word.size(); i += 2) {
        int hi = HexDigit(word[i]), lo = HexDigit(word[i + 1]);
        if (hi < 0 || lo < 0) return Fail("not hex: " + std::string(word), spec);
        p.command.bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
      }
      continue;
    }
    // The rest of the line is taken whole, inner blanks included (trailing ones were trimmed
    // above). The loop then ends, so each 'r' is the last argument of its spec.
    if (arg.type == 'r') {
      if (rest.empty()) return Fail("missing text", spec);
      p.command.text.emplace_back(rest);
      rest = {};
      break;
    }
    if (rest.empty()) return Fail("missing argument", spec);
    std::string_view word = NextWord(rest);
    if (arg.type == 's') {
      p.command.text.emplace_back(word);
    } else if (arg.type == 'm') {
      std::string name(word);
      uint32_t message = MessageByName(name.c_str());
      // 0 is treated as "no such name" in both message tables.
      if (message == 0) message = SocialMessageByName(name.c_str());
      if (message == 0) return Fail("unknown message name: " + std::string(word), spec);
      p.command.message = message;
    } else {
      long long value = 0;
      // Parsing into long long lets the range check reject values beyond int rather than letting
      // them wrap. from_chars rejects a leading '+' but accepts '-'.
      auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
      if (ec != std::errc() || end != word.data() + word.size())
        return Fail("not a number: " + std::string(word), spec);
      // For example "sit 80 0" fails here, because the table is limited to 0..79.
      if (value < arg.min || value > arg.max) return Fail("out of range: " + std::string(word), spec);
      p.command.number.push_back(static_cast<int>(value));
    }
  }
  if (!rest.empty()) return Fail("too many arguments", spec);
  // number[1] is the record size, already held to 32..65532, so the subtraction cannot underflow.
  // A size of 40 leaves room for 8 body bytes, so 9 hex pairs fail.
  if (spec->kind == Kind::Record && p.command.bytes.size() > static_cast<size_t>(p.command.number[1]) - 32)
    return Fail("more bytes than the record holds after its header", spec);
  return p;
}

std::vector<uint8_t> GameRecord(uint32_t id, uint32_t size, const std::vector<uint8_t>& body) {
  // The record has at least 32 bytes. The id is at offset 0 and the size at offset 4, both in host
  // byte order, and bytes 8..31 stay zero. A body longer than the room after the header is cut
  // short.
  std::vector<uint8_t> rec(size < 32 ? 32 : size, 0);
  std::memcpy(rec.data(), &id, 4);
  std::memcpy(rec.data() + 4, &size, 4);
  if (!body.empty()) std::memcpy(rec.data() + 32, body.data(), std::min(body.size(), rec.size() - 32));
  return rec;
}

std::string RecordLine(const uint8_t* data, size_t length) {
  uint32_t id = 0;
  int32_t sender = 0;
  // A record shorter than 12 bytes prints id and sender as 0. The sender is read from offset 8.
  if (length >= 12) {
    std::memcpy(&id, data, 4);
    std::memcpy(&sender, data + 8, 4);
  }
  return "RECORD " + std::to_string(id) + " " + std::to_string(length) + " " + std::to_string(sender);
}

std::string MessageLine(uint32_t message, uint32_t wParam, uint32_t lParam) {
  const char* name = MessageName(message);
  if (!name) name = SocialMessageName(message);
  std::string line = "MSG ";
  line += name ? std::string(name) : std::to_string(message);
  line += ' ';
  // The parameters print as signed, so 0xFFFFFFFF prints as -1.
  line += std::to_string(static_cast<int32_t>(wParam));
  line += ' ';
  line += std::to_string(static_cast<int32_t>(lParam));
  return line;
}

std::string FormatRating(float rating) {
  // For example 3.14159 becomes 314, printed "3.14"; -0.5 becomes -50, printed "-0.50". The guard
  // keeps the long long conversion in range and prints "nan" for NaN or infinity.
  double scaled = std::trunc(static_cast<double>(rating) * 100.0);
  if (!std::isfinite(scaled) || std::fabs(scaled) > 1e15) return "nan";
  long long v = static_cast<long long>(scaled);
  char buffer[48];
  // The sign is printed separately because the integer part alone loses it: -50/100 is 0.
  std::snprintf(buffer, sizeof buffer, "%s%lld.%02lld", v < 0 ? "-" : "", std::llabs(v) / 100, std::llabs(v) % 100);
  return buffer;
}

std::string Word(std::string_view text) {
  if (text.empty()) return "-";
  std::string out(text);
  for (char& c : out) {
    unsigned char u = static_cast<unsigned char>(c);
    // The space (0x20) is replaced too, unlike in LineText. Bytes from 0x80 upward stay as they
    // are.
    if (u <= 0x20 || u == 0x7f) c = '_';
  }
  return out;
}

std::string LineText(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) c = '_';
  }
  return out;
}

}  // namespace zanvo::cli
