// A writer of HTML and SVG text into a fixed buffer, handed on to a sink whenever the buffer
// fills: markup goes out as given, text from a recording or a command line escaped (the five
// characters that mean something in markup or an attribute, control characters dropped and
// bytes that are not UTF-8 replaced), numbers in a fixed number of decimals.
#pragma once

#include <cstddef>

namespace html {

// Takes `length` bytes of the page; false when they could not be written.
using Sink = bool (*)(const char* data, std::size_t length, void* context);

class Writer {
 public:
  Writer(Sink sink, void* context) : sink_(sink), context_(context) {}
  ~Writer() = default;
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // Markup, as it is.
  Writer& Raw(const char* markup);
  // Text, escaped for an element's content or a quoted attribute's value.
  Writer& Text(const char* text);
  Writer& Text(const char* text, std::size_t length);
  // A number with `decimals` decimals (0 to 6), "-0" written as "0".
  Writer& Number(double value, int decimals);
  Writer& Number(long long value);

  // Hands what is buffered to the sink; false when any hand-over has failed.
  bool Flush();
  bool Failed() const { return failed_; }

 private:
  void Put(const char* data, std::size_t length);
  void Put(char c) { Put(&c, 1); }

  static constexpr std::size_t kSize = 8192;
  Sink sink_;
  void* context_;
  char buffer_[kSize];
  std::size_t used_ = 0;
  bool failed_ = false;
};

}  // namespace html
