// Giving up every privilege the program was started with, in the one order that works, for
// both of its processes: the bounding set, the ambient set, the groups, the root identity,
// the capabilities, the chance to gain privilege again, and last the right of others to
// dump or trace the process. Built on the privilege seam; the caller says what failed.
#pragma once

#include "platform/linux/privilege.hpp"

namespace drop {

// A step that failed, by its number (StepName says it), and the errno.
struct Failure {
  int step;  // -1 when every step was done
  int error;
};

// The steps' names, by their number in Failure.
const char* StepName(int step);
constexpr int kSteps = 7;
// The last step's number, which the program also takes first of all.
constexpr int kNotDumpable = 6;

// Gives up everything; root gives way to `unprivileged`. Stops at the first step that fails.
Failure All(privilege::Identity unprivileged);

}  // namespace drop
