// Splits a fuzzer's input into records, so one input can drive a sequence of events: each
// record is a tag byte, a 16-bit big-endian length and that many bytes (fewer at the end).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kestrel::fuzz {

struct Record {
  uint8_t tag = 0;
  std::span<const uint8_t> bytes;

  std::string text() const { return std::string(bytes.begin(), bytes.end()); }
  // The first two bytes as a number (0 when shorter).
  unsigned number() const { return bytes.size() < 2 ? 0 : unsigned(bytes[0]) << 8 | bytes[1]; }
};

inline std::vector<Record> records(const uint8_t* data, size_t size) {
  std::vector<Record> out;
  size_t at = 0;
  while (at < size) {
    const uint8_t tag = data[at++];
    size_t length = 0;
    if (at + 2 <= size) {
      length = size_t(data[at]) << 8 | data[at + 1];
      at += 2;
    } else {
      at = size;
    }
    length = std::min(length, size - at);
    out.push_back({tag, std::span(data + at, length)});
    at += length;
  }
  return out;
}

// The input cut in two at its first zero byte (the second part empty when there is none).
inline std::pair<std::string, std::string> halves(const uint8_t* data, size_t size) {
  const std::string all(reinterpret_cast<const char*>(data), size);
  const auto zero = all.find('\0');
  if (zero == std::string::npos) return {all, {}};
  return {all.substr(0, zero), all.substr(zero + 1)};
}

// The input cut at every zero byte, so "a\0b\0c" is {"a", "b", "c"}.
inline std::vector<std::string> zero_separated(const uint8_t* data, size_t size) {
  std::vector<std::string> out(1);
  for (size_t at = 0; at < size; ++at) {
    if (data[at] == 0) {
      out.emplace_back();
    } else {
      out.back().push_back(char(data[at]));
    }
  }
  return out;
}

}  // namespace kestrel::fuzz
