// The start-up sequence: screen, dialogue, first range, scan.
#include <cstdio>

#include "card/card.hpp"
#include "diag/diag.hpp"
#include "diag/verdict.hpp"
#include "platform/console/console.hpp"
#include "platform/ports.hpp"
#include "platform/recording.hpp"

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
  return ScanLoop() ? 0 : 1;
}

int Headless() {
  const recording::Plan& plan = recording::plan();
  base = plan.base;
  if (!ports::Narrow(base, kRegisterCount)) return 1;
  int status = recording::Open();
  if (status != recording::kRun) return status;
  SetGain(plan.range);
  return ScanCycles(plan.cycles) ? 0 : 1;
}

namespace {

bool good = false;

void WriteLine(const char* line) {
  std::fprintf(stderr, "%s\n", line);
}

}  // namespace

void WriteVerdict() {
  good = verdict::Write(WriteLine).Good();
}

bool VerdictGood() {
  return good;
}

}  // namespace kestrawl
