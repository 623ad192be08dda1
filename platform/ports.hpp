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
// asks the host whether it grants the `count` ports from `first` on, every port a base
// address may reach, keeps the answer for Granted, and gives up every privilege the program
// was started with, whether the ports were granted or not. On the real card the program
// then holds no port at all: a second process, which reads nothing from the user, keeps the
// right to take them. Returns false, with the reason left for the user, only when a
// privilege cannot be given up; the program then ends at once.
bool Grant(std::uint16_t first, int count);

// Whether Grant had its ports. Returns false, with the reason left for the user, when the
// host refused them; the program then ends before it takes the terminal.
bool Granted();

// Once the card's address is known and before the first register access: the right to the
// `count` ports from `first` on, the card's four, and to no other port, ever. Returns false,
// with the reason left for the user, when the host will not; no port may be touched then.
bool Narrow(std::uint16_t first, int count);

}  // namespace ports
