// The key decoder fed any bytes at any times: the first byte chooses UTF-8 or not, then each
// pair is a byte and the time since the one before (0 to 51 ms, on both sides of the escape
// delay), with a key taken after some of them. Whatever came, a key is a code or kNone, a
// byte is refused only when the buffer is full, and once nothing more comes every byte held
// becomes a key or is let go, within as many takes as bytes held.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "keys/keys.hpp"

namespace {

constexpr std::uint64_t kTick = 200'000;  // nanoseconds a unit of the input's times

void Check(int key) {
  if (key != keys::kNone && key < 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  keys::Decoder decoder;
  decoder.Reset((data[0] & 1) != 0);
  std::uint64_t now = 1;
  int held = 0;
  for (std::size_t i = 1; i + 1 < size; i += 2) {
    now += data[i + 1] * kTick;
    bool room = decoder.Room() > 0;
    bool taken = decoder.Put(data[i], now);
    if (taken != room) std::abort();
    held += taken ? 1 : 0;
    if (data[i + 1] & 1) Check(decoder.Take(now));
  }
  for (int takes = 0; decoder.DecidedAt() != keys::kNever; ++takes) {
    if (takes > held) std::abort();
    if (decoder.DecidedAt() > now) now = decoder.DecidedAt();
    Check(decoder.Take(now));
  }
  return 0;
}
