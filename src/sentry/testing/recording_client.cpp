/*
 * Stores captured events under a mutex so that tests can read back copies; reports and count are
 * worked out from that list on each call.
 */
#include "sentry/testing/recording_client.h"

namespace tavro::sentry::testing {

Uuid RecordingSentryClient::capture_event(Event event) {
  base::MutexLock lock(mutex_);
  if (event.event_id.is_nil()) event.event_id = Uuid::random();
  events_.push_back(std::move(event));
  // Read from the stored event, since the parameter has been moved from.
  return events_.back().event_id;
}

std::vector<CommandErrorReport> RecordingSentryClient::reports() const {
  base::MutexLock lock(mutex_);
  std::vector<CommandErrorReport> found;
  for (const auto& event : events_) {
    const auto command = event.tags.find("command");
    // Events without a "command" tag or an exception are skipped.
    if (command == event.tags.end() || event.exceptions.empty()) continue;
    found.push_back({command->second, event.exceptions.front().value.value_or("")});
  }
  return found;
}

int RecordingSentryClient::count(std::string_view command) const {
  int n = 0;
  // Takes no lock itself; reports does.
  for (const auto& report : reports()) n += report.command == command ? 1 : 0;
  return n;
}

std::vector<Event> RecordingSentryClient::events() const {
  base::MutexLock lock(mutex_);
  return events_;
}

}  // namespace tavro::sentry::testing
