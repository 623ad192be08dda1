// Byte-wide access to the PC's I/O port space. A link-time seam: the host's real ports
// (platform/linux/ports.cpp), the simulated card (platform/sim/ports.cpp) or the tests'
// recording ports (tests/fake_ports.cpp) define these names, and every executable links
// exactly one of them.
#pragma once

#include <cstdint>

namespace ports {

std::uint8_t inportb(std::uint16_t port);
void outportb(std::uint16_t port, std::uint8_t value);

// Whether the host would grant the `count` ports from `first` on: asks and gives the
// right back at once, touching no port. Returns false, with the reason left for the user,
// when it would not; the program then ends before it takes the terminal.
bool Probe(std::uint16_t first, int count);

// Obtains the right to touch the `count` ports from `first` on, and nothing else, before
// the first register access, and gives up any other privilege the program holds. Returns
// false, with the reason left for the user, when the host refuses.
bool Claim(std::uint16_t first, int count);

}  // namespace ports
