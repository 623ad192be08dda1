// What a step of the start-up returns when the run goes on: kRun, which no exit status is.
// Any other value is the status the program ends with at once (README, Exit status).
#pragma once

namespace exit_status {

constexpr int kRun = -1;

}  // namespace exit_status
