#pragma once
// The engine trace log <exe>/logs/vantor-ffi-trace.log: one line "<ms> <text>"
// per step of an engine call. Each line is written by its own open, append
// and close, so lines of several threads never interleave within a line.
#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tavro::vantor_sys {

// <exe_dir>/logs/vantor-ffi-trace.log
std::filesystem::path vantor_trace_log_path(const std::filesystem::path& exe_dir);

// The engine-side writer: creates the missing folders, appends the line with
// the text unchanged. Every failure is ignored.
void engine_trace_write(const std::filesystem::path& path, std::string_view text,
                        std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// The command-side writer: appends the message with every CR and LF replaced
// by a space. Errors: "Failed to create vantor trace log dir: <error>",
// "Failed to open vantor trace log: <error>", "Failed to write vantor trace log: <error>".
std::expected<void, std::string> vantor_trace_log_append(
    const std::filesystem::path& exe_dir, std::string_view message,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

struct AppendFailure {
  enum class Step { open, write } step;
  int error;  // errno
};

// Appends `line` (already ending in a line feed) to the file, which is opened
// with O_APPEND | O_CREAT for this line only. Nothing on success.
std::optional<AppendFailure> append_line_to_file(const std::filesystem::path& path, std::string_view line);

}  // namespace tavro::vantor_sys
