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

void NeedFor(Layout layout) {
  if (layout == Layout::kFull)
    display::Need(display::Extent{console::kColumns, console::kRows});
  else
    display::Need(display::Extent{kCompactColumns, kCompactRows});
}

// The dialogue and the introduction stand within the compact screen's rows.
void NeedForDialogue(options::Layout asked) {
  NeedFor(asked == options::Layout::kFull ? Layout::kFull : Layout::kCompact);
}

}  // namespace kestrawl
