/*
 * Exercises Connection against PulseAudio servers that the tests start themselves with
 * PulseServer, each with the modules that test needs. open_on turns a running server's address
 * into a connection, and the tests then ask it for server info, sinks, sources or a generic query
 * and compare the answers with what was loaded. For a playback stream to list, write_raw_tone
 * makes a file and paplay_raw the command that plays it. The server must be up before a client
 * opens, so server.ok() is checked first, with the server's log as the failure text.
 */
#include "platform/pulse/connection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/testing/pulse_server.h"
#include "platform/testing/temp_dir.h"

namespace tavro::platform::pulse {
namespace {

using platform::testing::PulseServer;

// A raw 32-bit float tone of `seconds` at `rate` Hz and `channels`, for
// "paplay --raw".
std::filesystem::path write_raw_tone(const std::filesystem::path& file, int rate, int channels, int seconds) {
  // The cast comes first so that the whole product is computed as size_t rather than int. 8000 Hz,
  // 1 channel and 30 seconds give 240000 samples, 960000 bytes in the file.
  std::vector<float> samples(static_cast<std::size_t>(rate) * channels * seconds);
  // Samples are interleaved, and the integer division i / channels gives the frame number: with 2
  // channels, samples 0 and 1 both belong to frame 0, so the channels carry the same tone.
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = 0.8f * std::sin(static_cast<float>(i / channels) * 2.0f * 3.14159265f * 440.0f / rate);
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(float)));
  // The stream's destructor flushes and closes the file before the caller goes on, so a player
  // started with this path finds the data written.
  return file;
}

// Raw data has no header, so rate and channels must be the ones given to write_raw_tone. The
// program name stays at index 0; a caller that adds options inserts them after it.
std::vector<std::string> paplay_raw(const std::filesystem::path& file, int rate, int channels) {
  return {"paplay", "--raw", "--format=float32le", "--rate=" + std::to_string(rate),
          "--channels=" + std::to_string(channels), "--latency-msec=20", file.string()};
}

// Uses EXPECT because gtest's ASSERT macros only work in functions returning void. A failed open
// is recorded here and gives nullptr, so callers must still ASSERT the pointer before using it.
std::unique_ptr<Connection> open_on(const PulseServer& server) {
  ConnectOptions options;
  options.server = server.address();
  auto connection = Connection::open(options);
  EXPECT_TRUE(connection.has_value()) << (connection ? "" : connection.error());
  return connection ? std::move(*connection) : nullptr;
}

TEST(PulseConnection, ReadsTheServersDefaultSinkAndSource) {
  PulseServer server(PulseServer::null_devices());
  ASSERT_TRUE(server.ok()) << server.log();
  auto connection = open_on(server);
  ASSERT_TRUE(connection);
  auto info = connection->server_info();
  ASSERT_TRUE(info.has_value()) << info.error();
  EXPECT_EQ(info->default_sink, "tavro_null_sink");
  EXPECT_EQ(info->default_source, "tavro_null_source");
}

// The cookie is what tells a restarted server from the one before it at the
// same address.
TEST(PulseConnection, TheServersCookieIsTheSameForEveryClientAndNewAfterARestart) {
  PulseServer server(PulseServer::null_devices());
  ASSERT_TRUE(server.ok()) << server.log();
  auto first = open_on(server);
  auto second = open_on(server);
  ASSERT_TRUE(first && second);
  auto before = first->server_info();
  auto again = second->server_info();
  ASSERT_TRUE(before.has_value() && again.has_value());
  EXPECT_EQ(before->cookie, again->cookie);

  // Both clients are closed before the restart, so the info read afterwards can only come from a
  // connection opened to the new server.
  first.reset();
  second.reset();
  server.restart();
  ASSERT_TRUE(server.ok()) << server.log();
  auto after_restart = open_on(server);
  ASSERT_TRUE(after_restart);
  auto after = after_restart->server_info();
  ASSERT_TRUE(after.has_value()) << after.error();
  EXPECT_NE(after->cookie, before->cookie);
}

TEST(PulseConnection, TellsASourceFromASinksMonitorAndGivesTheirSpecs) {
  // The two devices differ in rate, channels and format, so a spec taken from the wrong device
  // would show up below.
  PulseServer server(
      "load-module module-null-sink sink_name=out rate=32000 channels=2 format=s16le\n"
      "load-module module-null-source source_name=mic rate=16000 channels=1 format=float32le\n");
  ASSERT_TRUE(server.ok()) << server.log();
  auto connection = open_on(server);
  ASSERT_TRUE(connection);

  auto mic = connection->source_by_name("mic");
  ASSERT_TRUE(mic.has_value()) << mic.error();
  // Two layers: the outer result holds an error text if the query failed, the inner one is empty
  // if no device has the name. Both must be checked before (*mic)-> is used.
  ASSERT_TRUE(mic->has_value());
  EXPECT_FALSE((*mic)->is_monitor);
  EXPECT_EQ((*mic)->sample_spec.rate, 16000u);
  EXPECT_EQ((*mic)->sample_spec.channels, 1);
  EXPECT_EQ((*mic)->sample_spec.format, PA_SAMPLE_FLOAT32LE);

  auto sink = connection->sink_by_name("out");
  ASSERT_TRUE(sink.has_value()) << sink.error();
  ASSERT_TRUE(sink->has_value());
  EXPECT_EQ((*sink)->monitor_source, "out.monitor");
  // Looks the monitor up by the name the sink reported, which shows that this name works as a
  // source name. The monitor is expected to have the sink's 32000 Hz and 2 channels, not those of
  // the microphone.
  auto monitor = connection->source_by_name((*sink)->monitor_source);
  ASSERT_TRUE(monitor.has_value() && monitor->has_value());
  EXPECT_TRUE((*monitor)->is_monitor);
  EXPECT_EQ((*monitor)->sample_spec.rate, 32000u);
  EXPECT_EQ((*monitor)->sample_spec.channels, 2);
}

TEST(PulseConnection, ANameNoDeviceHasIsNoneRatherThanAnError) {
  PulseServer server(PulseServer::null_devices());
  ASSERT_TRUE(server.ok()) << server.log();
  auto connection = open_on(server);
  ASSERT_TRUE(connection);
  auto source = connection->source_by_name("no_such_source");
  // The outer value must be there, as the query itself worked; only the inner one is empty.
  ASSERT_TRUE(source.has_value()) << source.error();
  EXPECT_FALSE(source->has_value());
  auto sink = connection->sink_by_name("no_such_sink");
  ASSERT_TRUE(sink.has_value()) << sink.error();
  EXPECT_FALSE(sink->has_value());
}

TEST(PulseConnection, AServerWithoutDevicesHasNoDefaults) {
  PulseServer server("");
  ASSERT_TRUE(server.ok()) << server.log();
  auto connection = open_on(server);
  ASSERT_TRUE(connection);
  auto info = connection->server_info();
  // Having no devices must not make the query fail: the info still arrives.
  ASSERT_TRUE(info.has_value()) << info.error();
  EXPECT_EQ(info->default_sink, "");
  EXPECT_EQ(info->default_source, "");
}

TEST(PulseConnection, AServerThatIsNotThereFailsWithLibpulsesTextAndStartsNone) {
  platform::testing::TempDir dir;
  ConnectOptions options;
  // Nothing listens in the fresh folder, so the path has no socket behind it.
  options.server = "unix:" + (dir / "native").string();
  auto connection = Connection::open(options);
  ASSERT_FALSE(connection.has_value());
  EXPECT_EQ(connection.error(), "Connection refused");
  // A server started on behalf of the client would have made its socket here.
  EXPECT_FALSE(std::filesystem::exists(dir / "native"));
}

// The generic query is what other clients (the meeting monitor) build on: a
// list of the streams that play into sinks, here the one of paplay.
TEST(PulseConnection, QueryListsThePlaybackStreamsOfAClient) {
  PulseServer server(PulseServer::null_devices());
  ASSERT_TRUE(server.ok()) << server.log();
  platform::testing::TempDir dir;
  // The 30 seconds of tone outlast the 10 second deadline below, so the stream does not end while
  // the test is still looking for it.
  auto args = paplay_raw(write_raw_tone(dir / "tone.raw", 8000, 1, 30), 8000, 1);
  args.insert(args.begin() + 1, "--client-name=tone-player");
  auto player = server.start(args);
  auto connection = open_on(server);
  ASSERT_TRUE(connection);

  std::vector<std::uint32_t> clients;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The player runs in its own process and its stream appears some time after the start. Until
  // then the list is empty, which is no error, so the query is repeated every 20 ms.
  while (clients.empty() && std::chrono::steady_clock::now() < deadline) {
    // The first function starts the libpulse operation with the callback and userdata it is
    // handed; the second gets each item. The result is read right after the call, so query must
    // have delivered the items by the time it returns.
    auto listed = connection->query<pa_sink_input_info>(
        [](pa_context* c, auto callback, void* userdata) {
          return pa_context_get_sink_input_info_list(c, callback, userdata);
        },
        [&](const pa_sink_input_info& info) { clients.push_back(info.client); });
    ASSERT_TRUE(listed.has_value()) << listed.error();
    if (clients.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Also guards clients[0] below.
  ASSERT_EQ(clients.size(), 1u);

  // The text is copied inside the callback because libpulse's info structs are valid only while it
  // runs. A null name becomes an empty string, since std::string cannot be built from null.
  std::string name;
  auto client = connection->query<pa_client_info>(
      [&](pa_context* c, auto callback, void* userdata) {
        return pa_context_get_client_info(c, clients[0], callback, userdata);
      },
      [&](const pa_client_info& info) { name = info.name ? info.name : ""; });
  ASSERT_TRUE(client.has_value()) << client.error();
  EXPECT_EQ(name, "tone-player");
}

}  // namespace
}  // namespace tavro::platform::pulse
