#include "batch_hearing.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "recording_sections.h"
#include "utterance_splitter.h"
#include "vantor_abi.h"

namespace vantor {
namespace {

constexpr std::uint64_t kToTheEnd = UINT64_MAX;

std::string seconds_text(std::uint64_t samples) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(samples) / kEngineSampleRate);
  return buf;
}

// The progress line of each utterance heard, numbered in the order heard.
class Progress {
 public:
  Progress(RunControl& control, std::uint64_t samples) : control_(control), total_(seconds_text(samples)) {}
  void heard(const HeardUtterance& u) {
    control_.log("utterance " + std::to_string(++count_) + " at " + seconds_text(u.end) + "/" + total_ +
                 " s words=" + std::to_string(u.words.size()));
  }

 private:
  RunControl& control_;
  const std::string total_;
  std::atomic<std::size_t> count_{0};
};

struct SectionHeard {
  std::vector<HeardUtterance> utterances;
  VoiceStats voice;
  std::uint64_t samples = 0;
};

// Hears the samples [begin, end) of the recording that `reader` reads from
// `begin` on. Stops (VANTOR_STOPPED) before a block once `over` says so.
std::expected<SectionHeard, std::int32_t> hear_section(AudioFileReader& reader, std::uint64_t begin, std::uint64_t end,
                                                       Recognizer& recognizer, const SpeakerSettings& speakers,
                                                       const std::function<bool()>& over, Progress& progress) {
  Transcriber transcriber(recognizer, recognizer.voice_features(), kBatchSplitter, speakers, begin);
  SectionHeard out;
  auto keep = [&](std::vector<HeardUtterance> ended) {
    for (HeardUtterance& u : ended) {
      progress.heard(u);
      out.utterances.push_back(std::move(u));
    }
  };
  std::vector<float> block;
  for (bool more = true; more && begin + out.samples < end;) {
    if (over()) return std::unexpected(VANTOR_STOPPED);
    block.clear();
    auto read = reader.read(block);
    if (!read) return std::unexpected(read.error());
    more = *read;
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), end - (begin + out.samples)));
    out.samples += n;
    keep(transcriber.push(std::span(block).first(n)));
  }
  keep(transcriber.finish());
  out.voice = transcriber.overall_voice();
  return out;
}

struct Section {
  std::size_t index;
  std::uint64_t begin, end;  // end kToTheEnd: to the end of the file
};

// What the threads of a pooled run share, each by a reference of its own.
class Pool {
 public:
  Pool(std::shared_ptr<RunControl> control, AudioFileReader source, std::uint64_t samples)
      : control_(std::move(control)), source_(std::move(source)), progress_(*control_, samples) {}

  RunControl& control() { return *control_; }
  // The recording's file as the run opened it, never read: each section's
  // reader is another of it.
  const AudioFileReader& source() const { return source_; }
  Progress& progress() { return progress_; }
  // The run is over for its threads: stopped, or a worker failed.
  bool over() const { return control_->stopped() || failed_; }

  // The scanner found that a section begins at `start`; the one before it
  // ends there. The first begins at 0 from the outset.
  void begin_section(std::uint64_t start) {
    change([&] {
      starts_.push_back(start);
      heard_.emplace_back();
    });
  }
  // The scanner reached the end of the file: the last section runs to it.
  void planned() {
    change([&] { planned_ = true; });
  }
  // The first failure is the run's.
  void fail(std::int32_t code) {
    change([&] {
      if (!failed_) failure_ = code;
      failed_ = true;
    });
  }

  // The next section nobody hears yet, once its end is known; none when
  // every section has been taken or the run is over.
  std::optional<Section> next() {
    std::unique_lock lock(control_->mutex());
    control_->changed().wait(lock, [&] { return over() || taken_ + 1 < starts_.size() || planned_; });
    if (over() || taken_ == starts_.size()) return std::nullopt;
    const std::size_t i = taken_++;
    return Section{i, starts_[i], i + 1 < starts_.size() ? starts_[i + 1] : kToTheEnd};
  }

  void heard(const Section& section, SectionHeard heard) {
    change([&] {
      heard_[section.index] = std::move(heard);
      ++heard_count_;
    });
  }

  // Every section's utterances in order, once all are heard.
  std::expected<std::vector<SectionHeard>, std::int32_t> results() {
    std::unique_lock lock(control_->mutex());
    control_->changed().wait(lock, [&] { return over() || (planned_ && heard_count_ == starts_.size()); });
    if (control_->stopped()) return std::unexpected(VANTOR_STOPPED);
    if (failed_) return std::unexpected(failure_);
    return std::move(heard_);
  }

 private:
  template <typename F>
  void change(F&& f) {
    {
      std::lock_guard lock(control_->mutex());
      f();
    }
    control_->changed().notify_all();
  }

  const std::shared_ptr<RunControl> control_;
  const AudioFileReader source_;
  Progress progress_;
  std::atomic<bool> failed_{false};  // set under the control's mutex
  // Under the control's mutex:
  std::int32_t failure_ = VANTOR_OK;
  std::vector<std::uint64_t> starts_{0};
  std::vector<SectionHeard> heard_{1};  // one per start
  bool planned_ = false;
  std::size_t taken_ = 0, heard_count_ = 0;
};

// Finds where the sections begin, ahead of the workers: the splitter alone
// over the whole file is quick beside the recognisers.
void scan(const std::shared_ptr<Pool>& pool, const std::shared_ptr<AudioFileReader>& reader, std::uint64_t samples,
          int workers) {
  UtteranceSplitter splitter(kBatchSplitter);
  SectionCutter cutter(section_length(samples, workers), samples, kBatchSplitter);
  std::vector<float> block;
  for (bool more = true; more;) {
    if (pool->over()) return;
    block.clear();
    auto read = reader->read(block);
    if (!read) return pool->fail(read.error());
    more = *read;
    for (const SplitterEvent& e : splitter.feed(block))
      if (auto start = cutter.cut(e)) pool->begin_section(*start);
  }
  pool->planned();
}

// Hears sections as long as there are any, each from a reader of its own.
void hear_sections(Pool& pool, Recognizer& recognizer, const SpeakerSettings& speakers) {
  while (auto section = pool.next()) {
    auto reader = pool.source().another();
    if (!reader) return pool.fail(reader.error());
    reader->start_at(section->begin);
    auto heard = hear_section(*reader, section->begin, section->end, recognizer, speakers, [&] { return pool.over(); },
                              pool.progress());
    if (!heard) {
      if (heard.error() != VANTOR_STOPPED) pool.fail(heard.error());
      return;
    }
    pool.heard(*section, std::move(*heard));
  }
}

// A worker of its own thread: it loads its recogniser first, which no stop
// interrupts, so the run does not wait for it.
void work(const std::shared_ptr<Pool>& pool, const RecognizerMaker& make, const SpeakerSettings& speakers) {
  auto recognizer = make();
  if (!recognizer) {
    // The others hear its share.
    pool->control().log("worker without a recogniser: " + recognizer.error());
    return;
  }
  hear_sections(*pool, **recognizer, speakers);
}

// Starts a thread that owns its arguments; a failure in it fails the run.
template <typename F, typename... Args>
bool start_thread(const std::shared_ptr<Pool>& pool, F f, Args... args) {
  try {
    std::thread([pool, f, args...]() mutable noexcept {
      try {
        f(pool, std::move(args)...);
      } catch (...) {
        pool->fail(VANTOR_RUNTIME_ERROR);
      }
    }).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace

std::expected<HeardRecording, std::int32_t> hear_recording(AudioFileReader reader, Recognizer& recognizer,
                                                           const SpeakerSettings& speakers, int workers,
                                                           const std::shared_ptr<RunControl>& control) {
  const std::uint64_t samples = reader.engine_samples();
  HeardRecording out;
  if (workers <= 1) {
    Progress progress(*control, samples);
    auto heard = hear_section(reader, 0, kToTheEnd, recognizer, speakers, [&] { return control->stopped(); }, progress);
    if (!heard) return std::unexpected(heard.error());
    out.utterances = std::move(heard->utterances);
    out.voice = std::move(heard->voice);
    out.samples = heard->samples;
    return out;
  }

  auto source = reader.another();
  if (!source) return std::unexpected(source.error());
  auto pool = std::make_shared<Pool>(control, std::move(*source), samples);
  if (!start_thread(pool, scan, std::make_shared<AudioFileReader>(std::move(reader)), samples, workers))
    return std::unexpected(VANTOR_RUNTIME_ERROR);
  const RecognizerMaker make = recognizer.maker();
  for (int i = 1; i < workers; ++i)
    if (!start_thread(pool, work, make, speakers)) break;  // fewer workers hear it all
  hear_sections(*pool, recognizer, speakers);
  auto sections = pool->results();
  if (!sections) return std::unexpected(sections.error());
  for (SectionHeard& s : *sections) {
    out.utterances.insert(out.utterances.end(), std::make_move_iterator(s.utterances.begin()),
                          std::make_move_iterator(s.utterances.end()));
    out.voice += s.voice;
    out.samples += s.samples;
  }
  return out;
}

}  // namespace vantor
