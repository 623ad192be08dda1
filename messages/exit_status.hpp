// What a step of the start-up returns when the run goes on: kRun, which no exit status is.
// Any other value is the status the program ends with at once (README, Exit status). The
// statuses --check gives for each kind of answer of the verdict stand here too.
#pragma once

namespace exit_status {

constexpr int kRun = -1;

// With --check: the card sound in its manual's byte order is 0, as any run that ends well;
// 1 and 2 stay the host's faults and the user's. Then a fault of the card or its
// installation (no card at the address among them); the other byte order or a channel tag
// alone, a setting or a model; the byte order undecided with nothing wrong found.
constexpr int kFault = 3;
constexpr int kSetting = 4;
constexpr int kUndecided = 5;

// A run whose results could not be stored (--results), its recording and verdict kept:
// in place of 0 or of --check's status.
constexpr int kNotStored = 6;

}  // namespace exit_status
