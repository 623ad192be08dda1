// The command line of the program on the real card, as its table in programs/options/ reads
// it: the real card takes no setting of its own from it.
#include "diag/run.hpp"
#include "programs/options/real_options.hpp"

namespace options {

Run Parse(int argc, char** argv) {
  return real_options::Parse(argc, argv);
}

}  // namespace options
