// Child processes, never started through a shell: run_process runs a
// program by its path and collects its outputs; start_detached starts a
// program found like a command and does not wait for it.
//
// Guaranteed: each argument reaches the child as one item, unchanged; it
// inherits the environment and the current folder and no open descriptor of
// ours but the standard ones (and, for run_process, the one it is handed).
// run_process: the program is exactly the path given (no PATH search); the
// child gets an empty standard input; a handed descriptor is the child's
// descriptor 3 (kHandedDescriptor), so a program that takes only paths can
// be given "/dev/fd/3" and reach exactly the file the caller opened; the
// call returns after the child has ended and been reaped, with everything
// it wrote on both outputs. start_detached: the program is looked up in PATH;
// the child keeps our standard streams; the call returns once the child has
// started (or failed to), and the child is reaped in the background.
// start_in_new_session: the program is exactly the path given; the child
// leads a session of its own (no controlling terminal, away from our
// process group) with all three standard streams on /dev/null, and is not
// waited for: the caller is about to end, and the child outlives it.
// Threads: any thread; run_process blocks until the child ends,
// start_detached leaves a small thread that waits for the child.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace tavro::platform {

struct ProcessResult {
  // The wait status (WIFEXITED, WEXITSTATUS, WIFSIGNALED, WTERMSIG apply).
  int wait_status = 0;
  std::string standard_output;
  std::string standard_error;
};

// The number a handed descriptor has in the child.
inline constexpr int kHandedDescriptor = 3;

// Fails, with the system's error text ("No such file or directory (os error
// 2)"), when the program cannot be started. `handed`: an open descriptor of
// ours that the child gets as kHandedDescriptor, or -1 for none.
std::expected<ProcessResult, std::string> run_process(const std::filesystem::path& program,
                                                      const std::vector<std::string>& arguments, int handed = -1);

// Fails, with the system's error text ("No such file or directory (os error
// 2)"), when the program cannot be found or started.
std::expected<void, std::string> start_detached(const std::string& program, const std::vector<std::string>& arguments);

// Fails, with the system's error text, when the program cannot be started
// (glibc reports a failed exec here).
std::expected<void, std::string> start_in_new_session(const std::filesystem::path& program,
                                                      const std::vector<std::string>& arguments);

// "exit code: <n>" for a child that exited, "signal: <n> (SIG<NAME>)" for one
// that a signal ended.
std::string exit_status_text(int wait_status);

}  // namespace tavro::platform
