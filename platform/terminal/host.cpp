// The one pointer the host terminal's backend keeps: to the Host the program's main made.
#include "platform/terminal/host.hpp"

namespace terminal {

namespace {

Host* held = nullptr;

}  // namespace

void Use(Host& host) {
  held = &host;
}

Host& Held() {
  return *held;
}

}  // namespace terminal
