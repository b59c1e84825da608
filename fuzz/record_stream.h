#pragma once
// Splits a fuzzer's input into a stream of records: each is a two-byte
// little-endian length followed by that many bytes (cut at the input's end).
// The first byte of a record frame may choose a sender where a target has
// several (see Next).
#include <cstddef>
#include <cstdint>

namespace zanvo::fuzz {

class RecordStream {
 public:
  RecordStream(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}

  // The next record; false at the end of the input.
  bool Next(const uint8_t*& record, size_t& length) {
    if (end_ - p_ < 2) return false;
    size_t n = static_cast<size_t>(p_[0]) | static_cast<size_t>(p_[1]) << 8;
    p_ += 2;
    size_t left = static_cast<size_t>(end_ - p_);
    if (n > left) n = left;
    record = p_;
    length = n;
    p_ += n;
    return true;
  }
  // One byte of steering (0 when the input is used up).
  uint8_t Byte() { return p_ < end_ ? *p_++ : 0; }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

}  // namespace zanvo::fuzz
