// The port space of the tests that run the program on the simulated card (linked with the
// simulator's own port backend): a freshly powered card of the default configuration.
#include "platform/simcard.hpp"
#include "tests/fakes.hpp"

namespace fake {

void ResetPorts() {
  simcard::Configure(simcard::Config{});
}

}  // namespace fake
