/*
 * Turns the command line into the simulated card's configuration, the recording to replay and the
 * run's options. The card's options and the run's are joined in one table for a single pass over
 * the arguments, which hands each option to Apply; ids not handled here go on to the run's own
 * Apply. Conflicts between options are judged only after that pass.
 */
#include "platform/cli/card_options.hpp"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/cli/escape.hpp"
#include "platform/cli/run_options.hpp"

namespace card_options {

namespace {

using command_line::Number;

// The order matters: SetsUpTheCard tests for the range from kCardBase to kDeadChannel, so an
// option that sets up the card belongs between these two, and any other after them.
enum Id {
  kCardBase = command_line::kFirstId,
  kByteOrder,
  kNoise,
  kSeed,
  kChannelTag,
  kStuckBit,
  kDeadChannel,
  kReplay,
};

constexpr Number kBaseValue{16, "a hexadecimal address", kestrawl::kLowestBase,
                            kestrawl::kHighestBase};
constexpr Number kNoiseValue{10, "a count", 0, card_model::kMaxNoise};
// The highest value is the most that Apply's cast to 32 bits can hold without loss.
constexpr Number kSeedValue{10, "a number", 0, UINT32_MAX};
constexpr Number kBitValue{10, "a bit number", 0, card_model::kDataBits - 1};
constexpr Number kChannelValue{10, "a channel number", 0, kestrawl::kChannels - 1};

// --byte-order's words, the manual's order first.
const char* OrderWord(kestrawl::ByteOrder order) {
  // Indexed by the enumerator's value, so the names' table has to stand in the order of the enum.
  return kestrawl::kByteOrderNames[static_cast<int>(order)].cardWord;
}
// "manual or swapped", written once at the start into a buffer of its own: the start-up
// asks the heap for nothing more than the words' table did.
char orderWords[32];
// The variable is there so that its initializer fills the buffer at start-up; kOptions holds only
// the buffer's address.
const int orderWordsLength = std::snprintf(orderWords, sizeof orderWords, "%s or %s",
                                           OrderWord(kestrawl::ByteOrder::kManual),
                                           OrderWord(kestrawl::ByteOrder::kHighFirst));

bool ReadOrder(const char* value, kestrawl::ByteOrder& order, std::string& why) {
  for (const kestrawl::ByteOrderName& o : kestrawl::kByteOrderNames)
    if (std::strcmp(value, o.cardWord) == 0) {
      order = o.order;
      return true;
    }
  why = "'" + escape::Text(value) + "' is neither " + OrderWord(kestrawl::ByteOrder::kManual) +
        " nor " + OrderWord(kestrawl::ByteOrder::kHighFirst);
  return false;
}

const command_line::Option kOptions[] = {
    {"card-base", kCardBase, &kBaseValue, nullptr},
    {"byte-order", kByteOrder, nullptr, orderWords},
    {"noise", kNoise, &kNoiseValue, nullptr},
    {"seed", kSeed, &kSeedValue, nullptr},
    {"channel-tag", kChannelTag, nullptr, nullptr},
    {"stuck-bit", kStuckBit, &kBitValue, nullptr},
    {"dead-channel", kDeadChannel, &kChannelValue, nullptr},
    {"replay", kReplay, nullptr, "a recording's file name"},
};
constexpr int kOptionCount = sizeof kOptions / sizeof kOptions[0];

// The options that set up the simulated card, which a replay has no use for: the recording
// holds the bytes as the card gave them, at the base it answered at.
bool SetsUpTheCard(int id) {
  return id >= kCardBase && id <= kDeadChannel;
}

bool Apply(Outcome& into, int id, const char* value, std::string& why) {
  using command_line::ReadNumber;
  std::uint64_t n = 0;
  card_model::Config& c = into.config;
  // Keeps the name of the first card option given, for the refusal in Read: with --noise 3 --seed
  // 5 --replay FILE, it is noise that gets named.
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
      // Repeated options add up: bits 0 and 3 set 1 and 8, together 9.
      c.stuckBits = static_cast<std::uint16_t>(c.stuckBits | 1u << n);
      return true;
    case kDeadChannel:
      if (!ReadNumber(kChannelValue, value, n, why)) return false;
      // The one is 64 bits wide because a plain int could not be shifted by 32 or more.
      c.deadChannels |= std::uint64_t{1} << n;
      return true;
    case kChannelTag:
      c.channelTag = true;
      return true;
    case kReplay:
      into.replay = value;
      return true;
    default:
      return run_options::Apply(into.run, id, value, why);
  }
}

}  // namespace

Outcome Read(int argc, char* const argv[]) {
  Outcome out;
  std::vector<command_line::Option> all(kOptions, kOptions + kOptionCount);
  all.insert(all.end(), run_options::kOptions, run_options::kOptions + run_options::kCount);
  // Only the base part is assigned. Apply has by then filled the other members through the lambda,
  // and assigning a whole new Outcome would wipe them.
  static_cast<command_line::Outcome&>(out) = command_line::Read(
      argc, argv, all.data(), static_cast<int>(all.size()),
      [&out](int id, const char* value, std::string& why) { return Apply(out, id, value, why); });
  run_options::Settle(out.run, out);
  // Tested after the pass, so --replay may stand before or after the card's option. An action
  // other than a run is left as it is.
  if (out.action == command_line::Action::kRun && out.replay != nullptr &&
      out.cardOption != nullptr) {
    out.action = command_line::Action::kRefuse;
    out.error = std::string("--") + out.cardOption +
                " cannot go with --replay, which answers with the recording's bytes as the card "
                "gave them";
  }
  return out;
}

}  // namespace card_options
