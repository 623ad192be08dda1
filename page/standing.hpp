// How a card stands after its recording: the one place that turns the verdict's findings
// into pass or fail, into the order a batch of cards is ranked in (the worst first), and
// into a few words of why, for the page's banner, the batch's table and its summary.
#pragma once

#include <cstddef>

#include "verdict/findings.hpp"

namespace page {

// From the worst to the best, the verdict's answers: a recording that could not be read
// (nothing is known of its card), a fault of the card or its installation, the byte order
// undecided, a setting or a model (the other byte order, a channel tag), no fault found
// where not everything could be checked (no bench's windows, too few cycles for the noise),
// a pass against a bench's windows.
enum class Standing { kUnread, kFault, kUndecided, kSetting, kNoFaultFound, kPass };

Standing StandingOf(const kestrawl::verdict::Findings& findings);

// "pass", "no-fault-found", "setting", "undecided", "fault" or "unread": the status in a
// word, as the batch's table, its summary and the page's classes give it.
const char* WordOf(Standing standing);
// The same in capitals, for the page's banner: "PASS", "NO FAULT FOUND", ...
const char* BannerOf(Standing standing);
// Whether a card standing so failed: a fault, a setting, the byte order undecided.
bool Failed(Standing standing);

// Whether the card is ranked before `other`: its standing worse, or as bad with more
// findings, or as many on more channels. Cards alike keep the order they were given in (a
// stable sort keeps it).
struct Rank {
  Standing standing = Standing::kUnread;
  int faults = 0;    // findings besides the byte order, consequences not counted
  int channels = 0;  // the channels they name
};
Rank RankOf(const kestrawl::verdict::Findings& findings);
bool Before(const Rank& card, const Rank& other);

// Why it stands so, in a few words ("FFF on 12; line 9 stuck at 1", "high-first byte
// order"), "" for a sound card.
void Why(const kestrawl::verdict::Findings& findings, char* text, std::size_t size);

}  // namespace page
