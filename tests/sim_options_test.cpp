// The simulator's command line: what each option does to the simulated card, every refusal
// and its message, and what the program prints and returns for them.
#include "programs/options/sim_options.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "diag/run.hpp"
#include "platform/sim/card_model.hpp"

namespace {

using Args = std::vector<std::string>;

// argv as the program gets it: its name first, writable strings, a null at the end.
class Argv {
 public:
  explicit Argv(const Args& args) : words_{"kestrawl-diag-sim"} {
    words_.insert(words_.end(), args.begin(), args.end());
    for (std::string& word : words_) pointers_.push_back(word.data());
    pointers_.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(words_.size()); }
  char** argv() { return pointers_.data(); }

 private:
  std::vector<std::string> words_;
  std::vector<char*> pointers_;
};

sim_options::Outcome Read(const Args& args) {
  Argv argv(args);
  return sim_options::Read(argv.argc(), argv.argv());
}

std::string Describe(const card_model::Config& c) {
  char text[160];
  std::snprintf(text, sizeof text, "base=%X order=%s noise=%d seed=%u tag=%d stuck=%04X dead=%llX",
                c.base, kestrawl::kByteOrderNames[static_cast<int>(c.order)].cardWord, c.noise,
                c.seed, c.channelTag, c.stuckBits, static_cast<unsigned long long>(c.deadChannels));
  return text;
}

std::string Join(const Args& args) {
  std::string text;
  for (const std::string& a : args) text += "[" + a + "]";
  return text;
}

struct GoodCase {
  Args args;
  const char* config;
};

const GoodCase kGood[] = {
    {{}, "base=200 order=manual noise=1 seed=1 tag=0 stuck=0000 dead=0"},
    {{"--card-base", "300"}, "base=300 order=manual noise=1 seed=1 tag=0 stuck=0000 dead=0"},
    {{"--card-base=0x3f0"}, "base=3F0 order=manual noise=1 seed=1 tag=0 stuck=0000 dead=0"},
    {{"--card-base", "0X100"}, "base=100 order=manual noise=1 seed=1 tag=0 stuck=0000 dead=0"},
    {{"--card-base", "0201"}, "base=201 order=manual noise=1 seed=1 tag=0 stuck=0000 dead=0"},
    {{"--card-base", "300", "--card-base", "280"},
     "base=280 order=manual noise=1 seed=1 tag=0 stuck=0000 dead=0"},
    {{"--byte-order", "swapped"}, "base=200 order=swapped noise=1 seed=1 tag=0 stuck=0000 dead=0"},
    {{"--byte-order=swapped", "--byte-order", "manual"},
     "base=200 order=manual noise=1 seed=1 tag=0 stuck=0000 dead=0"},
    {{"--noise", "0"}, "base=200 order=manual noise=0 seed=1 tag=0 stuck=0000 dead=0"},
    {{"--noise=4095"}, "base=200 order=manual noise=4095 seed=1 tag=0 stuck=0000 dead=0"},
    {{"--seed", "0"}, "base=200 order=manual noise=1 seed=0 tag=0 stuck=0000 dead=0"},
    {{"--seed", "4294967295"},
     "base=200 order=manual noise=1 seed=4294967295 tag=0 stuck=0000 dead=0"},
    {{"--channel-tag"}, "base=200 order=manual noise=1 seed=1 tag=1 stuck=0000 dead=0"},
    {{"--stuck-bit", "0", "--stuck-bit=15", "--stuck-bit", "0"},
     "base=200 order=manual noise=1 seed=1 tag=0 stuck=8001 dead=0"},
    {{"--dead-channel", "0", "--dead-channel=47", "--dead-channel", "5"},
     "base=200 order=manual noise=1 seed=1 tag=0 stuck=0000 dead=800000000021"},
    // Unambiguous abbreviations, as with every getopt_long program; "--" ends the options.
    {{"--card", "300", "--dead", "5", "--"},
     "base=300 order=manual noise=1 seed=1 tag=0 stuck=0000 dead=20"},
};

TEST(SimOptions, EachOptionSetsItsPartOfTheCard) {
  for (const GoodCase& c : kGood) {
    sim_options::Outcome out = Read(c.args);
    EXPECT_EQ(out.action, command_line::Action::kRun) << Join(c.args) << ": " << out.error;
    EXPECT_EQ(Describe(out.card), c.config) << Join(c.args);
  }
}

// The plan of the run, as the command line leaves it for the process entry.
std::string Describe(const options::Run& r) {
  char text[200];
  std::snprintf(text, sizeof text,
                "file=%s append=%d stdout=%d headless=%d cycles=%u base=%X range=%u summary=%d "
                "check=%d keeps=%d",
                r.recordFile ? r.recordFile : "-", r.append, r.standardOutput, r.headless,
                static_cast<unsigned>(r.cycles), r.base, r.range, r.summaryOnly, r.check,
                r.Keeps());
  return text;
}

struct RunCase {
  Args args;
  const char* run;
};

const RunCase kRuns[] = {
    {{}, "file=- append=0 stdout=0 headless=0 cycles=0 base=0 range=0 summary=0 check=0 keeps=0"},
    {{"--cycles", "3"},
     "file=- append=0 stdout=1 headless=1 cycles=3 base=200 range=0 summary=0 check=0 keeps=1"},
    {{"--cycles", "2", "--summary-only", "--check", "--base", "300", "--range", "C"},
     "file=- append=0 stdout=0 headless=1 cycles=2 base=300 range=2 summary=1 check=1 keeps=1"},
    {{"--record", "r.csv", "--append", "--cycles", "1"},
     "file=r.csv append=1 stdout=0 headless=1 cycles=1 base=200 range=0 summary=0 check=0 "
     "keeps=1"},
    {{"--record", "r.csv"},
     "file=r.csv append=0 stdout=0 headless=0 cycles=0 base=0 range=0 summary=0 check=0 keeps=1"},
    {{"--summary-only"},
     "file=- append=0 stdout=0 headless=0 cycles=0 base=0 range=0 summary=1 check=0 keeps=1"},
};

// Each line read gives its own plan: nothing is left over from the line read before it.
TEST(SimOptions, TheRunIsWhatThisLineAsksAndNothingElse) {
  for (int pass = 0; pass < 2; ++pass)
    for (const RunCase& c : kRuns) {
      Argv argv(c.args);  // the plan points into it, as into the program's own argv
      sim_options::Outcome out = sim_options::Read(argv.argc(), argv.argv());
      EXPECT_EQ(out.action, command_line::Action::kRun) << Join(c.args) << ": " << out.error;
      EXPECT_EQ(Describe(out.run), c.run) << Join(c.args);
    }
}

struct BadCase {
  Args args;
  const char* error;
};

const BadCase kBad[] = {
    {{"--card-base", "400"}, "--card-base '400' is out of range (100 to 3F0)"},
    {{"--card-base", "FF"}, "--card-base 'FF' is out of range (100 to 3F0)"},
    {{"--card-base", "3F1"}, "--card-base '3F1' is out of range (100 to 3F0)"},
    {{"--card-base", "99999999999999999999"},
     "--card-base '99999999999999999999' is out of range (100 to 3F0)"},
    {{"--card-base", "2G0"}, "--card-base '2G0' is not a hexadecimal address (100 to 3F0)"},
    {{"--card-base=300x"}, "--card-base '300x' is not a hexadecimal address (100 to 3F0)"},
    {{"--card-base", " 300"}, "--card-base ' 300' is not a hexadecimal address (100 to 3F0)"},
    {{"--card-base", "+300"}, "--card-base '+300' is not a hexadecimal address (100 to 3F0)"},
    {{"--card-base", "0x"}, "--card-base '0x' is not a hexadecimal address (100 to 3F0)"},
    {{"--card-base", ""}, "--card-base '' is not a hexadecimal address (100 to 3F0)"},
    {{"--card-base"}, "--card-base needs a hexadecimal address (100 to 3F0)"},
    {{"--byte-order", "Swapped"}, "--byte-order 'Swapped' is neither manual nor swapped"},
    {{"--byte-order="}, "--byte-order '' is neither manual nor swapped"},
    {{"--byte-order"}, "--byte-order needs manual or swapped"},
    {{"--noise", "4096"}, "--noise '4096' is out of range (0 to 4095)"},
    {{"--noise", "-1"}, "--noise '-1' is not a count (0 to 4095)"},
    {{"--noise", "1.5"}, "--noise '1.5' is not a count (0 to 4095)"},
    {{"--noise", "0x10"}, "--noise '0x10' is not a count (0 to 4095)"},
    // A missing value takes the next word, as getopt_long does.
    {{"--noise", "--seed", "3"}, "--noise '--seed' is not a count (0 to 4095)"},
    {{"--seed", "4294967296"}, "--seed '4294967296' is out of range (0 to 4294967295)"},
    {{"--seed", "seven"}, "--seed 'seven' is not a number (0 to 4294967295)"},
    {{"--seed"}, "--seed needs a number (0 to 4294967295)"},
    {{"--stuck-bit", "16"}, "--stuck-bit '16' is out of range (0 to 15)"},
    {{"--stuck-bit", "D3"}, "--stuck-bit 'D3' is not a bit number (0 to 15)"},
    {{"--stuck-bit"}, "--stuck-bit needs a bit number (0 to 15)"},
    {{"--dead-channel", "48"}, "--dead-channel '48' is out of range (0 to 47)"},
    {{"--dead-channel", "5", "--dead-channel", "5,6"},
     "--dead-channel '5,6' is not a channel number (0 to 47)"},
    {{"--dead-channel"}, "--dead-channel needs a channel number (0 to 47)"},
    {{"--noise", "0", "--noise", "x"}, "--noise 'x' is not a count (0 to 4095)"},
    {{"--fault-cycles", "6-"},
     "--fault-cycles '6-' lacks its last cycle: give A-B, or one cycle (1 to 1000000000)"},
    {{"--fault-cycles", "-6"},
     "--fault-cycles '-6' lacks its first cycle: give A-B, or one cycle (1 to 1000000000)"},
    {{"--fault-cycles", "3-x"},
     "--fault-cycles '3-x' is not A-B: 'x' is not a cycle number (1 to 1000000000)"},
    {{"--fault-cycles", "0-3"},
     "--fault-cycles '0-3' is not A-B: '0' is out of range (1 to 1000000000)"},
    {{"--fault-cycles", "5-2"},
     "--fault-cycles '5-2' ends before it begins: give A-B with A no more than B"},
    {{"--fault-cycles", "x"}, "--fault-cycles 'x' is not a cycle number (1 to 1000000000)"},
    {{"--channel-tag=1"}, "--channel-tag takes no value"},
    {{"--live-verdict", "--cycles", "1"},
     "--live-verdict is for the screen, not for a run with --cycles"},
    {{"--layout", "small"}, "--layout 'small' is not auto, full or compact"},
    {{"--layout"}, "--layout needs auto, full or compact"},
    {{"--layout", "full", "--cycles", "1"},
     "--layout is for the screen, not for a run with --cycles"},
    {{"--help=all"}, "--help takes no value"},
    {{"--colour"}, "unknown option '--colour'"},
    {{"--noise-free"}, "unknown option '--noise-free'"},
    {{"--s", "1"}, "ambiguous option '--s' (--seed or --stuck-bit or --summary-only)"},
    {{"--c=1"}, "ambiguous option '--c' (--card-base or --channel-tag or --cycles or --check)"},
    {{"-h"}, "unknown option '-h'"},
    {{"300"}, "unexpected argument '300'"},
    {{"--noise", "0", "steady"}, "unexpected argument 'steady'"},
    {{"--", "--noise"}, "unexpected argument '--noise'"},
    {{""}, "unexpected argument ''"},
};

TEST(SimOptions, EachFaultRefusesTheLineSayingWhatIsWrong) {
  for (const BadCase& c : kBad) {
    sim_options::Outcome out = Read(c.args);
    EXPECT_EQ(out.action, command_line::Action::kRefuse) << Join(c.args);
    EXPECT_EQ(out.error, c.error) << Join(c.args);
  }
}

// The scan's screen: by the terminal's size unless one is asked for.
TEST(SimOptions, LayoutChoosesTheScreen) {
  EXPECT_EQ(Read({}).run.layout, options::Layout::kAuto);
  const std::pair<const char*, options::Layout> cases[] = {{"auto", options::Layout::kAuto},
                                                           {"full", options::Layout::kFull},
                                                           {"compact", options::Layout::kCompact}};
  for (const auto& [name, layout] : cases) {
    sim_options::Outcome out = Read({"--layout", name});
    EXPECT_EQ(out.action, command_line::Action::kRun) << out.error;
    EXPECT_EQ(out.run.layout, layout) << name;
  }
}

// The verdict so far on screen: asked for alone, and kept nowhere.
TEST(SimOptions, LiveVerdictIsForTheScreen) {
  sim_options::Outcome out = Read({"--live-verdict"});
  EXPECT_EQ(out.action, command_line::Action::kRun) << out.error;
  EXPECT_TRUE(out.run.liveVerdict);
  EXPECT_FALSE(out.run.Keeps());
  EXPECT_FALSE(Read({}).run.liveVerdict);
}

TEST(SimOptions, HelpAndVersionActWhereTheyStand) {
  EXPECT_EQ(Read({"--help"}).action, command_line::Action::kHelp);
  EXPECT_EQ(Read({"--version"}).action, command_line::Action::kVersion);
  EXPECT_EQ(Read({"--noise", "0", "--help", "--noise", "x"}).action, command_line::Action::kHelp);
  EXPECT_EQ(Read({"--noise", "x", "--help"}).action, command_line::Action::kRefuse);
}

// What the program itself prints and returns.
class SimOptionsOutput : public ::testing::Test {
 protected:
  int Parse(const Args& args) {
    Argv argv(args);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    int status = options::Parse(argv.argc(), argv.argv()).exitNow;
    out = ::testing::internal::GetCapturedStdout();
    err = ::testing::internal::GetCapturedStderr();
    return status;
  }
  std::string out;
  std::string err;
};

TEST_F(SimOptionsOutput, AFaultIsOneLineOnStandardErrorAndStatusTwo) {
  EXPECT_EQ(Parse({"--noise", "lots"}), 2);
  EXPECT_EQ(err,
            "kestrawl-diag-sim: --noise 'lots' is not a count (0 to 4095); "
            "try 'kestrawl-diag-sim --help'\n");
  EXPECT_EQ(out, "");
}

TEST_F(SimOptionsOutput, HelpListsEveryOptionOnStandardOutput) {
  EXPECT_EQ(Parse({"--help"}), 0);
  EXPECT_EQ(err, "");
  EXPECT_EQ(out.rfind("Usage: kestrawl-diag-sim [OPTION]...\n", 0), 0u);
  for (const char* option :
       {"--card-base HEX", "--byte-order ORDER", "--noise COUNTS", "--seed N", "--channel-tag",
        "--stuck-bit BIT", "--dead-channel N", "--replay FILE", "--record FILE", "--append",
        "--cycles N", "--base HEX", "--range KEY", "--summary-only", "--check", "--live-verdict",
        "--help", "--version"})
    EXPECT_NE(out.find(std::string("\n  ") + option + " "), std::string::npos) << option;
  std::size_t start = 0;
  for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
    EXPECT_LE(end - start, 80u) << out.substr(start, end - start);
}

TEST_F(SimOptionsOutput, VersionNamesTheProgram) {
  EXPECT_EQ(Parse({"--version"}), 0);
  EXPECT_EQ(out, std::string("kestrawl-diag-sim ") + KESTRAWL_VERSION + "\n");
  EXPECT_EQ(err, "");
}

TEST_F(SimOptionsOutput, ARunPutsTheConfiguredCardInThePortSpace) {
  EXPECT_EQ(Parse({"--card-base", "300", "--stuck-bit", "2"}), exit_status::kRun);
  EXPECT_EQ(out + err, "");
  EXPECT_EQ(card_model::Read(0x300), 0x04);  // a fresh card holds 0, but for the stuck line
  EXPECT_EQ(card_model::Read(0x200), 0xFF);
}

}  // namespace
