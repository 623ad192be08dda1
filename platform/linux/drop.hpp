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
constexpr int kSteps = 9;
// The last step's number, which the program also takes first of all.
constexpr int kNotDumpable = 6;
// The keeper's own steps after its drops: its life tied to the program's, and its filter.
constexpr int kParent = 7;
constexpr int kCalls = 8;

// Gives up everything; root gives way to `unprivileged`. Stops at the first step that fails.
Failure All(privilege::Identity unprivileged);

// Gives up everything but `kept`, which stays permitted and effective, in the same order;
// root gives way to `unprivileged` and keeps `kept` through it. The keeper's first step.
Failure AllBut(int kept, privilege::Identity unprivileged);

}  // namespace drop
