// The card's registers as the real I/O ports of an x86 Linux PC.
//
// The program asks the kernel (ioperm) for the card's four ports alone, never for the
// whole port space (iopl): once the other privileges are gone, a wrong port address then
// faults instead of reaching the disk controller or the interrupt controllers, and the one
// right the program keeps covers the card and nothing else.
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

bool Probe(std::uint16_t first, int count) {
  return rights::Probe(first, count);
}

bool Claim(std::uint16_t first, int count) {
  return rights::Claim(first, count);
}

}  // namespace ports
