// The verdict as one JSON document, for a script or a ticket system to read without
// scraping its lines: the card's base, the byte order found, the status --check gives, the
// cycles, and every finding with its kind, channels or data line, figures, the cycles it
// held in and the first and last of them (the schema is in the manual page). Written with
// a JSON library, which escapes and formats it; the file, written through the host's file
// calls (platform/files.hpp), is checked at every write and at its close.
#pragma once

#include <string>

#include "verdict/findings.hpp"

namespace verdict_json {

// The exit status --check gives for `findings`.
int StatusOf(const kestrawl::verdict::Findings& findings);

// The answer's class as the page's banner and the summary show it: "PASS", "NO FAULT
// FOUND", "SETTING", "UNDECIDED", "FAULT", "UNREAD".
const char* AnswerWord(const kestrawl::verdict::Findings& findings);

// The document of `findings`, the verdict's first line whole in its "verdict".
std::string Document(const kestrawl::verdict::Findings& findings);

// Writes the document to `path`, "-" for the standard output, as the page is written
// (platform/files/page_file.hpp): unnamed until whole and synced, then named; a symbolic
// link refused; a FIFO, a terminal or a device written as it is. False, reported in one
// line, when it cannot be written whole: nothing is then left under the name, and a file
// that was there is kept.
bool Write(const char* path, const kestrawl::verdict::Findings& findings);

}  // namespace verdict_json
