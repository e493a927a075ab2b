// The bodies of the stream commands ("vantor_stream_create", "…_accept_waveform",
// "…_process", "…_get_result", "…_get_buffer_info", "…_input_finished",
// "…_reset" and "…_stop", "…_destroy"): the look-up of the current stream
// (async pool) and the blocking work of each (blocking pool). Decoding, the
// crash-report hand-over and the replies are the bridge's.
//
// Guaranteed: the state's lock is held only to copy, take or swap the stream
// reference; every engine failure comes back as the blocking work's error
// text. A call that holds its reference while the stream is destroyed fails
// with "Vantor not initialized" and never reaches the engine. Trace lines of
// accept, process, get_result and get_buffer_info go to the engine trace log
// under exe_dir; failures to write them are ignored.
// Thread rule: any thread.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "bindings/vantor/state.h"
#include "records/replies.h"
#include "records/stream_inputs.h"

namespace tavro::vantor {

// A new reference to the current stream. Fails with "Vantor stream state
// lock poisoned" or "Vantor stream not initialized. Call vantor_stream_create
// first.".
std::expected<std::shared_ptr<VantorStreamInstance>, std::string> vantor_stream_current(VantorStreamState& state);

// Loads a new instance, creates its stream and makes it the current one
// (the previous one is released when its last reference goes); "Vantor
// stream created successfully". A failed load or create leaves the current
// stream as it was; a poisoned state lock releases the new one.
std::expected<std::string, std::string> vantor_stream_create_task(VantorStreamState& state,
                                                                  const records::StreamCreateConfig& config,
                                                                  const std::filesystem::path& exe_dir);

std::expected<void, std::string> vantor_stream_accept_task(std::shared_ptr<VantorStreamInstance> stream,
                                                           const records::StreamAcceptWaveformInput& input,
                                                           const std::filesystem::path& exe_dir);
std::expected<void, std::string> vantor_stream_process_task(std::shared_ptr<VantorStreamInstance> stream,
                                                            const std::filesystem::path& exe_dir);
std::expected<records::VantorStreamResult, std::string> vantor_stream_get_result_task(
    std::shared_ptr<VantorStreamInstance> stream, const std::filesystem::path& exe_dir);
std::expected<records::VantorStreamBufferInfo, std::string> vantor_stream_buffer_info_task(
    std::shared_ptr<VantorStreamInstance> stream, const std::filesystem::path& exe_dir);
std::expected<void, std::string> vantor_stream_input_finished_task(std::shared_ptr<VantorStreamInstance> stream);
// "vantor_stream_reset" and "vantor_stream_stop" alike: the stream stays current.
std::expected<void, std::string> vantor_stream_reset_task(std::shared_ptr<VantorStreamInstance> stream);

// Takes the current stream out of the state (none when there was none).
// Fails with "Vantor stream state lock poisoned".
std::expected<std::shared_ptr<VantorStreamInstance>, std::string> vantor_stream_take(VantorStreamState& state);

// Destroys the engine stream of the instance taken out and releases it.
std::expected<void, std::string> vantor_stream_destroy_task(std::shared_ptr<VantorStreamInstance> stream);

}  // namespace tavro::vantor
