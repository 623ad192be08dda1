// The right to the card's ports on a Linux PC, and the least privilege around it, on the
// program's side: at start, asking the kernel whether it grants the ports a base address
// may reach and giving them back at once, splitting off the keeper of the ports
// (platform/linux/keeper.hpp) and giving up every privilege; telling the user why the
// kernel refused; and, once the card's address is known, having the keeper take exactly
// the card's four ports and reach them for the program. The program itself never holds a
// port. Built on the privilege seam, so the tests can play every answer the kernel may give.
#pragma once

#include <cstdint>

namespace rights {

// Asks for the `count` ports from `first` on, keeps the answer and gives them back; when
// they were granted, splits off the keeper, which keeps its privilege and no port. Then
// gives up every capability, the root identity, the chance to gain privilege again and
// the right of others to dump or trace the program, granted or not. False, reported, when a
// privilege cannot be given up; nothing may be read then. Returns only in the program.
bool Grant(std::uint16_t first, int count);

// Whether Grant had its ports and its keeper; false, with the cause and the remedy reported,
// when the kernel refused them or the keeper could not be started.
bool Granted();

// Has the keeper take the `count` ports from `first` on, the card's four, and give up its
// privileges. False, reported, when it could not; no port may be touched then.
bool Narrow(std::uint16_t first, int count);

// A register access, made by the keeper. A port outside the card's four, or a keeper that
// is gone or refuses, is reported, and the run ends (ending::Ended, as for a lost terminal).
std::uint8_t Read(std::uint16_t port);
void Write(std::uint16_t port, std::uint8_t value);

}  // namespace rights
