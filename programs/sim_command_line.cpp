// The simulator's command line: the scan programs' table with the simulator's entries
// spliced in (programs/options/sim_options.hpp), and what answers in the simulated port
// space set up as it asks, before the screen is taken: the card's model, or a recording
// replayed in its place.
#include "diag/run.hpp"
#include "messages/messages.hpp"
#include "platform/sim/card_model.hpp"
#include "platform/sim/port_space.hpp"
#include "platform/sim/replay.hpp"
#include "programs/options/sim_options.hpp"

namespace options {

namespace {

// The recording answers where it was recorded; a run without a terminal scans it where and
// as it was scanned, unless told otherwise. The card keeps the recording's label unless
// --label names it otherwise.
int Replay(const char* path, Run& run) {
  replay::Start start;
  int status = replay::Open(path, start);
  if (status != exit_status::kRun) return status;
  if (!run.baseGiven) run.base = start.base;
  if (!run.rangeGiven) {
    run.range = start.range;
    run.followRange = replay::NextRange;
  }
  if (run.label == nullptr && start.label[0] != '\0') run.label = start.label;
  port_space::Use(port_space::kReplay);
  return exit_status::kRun;
}

}  // namespace

Run Parse(int argc, char** argv) {
  messages::SetProgramName(argv[0]);
  sim_options::Outcome outcome = sim_options::Read(argc, argv);
  Run run = outcome.run;
  run.exitNow = sim_options::Answer(outcome);
  run.replay = outcome.replay;
  if (run.exitNow != exit_status::kRun) return run;
  if (outcome.replay != nullptr) {
    run.exitNow = Replay(outcome.replay, run);
  } else {
    card_model::Configure(outcome.card);
    port_space::Use(port_space::kModel);
  }
  return run;
}

}  // namespace options
