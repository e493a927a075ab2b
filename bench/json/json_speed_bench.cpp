// Reading a JSON text into a document and writing a document back to compact text:
// our parse_value and write_value against RapidJSON's DOM (default flags, and with
// exact doubles), simdjson's DOM and nlohmann-json, on the documents that
// json_bench_documents wrote at build time.
//
// The machine may be busy, so each round times every library once in a rotating
// order and a library's figure is its median over the rounds; only the ratios of
// one run mean much. MB/s counts the bytes of the document read or written back.
// The goal: ours/RapidJSON at least 1.0 for every document, reading and writing.
//
// Usage: json_speed_bench [rounds]   (default 9)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <simdjson.h>

#include "json/parse.h"
#include "json/writer.h"

namespace {

using Clock = std::chrono::steady_clock;

// Exits with status 1 straight from wherever it is called, even inside a timed run, so no table is
// printed after a refused document. Because it does not return, callers use the checked value on
// the next line without an else branch.
[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "json_speed_bench: %s\n", what.c_str());
  std::exit(1);
}

std::string load(const std::string& name) {
  // The folder comes from a macro set by the build. Binary mode leaves the bytes as they are on
  // disk, so text.size() is the true document size that the MB/s figures divide by.
  std::ifstream file(std::string(TAVRO_JSON_BENCH_DOCUMENTS) + "/" + name, std::ios::binary);
  if (!file) fail("cannot read " + name);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Bytes per second of `run` over `bytes`, repeating it for at least 20 ms.
double rate(std::size_t bytes, const std::function<void()>& run) {
  const auto start = Clock::now();
  std::size_t runs = 0;
  Clock::duration elapsed{};
  // The clock is read after the run, so a slow document still gets one full run, and the overshoot
  // past 20 ms is part of the divisor. For example, 1,048,576 bytes at 5 ms a run stop after 4
  // runs: 4,194,304 bytes in 0.02 s, or about 209.7 million bytes per second.
  do {
    run();
    ++runs;
    elapsed = Clock::now() - start;
  } while (elapsed < std::chrono::milliseconds(20));
  return static_cast<double>(bytes * runs) / std::chrono::duration<double>(elapsed).count();
}

// Takes a copy, because sorting would otherwise reorder the caller's samples. The list must not be
// empty; race meets this because main asks for at least one round. With an even count the two
// middle values are averaged: for four samples, those at 1 and 2.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One call of run reads or writes the whole document once and reports its own failure. The lambdas
// stored here hold references to main's locals, so a Contender must not outlive the loop pass that
// made it.
struct Contender {
  std::string name;
  std::function<void()> run;
};

// Medians in MB/s, in the order of `contenders`.
std::vector<double> race(std::size_t bytes, const std::vector<Contender>& contenders, int rounds) {
  std::vector<std::vector<double>> samples(contenders.size());
  for (const Contender& c : contenders) c.run();  // warm caches and allocators
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t k = 0; k < contenders.size(); ++k) {
      // Shifts the starting place by one each round: with five contenders, round 0 runs 0 1 2 3 4
      // and round 1 runs 1 2 3 4 0. Samples are filed under i, not k, so the medians keep the
      // contenders' order whatever the running order was.
      const std::size_t i = (k + static_cast<std::size_t>(round)) % contenders.size();
      samples[i].push_back(rate(bytes, contenders[i].run) / 1e6);
    }
  }
  std::vector<double> medians;
  for (auto& s : samples) medians.push_back(median(std::move(s)));
  return medians;
}

struct Shape {
  const char* name;
  const char* file;
};

// The file names must match those that make_documents.cpp writes; a new shape needs a document
// there as well.
constexpr Shape shapes[] = {
    {"mixed", "mixed.json"},
    {"small objects", "small_objects.json"},
    {"float arrays", "float_arrays.json"},
    {"depth 100", "depth_100.json"},
};

// names and mb_per_s run in parallel, and index 0 must be ours, since print_rows divides that
// figure by the others.
struct Row {
  std::string shape;
  std::vector<std::string> names;
  std::vector<double> mb_per_s;
};

void print_rows(const char* what, const std::vector<Row>& rows) {
  std::printf("\n%s (MB/s, median of the rounds)\n", what);
  std::printf("%-14s", "document");
  // The header is taken from the first row alone, so rows must not be empty and its rows must list
  // the same contenders in the same order.
  for (const std::string& name : rows.front().names) std::printf(" %16s", name.c_str());
  for (std::size_t i = 1; i < rows.front().names.size(); ++i) {
    std::printf(" %18s", ("ours/" + rows.front().names[i]).c_str());
  }
  std::printf("\n");
  for (const Row& row : rows) {
    std::printf("%-14s", row.shape.c_str());
    for (double v : row.mb_per_s) std::printf(" %16.0f", v);
    // Above 1 means ours is faster: 600 MB/s against 400 prints 1.50.
    for (std::size_t i = 1; i < row.mb_per_s.size(); ++i) std::printf(" %18.2f", row.mb_per_s[0] / row.mb_per_s[i]);
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for text that is not a number, and max lifts that, like a negative count, to one
  // round.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  std::vector<Row> reads;
  std::vector<Row> writes;

  for (const Shape& shape : shapes) {
    const std::string text = load(shape.file);
    const std::size_t bytes = text.size();
    // simdjson may read some bytes past the end of its input, so it needs a padded copy. Making it
    // here keeps the copying out of the timings.
    const simdjson::padded_string padded(text);
    // Reused by all the timed simdjson reads, so its buffers are allocated early and then kept,
    // while the other readers build a new document in each run.
    simdjson::dom::parser simd_parser;

    // This document and the three below are parsed once, outside the timings, and serve as the
    // sources of the writers.
    auto ours = tavro::json::parse_value(text);
    if (!ours) fail(std::string(shape.file) + ": " + ours.error().message());
    rapidjson::Document rapid;
    if (rapid.Parse(text.data(), text.size()).HasParseError()) fail(std::string(shape.file) + ": RapidJSON refused it");
    const nlohmann::json nlohmann_doc = nlohmann::json::parse(text);
    // A simdjson element points into the parser that made it, and that parser's next parse
    // invalidates it. With simd_parser shared, the reading race would leave simd_doc dangling
    // before the writers use it.
    simdjson::dom::parser simd_write_parser;
    simdjson::dom::element simd_doc;
    if (simd_write_parser.parse(padded).get(simd_doc) != simdjson::SUCCESS) fail(std::string(shape.file) + ": simdjson refused it");

    // Documents local to a lambda are destroyed before it returns, so the cost of freeing them
    // counts as reading time. DoNotOptimize stops the compiler from dropping work whose result is
    // not used.
    const std::vector<Contender> readers = {
        {"ours",
         [&] {
           auto v = tavro::json::parse_value(text);
           if (!v) fail("our reader refused a document");
           benchmark::DoNotOptimize(v);
         }},
        {"rapidjson",
         [&] {
           rapidjson::Document d;
           if (d.Parse(text.data(), text.size()).HasParseError()) fail("RapidJSON refused a document");
           benchmark::DoNotOptimize(d);
         }},
        {"rapidjson-exact",
         [&] {
           rapidjson::Document d;
           // The default conversion may miss the nearest double by a few units in the last place;
           // this flag asks for the exactly rounded one, at some cost in speed.
           if (d.Parse<rapidjson::kParseFullPrecisionFlag>(text.data(), text.size()).HasParseError()) {
             fail("RapidJSON refused a document");
           }
           benchmark::DoNotOptimize(d);
         }},
        {"simdjson",
         [&] {
           simdjson::dom::element e;
           if (simd_parser.parse(padded).get(e) != simdjson::SUCCESS) fail("simdjson refused a document");
           benchmark::DoNotOptimize(e);
         }},
        {"nlohmann",
         [&] {
           // The false turns exceptions off, so a refusal comes back as a discarded value and can
           // go through fail.
           auto j = nlohmann::json::parse(text, nullptr, false);
           if (j.is_discarded()) fail("nlohmann-json refused a document");
           benchmark::DoNotOptimize(j);
         }},
    };
    const std::vector<Contender> writers = {
        {"ours",
         [&] {
           std::string out = tavro::json::write_value(*ours);
           benchmark::DoNotOptimize(out);
         }},
        {"rapidjson",
         [&] {
           rapidjson::StringBuffer buffer;
           rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
           rapid.Accept(writer);
           benchmark::DoNotOptimize(buffer.GetString());
         }},
        {"simdjson",
         [&] {
           std::string out = simdjson::minify(simd_doc);
           benchmark::DoNotOptimize(out);
         }},
        {"nlohmann",
         [&] {
           std::string out = nlohmann_doc.dump();
           benchmark::DoNotOptimize(out);
         }},
    };

    auto names = [](const std::vector<Contender>& cs) {
      std::vector<std::string> out;
      for (const Contender& c : cs) out.push_back(c.name);
      return out;
    };
    reads.push_back(Row{shape.name, names(readers), race(bytes, readers, rounds)});
    // The divisor is the size of the source text, not of the output, which may differ where
    // escapes or numbers are spelled another way. As the contenders share it, the ratios depend on
    // time alone.
    writes.push_back(Row{shape.name, names(writers), race(bytes, writers, rounds)});
  }

  print_rows("Reading a text into a document", reads);
  print_rows("Writing a document as compact text", writes);
  return 0;
}
