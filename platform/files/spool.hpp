// The sections of a batch's page, kept in a temporary file without a name (in TMPDIR, or
// /tmp) from when each card is read until the table of all of them has been written, so
// that memory holds one card's drawing at a time however many cards there are. The file
// goes with the program, whatever ends it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace spool {

// Makes the file; false after a reported failure.
bool Open();

// Takes part of a section at the end of the file (html::Sink); false when it fails (the
// reason is reported at Copy).
bool Write(const char* data, std::size_t length, void* context);

// How much has been written so far: where the next section starts.
std::uint64_t Size();

// Hands `length` bytes from `at` on to `sink`; false after a reported failure of the
// spool, or when the sink failed (which reports its own).
bool Copy(std::uint64_t at, std::uint64_t length, bool (*sink)(const char*, std::size_t, void*));

// Whether a write has failed so far; that failure is reported at most once, here.
bool Failed();

void Close();

}  // namespace spool
