// "transcode_audio": an async task whose conversion runs as one task on the
// blocking pool; the reply is sent when ffmpeg has ended. It receives no
// crash-report client, so nothing is reported.
#include <exception>
#include <string>
#include <utility>

#include "audio/ffmpeg_lookup.h"
#include "audio/transcode.h"
#include "bridge/commands.h"
#include "records/audio_model_inputs.h"
#include "records/replies.h"

namespace tavro::bridge {

void transcode_audio(Call& call) {
  auto input = call.input("input", records::read_transcode_audio_input);
  if (!input) return call.reject(input.error());
  // The shell's data folder is always known (the XDG rules have a fallback
  // for every case), so there is no failure to answer here.
  std::filesystem::path data_dir = call.app().app_data_dir();
  call.app().pools().spawn_blocking([reply = call.reply_later(), data_dir = std::move(data_dir),
                                     input = std::move(*input)] {
    std::expected<records::TranscodeAudioResult, std::string> result;
    try {
      result = audio::ffmpeg_transcode_task(data_dir, input, audio::ffmpeg_locate());
    } catch (const std::exception& e) {
      return reply.reject(std::string("Transcode task join error: task failed: ") + e.what());
    } catch (...) {
      return reply.reject("Transcode task join error: task failed");
    }
    if (!result) return reply.reject(result.error());
    reply.resolve(records::write_transcode_audio_result(std::move(*result)));
  });
}

}  // namespace tavro::bridge
