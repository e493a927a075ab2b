// Test helper for the engine commands: a folder that stands in for the
// executable's, whose "plugins" and "runtime-models" are the built ones and
// whose "logs" is its own, so a test's trace and run logs are its own too.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bridge/testing/bridge_shell.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

namespace tavro::testing_support {

class EngineHome {
 public:
  EngineHome();

  const std::filesystem::path& exe_dir() const { return dir_.path(); }
  std::filesystem::path plugins() const { return dir_ / "plugins"; }
  // The built engine's back-end folder, as a page would name it.
  std::filesystem::path backend_dir() const;
  // The tone model of the engine's tests, and its path as a JSON string.
  static std::string tone_model();
  // The trace log's lines (none when it does not exist).
  std::vector<std::string> trace_lines() const;
  // The files in "logs" whose names begin with `prefix`.
  std::vector<std::filesystem::path> logs(const std::string& prefix) const;

 private:
  TempDir dir_;
};

// An environment variable set for the life of the object (the engine reads
// its test hooks when an engine or a stream is created).
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
};

// The index of the first line holding `text` at or after `from`, or none.
std::optional<std::size_t> find_line(const std::vector<std::string>& lines, const std::string& text,
                                     std::size_t from = 0);

// A text as a JSON string.
std::string json_string(const std::string& text);

// The engine commands' tests: the program's dispatcher whose engine states
// use an EngineHome, with the application log captured. While an engine
// instance lives, the process's standard output and error go to its stdio
// log, test failures included: a failed test shows those logs at its end.
class EngineCommandsTest : public testing::Test {
 protected:
  void TearDown() override;

  // Starts a call and returns at once.
  std::future<shell::Reply> start(std::string command, std::string args);
  // Runs the event loop until the call has answered.
  shell::Reply wait(std::future<shell::Reply>& reply,
                    std::chrono::milliseconds limit = std::chrono::seconds(30));
  // Runs the event loop until a line of the trace log holds `text`.
  bool wait_for_trace(const std::string& text);

  LogCapture log_;
  EngineHome home_;
  std::optional<BridgeShell> shell_;
  BridgeShell& bridge_ = shell_.emplace(shell::Builder{}, std::filesystem::path(), home_.exe_dir());
};

}  // namespace tavro::testing_support
