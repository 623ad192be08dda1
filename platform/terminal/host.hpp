// The host terminal's state, all of it but what the signal handlers must reach
// (platform/terminal/signals.cpp): the output line, the key decoder and the keys read, the
// screen, what the waits watch (whether the run has a terminal, when they last looked at it)
// and when the pauses last showed the screen.
// The program's main makes the one Host, in static storage as the scan asks for no memory,
// and hands it here before it calls any of the host's seams (platform/display.hpp,
// keyboard.hpp, timing.hpp, ending.hpp). Those seams are free functions that the console
// and the card layer call without a handle, so the backend keeps the one pointer to the
// Host that main handed it, and each seam's call hands its part on from there.
#pragma once

#include <cstdint>

#include "keys/keys.hpp"
#include "platform/terminal/input.hpp"
#include "platform/terminal/output.hpp"
#include "platform/terminal/screen.hpp"
#include "platform/terminal/wait.hpp"

namespace terminal {

struct Host {
  Host() = default;
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  output::Line line;
  keys::Decoder decoder;
  wait::Looks looks;
  input::Reader reader{line, decoder};
  Screen screen{line, decoder, looks};
  std::uint64_t lastShown = 0;  // when a pause last showed the screen (platform/timing.hpp)
};

// From now on the host's seams work on `host`, which outlives every call of them.
void Use(Host& host);
// The Host handed to Use.
Host& Held();

}  // namespace terminal
