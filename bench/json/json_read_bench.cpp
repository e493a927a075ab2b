// Reads one 1 MiB JSON text three ways with each library:
//   Visit  - every token in order, strings resolved and numbers converted
//            (our TextReader, nlohmann's SAX parser);
//   Parse  - the whole text into a document (our parse_value, nlohmann::json::parse);
//   Check  - syntax only (our check_text, nlohmann::json::accept).
// The goal is ours at least as fast: compare the pairs' bytes_per_second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/parse.h"
#include "json/text_reader.h"

namespace {

using tavro::json::TextReader;

// Transcript-like records: texts with escapes and non-ASCII letters, integers,
// fractions, flags, nulls, nested arrays and objects.
std::string make_document(std::size_t at_least) {
  std::mt19937 rng(7);
  static const char* words[] = {"meeting", "r\xC3\xA9sum\xC3\xA9", "\\\"quoted\\\"", "line\\nbreak", "tab\\t",
                                "\xE6\xBC\xA2\xE5\xAD\x97", "budget", "\\u00e9t\\u00e9", "plan", "\xF0\x9F\x98\x80"};
  std::string out = "[";
  std::uint64_t id = 0;
  while (out.size() < at_least) {
    if (id != 0) out += ',';
    out += "{\"id\":" + std::to_string(id++) + ",\"text\":\"";
    for (int i = 0; i < 8; ++i) {
      if (i != 0) out += ' ';
      out += words[rng() % 10];
    }
    out += "\",\"start\":" + std::to_string(rng() % 100000) + "." + std::to_string(rng() % 1000);
    out += ",\"end\":" + std::to_string(rng() % 100000) + ".5e-1";
    out += ",\"speaker\":\"S" + std::to_string(rng() % 4) + "\",\"final\":" + (rng() % 2 ? "true" : "false");
    out += ",\"words\":[";
    for (int i = 0; i < 4; ++i) {
      if (i != 0) out += ',';
      out += "{\"w\":\"" + std::string(words[rng() % 10]) + "\",\"p\":0." + std::to_string(rng() % 1000) +
             ",\"t\":" + std::to_string(rng() % 1000000) + "}";
    }
    out += "],\"meta\":{\"lang\":\"en\",\"offset\":-" + std::to_string(rng() % 5000) + ",\"extra\":null}}";
  }
  out += ']';
  return out;
}

const std::string& document() {
  static const std::string text = make_document(1 << 20);
  return text;
}

// Every token through the pull reader, with an explicit stack of open containers.
std::size_t visit_all(std::string_view text) {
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
      ok = reader.read_number().has_value();
    }
    if (!ok) return 0;
    ++tokens;
    while (!open.empty()) {
      auto& [is_object, first] = open.back();
      if (is_object) {
        auto key = reader.object_next_key(first);
        if (!key) return 0;
        if (*key) {
          ++tokens;
          if (!reader.object_colon()) return 0;
          break;
        }
      } else {
        auto more = reader.array_next(first);
        if (!more) return 0;
        if (*more) break;
      }
      open.pop_back();
    }
    if (open.empty()) return reader.finish() ? tokens : 0;
  }
}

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
    tokens = value ? value->as_array().size() : 0;
    benchmark::DoNotOptimize(value);
  }
  finish(state, tokens);
}

void BM_Parse_Nlohmann(benchmark::State& state) {
  std::size_t tokens = 0;
  for (auto _ : state) {
    auto value = nlohmann::json::parse(document(), nullptr, false);
    tokens = value.is_discarded() ? 0 : value.size();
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
  finish(state, ok ? 1 : 0);
}

void BM_Check_Nlohmann(benchmark::State& state) {
  bool ok = false;
  for (auto _ : state) {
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
