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

constexpr int kFormat = 1;  // the document's version: a field added keeps it, one changed not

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
  }
  return "unknown";
}

const char* AnswerName(verdict::Answer answer) {
  switch (answer) {
    case verdict::Answer::kSound:
      return "sound";
    case verdict::Answer::kSetting:
      return "setting";
    case verdict::Answer::kUndecided:
      return "undecided";
    case verdict::Answer::kFault:
      return "fault";
  }
  return "unknown";
}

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

std::string Hex(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

// "2026-12-24T20:51:03.512Z", as a recording writes its times; null for none.
ordered_json TimeOf(std::uint64_t millis) {
  if (millis == 0) return nullptr;
  char text[csv::kTimeSize];
  csv::TimeText(millis, text);
  return text;
}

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
      one["jump_above_counts"] = c.jump;
    } else if (g.kind == Kind::kOutside) {
      one["window_volts"] = {c.window.low, c.window.high};
      one["lowest_volts"] = c.lowest;
      one["highest_volts"] = c.highest;
      one["readings_outside"] = c.outside;
    } else {
      continue;
    }
    figures.push_back(one);
  }
  return figures;
}

ordered_json FindingOf(const verdict::Findings& f, int at) {
  const verdict::Finding& g = f.list[at];
  char text[512];
  verdict::Word(f, at, verdict::Words::kLine, text, sizeof text);
  ordered_json lines = ordered_json::array();
  if (g.kind == Kind::kStuckLine) lines.push_back(g.line);
  ordered_json one{
      {"kind", KindName(g.kind)},
      {"consequence", g.consequence},
      {"intermittent", g.intermittent},
      {"table", kestrawl::NameOf(g.table)},
      {"channels", g.kind == Kind::kStuckLine ? ordered_json::array() : Channels(g.channels)},
      {"lines", lines},
      {"cycles_held", g.held.cycles},
      {"first_cycle", g.held.first},
      {"last_cycle", g.held.last},
      {"first_time_utc", TimeOf(g.held.firstSeen.time)},
      {"last_time_utc", TimeOf(g.held.lastSeen.time)},
  };
  if (g.kind == Kind::kStuckLine) {
    one["register"] = g.line < 8 ? "+0" : "+1";
    one["bit"] = g.line % 8;
    one["reads"] = g.value;
  }
  one["figures"] = Figures(f, g);
  one["text"] = std::string(text).erase(0, std::string(text).find_first_not_of(' '));
  return one;
}

}  // namespace

int StatusOf(const verdict::Findings& f) {
  switch (f.Answered()) {
    case verdict::Answer::kSound:
      return 0;
    case verdict::Answer::kSetting:
      return exit_status::kSetting;
    case verdict::Answer::kUndecided:
      return exit_status::kUndecided;
    case verdict::Answer::kFault:
      break;
  }
  return exit_status::kFault;
}

std::string Document(const verdict::Findings& f) {
  char answer[verdict::kAnswerLineSize];
  verdict::AnswerLine(f, answer);
  ordered_json findings = ordered_json::array();
  for (int i = 0; i < f.count; ++i) findings.push_back(FindingOf(f, i));
  ordered_json doc{
      {"format", kFormat},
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
      {"verdict", answer},
      {"findings", findings},
  };
  return doc.dump(2) + "\n";
}

bool Write(const char* path, const verdict::Findings& f) {
  std::string doc = Document(f);
  const char* name = std::strcmp(path, "-") == 0 ? nullptr : path;
  page_file::File file;
  if (file.Open(name, nullptr, 0, "verdict") != exit_status::kRun) return false;
  page_file::File::Write(doc.data(), doc.size(), &file);
  return file.Close() == 0;
}

}  // namespace verdict_json
