// Capture of program crashes. A handler of the fatal signals (SIGSEGV,
// SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP) writes a crash report file, but
// only while reporting is on, then asks the capture's own thread to send it
// at once and waits for that a bounded time. A report that could not go
// stays in the folder for the next start (see crash_report.h).
//
// The handler uses only async-signal-safe calls: open, write, rename,
// mkdir, clock_gettime, poll, sigaction, pthread_sigmask, sigsetjmp and
// siglongjmp, raise, and backtrace with backtrace_symbols_fd (warmed up
// when installing, so that they do not load or allocate in the handler).
// It runs on an alternate stack on the thread that installs it, so a stack
// overflow there is caught too. The report's header is written and the
// file given its final name before the stack is unwound; a fault while
// unwinding (the unwinder reads the code at a bad code address) ends only
// the unwinding, and the report goes with the frames written so far.
// After the handler the signal's earlier action is restored and the signal
// raised again, so the process ends as it would have without us.
//
// Guaranteed: at most one capture is active in the process: a newer one
// takes over while it lives and hands back to the earlier one when it
// goes. With reporting off at the crash nothing is written.
// Not guaranteed: the at-once send needs the heap and the network from a
// process that has crashed; when it does not finish in time, the report
// waits for the next start. A crash at a bad code address may leave a
// report without its stack; backtrace_symbols_fd names frames through the
// dynamic loader, so a crash inside the loader itself may too.
// Threads: install and destroy from any thread; the handler runs on the
// crashing thread; `send_now` runs on the capture's thread "sentry-crash".
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "sentry/protocol.h"

namespace tavro::sentry {

struct CrashCaptureSettings {
  std::filesystem::path folder;
  // A report is written only while this is on.
  std::shared_ptr<const std::atomic<bool>> reporting;
  std::string release;
  std::string environment;
  Uuid session_id;
  std::uint64_t session_started_millis = 0;
  // Whether the session has already been sent once (its first update).
  std::shared_ptr<const std::atomic<bool>> session_sent;
  // How long the handler waits for the at-once send.
  std::chrono::milliseconds send_wait{2000};
};

// Sends the report file at `path`; true when it is settled (delivered, or
// dropped by the before-send filter) and the file may go.
using SendCrashReport = std::function<bool(const std::filesystem::path& path)>;

class CrashCapture {
 public:
  static std::unique_ptr<CrashCapture> install(CrashCaptureSettings settings, SendCrashReport send_now);
  ~CrashCapture();
  CrashCapture(const CrashCapture&) = delete;
  CrashCapture& operator=(const CrashCapture&) = delete;

  // The report file this process writes when it crashes.
  const std::filesystem::path& report_path() const;

  struct State;

 private:
  explicit CrashCapture(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// The finished report files in `folder` (name ending ".crash"), oldest
// first; files a crash left half-written (".crash.part") are removed.
std::vector<std::filesystem::path> pending_crash_reports(const std::filesystem::path& folder);

}  // namespace tavro::sentry
