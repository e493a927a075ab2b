#pragma once
// The native run log of one batch initialisation: <exe>/logs/
// vantor-native-run-<ms>.log, into which the engine's log callback writes
// while a run executes.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tavro::vantor_sys {

// Creates the log (emptying a file of the same name) with the first line
// "<ms> tavro native run log initialized" and returns its path as UTF-8
// text; nothing, silently, when any step fails.
std::optional<std::string> vantor_run_log_create(
    const std::filesystem::path& exe_dir, std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// The engine's log callback (a VantorLogCallback): `user` is the run-log
// path as a NUL-terminated text. Appends "native level=<level> <text>" with
// the engine trace writer; a null text or user writes nothing. Never lets a
// failure reach the engine: an unexpected one ends the process.
void engine_native_log_callback(std::int32_t level, const char* text, void* user) noexcept;

}  // namespace tavro::vantor_sys
