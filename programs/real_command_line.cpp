// The command line of the program on the real card: the scan programs' table, into which
// the real card splices no entries of its own (programs/options/real_options.hpp).
#include "diag/run.hpp"
#include "messages/messages.hpp"
#include "programs/options/real_options.hpp"

namespace options {

Run Parse(int argc, char** argv) {
  messages::SetProgramName(argv[0]);
  run_options::Outcome outcome = real_options::Read(argc, argv);
  Run run = outcome.run;
  run.exitNow = real_options::Answer(outcome);
  return run;
}

}  // namespace options
