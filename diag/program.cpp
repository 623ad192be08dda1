// The start-up sequence: screen, dialogue, first range, scan.
#include <cstdio>

#include "analysis/findings.hpp"
#include "analysis/lines.hpp"
#include "card/card.hpp"
#include "diag/diag.hpp"
#include "platform/console/console.hpp"
#include "platform/ports.hpp"
#include "platform/recording/recording.hpp"

namespace kestrawl {

int Main(const options::Run& run) {
  console::textmode(console::C4350);
  console::clrscr();
  NeedForDialogue(run.layout);
  AskForBaseAddress();
  AskForStrictMode();
  ShowIntroduction();
  if (!ports::Narrow(base, kRegisterCount)) return 1;
  SetGain(0);
  console::clrscr();
  Readings readings = run.Keeps()       ? Readings::kKept
                      : run.liveVerdict ? Readings::kTallied
                                        : Readings::kShown;
  Verdict shown = run.liveVerdict ? Verdict::kLive : Verdict::kAtTheEnd;
  return ScanLoop(readings, shown, run.layout) ? 0 : 1;
}

int Headless(const options::Run& run) {
  base = run.base;
  if (!ports::Narrow(base, kRegisterCount)) return 1;
  int status = recording::Open(run.recordFile, run.append, run.standardOutput);
  if (status != exit_status::kRun) return status;
  SetGain(run.range);
  return ScanCycles(run.cycles) ? 0 : 1;
}

namespace {

void WriteLine(const char* line) {
  std::fprintf(stderr, "%s\n", line);
}

}  // namespace

bool WriteVerdict() {
  verdict::Findings findings = verdict::Find();
  verdict::Write(findings, WriteLine);
  return findings.Good();
}

}  // namespace kestrawl
