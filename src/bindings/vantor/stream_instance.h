// One stream: a loaded engine library and at most one engine stream handle,
// with the texts whose pointers the stream was created with.
//
// Guaranteed: every engine call on the stream holds "stream_handle" for its
// whole length, so calls on one stream never overlap and none of them runs
// on a handle that was destroyed: destruction clears the handle under the
// same lock, and later calls fail with not_initialized. Each call is followed
// by a flush of the C streams. The configuration texts live until the handle
// is destroyed or replaced. The last reference destroys a handle still held
// (engine_stream_drop), on the thread that drops it.
// Thread rule: any thread; lock order "stream_handle", "stream_config_cstrings".
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "bindings/vantor/vantor_error.h"
#include "bindings/vantor_sys/engine_loader.h"
#include "records/replies.h"
#include "records/stream_inputs.h"
#include "shell/poison_mutex.h"

namespace tavro::vantor {

struct VantorStreamInstance {
  explicit VantorStreamInstance(vantor_sys::LoadedEngineLibrary library) : library(std::move(library)) {}
  ~VantorStreamInstance();  // engine_stream_drop
  VantorStreamInstance(const VantorStreamInstance&) = delete;
  VantorStreamInstance& operator=(const VantorStreamInstance&) = delete;

  vantor_sys::LoadedEngineLibrary library;
  shell::PoisonMutex<void*> stream_handle{nullptr};  // null: none
  shell::PoisonMutex<std::vector<CText>> stream_config_cstrings;
};

// Creates the engine stream from `config` (the record written field by
// field over the engine's defaults; texts only when not blank), destroying
// one the instance already holds. Fails with initialization with
// vantor_stream_create's code, invalid_utf8, lock_poisoned.
std::expected<void, VantorError> engine_stream_create(VantorStreamInstance& stream,
                                                      const records::StreamCreateConfig& config);

// The entry points on the stream; each fails with not_initialized without a
// handle, lock_poisoned, or runtime with the engine's code. An empty batch
// is passed with a count of 0 and a valid pointer.
std::expected<void, VantorError> engine_stream_accept_waveform(VantorStreamInstance& stream, std::int32_t sample_rate,
                                                               std::span<const float> samples);
std::expected<void, VantorError> engine_stream_try_accept_waveform(VantorStreamInstance& stream,
                                                                   std::int32_t sample_rate,
                                                                   std::span<const float> samples);
std::expected<void, VantorError> engine_stream_process(VantorStreamInstance& stream);
std::expected<records::VantorStreamResult, VantorError> engine_stream_get_result(VantorStreamInstance& stream);
std::expected<records::VantorStreamBufferInfo, VantorError> engine_stream_get_buffer_info(VantorStreamInstance& stream);
std::expected<void, VantorError> engine_stream_input_finished(VantorStreamInstance& stream);
std::expected<void, VantorError> engine_stream_reset(VantorStreamInstance& stream);

// Destroys the engine stream when the instance still holds one and releases
// the configuration texts. Fails only with lock_poisoned.
std::expected<void, VantorError> engine_stream_destroy(VantorStreamInstance& stream);

}  // namespace tavro::vantor
