// The simulator's command line: what the technician asks of the simulated card, settled
// before the screen is taken.
#include "platform/options.hpp"

#include <cstdio>

#include "platform/cli/card_options.hpp"
#include "platform/cli/report.hpp"
#include "platform/cli/run_options.hpp"
#include "platform/sim/card_model.hpp"
#include "platform/sim/replay.hpp"

namespace options {

namespace {

void About() {
  std::printf(
      "Shows the 48 channels of a simulated analog-input card in both byte orders.\n"
      "\n"
      "The simulated card:\n"
      "  --card-base HEX      where the card answers, 100 to 3F0 (default 200); enter\n"
      "                       the same address in the start-up dialogue, as any other\n"
      "                       reads FF, an empty bus\n"
      "  --byte-order ORDER   manual (+0 holds the low byte; the default) or swapped\n"
      "                       (+0 holds the high byte)\n"
      "  --noise COUNTS       noise on every input, 0 to 4095 counts of the 12-bit code\n"
      "                       (default 1; 0 gives a steady card)\n"
      "  --seed N             the noise is the same for the same N (0 to 4294967295;\n"
      "                       default 1)\n"
      "  --channel-tag        the low 4 bits of each word carry the channel number\n"
      "  --stuck-bit BIT      data line BIT reads 1: 0 to 7 are the bits of +0, 8 to 15\n"
      "                       those of +1; may be repeated\n"
      "  --dead-channel N     input N (0 to 47) is open and reads full scale (FFF); may\n"
      "                       be repeated\n"
      "  --replay FILE        answer with the bytes of a recording, each channel's in\n"
      "                       turn, at the recording's base address\n"
      "\n"
      "%s",
      run_options::kUsage);
}

constexpr command_line::Help kHelp{About,
                                   "Keys: a to i select the input range, ESC ends the program.\n"};

card_model::Recording recorded;

// The card answers with the recording, where it was recorded; a run without a terminal
// scans it where and as it was scanned, unless told otherwise.
int Replay(const char* path, card_model::Config& config, Run& run) {
  int status = replay::Load(path, recorded);
  if (status != exit_status::kRun) return status;
  config.replay = &recorded;
  config.base = recorded.base;
  if (!run.baseGiven) run.base = recorded.base;
  if (!run.rangeGiven) run.range = recorded.range;
  return exit_status::kRun;
}

}  // namespace

Run Parse(int argc, char** argv) {
  report::SetProgramName(argv[0]);
  card_options::Outcome outcome = card_options::Read(argc, argv);
  Run run = outcome.run;
  run.exitNow = command_line::Answer(outcome, kHelp);
  if (run.exitNow == exit_status::kRun && outcome.replay != nullptr)
    run.exitNow = Replay(outcome.replay, outcome.config, run);
  if (run.exitNow == exit_status::kRun) card_model::Configure(outcome.config);
  return run;
}

}  // namespace options
