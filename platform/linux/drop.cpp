#include "platform/linux/drop.hpp"

#include <linux/capability.h>

namespace drop {

namespace {

constexpr const char* kNames[kSteps] = {
    "bounding set", "ambient capabilities", "groups",
    "identity",     "capabilities",         "no new privileges",
    "not dumpable", "parent-death signal",  "system call filter"};

enum Step { kBounding, kAmbient, kGroups, kIdentity, kCapabilities, kNoNew };

}  // namespace

const char* StepName(int step) {
  return step >= 0 && step < kSteps ? kNames[step] : "unknown";
}

// The bounding set and the groups need privileges of their own, so they go first; the
// identity goes before the capabilities, since changing it needs CAP_SETUID. Changing the
// identity makes the process dumpable again as fs.suid_dumpable says, so that comes last.
namespace {

Failure Steps(int kept, privilege::Identity unprivileged) {
  int error = 0;
  if (privilege::HasCapability(CAP_SETPCAP) && (error = privilege::ClearBoundingSet(kept)))
    return {kBounding, error};
  if ((error = privilege::ClearAmbientSet())) return {kAmbient, error};
  if (privilege::HasRootId()) {
    if ((error = privilege::ClearGroups())) return {kGroups, error};
    if ((error = privilege::SetIdentity(unprivileged, kept >= 0))) return {kIdentity, error};
  }
  error = kept >= 0 ? privilege::KeepOnlyCapability(kept) : privilege::ClearCapabilities();
  if (error) return {kCapabilities, error};
  if ((error = privilege::ForbidNewPrivileges())) return {kNoNew, error};
  if ((error = privilege::ForbidDumps())) return {kNotDumpable, error};
  return {-1, 0};
}

}  // namespace

Failure All(privilege::Identity unprivileged) {
  return Steps(-1, unprivileged);
}

Failure AllBut(int kept, privilege::Identity unprivileged) {
  return Steps(kept, unprivileged);
}

}  // namespace drop
