#include "programs/options/sim_options.hpp"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "messages/escape.hpp"
#include "messages/words.hpp"
#include "programs/options/run_options.hpp"

namespace sim_options {

namespace {

using command_line::Number;
using command_line::Words;
using run_options::kBaseValue;

enum Id {
  kCardBase = command_line::kFirstId,
  kByteOrder,
  kNoise,
  kSeed,
  kChannelTag,
  kStuckBit,
  kDeadChannel,
  kFaultCycles,
  kReplay,
};

constexpr Number kNoiseValue{10, "a count", 0, kMostNoise};
constexpr Number kSeedValue{10, "a number", 0, UINT32_MAX};
constexpr Number kBitValue{10, "a bit number", 0, kestrawl::kDataLines - 1};
constexpr Number kChannelValue{10, "a channel number", 0, kestrawl::kChannels - 1};
constexpr Number kCycleValue{10, "a cycle number", 1, run_options::kLongestRun};

// --byte-order's words, the manual's order first.
constexpr const char* OrderWord(kestrawl::ByteOrder order) {
  return kestrawl::kByteOrderNames[static_cast<int>(order)].cardWord;
}
constexpr const char* kManualWord = OrderWord(kestrawl::ByteOrder::kManual);
constexpr const char* kSwappedWord = OrderWord(kestrawl::ByteOrder::kHighFirst);
// "manual or swapped"
constexpr Words kOrderWords = Words{}.Put(kManualWord).Put(" or ").Put(kSwappedWord);

bool ReadOrder(const char* value, kestrawl::ByteOrder& order, std::string& why) {
  for (const kestrawl::ByteOrderName& o : kestrawl::kByteOrderNames)
    if (std::strcmp(value, o.cardWord) == 0) {
      order = o.order;
      return true;
    }
  why = "'" + escape::Text(value) + "' is neither " + kManualWord + " nor " + kSwappedWord;
  return false;
}

// "A-B", or one cycle alone: the cycles the faults hold in.
bool ReadCycles(card_model::Config& c, const char* value, std::string& why) {
  std::string text = value;
  std::size_t dash = text.find('-');
  std::string first = text.substr(0, dash),
              last = dash == std::string::npos ? first : text.substr(dash + 1);
  std::uint64_t from = 0, to = 0;
  const std::string limits = command_line::Limits(kCycleValue).text;
  if (dash != std::string::npos && (first.empty() || last.empty())) {
    why = "'" + escape::Text(value) + "' lacks its " + (first.empty() ? "first" : "last") +
          " cycle: give A-B, or one cycle (" + limits + ")";
    return false;
  }
  if (!command_line::ReadNumber(kCycleValue, first.c_str(), from, why) ||
      !command_line::ReadNumber(kCycleValue, last.c_str(), to, why)) {
    // One part of a range: the whole value, then what is wrong with the part.
    if (dash != std::string::npos) why = "'" + escape::Text(value) + "' is not A-B: " + why;
    return false;
  }
  if (from > to) {
    why = "'" + escape::Text(value) + "' ends before it begins: give A-B with A no more than B";
    return false;
  }
  c.faultFirst = static_cast<std::uint32_t>(from);
  c.faultLast = static_cast<std::uint32_t>(to);
  return true;
}

// What --help says of each, from the constants the values are read against.
constexpr card_model::Config kUsual{};
constexpr Words kBaseHelp =
    Words{}
        .Put("where the card answers, ")
        .Put(command_line::Limits(kBaseValue).text)
        .Put(" (default ")
        .Hex(kestrawl::kDefaultBase)
        .Put(
            "); enter\nthe same address in the start-up dialogue, as any other\nreads FF, an "
            "empty bus");
constexpr Words kOrderHelp = Words{}
                                 .Put(kManualWord)
                                 .Put(" (+0 holds the low byte; the default) or ")
                                 .Put(kSwappedWord)
                                 .Put("\n(+0 holds the high byte)");
constexpr Words kNoiseHelp = Words{}
                                 .Put("noise on every input, ")
                                 .Put(command_line::Limits(kNoiseValue).text)
                                 .Put(" counts of the 12-bit code\n(default ")
                                 .Decimal(kUsual.noise)
                                 .Put("; 0 gives a steady card)");
constexpr Words kSeedHelp = Words{}
                                .Put("the noise is the same for the same N (")
                                .Put(command_line::Limits(kSeedValue).text)
                                .Put(";\ndefault ")
                                .Decimal(kUsual.seed)
                                .Put(")");
// The lines of +0 first, then those of +1.
constexpr int kLinesOfAByte = kestrawl::kDataLines / 2;
constexpr Words kBitHelp = Words{}
                               .Put("data line BIT reads 1: ")
                               .Span(0, kLinesOfAByte - 1, 10)
                               .Put(" are the bits of +0, ")
                               .Span(kLinesOfAByte, kestrawl::kDataLines - 1, 10)
                               .Put("\nthose of +1; may be repeated");
constexpr Words kChannelHelp = Words{}
                                   .Put("input N (")
                                   .Put(command_line::Limits(kChannelValue).text)
                                   .Put(") is open and reads full scale (")
                                   .Hex(kestrawl::kFullScale)
                                   .Put("); may\nbe repeated");

constexpr Words kCyclesHelp =
    Words{}
        .Put("--noise, --stuck-bit and --dead-channel hold in cycles A\nto B only (")
        .Put(command_line::Limits(kCycleValue).text)
        .Put("; -B may be left out); the\nothers are sound, with the default noise");

const command_line::Option kOptions[] = {
    {"card-base", kCardBase, &kBaseValue, nullptr, "HEX", kBaseHelp.text},
    {"byte-order", kByteOrder, nullptr, kOrderWords.text, "ORDER", kOrderHelp.text},
    {"noise", kNoise, &kNoiseValue, nullptr, "COUNTS", kNoiseHelp.text},
    {"seed", kSeed, &kSeedValue, nullptr, "N", kSeedHelp.text},
    {"channel-tag", kChannelTag, nullptr, nullptr, nullptr,
     "the low 4 bits of each word carry the channel number"},
    {"stuck-bit", kStuckBit, &kBitValue, nullptr, "BIT", kBitHelp.text},
    {"dead-channel", kDeadChannel, &kChannelValue, nullptr, "N", kChannelHelp.text},
    {"fault-cycles", kFaultCycles, nullptr, "cycles A-B", "A-B", kCyclesHelp.text},
    {"replay", kReplay, nullptr, "a recording's file name", "FILE",
     "answer with the bytes of a recording, each channel's in\nturn, at the recording's base "
     "address"},
};
constexpr int kOptionCount = sizeof kOptions / sizeof kOptions[0];

// The options that set up the simulated card, which a replay has no use for: the recording
// holds the bytes as the card gave them, at the base it answered at.
bool SetsUpTheCard(int id) {
  return id >= kCardBase && id <= kFaultCycles;
}

bool Apply(Outcome& into, int id, const char* value, std::string& why) {
  using command_line::ReadNumber;
  std::uint64_t n = 0;
  card_model::Config& c = into.card;
  for (const command_line::Option& o : kOptions)
    if (o.id == id && SetsUpTheCard(id) && into.cardOption == nullptr) into.cardOption = o.name;
  switch (id) {
    case kCardBase:
      if (!ReadNumber(kBaseValue, value, n, why)) return false;
      c.base = static_cast<std::uint16_t>(n);
      return true;
    case kByteOrder:
      return ReadOrder(value, c.order, why);
    case kNoise:
      if (!ReadNumber(kNoiseValue, value, n, why)) return false;
      c.noise = static_cast<int>(n);
      return true;
    case kSeed:
      if (!ReadNumber(kSeedValue, value, n, why)) return false;
      c.seed = static_cast<std::uint32_t>(n);
      return true;
    case kStuckBit:
      if (!ReadNumber(kBitValue, value, n, why)) return false;
      c.stuckBits = static_cast<std::uint16_t>(c.stuckBits | 1u << n);
      return true;
    case kDeadChannel:
      if (!ReadNumber(kChannelValue, value, n, why)) return false;
      c.deadChannels |= std::uint64_t{1} << n;
      return true;
    case kChannelTag:
      c.channelTag = true;
      return true;
    case kFaultCycles:
      return ReadCycles(c, value, why);
    case kReplay:
      into.replay = value;
      return true;
    default:
      return true;
  }
}

void About() {
  std::printf(
      "Shows the %d channels of a simulated analog-input card in both byte orders.\n"
      "\n",
      kestrawl::kChannels);
}

constexpr run_options::Entries kEntries{kOptions, kOptionCount, "The simulated card:", About,
                                        run_options::kKeysHelp.text};

}  // namespace

Outcome Read(int argc, char* const argv[]) {
  Outcome out;
  static_cast<run_options::Outcome&>(out) = run_options::Read(
      argc, argv, kEntries,
      [&out](int id, const char* value, std::string& why) { return Apply(out, id, value, why); });
  if (out.action == command_line::Action::kRun && out.replay != nullptr &&
      out.cardOption != nullptr) {
    out.action = command_line::Action::kRefuse;
    out.error = std::string("--") + out.cardOption +
                " cannot go with --replay, which answers with the recording's bytes as the card "
                "gave them";
  }
  return out;
}

int Answer(const Outcome& outcome) {
  return run_options::Answer(outcome, kEntries);
}

}  // namespace sim_options
