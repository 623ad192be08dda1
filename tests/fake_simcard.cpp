// The port space of the tests that run the program on the simulated card (linked with the
// simulator's own port backend): a freshly powered card of the default configuration.
#include "platform/sim/card_model.hpp"
#include "platform/sim/port_space.hpp"
#include "tests/fakes.hpp"

namespace fake {

void ResetPorts() {
  card_model::Configure(card_model::Config{});
  port_space::Use(port_space::kModel);
}

}  // namespace fake
