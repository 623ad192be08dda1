/*
 * Turns the findings of a run into one JSON document, and into the exit status and banner word
 * that go with its answer. Document gathers the run's own fields, then adds one object for each
 * finding, built by FindingOf with the help of Channels, Figures and the naming functions. The
 * classes all come from Answered(), so the document's answer, its status and the banner word rest
 * on the same decision. Write builds the whole text in memory before it opens the output. The
 * functions keep no state between calls and only read the findings they are given.
 */
#include "verdict_json/verdict_json.hpp"

#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "messages/escape.hpp"
#include "messages/exit_status.hpp"
#include "messages/messages.hpp"
#include "platform/files/page_file.hpp"
#include "recording/csv.hpp"
#include "verdict/lines.hpp"
#include "verdict/wording.hpp"

namespace verdict_json {

namespace {

namespace verdict = kestrawl::verdict;
using nlohmann::ordered_json;
using verdict::Kind;

// The document's version: a field added keeps it, one changed not. 2: the answer's classes
// (pass, no_fault_found, setting, undecided, fault, unread), what it was checked against,
// notes, the modes of failure, the program and the host.
constexpr int kFormat = 2;

// These strings are values that readers of the document match on, so they are kept apart from the
// enumerators' spelling: kNibbleSpoilt is written "low_bits_spoilt" and kSelectLine
// "select_line_stuck". Renaming an enumerator need not touch them, but a new kind needs its own
// case here.
const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::kEmptyBus:
      return "empty_bus";
    case Kind::kStuckLine:
      return "stuck_line";
    case Kind::kFullScale:
      return "full_scale";
    case Kind::kZero:
      return "zero";
    case Kind::kNibbleSpoilt:
      return "low_bits_spoilt";
    case Kind::kTag:
      return "channel_tag";
    case Kind::kJumps:
      return "jumps";
    case Kind::kNoisy:
      return "noisy";
    case Kind::kOutside:
      return "outside_window";
    case Kind::kUnmovedLine:
      return "unmoved_line";
    case Kind::kFrozen:
      return "frozen";
    case Kind::kDeadConverter:
      return "dead_converter";
    case Kind::kMissingCode:
      return "missing_code";
    case Kind::kRangeIgnored:
      return "range_ignored";
    case Kind::kDrift:
      return "drift";
    case Kind::kSelectLine:
      return "select_line_stuck";
    case Kind::kSwapped:
      return "channels_swapped";
    case Kind::kPrevious:
      return "previous_input";
    case Kind::kShorted:
      return "inputs_shorted";
    case Kind::kGainOffset:
      return "gain_offset";
  }
  // Reached only by a value that has no case above; the switch has no default, which lets a
  // compiler warn of a forgotten kind.
  return "unknown";
}

// The lower-case form for programs to read; AnswerWord gives the same classes in capitals for
// people. A new class needs a case in both, and in StatusOf.
const char* AnswerName(verdict::Answer answer) {
  switch (answer) {
    case verdict::Answer::kPass:
      return "pass";
    case verdict::Answer::kNoFaultFound:
      return "no_fault_found";
    case verdict::Answer::kSetting:
      return "setting";
    case verdict::Answer::kUndecided:
      return "undecided";
    case verdict::Answer::kFault:
      return "fault";
    case verdict::Answer::kUnread:
      return "unread";
  }
  return "unknown";
}

// The two settled orders borrow their names from kestrawl::NameOf, so the document spells them as
// that function does; only "undecided" is worded here.
const char* OrderName(verdict::Order order) {
  switch (order) {
    case verdict::Order::kManual:
      return kestrawl::NameOf(kestrawl::ByteOrder::kManual);
    case verdict::Order::kHighFirst:
      return kestrawl::NameOf(kestrawl::ByteOrder::kHighFirst);
    case verdict::Order::kUndecided:
      break;
  }
  return "undecided";
}

// Sixteen bytes hold "0x", the eight digits of a 32-bit value and the end mark. The digits are
// capitals without padding: 768 gives "0x300".
std::string Hex(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

// "2026-12-24T20:51:03.512Z", as a recording writes its times; null for none.
ordered_json TimeOf(std::uint64_t millis) {
  // Zero means that no time was recorded, so it must not reach TimeText as if it were a moment.
  if (millis == 0) return nullptr;
  char text[csv::kTimeSize];
  csv::TimeText(millis, text);
  return text;
}

// Unpacks a mask with one bit a channel into ascending numbers: 0x9 has bits 0 and 3 set and gives
// [0, 3]. An empty mask gives an empty array, not null.
ordered_json Channels(std::uint64_t channels) {
  ordered_json list = ordered_json::array();
  for (int ch = 0; ch < kestrawl::kChannels; ++ch)
    if ((channels >> ch & 1) != 0) list.push_back(ch);
  return list;
}

// Each channel's figures, for the findings on channels that have them.
ordered_json Figures(const verdict::Findings& f, const verdict::Finding& g) {
  ordered_json figures = ordered_json::array();
  for (int ch = 0; ch < kestrawl::kChannels; ++ch) {
    if (!verdict::Names(g, ch)) continue;
    const verdict::ChannelFigures& c = f.channels[ch];
    ordered_json one{{"channel", ch}};
    if (g.kind == Kind::kNoisy) {
      one["noise_counts"] = c.noise;
      one["noise_above_counts"] = c.noise > verdict::kMostNoiseLimit;
      one["noise_limit_counts"] = c.limit;
      one["moves_compared"] = c.compared;
    } else if (g.kind == Kind::kJumps) {
      // A limit is given here, not a measured jump.
      one["jump_above_counts"] = c.jump;
    } else if (g.kind == Kind::kOutside) {
      // Two numbers in braces become a JSON array, low first.
      one["window_volts"] = {c.window.low, c.window.high};
      one["lowest_volts"] = c.lowest;
      one["highest_volts"] = c.highest;
      one["readings_outside"] = c.outside;
    } else {
      // Other kinds have no figures by channel; skipping the push leaves their array empty, so
      // "figures" is present in every finding.
      continue;
    }
    figures.push_back(one);
  }
  return figures;
}

// `at` is an index into f.list, not a place in the order of the document. The fields up to
// "last_time_utc" are in every finding; those added after it depend on the kind, and are left out,
// not null, where they do not apply.
ordered_json FindingOf(const verdict::Findings& f, int at) {
  const verdict::Finding& g = f.list[at];
  char text[512];
  verdict::Word(f, at, verdict::Words::kLine, text, sizeof text);
  ordered_json lines = ordered_json::array();
  if (g.kind == Kind::kStuckLine || g.kind == Kind::kUnmovedLine) lines.push_back(g.line);
  // A finding on a data line is placed by its line, so its "channels" is written empty and "lines"
  // holds the one number; for other kinds it is the reverse.
  bool lineKind = g.kind == Kind::kStuckLine || g.kind == Kind::kUnmovedLine;
  ordered_json one{
      {"kind", KindName(g.kind)},
      {"consequence", g.consequence},
      {"note", g.note},
      {"intermittent", g.intermittent},
      {"table", kestrawl::NameOf(g.table)},
      {"channels", lineKind ? ordered_json::array() : Channels(g.channels)},
      {"lines", lines},
      {"cycles_held", g.held.cycles},
      {"first_cycle", g.held.first},
      {"last_cycle", g.held.last},
      {"first_time_utc", TimeOf(g.held.firstSeen.time)},
      {"last_time_utc", TimeOf(g.held.lastSeen.time)},
  };
  if (lineKind) {
    one["register"] = g.line < 8 ? "+0" : "+1";
    one["bit"] = g.line % 8;
    one["reads"] = g.value;
  }
  switch (g.kind) {
    case Kind::kSelectLine:
      one["select_line"] = g.line;
      one["stuck_at"] = g.value;
      break;
    case Kind::kMissingCode:
      one["reading_bit"] = g.bit;
      break;
    case Kind::kDeadConverter:
      one["code"] = Hex(g.code);
      break;
    case Kind::kDrift:
      one["volts_a_cycle"] = g.rate;
      break;
    case Kind::kGainOffset:
      one["gain"] = g.gain;
      one["offset_volts"] = g.offset;
      break;
    default:
      break;
  }
  one["figures"] = Figures(f, g);
  // Word indents a consequence for the terminal, and the leading blanks are dropped here because
  // "consequence" already tells it. Were the text empty or all blanks, find_first_not_of would
  // give npos and erase would leave an empty string.
  one["text"] = std::string(text).erase(0, std::string(text).find_first_not_of(' '));
  return one;
}

}  // namespace

// An unread card shares the undecided status, so a script that must tell them apart needs the
// "answer" field. A value without a case ends as a fault, never as success.
int StatusOf(const verdict::Findings& f) {
  switch (f.Answered()) {
    case verdict::Answer::kPass:
    case verdict::Answer::kNoFaultFound:
      return 0;
    case verdict::Answer::kSetting:
      return exit_status::kSetting;
    case verdict::Answer::kUndecided:
    case verdict::Answer::kUnread:
      return exit_status::kUndecided;
    case verdict::Answer::kFault:
      break;
  }
  return exit_status::kFault;
}

namespace {

// What the answer rests on, and what it could not check.
ordered_json Checked(const verdict::Findings& f) {
  // Each field is one bit of the mask, written even when false, so a reader can see what the
  // answer does not cover.
  return ordered_json{
      {"values", (f.checked & verdict::kCheckedValues) != 0},
      {"noise", (f.checked & verdict::kCheckedNoise) != 0},
      {"channel_selection", (f.checked & verdict::kCheckedSelection) != 0},
      {"ranges", (f.checked & verdict::kCheckedRanges) != 0},
  };
}

ordered_json Ranges(const verdict::Findings& f) {
  ordered_json ranges = ordered_json::array();
  for (int code = 0; code < kestrawl::kRangeCount; ++code)
    if ((f.ranges >> code & 1) != 0) ranges.push_back(code);
  return ranges;
}

std::string HostName() {
  // The array starts zeroed and the call is given one byte less, so a name cut to fit still ends
  // in a zero.
  char name[256] = "";
  if (gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

// "fnv1a64:0123456789abcdef"
std::string Digest(std::uint64_t digest) {
  char text[32];
  // Padding to sixteen digits keeps leading zeros, so equal digests compare equal as text; a
  // string also spares readers that hold JSON numbers as doubles, which are exact only to 2^53.
  std::snprintf(text, sizeof text, "fnv1a64:%016llx", static_cast<unsigned long long>(digest));
  return text;
}

// Counts channels that were both seen and given a window; a window on a channel that was not seen
// adds nothing.
int Windowed(const verdict::Findings& f) {
  int n = 0;
  for (const verdict::ChannelFigures& c : f.channels) n += c.seen && c.window.set;
  return n;
}

}  // namespace

const char* AnswerWord(const verdict::Findings& f) {
  switch (f.Answered()) {
    case verdict::Answer::kPass:
      return "PASS";
    case verdict::Answer::kNoFaultFound:
      return "NO FAULT FOUND";
    case verdict::Answer::kSetting:
      return "SETTING";
    case verdict::Answer::kUndecided:
      return "UNDECIDED";
    case verdict::Answer::kFault:
      return "FAULT";
    case verdict::Answer::kUnread:
      break;
  }
  return "UNREAD";
}

std::string Document(const verdict::Findings& f) {
  char answer[verdict::kAnswerLineSize];
  verdict::AnswerLine(f, answer);
  ordered_json findings = ordered_json::array();
  int order[verdict::kMostFindings];
  // SaidOrder fills `order` with indices into f.list and returns how many to use; the findings are
  // written in that order, which may differ from the list's.
  int said = verdict::SaidOrder(f, order);
  for (int i = 0; i < said; ++i) findings.push_back(FindingOf(f, order[i]));
  ordered_json doc{
      {"format", kFormat},
      {"program", "kestrawl-diag"},
      {"version", KESTRAWL_VERSION},
      {"host", HostName()},
      {"base", Hex(f.base)},
      {"card_label", f.label},
      {"card_answers", !f.EmptyBus() && f.readings > 0},
      {"byte_order", OrderName(f.order)},
      {"answer", AnswerName(f.Answered())},
      {"status", StatusOf(f)},
      {"cycles", f.cycles},
      {"readings", f.readings},
      {"first_time_utc", TimeOf(f.firstSeen.time)},
      {"last_time_utc", TimeOf(f.lastSeen.time)},
      {"noise_limit_counts", f.usualNoise},
      {"windows_file", f.windowsFile[0] ? ordered_json(f.windowsFile) : ordered_json(nullptr)},
      {"windows_digest",
       f.windowsFile[0] ? ordered_json(Digest(f.windowsDigest)) : ordered_json(nullptr)},
      {"channels_with_windows", Windowed(f)},
      {"ranges", Ranges(f)},
      {"checked", Checked(f)},
      {"verdict", answer},
      {"findings", findings},
  };
  // ordered_json keeps the fields as inserted above, where the plain json type would sort them by
  // name.
  return doc.dump(2) + "\n";
}

bool Write(const char* path, const verdict::Findings& f) {
  std::string doc = Document(f);
  // A null name is how Open is told to use the standard output.
  const char* name = std::strcmp(path, "-") == 0 ? nullptr : path;
  page_file::File file;
  if (file.Open(name, nullptr, 0, "verdict") != exit_status::kRun) return false;
  page_file::File::Write(doc.data(), doc.size(), &file);
  // The result of the write above is not looked at here; success is decided by Close, so it must
  // not be skipped.
  return file.Close() == 0;
}

}  // namespace verdict_json
