#include "programs/options/command_line.hpp"

#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "messages/escape.hpp"
#include "messages/exit_status.hpp"
#include "messages/messages.hpp"

namespace command_line {

namespace {

enum : int { kHelp = 1, kVersion = 2 };

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

struct Table {
  const Option* options;
  int count;
};

const Option* Find(const Table& table, int id) {
  for (int i = 0; i < table.count; ++i)
    if (table.options[i].id == id) return &table.options[i];
  return nullptr;
}

const char* Name(const Table& table, int id) {
  if (id == kHelp) return "help";
  if (id == kVersion) return "version";
  const Option* o = Find(table, id);
  return o ? o->name : "?";
}

// What an option given without its value needs.
std::string Wanted(const Option& o) {
  if (o.number == nullptr) return o.words;
  return std::string(o.number->what) + " (" + Limits(*o.number).text + ")";
}

// getopt_long has refused the word `word` (or the short option `letter`): why, in words.
std::string Fault(const Table& table, int result, int letter, const char* word) {
  const Option* o = Find(table, letter);
  if (result == ':' && o != nullptr) return std::string("--") + o->name + " needs " + Wanted(*o);
  if (letter == kHelp || letter == kVersion || o != nullptr)
    return std::string("--") + Name(table, letter) + " takes no value";
  if (letter != 0) return std::string("unknown option '-") + static_cast<char>(letter) + "'";
  // A long option that names none of ours, or the start of more than one.
  std::string given(word + 2, std::strcspn(word + 2, "="));
  std::string matches;
  int count = 0;
  auto consider = [&](const char* name) {
    if (std::strncmp(name, given.c_str(), given.size()) != 0) return;
    matches += (count++ == 0 ? "--" : " or --") + std::string(name);
  };
  for (int i = 0; i < table.count; ++i) consider(table.options[i].name);
  consider("help");
  consider("version");
  if (count > 1)
    return std::string("ambiguous option '--") + escape::Text(given.c_str()) + "' (" + matches +
           ")";
  return std::string("unknown option '") + escape::Text(word) + "'";
}

std::vector<option> GetoptTable(const Table& table) {
  std::vector<option> list;
  for (int i = 0; i < table.count; ++i) {
    const Option& o = table.options[i];
    list.push_back({o.name, o.words || o.number ? required_argument : no_argument, nullptr, o.id});
  }
  list.push_back({"help", no_argument, nullptr, kHelp});
  list.push_back({"version", no_argument, nullptr, kVersion});
  list.push_back({nullptr, 0, nullptr, 0});
  return list;
}

// "+:" and every option whose id is a character, as -c or -c VALUE.
std::string ShortOptions(const Table& table) {
  std::string letters = "+:";
  for (int i = 0; i < table.count; ++i) {
    const Option& o = table.options[i];
    if (o.id >= kFirstId) continue;
    letters += static_cast<char>(o.id);
    if (o.words || o.number) letters += ':';
  }
  return letters;
}

void WriteHelp(const Help& help) {
  std::printf("Usage: %s %s\n", messages::ProgramName(),
              help.arguments != nullptr ? help.arguments : "[OPTION]...");
  help.about();
  std::printf(
      "\n"
      "  --help               show this help and exit\n"
      "  --version            show the version and exit\n");
  if (help.after != nullptr) std::printf("\n%s", help.after);
}

// The column an option's help lines begin in, counted from 0.
constexpr int kHelpColumn = 23;

// "  -o, --output PAGE": the option and its value's name, as its first help line begins.
int WriteName(const Option& o) {
  int used = std::printf("  ");
  if (o.id < kFirstId) used += std::printf("-%c, ", static_cast<char>(o.id));
  used += std::printf("--%s", o.name);
  if (o.argument != nullptr) used += std::printf(" %s", o.argument);
  return used;
}

}  // namespace

void WriteOptions(const Option* options, int count) {
  for (int i = 0; i < count; ++i) {
    const Option& o = options[i];
    if (o.help == nullptr) continue;
    std::printf("%*s", kHelpColumn - WriteName(o), "");
    for (const char* c = o.help; *c != '\0'; ++c)
      if (*c == '\n')
        std::printf("\n%*s", kHelpColumn, "");
      else
        std::putchar(*c);
    std::putchar('\n');
  }
}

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
    error = "'" + escape::Text(text) + "' is not " + number.what + " (" + Limits(number).text + ")";
    return false;
  }
  if (v < number.low || v > number.high) {
    error = "'" + escape::Text(text) + "' is out of range (" + Limits(number).text + ")";
    return false;
  }
  value = v;
  return true;
}

Outcome Read(int argc, char* const argv[], const Option* options, int count, const Apply& apply) {
  Table table{options, count};
  std::vector<option> list = GetoptTable(table);
  std::string shortOptions = ShortOptions(table);
  Outcome out;
  // Options only, in order ("+"), and every fault reported here rather than by getopt (":").
  optind = 0;  // a fresh scan of a new argv
  opterr = 0;
  for (;;) {
    int result = getopt_long(argc, argv, shortOptions.c_str(), list.data(), nullptr);
    if (result == -1) break;
    if (result == kHelp || result == kVersion) {
      out.action = result == kHelp ? Action::kHelp : Action::kVersion;
      return out;
    }
    if (result == '?' || result == ':') {
      out.action = Action::kRefuse;
      out.error = Fault(table, result, optopt, argv[optind - 1]);
      return out;
    }
    std::string why;
    if (!apply(result, optarg, why)) {
      out.action = Action::kRefuse;
      out.error = std::string("--") + Name(table, result) + " " + why;
      return out;
    }
  }
  if (optind < argc) {
    out.action = Action::kRefuse;
    out.error = "unexpected argument '" + escape::Text(argv[optind]) + "'";
  }
  return out;
}

namespace {

// The answer is the run's whole output: one that did not reach the standard output (a full
// disk, a closed pipe) is a failure, said in one line.
int Written(const char* what) {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  int error = errno;
  messages::Error("cannot write the %s to the standard output: %s", what,
                  std::strerror(error != 0 ? error : EIO));
  return 1;
}

}  // namespace

int Answer(const Outcome& outcome, const Help& help) {
  switch (outcome.action) {
    case Action::kHelp:
      errno = 0;
      WriteHelp(help);
      return Written("help");
    case Action::kVersion:
      errno = 0;
      std::printf("%s %s\n", messages::ProgramName(), KESTRAWL_VERSION);
      return Written("version");
    case Action::kRefuse:
      messages::Error("%s; try '%s --help'", outcome.error.c_str(), messages::ProgramName());
      return 2;
    case Action::kRun:
      break;
  }
  return exit_status::kRun;
}

}  // namespace command_line
