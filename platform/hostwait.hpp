// Waiting on the host: the one wait under every pause and every key wait. It wakes at once
// when the program is told to end (SIGINT, from Ctrl-C or sent; SIGTERM; SIGHUP), when the
// terminal goes away, and when the terminal changes size. It owns the handlers of those
// signals, which only note them; the ending itself happens here, in plain code: the
// terminal is given back, then the process ends with the signal's own status.
// Used by the host's terminal and clock backends only; the program never sees it.
#pragma once

#include <cstdint>

namespace hostwait {

// A deadline that never comes.
constexpr std::uint64_t kForever = UINT64_MAX;

// Starts catching the signals. Call before the terminal library starts, so that it leaves
// them to us. A signal that was ignored when the program started stays ignored (as under
// nohup).
void Start();
// Puts the signals back as Start found them. A signal sent after this has its usual effect.
void Stop();

// Nanoseconds on the monotonic clock.
std::uint64_t Now();

enum class Woke { kDeadline, kInput };

// Waits until `deadline` (Now's scale) has passed or, with `input`, until standard input
// has something to read. Never ends early. A resize of the terminal is answered on the way
// (display::Refit) and the wait goes on. A signal ends the program, and so does a terminal
// that has gone away; neither returns here.
Woke Until(std::uint64_t deadline, bool input);

}  // namespace hostwait
