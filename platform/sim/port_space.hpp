// The simulated port space and what answers in it, chosen by the simulator's command line
// before the scan: the card's model (platform/sim/card_model.hpp) or a recording replayed in
// its place (platform/sim/replay.hpp), each a way to reach the card's four registers. The
// simulator's port backend (platform/sim/ports.cpp) hands every access to the one in use;
// the model, until told otherwise.
#pragma once

#include <cstdint>

#include "platform/sim/card_model.hpp"
#include "platform/sim/replay.hpp"

namespace port_space {

struct Method {
  std::uint8_t (*read)(std::uint16_t port);
  void (*write)(std::uint16_t port, std::uint8_t value);
};

inline constexpr Method kModel{card_model::Read, card_model::Write};
inline constexpr Method kReplay{replay::Read, replay::Write};

void Use(const Method& method);

}  // namespace port_space
