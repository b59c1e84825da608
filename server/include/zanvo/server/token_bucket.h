#pragma once
// A token bucket: what a sender may still spend (records, bytes, actions),
// refilled at a steady rate up to a burst. Every limit of the server that is
// "so many per second" is one of these.
#include <algorithm>
#include <chrono>

namespace zanvo::server {

class TokenBucket {
 public:
  using Clock = std::chrono::steady_clock;

  TokenBucket() = default;
  TokenBucket(double perSecond, double burst, Clock::time_point now = Clock::now())
      : rate_(perSecond), burst_(burst), tokens_(burst), refilled_(now) {}

  // True when `cost` fits now; it is then spent.
  bool Take(double cost, Clock::time_point now = Clock::now()) {
    if (!Has(cost, now)) return false;
    tokens_ -= cost;
    return true;
  }
  // True when `cost` fits now; nothing is spent.
  bool Has(double cost, Clock::time_point now = Clock::now()) {
    Refill(now);
    return tokens_ >= cost;
  }
  // Tokens beyond the burst for what the sender is owed (records sent again
  // after a resume); they are spent before the refill tops up.
  void Grant(double extra) { tokens_ += extra; }
  double burst() const { return burst_; }

 private:
  void Refill(Clock::time_point now) {
    if (now <= refilled_) return;
    const double elapsed = std::chrono::duration<double>(now - refilled_).count();
    refilled_ = now;
    if (tokens_ < burst_) tokens_ = std::min(burst_, tokens_ + elapsed * rate_);
  }

  double rate_ = 0;
  double burst_ = 0;
  double tokens_ = 0;
  Clock::time_point refilled_{};
};

}  // namespace zanvo::server
