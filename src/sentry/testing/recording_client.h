// Test helper: a crash-report client that keeps every event instead of
// sending it, for the tests of the modules that hand failures to the
// crash-report client.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "base/mutex.h"
#include "sentry/client.h"

namespace tavro::sentry::testing {

// One failed command as the crash-report client got it: the "command" tag
// and the exception's (scrubbed) value.
struct CommandErrorReport {
  std::string command;
  std::string error_text;
};

// Keeps every event instead of sending it.
class RecordingSentryClient : public SentryClient {
 public:
  bool is_enabled() const override { return true; }
  void set_tag(std::string, std::string) override {}
  void add_breadcrumb(Breadcrumb) override {}
  Uuid capture_event(Event event) override;
  bool flush(std::chrono::milliseconds) override { return true; }
  void close(std::chrono::milliseconds) override {}
  void reporting_switched_on() override {}

  // The command-error reports among the events.
  std::vector<CommandErrorReport> reports() const;
  // How many reports name `command`.
  int count(std::string_view command) const;
  std::vector<Event> events() const;

 private:
  mutable base::Mutex mutex_;
  std::vector<Event> events_ GUARDED_BY(mutex_);
};

}  // namespace tavro::sentry::testing
