// The command line of the program that draws recordings as a page: the recordings (one, or a
// batch of cards), where the page goes and where their summary does; its table and its
// help, made from the same table.
#pragma once

#include <cstdint>
#include <vector>

#include "messages/exit_status.hpp"

namespace report_options {

struct Plan {
  std::vector<const char*> recordings;  // one or more, in the order given
  const char* page = nullptr;           // -o PAGE; the standard output without it
  const char* summary = nullptr;        // --summary FILE, or none
  const char* expect = nullptr;         // --expect FILE: a test bench's windows
  const char* results = nullptr;        // --results URL: the recordings drawn stored too
  const char* store = nullptr;          // --store URL: the recordings stored, no page
  const char* from = nullptr;           // --from URL: the page from stored records
  bool readings = false;                // --results-readings
  // --from's filters: a card's label, a station, an answer class, a span of time (UTC
  // milliseconds, 0 for no bound).
  const char* label = nullptr;
  const char* station = nullptr;
  const char* answer = nullptr;
  std::uint64_t since = 0, until = 0;
  bool check = false;                 // --check: the exit status says the verdict
  const char* verdictJson = nullptr;  // --verdict-json FILE (one recording), "-" for stdout
};

// Reads the command line into `plan`. Returns exit_status::kRun, or the exit status to end with at
// once (0 after --help or --version, 2 after a usage error, which has been reported).
int Parse(int argc, char** argv, Plan& plan);

}  // namespace report_options
