// The entry of the program that draws a recording as a page: the command line, the
// recording read once as a stream into the page's strips and figures and into the verdict,
// then the page, written only once the whole recording has been read and found sound.
#include <cstdio>

#include "card/limits.hpp"
#include "card/reading.hpp"
#include "diag/verdict.hpp"
#include "platform/cli/report_options.hpp"
#include "platform/exit_status.hpp"
#include "platform/page/html.hpp"
#include "platform/page/page.hpp"
#include "platform/page/page_file.hpp"
#include "platform/recording/csv.hpp"
#include "platform/recording/recording_reader.hpp"

namespace {

constexpr int kLines = 64;
constexpr int kLineSize = 320;

page::Recording drawn;
char lines[kLines][kLineSize];
const char* lineList[kLines];
int lineCount = 0;
char findings[kestrawl::kChannels][kLineSize];

void Take(const csv::Row& row, void*) {
  const kestrawl::Reading& r = row.reading;
  kestrawl::verdict::Add(r, row.cycle);
  page::Sample s;
  s.run = row.run[0] ? row.run : nullptr;
  s.time = row.time;
  s.millis = row.millis;
  s.cycle = row.cycle;
  s.range = r.range;
  s.manual = r.order == kestrawl::ByteOrder::kManual;
  s.channel = r.channel;
  s.reading = static_cast<std::uint16_t>(r.reading);
  s.base = static_cast<std::uint16_t>(r.base);
  page::Take(drawn, s);
}

void KeepLine(const char* text) {
  if (lineCount == kLines) return;
  std::snprintf(lines[lineCount], kLineSize, "%s", text);
  lineList[lineCount] = lines[lineCount];
  ++lineCount;
}

page::Verdict Verdict() {
  kestrawl::verdict::Result result = kestrawl::verdict::Write(KeepLine);
  page::Verdict v;
  v.lines = lineList;
  v.count = lineCount;
  v.decided = result.order != kestrawl::verdict::Order::kUndecided;
  v.order = result.order == kestrawl::verdict::Order::kHighFirst ? page::kHighFirst : page::kManual;
  for (int ch = 0; ch < kestrawl::kChannels; ++ch) {
    const char* finding = kestrawl::verdict::Finding(ch);
    if (finding == nullptr) continue;
    std::snprintf(findings[ch], kLineSize, "%s", finding);
    v.findings[ch] = findings[ch];
  }
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  report_options::Plan plan;
  int status = report_options::Parse(argc, argv, plan);
  if (status != exit_status::kRun) return status;
  kestrawl::verdict::Reset();
  page::Reset(drawn);
  status = recording_reader::Read(plan.recording, Take, nullptr);
  if (status != exit_status::kRun) return status;
  page::Verdict verdict = Verdict();
  status = page_file::Open(plan.page, plan.recording);
  if (status != exit_status::kRun) return status;
  html::Writer out(page_file::Write, nullptr);
  page::Write(drawn, verdict, plan.recording, out);
  return page_file::Close();
}
