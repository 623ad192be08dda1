// The simulator's command line: its own table, what the technician asks of the simulated
// card, with the table of readings as data (platform/cli/run_options.hpp) appended, and
// its help made from the same table. The card is read into a plain value that the
// simulator (platform/sim/) is handed as it is. Nothing is printed while the line is read,
// so that every option and every refusal can be checked on its own.
#pragma once

#include <cstdint>

#include "card/limits.hpp"
#include "card/reading.hpp"
#include "platform/cli/command_line.hpp"
#include "platform/options.hpp"

namespace card_options {

constexpr int kMostNoise = kestrawl::kFullScale;  // the whole span of the 12-bit code

// The simulated card as the command line sets it up.
struct Card {
  std::uint16_t base = kestrawl::kDefaultBase;  // where the card answers
  // The order the card puts a word's bytes in: +0 the low byte, as its manual has it, or
  // +0 the high byte (swapped).
  kestrawl::ByteOrder order = kestrawl::ByteOrder::kManual;
  int noise = 1;            // spread of the noise on every input, in counts of the code
  std::uint32_t seed = 1;   // where the noise sequence starts: the same seed, the same noise
  bool channelTag = false;  // the word's low 4 bits carry the channel number
  // Data lines stuck at one, on the bus side of the data registers: bits 0-7 are the lines
  // of the byte at +0, bits 8-15 those of the byte at +1, whatever the byte order put there.
  std::uint16_t stuckBits = 0;
  std::uint64_t deadChannels = 0;  // bit n set: input n is open and converts to full scale
  // The scan cycles (from 1, each 96 conversions) the faults above and --noise hold in;
  // 0 for all. In the others the card is sound, its noise the usual.
  std::uint32_t faultFirst = 0;
  std::uint32_t faultLast = 0;
};

struct Outcome : command_line::Outcome {
  options::Run run;                  // the run asked for
  Card card;                         // the card to simulate, for Action::kRun
  const char* replay = nullptr;      // --replay FILE: a recording to answer with
  const char* cardOption = nullptr;  // the first option given that sets up the card
};

// Reads argv[1] to argv[argc - 1]. --help and --version act where they stand; the first
// fault refuses the whole line. A single-valued option given twice keeps the last value;
// --stuck-bit and --dead-channel add up. With --replay, an option that sets up the card
// (--card-base to --dead-channel) is refused: the recording decides what the card gives. The
// options of readings as data are read here too, into the plan of the run.
Outcome Read(int argc, char* const argv[]);

// Does what the outcome asks, with the simulator's help (command_line::Answer).
int Answer(const Outcome& outcome);

}  // namespace card_options
