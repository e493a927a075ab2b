// Reads the 1 MiB mixed JSON document three ways with each library:
//   Visit  - every token in order, strings resolved and numbers converted
//            (our TextReader, nlohmann's SAX parser);
//   Parse  - the whole text into a document (our parse_value, nlohmann::json::parse);
//   Check  - syntax only (our check_text, nlohmann::json::accept).
// The goal is ours at least as fast: compare the pairs' bytes_per_second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/parse.h"
#include "json/text_reader.h"

namespace {

using tavro::json::TextReader;

// The mixed document json_bench_documents wrote at build time.
const std::string& document() {
  // Read once, by the first caller, and shared by all the benchmarks. A file that does not open
  // gives an empty text, which is not valid JSON.
  static const std::string text = [] {
    std::ifstream file(std::string(TAVRO_JSON_BENCH_DOCUMENTS) + "/mixed.json", std::ios::binary);
    std::ostringstream out;
    out << file.rdbuf();
    return out.str();
  }();
  return text;
}

// Every token through the pull reader, with an explicit stack of open containers.
std::size_t visit_all(std::string_view text) {
  // Returns the number of tokens, or 0 on any failure. Each turn of the outer loop reads one
  // scalar or opens one container; the inner loop then moves on to where the next value starts.
  // [1,{"a":2}] gives 5: the array, 1, the object, its key and 2.
  TextReader reader(text);
  std::size_t tokens = 0;
  std::vector<std::pair<bool, bool>> open;  // (is object, first)
  while (true) {
    const int c = reader.peek();
    bool ok = true;
    if (c == '{') {
      ok = reader.begin_object().has_value();
      open.emplace_back(true, true);
    } else if (c == '[') {
      ok = reader.begin_array().has_value();
      open.emplace_back(false, true);
    } else if (c == '"') {
      ok = reader.read_string().has_value();
    } else if (c == 'n') {
      ok = reader.read_null().has_value();
    } else if (c == 't' || c == 'f') {
      ok = reader.read_bool().has_value();
    } else {
      // Whatever starts no other kind of value ends up here too, so it is read_number that has to
      // refuse a stray character.
      ok = reader.read_number().has_value();
    }
    if (!ok) return 0;
    ++tokens;
    // Finds the next value, closing finished containers on the way. An empty container is closed
    // here right after it was opened.
    while (!open.empty()) {
      // References into the stack entry, so each container keeps its own `first` while those
      // inside it are read; they must not be used after the pop below.
      auto& [is_object, first] = open.back();
      if (is_object) {
        auto key = reader.object_next_key(first);
        if (!key) return 0;
        if (*key) {
          ++tokens;
          if (!reader.object_colon()) return 0;
          // Leaves the inner loop with the reader in front of the key's value.
          break;
        }
      } else {
        auto more = reader.array_next(first);
        if (!more) return 0;
        if (*more) break;
      }
      // Reached only when the container has no more entries. The loop then asks its parent, so
      // several closing brackets in a row are handled in one pass.
      open.pop_back();
    }
    // An empty stack means the outermost value is complete, be it a container or a lone scalar.
    if (open.empty()) return reader.finish() ? tokens : 0;
  }
}

// Counts what visit_all counts: values, keys and container starts, but not container ends, so the
// two token counters can be compared. The parser goes on while a callback returns true, and a
// count just raised from zero or more converts to true; parse_error returns false to stop.
struct CountingSax : nlohmann::json_sax<nlohmann::json> {
  std::size_t tokens = 0;
  bool null() override { return ++tokens; }
  bool boolean(bool) override { return ++tokens; }
  bool number_integer(number_integer_t) override { return ++tokens; }
  bool number_unsigned(number_unsigned_t) override { return ++tokens; }
  bool number_float(number_float_t, const string_t&) override { return ++tokens; }
  bool string(string_t&) override { return ++tokens; }
  bool binary(binary_t&) override { return ++tokens; }
  bool start_object(std::size_t) override { return ++tokens; }
  bool key(string_t&) override { return ++tokens; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return ++tokens; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

// Zero tokens stands for a failed read, which marks the run as an error. The bytes are those of
// all iterations together, from which the library works out bytes_per_second.
void finish(benchmark::State& state, std::size_t tokens) {
  if (tokens == 0) state.SkipWithError("the document did not read");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document().size()));
  state.counters["tokens"] = static_cast<double>(tokens);
}

void BM_Visit_Ours(benchmark::State& state) {
  std::size_t tokens = 0;
  for (auto _ : state) {
    tokens = visit_all(document());
    benchmark::DoNotOptimize(tokens);
  }
  finish(state, tokens);
}

void BM_Visit_Nlohmann(benchmark::State& state) {
  std::size_t tokens = 0;
  for (auto _ : state) {
    // A new counter for each iteration, so that the count is for one pass and not a running sum.
    CountingSax sax;
    const bool ok = nlohmann::json::sax_parse(document(), &sax);
    tokens = ok ? sax.tokens : 0;
    benchmark::DoNotOptimize(tokens);
  }
  finish(state, tokens);
}

void BM_Parse_Ours(benchmark::State& state) {
  std::size_t tokens = 0;
  for (auto _ : state) {
    auto value = tavro::json::parse_value(document());
    // Here the counter holds the elements of the outermost array, not tokens, so it compares with
    // the other Parse benchmark but not with Visit. The document must be an array with at least
    // one element, or finish reports an error.
    tokens = value ? value->as_array().size() : 0;
    benchmark::DoNotOptimize(value);
  }
  finish(state, tokens);
}

void BM_Parse_Nlohmann(benchmark::State& state) {
  std::size_t tokens = 0;
  for (auto _ : state) {
    // With exceptions turned off, a syntax error comes back as a discarded value, which becomes
    // the zero that finish looks for.
    auto value = nlohmann::json::parse(document(), nullptr, false);
    tokens = value.is_discarded() ? 0 : value.size();
    // `value` lives inside the loop body, so freeing the document is part of the measured time, as
    // it is in BM_Parse_Ours.
    benchmark::DoNotOptimize(value);
  }
  finish(state, tokens);
}

void BM_Check_Ours(benchmark::State& state) {
  bool ok = false;
  for (auto _ : state) {
    ok = tavro::json::check_text(document()).has_value();
    benchmark::DoNotOptimize(ok);
  }
  // A check yields only yes or no, so 1 just marks success and the tokens counter says nothing
  // about the document.
  finish(state, ok ? 1 : 0);
}

void BM_Check_Nlohmann(benchmark::State& state) {
  bool ok = false;
  for (auto _ : state) {
    // accept returns false on bad syntax instead of throwing, so a failure reaches finish as it
    // does for ours.
    ok = nlohmann::json::accept(document());
    benchmark::DoNotOptimize(ok);
  }
  finish(state, ok ? 1 : 0);
}

BENCHMARK(BM_Visit_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Visit_Nlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse_Nlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Check_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Check_Nlohmann)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
