#pragma once

#include <asio/io_context.hpp>

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "network/probe_outcome.h"
#include "network/probe_task.h"

namespace tavro::network {

// The running probes of one check and the order in which they end. The set
// owns a private event loop that only runs inside `next_finished`, on the
// caller's thread; probes may do their waiting elsewhere but hand their ends
// over through that loop.
class ProbeSet {
 public:
  // Starts the probe: gets the set's loop and the probe's completion and
  // returns the probe's handle. The completion may be called right away.
  using Launch = std::function<std::unique_ptr<RunningProbe>(asio::io_context&, ProbeFinish)>;

  ProbeSet() = default;
  ProbeSet(const ProbeSet&) = delete;
  ProbeSet& operator=(const ProbeSet&) = delete;

  // Stops every probe still running without waiting for any of them to
  // finish its work; their ends are dropped.
  ~ProbeSet();

  // Adds one probe task. A launch that throws ends that task abnormally.
  void start(const Launch& launch);

  // The end of the next probe task to finish, in finish order (not start
  // order); none once every started task has ended. Blocks the caller until
  // then; each task's end is returned once.
  std::optional<ProbeTaskEnd> next_finished();

 private:
  ProbeFinish completion_for_next_task();

  // Declared first so that it outlives the probes, which hold its timers and
  // sockets and post into it.
  asio::io_context context_;
  std::deque<ProbeTaskEnd> ended_;
  std::size_t started_ = 0;
  std::size_t handed_out_ = 0;
  std::vector<std::unique_ptr<RunningProbe>> probes_;
};

}  // namespace tavro::network
