/*
 * Validates the outcomes reported for a finished game and turns them into rating changes by
 * scoring every pair of players against each other, Elo-style.
 */
#include "zanvo/server/rating.h"

#include <cmath>

#include "zanvo/core/records.h"

namespace zanvo::server {

namespace {

// Win 1, draw 1/2, loss 0, for the purpose of a score.
double Rank(uint8_t outcome) { return outcome == OUTCOME_WIN ? 1.0 : outcome == OUTCOME_LOSS ? 0.0 : 0.5; }

}  // namespace

bool OutcomesConsistent(const std::vector<uint8_t>& outcomes) {
  if (outcomes.empty()) return false;
  for (uint8_t o : outcomes)
    if (o != OUTCOME_WIN && o != OUTCOME_LOSS && o != OUTCOME_DRAW) return false;
  // Two players must share exactly one point, as a win and a loss or as two draws; two wins are
  // refused.
  if (outcomes.size() == 2) return Rank(outcomes[0]) + Rank(outcomes[1]) == 1.0;
  return true;
}

std::vector<float> RatingChanges(const std::vector<float>& ratings, const std::vector<uint8_t>& outcomes) {
  const size_t n = ratings.size();
  std::vector<float> out(n, 0.0f);
  if (n < 2 || outcomes.size() != n) return out;
  std::vector<double> change(n, 0.0);
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j) {
      // A NaN or infinite rating counts as 1500 in every pair it is part of.
      double ri = std::isfinite(ratings[i]) ? ratings[i] : 1500.0;
      double rj = std::isfinite(ratings[j]) ? ratings[j] : 1500.0;
      // For example, 1600 against 1400 gives 1/(1+10^-0.5), about 0.76.
      double expected = 1.0 / (1.0 + std::pow(10.0, (rj - ri) / 400.0));
      double score = Rank(outcomes[i]) > Rank(outcomes[j]) ? 1.0 : Rank(outcomes[i]) < Rank(outcomes[j]) ? 0.0 : 0.5;
      // Dividing by n-1 keeps a game on one K scale; adding d to i and subtracting it from j makes
      // a game's changes sum to zero.
      double d = kRatingK * (score - expected) / static_cast<double>(n - 1);
      change[i] += d;
      change[j] -= d;
    }
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<float>(change[i]);
  // Rounded apart, the float pair could miss zero by an ulp.
  if (n == 2) out[1] = -out[0];
  return out;
}

}  // namespace zanvo::server
