// The file calls' test backend (platform/files.hpp): every call is the host's own, unless
// the test has asked for it to fail, as a file system, a disk or a quota would make it:
// the Nth call of a kind, or every one from the Nth on, fails with the errno the test
// chose, in the test's own process; or the Nth read or write moves only part of its bytes. It
// counts the calls of each kind, so that a test can first run a case sound and then fail each call
// it made in turn.
#pragma once

namespace fault_files {

enum class Call {
  kOpen,
  kClose,
  kRead,
  kWrite,
  kReadAt,
  kWriteAt,
  kSeek,
  kSync,
  kTruncate,
  kStat,
  kLinkStat,
  kOpenStat,
  kLock,
  kFlags,
  kSetFlags,
  kChangeMode,
  kAccess,
  kUnlink,
  kRename,
  kLink,
  kMakeTemporary,
};
constexpr int kCalls = static_cast<int>(Call::kMakeTemporary) + 1;

// The call's name in the system's words ("fsync", "close"), for a test's name.
const char* NameOf(Call call);

// From now on the `nth` call of `call` (from 1, counted from the last Clear) fails with
// `error`; with `onward`, every one from it on. Faults add up, a few at a time, until Clear.
void Fail(Call call, int error, int nth = 1, bool onward = false);

// From now on the `nth` read or write of kind `call` moves only half its bytes (at least
// one), as a pipe, a signal or a network file system may leave it: no failure, but a call
// that a caller must make again for the rest.
void Shorten(Call call, int nth);

// No call fails from now on, and the counts start again at 0.
void Clear();

// The calls of `call` made since the last Clear.
int Count(Call call);

}  // namespace fault_files
