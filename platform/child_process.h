// Child processes: a program started by its path with an argument vector,
// never through a shell, its outputs collected while it runs.
//
// Guaranteed: the program is exactly the path given (no PATH search); each
// argument reaches it as one item, unchanged; it inherits the environment
// and the current folder, gets an empty standard input and no other open
// descriptor of ours. run_process returns after the child has ended and
// been reaped, with everything it wrote on both outputs.
// Threads: any thread; the call blocks until the child ends.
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

// Fails, with the system's error text ("No such file or directory (os error
// 2)"), when the program cannot be started.
std::expected<ProcessResult, std::string> run_process(const std::filesystem::path& program,
                                                      const std::vector<std::string>& arguments);

// "exit code: <n>" for a child that exited, "signal: <n> (SIG<NAME>)" for one
// that a signal ended.
std::string exit_status_text(int wait_status);

}  // namespace tavro::platform
