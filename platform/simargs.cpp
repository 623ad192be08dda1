#include "platform/simargs.hpp"

#include <getopt.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace simargs {

namespace {

enum Id {
  kCardBase = 0x100,  // above every character, so that no id reads as a short option
  kByteOrder,
  kNoise,
  kSeed,
  kChannelTag,
  kStuckBit,
  kDeadChannel,
  kHelp,
  kVersion,
};

constexpr option kOptions[] = {
    {"card-base", required_argument, nullptr, kCardBase},
    {"byte-order", required_argument, nullptr, kByteOrder},
    {"noise", required_argument, nullptr, kNoise},
    {"seed", required_argument, nullptr, kSeed},
    {"channel-tag", no_argument, nullptr, kChannelTag},
    {"stuck-bit", required_argument, nullptr, kStuckBit},
    {"dead-channel", required_argument, nullptr, kDeadChannel},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};
constexpr int kOptionCount = sizeof kOptions / sizeof kOptions[0] - 1;

// A numeric value and what it must be, as the messages name it.
struct Number {
  int radix;
  const char* what;   // "a count"
  const char* range;  // "0 to 4095", in the radix the value is written in
  std::uint64_t low;
  std::uint64_t high;
};

constexpr Number kBaseValue{16, "a hexadecimal address", "100 to 3F0", simcard::kLowestBase,
                            simcard::kHighestBase};
constexpr Number kNoiseValue{10, "a count", "0 to 4095", 0, simcard::kMaxNoise};
constexpr Number kSeedValue{10, "a number", "0 to 4294967295", 0, UINT32_MAX};
constexpr Number kBitValue{10, "a bit number", "0 to 15", 0, simcard::kDataBits - 1};
constexpr Number kChannelValue{10, "a channel number", "0 to 47", 0, simcard::kChannels - 1};

const char* Name(int id) {
  for (int i = 0; i < kOptionCount; ++i)
    if (kOptions[i].val == id) return kOptions[i].name;
  return "?";
}

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// The whole text must be the number: no sign, no blanks, nothing after it. A hexadecimal
// value may begin with 0x.
bool ReadNumber(const Number& number, const char* text, std::uint64_t& value, std::string& error) {
  const char* digits = text;
  if (number.radix == 16 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits += 2;
  // Capped well above every limit, so that a long string of digits cannot wrap round.
  constexpr std::uint64_t kCap = std::uint64_t{1} << 40;
  bool digitsOnly = *digits != '\0';
  std::uint64_t v = 0;
  for (const char* c = digits; *c != '\0' && digitsOnly; ++c) {
    int digit = DigitValue(*c);
    digitsOnly = digit < number.radix;
    v = std::min(v * static_cast<std::uint64_t>(number.radix) + static_cast<std::uint64_t>(digit),
                 kCap);
  }
  if (!digitsOnly) {
    error = std::string("'") + text + "' is not " + number.what + " (" + number.range + ")";
    return false;
  }
  if (v < number.low || v > number.high) {
    error = std::string("'") + text + "' is out of range (" + number.range + ")";
    return false;
  }
  value = v;
  return true;
}

// Applies one option with its value to the outcome; false, with the error set, when the
// value is refused.
bool Apply(int id, const char* value, Outcome& out) {
  std::uint64_t n = 0;
  std::string why;
  bool ok = true;
  simcard::Config& c = out.config;
  switch (id) {
    case kCardBase:
      if ((ok = ReadNumber(kBaseValue, value, n, why))) c.base = static_cast<std::uint16_t>(n);
      break;
    case kByteOrder:
      ok = std::strcmp(value, "manual") == 0 || std::strcmp(value, "swapped") == 0;
      if (ok) c.swapped = value[0] == 's';
      if (!ok) why = std::string("'") + value + "' is neither manual nor swapped";
      break;
    case kNoise:
      if ((ok = ReadNumber(kNoiseValue, value, n, why))) c.noise = static_cast<int>(n);
      break;
    case kSeed:
      if ((ok = ReadNumber(kSeedValue, value, n, why))) c.seed = static_cast<std::uint32_t>(n);
      break;
    case kStuckBit:
      if ((ok = ReadNumber(kBitValue, value, n, why)))
        c.stuckBits = static_cast<std::uint16_t>(c.stuckBits | 1u << n);
      break;
    case kDeadChannel:
      if ((ok = ReadNumber(kChannelValue, value, n, why))) c.deadChannels |= std::uint64_t{1} << n;
      break;
    case kChannelTag:
      c.channelTag = true;
      break;
    default:
      break;
  }
  if (!ok) out.error = std::string("--") + Name(id) + " " + why;
  return ok;
}

// What an option given without its value needs.
std::string Wanted(int id) {
  const Number* number = id == kCardBase      ? &kBaseValue
                         : id == kNoise       ? &kNoiseValue
                         : id == kSeed        ? &kSeedValue
                         : id == kStuckBit    ? &kBitValue
                         : id == kDeadChannel ? &kChannelValue
                                              : nullptr;
  if (number == nullptr) return "manual or swapped";
  return std::string(number->what) + " (" + number->range + ")";
}

// getopt_long has refused the word `word` (or the short option `letter`): why, in words.
std::string Fault(int result, int letter, const char* word) {
  if (result == ':') return std::string("--") + Name(letter) + " needs " + Wanted(letter);
  if (letter >= kCardBase) return std::string("--") + Name(letter) + " takes no value";
  if (letter != 0) return std::string("unknown option '-") + static_cast<char>(letter) + "'";
  // A long option that names none of ours, or the start of more than one.
  std::string given(word + 2, std::strcspn(word + 2, "="));
  std::string matches;
  int count = 0;
  for (int i = 0; i < kOptionCount; ++i) {
    if (std::strncmp(kOptions[i].name, given.c_str(), given.size()) != 0) continue;
    matches += (count++ == 0 ? "--" : " or --") + std::string(kOptions[i].name);
  }
  if (count > 1) return std::string("ambiguous option '--") + given + "' (" + matches + ")";
  return std::string("unknown option '") + word + "'";
}

}  // namespace

Outcome Read(int argc, char* const argv[]) {
  Outcome out;
  // Options only, in order ("+"), and every fault reported here rather than by getopt (":").
  optind = 0;  // a fresh scan of a new argv
  opterr = 0;
  for (;;) {
    int result = getopt_long(argc, argv, "+:", kOptions, nullptr);
    if (result == -1) break;
    if (result == kHelp || result == kVersion) {
      out.action = result == kHelp ? Action::kHelp : Action::kVersion;
      return out;
    }
    if (result == '?' || result == ':') {
      out.action = Action::kRefuse;
      out.error = Fault(result, optopt, argv[optind - 1]);
      return out;
    }
    if (!Apply(result, optarg, out)) {
      out.action = Action::kRefuse;
      return out;
    }
  }
  if (optind < argc) {
    out.action = Action::kRefuse;
    out.error = std::string("unexpected argument '") + argv[optind] + "'";
  }
  return out;
}

}  // namespace simargs
