// The program that draws recordings as a page, its process entry's one call
// (report_entry.cpp): the command line, each
// recording read once as a stream into the page's strips and figures and into the verdict's
// tallies, then the findings, found once for the verdict's lines and the charts' captions,
// and the page. One recording is written as its card's page only once it has been read
// whole and found sound. Many, one a card, are read one after another into the same
// tallies, each card's section kept aside as it is written and only a row of it in memory;
// then the page is the table of the cards, the worst first, and their sections in that
// order. A recording among many that cannot be read is a row of the table with its reason,
// which its reader hands back as a value. The sheet a card is drawn on is main's, handed to
// each step that fills or reads it.
#include "programs/report_main.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "expect/expect.hpp"
#include "messages/escape.hpp"
#include "messages/exit_status.hpp"
#include "messages/messages.hpp"
#include "page/batch.hpp"
#include "page/html.hpp"
#include "page/page.hpp"
#include "platform/files.hpp"
#include "platform/files/distinct.hpp"
#include "platform/files/page_file.hpp"
#include "platform/files/recording_reader.hpp"
#include "platform/files/spool.hpp"
#include "platform/store/import.hpp"
#include "platform/store/results.hpp"
#include "programs/options/report_options.hpp"
#include "programs/reading_feed.hpp"
#include "recording/csv.hpp"
#include "store/history.hpp"
#include "verdict/findings.hpp"
#include "verdict/lines.hpp"
#include "verdict/tally.hpp"
#include "verdict_json/verdict_json.hpp"

namespace {

constexpr int kLines = 64;
constexpr int kLineSize = 320;

// One card's recording as the program reads it: its drawing, the verdict's tally, and the
// verdict's lines and first line about it. Made once by main, and filled afresh for each card in
// turn.
struct Sheet {
  page::Recording drawn;
  kestrawl::verdict::Tally tally;  // the verdict's, read afresh for each card
  char lines[kLines][kLineSize];
  const char* lineList[kLines];
  int lineCount = 0;
  char answer[kestrawl::verdict::kAnswerLineSize];
  ReadingFeed* feed = nullptr;  // the readings on their way to the tallies
};

// The verdict is told each reading's time of day and where it stands on the page's time
// axis, so that its findings name the times and the charts can mark their cycles; the card
// is named by its recording's first row. Its cycle is the page's count of cycles so far,
// which goes on across the runs as a replay of the recording scans them: each run's own
// begins again at 1, and a run of one cycle would be taken for the cycle before it.
// The readings' tallies, the verdict's and the page's charts and figures, take them on a
// thread of their own (the sheet's feed) while the page takes the rows.
void TakeReading(const ReadingFeed::Item& item, void* context) {
  Sheet& sheet = *static_cast<Sheet*>(context);
  if (item.drawn) page::TakeReading(sheet.drawn, item.reading, item.when.at);
  sheet.tally.Add(item.reading, item.cycle, item.when);
}

void Take(const csv::Row& row, void* context) {
  Sheet& sheet = *static_cast<Sheet*>(context);
  page::Recording& drawn = sheet.drawn;
  // Named before its first reading, which the feed has not yet handed on.
  if (drawn.readings == 0) sheet.tally.Name(row.label);
  bool drawnReading = page::TakeRow(drawn, row);
  sheet.feed->Add({{row.time, page::AtOfLast(drawn)}, drawn.cycles, row.reading, drawnReading});
}

// The sheet whose verdict's lines are being kept: the verdict hands them, one a call, to a
// function of no context, so the sheet is named here for the length of that call alone.
Sheet* keeping = nullptr;

void KeepLine(const char* text) {
  Sheet& sheet = *keeping;
  if (sheet.lineCount == kLines) return;
  std::snprintf(sheet.lines[sheet.lineCount], kLineSize, "%s", text);
  sheet.lineList[sheet.lineCount] = sheet.lines[sheet.lineCount];
  ++sheet.lineCount;
}

page::Verdict Verdict(Sheet& sheet) {
  page::Verdict v;
  v.findings = kestrawl::verdict::Find(sheet.tally);
  sheet.lineCount = 0;
  keeping = &sheet;
  kestrawl::verdict::Write(v.findings, KeepLine);
  keeping = nullptr;
  v.lines = sheet.lineList;
  v.count = sheet.lineCount;
  kestrawl::verdict::AnswerLine(v.findings, sheet.answer);
  v.answer = sheet.answer;
  return v;
}

// Reads `path` afresh into the tallies and the drawing; its reader's status. A recording
// refused is said, and its reason kept in `refused`'s row where there is one.
int Read(const char* path, Sheet& sheet, batch::Card* refused) {
  sheet.tally.Reset();
  sheet.tally.Name("");
  page::Reset(sheet.drawn);
  recording_reader::Refusal why = recording_reader::Read(path, Take, &sheet);
  sheet.feed->Wait();
  if (refused != nullptr)
    std::snprintf(refused->reason, sizeof refused->reason, "%s", why.line.c_str());
  return recording_reader::Report(why);
}

int WriteSummary(const report_options::Plan& plan, batch::Card* const* cards, int count) {
  page_file::File summary;
  int status = summary.Open(plan.summary, plan.recordings.data(),
                            static_cast<int>(plan.recordings.size()), "summary");
  if (status != exit_status::kRun) return status;
  std::string text = batch::SummaryHeader();
  for (int i = 0; i < count; ++i) text += batch::SummaryRow(*cards[i]);
  page_file::File::Write(text.data(), text.size(), &summary);
  return summary.Close();
}

// The status --check gives a card standing so.
int StatusOfStanding(page::Standing standing) {
  switch (standing) {
    case page::Standing::kFault:
      return exit_status::kFault;
    case page::Standing::kSetting:
      return exit_status::kSetting;
    case page::Standing::kUndecided:
    case page::Standing::kUnread:
      return exit_status::kUndecided;
    case page::Standing::kNoFaultFound:
    case page::Standing::kPass:
      break;
  }
  return 0;
}

int OpenPage(const report_options::Plan& plan, page_file::File& page) {
  return page.Open(plan.page, plan.recordings.data(), static_cast<int>(plan.recordings.size()));
}

// The page, written whole, and its summary take their names: the summary first, so that
// one that fails leaves no page; a page that then fails takes the summary it made with it
// (one it replaced stays replaced).
int Place(const report_options::Plan& plan, page_file::File& page, batch::Card* const* cards,
          int count) {
  if (plan.summary == nullptr) return page.Close();
  struct stat st;
  bool made = files::Stat(plan.summary, &st) != 0;
  int status = WriteSummary(plan, cards, count);
  if (status != 0) {
    page.Drop();
    return status;
  }
  status = page.Close();
  if (status != 0 && made) files::Unlink(plan.summary);
  return status;
}

// One recording: its card's page, as it has always been.
int One(const report_options::Plan& plan, Sheet& sheet) {
  const char* file = plan.recordings[0];
  int status = Read(file, sheet, nullptr);
  if (status != exit_status::kRun) return status;
  const page::Recording& drawn = sheet.drawn;
  page::Verdict verdict = Verdict(sheet);
  page_file::File page;
  status = OpenPage(plan, page);
  if (status != exit_status::kRun) return status;
  html::Writer out(page_file::File::Write, &page);
  page::Write(drawn, verdict, file, out);
  out.Flush();
  // The verdict's document before the page takes its name, so that one that fails leaves
  // no page.
  if (plan.verdictJson != nullptr && !verdict_json::Write(plan.verdictJson, verdict.findings)) {
    page.Drop();
    return 1;
  }
  batch::Card card;
  card.file = file;
  card.given = 1;
  batch::Fill(card, drawn, verdict);
  batch::Card* cards[] = {&card};
  status = Place(plan, page, cards, 1);
  return status == 0 && plan.check ? verdict_json::StatusOf(verdict.findings) : status;
}

// One card of a batch: read, its section set aside and its row kept. False when the
// recording could not be read (its reason in the row).
bool Spooled(batch::Card& card, Sheet& sheet, spool::Spool& spooled) {
  if (Read(card.file, sheet, &card) != exit_status::kRun) return false;
  const page::Recording& drawn = sheet.drawn;
  page::Verdict verdict = Verdict(sheet);
  batch::Fill(card, drawn, verdict);
  char id[batch::kIdSize];
  batch::IdOf(card, id);
  card.at = spooled.Size();
  html::Writer out(spool::Spool::Write, &spooled);
  page::Section(drawn, verdict, card.file, id, out);
  out.Flush();
  card.length = spooled.Size() - card.at;
  return true;
}

int Batch(const report_options::Plan& plan, Sheet& sheet) {
  std::vector<batch::Card> cards(plan.recordings.size());
  std::vector<batch::Card*> ranked;
  spool::Spool spooled;
  if (!spooled.Open()) return 1;
  bool allRead = true;
  for (std::size_t i = 0; i < cards.size(); ++i) {
    cards[i].file = plan.recordings[i];
    cards[i].given = static_cast<int>(i) + 1;
    allRead = Spooled(cards[i], sheet, spooled) && allRead;
    ranked.push_back(&cards[i]);
    if (spooled.Failed()) {
      spooled.Close();
      return 1;
    }
  }
  int count = static_cast<int>(ranked.size());
  batch::Rank(ranked.data(), count);
  page_file::File page;
  int status = OpenPage(plan, page);
  if (status != exit_status::kRun) {
    spooled.Close();
    return status;
  }
  {
    html::Writer out(page_file::File::Write, &page);
    char title[page::kTitleSize];
    batch::TitleOf(ranked.data(), count, title);
    page::Begin(out, title);
    batch::Table(ranked.data(), count, out);
    out.Flush();
    for (batch::Card* card : ranked)
      if (card->length > 0 && !spooled.Copy(card->at, card->length, page_file::File::Write, &page))
        break;
    page::End(out);
  }
  // A section the spool could not give back is a page short of a card: none is left.
  bool kept = !spooled.Failed();
  spooled.Close();
  if (!kept) {
    page.Drop();
    return 1;
  }
  status = Place(plan, page, ranked.data(), count);
  if (status == 0 && !allRead) return 1;
  // The worst card first: its standing is the batch's.
  if (status == 0 && plan.check && count > 0) status = StatusOfStanding(ranked[0]->rank.standing);
  return status;
}

// Every run of the recordings stored in `url`: 0, the reader's status for a recording that
// cannot be read (the others stored all the same), or kNotStored once the store fails.
int StoreAll(const report_options::Plan& plan, const char* url,
             const kestrawl::verdict::Limits& limits) {
  int status = 0;
  results::Link link;
  for (const char* file : plan.recordings) {
    int stored = 0, already = 0;
    std::string why;
    int read =
        results::Import(link, url, file, plan.expect, limits, plan.readings, stored, already, why);
    if (!why.empty()) {
      results::SayNotStored(url, why, "the recordings are kept: store them again later");
      return exit_status::kNotStored;
    }
    if (read != exit_status::kRun && status == 0) status = read;
  }
  return status;
}

// The page, and the summary, from the tests stored in --from's store.
int FromStore(const report_options::Plan& plan) {
  std::string why;
  std::vector<store::TestRecord> records;
  std::unique_ptr<results::Connection> store = results::Open(plan.from, why);
  results::Filter filter{plan.label ? plan.label : "", plan.station ? plan.station : "",
                         plan.answer ? plan.answer : "", plan.since, plan.until};
  if (store == nullptr || !results::Load(*store, filter, records, why)) {
    messages::Error(
        "cannot read the results in '%s': %s; check the URL and that the store is "
        "reachable",
        escape::Text(plan.from).c_str(), escape::Text(why.c_str()).c_str());
    return 1;
  }
  std::vector<history::Card> cards = history::CardsOf(records);
  page_file::File page;
  int status = page.Open(plan.page, nullptr, 0);
  if (status != exit_status::kRun) return status;
  {
    html::Writer out(page_file::File::Write, &page);
    history::Write(cards, records, out);
    out.Flush();
  }
  status = page.Close();
  if (status != 0 || plan.summary == nullptr) return status;
  page_file::File summary;
  status = summary.Open(plan.summary, nullptr, 0, "summary");
  if (status != exit_status::kRun) return status;
  std::string text = history::Summary(cards);
  page_file::File::Write(text.data(), text.size(), &summary);
  return summary.Close();
}

// The summary and the page are two files: one name for both would leave only the last.
bool SameFile(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return false;
  struct stat sa, sb;
  if (std::strcmp(a, b) == 0) return true;
  return files::Stat(a, &sa) == 0 && files::Stat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

}  // namespace

int page_program::Main(int argc, char** argv) {
  report_options::Plan plan;
  int status = report_options::Parse(argc, argv, plan);
  if (status != exit_status::kRun) return status;
  if (SameFile(plan.page, plan.summary)) {
    messages::Error("the summary '%s' would replace the page; name another file for one of them",
                    escape::Text(plan.summary).c_str());
    return 2;
  }
  // Nor either over the windows the cards are judged against, the page on the standard
  // output included.
  std::vector<distinct::File> given;
  given.push_back(
      {plan.page != nullptr ? "the page" : "the page (the standard output)", plan.page, true});
  if (plan.summary != nullptr) given.push_back({"the summary", plan.summary, true});
  if (plan.verdictJson != nullptr) {
    bool toOutput = std::strcmp(plan.verdictJson, "-") == 0;
    given.push_back({"the verdict (--verdict-json)", toOutput ? nullptr : plan.verdictJson, true});
    for (const char* recording : plan.recordings)
      given.push_back({"the recording", recording, false});
  }
  if (plan.expect != nullptr) given.push_back({"the windows (--expect)", plan.expect, false});
  status = distinct::Check(given.data(), static_cast<int>(given.size()));
  if (status != exit_status::kRun) return status;
  // A page or a summary that would be refused is refused before hours of recordings are read.
  int count = static_cast<int>(plan.recordings.size());
  status = page_file::Check(plan.page, plan.recordings.data(), count, "page");
  if (status == exit_status::kRun)
    status = page_file::Check(plan.summary, plan.recordings.data(), count, "summary");
  if (status != exit_status::kRun) return status;
  kestrawl::verdict::Limits limits;
  if (plan.expect != nullptr) {
    status = expect::Load(plan.expect, limits);
    if (status != exit_status::kRun) return status;
  }
  // One card's drawing and tally at a time, whatever the number of cards: too large for the
  // stack.
  static Sheet sheet;
  sheet.tally.SetLimits(limits);
  if (plan.from != nullptr) return FromStore(plan);
  if (plan.store != nullptr) return StoreAll(plan, plan.store, limits);
  ReadingFeed feed(TakeReading, &sheet);
  sheet.feed = &feed;
  status = plan.recordings.size() == 1 ? One(plan, sheet) : Batch(plan, sheet);
  const char* url = plan.results != nullptr ? plan.results : results::DefaultUrl();
  if (url != nullptr) {
    // A store that fails says so in its own status, over --check's.
    int stored = StoreAll(plan, url, limits);
    bool checked = plan.check && status >= exit_status::kFault && status <= exit_status::kUndecided;
    if (status == 0 || (checked && stored == exit_status::kNotStored)) status = stored;
  }
  return status;
}
