// SHA-256, for the digests of the recording and the windows file a test record names: fed
// in pieces, given out as 64 lower-case hexadecimal digits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace store {

class Digest {
 public:
  Digest();
  void Add(const void* data, std::size_t length);
  std::string Hex();  // once, after the last Add

 private:
  void Block(const std::uint8_t* block);
  std::uint32_t state_[8];
  std::uint8_t buffer_[64];
  std::size_t used_ = 0;
  std::uint64_t length_ = 0;
};

}  // namespace store
