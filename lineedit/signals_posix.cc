#include "lineedit/signals_posix.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace lineedit {

namespace {

std::atomic<void (*)(void*)> g_termination_fn{nullptr};
std::atomic<void*> g_termination_arg{nullptr};
std::atomic<int> g_caught{0};
std::atomic<void (*)(void*)> g_interrupt_fn{nullptr};
std::atomic<void*> g_interrupt_arg{nullptr};

std::atomic<int> g_winch_fd{-1};
std::atomic<bool> g_winch_changed{false};

std::atomic<void (*)(void*)> g_restore_fn{nullptr};
std::atomic<void (*)(void*)> g_resume_fn{nullptr};
std::atomic<void*> g_restore_arg{nullptr};
std::atomic<int> g_continue_fd{-1};
std::atomic<bool> g_continued{false};

// Signals whose default action ends the process (the real-time ones come on
// top). SIGINT and SIGTERM are here for an editor that does not capture them.
constexpr int kEnding[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT,
                           SIGBUS,  SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE,
                           SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM,
                           SIGPROF, SIGIO,   SIGPWR,    SIGSYS};

void wakeByte(int fd, char byte) {
  if (fd < 0) return;
  [[maybe_unused]] ssize_t n = ::write(fd, &byte, 1);
}

void restoreTerminal() {
  void (*fn)(void*) = g_restore_fn.load();
  if (fn != nullptr) fn(g_restore_arg.load());
}

void onEnding(int sig) {
  restoreTerminal();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  // Blocked while this handler runs, the signal arrives as it returns; a
  // fault that returns here comes again and meets the default action.
  ::raise(sig);
}

void markContinued() {
  g_continued.store(true);
  wakeByte(g_continue_fd.load(), 3);
}

void onStop(int) {
  int saved = errno;
  restoreTerminal();
  struct sigaction dfl {};
  struct sigaction ours {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(SIGTSTP, &dfl, &ours);
  sigset_t tstp, mask;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  ::pthread_sigmask(SIG_UNBLOCK, &tstp, &mask);
  ::raise(SIGTSTP);  // stops here until continued
  ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  ::sigaction(SIGTSTP, &ours, nullptr);
  // The kernel drops the stop of an orphaned process group; raw mode and
  // the line come back either way.
  void (*resume)(void*) = g_resume_fn.load();
  if (resume != nullptr) resume(g_restore_arg.load());
  markContinued();
  errno = saved;
}

void onContinue(int) {
  int saved = errno;
  markContinued();
  errno = saved;
}

// A stack for the handlers, so that a stack overflow still restores the
// terminal on its way out.
void ensureSignalStack() {
  static std::atomic<bool> done{false};
  if (done.exchange(true)) return;
  stack_t now{};
  if (::sigaltstack(nullptr, &now) != 0 || (now.ss_flags & SS_DISABLE) == 0) return;
  static char area[64 * 1024];
  stack_t ss{};
  ss.ss_sp = area;
  ss.ss_size = sizeof area;
  ::sigaltstack(&ss, nullptr);
}

void onTermination(int sig) {
  int saved = errno;
  int none = 0;
  g_caught.compare_exchange_strong(none, sig);
  void (*stop)(void*) = g_interrupt_fn.load();
  if (stop != nullptr) stop(g_interrupt_arg.load());
  void (*fn)(void*) = g_termination_fn.load();
  if (fn != nullptr) fn(g_termination_arg.load());
  errno = saved;
}

void onWinch(int) {
  int saved = errno;
  g_winch_changed.store(true);
  wakeByte(g_winch_fd.load(), 2);
  errno = saved;
}

void install(int sig, void (*handler)(int), struct sigaction* old, int flags = 0) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigfillset(&sa.sa_mask);
  // The program's own blocking calls (stdio above all) go on after a signal.
  sa.sa_flags = SA_RESTART | flags;
  ::sigaction(sig, &sa, old);
}

}  // namespace

void CaptureTermination(void (*fn)(void*), void* arg) {
  g_termination_fn.store(nullptr);
  g_termination_arg.store(arg);
  g_termination_fn.store(fn);
  install(SIGINT, onTermination, nullptr);
  install(SIGTERM, onTermination, nullptr);
}

int CaughtTermination() { return g_caught.load(); }

void SetInterruptHook(void (*fn)(void*), void* arg) {
  g_interrupt_fn.store(nullptr);
  g_interrupt_arg.store(arg);
  g_interrupt_fn.store(fn);
}

void ReleaseTermination(void* arg) {
  if (g_termination_arg.load() == arg) g_termination_fn.store(nullptr);
}

WindowWatch::WindowWatch(int wake_fd) : saved_{} {
  g_winch_fd.store(wake_fd);
  g_winch_changed.store(false);
  install(SIGWINCH, onWinch, &saved_);
}

WindowWatch::~WindowWatch() {
  ::sigaction(SIGWINCH, &saved_, nullptr);
  g_winch_fd.store(-1);
}

bool WindowWatch::TakeChange() { return g_winch_changed.exchange(false); }

RawSignals::RawSignals(void (*restore)(void*), void (*resume)(void*), void* arg, int wake_fd)
    : saved_{} {
  ensureSignalStack();
  g_restore_fn.store(nullptr);
  g_resume_fn.store(nullptr);
  g_restore_arg.store(arg);
  g_restore_fn.store(restore);
  g_resume_fn.store(resume);
  g_continue_fd.store(wake_fd);
  g_continued.store(false);
  auto take = [&](int sig, void (*handler)(int)) {
    if (sig <= 0 || sig >= kMaxSignal) return;
    struct sigaction now {};
    // Ignored signals and the handlers of others (a sanitizer's) stay.
    if (::sigaction(sig, nullptr, &now) != 0 || now.sa_handler != SIG_DFL) return;
    install(sig, handler, &saved_[sig], SA_ONSTACK);
    installed_[sig] = true;
  };
  for (int sig : kEnding) take(sig, onEnding);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) take(sig, onEnding);
  take(SIGTSTP, onStop);
  take(SIGCONT, onContinue);
}

RawSignals::~RawSignals() {
  for (int sig = 1; sig < kMaxSignal; ++sig) {
    if (installed_[sig]) ::sigaction(sig, &saved_[sig], nullptr);
  }
  g_restore_fn.store(nullptr);
  g_resume_fn.store(nullptr);
  g_continue_fd.store(-1);
}

bool RawSignals::TakeContinued() { return g_continued.exchange(false); }

void SuspendProcess() {
  struct sigaction dfl {
  }, old{};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(SIGTSTP, &dfl, &old);
  if (old.sa_handler != SIG_IGN) {
    sigset_t tstp, mask;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    ::pthread_sigmask(SIG_UNBLOCK, &tstp, &mask);
    ::raise(SIGTSTP);
    ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  }
  ::sigaction(SIGTSTP, &old, nullptr);
}

}  // namespace lineedit
