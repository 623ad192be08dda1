// The stand-in screen says "terminal given back" on Close, so that a test sees the ending's
// order on standard error, and gives the messages held meanwhile back after it.
#include "tests/fake_host.hpp"

#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>

#include "console/console.hpp"
#include "messages/messages.hpp"
#include "platform/display.hpp"
#include "platform/terminal/host.hpp"
#include "platform/terminal/wait.hpp"

namespace fake_host {

void UseHost() {
  // As the program's, in static storage: a death test's child keeps it.
  static terminal::Host host;
  terminal::Use(host);
}

std::vector<std::uint64_t> shownAt;
int refits = 0;
std::uint64_t refitAt = 0;
bool closeHangs = false;

void ResetScreen() {
  shownAt.clear();
  refits = 0;
  refitAt = 0;
}

double MillisSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

namespace {

int typist = -1;

void OpenTypistSide() {
  int terminal = -1;
  ASSERT_EQ(openpty(&typist, &terminal, nullptr, nullptr, nullptr), 0);
  termios modes{};
  tcgetattr(terminal, &modes);
  cfmakeraw(&modes);
  tcsetattr(terminal, TCSANOW, &modes);
  dup2(terminal, STDIN_FILENO);
  close(terminal);
}

}  // namespace

int TypistSide() {
  if (typist < 0) OpenTypistSide();
  return typist;
}

}  // namespace fake_host

namespace display {

bool Open() {
  return true;
}
void Present() {
  fake_host::shownAt.push_back(terminal::wait::Now());
}
void PresentText() {
  fake_host::shownAt.push_back(terminal::wait::Now());
}
void Refit() {
  ++fake_host::refits;
  fake_host::refitAt = terminal::wait::Now();
}
void Headless() {}
Extent TerminalSize() {
  return Extent{console::kColumns, console::kRows};
}
void Need(Extent) {}
void Close() {
  while (fake_host::closeHangs) pause();
  std::fprintf(stderr, "terminal given back\n");
  messages::Release();
}

}  // namespace display
