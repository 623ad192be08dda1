#include "store/from_findings.hpp"

#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "recording/time_forms.hpp"
#include "verdict/tally.hpp"
#include "verdict_json/verdict_json.hpp"

namespace store {

namespace {

using nlohmann::json;

// "2026-12-24T20:51:03.512Z" back into milliseconds; `none` for null.
std::uint64_t MillisOf(const json& time, std::uint64_t none) {
  std::uint64_t millis = 0;
  if (!time.is_string() || !time_forms::Read(time.get<std::string>().c_str(), millis)) return none;
  return millis;
}

// A field of the document, null where it has none.
const json& At(const json& object, const char* key) {
  static const json none;
  auto found = object.find(key);
  return found == object.end() ? none : *found;
}

// A figure's numbers by name: a pair (a window) as name_low and name_high.
void Flatten(const json& figures, std::vector<Figure>& out) {
  for (const json& one : figures) {
    int channel = one.value("channel", -1);
    for (auto& [name, value] : one.items()) {
      if (name == "channel") continue;
      if (value.is_number() || value.is_boolean())
        out.push_back(
            {channel, name, value.is_boolean() ? value.get<bool>() * 1.0 : value.get<double>()});
      else if (value.is_array() && value.size() == 2 && value[0].is_number())
        out.push_back({channel, name + "_low", value[0].get<double>()}),
            out.push_back({channel, name + "_high", value[1].get<double>()});
    }
  }
}

// The numbers of a finding as a whole that its kind alone has (a channel-select line and what
// it is stuck at, a reading's missing bit, a dead converter's code, a drift's rate, a gain
// and offset), each a figure on no channel.
void Whole(const json& finding, std::vector<Figure>& out) {
  static const char* const kNames[] = {"select_line",   "stuck_at", "reading_bit",
                                       "volts_a_cycle", "gain",     "offset_volts"};
  for (const char* name : kNames)
    if (const json& value = At(finding, name); value.is_number())
      out.push_back({-1, name, value.get<double>()});
  if (const json& code = At(finding, "code"); code.is_string())
    out.push_back(
        {-1, "code", static_cast<double>(std::stoul(code.get<std::string>(), nullptr, 16))});
}

// The answer's classes as the verdict's document names them, and how each stands.
constexpr std::pair<const char*, page::Standing> kClasses[] = {
    {"pass", page::Standing::kPass},       {"no_fault_found", page::Standing::kNoFaultFound},
    {"setting", page::Standing::kSetting}, {"undecided", page::Standing::kUndecided},
    {"fault", page::Standing::kFault},     {"unread", page::Standing::kUnread},
};

}  // namespace

TestRecord RecordOf(const kestrawl::verdict::Findings& f, const RunFacts& facts,
                    std::vector<ChannelRecord> channels) {
  const json doc = json::parse(verdict_json::Document(f));
  TestRecord r;
  r.run = facts.run;
  r.label = f.label;
  r.base = f.base;
  r.station = facts.station;
  r.started = MillisOf(At(doc, "first_time_utc"), facts.started);
  r.ended = MillisOf(At(doc, "last_time_utc"), facts.ended);
  r.version = facts.version;
  r.usualNoise = doc.value("noise_limit_counts", 0);
  for (int ch = 0; ch < kChannels; ++ch) {
    const kestrawl::verdict::ChannelFigures& c = f.channels[ch];
    r.limits.push_back({ch, c.limit, c.window.set, c.window.low, c.window.high});
  }
  r.windowsDigest = facts.windowsDigest;
  r.answerClass = doc.value("answer", "");
  r.status = doc.value("status", 0);
  r.byteOrder = doc.value("byte_order", "");
  r.answer = doc.value("verdict", "");
  char why[320];
  page::Why(f, why, sizeof why);
  r.why = why;
  r.cycles = f.cycles;
  r.readings = f.readings;
  r.recordingName = facts.recordingName;
  r.recordingDigest = facts.recordingDigest;
  for (const json& g : At(doc, "findings")) {
    FindingRecord one;
    one.kind = g.value("kind", "");
    one.consequence = g.value("consequence", false);
    one.note = g.value("note", false);
    one.intermittent = g.value("intermittent", false);
    one.table = g.value("table", "");
    for (const json& ch : At(g, "channels")) one.channels.push_back(ch.get<int>());
    if (const json& lines = At(g, "lines"); lines.is_array() && !lines.empty())
      one.line = lines[0].get<int>();
    one.lineReads = g.value("reads", -1);
    one.cyclesHeld = g.value("cycles_held", 0u);
    one.firstCycle = g.value("first_cycle", 0u);
    one.lastCycle = g.value("last_cycle", 0u);
    one.firstTime = MillisOf(At(g, "first_time_utc"), 0);
    one.lastTime = MillisOf(At(g, "last_time_utc"), 0);
    Whole(g, one.figures);
    Flatten(At(g, "figures"), one.figures);
    one.words = g.value("text", "");
    r.findings.push_back(one);
  }
  r.channels = std::move(channels);
  return r;
}

bool IsAnswerClass(const char* name) {
  for (const auto& [one, standing] : kClasses)
    if (std::strcmp(one, name) == 0) return true;
  return false;
}

page::Rank RankOf(const TestRecord& r) {
  page::Rank rank;
  rank.standing = page::Standing::kFault;
  for (const auto& [name, standing] : kClasses)
    if (r.answerClass == name) rank.standing = standing;
  // As the page ranks a recording: consequences neither counted nor naming channels, notes
  // naming channels but no fault.
  std::uint64_t named = 0;
  for (const FindingRecord& g : r.findings) {
    if (g.consequence) continue;
    if (!g.note) ++rank.faults;
    for (int ch : g.channels) named |= std::uint64_t{1} << ch;
  }
  rank.channels = __builtin_popcountll(named);
  return rank;
}

}  // namespace store
