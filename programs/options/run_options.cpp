/*
 * Reads the options that the scan programs share and settles them into the plan of a run. Read
 * builds one table from the backend's entries and the shared ones and passes it to the common
 * reader, whose callback sends a value to the backend or to Apply by the option's id. Once the
 * whole line is read, Settle fills in what follows from several options together, and then lets
 * Combine refuse what cannot go together. WriteHelp walks the same two groups of options, so
 * --help and the reader agree.
 */
#include "programs/options/run_options.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "card/limits.hpp"
#include "diag/run.hpp"
#include "messages/escape.hpp"
#include "messages/exit_status.hpp"
#include "store/url.hpp"
#include "verdict/tally.hpp"

namespace run_options {

namespace {

using command_line::Number;

// Numbering from kFirstId leaves the ids below it to the backends, 0x80 (128) of them from
// command_line::kFirstId on. Read tells the two kinds apart by that bound alone, so the ranges
// must not overlap.
enum Id {
  kRecord = kFirstId,
  kAppend,
  kCycles,
  kBase,
  kRange,
  kSummaryOnly,
  kCheck,
  kLiveVerdict,
  kQuiet,
  kVerdictJson,
  kMaxNoise,
  kExpect,
  kLabel,
  kLayout,
  kResults,
  kResultsReadings,
};

// The upper limit of 1000000000 cycles stays below 2^32, which the narrowing cast in Apply relies
// on.
constexpr Number kCyclesValue{10, "a number of cycles", 1, kLongestRun};
constexpr Number kNoiseValue{10, "a count", 0, kestrawl::verdict::kMostNoiseLimit};

// A named constant, as are the help texts below, because the table keeps a bare pointer to the
// text, which must live as long as the table does.
constexpr command_line::Words kRangeWords =
    command_line::Words{}.Put("a range key (").Put(kRangeKeys.text).Put(")");

// One key, several ("ace", each once), or "all" for the nine in turn.
bool ReadRange(options::Run& run, const char* value, std::string& why) {
  // Filled as a copy and assigned at the end, so a refused value leaves `run` as it was.
  options::Run read = run;
  // Starting from none makes a second --range replace the first rather than add to it.
  read.rangeCount = 0;
  std::string keys = std::strcmp(value, "all") == 0 ? "abcdefghi" : value;
  for (char key : keys) {
    char letter = key >= 'A' && key <= 'Z' ? static_cast<char>(key - 'A' + 'a') : key;
    // "ace" gives 0, 2 and 4, and "C" gives 2 just as "c" does. A character before 'a' wraps round
    // here, '1' to 208, but the letter test below refuses it before the code is stored.
    auto code = static_cast<std::uint8_t>(letter - kFirstRangeKey);
    bool again = false;
    for (int i = 0; i < read.rangeCount; ++i) again = again || read.ranges[i] == code;
    if (letter < kFirstRangeKey || letter > kLastRangeKey || again ||
        read.rangeCount == kestrawl::kRangeCount) {
      why = "'" + escape::Text(value) + "' is not " + kRangeWords.text +
            ", several of them once each, or all";
      return false;
    }
    read.ranges[read.rangeCount++] = code;
  }
  // An empty value never enters the loop, so it needs a refusal of its own; without it ranges[0]
  // below would not come from this option.
  if (read.rangeCount == 0) {
    why = "'' is not " + std::string(kRangeWords.text);
    return false;
  }
  // The first key as given, not the lowest: "ca" sets range to 2.
  read.range = read.ranges[0];
  read.rangeGiven = true;
  run = read;
  return true;
}

// A card's label, as --label takes it: a serial number or an asset tag, in every row of
// the recording and in the verdict.
bool ReadLabel(options::Run& run, const char* value, std::string& why) {
  // RefuseLabel gives its reason as text, or null for a label it accepts.
  if (const char* refused = escape::RefuseLabel(value)) {
    why = "'" + escape::Text(value) + "' is not a card's label: " + refused +
          "; give its serial number or asset tag";
    return false;
  }
  run.label = value;
  return true;
}

// Serves both the table and ReadLayout's message; the names compared in ReadLayout have to be kept
// in step with it by hand.
constexpr char kLayoutWords[] = "auto, full or compact";

bool ReadLayout(options::Run& run, const char* value, std::string& why) {
  std::string name = value;
  if (name == "auto")
    run.layout = options::Layout::kAuto;
  else if (name == "full")
    run.layout = options::Layout::kFull;
  else if (name == "compact")
    run.layout = options::Layout::kCompact;
  else {
    why = "'" + escape::Text(value) + "' is not " + kLayoutWords;
    return false;
  }
  return true;
}

// Options that need one another or exclude one another: false, with `error`, for a
// combination that makes no sense.
bool Combine(const options::Run& plan, std::string& error) {
  // The chain stops at the first rule that fits, so one message is given even if several apply.
  // headless stands for --cycles, and standardOutput must have been worked out by Settle
  // beforehand, or the rule on "--verdict-json -" would judge a value not yet set.
  if (plan.append && plan.recordFile == nullptr)
    error = "--append needs --record FILE";
  else if (plan.baseGiven && !plan.headless)
    error = "--base is for a run with --cycles; on screen the dialogue asks for the address";
  else if (plan.rangeGiven && !plan.headless)
    error = std::string("--range is for a run with --cycles; on screen the keys ") +
            kRangeKeys.text + " choose the range";
  else if (plan.summaryOnly && plan.recordFile != nullptr)
    error = "--summary-only writes no readings, so it cannot go with --record";
  else if (plan.check && !plan.Keeps())
    error = "--check needs a verdict: give --cycles, --record or --summary-only";
  else if (plan.liveVerdict && plan.headless)
    error = "--live-verdict is for the screen, not for a run with --cycles";
  else if (plan.verdictJson != nullptr && plan.standardOutput &&
           std::string(plan.verdictJson) == "-")
    error =
        "--verdict-json - would mix the verdict with the readings on standard output: give "
        "it a file, or give --record FILE or --summary-only";
  else if (plan.layout != options::Layout::kAuto && plan.headless)
    error = "--layout is for the screen, not for a run with --cycles";
  else if (plan.resultsReadings && plan.results == nullptr &&
           std::getenv("KESTRAWL_RESULTS") == nullptr)
    error = "--results-readings needs --results URL (or KESTRAWL_RESULTS)";
  else if (plan.resultsReadings && plan.recordFile == nullptr)
    error = "--results-readings stores the recording's readings: give --record FILE";
  else
    return true;
  return false;
}

constexpr command_line::Words kBaseHelp = command_line::Words{}
                                              .Put("the base address for --cycles, ")
                                              .Put(command_line::Limits(kBaseValue).text)
                                              .Put(" (default ")
                                              .Hex(kestrawl::kDefaultBase)
                                              .Put(")");
constexpr command_line::Words kRangeHelp = command_line::Words{}
                                               .Put("the range for --cycles, ")
                                               .Put(kRangeKeys.text)
                                               .Put(" as the keys (default ")
                                               .Put(kFirstRangeKey)
                                               .Put(
                                                   ");\nseveral keys (ace) or all scan each "
                                                   "in turn, --cycles\non each");

// The statuses other than 0 are printed from the exit_status constants, so the help follows when
// one of them changes.
constexpr command_line::Words kCheckHelp =
    command_line::Words{}
        .Put("the exit status says the verdict: 0 sound, ")
        .Decimal(exit_status::kFault)
        .Put(" a fault,\n")
        .Decimal(exit_status::kSetting)
        .Put(" a setting (the other byte order, a channel tag), ")
        .Decimal(exit_status::kUndecided)
        .Put(" the\nbyte order undecided");
constexpr command_line::Words kMaxNoiseHelp =
    command_line::Words{}
        .Put(
            "a channel whose readings move from cycle to cycle by a\nmedian of more than COUNTS is "
            "noisy (")
        .Put(command_line::Limits(kNoiseValue).text)
        .Put(", default ")
        .Decimal(kestrawl::verdict::kDefaultNoiseLimit)
        .Put(")");
constexpr command_line::Words kLabelHelp =
    command_line::Words{}
        .Put("name the card (a serial number or asset tag, at most ")
        .Decimal(kestrawl::kMostLabel)
        .Put("\ncharacters) in every row of FILE and in the verdict");

}  // namespace

// Stands outside the unnamed namespace because the header declares it extern for other files; that
// declaration is also what gives a const array external linkage.
const command_line::Option kOptions[] = {
    {"record", kRecord, nullptr, "a file name", "FILE",
     "write every reading to FILE as CSV, a whole cycle at a\ntime; FILE must not exist"},
    {"append", kAppend, nullptr, nullptr, nullptr, "add to FILE, which must be a recording"},
    {"cycles", kCycles, &kCyclesValue, nullptr, "N",
     "scan N cycles without a terminal, the readings as CSV on\nstandard output (or in FILE)"},
    {"base", kBase, &kBaseValue, nullptr, "HEX", kBaseHelp.text},
    {"range", kRange, nullptr, kRangeWords.text, "KEY", kRangeHelp.text},
    {"summary-only", kSummaryOnly, nullptr, nullptr, nullptr,
     "the verdict alone, without the readings"},
    {"check", kCheck, nullptr, nullptr, nullptr, kCheckHelp.text},
    {"live-verdict", kLiveVerdict, nullptr, nullptr, nullptr,
     "show the verdict so far between the tables, once a cycle"},
    {"quiet", kQuiet, nullptr, nullptr, nullptr, "no verdict on standard error"},
    {"verdict-json", kVerdictJson, nullptr, "a file name", "FILE",
     "write the verdict to FILE as a JSON document at the end\n(- for the standard output)"},
    {"max-noise", kMaxNoise, &kNoiseValue, nullptr, "COUNTS", kMaxNoiseHelp.text},
    {"expect", kExpect, nullptr, "a file name", "FILE",
     "a test bench's windows: a CSV of channel,min_volts,\nmax_volts (and max_noise_counts); "
     "a reading outside its\nchannel's window is a finding"},
    {"label", kLabel, nullptr, "a label", "TEXT", kLabelHelp.text},
    {"results", kResults, nullptr, "a results URL", "URL",
     "store the run's record at its end: sqlite:PATH, a path\nor postgresql://HOST/DB "
     "(default $KESTRAWL_RESULTS)"},
    {"results-readings", kResultsReadings, nullptr, nullptr, nullptr,
     "store the recording's readings with it"},
    {"layout", kLayout, nullptr, kLayoutWords, "NAME",
     "the scan's screen: full (80 x 50), compact (80 x 24) or\nauto, full where it fits (default "
     "auto)"},
};
// Worked out here because the header declares the array without its size, which sizeof needs.
const int kCount = sizeof kOptions / sizeof kOptions[0];

namespace {

// Stores one value of the shared table in the plan, or returns false with the reason in `why`.
// Values are checked singly; what depends on another option waits for Settle, as that option may
// still follow on the line.
bool Apply(options::Run& plan, int id, const char* value, std::string& why) {
  using command_line::ReadNumber;
  std::uint64_t n = 0;
  switch (id) {
    case kRecord:
      plan.recordFile = value;
      return true;
    case kAppend:
      plan.append = true;
      return true;
    case kCycles:
      // The limits are tested before the cast. It is --cycles alone that makes a run headless,
      // which the rules in Combine and the defaults in Settle go by.
      if (!ReadNumber(kCyclesValue, value, n, why)) return false;
      plan.headless = true;
      plan.cycles = static_cast<std::uint32_t>(n);
      return true;
    case kBase:
      if (!ReadNumber(kBaseValue, value, n, why)) return false;
      plan.base = static_cast<std::uint16_t>(n);
      plan.baseGiven = true;
      return true;
    case kRange:
      return ReadRange(plan, value, why);
    case kSummaryOnly:
      plan.summaryOnly = true;
      return true;
    case kCheck:
      plan.check = true;
      return true;
    case kLiveVerdict:
      plan.liveVerdict = true;
      return true;
    case kQuiet:
      plan.quiet = true;
      return true;
    case kVerdictJson:
      plan.verdictJson = value;
      return true;
    case kExpect:
      plan.expect = value;
      return true;
    case kMaxNoise:
      if (!ReadNumber(kNoiseValue, value, n, why)) return false;
      plan.maxNoise = static_cast<int>(n);
      return true;
    case kLabel:
      return ReadLabel(plan, value, why);
    case kLayout:
      return ReadLayout(plan, value, why);
    case kResults: {
      // Checks the URL while the command line is read, so a malformed one refuses the line before
      // a scan is run; the parsed parts are dropped and the plan keeps the text.
      store::Where where;
      if (!store::Parse(value, where, why)) return false;
      plan.results = value;
      return true;
    }
    case kResultsReadings:
      plan.resultsReadings = true;
      return true;
    default:
      return true;
  }
}

void Settle(options::Run& plan, command_line::Outcome& outcome) {
  // --help, --version or a fault already found stand as they are; the rules are for a line that
  // would otherwise run.
  if (outcome.action != command_line::Action::kRun) return;
  // Without --cycles the base is left alone here, since the dialogue on screen asks for it.
  if (plan.headless && !plan.baseGiven) plan.base = kestrawl::kDefaultBase;
  // The readings go to standard output unless sent elsewhere: "--cycles 5" gives true, and adding
  // --record FILE or --summary-only gives false. Combine reads this, so it has to be set first.
  plan.standardOutput = plan.headless && !plan.summaryOnly && plan.recordFile == nullptr;
  // On a failure Combine has already put its reason into the outcome; the action must change as
  // well, or the run would go ahead.
  if (Combine(plan, outcome.error)) return;
  outcome.action = command_line::Action::kRefuse;
}

// The program's lines, its backend's options under their heading, then this table's.
void WriteHelp(const Entries& entries) {
  entries.about();
  // A backend without options, as the real card's, has a null heading, so the whole section is
  // left out.
  if (entries.count > 0) {
    std::printf("%s\n", entries.heading);
    command_line::WriteOptions(entries.options, entries.count);
    std::printf("\n");
  }
  std::printf("Readings as data:\n");
  command_line::WriteOptions(kOptions, kCount);
}

}  // namespace

Outcome Read(int argc, char* const argv[], const Entries& entries,
             const command_line::Apply& apply) {
  Outcome out;
  // The order here is backend first, as in the help. For the real card the pointer is null and the
  // count 0, which makes a valid empty range.
  std::vector<command_line::Option> table(entries.options, entries.options + entries.count);
  table.insert(table.end(), kOptions, kOptions + kCount);
  // Only the base part is assigned, through the reference: the callback has been filling out.run
  // during this very call, and those values must survive.
  static_cast<command_line::Outcome&>(out) = command_line::Read(
      argc, argv, table.data(), static_cast<int>(table.size()),
      [&out, &apply](int id, const char* value, std::string& why) {
        return id < kFirstId ? apply(id, value, why) : Apply(out.run, id, value, why);
      });
  // `out` goes in twice, its run to be completed and its base part to take a refusal.
  Settle(out.run, out);
  return out;
}

// The lambda holds `entries` by reference, so it is good for the length of this call and must not
// be kept.
int Answer(const command_line::Outcome& outcome, const Entries& entries) {
  return command_line::Answer(outcome, {[&entries] { WriteHelp(entries); }, entries.after});
}

}  // namespace run_options
