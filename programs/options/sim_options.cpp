/*
 * Reads the simulated card's options into a card configuration, or notes a recording to be
 * replayed instead. The shared reader hands the values of this table to Apply, which checks and
 * stores them, with helpers for values that need more than a plain number's check. Several faults
 * are kept as bit masks, so repeating such an option adds to what is already there. When the whole
 * line is read, Read refuses --replay together with an option that sets up the card. The number
 * limits serve the help texts as well as the checks.
 */
#include "programs/options/sim_options.hpp"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string_view>
#include <vector>

#include "messages/escape.hpp"
#include "messages/words.hpp"
#include "programs/options/run_options.hpp"

namespace sim_options {

namespace {

using command_line::Number;
using command_line::Words;
using run_options::kBaseValue;

// The order matters: SetsUpTheCard takes kCardBase to kFaultCycles as one span, so a new option
// that sets up the card goes inside it, and one that may go with a replay goes after it. The ids
// must also stay below run_options::kFirstId, or the shared Read would take them for its own.
enum Id {
  kCardBase = command_line::kFirstId,
  kByteOrder,
  kNoise,
  kSeed,
  kChannelTag,
  kStuckBit,
  kDeadChannel,
  kSelectLine,
  kSwapChannels,
  kPreviousInput,
  kGain,
  kOffset,
  kDrift,
  kFrozenChannel,
  kMissingBit,
  kRangeIgnored,
  kInputs,
  kFaultCycles,
  kReplay,
};

constexpr Number kNoiseValue{10, "a count", 0, kMostNoise};
// Reaches up to the largest 32-bit value, so the cast in Apply loses nothing.
constexpr Number kSeedValue{10, "a number", 0, UINT32_MAX};
// This limit and the channels' one below bound the shift counts with which Apply sets bits in the
// fault masks; both count from 0, hence the - 1.
constexpr Number kBitValue{10, "a bit number", 0, kestrawl::kDataLines - 1};
constexpr Number kChannelValue{10, "a channel number", 0, kestrawl::kChannels - 1};
constexpr Number kCycleValue{10, "a cycle number", 1, run_options::kLongestRun};

// --byte-order's words, the manual's order first.
constexpr const char* OrderWord(kestrawl::ByteOrder order) {
  // The order's number is used as the index, so kByteOrderNames must list the orders by their
  // values.
  return kestrawl::kByteOrderNames[static_cast<int>(order)].cardWord;
}
constexpr const char* kManualWord = OrderWord(kestrawl::ByteOrder::kManual);
constexpr const char* kSwappedWord = OrderWord(kestrawl::ByteOrder::kHighFirst);
// "manual or swapped"
constexpr Words kOrderWords = Words{}.Put(kManualWord).Put(" or ").Put(kSwappedWord);

// The word must match exactly, letter case included; `order` is untouched on a refusal.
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
  // Without a dash, find gives npos and substr takes the whole text, so "5" becomes cycles 5 to 5;
  // "3-7" becomes 3 to 7.
  std::size_t dash = text.find('-');
  std::string first = text.substr(0, dash),
              last = dash == std::string::npos ? first : text.substr(dash + 1);
  std::uint64_t from = 0, to = 0;
  const std::string limits = command_line::Limits(kCycleValue).text;
  // Tested before the numbers are read, so that "-7" is told of its missing first cycle and "3-"
  // of its missing last one.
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
  // Equal ends pass, as a span of one cycle.
  if (from > to) {
    why = "'" + escape::Text(value) + "' ends before it begins: give A-B with A no more than B";
    return false;
  }
  // Stored once both ends have passed, so a refused value leaves the old span; at most 1000000000
  // each, they fit in 32 bits.
  c.faultFirst = static_cast<std::uint32_t>(from);
  c.faultLast = static_cast<std::uint32_t>(to);
  return true;
}

// A decimal number as written ("-0.25", "1.02"), finite and within `low` to `high`.
bool ReadDecimal(const char* value, double low, double high, const char* what, double& into,
                 std::string& why) {
  std::string_view text = value;
  const char* end = text.data() + text.size();
  // The whole text must be used up: "1.5V" stops at the V, and "1e1" at the e, since the fixed
  // format takes no exponent. from_chars does read "inf" and "nan", which isfinite then refuses.
  // `into` is written before the limits are tested, so its value counts only when true is
  // returned.
  auto [at, fault] = std::from_chars(text.data(), end, into, std::chars_format::fixed);
  if (fault == std::errc{} && at == end && !text.empty() && std::isfinite(into) && into >= low &&
      into <= high)
    return true;
  char limits[64];
  // The general format drops needless zeros: limits of -20 and 20 print as "-20 to 20".
  std::snprintf(limits, sizeof limits, "%g to %g", low, high);
  why = "'" + escape::Text(value) + "' is not " + what + " (" + limits + ")";
  return false;
}

// "A:B", two numbers of `number` with a colon between them.
bool ReadPair(const Number& first, const Number& second, const char* value, char separator,
              std::uint64_t& a, std::uint64_t& b, std::string& why) {
  std::string text = value;
  // Split at the first separator, each side then being held to its own limits. `a` may be set
  // although the second number fails, so the callers read into locals and store them after
  // success.
  std::size_t at = text.find(separator);
  if (at == std::string::npos) {
    why = "'" + escape::Text(value) + "' is not two numbers with '" + separator + "' between them";
    return false;
  }
  return command_line::ReadNumber(first, text.substr(0, at).c_str(), a, why) &&
         command_line::ReadNumber(second, text.substr(at + 1).c_str(), b, why);
}

constexpr Number kSelectBitValue{10, "a channel-select line", 0, 5};
constexpr Number kLevelValue{10, "a level (0 or 1)", 0, 1};
constexpr Number kReadingBitValue{10, "a bit of the reading", 0, 11};
constexpr double kMostVolts = 20;  // beyond every range's ends

bool ReadSelectLine(card_model::Config& c, const char* value, std::string& why) {
  std::uint64_t line = 0, level = 0;
  if (!ReadPair(kSelectBitValue, kLevelValue, value, ':', line, level, why)) return false;
  c.selectLine = static_cast<int>(line);
  c.selectValue = static_cast<int>(level);
  return true;
}

bool ReadSwap(card_model::Config& c, const char* value, std::string& why) {
  std::uint64_t a = 0, b = 0;
  if (!ReadPair(kChannelValue, kChannelValue, value, ',', a, b, why)) return false;
  // A channel crossed with itself would be no fault at all, so it is refused rather than accepted
  // without effect.
  if (a == b) {
    why = "'" + escape::Text(value) + "' names one channel twice: give two channels";
    return false;
  }
  // One pair is kept, so a later --inputs-crossed replaces an earlier one instead of adding to it.
  c.swapped[0] = static_cast<int>(a);
  c.swapped[1] = static_cast<int>(b);
  return true;
}

// "BIT", or "BIT:A-B" for channels A to B alone; the bits add up.
bool ReadMissing(card_model::Config& c, const char* value, std::string& why) {
  std::string text = value;
  // "3:2-4" splits into bit 3 and the span 2-4. Without a colon, substr(0, npos) is the whole
  // text, and the mask of channels is left alone.
  std::size_t colon = text.find(':');
  std::uint64_t bit = 0, from = 0, to = kestrawl::kChannels - 1;
  if (!command_line::ReadNumber(kReadingBitValue, text.substr(0, colon).c_str(), bit, why))
    return false;
  if (colon != std::string::npos) {
    std::string span = text.substr(colon + 1);
    // A single channel becomes a span of itself, "5" to "5-5", so that ReadPair can read both
    // forms.
    if (span.find('-') == std::string::npos) span += "-" + span;
    if (!ReadPair(kChannelValue, kChannelValue, span.c_str(), '-', from, to, why)) return false;
    if (from > to) {
      why =
          "'" + escape::Text(value) + "' ends before it begins: give BIT:A-B with A no more than B";
      return false;
    }
    // Channels 2 to 4 set 0x1C. The one is made 64 bits wide before the shift, as a plain int
    // would not reach the higher channels. Channels and bits are gathered in two separate masks,
    // so "3:2-4" followed by "5:6" gives bits 3 and 5, and channels 2, 3, 4 and 6.
    for (std::uint64_t ch = from; ch <= to; ++ch) c.missingChannels |= std::uint64_t{1} << ch;
  }
  // The shift binds tighter than the |, so bit 3 adds 8 to the mask. The result is wider than the
  // field, hence the cast; a bit of at most 11 fits.
  c.missingBits = static_cast<std::uint16_t>(c.missingBits | 1u << bit);
  return true;
}

// The bench's inputs: a header, then "channel,volts" a line, or with a step or a sweep
// "channel,volts,to_volts,from_cycle,to_cycle"; "all" for the channel sets every input, and
// a later line overrides an earlier one.
constexpr std::string_view kInputsHeader = "channel,volts";
// Either header admits both kinds of line, since InputLine goes by the number of fields on the
// line itself.
constexpr std::string_view kInputsLongHeader = "channel,volts,to_volts,from_cycle,to_cycle";

// Takes one line into the inputs. Its fields are checked before an input is written, so a refused
// line changes nothing.
bool InputLine(card_model::Config& c, const std::string& line, std::string& why) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  // After the last comma find gives npos, and the length npos - start is cut to what remains.
  // "3,1.5" gives 2 fields; "3,1.5," gives 3, the last one empty, and is refused by the count
  // below.
  for (;;) {
    std::size_t comma = line.find(',', start);
    fields.push_back(line.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (fields.size() != 2 && fields.size() != 5) {
    why = std::to_string(fields.size()) + " fields, not 2 (channel,volts) or 5 (channel,volts," +
          "to_volts,from_cycle,to_cycle)";
    return false;
  }
  card_model::Input in{.set = true};
  if (!ReadDecimal(fields[1].c_str(), -kMostVolts, kMostVolts, "a number of volts", in.volts, why))
    return false;
  // A line of two fields means one steady voltage, so both ends are the same; five fields
  // overwrite the second end below.
  in.toVolts = in.volts;
  if (fields.size() == 5) {
    std::uint64_t from = 0, to = 0;
    if (!ReadDecimal(fields[2].c_str(), -kMostVolts, kMostVolts, "a number of volts", in.toVolts,
                     why) ||
        !command_line::ReadNumber(kCycleValue, fields[3].c_str(), from, why) ||
        !command_line::ReadNumber(kCycleValue, fields[4].c_str(), to, why))
      return false;
    // Equal cycles pass, which is how a step is written.
    if (from > to) {
      why = "the sweep ends (cycle " + fields[4] + ") before it begins (cycle " + fields[3] + ")";
      return false;
    }
    in.from = static_cast<std::uint32_t>(from);
    in.to = static_cast<std::uint32_t>(to);
  }
  // The values are copied over every input, so an "all" line wipes out the lines of single
  // channels before it. With "all,0" first and "3,1.5" after it, channel 3 has 1.5 volts and the
  // others 0.
  if (fields[0] == "all") {
    for (card_model::Input& each : c.inputs) each = in;
    return true;
  }
  // Held to kChannels - 1 before it is used as an index.
  std::uint64_t ch = 0;
  if (!command_line::ReadNumber(kChannelValue, fields[0].c_str(), ch, why)) return false;
  c.inputs[ch] = in;
  return true;
}

bool ReadInputs(card_model::Config& c, const char* path, std::string& why) {
  std::ifstream file(path);
  if (!file) {
    why = "cannot read the inputs '" + escape::Text(path) + "': " + std::strerror(errno);
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(file, line)) {
    ++number;
    // A file with CR LF line ends leaves the CR on the line, where it would spoil the comparison
    // with the header and the last number of a line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The first line has to be one of the two headers exactly, so a blank first line is refused as
    // well.
    bool header = number == 1;
    if (header && line != kInputsHeader && line != kInputsLongHeader) {
      why = "'" + escape::Text(path) + "' line 1: the header is '" + escape::Text(line.c_str()) +
            "', not '" + std::string(kInputsHeader) + "' or '" + std::string(kInputsLongHeader) +
            "'";
      return false;
    }
    // Blank lines are passed over only after they have been counted, so the number in a message is
    // the one an editor shows.
    if (header || line.empty()) continue;
    if (!InputLine(c, line, why)) {
      // The right side is built from the old text before the assignment, so InputLine's reason
      // ends up behind the file and line it belongs to.
      why = "'" + escape::Text(path) + "' line " + std::to_string(number) + ": " + why;
      return false;
    }
  }
  // The loop ends alike at the end of the file and on a failure; bad() tells a read error from the
  // ordinary end. number stays 0 when not one line could be read, as from an empty file.
  if (file.bad() || number == 0) {
    why = "'" + escape::Text(path) + "' holds no inputs: give a header, then channel,volts lines";
    return false;
  }
  return true;
}

// What --help says of each, from the constants the values are read against.
constexpr card_model::Config kUsual{};
// This and the texts after it are named constants because the option table stores pointers into
// them.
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
// Lines below kLinesOfAByte are shown as the bits of +0 and the rest as those of +1, so the two
// spans join without a gap or an overlap.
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
        .Put("the faults above and --noise hold in cycles A to B only\n(")
        .Put(command_line::Limits(kCycleValue).text)
        .Put("; -B may be left out); the\nothers are sound, with the default noise");

// Where a Number is given, Apply checks with the same constant, and the two must stay paired.
// Where words stand instead, a helper reads the value, and limits written out in the help, such as
// 0 to 11 for --missing, have to be kept in step by hand.
const command_line::Option kOptions[] = {
    {"card-base", kCardBase, &kBaseValue, nullptr, "HEX", kBaseHelp.text},
    {"byte-order", kByteOrder, nullptr, kOrderWords.text, "ORDER", kOrderHelp.text},
    {"noise", kNoise, &kNoiseValue, nullptr, "COUNTS", kNoiseHelp.text},
    {"seed", kSeed, &kSeedValue, nullptr, "N", kSeedHelp.text},
    {"channel-tag", kChannelTag, nullptr, nullptr, nullptr,
     "the low 4 bits of each word carry the channel number"},
    {"stuck-bit", kStuckBit, &kBitValue, nullptr, "BIT", kBitHelp.text},
    {"dead-channel", kDeadChannel, &kChannelValue, nullptr, "N", kChannelHelp.text},
    {"address-line", kSelectLine, nullptr, "L:V", "L:V",
     "channel-select line L (0 to 5) stuck at V (0 or 1):\nchannel n converts the input "
     "across that line"},
    {"inputs-crossed", kSwapChannels, nullptr, "A,B", "A,B",
     "channels A and B convert each other's inputs"},
    {"previous-input", kPreviousInput, nullptr, nullptr, nullptr,
     "each channel converts the input of the channel before it\n(a selection not settled)"},
    {"gain", kGain, nullptr, "a factor", "FACTOR",
     "every input's volts times FACTOR (0 to 4; 1 is sound)"},
    {"offset", kOffset, nullptr, "volts", "VOLTS", "every input's volts plus VOLTS (-20 to 20)"},
    {"drift", kDrift, nullptr, "volts", "VOLTS",
     "every input drifts by VOLTS a cycle (-1 to 1), from the\nfirst"},
    {"frozen-channel", kFrozenChannel, &kChannelValue, nullptr, "N",
     "channel N converts its first code on every cycle; may be\nrepeated"},
    {"missing", kMissingBit, nullptr, "N[:A-B]", "N[:A-B]",
     "bit N (0 to 11) of the reading never reads 1 (missing\ncodes), on channels A to B (all "
     "unless given); may be\nrepeated"},
    {"range-ignored", kRangeIgnored, nullptr, nullptr, nullptr,
     "the range register changes nothing: every range converts\nas the first"},
    {"inputs", kInputs, nullptr, "a file of inputs", "FILE",
     "the bench's inputs: a header channel,volts, then a line\nchannel,volts each (all for "
     "every channel), or with a\nheader channel,volts,to_volts,from_cycle,to_cycle a step\n"
     "(from_cycle = to_cycle) or a sweep"},
    {"fault-cycles", kFaultCycles, nullptr, "cycles A-B", "A-B", kCyclesHelp.text},
    {"replay", kReplay, nullptr, "a recording's file name", "FILE",
     "answer with the bytes of a recording, each channel's in\nturn, at the recording's base "
     "address"},
};
constexpr int kOptionCount = sizeof kOptions / sizeof kOptions[0];

// The options that set up the simulated card, which a replay has no use for: the recording
// holds the bytes as the card gave them, at the base it answered at.
bool SetsUpTheCard(int id) {
  // kReplay lies past the end of the span; inside it, --replay would be refused for clashing with
  // itself.
  return id >= kCardBase && id <= kFaultCycles;
}

// Checks one value and stores it in the card's configuration or, for --replay, beside it. False,
// with the reason in `why`, refuses the value; rules between options are left to Read.
bool Apply(Outcome& into, int id, const char* value, std::string& why) {
  using command_line::ReadNumber;
  std::uint64_t n = 0;
  card_model::Config& c = into.card;
  // Notes the first option that sets up the card, which tells Read that one was given and what to
  // call it in the message. The table is searched because Apply gets the id and not the name.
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
      // Repeated options add up: --stuck-bit 0 and then 3 give 1 | 8 = 9.
      c.stuckBits = static_cast<std::uint16_t>(c.stuckBits | 1u << n);
      return true;
    case kDeadChannel:
      if (!ReadNumber(kChannelValue, value, n, why)) return false;
      // Channel 5 sets 0x20 and leaves the channels marked before; the one is 64 bits wide so that
      // the shift can reach the higher channels.
      c.deadChannels |= std::uint64_t{1} << n;
      return true;
    case kChannelTag:
      c.channelTag = true;
      return true;
    case kSelectLine:
      return ReadSelectLine(c, value, why);
    case kSwapChannels:
      return ReadSwap(c, value, why);
    case kPreviousInput:
      c.previousInput = true;
      return true;
    case kGain:
      return ReadDecimal(value, 0, 4, "a factor", c.gain, why);
    case kOffset:
      return ReadDecimal(value, -kMostVolts, kMostVolts, "a number of volts", c.offsetVolts, why);
    case kDrift:
      return ReadDecimal(value, -1, 1, "a number of volts", c.driftVolts, why);
    case kFrozenChannel:
      if (!ReadNumber(kChannelValue, value, n, why)) return false;
      c.frozenChannels |= std::uint64_t{1} << n;
      return true;
    case kMissingBit:
      return ReadMissing(c, value, why);
    case kRangeIgnored:
      c.rangeIgnored = true;
      return true;
    case kInputs:
      // The file is read during the command line's reading, so a fault in it refuses the line. A
      // second --inputs goes over the first, changing the channels it lists and no others.
      return ReadInputs(c, value, why);
    case kFaultCycles:
      return ReadCycles(c, value, why);
    case kReplay:
      // Only the name is noted here; the file is not opened.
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

// The line on the keys is passed as the text after the options, so About need not print it.
constexpr run_options::Entries kEntries{kOptions, kOptionCount, "The simulated card:", About,
                                        run_options::kKeysHelp.text};

}  // namespace

Outcome Read(int argc, char* const argv[]) {
  Outcome out;
  // Assigns the shared part alone, through a reference to the base, since Apply has meanwhile
  // stored the card's values in `out` itself.
  static_cast<run_options::Outcome&>(out) = run_options::Read(
      argc, argv, kEntries,
      [&out](int id, const char* value, std::string& why) { return Apply(out, id, value, why); });
  // Waits for the whole line, as --replay may stand before or after the other option. The test for
  // kRun keeps --help or an earlier refusal from being overruled. An option counts as given even
  // if its value equals the default.
  if (out.action == command_line::Action::kRun && out.replay != nullptr &&
      out.cardOption != nullptr) {
    out.action = command_line::Action::kRefuse;
    // "--seed 7 --noise 2 --replay r.csv" is refused with a message that names --seed, the first
    // one given.
    out.error = std::string("--") + out.cardOption +
                " cannot go with --replay, which answers with the recording's bytes as the card "
                "gave them";
  }
  return out;
}

// The shared part of the outcome is enough here, as a refusal added by Read sits in its action and
// error.
int Answer(const Outcome& outcome) {
  return run_options::Answer(outcome, kEntries);
}

}  // namespace sim_options
