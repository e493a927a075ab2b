// The blocking part of an async command: work that may block (engine calls,
// file writes) moved onto the blocking pool, with the command's ending
// handed on to the thread that ran it, so the async pool thread that started
// it is free at once.
//
// Guaranteed: `done` runs exactly once: with the work's outcome after the
// work has returned and has been destroyed (so what it held, a flag or a
// reference, is released before the command answers); with "Task join
// error: task failed: <what>" when the work threw; with "Task join error:
// task was cancelled" when the pool dropped the work without running it (at
// shut-down). An exception escaping `done` is handled as a throwing
// handler's (run_async_command_part).
// Thread rule: call from any thread; `done` runs on a blocking-pool thread.
#pragma once

#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "bridge/async_task.h"
#include "shell/pools.h"

namespace tavro::bridge {

inline constexpr std::string_view kTaskJoinError = "Task join error: ";

namespace detail {

template <class T>
class BlockingJob {
 public:
  using Outcome = std::expected<T, std::string>;

  BlockingJob(std::string command, std::function<Outcome()> work, std::function<void(Outcome)> done)
      : command_(std::move(command)), work_(std::move(work)), done_(std::move(done)) {}
  BlockingJob(const BlockingJob&) = delete;
  BlockingJob& operator=(const BlockingJob&) = delete;
  ~BlockingJob() {
    if (done_) finish(std::unexpected(std::string(kTaskJoinError) + "task was cancelled"));
  }

  void run() {
    std::optional<Outcome> outcome;
    try {
      outcome.emplace(work_());
    } catch (const std::exception& e) {
      outcome.emplace(std::unexpected(std::string(kTaskJoinError) + "task failed: " + e.what()));
    } catch (...) {
      outcome.emplace(std::unexpected(std::string(kTaskJoinError) + "task failed"));
    }
    work_ = nullptr;
    finish(std::move(*outcome));
  }

 private:
  void finish(Outcome outcome) {
    auto done = std::exchange(done_, nullptr);
    run_async_command_part(command_, [&] { done(std::move(outcome)); });
  }

  std::string command_;
  std::function<Outcome()> work_;
  std::function<void(Outcome)> done_;
};

}  // namespace detail

// Runs `work` on the blocking pool of `pools`, then `done` with its outcome.
// `command` names the command in the log line of a throwing `done`.
template <class T>
void run_blocking_work(shell::Pools& pools, std::string command, std::function<std::expected<T, std::string>()> work,
                       std::function<void(std::expected<T, std::string>)> done) {
  auto job = std::make_shared<detail::BlockingJob<T>>(std::move(command), std::move(work), std::move(done));
  pools.spawn_blocking([job = std::move(job)]() mutable {
    job->run();
    job.reset();
  });
}

}  // namespace tavro::bridge
