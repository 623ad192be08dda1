// The start-up sequence: screen, dialogue, first range, scan.
#include "card/card.hpp"
#include "diag/diag.hpp"
#include "platform/console.hpp"
#include "platform/ports.hpp"

namespace kestrawl {

int Main() {
  conio::textmode(conio::C4350);
  conio::clrscr();
  AskForBaseAddress();
  AskForStrictMode();
  ShowIntroduction();
  if (!ports::Claim(base, kRegisterCount)) return 1;
  SetGain(0);
  conio::clrscr();
  ScanLoop();
  return 0;
}

}  // namespace kestrawl
