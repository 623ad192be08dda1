// The card's registers as the real I/O ports of an x86 Linux PC.
//
// The program asks the kernel (ioperm) for the ports a base address may reach, never for
// the whole port space (iopl), and keeps only the card's four once the address is known:
// with every other privilege gone, a wrong port address then faults instead of reaching the
// disk controller or the interrupt controllers, and the one right the program keeps covers
// the card and nothing else.
#include "platform/ports.hpp"

#include <sys/io.h>

#include "platform/linux/rights.hpp"

namespace ports {

std::uint8_t inportb(std::uint16_t port) {
  return inb(port);
}

// glibc's outb takes the value first and the port second, the other way round from ours.
void outportb(std::uint16_t port, std::uint8_t value) {
  outb(value, port);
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
