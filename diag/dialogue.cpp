// The start-up dialogue: base address, byte-order explanation, introduction.
#include "card/card.hpp"
#include "diag/diag.hpp"

namespace kestrawl {

// Until the dialogue is built the program runs on the default address.
uint AskForBaseAddress() {
  return base;
}

void AskForStrictMode() {}

void ShowIntroduction() {}

}  // namespace kestrawl
