// The sections of a batch's page, kept in a temporary file without a name (in TMPDIR, or
// /tmp) from when each card is read until the table of all of them has been written, so
// that memory holds one card's drawing at a time however many cards there are. The file
// goes with the program, whatever ends it. A spool is an object of its maker's (the page
// program's batch), written and read through the host's file calls (platform/files.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace spool {

class Spool {
 public:
  Spool() = default;
  ~Spool() { Close(); }
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;

  // Makes the file; false after a reported failure.
  bool Open();

  // Takes part of a section at the end of the file: an html::Sink whose context is the
  // spool. False when it fails (the reason is reported at Copy).
  static bool Write(const char* data, std::size_t length, void* spool);

  // How much has been written so far: where the next section starts.
  std::uint64_t Size() const { return size_; }

  // Hands `length` bytes from `at` on to `sink` with `context`; false after a reported
  // failure of the spool, or when the sink failed (which reports its own).
  bool Copy(std::uint64_t at, std::uint64_t length, bool (*sink)(const char*, std::size_t, void*),
            void* context);

  // Whether a write or a Copy's read has failed so far; that failure is reported at most
  // once, here or by Copy.
  bool Failed();

  void Close();

 private:
  void Report(int reason);
  bool Append(const char* data, std::size_t length);

  int fd_ = -1;
  std::uint64_t size_ = 0;
  int error_ = 0;  // of the first write that failed
  bool reported_ = false;
  std::string directory_;
};

}  // namespace spool
