/*
 * Turns the command line of the page-drawing program into a plan. The words are first parted into
 * recordings and options, then the shared reader checks the options against the table and a
 * callback stores their values in a local plan. Combinations that cannot go together are refused
 * next, on the outcome the reader gave, and the answer to that outcome decides whether the program
 * goes on. The caller's plan is written last, so it stays as it was whenever a status other than
 * kRun is returned.
 */
#include "programs/options/report_options.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "card/limits.hpp"
#include "messages/escape.hpp"
#include "messages/messages.hpp"
#include "programs/options/command_line.hpp"
#include "recording/time_forms.hpp"
#include "store/from_findings.hpp"
#include "store/url.hpp"

namespace report_options {

namespace {

// The letter itself is the id, which makes -o a short form; ids from command_line::kFirstId on
// have a long name alone, and Names tells the two kinds apart by that bound.
constexpr int kOutput = 'o';
constexpr int kExpect = command_line::kFirstId;
constexpr int kSummary = kExpect + 1;
constexpr int kResults = kExpect + 2;
constexpr int kStore = kExpect + 3;
constexpr int kFrom = kExpect + 4;
constexpr int kReadings = kExpect + 5;
constexpr int kLabel = kExpect + 6;
constexpr int kStation = kExpect + 7;
constexpr int kAnswer = kExpect + 8;
constexpr int kSince = kExpect + 9;
constexpr int kUntil = kExpect + 10;
constexpr int kCheck = kExpect + 11;
constexpr int kVerdictJson = kExpect + 12;
// The third and fourth fields say whether an option takes a value: with both null, as for --check,
// it takes none, and ValueFollows goes by this. An option that takes a value must have one of them
// set, or the value would be set aside as a recording.
const command_line::Option kOptions[] = {
    {"output", kOutput, nullptr, "a file name for the page", "PAGE",
     "write the page to PAGE (replaced whole once it is\nwritten) instead of the standard "
     "output"},
    {"expect", kExpect, nullptr, "a file name", "FILE",
     "a test bench's windows, as kestrawl-diag --expect takes\nthem: a reading outside its "
     "channel's window is a finding"},
    {"summary", kSummary, nullptr, "a file name for the summary", "FILE",
     "write a CSV summary to FILE as well, one row a card (its\nname, base, times, cycles, "
     "byte order, status, findings\nand worst noise), for a spreadsheet or a database"},
    {"check", kCheck, nullptr, nullptr, nullptr,
     "the exit status says the verdict, as kestrawl-diag\n--check gives it (of a batch, the "
     "worst card's)"},
    {"verdict-json", kVerdictJson, nullptr, "a file name", "FILE",
     "write the verdict of one recording as a JSON document to\nFILE (- for the standard "
     "output, with -o PAGE)"},
    {"results", kResults, nullptr, "a results URL", "URL",
     "store the recordings' runs as well (sqlite:PATH, a path\nor postgresql://...; default "
     "$KESTRAWL_RESULTS)"},
    {"store", kStore, nullptr, "a results URL", "URL",
     "store the recordings' runs in URL and draw no page; a run\nstored before is left as it is"},
    {"results-readings", kReadings, nullptr, nullptr, nullptr,
     "store the recordings' readings with their runs"},
    {"from", kFrom, nullptr, "a results URL", "URL",
     "draw the page (and --summary) from the tests stored in\nURL, no recording named: the "
     "last test of each card,\nthe worst first, and each card's history"},
    {"label", kLabel, nullptr, "a label", "TEXT", "with --from: one card's tests alone"},
    {"station", kStation, nullptr, "a station", "NAME", "with --from: one station's tests alone"},
    {"answer", kAnswer, nullptr, "an answer class", "CLASS",
     "with --from: tests of one answer class alone (pass,\nno_fault_found, setting, undecided, "
     "fault, unread)"},
    {"since", kSince, nullptr, "a time of day", "TIME",
     "with --from: tests begun at TIME (UTC,\n2026-12-24T20:51:03Z) or later"},
    {"until", kUntil, nullptr, "a time of day", "TIME", "with --from: tests begun before TIME"},
};
constexpr int kOptionCount = sizeof kOptions / sizeof kOptions[0];

void About() {
  std::printf(
      "Draws a recording of the card's readings as one HTML page: the verdict, a chart\n"
      "of each of the %d channels and a table of their figures. Given many recordings,\n"
      "one a card, the page begins with a table of the cards, the failing ones first,\n"
      "each linked to its card's page below. The page needs nothing else to open or\n"
      "print.\n"
      "\n",
      kestrawl::kChannels);
  command_line::WriteOptions(kOptions, kOptionCount);
}

const command_line::Help kHelp{About, nullptr, "[RECORDING]... [-o PAGE] [OPTION]..."};

// Whether `word` names `o`, alone, as -c or as --name or the start of it.
bool Names(const command_line::Option& o, const char* word) {
  // A short option must stand alone: "-o" matches, while "-oPAGE" goes on past the letter and does
  // not, so the word after it is not taken for a value.
  if (word[1] != '-') return o.id < command_line::kFirstId && word[1] == o.id && word[2] == '\0';
  // A shortened name counts, as "--sum" for summary (3 characters compared); a bare "--" leaves a
  // length of 0 and names nothing.
  std::size_t given = std::strlen(word + 2);
  return given > 0 && std::strncmp(o.name, word + 2, given) == 0;
}

// Whether `word` is an option with its value still to come, as the next word.
bool ValueFollows(const char* word) {
  // "--output=p.html" carries its value with it, so the word after it is judged by itself.
  if (std::strchr(word, '=') != nullptr) return false;
  for (const command_line::Option& o : kOptions)
    if ((o.words != nullptr || o.number != nullptr) && Names(o, word)) return true;
  return false;
}

// The recordings may stand before or after the options: they are set aside, and the
// options are read without them.
void SetAside(int argc, char** argv, std::vector<char*>& options, std::vector<char*>& words) {
  options.push_back(argv[0]);
  bool onlyWords = false;
  for (int i = 1; i < argc; ++i) {
    char* word = argv[i];
    // A lone "-" and an empty word count as recordings, and so does whatever follows "--", even
    // with a leading dash.
    if (onlyWords || word[0] != '-' || word[1] == '\0') {
      words.push_back(word);
    } else if (std::strcmp(word, "--") == 0) {
      onlyWords = true;
    } else {
      options.push_back(word);
      // The value goes along with its option, or it would be taken for a recording: "a.csv -o
      // p.html b.csv" gives the options -o p.html and the words a.csv and b.csv. With no word
      // left, the option is passed on alone and the reader has to deal with it.
      if (ValueFollows(word) && i + 1 < argc) options.push_back(argv[++i]);
    }
  }
  // Ends the list as argv ends; Parse leaves this null out of the count it passes.
  options.push_back(nullptr);
}

}  // namespace

int Parse(int argc, char** argv, Plan& plan) {
  messages::SetProgramName(argc > 0 ? argv[0] : nullptr);
  Plan read;
  std::vector<char*> options, words;
  SetAside(argc, argv, options, words);
  command_line::Outcome outcome = command_line::Read(
      static_cast<int>(options.size()) - 1, options.data(), kOptions, kOptionCount,
      [&read](int id, const char* value, std::string& why) {
        if (id == kOutput) read.page = value;
        if (id == kSummary) read.summary = value;
        if (id == kExpect) read.expect = value;
        if (id == kReadings) read.readings = true;
        if (id == kCheck) read.check = true;
        if (id == kVerdictJson) read.verdictJson = value;
        if (id == kLabel) read.label = value;
        if (id == kStation) read.station = value;
        if (id == kAnswer) {
          if (!store::IsAnswerClass(value)) {
            why = "'" + escape::Text(value) +
                  "' is not an answer class: pass, no_fault_found, setting, undecided, fault or "
                  "unread";
            return false;
          }
          read.answer = value;
        }
        if (id == kSince || id == kUntil) {
          // Both ends of the span are read alike. 0 stands for no bound in the plan, so a time
          // that reads as 0 is refused rather than dropping the filter unnoticed.
          std::uint64_t& bound = id == kSince ? read.since : read.until;
          if (!time_forms::Read(value, bound) || bound == 0) {
            why = "'" + escape::Text(value) + "' is not a time of day, as " + time_forms::kOwnForm;
            return false;
          }
        }
        if (id == kResults || id == kStore || id == kFrom) {
          // Parsed for the check alone: the parts are dropped and the plan keeps the URL as given.
          store::Where where;
          if (!store::Parse(value, where, why)) return false;
          (id == kResults ? read.results : id == kStore ? read.store : read.from) = value;
        }
        return true;
      });
  bool filtered = read.label || read.station || read.answer || read.since || read.until;
  // The first refusal stays: once the action is no longer kRun, because of --help, a fault the
  // reader found or an earlier rule, later ones change nothing.
  auto refuse = [&outcome](const char* why) {
    if (outcome.action != command_line::Action::kRun) return;
    outcome.action = command_line::Action::kRefuse;
    outcome.error = why;
  };
  // Judged after the whole line is read, as options may come in any order. The first rule that
  // fits speaks: --store with both --check and -o is refused for --check, not for -o.
  if (read.from != nullptr && !words.empty())
    refuse("--from draws stored tests: name no recording with it");
  else if (read.from != nullptr && (read.store || read.results))
    refuse("--from draws stored tests: it cannot go with --store or --results");
  else if (read.from != nullptr && (read.check || read.verdictJson))
    refuse("--from draws stored tests: --check and --verdict-json judge a recording");
  else if (read.store != nullptr && (read.check || read.verdictJson))
    refuse("--store draws no page: --check and --verdict-json go with a page or --results");
  else if (read.from == nullptr && filtered)
    refuse("--label, --station, --answer, --since and --until choose tests for --from");
  else if (read.store != nullptr && read.page != nullptr)
    refuse("--store draws no page: leave out -o, or give --results instead");
  else if (read.readings && read.store == nullptr && read.results == nullptr &&
           std::getenv("KESTRAWL_RESULTS") == nullptr)
    refuse("--results-readings needs --store or --results");
  else if (read.from == nullptr && words.empty())
    refuse("no recording given; name the file to draw");
  // A chain of its own, so it is tested even when a rule above has fitted; refuse then keeps the
  // earlier message.
  if (read.verdictJson != nullptr && words.size() > 1)
    refuse("--verdict-json takes one recording, not a batch; give one, or use --summary");
  else if (read.verdictJson != nullptr && std::strcmp(read.verdictJson, "-") == 0 &&
           read.page == nullptr)
    refuse("--verdict-json - and the page would both go to the standard output; give -o PAGE");
  int status = command_line::Answer(outcome, kHelp);
  if (status != exit_status::kRun) return status;
  // These are pointers into argv, not copies, so argv must outlive the plan.
  read.recordings.assign(words.begin(), words.end());
  plan = read;
  return exit_status::kRun;
}

}  // namespace report_options
