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
#include "c_text.h"
#include "record_dump.h"
#include "transcript_json.h"
#include "utterance_splitter.h"

namespace vantor {
namespace {

constexpr std::size_t kFeedChunk = kEngineSampleRate / 2;  // stop is checked between chunks
constexpr std::int32_t kLogInfo = 1;

struct Range {
  std::uint64_t begin, end;
};

std::vector<Range> utterances_of(const std::vector<float>& audio) {
  UtteranceSplitter splitter;
  auto events = splitter.feed(audio);
  auto last = splitter.finish();
  events.insert(events.end(), last.begin(), last.end());
  std::vector<Range> out;
  for (const auto& e : events) {
    if (e.kind == SplitterEvent::Kind::begin) out.push_back({e.sample, audio.size()});
    else if (!out.empty()) out.back().end = e.sample;
  }
  return out;
}

// Writes the file under a temporary name first so a reader never sees half of it.
bool write_file_atomically(const std::filesystem::path& path, const std::string& text) {
  const std::filesystem::path tmp = path.string() + ".tmp-" + std::to_string(::getpid());
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (ok && std::rename(tmp.c_str(), path.c_str()) == 0) return true;
  std::remove(tmp.c_str());
  return false;
}

class ProgressLog {
 public:
  ProgressLog(VantorLogCallback cb, void* user) : cb_(cb), user_(user) {}
  void operator()(const std::string& text) const {
    if (cb_ != nullptr) cb_(kLogInfo, text.c_str(), user_);
  }

 private:
  VantorLogCallback cb_;
  void* user_;
};

}  // namespace

BatchEngine::BatchEngine(EngineSetup setup, TestHooks hooks) : setup_(std::move(setup)), hooks_(std::move(hooks)) {}

std::int32_t BatchEngine::stop() {
  stop_requested_ = true;
  std::lock_guard lock(delay_mutex_);
  delay_cv_.notify_all();
  return VANTOR_OK;
}

void BatchEngine::retire() {
  retired_ = true;
  std::lock_guard lock(delay_mutex_);
  delay_cv_.notify_all();
}

bool BatchEngine::wait_for_delay() {
  std::unique_lock lock(delay_mutex_);
  return !delay_cv_.wait_for(lock, std::chrono::milliseconds(hooks_.run_delay_ms), [&] { return stopped(); });
}

std::int32_t BatchEngine::run(const VantorRunRequest& req, VantorResponse& resp, VantorLogCallback cb, void* user) {
  if (running_.exchange(true)) return VANTOR_RUNTIME_ERROR;
  struct Done {
    std::atomic<bool>& flag;
    ~Done() { flag = false; }
  } done{running_};
  stop_requested_ = false;
  if (retired_) return VANTOR_STOPPED;
  const auto started = std::chrono::steady_clock::now();
  const ProgressLog log(cb, user);

  if (!hooks_.record_dump_path.empty()) dump_run_request(hooks_.record_dump_path, req);
  if (auto code = hooks_.forced("vantor_run")) return *code;
  if (hooks_.run_delay_ms > 0 && !wait_for_delay()) return VANTOR_STOPPED;

  log(std::string("run start backend=") + std::string(setup_.recognizer->name()) + " audio=" + req.audio_path);
  auto audio = read_audio_file(req.audio_path);
  if (!audio) {
    log("run failed reading audio code=" + std::to_string(audio.error()));
    return audio.error();
  }

  std::vector<Segment> segments;
  const auto ranges = utterances_of(*audio);
  // The recogniser hears the whole recording in order, the pauses between
  // utterances too (its running estimates go on through them).
  setup_.recognizer->begin_input();
  std::uint64_t heard = 0;
  auto hear_until = [&](std::uint64_t end) {
    while (heard < end) {
      if (stopped()) return false;
      const std::uint64_t n = std::min<std::uint64_t>(kFeedChunk, end - heard);
      setup_.recognizer->feed({audio->data() + heard, static_cast<std::size_t>(n)});
      heard += n;
    }
    return true;
  };
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    const Range r = ranges[i];
    bool heard_all = hear_until(r.begin);
    if (heard_all) {
      setup_.recognizer->begin_utterance();
      heard_all = hear_until(r.end);
    }
    if (!heard_all) {
      setup_.recognizer->end_utterance();
      log("run stopped");
      return VANTOR_STOPPED;
    }
    auto words = setup_.recognizer->end_utterance();
    const double offset = static_cast<double>(r.begin) / kEngineSampleRate;
    for (Word& w : words) {
      w.start += offset;
      w.end += offset;
    }
    log("utterance " + std::to_string(i + 1) + "/" + std::to_string(ranges.size()) + " words=" +
        std::to_string(words.size()));
    auto utterance_segments = segments_from_utterance(std::move(words), setup_.script, setup_.punctuate);
    segments.insert(segments.end(), utterance_segments.begin(), utterance_segments.end());
  }

  const std::string data = batch_data_json(segments, setup_.language);
  const std::string diarization = batch_diarization_json(segments);
  if (req.json_path != nullptr && *req.json_path != '\0' && !write_file_atomically(req.json_path, data)) {
    log(std::string("run failed writing ") + req.json_path);
    return VANTOR_RUNTIME_ERROR;
  }
  resp.data = copy_c_text(hooks_.empty_results ? std::string() : data);
  resp.data_size = hooks_.empty_results || resp.data == nullptr ? 0 : data.size();
  resp.diarization = copy_c_text(hooks_.empty_results ? std::string() : diarization);
  resp.diarization_size = hooks_.empty_results || resp.diarization == nullptr ? 0 : diarization.size();

  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  // The engine's own console line: the program captures it in its stdio log.
  const std::string line = "[vantor] run done backend=" + std::string(setup_.recognizer->name()) +
                           " segments=" + std::to_string(segments.size()) +
                           " audioMs=" + std::to_string(audio->size() * 1000 / kEngineSampleRate) +
                           " elapsedMs=" + std::to_string(ms) + "\n";
  std::fputs(line.c_str(), stdout);
  log("run done segments=" + std::to_string(segments.size()));
  return VANTOR_OK;
}

void free_batch_response(VantorResponse& resp) {
  std::free(const_cast<char*>(resp.data));
  std::free(const_cast<char*>(resp.diarization));
  resp = VantorResponse{};
}

}  // namespace vantor
