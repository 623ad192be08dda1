// The entry of the program that draws a recording as a page: the command line, the
// recording read once as a stream into the page's strips and figures and into the verdict's
// tallies, then the findings, found once for the verdict's lines and the charts' captions,
// and the page, written only once the whole recording has been read and found sound.
#include <cstdio>

#include "analysis/findings.hpp"
#include "analysis/lines.hpp"
#include "analysis/tally.hpp"
#include "platform/cli/report_options.hpp"
#include "platform/exit_status.hpp"
#include "platform/expect/expect.hpp"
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

// The verdict is told each reading's time of day and where it stands on the page's time
// axis, so that its findings name the times and the charts can mark their cycles.
void Take(const csv::Row& row, void*) {
  page::Take(drawn, row);
  kestrawl::verdict::Add(row.reading, row.cycle, {row.time, page::AtOfLast(drawn)});
}

void KeepLine(const char* text) {
  if (lineCount == kLines) return;
  std::snprintf(lines[lineCount], kLineSize, "%s", text);
  lineList[lineCount] = lines[lineCount];
  ++lineCount;
}

page::Verdict Verdict() {
  page::Verdict v;
  v.findings = kestrawl::verdict::Find();
  kestrawl::verdict::Write(v.findings, KeepLine);
  v.lines = lineList;
  v.count = lineCount;
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  report_options::Plan plan;
  int status = report_options::Parse(argc, argv, plan);
  if (status != exit_status::kRun) return status;
  kestrawl::verdict::Limits limits;
  if (plan.expect != nullptr) {
    status = expect::Load(plan.expect, limits);
    if (status != exit_status::kRun) return status;
  }
  kestrawl::verdict::SetLimits(limits);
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
