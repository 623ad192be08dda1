// The process entry: the ports granted and every privilege given up before anything is
// read, then the command line, the recording, terminal, program, terminal back, verdict.
#include "card/card.hpp"
#include "card/limits.hpp"
#include "diag/diag.hpp"
#include "platform/display.hpp"
#include "platform/options.hpp"
#include "platform/ports.hpp"
#include "platform/recording.hpp"

namespace {

constexpr int kCheckFailed = 3;

int OnScreen(const options::Run& run) {
  int status = recording::Open(run.record);
  if (status != exit_status::kRun) return status;
  if (!display::Open()) return 1;
  status = kestrawl::Main(run);
  display::Close();
  return status;
}

int Headless(const options::Run& run) {
  display::Headless();
  return kestrawl::Headless(run);
}

}  // namespace

int main(int argc, char** argv) {
  // The only step with privilege: every port a base address may reach. The program never
  // forks nor execs, as the grant would go on to a child and survive an exec.
  constexpr int kReachable = kestrawl::kHighestPort - kestrawl::kLowestBase + 1;
  if (!ports::Grant(kestrawl::kLowestBase, kReachable)) return 1;
  const options::Run run = options::Parse(argc, argv);
  if (run.exitNow != exit_status::kRun) return run.exitNow;
  // Ports the host refused are reported now, with the terminal as it was.
  if (!ports::Granted()) return 1;
  // The verdict comes at the end of a run that kept its readings, also when a signal ends
  // it, but not after a failure, whose one line says what went wrong.
  if (run.Keeps()) recording::AtEnd(kestrawl::WriteVerdict);
  int status = run.headless ? Headless(run) : OnScreen(run);
  if (status != 0) recording::AtEnd(nullptr);
  recording::End();
  if (status == 0 && run.check && !kestrawl::VerdictGood()) status = kCheckFailed;
  return status;
}
