// The words of each finding, for the three places that show them: standard error's lines
// at the end of a run (what was found and what to do), the screen's gap between the tables
// (a few columns a finding) and a chart's caption on the page (what was found on that
// channel). Each finding is worded here alone, into the caller's buffer.
#pragma once

#include <cstddef>

#include "verdict/findings.hpp"

namespace kestrawl::verdict {

enum class Words {
  kLine,     // a line of the verdict, before it is wrapped; a consequence is indented
  kBrief,    // the screen's gap: short, cut by the gap
  kCaption,  // a chart's caption: what the channel shows, without a list of channels
};

// What the verdict says when it found nothing besides the byte order.
inline constexpr const char* kNothingElse = "nothing else found";

// Words finding `at` of `findings` as `words` asks into `text` ("" where those words say
// nothing of it: a consequence in a caption, the other table's tag there), and returns how
// many findings of the list, from `at` on, the words cover: one, or for a caption every
// neighbouring line stuck alike ("lines 9-15 stuck at 1"). A caption gives the figures of
// `channel`, the channel of its chart (the finding's first channel when none is given).
int Word(const Findings& findings, int at, Words words, char* text, std::size_t size,
         int channel = -1);

}  // namespace kestrawl::verdict
