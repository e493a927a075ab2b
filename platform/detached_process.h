// Starting a program that the caller does not wait for (a settings page,
// a viewer): the program is looked up in PATH like a command, never run
// through a shell, and reaped in the background when it ends.
//
// Guaranteed: the call returns as soon as the program has been started or
// has failed to start; the child inherits the environment, the current
// folder and the standard streams, and no other open descriptor of ours.
// Each argument reaches it as one item, unchanged.
// Threads: any thread; a small thread of its own waits for the child.
#pragma once

#include <expected>
#include <string>
#include <vector>

namespace tavro::platform {

// Fails, with the system's error text ("No such file or directory (os error
// 2)"), when the program cannot be found or started.
std::expected<void, std::string> start_detached(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace tavro::platform
