#include "tests/fakes.hpp"

#include <poll.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <stdexcept>

#include "card/card.hpp"
#include "console/console.hpp"
#include "platform/display.hpp"
#include "platform/keyboard.hpp"
#include "platform/timing.hpp"

namespace fake {

std::vector<std::string> transcript;
int unshownPauses = 0;

namespace {

struct TypedKey {
  std::uint64_t at;
  int code;
};

std::uint64_t now = 0;
std::deque<TypedKey> keys;

// The card state as the card layer starts it, taken before any test has changed it, so
// that every test starts from the card layer's own power-on values, not from ours.
struct CardState {
  kestrawl::uint base, channel, whatgain, counts;
  char gain[kestrawl::kGainSize];
  std::uint8_t LSB, MSB;
};

CardState PowerOn() {
  CardState s{kestrawl::base, kestrawl::channel, kestrawl::whatgain, kestrawl::counts, {},
              kestrawl::LSB,  kestrawl::MSB};
  std::memcpy(s.gain, kestrawl::gain, sizeof s.gain);
  return s;
}

const CardState powerOn = PowerOn();

std::string Line(const char* format, unsigned a, unsigned b = 0) {
  char text[32];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

}  // namespace

void Reset() {
  transcript.clear();
  unshownPauses = 0;
  ResetPorts();
  now = 0;
  keys.clear();
  SetTerminalSize(console::kColumns, console::kRows);
  display::Need(display::Extent{console::kColumns, console::kRows});
  // The tests' screen, as the program's main makes its own.
  static console::Console screen;
  console::Use(screen);
  console::Reset();
  kestrawl::base = powerOn.base;
  kestrawl::channel = powerOn.channel;
  kestrawl::whatgain = powerOn.whatgain;
  std::memcpy(kestrawl::gain, powerOn.gain, sizeof kestrawl::gain);
  kestrawl::LSB = powerOn.LSB;
  kestrawl::MSB = powerOn.MSB;
  kestrawl::counts = powerOn.counts;
}

std::uint64_t Now() {
  return now;
}

void TypeAt(std::uint64_t micros, int key) {
  keys.push_back({micros, key});
}

void Type(const std::string& text) {
  for (unsigned char c : text) TypeAt(now, c);
}

std::string ScreenText(int column, int row, int length) {
  std::string text;
  for (int i = 0; i < length; ++i) text += static_cast<char>(console::CellAt(column + i, row).ch);
  return text;
}

std::string Out(std::uint16_t port, std::uint8_t value) {
  return Line("out %03X %02X", port, value);
}
std::string In(std::uint16_t port, std::uint8_t value) {
  return Line("in %03X %02X", port, value);
}
std::string Delay(unsigned ms) {
  return Line("delay %u", ms);
}
std::string Key(int code) {
  return Line("key %u", static_cast<unsigned>(code));
}

namespace {

bool LetterOrDigit(int code) {
  return (code >= '0' && code <= '9') || (code >= 'a' && code <= 'z') ||
         (code >= 'A' && code <= 'Z');
}

}  // namespace

std::string KeyName(int code) {
  if (LetterOrDigit(code)) return std::string(1, static_cast<char>(code));
  if (code >= keyboard::kSpecialKey) return Line("Special%02X", static_cast<unsigned>(code & 0xFF));
  switch (code) {
    case '\r':
      return "Enter";
    case '\n':
      return "LineFeed";
    case '\b':
      return "Backspace";
    case keyboard::kEsc:
      return "Esc";
    case ' ':
      return "Space";
    case '@':
      return "At";
    case '+':
      return "Plus";
    case '-':
      return "Minus";
    default:
      return Line("Char%02X", static_cast<unsigned>(code));
  }
}

std::string TypedName(const std::string& typed) {
  std::string name;
  bool inWord = false;  // the last piece was letters or digits, which the next may extend
  for (unsigned char c : typed) {
    bool word = LetterOrDigit(c);
    if (!name.empty() && !(word && inWord)) name += '_';
    name += KeyName(c);
    inWord = word;
  }
  return name;
}

}  // namespace fake

namespace timing {

void delay(unsigned ms) {
  fake::transcript.push_back(fake::Delay(ms));
  fake::now += std::uint64_t{ms} * 1000;
}

// The card sees the same pause; the count tells the two apart.
void delayUnshown(unsigned ms) {
  delay(ms);
  ++fake::unshownPauses;
}

// Not a pause of the scan's: the virtual clock moves, the transcript does not.
void Sleep(unsigned ms) {
  fake::now += std::uint64_t{ms} * 1000;
}

// Nothing ends a test's run from outside: the output is waited for as it is.
void AwaitOutput(int fd) {
  pollfd out{fd, POLLOUT, 0};
  poll(&out, 1, -1);
}

std::uint64_t NowMicros() {
  return fake::now;
}

}  // namespace timing

namespace fake {
namespace {
display::Extent terminalSize{console::kColumns, console::kRows};
display::Extent needed{console::kColumns, console::kRows};
}  // namespace

void SetTerminalSize(int columns, int rows) {
  terminalSize = display::Extent{columns, rows};
}

int NeededRows() {
  return needed.rows;
}
}  // namespace fake

namespace display {

bool Open() {
  return true;
}
void Present() {}
void PresentText() {}
void Refit() {}
void Headless() {}
void Close() {}
Extent TerminalSize() {
  return fake::terminalSize;
}
void Need(Extent need) {
  fake::needed = need;
}

}  // namespace display

namespace keyboard {

bool kbhit() {
  return !fake::keys.empty() && fake::keys.front().at <= fake::now;
}

// Waiting for a key lets virtual time run on to the moment it is typed. A program left
// waiting for a key no test typed would wait for ever: the test ends there, failed.
int getch() {
  if (fake::keys.empty())
    throw std::runtime_error("the program waits for a key that no test typed");
  fake::TypedKey key = fake::keys.front();
  fake::keys.pop_front();
  if (key.at > fake::now) fake::now = key.at;
  fake::transcript.push_back(fake::Key(key.code));
  return key.code;
}

}  // namespace keyboard
