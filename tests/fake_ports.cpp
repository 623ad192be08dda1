// The recording port space: every access goes to the transcript, reads return what the test
// set.
#include <cstdio>

#include "platform/ports.hpp"
#include "tests/fakes.hpp"

namespace fake {

namespace {

std::uint8_t portValues[0x10000];
bool claimGranted = true;
bool (*claimBy)(std::uint16_t, int) = nullptr;

}  // namespace

void ResetPorts() {
  for (auto& value : portValues) value = 0xFF;
  claimGranted = true;
  claimBy = nullptr;
}

void SetPort(std::uint16_t port, std::uint8_t value) {
  portValues[port] = value;
}

void SetClaimGranted(bool granted) {
  claimGranted = granted;
}

void SetClaim(bool (*claim)(std::uint16_t, int)) {
  claimBy = claim;
}

}  // namespace fake

namespace ports {

std::uint8_t inportb(std::uint16_t port) {
  fake::transcript.push_back(fake::In(port, fake::portValues[port]));
  return fake::portValues[port];
}

void outportb(std::uint16_t port, std::uint8_t value) {
  fake::transcript.push_back(fake::Out(port, value));
}

bool Claim(std::uint16_t first, int count) {
  char line[32];
  std::snprintf(line, sizeof line, "claim %03X %u", first, static_cast<unsigned>(count));
  fake::transcript.push_back(line);
  return fake::claimBy ? fake::claimBy(first, count) : fake::claimGranted;
}

bool Probe(std::uint16_t, int) {
  return true;
}

}  // namespace ports
