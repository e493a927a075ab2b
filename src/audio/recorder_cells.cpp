/*
 * Ends an open capture stream on the thread that owns it, and turns the two flags into the JSON
 * status event.
 */
#include "audio/recorder_cells.h"

#include "base/fatal.h"
#include "shell/app_handle.h"

namespace tavro::audio {

void release_stream(std::optional<OpenStream>& stream) {
  if (!stream) return;
  // The check comes before the reset, so on a wrong thread the stream is still held when the error
  // is raised.
  if (stream->owner != std::this_thread::get_id())
    base::fatal("a capture stream was released on a thread other than the one that opened it");
  stream.reset();
}

std::string recorder_status_payload(const RecorderCells& cells) {
  std::string payload = "{\"isPaused\":";
  payload += cells.paused->get() ? "true" : "false";
  payload += ",\"isRecording\":";
  payload += cells.recording->get() ? "true" : "false";
  payload += '}';
  return payload;
}

void emit_recorder_status(shell::AppHandle* app, std::string_view event, const RecorderCells& cells) {
  if (!app) return;
  app->emit(event, recorder_status_payload(cells));
}

}  // namespace tavro::audio
