/*
 * Gives an engine test a private executable folder, reads back the logs written there, and
 * supplies the steps for commands that overlap. A test starts a command, pumps until the trace log
 * shows the engine at a known step, acts while the command is still running, and then waits for
 * the first reply. The shell in the fixture is built on the home's folder, so the home has to
 * exist before it.
 */
#include "bridge/testing/engine_home.h"

#include <stdlib.h>

#include <cstdio>
#include <fstream>

#include "base/json_quote.h"
#include "fixtures.h"

namespace tavro::testing_support {
namespace fs = std::filesystem;

EngineHome::EngineHome() {
  // The engine build the tests load: the program's own has no test switches.
  fs::create_directory_symlink(::vantor::testing::test_plugins_dir(), dir_ / "plugins");
  // Both folders are links, so a path below them resolves to a place outside this home. No "logs"
  // link is made, which keeps log files apart from those of other homes.
  fs::create_directory_symlink(fs::path(TAVRO_BIN_DIR) / "runtime-models", dir_ / "runtime-models");
}

fs::path EngineHome::backend_dir() const { return plugins() / "vantor" / "vantor-linux-x64-sdk-release"; }

std::string EngineHome::tone_model() { return (fs::path(TAVRO_SOURCE_DIR) / "engine/testdata/tone-model.bin").string(); }

std::vector<std::string> EngineHome::trace_lines() const {
  std::vector<std::string> lines;
  // The file is read afresh on each call, so a later call sees lines added since. A missing file
  // ends the loop at once.
  std::ifstream in(dir_ / "logs" / "vantor-ffi-trace.log");
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<fs::path> EngineHome::logs(const std::string& prefix) const {
  std::vector<fs::path> found;
  std::error_code ec;
  // With the error code, a missing "logs" folder gives an empty range instead of an exception. The
  // order of the entries is unspecified.
  for (const auto& entry : fs::directory_iterator(dir_ / "logs", ec))
    if (entry.path().filename().string().starts_with(prefix)) found.push_back(entry.path());
  return found;
}

// The 1 replaces a value already set. The destructor removes the variable and does not bring an
// earlier value back.
ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) { ::setenv(name, value.c_str(), 1); }
ScopedEnv::~ScopedEnv() { ::unsetenv(name_.c_str()); }

std::optional<std::size_t> find_line(const std::vector<std::string>& lines, const std::string& text, std::size_t from) {
  for (std::size_t i = from; i < lines.size(); ++i)
    if (lines[i].find(text) != std::string::npos) return i;
  return std::nullopt;
}

std::string json_string(const std::string& text) { return base::json_quoted(text); }

void EngineCommandsTest::TearDown() {
  // bridge_ refers to the object destroyed here, so nothing may use it from this point on.
  shell_.reset();  // every instance released: the descriptors are back
  if (!HasFailure()) return;
  for (const fs::path& log : home_.logs("vantor-native-stdio-"))
    std::fprintf(stderr, "--- %s\n%s", log.filename().c_str(), read_text(log).c_str());
}

std::future<shell::Reply> EngineCommandsTest::start(std::string command, std::string args) {
  return bridge_.shell().invoke(std::move(command), std::move(args));
}

shell::Reply EngineCommandsTest::wait(std::future<shell::Reply>& reply, std::chrono::milliseconds limit) {
  // A reply can be taken once: get() empties the caller's future. After a timeout the future is
  // left as it was and can be waited on again.
  const bool ready = bridge_.shell().pump_until(
      [&] { return reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, limit);
  return ready ? reply.get() : shell::Reply{false, "\"no reply in time\""};
}

bool EngineCommandsTest::wait_for_trace(const std::string& text) {
  // The search covers the whole log, so a matching line from an earlier step satisfies it at once.
  return bridge_.shell().pump_until([&] { return find_line(home_.trace_lines(), text).has_value(); },
                                    std::chrono::seconds(30));
}

}  // namespace tavro::testing_support
