// Byte-wide access to the PC's I/O port space. A link-time seam: the host's real ports
// (platform/linux/ports.cpp), the simulated card (platform/sim/ports.cpp) or the tests'
// recording ports (tests/fake_ports.cpp) define these names, and every executable links
// exactly one of them.
#pragma once

#include <cstdint>

namespace ports {

std::uint8_t inportb(std::uint16_t port);
void outportb(std::uint16_t port, std::uint8_t value);

// The one step taken with privilege, first thing in the program, before it reads anything:
// asks the host for every port a base address may reach, the `count` ports from `first` on,
// keeps the answer for Granted, and gives up every privilege the program was started with,
// whether the ports were granted or not. Returns false, with the reason left for the user,
// only when a privilege cannot be given up; the program then ends at once.
bool Grant(std::uint16_t first, int count);

// Whether Grant had its ports. Returns false, with the reason left for the user, when the
// host refused them; the program then ends before it takes the terminal.
bool Granted();

// Keeps the right to the `count` ports from `first` on and gives up the rest of the grant,
// once the card's address is known and before the first register access. Returns false,
// with the reason left for the user, when the host will not; no port may be touched then.
bool Narrow(std::uint16_t first, int count);

}  // namespace ports
