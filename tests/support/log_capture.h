// Test helper: the application log's records, kept while an instance lives.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "shell/log.h"

namespace tavro::testing_support {

struct LogRecord {
  shell::log::Level level;
  std::string target;
  std::string message;
  std::string file;  // the source file that wrote it, as __FILE__ gave it
};

// Replaces the log's destinations with a list for as long as it lives, then
// leaves the log with none.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogRecord> records() const;
  // The messages of `target`'s records, in order.
  std::vector<std::string> messages(const std::string& target) const;

 private:
  class Sink;
  std::shared_ptr<Sink> sink_;
};

}  // namespace tavro::testing_support
