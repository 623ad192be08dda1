// Which of the cheaper cursor moves and shifts a terminal type has, from terminfo.
#pragma once

#include <string>

#include "tests/support/floor.hpp"

namespace bench {

// The ANSI minimum for a type terminfo does not know.
support::Moves MovesOf(const std::string& term);

}  // namespace bench
