// The simulator's command line, as its table in programs/options/ reads it: the simulated card
// set up as it asks, or answering with a recording, before the screen is taken.
#include "diag/run.hpp"
#include "messages/messages.hpp"
#include "platform/sim/card_model.hpp"
#include "platform/sim/replay.hpp"
#include "programs/options/card_options.hpp"

namespace options {

namespace {

// The card answers with the recording, where it was recorded; a run without a terminal
// scans it where and as it was scanned, unless told otherwise. The card keeps the
// recording's label unless --label names it otherwise.
int Replay(const char* path, card_model::Config& config, Run& run) {
  replay::Start start;
  int status = replay::Open(path, start);
  if (status != exit_status::kRun) return status;
  config.replay = replay::Next;
  config.base = start.base;
  if (!run.baseGiven) run.base = start.base;
  if (!run.rangeGiven) run.range = start.range;
  if (run.label == nullptr && start.label[0] != '\0') run.label = start.label;
  return exit_status::kRun;
}

}  // namespace

Run Parse(int argc, char** argv) {
  messages::SetProgramName(argv[0]);
  card_options::Outcome outcome = card_options::Read(argc, argv);
  Run run = outcome.run;
  run.exitNow = card_options::Answer(outcome);
  card_model::Config config = outcome.card;
  run.replay = outcome.replay;
  if (run.exitNow == exit_status::kRun && outcome.replay != nullptr)
    run.exitNow = Replay(outcome.replay, config, run);
  if (run.exitNow == exit_status::kRun) card_model::Configure(config);
  return run;
}

}  // namespace options
