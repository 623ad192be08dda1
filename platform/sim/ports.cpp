// Port access on the simulated card: the whole port space is the method's in use, the
// card's model or a recording replayed (platform/sim/port_space.hpp).
#include "platform/ports.hpp"

#include "platform/sim/port_space.hpp"

namespace port_space {

namespace {

const Method* method = &kModel;

}  // namespace

void Use(const Method& chosen) {
  method = &chosen;
}

}  // namespace port_space

namespace ports {

std::uint8_t inportb(std::uint16_t port) {
  return port_space::method->read(port);
}

void outportb(std::uint16_t port, std::uint8_t value) {
  port_space::method->write(port, value);
}

bool Grant(std::uint16_t, int) {
  return true;
}

bool Granted() {
  return true;
}

bool Narrow(std::uint16_t, int) {
  return true;
}

}  // namespace ports
