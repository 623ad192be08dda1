// The start-up sequence: screen, dialogue, first range, scan.
#include <cstdio>

#include "card/card.hpp"
#include "console/console.hpp"
#include "diag/diag.hpp"
#include "platform/files/recording.hpp"
#include "platform/ports.hpp"
#include "verdict/findings.hpp"
#include "verdict/lines.hpp"

namespace kestrawl {

int Main(const options::Run& run, Scan& scan) {
  scan.followRange = run.followRange;
  console::textmode(console::C4350);
  console::clrscr();
  NeedFor(run.layout);
  AskForBaseAddress();
  AskForStrictMode();
  // A recording added to holds one card: the base asked for must be its own.
  if (!recording::SameCard(scan.recording, base)) return 2;
  ShowIntroduction();
  if (!ports::Narrow(base, kRegisterCount)) return 1;
  SetGain(0);
  console::clrscr();
  // The verdict's answer follows ESC on every run, so the readings are always tallied.
  Readings readings = run.Keeps() ? Readings::kKept : Readings::kTallied;
  Verdict shown = run.liveVerdict ? Verdict::kLive : Verdict::kAtTheEnd;
  return ScanLoop(scan, readings, shown, run.layout) ? 0 : 1;
}

int Headless(const options::Run& run, Scan& scan) {
  base = run.base;
  if (!ports::Narrow(base, kRegisterCount)) return 1;
  int status = recording::Open(scan.recording, run.recordFile, run.append, run.standardOutput);
  if (status != exit_status::kRun) return status;
  if (!recording::SameCard(scan.recording, base)) return 2;
  SetGain(run.range);
  scan.followRange = run.followRange;
  if (run.rangeCount > 1) return ScanCycles(scan, run.cycles, run.ranges, run.rangeCount) ? 0 : 1;
  return ScanCycles(scan, run.cycles) ? 0 : 1;
}

namespace {

void WriteLine(const char* line) {
  std::fprintf(stderr, "%s\n", line);
}

}  // namespace

verdict::Findings WriteVerdict(const verdict::Tally& tally, Said said) {
  verdict::Findings findings = verdict::Find(tally);
  if (said == Said::kAnswer) verdict::WriteAnswer(findings, WriteLine);
  if (said == Said::kWhole) verdict::Write(findings, WriteLine);
  return findings;
}

}  // namespace kestrawl
