// The terminal's own cursor moves, from its terminfo description: kept apart, as the
// description's header defines names as macros.
#include <curses.h>
#include <term.h>

#include "bench/line_moves.hpp"
#include "tests/support/floor.hpp"

namespace bench {

namespace {

bool Has(const char* name) {
  char* value = tigetstr(const_cast<char*>(name));
  return value != nullptr && value != reinterpret_cast<char*>(-1);
}

}  // namespace

support::Moves MovesOf(const std::string& term) {
  support::Moves moves;
  int error = 0;
  if (setupterm(const_cast<char*>(term.c_str()), -1, &error) != OK) return moves;
  moves.columnAbsolute = Has("hpa");
  moves.rowAbsolute = Has("vpa");
  const char* ht = tigetstr(const_cast<char*>("ht"));
  moves.tabs =
      Has("ht") && ht[0] == '\t' && ht[1] == '\0' && tigetnum(const_cast<char*>("it")) == 8;
  const char* enter = tigetstr(const_cast<char*>("smacs"));
  moves.shiftOut = Has("smacs") && enter[0] == '\016';
  del_curterm(cur_term);
  return moves;
}

}  // namespace bench
