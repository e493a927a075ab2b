// Receives 1 GiB from a loopback "phone" two ways, in the same run:
//   Receiver - the receiver's connection routine: ready reply, 64 KiB chunks
//              into a ".part" file, fsync, rename, the event;
//   Plain    - a plain loop: recv 64 KiB, write it, fsync at the end.
// Goals: Receiver's bytes_per_second at least 0.9 of Plain's, and its
// resident memory flat (peak growth over the run of a few MiB at most). The
// ratio (plain time / receiver time) and the growth are counters of the one
// benchmark, which receives the file both ways in each iteration.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/rss_watch.h"
#include "mobile_file_receive/connection.h"
#include "mobile_file_receive/received_event.h"
#include "shell/log.h"
#include "shell/test_shell.h"

namespace {

namespace fs = std::filesystem;
using namespace tavro::mobile_file_receive;
using tavro::bench::RssWatch;

constexpr std::uint64_t kFileBytes = 1ull << 30;
constexpr std::size_t kChunk = 64 * 1024;

// A connected loopback pair: the accepted side and the phone's side.
std::pair<int, int> loopback_pair() {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at);
  listen(listener, 1);
  socklen_t length = sizeof at;
  getsockname(listener, reinterpret_cast<sockaddr*>(&at), &length);
  const int phone = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  connect(phone, reinterpret_cast<sockaddr*>(&at), sizeof at);
  const int desktop = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  close(listener);
  return {desktop, phone};
}

void send_all(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
    if (n <= 0) return;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
}

// What the phone sends, made once, before any memory is watched.
const std::vector<char>& send_block() {
  static const std::vector<char> block(1 << 20, 'x');
  return block;
}

// The phone: optionally a header (then it reads the ready reply), then the
// file's bytes, then it closes.
void phone_sends(int fd, bool with_header) {
  if (with_header) {
    const std::string header = "{\"fileName\":\"bench.m4a\",\"fileSize\":" + std::to_string(kFileBytes) + "}";
    const std::uint32_t n = static_cast<std::uint32_t>(header.size());
    const unsigned char prefix[4] = {static_cast<unsigned char>(n >> 24), static_cast<unsigned char>(n >> 16),
                                     static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)};
    send_all(fd, prefix, 4);
    send_all(fd, header.data(), header.size());
    char reply[128];
    recv(fd, reply, sizeof reply, 0);
  }
  const std::vector<char>& block = send_block();
  for (std::uint64_t sent = 0; sent < kFileBytes; sent += block.size()) send_all(fd, block.data(), block.size());
  close(fd);
}

fs::path bench_dir() {
  fs::path dir = fs::temp_directory_path() / ("tavro-receive-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  return dir;
}

// One receive by the receiver's connection routine; its seconds.
double receive_with_receiver(const fs::path& dir, const std::shared_ptr<AppLink>& app) {
  auto [desktop, phone] = loopback_pair();
  const auto started = std::chrono::steady_clock::now();
  std::thread sender(phone_sends, phone, true);
  mobile_receive_connection(ConnectionContext{desktop, std::make_shared<std::atomic<bool>>(false),
                                              std::make_shared<MobileReceiveCounters>(), std::make_shared<StatusCell>(),
                                              app, dir});
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
  sender.join();
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.is_regular_file()) fs::remove(entry.path());
  return took.count();
}

// One receive by a plain 64 KiB read/write loop with one fsync; its seconds.
double receive_with_plain_loop(const fs::path& dir) {
  std::vector<char> buffer(kChunk);
  auto [desktop, phone] = loopback_pair();
  const auto started = std::chrono::steady_clock::now();
  std::thread sender(phone_sends, phone, false);
  const int out = open((dir / "plain.part").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  for (;;) {
    const ssize_t n = recv(desktop, buffer.data(), buffer.size(), 0);
    if (n <= 0) break;
    if (write(out, buffer.data(), static_cast<std::size_t>(n)) != n) break;
  }
  fsync(out);
  close(out);
  close(desktop);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
  sender.join();
  fs::remove(dir / "plain.part");
  return took.count();
}

// Each iteration receives the file both ways, so that drift on a busy
// machine falls on both alike. The iteration time is the receiver's.
void ReceiveOneGiB(benchmark::State& state) {
  const fs::path dir = bench_dir();
  auto shell = shell::TestShell::build({}, shell::Context{}, shell::ShellPaths{dir, dir / "logs"});
  auto app = std::make_shared<AppLink>();
  app->bind(**shell);
  double receiver_seconds = 0, plain_seconds = 0;
  long receiver_growth = 0;
  bool plain_first = false;
  for (auto _ : state) {
    // Which goes first alternates: the second of a pair meets the page cache
    // and the disk as the first left them.
    if (plain_first) plain_seconds += receive_with_plain_loop(dir);
    RssWatch rss;
    const double receiver = receive_with_receiver(dir, app);
    receiver_growth = std::max(receiver_growth, rss.growth_kib());
    if (!plain_first) plain_seconds += receive_with_plain_loop(dir);
    plain_first = !plain_first;
    receiver_seconds += receiver;
    state.SetIterationTime(receiver);
  }
  app->cut();
  fs::remove_all(dir);
  const double bytes = static_cast<double>(state.iterations()) * static_cast<double>(kFileBytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["plain_MiB_per_s"] = bytes / plain_seconds / (1 << 20);
  state.counters["receiver_MiB_per_s"] = bytes / receiver_seconds / (1 << 20);
  state.counters["ratio"] = plain_seconds / receiver_seconds;
  state.counters["rss_growth_KiB"] = static_cast<double>(receiver_growth);
}

BENCHMARK(ReceiveOneGiB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The receiver's log lines would only measure the terminal.
  shell::log::set_sinks({});
  send_block();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
