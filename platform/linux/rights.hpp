// The right to the card's ports on a Linux PC, and the least privilege around it: asking
// the kernel at start for every port a base address may reach, giving up every privilege
// right after, telling the user why the kernel refused, and narrowing the right to the
// card's own ports once its address is known. Built on the privilege seam, so the tests can
// play every answer the kernel may give.
#pragma once

#include <cstdint>

namespace rights {

// Asks for the `count` ports from `first` on and keeps the answer, then gives up every
// capability, the root identity and the chance to gain privilege again, granted or not.
// False, reported, when a privilege cannot be given up; nothing may be read then.
bool Grant(std::uint16_t first, int count);

// Whether Grant had its ports; false, with the cause and the remedy reported, when the
// kernel refused them.
bool Granted();

// Gives up every granted port but the `count` from `first` on. Needs no privilege. False,
// reported, when the kernel will not; no port may be touched then.
bool Narrow(std::uint16_t first, int count);

}  // namespace rights
