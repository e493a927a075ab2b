#include "network/probe_set.h"

#include <exception>
#include <utility>

namespace tavro::network {

ProbeSet::~ProbeSet() {
  // Probes go before the loop: stopping one may still touch the loop's
  // reactor, and threads of a probe may still post into it until stopped.
  probes_.clear();
}

ProbeFinish ProbeSet::completion_for_next_task() {
  ++started_;
  auto handed_over = std::make_shared<bool>(false);
  return [this, handed_over](ProbeTaskEnd end) {
    if (*handed_over) return;
    *handed_over = true;
    ended_.push_back(std::move(end));
  };
}

void ProbeSet::start(const Launch& launch) {
  auto finish = completion_for_next_task();
  try {
    if (auto probe = launch(context_, finish)) probes_.push_back(std::move(probe));
  } catch (...) {
    finish(std::unexpected(describe_task_failure(std::current_exception())));
  }
}

std::optional<ProbeTaskEnd> ProbeSet::next_finished() {
  while (ended_.empty()) {
    if (handed_out_ == started_) return std::nullopt;
    // No work left while a task has not ended means that task can never end;
    // stop waiting rather than hang.
    if (context_.run_one() == 0) return std::nullopt;
  }
  auto end = std::move(ended_.front());
  ended_.pop_front();
  ++handed_out_;
  return end;
}

}  // namespace tavro::network
