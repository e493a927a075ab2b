// Reading a whole file with the system's error when it fails, for the small
// files the program reads for facts about the machine (/etc, sysfs).
//
// Any thread.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <system_error>

namespace tavro::base {

// Every byte of `file`, or the error of the open or read that failed (a
// folder fails its read with EISDIR).
std::expected<std::string, std::error_code> read_whole_file(const std::filesystem::path& file);

}  // namespace tavro::base
