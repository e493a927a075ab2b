/*
 * Builds the TestHooks value from environment variables when VANTOR_TEST_HOOKS is defined;
 * otherwise the same function returns the defaults and reads nothing.
 */
#include "test_hooks.h"

#ifdef VANTOR_TEST_HOOKS
#include <charconv>
#include <cstdlib>
#endif

namespace vantor {

#ifdef VANTOR_TEST_HOOKS
namespace {

std::string_view env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string_view(v) : std::string_view();
}

template <typename T>
std::optional<T> parse_number(std::string_view text) {
  T value{};
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be the number: "3" gives 3, while "3x", "+3", an empty text and a value
  // too large for T give nothing.
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

TestHooks TestHooks::from_environment() {
  TestHooks hooks;
  std::string_view fail = env("VANTOR_TEST_FAIL");
  while (!fail.empty()) {
    const auto comma = fail.find(',');
    const std::string_view item = fail.substr(0, comma);
    // The rest is split off before the item is checked, so the continue below moves on instead of
    // meeting the same item again.
    fail = comma == std::string_view::npos ? std::string_view() : fail.substr(comma + 1);
    const auto eq = item.find('=');
    if (eq == std::string_view::npos) continue;
    // The first code stays when an entry is named twice, as emplace does not overwrite: "a=1,a=2"
    // gives 1.
    if (auto code = parse_number<std::int32_t>(item.substr(eq + 1)))
      hooks.forced_codes.emplace(std::string(item.substr(0, eq)), *code);
  }
  hooks.record_dump_path = std::string(env("VANTOR_TEST_RECORD_DUMP"));
  hooks.empty_results = env("VANTOR_TEST_EMPTY_RESULTS") == "1";
  hooks.init_delay_ms = parse_number<int>(env("VANTOR_TEST_INIT_DELAY_MS")).value_or(0);
  hooks.run_delay_ms = parse_number<int>(env("VANTOR_TEST_RUN_DELAY_MS")).value_or(0);
  hooks.worker_delay_ms = parse_number<int>(env("VANTOR_TEST_WORKER_DELAY_MS")).value_or(0);
  return hooks;
}

#else
TestHooks TestHooks::from_environment() { return {}; }
#endif

}  // namespace vantor
