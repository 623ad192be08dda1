// The command line of the program on the real card, as its table in platform/cli/ reads
// it: the real card takes no setting of its own from it.
#include "platform/options.hpp"

#include "platform/cli/real_options.hpp"

namespace options {

Run Parse(int argc, char** argv) {
  return real_options::Parse(argc, argv);
}

}  // namespace options
