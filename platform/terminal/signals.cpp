// The handlers, on Linux. Signals are never blocked: a handler may run anywhere, so it only
// notes what came and writes a byte to a non-blocking pipe that the long waits poll, with
// SA_RESTART so that a call it interrupts goes on after it. The wait then gives the
// terminal back and ends the program. Writing is the exception: a write may be stuck on a
// terminal that takes nothing and never return to a wait. So an ending that meets a write
// ends the process from the handler when the terminal takes no output, and otherwise after
// a short while if the program has not ended by then: the terminal's modes put back and its
// unsent output discarded (tcsetattr and tcflush are safe in a handler). A crash restores
// the terminal's modes once and is raised again with the handler that was there before, so
// the status and the core dump stay the crash's.
#include "platform/terminal/signals.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace terminal::signals {

namespace {

// The signals whose default is to end the process and which come from outside: each ends
// the program the way SIGTERM does. The real-time signals are added as the C library numbers them.
constexpr int kEnding[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGPIPE,   SIGALRM,
                           SIGTERM, SIGUSR1, SIGUSR2, SIGSTKFLT, SIGVTALRM,
                           SIGPROF, SIGIO,   SIGPWR,  SIGXCPU,   SIGXFSZ};
// What the program's own faults raise.
constexpr int kCrash[] = {SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGSYS};

// After this long drawing the last screen for an ending, the terminal is taken to have
// stopped taking output, and the ending goes on without it.
constexpr long kGiveBackMicros = 300000;

volatile std::sig_atomic_t endingSignal = 0;
volatile std::sig_atomic_t resized = 0;
volatile std::sig_atomic_t writing = 0;
volatile std::sig_atomic_t givingBackFor = 0;

bool started = false;
bool caught[NSIG];
struct sigaction before[NSIG];
struct sigaction tstpBefore;
int wake[2] = {-1, -1};

termios modes;
bool haveModes = false;
volatile std::sig_atomic_t watchdogArmed = 0;

// A crash from a stack overflow needs a stack of its own to run its handler on.
alignas(16) char crashStack[64 * 1024];

void Wake() {
  if (wake[1] < 0) return;
  char byte = 0;
  ssize_t ignored = write(wake[1], &byte, 1);
  (void)ignored;
}

void RestoreModes() {
  if (haveModes) tcsetattr(STDIN_FILENO, TCSANOW, &modes);
}

[[noreturn]] void DieOf(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigaction(signal, &action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
  _exit(128 + signal);
}

// Async-signal-safe throughout: what the terminal had not taken is dropped, so nothing of
// ours is left to arrive after the shell's prompt.
[[noreturn]] void EndNow(int signal) {
  tcflush(STDOUT_FILENO, TCOFLUSH);
  tcflush(STDIN_FILENO, TCIFLUSH);
  RestoreModes();
  DieOf(signal);
}

bool TakesOutput() {
  pollfd terminal{STDOUT_FILENO, POLLOUT, 0};
  return poll(&terminal, 1, 0) == 1 && (terminal.revents & POLLOUT);
}

void SetTimer(long micros) {
  itimerval timer{};
  timer.it_value.tv_usec = micros;
  setitimer(ITIMER_REAL, &timer, nullptr);
}

extern "C" void NoteEnding(int signal);

// The ending by `signal` has begun and the terminal is to be written once more. One that
// takes nothing now is given up at once; otherwise the writes get a short while, after which
// SIGALRM, caught whatever it was at the start, ends the process from its handler.
void EndSoon(int signal) {
  if (!TakesOutput()) EndNow(signal);
  givingBackFor = signal;
  if (watchdogArmed) return;
  struct sigaction action {};
  action.sa_handler = NoteEnding;
  action.sa_flags = SA_RESTART;
  sigfillset(&action.sa_mask);
  sigaction(SIGALRM, &action, nullptr);
  watchdogArmed = 1;
  SetTimer(kGiveBackMicros);
}

// A second signal, or the watchdog, while the terminal is being given back ends it there.
extern "C" void NoteEnding(int signal) {
  int saved = errno;
  if (givingBackFor != 0) EndNow(givingBackFor);
  if (endingSignal == 0) endingSignal = signal;
  if (writing > 0) EndSoon(endingSignal);
  Wake();
  errno = saved;
}

extern "C" void NoteResize(int) {
  int saved = errno;
  resized = 1;
  Wake();
  errno = saved;
}

extern "C" void GiveBackModesAndCrash(int signal) {
  RestoreModes();
  sigaction(signal, &before[signal], nullptr);
  raise(signal);  // held until this handler returns, then taken with the handler before
}

void Catch(int signal, void (*handler)(int), int flags) {
  sigaction(signal, nullptr, &before[signal]);
  caught[signal] = before[signal].sa_handler != SIG_IGN;
  if (!caught[signal]) return;
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigfillset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

// Not where a stack is already set aside (the sanitizers set one).
void UseCrashStack() {
  stack_t current{};
  if (sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE)) return;
  stack_t ours{};
  ours.ss_sp = crashStack;
  ours.ss_size = sizeof crashStack;
  sigaltstack(&ours, nullptr);
}

void OpenWake() {
  if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) wake[0] = wake[1] = -1;
}

void CloseWake() {
  for (int& fd : wake) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

}  // namespace

void Install() {
  if (started) return;
  haveModes = tcgetattr(STDIN_FILENO, &modes) == 0;
  endingSignal = 0;
  resized = 0;
  writing = 0;
  givingBackFor = 0;
  OpenWake();
  for (int signal : kEnding) Catch(signal, NoteEnding, SA_RESTART);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) Catch(signal, NoteEnding, SA_RESTART);
  Catch(SIGWINCH, NoteResize, SA_RESTART);
  UseCrashStack();
  for (int signal : kCrash) Catch(signal, GiveBackModesAndCrash, SA_RESTART | SA_ONSTACK);
  // Suspended, the program would leave its terminal raw behind the shell; and a terminal
  // library that finds SIGTSTP ignored leaves it alone instead of setting it aside and back
  // around every update.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGTSTP, &ignore, &tstpBefore);
  started = true;
}

void Remove() {
  if (!started) return;
  started = false;
  if (watchdogArmed) SetTimer(0);
  watchdogArmed = 0;
  for (int signal = 1; signal < NSIG; ++signal)
    if (caught[signal]) sigaction(signal, &before[signal], nullptr);
  for (bool& c : caught) c = false;
  sigaction(SIGTSTP, &tstpBefore, nullptr);
  CloseWake();
}

bool Catches(int signal) {
  return started && signal > 0 && signal < NSIG && caught[signal];
}

int Ending() {
  return endingSignal;
}

bool TakeResize() {
  if (!resized) return false;
  resized = 0;
  return true;
}

int WakeFd() {
  return wake[0];
}

void DrainWake() {
  char bytes[64];
  while (wake[0] >= 0 && read(wake[0], bytes, sizeof bytes) > 0) {
  }
}

// An ending noted while the program was busy elsewhere is answered at the next wait; a write
// on the way there must not be the one that hangs.
void BeginOutput() {
  writing = writing + 1;
  if (started && endingSignal != 0) EndSoon(endingSignal);
}

void EndOutput() {
  writing = writing - 1;
}

void GivingBack(int signal) {
  if (started) EndSoon(signal);
}

void Die(int signal) {
  Remove();
  DieOf(signal);
}

}  // namespace terminal::signals
