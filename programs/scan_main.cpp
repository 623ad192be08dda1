// The process entry: the ports asked for and every privilege given up before anything is
// read, then the command line, the recording, terminal and program, and the end of the run,
// which is the entry's alone however the run ended. It owns the run's scan (the verdict's
// tally, the recording, the cycle under way), the console's screen and the host terminal,
// each made once in static storage and handed down.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>

#include "card/card.hpp"
#include "card/limits.hpp"
#include "console/console.hpp"
#include "diag/diag.hpp"
#include "diag/run.hpp"
#include "expect/expect.hpp"
#include "messages/escape.hpp"
#include "messages/messages.hpp"
#include "platform/display.hpp"
#include "platform/ending.hpp"
#include "platform/files.hpp"
#include "platform/files/distinct.hpp"
#include "platform/files/page_file.hpp"
#include "platform/files/recording.hpp"
#include "platform/ports.hpp"
#include "platform/store/import.hpp"
#include "platform/terminal/host.hpp"
#include "verdict/findings.hpp"
#include "verdict/tally.hpp"
#include "verdict_json/verdict_json.hpp"

namespace {

using kestrawl::Scan;
using kestrawl::verdict::Tally;

int RunOnScreen(const options::Run& run, Scan& scan) {
  int status = recording::Open(scan.recording, run.recordFile, run.append, run.standardOutput);
  if (status != exit_status::kRun) return status;
  if (!display::Open()) return 1;
  return kestrawl::Main(run, scan);
}

int RunHeadless(const options::Run& run, Scan& scan) {
  display::Headless();
  return kestrawl::Headless(run, scan);
}

// No output of the run over another of its files: the recording, the verdict's document
// and the standard output where the run writes there, against each other and the windows
// and the recording replayed.
int FilesApart(const options::Run& run) {
  bool jsonOut = run.verdictJson != nullptr && std::strcmp(run.verdictJson, "-") == 0;
  const char* json = run.verdictJson != nullptr && !jsonOut ? run.verdictJson : nullptr;
  distinct::File given[5];
  int count = 0;
  if (run.recordFile != nullptr)
    given[count++] = {"the recording (--record)", run.recordFile, true};
  if (json != nullptr) given[count++] = {"the verdict (--verdict-json)", json, true};
  if (jsonOut || (run.headless && run.recordFile == nullptr && run.standardOutput))
    given[count++] = {"the standard output", nullptr, true};
  if (run.expect != nullptr) given[count++] = {"the windows (--expect)", run.expect, false};
  if (run.replay != nullptr)
    given[count++] = {"the recording replayed (--replay)", run.replay, false};
  int status = distinct::Check(given, count);
  // A symbolic link as the verdict is refused now, rather than once the run is over.
  if (status == exit_status::kRun) status = page_file::Check(json, nullptr, 0, "verdict");
  return status;
}

// The limits the verdict judges the readings against: --max-noise's, a test bench's
// windows from --expect.
int SetLimits(const options::Run& run, Tally& tally) {
  kestrawl::verdict::Limits limits(run.maxNoise < 0 ? kestrawl::verdict::kDefaultNoiseLimit
                                                    : static_cast<std::uint16_t>(run.maxNoise));
  if (run.expect != nullptr) {
    int status = expect::Load(run.expect, limits);
    if (status != exit_status::kRun) return status;
  }
  tally.SetLimits(limits);
  return exit_status::kRun;
}

// How much of the verdict standard error gets: the whole of it after a run that kept its
// readings, also one a signal ended; its answer after ESC on screen; none after a
// failure, whose one line says what went wrong, nor with --quiet.
kestrawl::Said SaidAtTheEnd(const options::Run& run, int status, const ending::Ended* ended) {
  if (run.quiet || (ended == nullptr && status != 0)) return kestrawl::Said::kNone;
  if (run.Keeps()) return kestrawl::Said::kWhole;
  return ended == nullptr ? kestrawl::Said::kAnswer : kestrawl::Said::kNone;
}

// The verdict's document (verdict_json::Write, as the page is written). The run is over by
// now: an ending signal (one not ignored) ends a write that waits for a reader who never
// comes, as it would end any other program's. False after a failure reported.
bool WriteJson(const char* path, const kestrawl::verdict::Findings& findings, bool signalled) {
  // A run a signal ended has had its signal: a FIFO is written only where a reader waits.
  struct stat st;
  if (signalled && std::strcmp(path, "-") != 0 && files::Stat(path, &st) == 0 &&
      S_ISFIFO(st.st_mode)) {
    int fd = files::Open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      messages::Error("cannot write the verdict '%s': %s; the run was ended by a signal",
                      escape::Text(path).c_str(),
                      errno == ENXIO ? "nobody reads the FIFO" : std::strerror(errno));
      return false;
    }
    files::Close(fd);
  }
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction now {};
    if (sigaction(signal, nullptr, &now) == 0 && now.sa_handler != SIG_IGN) {
      struct sigaction plain {};
      plain.sa_handler = SIG_DFL;
      sigaction(signal, &plain, nullptr);
    }
  }
  return verdict_json::Write(path, findings);
}

// Every run ends here, in this order: the terminal given back, the recording ended at its
// last whole cycle, the verdict written (and its document), the status. `ended` is the
// signal or lost terminal that cut the run short, or nullptr when the program came to its
// own end with `status`.
int End(const options::Run& run, Scan& scan, int status, const ending::Ended* ended) {
  display::Close();
  // A recording that failed at its end (a sync), or was changed by another program, is a
  // failure of the run, said in its one line.
  bool kept = recording::End(scan.recording);
  if (!kept && status == 0) status = 1;
  bool judged = kept && (ended != nullptr || status == 0);
  kestrawl::verdict::Findings findings = kestrawl::WriteVerdict(
      scan.tally, judged ? SaidAtTheEnd(run, status, ended) : kestrawl::Said::kNone);
  if (judged && run.verdictJson != nullptr &&
      !WriteJson(run.verdictJson, findings, ended != nullptr))
    status = 1;
  // The record goes to the store from this process, which holds no port; a store that
  // fails keeps the recording and the verdict, and says so in its own status.
  results::Asked asked{run.results ? run.results : results::DefaultUrl(),
                       run.resultsReadings,
                       run.recordFile,
                       run.expect,
                       scan.recording.run,
                       scan.recording.startTime};
  if (judged && asked.url != nullptr && !results::StoreRun(asked, findings, scan.stats) &&
      status == 0)
    status = exit_status::kNotStored;
  if (ended != nullptr) return ending::Finish(*ended);
  if (status == 0 && run.check) status = verdict_json::StatusOf(findings);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // The host terminal: its output line, keys and screen, handed to the host's seams before
  // anything can wait or write (a recording's FIFO waits for its reader before the screen).
  static terminal::Host host;
  terminal::Use(host);
  // The console the dialogue and the scan write on, and the terminal shows.
  static console::Console screen;
  console::Use(screen);
  // The only step with privilege: whether the host grants every port a base address may
  // reach. On the real card a second process then keeps the right to take the card's four
  // once the base is settled, and the program goes on with no privilege and no port.
  constexpr int kReachable = kestrawl::kHighestPort - kestrawl::kLowestBase + 1;
  if (!ports::Grant(kestrawl::kLowestBase, kReachable)) return 1;
  const options::Run run = options::Parse(argc, argv);
  if (run.exitNow != exit_status::kRun) return run.exitNow;
  // Ports the host refused are reported now, with the terminal as it was.
  if (!ports::Granted()) return 1;
  int apart = FilesApart(run);
  if (apart != exit_status::kRun) return apart;
  // The run's scan: the verdict's tally, the recording and the cycle under way, some 210 KB,
  // kept in static storage as the scan asks for no memory.
  static Scan scan;
  int limited = SetLimits(run, scan.tally);
  if (limited != exit_status::kRun) return limited;
  // The card's label goes in every row and in the verdict.
  recording::Name(scan.recording, run.label);
  scan.tally.Name(run.label);
  int status = 1;
  try {
    status = run.headless ? RunHeadless(run, scan) : RunOnScreen(run, scan);
  } catch (const ending::Ended& ended) {
    return End(run, scan, status, &ended);
  }
  return End(run, scan, status, nullptr);
}
