// Which scan screen the terminal gets: the full 80 x 50 one wherever it fits, the compact
// one (diag/compact_layout.hpp) from 80 x 24 up to that, or the one asked for; and what
// the program draws on, told to the terminal.
#include "console/console.hpp"
#include "diag/compact_layout.hpp"
#include "diag/diag.hpp"
#include "platform/display.hpp"

namespace kestrawl {

Layout ChooseLayout(options::Layout asked) {
  if (asked == options::Layout::kFull) return Layout::kFull;
  if (asked == options::Layout::kCompact) return Layout::kCompact;
  display::Extent size = display::TerminalSize();
  bool fits = size.columns >= console::kColumns && size.rows >= console::kRows;
  return fits ? Layout::kFull : Layout::kCompact;
}

// The least the screens asked for are drawn on: the full screen's size for --layout full,
// else the compact one's, the full screen's top rows showing on a terminal just made too
// small for it until the scan draws the compact one.
void NeedFor(options::Layout asked) {
  if (asked == options::Layout::kFull)
    display::Need(display::Extent{console::kColumns, console::kRows});
  else
    display::Need(display::Extent{kCompactColumns, kCompactRows});
}

}  // namespace kestrawl
