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
std::atomic<void (*)(void*)> g_interrupt_fn{nullptr};
std::atomic<void*> g_interrupt_arg{nullptr};

std::atomic<int> g_winch_fd{-1};
std::atomic<bool> g_winch_changed{false};

void onTermination(int) {
  int saved = errno;
  void (*stop)(void*) = g_interrupt_fn.load();
  if (stop != nullptr) stop(g_interrupt_arg.load());
  void (*fn)(void*) = g_termination_fn.load();
  if (fn != nullptr) fn(g_termination_arg.load());
  errno = saved;
}

void onWinch(int) {
  int saved = errno;
  g_winch_changed.store(true);
  int fd = g_winch_fd.load();
  if (fd >= 0) {
    char byte = 2;
    [[maybe_unused]] ssize_t n = ::write(fd, &byte, 1);
  }
  errno = saved;
}

void install(int sig, void (*handler)(int), struct sigaction* old) {
  struct sigaction sa{};
  sa.sa_handler = handler;
  sigfillset(&sa.sa_mask);
  // The program's own blocking calls (stdio above all) go on after a signal.
  sa.sa_flags = SA_RESTART;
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

void SuspendProcess() {
  struct sigaction dfl{}, old{};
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
