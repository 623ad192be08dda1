// The card's registers as the real I/O ports of an x86 Linux PC, reached through the keeper
// of the ports (platform/linux/keeper.hpp).
//
// The program asks the kernel (ioperm) for ports, never for the whole port space (iopl),
// and only in the keeper, for the card's four once the address is known: the process that
// reads the command line, the terminal and the keys never holds a port, and the one that
// does reads nothing else and can reach the card and nothing more.
#include "platform/ports.hpp"

#include "platform/linux/rights.hpp"

namespace ports {

std::uint8_t inportb(std::uint16_t port) {
  return rights::Read(port);
}

void outportb(std::uint16_t port, std::uint8_t value) {
  rights::Write(port, value);
}

bool Grant(std::uint16_t first, int count) {
  return rights::Grant(first, count);
}

bool Granted() {
  return rights::Granted();
}

bool Narrow(std::uint16_t first, int count) {
  return rights::Narrow(first, count);
}

}  // namespace ports
