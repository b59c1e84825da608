#pragma once
// Rating changes the server computes from a game's outcomes (Elo).
#include <cstdint>
#include <vector>

namespace zanvo::server {

// A result entry's outcome byte (ROOM_GAME_RESULT offset 168).
enum : uint8_t { OUTCOME_DRAW = 0, OUTCOME_WIN = 1, OUTCOME_LOSS = 255 };

// Largest change one game can make to a rating.
constexpr float kRatingK = 32.0f;

// One change per player, from the ratings at the game's start and the
// outcomes (OUTCOME_*). Every pair of players scores against each other and
// a player's change is the mean over his opponents, so each change lies
// within +-kRatingK and the changes of a game sum to zero.
std::vector<float> RatingChanges(const std::vector<float>& ratings, const std::vector<uint8_t>& outcomes);

// True when the outcomes can end one game: each known, and for two players
// one win against one loss or a draw for both.
bool OutcomesConsistent(const std::vector<uint8_t>& outcomes);

}  // namespace zanvo::server
