// Test helper: runs a tool (sox, espeak-ng, zip, …) as a child process.
#pragma once

#include <string>
#include <vector>

namespace tavro::testing_support {

// Runs argv[0] (looked up in PATH) with the arguments, without a shell, with
// its output discarded; returns its exit status (-1 when it did not exit).
int run_command(const std::vector<std::string>& argv);

struct CommandOutput {
  int status = -1;     // the exit status, -1 when it did not exit
  std::string output;  // standard output and standard error, interleaved
};

// The same, keeping what the tool wrote.
CommandOutput run_command_output(const std::vector<std::string>& argv);

}  // namespace tavro::testing_support
