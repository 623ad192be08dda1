/*
 * Boils the verdict's findings on a card down to one standing, then gives that standing as a word,
 * a banner or a yes or no to having failed. For ranking, two counts settle ties between cards of
 * equal standing. The reasons go piece by piece into the caller's buffer, and nothing is kept
 * between calls.
 */
#include "page/standing.hpp"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "verdict/wording.hpp"

namespace page {

namespace {

using kestrawl::verdict::Findings;
using kestrawl::verdict::Order;

// Appends `words` to `text`, after "; " where it holds some already.
void Join(char* text, std::size_t size, const char* words) {
  if (words[0] == '\0') return;
  // The text must already end in a zero, since strlen finds where to go on. Words too long for the
  // space left are cut by snprintf, and a full buffer is left alone.
  std::size_t used = std::strlen(text);
  if (used + 1 < size) std::snprintf(text + used, size - used, "%s%s", used ? "; " : "", words);
}

}  // namespace

Standing StandingOf(const Findings& f) {
  switch (f.Answered()) {
    case kestrawl::verdict::Answer::kPass:
      return Standing::kPass;
    case kestrawl::verdict::Answer::kNoFaultFound:
      return Standing::kNoFaultFound;
    case kestrawl::verdict::Answer::kSetting:
      return Standing::kSetting;
    case kestrawl::verdict::Answer::kUndecided:
      return Standing::kUndecided;
    case kestrawl::verdict::Answer::kUnread:
      return Standing::kUnread;
    case kestrawl::verdict::Answer::kFault:
      break;
  }
  return Standing::kFault;
}

const char* WordOf(Standing standing) {
  switch (standing) {
    case Standing::kUnread:
      return "unread";
    case Standing::kFault:
      return "fault";
    case Standing::kUndecided:
      return "undecided";
    case Standing::kSetting:
      return "setting";
    case Standing::kNoFaultFound:
      return "no-fault-found";
    case Standing::kPass:
      return "pass";
  }
  return "fault";
}

const char* BannerOf(Standing standing) {
  switch (standing) {
    case Standing::kUnread:
      return "UNREAD";
    case Standing::kFault:
      return "FAULT";
    case Standing::kUndecided:
      return "UNDECIDED";
    case Standing::kSetting:
      return "SETTING";
    case Standing::kNoFaultFound:
      return "NO FAULT FOUND";
    case Standing::kPass:
      return "PASS";
  }
  return "FAULT";
}

bool Failed(Standing standing) {
  return standing == Standing::kFault || standing == Standing::kUndecided ||
         standing == Standing::kSetting;
}

Rank RankOf(const Findings& f) {
  // The masks are merged before counting, so a channel named by two findings counts once: masks
  // 0110 and 0100 give 2, not 3.
  std::uint64_t named = 0;
  for (int i = 0; i < f.count; ++i)
    if (!f.list[i].consequence) named |= f.list[i].channels;
  return Rank{StandingOf(f), f.Faults(), std::popcount(named)};
}

bool Before(const Rank& card, const Rank& other) {
  // The enumerators run from worst to best, so the smaller goes first, while of the counts the
  // larger does. Equal ranks give false both ways, as a sort needs.
  if (card.standing != other.standing) return card.standing < other.standing;
  if (card.faults != other.faults) return card.faults > other.faults;
  return card.channels > other.channels;
}

void Why(const Findings& f, char* text, std::size_t size) {
  if (size == 0) return;
  text[0] = '\0';
  if (f.readings == 0) return Join(text, size, "no readings");
  char words[kestrawl::verdict::kLines * 8];
  for (int i = 0; i < f.count; ++i) {
    if (f.list[i].consequence) continue;
    kestrawl::verdict::Word(f, i, kestrawl::verdict::Words::kBrief, words, sizeof words);
    Join(text, size, words);
  }
  // The byte order comes last, and is left out on an empty bus, even when undecided, and where it
  // is the manual's.
  if (f.EmptyBus() || f.order == Order::kManual) return;
  if (f.order == Order::kUndecided) return Join(text, size, "byte order undecided");
  std::snprintf(words, sizeof words, "%s byte order", kestrawl::NameOf(f.Plausible()));
  Join(text, size, words);
}

}  // namespace page
