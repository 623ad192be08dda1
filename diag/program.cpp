// The start-up sequence: screen, dialogue, first range, scan.
#include "card/card.hpp"
#include "diag/diag.hpp"
#include "platform/console/console.hpp"
#include "platform/ports.hpp"

namespace kestrawl {

int Main() {
  console::textmode(console::C4350);
  console::clrscr();
  AskForBaseAddress();
  AskForStrictMode();
  ShowIntroduction();
  if (!ports::Narrow(base, kRegisterCount)) return 1;
  SetGain(0);
  console::clrscr();
  ScanLoop();
  return 0;
}

}  // namespace kestrawl
