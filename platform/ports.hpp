// Byte-wide access to the PC's I/O port space. This header is a link-time seam: each
// backend (the host's real ports, the simulated card, the tests' recording fake) is one
// .cpp defining these names, and every executable links exactly one of them.
#pragma once

#include <cstdint>

namespace ports {

std::uint8_t inportb(std::uint16_t port);
void outportb(std::uint16_t port, std::uint8_t value);

// Obtains the right to touch the `count` ports from `first` on, and nothing else, before
// the first register access. Returns false, with the reason left for the user, when the
// host refuses.
bool Claim(std::uint16_t first, int count);

}  // namespace ports
