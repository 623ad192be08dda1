// The card's modes of failure as a bench technician names them, found from the tallies
// once the findings on lines and channels stand: from the readings alone, a channel
// frozen while the others move, a dead converter or multiplexer, missing codes, a range
// register with no effect, a drift; from a bench's windows, the pattern the channels
// outside them make: a stuck channel-select line, two channels swapped, each channel
// reading the previous one's input, two inputs shorted, a common gain or offset error.
// A mode the windows show takes the channels outside as its consequences, so that the
// verdict says one line a fault, not one a channel.
#pragma once

#include "verdict/findings.hpp"

namespace kestrawl::verdict {

// Puts the modes found in `tally`'s `table`, the table the findings on channels are read in, on
// `findings`' list through `put`.
void PutModes(const Tally& tally, Findings& findings, const TableTally& table,
              void (*put)(Findings&, const Finding&));

}  // namespace kestrawl::verdict
