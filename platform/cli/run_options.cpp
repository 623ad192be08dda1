#include "platform/cli/run_options.hpp"

#include <cstdint>

#include "card/limits.hpp"
#include "platform/cli/escape.hpp"
#include "platform/options.hpp"

namespace run_options {

namespace {

using command_line::Number;

enum Id {
  kRecord = kFirstId,
  kAppend,
  kCycles,
  kBase,
  kRange,
  kSummaryOnly,
  kCheck,
  kLiveVerdict,
};

constexpr Number kCyclesValue{10, "a number of cycles", 1, 1000000000};
constexpr Number kBaseValue{16, "a hexadecimal address", kestrawl::kLowestBase,
                            kestrawl::kHighestBase};

bool ReadRange(options::Run& run, const char* value, std::string& why) {
  char letter =
      value[0] >= 'A' && value[0] <= 'Z' ? static_cast<char>(value[0] - 'A' + 'a') : value[0];
  if (letter < 'a' || letter >= 'a' + kestrawl::kRangeCount || value[1] != '\0') {
    why = "'" + escape::Text(value) + "' is not a range key (a to i)";
    return false;
  }
  run.range = static_cast<std::uint8_t>(letter - 'a');
  run.rangeGiven = true;
  return true;
}

// Options that need one another or exclude one another: false, with `error`, for a
// combination that makes no sense.
bool Combine(const options::Run& plan, std::string& error) {
  if (plan.append && plan.recordFile == nullptr)
    error = "--append needs --record FILE";
  else if (plan.baseGiven && !plan.headless)
    error = "--base is for a run with --cycles; on screen the dialogue asks for the address";
  else if (plan.rangeGiven && !plan.headless)
    error = "--range is for a run with --cycles; on screen the keys a to i choose the range";
  else if (plan.summaryOnly && plan.recordFile != nullptr)
    error = "--summary-only writes no readings, so it cannot go with --record";
  else if (plan.check && !plan.Keeps())
    error = "--check needs a verdict: give --cycles, --record or --summary-only";
  else if (plan.liveVerdict && plan.headless)
    error = "--live-verdict is for the screen, not for a run with --cycles";
  else
    return true;
  return false;
}

}  // namespace

const command_line::Option kOptions[] = {
    {"record", kRecord, nullptr, "a file name"},
    {"append", kAppend, nullptr, nullptr},
    {"cycles", kCycles, &kCyclesValue, nullptr},
    {"base", kBase, &kBaseValue, nullptr},
    {"range", kRange, nullptr, "a range key (a to i)"},
    {"summary-only", kSummaryOnly, nullptr, nullptr},
    {"check", kCheck, nullptr, nullptr},
    {"live-verdict", kLiveVerdict, nullptr, nullptr},
};
const int kCount = sizeof kOptions / sizeof kOptions[0];

const char* const kUsage =
    "Readings as data:\n"
    "  --record FILE        write every reading to FILE as CSV, a whole cycle at a\n"
    "                       time; FILE must not exist\n"
    "  --append             add to FILE, which must be a recording\n"
    "  --cycles N           scan N cycles without a terminal, the readings as CSV on\n"
    "                       standard output (or in FILE)\n"
    "  --base HEX           the base address for --cycles, 100 to 3F0 (default 200)\n"
    "  --range KEY          the range for --cycles, a to i as the keys (default a)\n"
    "  --summary-only       the verdict alone, without the readings\n"
    "  --check              exit status 3 unless the verdict finds the manual's byte\n"
    "                       order and nothing else\n"
    "  --live-verdict       show the verdict so far between the tables, once a cycle\n";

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
    default:
      return true;
  }
}

void Settle(options::Run& plan, command_line::Outcome& outcome) {
  if (outcome.action != command_line::Action::kRun) return;
  if (plan.headless && !plan.baseGiven) plan.base = kestrawl::kDefaultBase;
  plan.standardOutput = plan.headless && !plan.summaryOnly && plan.recordFile == nullptr;
  if (Combine(plan, outcome.error)) return;
  outcome.action = command_line::Action::kRefuse;
}

}  // namespace run_options
