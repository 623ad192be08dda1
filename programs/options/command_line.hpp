// The shape both programs' command lines share: long options read in order, numbers read
// whole and within their limits, and what the outcome means to the user (the usage, the
// version, or one line saying what is wrong and to try --help). Each program's table, beside
// this file, lists its options with their help lines; nothing is printed while the line is
// read, so every refusal can be checked on its own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "messages/words.hpp"

namespace command_line {

enum class Action { kRun, kHelp, kVersion, kRefuse };

struct Outcome {
  Action action = Action::kRun;
  std::string error;  // what is wrong with the command line, for kRefuse
};

// A numeric value and what it must be, as the messages name it.
struct Number {
  int radix;         // 10 or 16; a hexadecimal value may begin with 0x
  const char* what;  // "a count"
  std::uint64_t low;
  std::uint64_t high;
};

// One option: --name, or --name VALUE / --name=VALUE. A value is either a Number or one of
// the words `words` names ("manual or swapped"). What --help says of it stands beside it,
// its limits made from the same Number (messages/words.hpp).
struct Option {
  const char* name;
  int id;  // from kFirstId on
  const Number* number;
  const char* words;     // nullptr for an option that takes no value
  const char* argument;  // what --help calls its value ("HEX"), nullptr for none
  const char* help;      // its lines in --help, "\n" between them; nullptr for none
};

// Option ids start above every character, so that none reads as a short option; an option
// whose id is a letter is also given as -letter.
constexpr int kFirstId = 0x100;

// "100 to 3F0": the limits, in the radix the value is written in.
constexpr Words Limits(const Number& number) {
  return Words{}.Span(number.low, number.high, number.radix);
}
// Reads `text` whole as `number`: no sign, no blanks, nothing after it. False, with `error`
// saying why, for anything else or a value outside the limits.
bool ReadNumber(const Number& number, const char* text, std::uint64_t& value, std::string& error);

// Applies one option given with its value (nullptr for none) to what the line is read
// into; false, with `error` set to why the value is refused.
using Apply = std::function<bool(int id, const char* value, std::string& error)>;

// Reads argv[1] to argv[argc - 1] against `options` (--help and --version come on top).
// --help and --version act where they stand; the first fault refuses the whole line.
Outcome Read(int argc, char* const argv[], const Option* options, int count, const Apply& apply);

// What --help says of one program. Both programs' help begins with the same usage line and
// ends with the same lines for --help and --version; between them `about` writes what the
// program does and its options, and `after`, when set, follows the last line. The usage
// line gives `arguments` after the program's name, "[OPTION]..." unless set.
struct Help {
  std::function<void()> about;
  const char* after;
  const char* arguments = nullptr;
};

// Writes the help lines of `options`, in their order: each option and its value's name,
// its lines beside them from the 24th column on.
void WriteOptions(const Option* options, int count);

// Does what the outcome asks: prints the help or the version (status 0), or reports the
// refusal in one line (status 2). Returns exit_status::kRun for an outcome that runs the
// program.
int Answer(const Outcome& outcome, const Help& help);

}  // namespace command_line
