// The time and the peak of heap bytes in use while one "select" answers a
// blob of random bytes (each byte a JSON number in the reply): through the
// service's reply writer, and through a tree of JSON values dumped to text,
// the way the reply was built before (the comparison only).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "shell/plugin_call.h"
#include "shell/services/sql_database.h"
#include "shell/services/sql_statements.h"

namespace {

std::atomic<std::size_t> live_bytes{0};
std::atomic<std::size_t> peak_bytes{0};

void* counted(void* p) {
  if (!p) throw std::bad_alloc();
  const std::size_t now = live_bytes += malloc_usable_size(p);
  std::size_t peak = peak_bytes.load();
  while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
  }
  return p;
}

}  // namespace

void* operator new(std::size_t size) { return counted(std::malloc(size)); }
void* operator new[](std::size_t size) { return counted(std::malloc(size)); }
void operator delete(void* p) noexcept {
  if (p) live_bytes -= malloc_usable_size(p);
  std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace {

constexpr int kBlobBytes = 16 << 20;

std::unique_ptr<shell::PageDatabase> database_with_blob() {
  auto db = shell::PageDatabase::open(":memory:");
  if (!db) std::abort();
  const shell::StatementArgs make{"CREATE TABLE b (v BLOB); INSERT INTO b VALUES (randomblob($1))",
                                  shell::Json::array({kBlobBytes})};
  if (!shell::run_statements(**db, make, shell::StatementsReply::Execute)) std::abort();
  return std::move(*db);
}

// Heap bytes in use at the peak of one reply, above what was in use before it.
void report_peak(benchmark::State& state, std::size_t before, std::size_t reply_size) {
  state.counters["peak_heap_MB"] = static_cast<double>(peak_bytes.load() - before) / (1 << 20);
  state.counters["reply_MB"] = static_cast<double>(reply_size) / (1 << 20);
}

void BM_SelectBlobReplyWriter(benchmark::State& state) {
  auto db = database_with_blob();
  const shell::StatementArgs select{"SELECT v FROM b", shell::Json::array()};
  std::size_t before = 0, size = 0;
  for (auto _ : state) {
    before = live_bytes.load();
    peak_bytes = before;
    auto reply = shell::run_statements(*db, select, shell::StatementsReply::Select);
    if (!reply) std::abort();
    size = reply->size();
    benchmark::DoNotOptimize(reply->data());
  }
  report_peak(state, before, size);
}
BENCHMARK(BM_SelectBlobReplyWriter)->Unit(benchmark::kMillisecond);

void BM_SelectBlobValueTree(benchmark::State& state) {
  auto db = database_with_blob();
  std::size_t before = 0, size = 0;
  for (auto _ : state) {
    before = live_bytes.load();
    peak_bytes = before;
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db->handle(), "SELECT v FROM b", -1, &stmt, nullptr);
    shell::Json rows = shell::Json::array();
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, 0));
      shell::Json bytes = shell::Json::array();
      for (int k = 0; k < sqlite3_column_bytes(stmt, 0); ++k) bytes.push_back(data[k]);
      shell::Json row = shell::Json::object();
      row[sqlite3_column_name(stmt, 0)] = std::move(bytes);
      rows.push_back(std::move(row));
    }
    sqlite3_finalize(stmt);
    const std::string reply = shell::json_text(rows);
    size = reply.size();
    benchmark::DoNotOptimize(reply.data());
  }
  report_peak(state, before, size);
}
BENCHMARK(BM_SelectBlobValueTree)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
