// Test helper: runs a tool (sox, espeak-ng, zip, …) or a test program as a
// child process.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tavro::testing_support {

// Runs argv[0] (looked up in PATH) with the arguments, without a shell, with
// its output discarded; returns its exit status (-1 when it did not exit).
int run_command(const std::vector<std::string>& argv);

struct ProgramEnd {
  int exit_status = -1;  // -1 when it did not exit
  int signal = 0;        // the signal that ended it, 0 when it exited
  std::string output;    // standard output and standard error together
};

// Runs argv[0] (a path, or a name looked up in PATH) with the arguments and the test's
// environment plus `extra_env` ("NAME=value", replacing a variable of the
// same name), and waits for it. A child that crashes leaves no core file.
ProgramEnd run_program(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env = {});

// Runs argv[0] the same way with `input` on its standard input; its
// standard output, or none when it did not exit with status 0.
std::optional<std::string> run_filter(const std::vector<std::string>& argv, const std::string& input);

struct CommandOutput {
  int status = -1;     // the exit status, -1 when it did not exit
  std::string output;  // standard output and standard error, interleaved
};

// run_command keeping what the tool wrote (run_program with the exit status only).
CommandOutput run_command_output(const std::vector<std::string>& argv);

}  // namespace tavro::testing_support
