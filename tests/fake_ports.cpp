// The recording port space: every access goes to the transcript, reads return what the test
// set.
#include <cstdio>

#include "platform/ports.hpp"
#include "tests/fakes.hpp"

namespace fake {

namespace {

std::uint8_t portValues[0x10000];
bool narrowGranted = true;
bool (*narrowBy)(std::uint16_t, int) = nullptr;
std::uint8_t (*readBy)(std::uint16_t) = nullptr;
void (*writeBy)(std::uint16_t, std::uint8_t) = nullptr;

}  // namespace

void ResetPorts() {
  for (auto& value : portValues) value = 0xFF;
  narrowGranted = true;
  narrowBy = nullptr;
  readBy = nullptr;
  writeBy = nullptr;
}

void SetPort(std::uint16_t port, std::uint8_t value) {
  portValues[port] = value;
}

void SetNarrowGranted(bool granted) {
  narrowGranted = granted;
}

void SetNarrow(bool (*narrow)(std::uint16_t, int)) {
  narrowBy = narrow;
}

void SetAccess(std::uint8_t (*read)(std::uint16_t), void (*write)(std::uint16_t, std::uint8_t)) {
  readBy = read;
  writeBy = write;
}

}  // namespace fake

namespace ports {

std::uint8_t inportb(std::uint16_t port) {
  if (fake::readBy) return fake::readBy(port);
  fake::transcript.push_back(fake::In(port, fake::portValues[port]));
  return fake::portValues[port];
}

void outportb(std::uint16_t port, std::uint8_t value) {
  if (fake::writeBy) return fake::writeBy(port, value);
  fake::transcript.push_back(fake::Out(port, value));
}

// The program on these ports starts from Main, after the grant that main makes.
bool Grant(std::uint16_t, int) {
  return true;
}

bool Granted() {
  return true;
}

bool Narrow(std::uint16_t first, int count) {
  char line[32];
  std::snprintf(line, sizeof line, "narrow %03X %u", first, static_cast<unsigned>(count));
  fake::transcript.push_back(line);
  return fake::narrowBy ? fake::narrowBy(first, count) : fake::narrowGranted;
}

}  // namespace ports
