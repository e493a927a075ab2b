// Test helper: runs a tool (sox, espeak-ng, zip, …) as a child process.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tavro::testing_support {

// Runs argv[0] (looked up in PATH) with the arguments, without a shell, with
// its output discarded; returns its exit status (-1 when it did not exit).
int run_command(const std::vector<std::string>& argv);

// Runs argv[0] the same way and gives what it wrote on standard output, or
// none when it did not exit with status 0.
std::optional<std::string> command_output(const std::vector<std::string>& argv);

}  // namespace tavro::testing_support
