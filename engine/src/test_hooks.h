#pragma once
// Switches for tests of the program's binding, read from the environment
// when an engine or a stream is created (so one process can test several).
// Only the variant of the library that the tests load reads them (built
// with VANTOR_TEST_HOOKS); the library the program ships never does:
//   VANTOR_TEST_FAIL="vantor_run=-6,vantor_stream_process=3"
//       makes the named entry points return the given code instead of working
//       (vantor_init and vantor_stream_create too, without creating anything);
//   VANTOR_TEST_RECORD_DUMP=<file>
//       appends one JSON line per configuration record and run request received;
//   VANTOR_TEST_EMPTY_RESULTS=1
//       returns result texts as valid pointers with a size of 0;
//   VANTOR_TEST_INIT_DELAY_MS=<n>
//       makes vantor_init wait n ms before it creates anything;
//   VANTOR_TEST_RUN_DELAY_MS=<n>
//       makes vantor_run wait n ms first (vantor_stop ends the wait);
//   VANTOR_TEST_WORKER_DELAY_MS=<n>
//       makes a stream's worker wait n ms before decoding each batch (a
//       destroy of the stream ends the wait).
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vantor {

struct TestHooks {
  std::map<std::string, std::int32_t, std::less<>> forced_codes;
  std::string record_dump_path;
  bool empty_results = false;
  int init_delay_ms = 0;
  int run_delay_ms = 0;
  int worker_delay_ms = 0;

  // Reads the variables above; malformed entries are ignored. No switch is
  // on in a library built without VANTOR_TEST_HOOKS.
  static TestHooks from_environment();
  // The code forced for an entry point, if any.
  std::optional<std::int32_t> forced(std::string_view entry) const {
    if (auto it = forced_codes.find(entry); it != forced_codes.end()) return it->second;
    return std::nullopt;
  }
};

}  // namespace vantor
