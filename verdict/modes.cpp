#include "verdict/modes.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

namespace kestrawl::verdict {

namespace {

constexpr std::uint64_t kOne = 1;
constexpr double kCodes = kFullScale + 1.0;
// A range that should move a reading by more than this many counts tells whether the
// range register does anything; one that moved it by no more than kSameCounts did not.
constexpr double kTellingCounts = 32;
constexpr double kSameCounts = 4;
// A trend is steady where the straight line explains this much of a channel's spread, and
// a drift where it took the reading this far over the run, and every channel but a
// quarter follows it.
constexpr double kSteadyFit = 0.8;
constexpr double kLeastDriftCounts = 16;

struct Context {
  Findings& f;
  const TableTally& table;
  void (*put)(Findings&, const Finding&);
  Held every;
};

bool Railed(const ChannelTally& c) {
  return c.alwaysFull || c.alwaysZero;
}

// The channels read, not at a rail on every cycle.
std::uint64_t Live(const Context& x) {
  std::uint64_t live = 0;
  for (int ch = 0; ch < kChannels; ++ch)
    if (x.table.channels[ch].seen && !Railed(x.table.channels[ch])) live |= kOne << ch;
  return live;
}

void Put(Context& x, Finding g) {
  g.table = x.f.Plausible();
  if (g.held.cycles == 0) g.held = x.every;
  x.put(x.f, g);
}

bool Has(std::uint64_t set, int ch) {
  return ch >= 0 && ch < kChannels && (set >> ch & 1) != 0;
}

// Every channel read had a window, and none read outside it.
bool WindowsAllInside(const Findings& f) {
  for (const ChannelFigures& c : f.channels)
    if (c.seen && (!c.window.set || c.outside > 0)) return false;
  return true;
}

// --- from the readings alone -----------------------------------------------------------

// Every channel read one code on every reading, no rail's: the converter or the
// multiplexer answers with one value whatever the input. True when it did.
bool PutDead(Context& x) {
  std::uint64_t seen = 0;
  int code = -1;
  for (int ch = 0; ch < kChannels; ++ch) {
    const ChannelTally& c = x.table.channels[ch];
    if (!c.seen) continue;
    if (c.lowestCount != c.highestCount || Railed(c)) return false;
    if (code >= 0 && c.lowestCount != code) return false;
    code = c.lowestCount;
    seen |= kOne << ch;
  }
  if (std::popcount(seen) < 2 || x.f.cycles < 2 || WindowsAllInside(x.f)) return false;
  Finding g{.kind = Kind::kDeadConverter, .channels = seen};
  g.code = static_cast<std::uint16_t>(code);
  Put(x, g);
  return true;
}

// A channel that never moved over enough moves to judge, while most of the others moved
// in a third of theirs or more.
void PutFrozen(Context& x) {
  std::uint64_t live = Live(x), still = 0;
  int moving = 0, others = 0;
  for (int ch = 0; ch < kChannels; ++ch) {
    if (!Has(live, ch)) continue;
    const ChannelFigures& g = x.f.channels[ch];
    const ChannelTally& c = x.table.channels[ch];
    std::uint32_t moved = g.compared - c.moves[0];
    if (g.compared >= kLeastMoves && moved == 0)
      still |= kOne << ch;
    else {
      ++others;
      moving += 3 * moved >= g.compared && g.compared > 0;
    }
  }
  if (still == 0 || others == 0 || 2 * moving < others) return;
  Put(x, Finding{.kind = Kind::kFrozen, .channels = still});
}

// Whether `low` to `high` takes in a value with bit `bit` set.
bool Crosses(unsigned low, unsigned high, int bit) {
  unsigned set = (low >> bit & 1) != 0 ? low : ((low >> bit) | 1) << bit;
  return set <= high;
}

// A bit of the reading that never read 1 on channels whose readings crossed it, over enough
// readings that the noise would have set it; a bit that is a data line stuck at 0 on every
// channel is said as that line.
void PutMissing(Context& x) {
  bool highFirst = x.f.order == Order::kHighFirst;
  for (int bit = 0; bit < 12; ++bit) {
    bool stuck = false;
    for (int i = 0; i < x.f.count; ++i) {
      const Finding& g = x.f.list[i];
      if (g.kind == Kind::kStuckLine && g.value == 0 &&
          WordBit(g.line / 8, g.line % 8, highFirst) == bit + 4)
        stuck = true;
    }
    if (stuck) continue;
    std::uint64_t missing = 0;
    for (int ch = 0; ch < kChannels; ++ch) {
      const ChannelTally& c = x.table.channels[ch];
      // Enough readings that a bit the noise alone crosses would have shown.
      // A channel that stepped, or was read on more than one range, has readings in
      // clusters with codes between them never read: no sign of a missing code.
      std::uint32_t readings = 0;
      for (const RangeTally& on : c.ranges) readings += on.readings;
      if (!c.seen || Railed(c) || (c.anyBits >> bit & 1) != 0 || c.trend.n < kLeastMoves + 1 ||
          c.steps > 0 || c.jumps.cycles > 0 || readings != c.trend.n)
        continue;
      if (Crosses(c.lowestCount, c.highestCount, bit)) missing |= kOne << ch;
    }
    if (missing == 0) continue;
    Finding g{.kind = Kind::kMissingCode, .channels = missing};
    g.bit = static_cast<std::uint8_t>(bit);
    Put(x, g);
  }
}

double Span(int code) {
  const RangeSpan* s = SpanOf(static_cast<uint>(code));
  return s == nullptr ? 0 : s->high - s->low;
}

// Two ranges of different span on which the channels that should read apart read the same
// counts: the range register changes nothing.
void PutRangeIgnored(Context& x) {
  std::uint64_t telling = 0, ignored = 0;
  for (int a = 0; a < kRangeCount; ++a)
    for (int b = 0; b < kRangeCount; ++b) {
      if ((x.f.ranges >> a & 1) == 0 || (x.f.ranges >> b & 1) == 0 || Span(a) == Span(b)) continue;
      const RangeSpan& sa = *SpanOf(static_cast<uint>(a));
      const RangeSpan& sb = *SpanOf(static_cast<uint>(b));
      for (int ch = 0; ch < kChannels; ++ch) {
        const RangeTally& on = x.table.channels[ch].ranges[a];
        const RangeTally& other = x.table.channels[ch].ranges[b];
        if (on.readings == 0 || other.readings == 0 || on.full + on.zero + other.full + other.zero)
          continue;
        double ma = on.sum / on.readings, mb = other.sum / other.readings;
        double volts = sa.low + ma * (sa.high - sa.low) / kCodes;
        double predicted = std::clamp((volts - sb.low) / (sb.high - sb.low) * kCodes, 0.0,
                                      static_cast<double>(kFullScale));
        if (std::fabs(predicted - ma) <= kTellingCounts) continue;
        telling |= kOne << ch;
        if (std::fabs(mb - ma) <= kSameCounts) ignored |= kOne << ch;
      }
    }
  if (std::popcount(telling) >= 3 && ignored == telling)
    Put(x, Finding{.kind = Kind::kRangeIgnored, .channels = telling});
}

// A channel's trend: its slope in counts a cycle, and how much of its spread it explains.
bool TrendOf(const ChannelTally& c, double& slope, double& fit) {
  const Trend& t = c.trend;
  if (t.n < kLeastMoves + 1) return false;
  double vt = t.n * t.tt - t.t * t.t, vx = t.n * t.xx - t.x * t.x, cov = t.n * t.xt - t.x * t.t;
  if (vt <= 0) return false;
  slope = cov / vt;
  fit = vx > 0 ? cov * cov / (vt * vx) : 0;
  return true;
}

// Every channel but a quarter at most on one steady trend the same way, far enough over
// the run: the card drifts (its reference, its offset). A trend on a few channels is a
// sweep of the bench, not a fault.
void PutDrift(Context& x) {
  std::uint64_t live = Live(x), up = 0, down = 0;
  double rates[kChannels];
  int rated = 0;
  for (int ch = 0; ch < kChannels; ++ch) {
    if (!Has(live, ch)) continue;
    double slope = 0, fit = 0;
    const ChannelTally& c = x.table.channels[ch];
    if (!TrendOf(c, slope, fit) || fit < kSteadyFit) continue;
    double over = slope * (x.f.cycles > 1 ? x.f.cycles - 1 : 1);
    if (std::fabs(over) < std::max(kLeastDriftCounts, 2.0 * x.f.channels[ch].limit)) continue;
    (slope > 0 ? up : down) |= kOne << ch;
    rates[rated++] = slope * Span(c.trend.range) / kCodes;
  }
  int live_ = std::popcount(live);
  std::uint64_t drifting = std::popcount(up) >= std::popcount(down) ? up : down;
  if (live_ == 0 || 4 * std::popcount(drifting) < 3 * live_) return;
  std::sort(rates, rates + rated);
  Finding g{.kind = Kind::kDrift, .channels = drifting};
  g.rate = rates[rated / 2];
  Put(x, g);
}

// --- from the windows ------------------------------------------------------------------

std::uint64_t Outside(const Findings& f) {
  std::uint64_t outside = 0;
  for (int ch = 0; ch < kChannels; ++ch)
    if (f.channels[ch].seen && f.channels[ch].window.set && f.channels[ch].outside > 0)
      outside |= kOne << ch;
  return outside;
}

bool Within(const Findings& f, double volts, int ch) {
  if (ch < 0 || ch >= kChannels || !f.channels[ch].window.set) return false;
  const Window& w = f.channels[ch].window;
  return volts >= w.low && volts <= w.high;
}

double Centre(const Window& w) {
  return (w.low + w.high) / 2;
}

// Channel n reads its neighbour across select line `line` at `value`: every channel
// outside its window is one the line moves, reading inside the neighbour's window (or a
// rail, where the neighbour is no channel), and every channel it moves that has a window
// does so.
bool SelectLine(const Findings& f, std::uint64_t outside, int line, int value) {
  int bit = 1 << line;
  int moved = 0;
  for (int ch = 0; ch < kChannels; ++ch) {
    int to = value != 0 ? ch | bit : ch & ~bit;
    if (to == ch) {
      if (Has(outside, ch)) return false;
      continue;
    }
    const ChannelFigures& c = f.channels[ch];
    if (!c.seen || !c.window.set) continue;
    // No channel across the line: the input floats, out of the window.
    bool reads = to < kChannels ? Within(f, c.mean, to) || !f.channels[to].window.set
                                : Has(outside, ch) && c.lowestCount >= kFullScale - kRailNoise;
    if (!reads) return false;
    moved += to >= kChannels || f.channels[to].window.set;
  }
  // A line moves half the channels or more: a channel or two outside is no sign of one.
  return moved >= 2;
}

// The fraction of the channels outside that read inside the window of channel n - 1.
bool Previous(const Findings& f, std::uint64_t outside) {
  int n = std::popcount(outside);
  int matched = 0;
  for (int ch = 0; ch < kChannels; ++ch)
    if (Has(outside, ch) && Within(f, f.channels[ch].mean, (ch + kChannels - 1) % kChannels))
      ++matched;
  return n >= 3 && 4 * matched >= 3 * n;
}

// One factor and one offset fitted to every window's centre, the channels' means within
// their windows' half-widths of the line.
bool GainOffset(const Findings& f, double& gain, double& offset) {
  double n = 0, sc = 0, scc = 0, sm = 0, smc = 0, most = 0;
  for (const ChannelFigures& c : f.channels) {
    if (!c.seen || !c.window.set) continue;
    double centre = Centre(c.window);
    n += 1, sc += centre, scc += centre * centre, sm += c.mean, smc += c.mean * centre;
  }
  double v = n * scc - sc * sc;
  if (n < 3 || v <= 1e-12) return false;
  gain = (n * smc - sc * sm) / v;
  offset = (sm - gain * sc) / n;
  for (const ChannelFigures& c : f.channels) {
    if (!c.seen || !c.window.set) continue;
    double miss = std::fabs(c.mean - (gain * Centre(c.window) + offset));
    most = std::max(most, miss - (c.window.high - c.window.low) / 2);
  }
  return most <= 0;
}

// The outside findings the mode explains become its consequences.
void Explain(Findings& f, std::uint64_t channels) {
  for (int i = 0; i < f.count; ++i)
    if (f.list[i].kind == Kind::kOutside && (f.list[i].channels & channels) != 0)
      f.list[i].consequence = true;
}

void PutWindowModes(Context& x) {
  Findings& f = x.f;
  std::uint64_t outside = Outside(f);
  if (outside == 0) return;
  // A drift, or a range register that does nothing, explains the channels it takes out
  // of their windows.
  for (int i = 0; i < f.count; ++i)
    if ((f.list[i].kind == Kind::kDrift || f.list[i].kind == Kind::kRangeIgnored) &&
        (outside & ~f.list[i].channels) == 0)
      return Explain(f, outside);
  if (std::popcount(outside) == 2) {
    int a = __builtin_ctzll(outside), b = 63 - __builtin_clzll(outside);
    const ChannelFigures &ca = f.channels[a], &cb = f.channels[b];
    if (Within(f, ca.mean, b) && Within(f, cb.mean, a)) {
      Put(x, Finding{.kind = Kind::kSwapped, .channels = outside});
      return Explain(f, outside);
    }
    double mid = (Centre(ca.window) + Centre(cb.window)) / 2;
    double room = (ca.window.high - ca.window.low + cb.window.high - cb.window.low) / 2;
    if (std::fabs(ca.mean - mid) <= room && std::fabs(cb.mean - mid) <= room &&
        std::fabs(ca.mean - cb.mean) <= room) {
      Put(x, Finding{.kind = Kind::kShorted, .channels = outside});
      return Explain(f, outside);
    }
  }
  for (int line = 0; line < 6; ++line)
    for (int value = 0; value < 2; ++value)
      if (SelectLine(f, outside, line, value)) {
        Finding g{.kind = Kind::kSelectLine, .channels = outside};
        g.line = static_cast<std::uint8_t>(line);
        g.value = static_cast<std::uint8_t>(value);
        Put(x, g);
        return Explain(f, outside);
      }
  if (Previous(f, outside)) {
    Put(x, Finding{.kind = Kind::kPrevious, .channels = outside});
    return Explain(f, outside);
  }
  double gain = 1, offset = 0;
  if (GainOffset(f, gain, offset)) {
    Finding g{.kind = Kind::kGainOffset, .channels = outside};
    g.gain = gain;
    g.offset = offset;
    Put(x, g);
    Explain(f, outside);
  }
}

}  // namespace

void PutModes(const Tally& t, Findings& f, const TableTally& table,
              void (*put)(Findings&, const Finding&)) {
  if (f.readings == 0 || f.EmptyBus()) return;
  Context x{.f = f,
            .table = table,
            .put = put,
            .every = Held{.cycles = f.cycles,
                          .first = f.cycles > 0 ? 1u : 0u,
                          .last = f.cycles,
                          .firstSeen = f.firstSeen,
                          .lastSeen = t.Tallied().cycleSeen}};
  if (!PutDead(x)) {
    PutFrozen(x);
    PutMissing(x);
    PutDrift(x);
  }
  PutRangeIgnored(x);
  PutWindowModes(x);
}

}  // namespace kestrawl::verdict
