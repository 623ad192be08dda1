#include "platform/linux/drop.hpp"

#include <linux/capability.h>

namespace drop {

namespace {

constexpr const char* kNames[kSteps] = {"bounding set", "ambient capabilities", "groups",
                                        "identity",     "capabilities",         "no new privileges",
                                        "not dumpable"};

enum Step { kBounding, kAmbient, kGroups, kIdentity, kCapabilities, kNoNew };

}  // namespace

const char* StepName(int step) {
  return step >= 0 && step < kSteps ? kNames[step] : "unknown";
}

// The bounding set and the groups need privileges of their own, so they go first; the
// identity goes before the capabilities, since changing it needs CAP_SETUID. Changing the
// identity makes the process dumpable again as fs.suid_dumpable says, so that comes last.
Failure All(privilege::Identity unprivileged) {
  int error = 0;
  if (privilege::HasCapability(CAP_SETPCAP) && (error = privilege::ClearBoundingSet()))
    return {kBounding, error};
  if ((error = privilege::ClearAmbientSet())) return {kAmbient, error};
  if (privilege::HasRootId()) {
    if ((error = privilege::ClearGroups())) return {kGroups, error};
    if ((error = privilege::SetIdentity(unprivileged))) return {kIdentity, error};
  }
  if ((error = privilege::ClearCapabilities())) return {kCapabilities, error};
  if ((error = privilege::ForbidNewPrivileges())) return {kNoNew, error};
  if ((error = privilege::ForbidDumps())) return {kNotDumpable, error};
  return {-1, 0};
}

}  // namespace drop
