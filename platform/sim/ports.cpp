// Port access on the simulated card: the whole port space is the model's.
#include "platform/ports.hpp"

#include "platform/sim/card_model.hpp"

namespace ports {

std::uint8_t inportb(std::uint16_t port) {
  return card_model::Read(port);
}

void outportb(std::uint16_t port, std::uint8_t value) {
  card_model::Write(port, value);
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
