// What a program that uses the editor asks of its descriptors and signals
// beside it: the public face of terminal_posix and signals_posix, whose
// other parts are the editor's own.
#pragma once

namespace lineedit {

/// Whether `fd` is open.
bool IsOpen(int fd);
/// Whether `fd` is a terminal.
bool IsTerminal(int fd);
/// Width of the terminal on `fd` in columns, or 0 when unknown.
int TerminalColumns(int fd);

/// The first of SIGINT and SIGTERM that came since they were captured
/// (Editor::CaptureSignals), or 0.
int CaughtTermination();
/// Once captured (Editor::CaptureSignals), SIGINT and SIGTERM first call
/// fn(arg) (null: nothing), to stop work in progress, whatever the capture
/// does next. REQUIRES: fn is async-signal-safe.
void SetInterruptHook(void (*fn)(void*), void* arg);

}  // namespace lineedit
