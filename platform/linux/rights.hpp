// The right to the card's ports on a Linux PC, and the least privilege around it: asking
// the kernel for the card's ports alone, telling the user why it refuses, and giving up
// every other privilege as soon as the ports are held. Built on the privilege seam, so the
// tests can play every answer the kernel may give.
#pragma once

#include <cstdint>

namespace rights {

// Whether the `count` ports from `first` on can be had: asks for them and gives them back
// at once, touching none. False, with the cause and the remedy reported, when the kernel
// refuses.
bool Probe(std::uint16_t first, int count);

// Takes the right to those ports and nothing else, then gives up every capability, the
// root identity and the chance to gain privilege again. False, reported, when the ports
// are refused or a privilege cannot be given up; no port may be touched then.
bool Claim(std::uint16_t first, int count);

}  // namespace rights
