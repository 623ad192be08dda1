// The card layer's seams, which the recording's reader links but never calls: a call would
// be a fault of the reader's, and ends the fuzzer there.
#include <cstdlib>

#include "platform/ports.hpp"
#include "platform/timing.hpp"

namespace ports {

std::uint8_t inportb(std::uint16_t) {
  std::abort();
}
void outportb(std::uint16_t, std::uint8_t) {
  std::abort();
}
bool Grant(std::uint16_t, int) {
  std::abort();
}
bool Granted() {
  std::abort();
}
bool Narrow(std::uint16_t, int) {
  std::abort();
}

}  // namespace ports

namespace timing {

void delay(unsigned) {
  std::abort();
}
void delayUnshown(unsigned) {
  std::abort();
}
void Sleep(unsigned) {
  std::abort();
}
void AwaitOutput(int) {
  std::abort();
}
std::uint64_t NowMicros() {
  std::abort();
}

}  // namespace timing
