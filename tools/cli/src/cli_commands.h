#pragma once
// Command lines of zanvo-cli and the text of its output lines. Kept apart
// from the session so both can be tested without a server.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zanvo::cli {

enum class Kind {
  Login,       // login <user> <password>
  Guest,       // guest
  Create,      // create <user> <password> <nickname> <country> <head>
  Server,      // server <host> <port> <gameNumber>
  Room,        // room <room> <seats> <mode>
  Sit,         // sit <table> <seat>
  Stand,       // stand
  Ready,       // ready
  Watch,       // watch <table>
  LeaveTable,  // leavetable <mode>
  Chat,        // chat <text...>
  LeaveRoom,   // leaveroom
  Quit,        // quit
  Players,     // players
  Table,       // table <n>
  Self,        // self
  Latency,     // latency
  Sleep,       // sleep <ms>
  Wait,        // wait <UM_NAME> <timeout ms>
  Counts,         // counts <host> <port>
  Profile,        // profile <nickname> <avatar> <country>
  Friends,        // friends
  FriendAdd,      // friend-add <userId>
  FriendRequest,  // friend-request <userId>
  FriendDrop,     // friend-drop <userId>
  Pm,             // pm <userId> <text...>
  PmTake,         // pm-take <userId>
  Requests,       // requests
  Record,         // record <id> <size> [hex]
  Avatar,         // avatar <accountId> <file>
  Game,           // game <program>
  Fallback,       // fallback <ms>
  Bells,          // bells <0|1>
};

struct Command {
  Kind kind = Kind::Quit;
  std::vector<std::string> text;  // word arguments in order (chat: the whole text)
  std::vector<int> number;        // numeric arguments in order
  uint32_t message = 0;           // wait: the message number
  std::vector<uint8_t> bytes;     // record: the body from offset 32
};

struct Parsed {
  enum Status { Empty, Ok, Error } status = Empty;
  Command command;
  std::string error;  // for Error: what is wrong, with the usage
};

// Blank lines and lines starting with '#' are Empty. Numbers must be whole
// decimal words within the command's range; extra words are an error.
Parsed ParseCommand(std::string_view line);

// "MSG UM_LOGIN_OK 0 0"; parameters as signed 32-bit values, numbers that
// name no message are printed as numbers.
std::string MessageLine(uint32_t message, uint32_t wParam, uint32_t lParam);

// Rating with two decimals: value x 100 truncated toward zero.
std::string FormatRating(float rating);

// A text from the server as one output word: whitespace and control bytes
// become '_' (a name must not split or forge output lines); empty is "-".
std::string Word(std::string_view text);

// A text from the server as the rest of an output line: control bytes
// become '_', blanks stay.
std::string LineText(std::string_view text);

// The record a `record` command sends as the game process would: id and
// size in the header (the core fills the rest), the body from offset 32,
// zeros after it.
std::vector<uint8_t> GameRecord(uint32_t id, uint32_t size, const std::vector<uint8_t>& body);

// "RECORD <id> <size> <senderUserId>" for a record the core relays to the
// game; the size is the received length.
std::string RecordLine(const uint8_t* data, size_t length);

}  // namespace zanvo::cli
