#include "platform/linux/rights.hpp"

#include <linux/capability.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "card/limits.hpp"
#include "messages/escape.hpp"
#include "messages/messages.hpp"
#include "platform/ending.hpp"
#include "platform/linux/drop.hpp"
#include "platform/linux/keeper.hpp"
#include "platform/linux/privilege.hpp"
#include "platform/terminal/session.hpp"
#include "platform/terminal/signals.hpp"
#include "platform/terminal/wait.hpp"

namespace rights {

namespace {

// Where no user who ran sudo is known, root gives way to the kernel's overflow id, the
// account Debian and most others call nobody.
constexpr unsigned kNobody = 65534;
constexpr int kTextSize = 256;

struct Ports {
  char text[32];  // "I/O ports 0x200-0x203"
};

Ports Describe(std::uint16_t first, int count) {
  Ports ports;
  std::snprintf(ports.text, sizeof ports.text, "I/O ports 0x%X-0x%X", first, first + count - 1);
  return ports;
}

// The bracketed word of the kernel's lockdown file ("none [integrity] confidentiality"),
// or nullptr where the kernel is not locked down or does not say.
const char* LockdownMode(char* line, int size) {
  if (!privilege::ReadFirstLine("/sys/kernel/security/lockdown", line, size)) return nullptr;
  char* open = std::strchr(line, '[');
  char* close = open ? std::strchr(open, ']') : nullptr;
  if (close == nullptr) return nullptr;
  *close = '\0';
  return std::strcmp(open + 1, "none") == 0 ? nullptr : open + 1;
}

// A user namespace maps only part of the ids; the host's own maps them all onto themselves.
bool InUserNamespace() {
  char line[kTextSize];
  unsigned inside, outside, length;
  if (!privilege::ReadFirstLine("/proc/self/uid_map", line, sizeof line)) return false;
  if (std::sscanf(line, "%u %u %u", &inside, &outside, &length) != 3) return false;
  return !(inside == 0 && outside == 0 && length == 4294967295u);
}

void ReportNoRight(const Ports& ports) {
  char path[kTextSize];
  if (!privilege::ProgramPath(path, sizeof path))
    std::snprintf(path, sizeof path, "%s", messages::ProgramName());
  messages::Error(
      "no access to %s: permission denied; run it as root or give it the capability: sudo "
      "setcap cap_sys_rawio+ep %s",
      ports.text, escape::Text(path).c_str());
}

void ReportKernelRefuses(const Ports& ports) {
  char line[kTextSize];
  if (const char* mode = LockdownMode(line, sizeof line)) {
    messages::Error(
        "no access to %s: the kernel is locked down (%s), which forbids raw port access even "
        "with CAP_SYS_RAWIO, as under Secure Boot; boot with lockdown off to use the card",
        ports.text, mode);
  } else if (InUserNamespace()) {
    messages::Error(
        "no access to %s: the kernel refuses raw port access in a container (a user "
        "namespace), even with CAP_SYS_RAWIO; run it on the host",
        ports.text);
  } else {
    messages::Error(
        "no access to %s: the kernel refuses raw port access although the program has "
        "CAP_SYS_RAWIO, as under lockdown or Secure Boot, or in a container; run it on the "
        "host with lockdown off",
        ports.text);
  }
}

void ReportRefusal(const Ports& ports, int error, bool rawio) {
  switch (error) {
    case EPERM:
      if (rawio)
        ReportKernelRefuses(ports);
      else
        ReportNoRight(ports);
      return;
    case ENOSYS:
      messages::Error(
          "no access to %s: this kernel has no port I/O (built without x86 "
          "CONFIG_X86_IOPL_IOPERM); boot a kernel with it, or run kestrawl-diag-sim, the same "
          "program on a simulated card",
          ports.text);
      return;
    case EINVAL:
      messages::Error(
          "no access to %s: the kernel grants no such port range; choose a base address from "
          "%X to %X",
          ports.text, kestrawl::kLowestBase, kestrawl::kHighestBase);
      return;
    default:
      messages::Error("no access to %s: %s", ports.text, std::strerror(error));
  }
}

// A decimal id other than root's, as sudo leaves in SUDO_UID and SUDO_GID.
bool ParseId(const char* text, unsigned* id) {
  if (text == nullptr || *text < '0' || *text > '9') return false;
  char* end;
  unsigned long value = std::strtoul(text, &end, 10);
  if (*end != '\0' || value == 0 || value >= 4294967295ul) return false;
  *id = static_cast<unsigned>(value);
  return true;
}

// Whom root gives way to. A set-user-id program goes back to the user who started it, and
// does not trust the environment that user made; root itself goes to the user who ran sudo.
privilege::Identity Unprivileged() {
  privilege::Identity real = privilege::RealIdentity();
  if (real.uid != 0) return real;
  privilege::Identity sudo;
  if (ParseId(privilege::Variable("SUDO_UID"), &sudo.uid) &&
      ParseId(privilege::Variable("SUDO_GID"), &sudo.gid))
    return sudo;
  return {kNobody, kNobody};
}

bool Done(drop::Failure failed) {
  if (failed.step < 0 || failed.error == 0) return true;
  messages::Error("cannot give up privileges (%s: %s); the card was not touched",
                  drop::StepName(failed.step), std::strerror(failed.error));
  return false;
}

// What the kernel answered at start. Whether the program held CAP_SYS_RAWIO then tells
// two refusals apart, and it is gone by the time the refusal is reported. With the ports
// granted, `split` is the errno of a keeper that could not be started, or 0.
struct Answer {
  unsigned first = 0;
  unsigned count = 0;
  int error = ENOSYS;
  bool rawio = false;
  int split = 0;
} grant;

// The program's end of the channel to the keeper, the keeper's process, and the base of the
// ports it took.
struct Keeper {
  int channel = -1;
  int process = -1;
  std::uint16_t base = 0;
  bool narrowed = false;
} keeping;

// The keeper answers at once; one that has not answered in this long is stopped or stalled,
// and the run cannot go on with it.
constexpr std::uint64_t kAnswerWithin = 1000 * terminal::wait::kNanosPerMilli;

// At the program's end, however it ends but by a signal: the channel closed, the keeper ended
// and reaped. A signal's end leaves the keeper to its parent-death signal.
void EndKeeper() {
  terminal::wait::Watch(-1, nullptr);
  if (keeping.channel >= 0) close(keeping.channel);
  keeping.channel = -1;
  privilege::EndAndReap(keeping.process);
  keeping.process = -1;
}

bool GiveBack(std::uint16_t first, int count) {
  int error = privilege::SetPortAccess(first, static_cast<unsigned>(count), false);
  if (error == 0) return true;
  messages::Error("cannot give up %s (%s); the card was not touched", Describe(first, count).text,
                  std::strerror(error));
  return false;
}

// The keeper's answer to a message, or, `lost`, the errno of a channel that is gone.
struct Asked {
  bool lost;
  keeper::Reply reply;
};

// The wait for the reply is cut short by the program's signals, which are answered as
// every wait answers them (an ending ends the run, a resize redraws), and by the deadline.
int Exchange(const keeper::Message& message, keeper::Message* reply) {
  if (keeping.channel < 0) return EPIPE;
  if (int error = privilege::Send(keeping.channel, message.bytes, keeper::kMessageSize))
    return error;
  std::uint64_t deadline = terminal::wait::Now() + kAnswerWithin;
  for (;;) {
    int error = privilege::AwaitReply(keeping.channel, reply->bytes, keeper::kMessageSize,
                                      terminal::signals::WakeFd(), deadline);
    if (error != EINTR) return error;
    terminal::signals::DrainWake();
    terminal::session::Wait(terminal::wait::Now(), false);
  }
}

Asked Ask(const keeper::Message& message) {
  keeper::Message reply{};
  if (int error = Exchange(message, &reply)) return {true, {error, -1, 0}};
  return {false, keeper::Decode(reply)};
}

void ReportLost(int error, const char* then) {
  terminal::wait::Watch(-1, nullptr);
  if (error == ETIMEDOUT)
    messages::Error(
        "the process that keeps the card's ports did not answer within a second (stopped or "
        "stalled); %s",
        then);
  else
    messages::Error("lost the process that keeps the card's ports (%s); %s", std::strerror(error),
                    then);
}

// The keeper gone while the program waits (at the dialogue, or in a pause of the scan).
void KeeperGone() {
  ReportLost(EPIPE, keeping.narrowed ? "the scan ends" : "the card was not touched");
  throw ending::Ended{0};
}

// An access the keeper did not make: the run cannot go on with the card.
void Made(const Asked& asked) {
  if (asked.reply.error == 0) return;
  ReportLost(asked.reply.error, "the scan ends");
  throw ending::Ended{0};
}

// Which of the card's registers `port` is, as the keeper names it. A port outside the four
// is no access to make: it is reported, and the run ends as for a keeper that is gone.
int Register(std::uint16_t port) {
  int offset = port - keeping.base;
  if (offset >= 0 && offset < kestrawl::kRegisterCount) return offset;
  messages::Error("port 0x%X is not among the card's %s; the scan ends", port,
                  Describe(keeping.base, kestrawl::kRegisterCount).text);
  throw ending::Ended{0};
}

}  // namespace

// The grant is given back at once: the answer is all the program needs before its base is
// known, and a port held now would go on to the keeper and stay with the program. Whom root
// gives way to is settled here, for both processes, so that the keeper reads nothing but its
// channel. The program never execs: nothing it started could inherit a right.
bool Grant(std::uint16_t first, int count) {
  if (int error = privilege::ForbidDumps()) return Done({drop::kNotDumpable, error});
  grant.first = first;
  grant.count = static_cast<unsigned>(count);
  grant.rawio = privilege::HasCapability(CAP_SYS_RAWIO);
  grant.error = privilege::SetPortAccess(grant.first, grant.count, true);
  if (grant.error == 0 && !GiveBack(first, count)) return false;
  privilege::Identity unprivileged = Unprivileged();
  if (grant.error == 0) {
    keeper::Begin(unprivileged);
    privilege::Split split = privilege::SplitOff();
    if (split.keeper) keeper::Keep(split.channel);
    grant.split = split.error;
    keeping.channel = split.channel;
    keeping.process = split.other;
    if (split.error == 0) {
      std::atexit(EndKeeper);
      terminal::wait::Watch(keeping.channel, KeeperGone);
    }
  }
  if (!Done(drop::All(unprivileged))) return false;
  return Done({drop::kCalls, privilege::Confine(privilege::Calls::kProgram, keeping.process)});
}

bool Granted() {
  if (grant.error != 0) {
    ReportRefusal(Describe(static_cast<std::uint16_t>(grant.first), static_cast<int>(grant.count)),
                  grant.error, grant.rawio);
    return false;
  }
  if (grant.split == 0) return true;
  messages::Error(
      "cannot start the process that keeps the card's ports: %s; the card was not touched; end "
      "other programs, or raise the limits on processes and open files (ulimit -u, ulimit -n), "
      "and start it again",
      std::strerror(grant.split));
  return false;
}

bool Narrow(std::uint16_t first, int count) {
  Asked asked = Ask(keeper::TakePorts(first, count));
  const keeper::Reply& reply = asked.reply;
  if (reply.error == 0) {
    keeping.base = first;
    keeping.narrowed = true;
    return true;
  }
  terminal::wait::Watch(-1, nullptr);
  if (asked.lost)
    ReportLost(reply.error, "the card was not touched");
  else if (reply.step >= 0)
    messages::Error(
        "the process that keeps the card's ports cannot give up privileges (%s: %s); "
        "the card was not touched",
        drop::StepName(reply.step), std::strerror(reply.error));
  else
    messages::Error("cannot have %s (%s); the card was not touched", Describe(first, count).text,
                    std::strerror(reply.error));
  return false;
}

// An access the card does not take (a read of +2 or +3, a write of +0) is no access to make
// either: the keeper would refuse it and end.
int Access(std::uint16_t port, bool write) {
  int offset = Register(port);
  if (keeper::Allowed(write, offset)) return offset;
  messages::Error("the card takes no %s of port 0x%X (+%d); the scan ends",
                  write ? "write" : "read", port, offset);
  throw ending::Ended{0};
}

std::uint8_t Read(std::uint16_t port) {
  Asked asked = Ask(keeper::Read(Access(port, false)));
  Made(asked);
  return asked.reply.value;
}

void Write(std::uint16_t port, std::uint8_t value) {
  Made(Ask(keeper::Write(Access(port, true), value)));
}

}  // namespace rights
