// The verdict as a test bench meets it: a table of simulated cards, each of the card's
// modes of failure and each ordinary bench, scanned on the virtual clock, against the
// status --check gives, the answer's class, and the fault named, in the verdict's
// document and in the page's banner; then a few long runs where the statistics matter.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "card/card.hpp"
#include "card/reading.hpp"
#include "page/standing.hpp"
#include "platform/sim/card_model.hpp"
#include "platform/timing.hpp"
#include "tests/fakes.hpp"
#include "verdict/findings.hpp"
#include "verdict/tally.hpp"
#include "verdict/wording.hpp"
#include "verdict_json/verdict_json.hpp"

namespace {

namespace verdict = kestrawl::verdict;
using Config = card_model::Config;

// The verdict's tally the cards are judged in, as a program's main owns one.
verdict::Tally tally;

// Scans `cycles` cycles as the program does, each on the range `rangeOf` gives for it, and
// hands every reading to the verdict.
verdict::Findings Scan(const Config& card, int cycles, const verdict::Limits& limits,
                       const std::function<std::uint8_t(int)>& rangeOf) {
  fake::Reset();
  card_model::Configure(card);
  tally.Reset();
  tally.SetLimits(limits);
  kestrawl::base = 0x200;
  for (int cycle = 1; cycle <= cycles; ++cycle) {
    kestrawl::SetGain(rangeOf(cycle));
    for (int bLikeManual : {0, 1})
      for (std::uint8_t ch = 0; ch < kestrawl::kChannels; ++ch) {
        kestrawl::SetChannel(ch);
        kestrawl::StartConv();
        timing::delay(1);
        kestrawl::GetConv(bLikeManual, 0);
        tally.Add(kestrawl::LastReading(bLikeManual), static_cast<std::uint32_t>(cycle));
      }
  }
  return verdict::Find(tally);
}

// A bench's windows: each channel's input as the sound card has it, give or take 50 mV.
verdict::Limits Windows(const Config& bench) {
  verdict::Limits limits;
  for (int ch = 0; ch < kestrawl::kChannels; ++ch) {
    double volts = card_model::BenchVolts(bench, ch, 1);
    limits.windows[ch] = verdict::Window{.set = true, .low = volts - 0.05, .high = volts + 0.05};
  }
  return limits;
}

struct Case {
  const char* name;
  std::function<void(Config&)> card;
  bool windows;      // the sound card's inputs as the bench's windows
  const char* kind;  // the finding named ("" for none), its kind in the document
  const char* answer;
  int status;
  int cycles = 30;
  std::function<std::uint8_t(int)> ranges = [](int) { return std::uint8_t{0}; };
};

void AllAt(Config& c, double volts) {
  for (card_model::Input& in : c.inputs) in = card_model::Input{.set = true, .volts = volts};
}

// Every mode of failure the simulator makes, with and without the bench's windows, and
// the ordinary benches a sound card meets.
const Case kCases[] = {
    {"sound", [](Config&) {}, false, "", "no_fault_found", 0},
    {"sound with windows", [](Config&) {}, true, "", "pass", 0},
    // One reference on every input: line 7 never moves, as no input asked it to.
    {"one reference", [](Config& c) { AllAt(c, 1.0); }, false, "unmoved_line", "no_fault_found", 0},
    {"one reference with windows", [](Config& c) { AllAt(c, 1.0); }, true, "unmoved_line", "pass",
     0},
    {"all positive on a bipolar range",
     [](Config& c) {
       for (int ch = 0; ch < kestrawl::kChannels; ++ch)
         c.inputs[ch] = card_model::Input{.set = true, .volts = 0.1 + 0.1 * ch};
     },
     false, "unmoved_line", "no_fault_found", 0},
    {"a step that holds",
     [](Config& c) {
       c.inputs[3] =
           card_model::Input{.set = true, .volts = -1, .toVolts = 2, .from = 10, .to = 10};
     },
     false, "", "no_fault_found", 0},
    {"a slow sweep",
     [](Config& c) {
       c.inputs[4] = card_model::Input{.set = true, .volts = -4, .toVolts = 4, .from = 1, .to = 30};
     },
     false, "", "no_fault_found", 0},
    {"every range in turn, inputs beyond the narrow ones", [](Config&) {}, false, "",
     "no_fault_found", 0, 30, [](int cycle) { return std::uint8_t(cycle <= 15 ? 0 : 2); }},
    {"a range register that does nothing", [](Config& c) { c.rangeIgnored = true; }, false,
     "range_ignored", "fault", 3, 30, [](int cycle) { return std::uint8_t(cycle <= 15 ? 0 : 2); }},
    {"frozen channel", [](Config& c) { c.frozenChannels = std::uint64_t{1} << 7; }, false, "frozen",
     "fault", 3},
    {"dead converter", [](Config& c) { AllAt(c, 1.0), c.noise = 0; }, false, "dead_converter",
     "fault", 3},
    {"missing lowest bit", [](Config& c) { c.missingBits = 1; }, false, "missing_code", "fault", 3},
    {"missing bit on some channels",
     [](Config& c) { c.missingBits = 1 << 2, c.missingChannels = 0xFF0; }, false, "missing_code",
     "fault", 3},
    {"drift", [](Config& c) { c.driftVolts = 0.003; }, false, "drift", "fault", 3},
    {"drift out of the windows", [](Config& c) { c.driftVolts = 0.003; }, true, "drift", "fault",
     3},
    {"noise far over the limit", [](Config& c) { c.noise = 400; }, false, "noisy", "fault", 3},
    {"channel-select line stuck", [](Config& c) { c.selectLine = 4, c.selectValue = 0; }, true,
     "select_line_stuck", "fault", 3},
    {"channel-select line stuck high", [](Config& c) { c.selectLine = 1, c.selectValue = 1; }, true,
     "select_line_stuck", "fault", 3},
    {"two channels swapped", [](Config& c) { c.swapped[0] = 3, c.swapped[1] = 9; }, true,
     "channels_swapped", "fault", 3},
    {"the previous channel's input", [](Config& c) { c.previousInput = true; }, true,
     "previous_input", "fault", 3},
    {"gain 2% low", [](Config& c) { c.gain = 0.98; }, true, "gain_offset", "fault", 3},
    {"gain halved", [](Config& c) { c.gain = 0.5; }, true, "gain_offset", "fault", 3},
    {"offset", [](Config& c) { c.offsetVolts = 0.2; }, true, "gain_offset", "fault", 3},
    {"stuck data line", [](Config& c) { c.stuckBits = 1 << 9; }, false, "stuck_line", "fault", 3},
    // Found from the readings alone, the windows or not.
    {"frozen channel with windows", [](Config& c) { c.frozenChannels = std::uint64_t{1} << 7; },
     true, "frozen", "fault", 3},
    {"missing lowest bit with windows", [](Config& c) { c.missingBits = 1; }, true, "missing_code",
     "fault", 3},
    {"a range register that does nothing, with windows", [](Config& c) { c.rangeIgnored = true; },
     true, "range_ignored", "fault", 3, 30,
     [](int cycle) { return std::uint8_t(cycle <= 15 ? 0 : 2); }},
    // What only the windows tell: without them the card reads as a sound one would with
    // other inputs, and the answer says the values were not checked.
    {"channel-select line stuck, no windows",
     [](Config& c) { c.selectLine = 4, c.selectValue = 0; }, false, "", "no_fault_found", 0},
    {"two channels swapped, no windows", [](Config& c) { c.swapped[0] = 3, c.swapped[1] = 9; },
     false, "", "no_fault_found", 0},
    {"the previous channel's input, no windows", [](Config& c) { c.previousInput = true; }, false,
     "", "no_fault_found", 0},
    {"gain halved, no windows", [](Config& c) { c.gain = 0.5; }, false, "", "no_fault_found", 0},
    {"too few cycles to judge the noise", [](Config& c) { c.noise = 400; }, false, "",
     "no_fault_found", 0, 5},
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class Bench : public ::testing::TestWithParam<Case> {};

TEST_P(Bench, TheVerdictNamesWhatTheCardHas) {
  const Case& c = GetParam();
  Config card;
  c.card(card);
  // The windows are the bench's inputs, whatever the card does with them.
  verdict::Limits limits = c.windows ? Windows(card) : verdict::Limits{};
  verdict::Findings f = Scan(card, c.cycles, limits, c.ranges);
  nlohmann::json doc = nlohmann::json::parse(verdict_json::Document(f));
  EXPECT_EQ(doc["status"], c.status) << doc.dump(1);
  EXPECT_EQ(doc["answer"], c.answer) << doc.dump(1);
  EXPECT_EQ(verdict_json::StatusOf(f), c.status);
  std::vector<std::string> named;
  for (const auto& g : doc["findings"])
    if (!g["consequence"].get<bool>()) named.push_back(g["kind"]);
  if (c.kind[0] == '\0') {
    EXPECT_TRUE(named.empty()) << doc.dump(1);
  } else {
    ASSERT_FALSE(named.empty()) << doc.dump(1);
    EXPECT_EQ(named.front(), c.kind) << doc.dump(1);
  }
  // A mode of failure is one finding, not one a channel.
  if (std::string(c.answer) == "fault") {
    EXPECT_LE(named.size(), 2u) << doc.dump(1);
  }
  // The page's banner says the same class.
  std::string banner = page::BannerOf(page::StandingOf(f));
  std::string word = c.answer;
  for (char& ch : word) ch = ch == '_' ? ' ' : static_cast<char>(std::toupper(ch));
  EXPECT_EQ(banner, word);
}

INSTANTIATE_TEST_SUITE_P(Cards, Bench, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string name;
                           for (const char* ch = info.param.name; *ch != '\0'; ++ch)
                             if (std::isalnum(static_cast<unsigned char>(*ch))) name += *ch;
                           return name;
                         });

// Noise whose true median move is under the limit passes however long the run; noise
// over it is found.
TEST(LongRun, NoiseJustUnderTheLimitPassesAndOverItFails) {
  Config under;
  under.noise = 10;  // a median move of about 6 counts, under the limit of 8
  verdict::Findings f = Scan(under, 600, verdict::Limits{}, [](int) { return std::uint8_t{0}; });
  EXPECT_EQ(f.Answered(), verdict::Answer::kNoFaultFound);
  EXPECT_EQ(f.Faults(), 0);
  Config over;
  over.noise = 20;  // about 12 counts
  f = Scan(over, 60, verdict::Limits{}, [](int) { return std::uint8_t{0}; });
  ASSERT_GT(f.count, 0);
  EXPECT_EQ(f.list[0].kind, verdict::Kind::kNoisy);
}

// Noise over the limit in a few cycles of a long run is intermittent noise: glitches, one
// event each, not the median.
TEST(LongRun, NoiseInSomeCyclesIsIntermittent) {
  Config card;
  card.noise = 400;
  card.faultFirst = 40;
  card.faultLast = 40;
  verdict::Findings f = Scan(card, 80, verdict::Limits{}, [](int) { return std::uint8_t{0}; });
  EXPECT_EQ(f.Answered(), verdict::Answer::kFault);
  bool jumps = false;
  for (int i = 0; i < f.count; ++i)
    if (f.list[i].kind == verdict::Kind::kJumps) {
      jumps = true;
      EXPECT_EQ(f.list[i].held.cycles, 1u);
      EXPECT_EQ(f.list[i].held.first, 40u);
      char text[512];
      verdict::Word(f, i, verdict::Words::kLine, text, sizeof text);
      EXPECT_EQ(std::string(text).rfind("intermittent noise: channels ", 0), 0u) << text;
    }
  EXPECT_TRUE(jumps);
}

}  // namespace
