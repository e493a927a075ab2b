/*
 * Carries a batch run from request to response. run() admits one caller at a time and publishes a
 * RunControl for the run; transcribe() then opens the audio, has it heard by the workers, labels
 * the speakers, builds the segments and renders both JSON texts. Other threads end a run through
 * stop() or retire(), which set a flag, stop the published control and wake a waiting test delay.
 * The texts placed in the response belong to the caller until free_batch_response releases them.
 */
#include "batch_engine.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "audio_file.h"
#include "batch_hearing.h"
#include "c_text.h"
#include "record_dump.h"
#include "recording_sections.h"
#include "transcriber.h"
#include "transcript_json.h"

namespace vantor {
namespace {

// Who speaks, decided over the whole recording at once, and the segments
// that follow from it: a segment never holds two speakers.
std::vector<Segment> segments_with_speakers(std::vector<HeardUtterance>& heard, const std::vector<double>& floor,
                                            const EngineSetup& setup) {
  std::vector<Stretch> all;
  for (HeardUtterance& u : heard)
    for (Stretch& s : u.stretches) all.push_back(std::move(s));
  label_recording(all, floor, setup.speakers);
  std::vector<Segment> segments;
  std::size_t at = 0;
  for (HeardUtterance& u : heard) {
    // The stretches were moved out one by one, so the vector keeps its size and still tells how
    // many belong to this utterance. With 2 and then 3 stretches, the utterances get [0, 2) and
    // [2, 5) of the full list.
    const std::size_t n = u.stretches.size();
    give_words_speakers(u.words, std::span(all).subspan(at, n));
    at += n;
    auto utterance_segments = segments_from_utterance(std::move(u.words), setup.script, setup.punctuate);
    segments.insert(segments.end(), std::make_move_iterator(utterance_segments.begin()),
                    std::make_move_iterator(utterance_segments.end()));
  }
  // Has to wait until the segments of all utterances are together, since the numbers follow the
  // order of first words over the whole recording.
  number_speakers_by_first_word(segments);
  return segments;
}

// Writes the file under a temporary name first so a reader never sees half of it.
bool write_file_atomically(const std::filesystem::path& path, const std::string& text) {
  // The temporary file sits beside the target, because a rename replaces a file in one step only
  // within a file system. The process id keeps two processes from sharing it.
  const std::filesystem::path tmp = path.string() + ".tmp-" + std::to_string(::getpid());
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // A partial write counts as a failure, and the data is synced before the rename so the final
  // name does not come to stand for unwritten contents.
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
  // close() comes first in the condition so that the descriptor is released even after a failed
  // write.
  ok = ::close(fd) == 0 && ok;
  if (ok && std::rename(tmp.c_str(), path.c_str()) == 0) return true;
  std::remove(tmp.c_str());
  return false;
}

}  // namespace

BatchEngine::BatchEngine(EngineSetup setup, TestHooks hooks) : setup_(std::move(setup)), hooks_(std::move(hooks)) {}

std::int32_t BatchEngine::stop() {
  // Set before the control is looked up: a run that has not published its control yet finds the
  // flag right after publishing.
  stop_requested_ = true;
  stop_run();
  // Taking the mutex after setting the flag closes the gap between the waiter's check and its
  // sleep, where a notification would be lost.
  std::lock_guard lock(delay_mutex_);
  delay_cv_.notify_all();
  return VANTOR_OK;
}

void BatchEngine::retire() {
  // Unlike stop_requested_, this is not cleared by a new run, so later runs end at once too.
  retired_ = true;
  stop_run();
  std::lock_guard lock(delay_mutex_);
  delay_cv_.notify_all();
}

void BatchEngine::stop_run() {
  std::lock_guard lock(run_mutex_);
  if (run_) run_->stop();
}

bool BatchEngine::wait_for_delay() {
  std::unique_lock lock(delay_mutex_);
  // wait_for returns the condition's value, so the result is true when the full delay passed and
  // false when a stop cut it short.
  return !delay_cv_.wait_for(lock, std::chrono::milliseconds(hooks_.run_delay_ms), [&] { return stopped(); });
}

std::int32_t BatchEngine::run(const VantorRunRequest& req, VantorResponse& resp, VantorLogCallback cb, void* user) {
  if (running_.exchange(true)) return VANTOR_RUNTIME_ERROR;
  struct Done {
    std::atomic<bool>& flag;
    ~Done() { flag = false; }
  } done{running_};
  // Cleared only after this call has claimed running_; a refused second call must not wipe out a
  // stop meant for the run going on.
  stop_requested_ = false;
  if (retired_) return VANTOR_STOPPED;

  // The run's threads share its control. However the run ends, they are
  // told that it is over, and the caller's callback hears nothing after it.
  auto control = std::make_shared<RunControl>(cb, user);
  // Destroyed before `done`, so the engine admits another run only after this one's control is
  // withdrawn and its log closed. Worker threads may outlive the run and still hold the control.
  struct Ended {
    BatchEngine& engine;
    RunControl& control;
    ~Ended() {
      {
        std::lock_guard lock(engine.run_mutex_);
        engine.run_.reset();
      }
      control.stop();
      control.close_log();
    }
  } ended{*this, *control};
  {
    std::lock_guard lock(run_mutex_);
    run_ = control;
  }
  if (stopped()) control->stop();  // a stop that came before the control was reachable
  return transcribe(req, resp, control);
}

std::int32_t BatchEngine::transcribe(const VantorRunRequest& req, VantorResponse& resp,
                                     const std::shared_ptr<RunControl>& control) {
  const auto started = std::chrono::steady_clock::now();
  auto log = [&](const std::string& line) { control->log(line); };

  if (!hooks_.record_dump_path.empty()) dump_run_request(hooks_.record_dump_path, req);
  if (auto code = hooks_.forced("vantor_run")) return *code;
  if (hooks_.run_delay_ms > 0 && !wait_for_delay()) return VANTOR_STOPPED;

  log(std::string("run start backend=") + std::string(setup_.recognizer->name()) + " audio=" + req.audio_path);
  auto reader = AudioFileReader::open(req.audio_path);
  if (!reader) {
    log("run failed reading audio code=" + std::to_string(reader.error()));
    return reader.error();
  }
  // Has to come before the reader is moved into hear_recording.
  const int workers = worker_count(reader->engine_samples(), usable_cores());
  log("run workers=" + std::to_string(workers));
  auto heard = hear_recording(std::move(*reader), *setup_.recognizer, setup_.speakers, workers, control);
  if (!heard) {
    if (heard.error() == VANTOR_STOPPED) log("run stopped");
    else if (heard.error() == VANTOR_RUNTIME_ERROR) log("run failed code=" + std::to_string(heard.error()));
    else log("run failed reading audio code=" + std::to_string(heard.error()));
    return heard.error();
  }
  const std::vector<Segment> segments =
      segments_with_speakers(heard->utterances, covariance_floor(heard->voice, setup_.speakers), setup_);

  const std::string data = batch_data_json(segments, setup_.language);
  const std::string diarization = batch_diarization_json(segments);
  // A null or empty path means no file. Writing comes before the response is filled, so a failure
  // here leaves nothing for the caller to free.
  if (req.json_path != nullptr && *req.json_path != '\0' && !write_file_atomically(req.json_path, data)) {
    log(std::string("run failed writing ") + req.json_path);
    return VANTOR_RUNTIME_ERROR;
  }
  resp.data = copy_c_text(hooks_.empty_results ? std::string() : data);
  // The size is 0 whenever the copy is null, so it does not promise bytes that are not there.
  resp.data_size = hooks_.empty_results || resp.data == nullptr ? 0 : data.size();
  resp.diarization = copy_c_text(hooks_.empty_results ? std::string() : diarization);
  resp.diarization_size = hooks_.empty_results || resp.diarization == nullptr ? 0 : diarization.size();

  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  // The engine's own console line: the program captures it in its stdio log.
  const std::string line = "[vantor] run done backend=" + std::string(setup_.recognizer->name()) +
                           " segments=" + std::to_string(segments.size()) +
                           " audioMs=" + std::to_string(heard->samples * 1000 / kEngineSampleRate) +
                           " elapsedMs=" + std::to_string(ms) + "\n";
  std::fputs(line.c_str(), stdout);
  log("run done segments=" + std::to_string(segments.size()));
  return VANTOR_OK;
}

void free_batch_response(VantorResponse& resp) {
  std::free(const_cast<char*>(resp.data));
  std::free(const_cast<char*>(resp.diarization));
  // Zeroing the response makes a second call free null pointers, which does nothing.
  resp = VantorResponse{};
}

}  // namespace vantor
