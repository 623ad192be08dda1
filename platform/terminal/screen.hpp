// The console's screen as the host terminal shows it: the terminal's strings and modes, what
// the painter knows the terminal shows, its size and what the program draws on. What each
// call does is the display seam's (platform/display.hpp), whose functions hand on to the
// one Screen of the host terminal (platform/terminal/host.hpp); it writes through that
// terminal's output line.
#pragma once

#include <termios.h>

#include "console/console.hpp"
#include "console/painter.hpp"
#include "platform/display.hpp"
#include "platform/terminal/output.hpp"
#include "platform/terminal/wait.hpp"

namespace keys {
class Decoder;
}

namespace terminal {

class Screen {
 public:
  Screen(output::Line& line, keys::Decoder& decoder, wait::Looks& looks)
      : line(line), decoder(decoder), looks(looks) {}
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  bool Open();
  void Headless();
  void Present();
  void PresentText();
  void Refit();
  display::Extent TerminalSize();
  void Need(display::Extent need);
  void Close();

 private:
  void TakeTerminalSize();
  void TakeModes();
  void GiveModesBack();
  void Send(const painter::Out& out);
  painter::Out Space();
  void ShowNotice();
  bool Paint(bool withCursor);
  void Show(bool withCursor);
  void Fit(bool now);

  output::Line& line;
  keys::Decoder& decoder;
  wait::Looks& looks;
  bool open = false;
  painter::Terminal described;        // this terminal's strings
  painter::State painted{described};  // what the painter knows it shows
  termios found{};                    // the terminal's modes as the program found them
  bool haveFound = false;
  // The terminal is smaller than the console: it shows the notice instead, and the console's
  // changes wait until it is large enough.
  bool tooSmall = false;
  bool noticeDue = false;
  int columns = 0;  // the terminal's size, as far as the program uses it
  int rows = 0;
  display::Extent needed{console::kColumns, console::kRows};  // what the program draws on
};

}  // namespace terminal
