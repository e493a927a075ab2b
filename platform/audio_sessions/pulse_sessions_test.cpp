// The session layer over private PulseAudio servers: real clients (copies
// of pacat under meeting applications' names, a stream of the test's own,
// a loopback module) and what the layer makes of them.
#include "platform/audio_sessions/pulse_sessions.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "platform/pulse/connection.h"
#include "platform/testing/background_command.h"
#include "platform/testing/eventually.h"
#include "platform/testing/named_pacat.h"
#include "platform/testing/pulse_server.h"

namespace tavro::platform::audio_sessions {
namespace {

using platform::testing::NamedPacat;
using platform::testing::PulseServer;

// The first session that `match` picks out, once a reading has one (10 s at
// most); none when no reading had it in time.
std::optional<AudioSession> wait_for_session(AudioSessions& sessions,
                                             const std::function<bool(const AudioSession&)>& match) {
  std::optional<AudioSession> found;
  platform::testing::eventually([&] {
    auto listed = sessions.list();
    EXPECT_TRUE(listed.has_value()) << (listed ? "" : listed.error().detail);
    // Returning true ends the wait at once on a failed reading. `found` is then still empty, so
    // the caller gets none besides the failure recorded above. Tests in which readings may fail
    // for a while need a loop of their own.
    if (!listed) return true;
    for (const auto& session : listed->sessions)
      if (match(session)) found = session;
    return found.has_value();
  });
  return found;
}

// Matches by process whatever the activity, for tests that check `active` themselves or do not
// care. The cast is there because a session's pid is unsigned and pid_t is signed.
auto of_pid(pid_t pid) {
  return [pid](const AudioSession& s) { return s.pid == static_cast<std::uint32_t>(pid); };
}
// Waiting for the activity together with the pid lets a test pass over readings in which the
// stream is listed but its device has not yet changed state.
auto of_pid_and_activity(pid_t pid, bool active) {
  return [pid, active](const AudioSession& s) { return s.pid == static_cast<std::uint32_t>(pid) && s.active == active; };
}

class PulseSessionsTest : public ::testing::Test {
 protected:
  // The order of these members matters: sessions_ takes its address from server_, and is destroyed
  // first, while the server still runs.
  PulseServer server_{PulseServer::null_devices()};
  PulseSessions sessions_{server_.address()};
};

TEST_F(PulseSessionsTest, APlayingStreamIsAnActivePlaybackSessionOfTheProcessThatRunsIt) {
  ASSERT_TRUE(server_.ok()) << server_.log();
  NamedPacat zoom(server_, "zoom");
  ASSERT_TRUE(zoom.started());
  // The stream can be listed before its sink runs, so the wait is for an active session and not
  // merely for the pid.
  auto session = wait_for_session(sessions_, of_pid_and_activity(zoom.pid(), true));
  ASSERT_TRUE(session.has_value());
  EXPECT_TRUE(session->key.starts_with("sink-input-")) << session->key;
  EXPECT_EQ(session->direction, Direction::playback);
  EXPECT_FALSE(session->server_owned);
  EXPECT_EQ(session->process_binary, "zoom");
  EXPECT_EQ(sessions_.process_path(session->pid), zoom.path().string());
}

// PipeWire's service names the pid it read from the socket in this
// property; PulseAudio passes the client's own, which serves to show which
// one wins.
TEST_F(PulseSessionsTest, ThePidTheServerReadFromTheSocketWinsOverTheOneTheClientNames) {
  ASSERT_TRUE(server_.ok()) << server_.log();
  // pacat is told to carry the test's own pid in the property, while libpulse sets
  // application.process.id to pacat's. Only a session that prefers the property can match the wait
  // below.
  NamedPacat zoom(server_, "zoom", NamedPacat::Mode::playback,
                  {"--property=pipewire.sec.pid=" + std::to_string(::getpid())});
  auto session = wait_for_session(sessions_, of_pid_and_activity(::getpid(), true));
  ASSERT_TRUE(session.has_value());
  // The binary's name still comes from pacat, which shows that the session found is its stream and
  // not one of the test process.
  EXPECT_EQ(session->process_binary, "zoom");
}

TEST_F(PulseSessionsTest, ARecordingStreamIsARecordingSession) {
  ASSERT_TRUE(server_.ok()) << server_.log();
  NamedPacat teams(server_, "teams", NamedPacat::Mode::recording);
  auto session = wait_for_session(sessions_, of_pid_and_activity(teams.pid(), true));
  ASSERT_TRUE(session.has_value());
  EXPECT_TRUE(session->key.starts_with("source-output-")) << session->key;
  EXPECT_EQ(session->direction, Direction::recording);
  EXPECT_EQ(sessions_.process_path(session->pid), teams.path().string());
}

TEST_F(PulseSessionsTest, AStreamOnASuspendedSinkIsInactiveUntilTheSinkRunsAgain) {
  ASSERT_TRUE(server_.ok()) << server_.log();
  NamedPacat slack(server_, "slack");
  auto playing = wait_for_session(sessions_, of_pid_and_activity(slack.pid(), true));
  ASSERT_TRUE(playing.has_value());
  // "1" suspends the sink and "0" below resumes it. The stream itself is not corked: only the
  // sink's state, no longer running, makes the session inactive.
  ASSERT_EQ(server_.run({"pactl", "suspend-sink", "tavro_null_sink", "1"}), 0);
  // The waits poll, so the test does not depend on the sink's state having changed by the time
  // pactl returns.
  auto idle = wait_for_session(sessions_, of_pid_and_activity(slack.pid(), false));
  ASSERT_TRUE(idle.has_value());
  EXPECT_EQ(idle->key, playing->key) << "the same stream, only idle";
  ASSERT_EQ(server_.run({"pactl", "suspend-sink", "tavro_null_sink", "0"}), 0);
  auto again = wait_for_session(sessions_, of_pid_and_activity(slack.pid(), true));
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->key, playing->key);
}

TEST_F(PulseSessionsTest, ACorkedStreamIsInactive) {
  ASSERT_TRUE(server_.ok()) << server_.log();
  pulse::ConnectOptions options;
  // The stream is opened by the test process itself through a second connection, so its session
  // carries the test's pid.
  options.server = server_.address();
  auto connection = pulse::Connection::open(options);
  ASSERT_TRUE(connection.has_value()) << connection.error();
  pa_stream* stream = nullptr;
  {
    // The connection's loop runs on a thread of its own, so libpulse's functions may be called
    // only while its lock is held. The block gives the lock up before the session is looked for.
    auto held = (*connection)->lock();
    const pa_sample_spec spec{PA_SAMPLE_S16LE, 8000, 1};
    stream = pa_stream_new((*connection)->context(), "corked", &spec, nullptr);
    ASSERT_NE(stream, nullptr);
    // Each change of state wakes wait_until() below so that it tests its condition again. libpulse
    // takes a plain function pointer, hence the lambda without captures and the connection passed
    // as userdata.
    pa_stream_set_state_callback(
        stream, [](pa_stream*, void* userdata) { static_cast<pulse::Connection*>(userdata)->signal(); },
        connection->get());
    // The null device name leaves the choice of sink to the server. The flag has the stream start
    // paused.
    ASSERT_EQ(pa_stream_connect_playback(stream, nullptr, nullptr, PA_STREAM_START_CORKED, nullptr, nullptr), 0);
    // The wait ends when the stream leaves the creating state either way, so the check for READY
    // afterwards tells success from failure.
    auto ready = (*connection)->wait_until(held, [&] { return pa_stream_get_state(stream) != PA_STREAM_CREATING; });
    ASSERT_TRUE(ready.has_value()) << ready.error();
    ASSERT_EQ(pa_stream_get_state(stream), PA_STREAM_READY);
  }
  // Matches on the pid alone: asking for an inactive session here would turn a wrongly active one
  // into a time-out instead of a clear failure.
  auto session = wait_for_session(sessions_, of_pid(::getpid()));
  ASSERT_TRUE(session.has_value());
  EXPECT_FALSE(session->active);
  EXPECT_EQ(session->direction, Direction::playback);
  {
    auto held = (*connection)->lock();
    // Cleared first, so that the disconnect does not call back into the connection. The unref then
    // gives up the reference that pa_stream_new() returned, while the connection still exists.
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
  }
}

TEST_F(PulseSessionsTest, StreamsThatNoClientOwnsAreTheServersOwnAndNameNoProcess) {
  ASSERT_TRUE(server_.ok()) << server_.log();
  // The loopback module runs inside the server and creates a source output and a sink input that
  // belong to no client. Either of them may be the session found below.
  ASSERT_EQ(server_.run({"pactl", "load-module", "module-loopback", "source=tavro_null_source",
                         "sink=tavro_null_sink"}),
            0);
  auto session = wait_for_session(sessions_, [](const AudioSession& s) { return s.server_owned; });
  ASSERT_TRUE(session.has_value());
  EXPECT_EQ(session->pid, 0u);
}

TEST(PulseSessions, NoServerFailsAtConnectingWithLibpulsesText) {
  // The constructor does not connect, so the failure appears only on the first list().
  PulseSessions sessions(platform::testing::DefaultPulseServer::unreachable());
  auto listed = sessions.list();
  ASSERT_FALSE(listed.has_value());
  EXPECT_EQ(listed.error().stage, SessionError::Stage::connect);
  EXPECT_EQ(listed.error().detail, "Connection refused");
}

TEST(PulseSessions, AReadingAfterTheServerWentConnectsAnew) {
  // The optional lets the test destroy the server while `sessions` keeps its connection.
  std::optional<PulseServer> server(std::in_place, PulseServer::null_devices());
  ASSERT_TRUE(server->ok()) << server->log();
  PulseSessions sessions(server->address());
  auto first = sessions.list();
  ASSERT_TRUE(first.has_value()) << first.error().detail;
  EXPECT_EQ(first->devices, 3u) << "the null sink, its monitor and the null source";
  server.reset();
  // The kept connection notices the end at the latest on its next reading;
  // from then on every reading tries to connect.
  std::optional<SessionError> error;
  ASSERT_TRUE(platform::testing::eventually([&] {
    auto listed = sessions.list();
    // A reading over the broken connection may fail at the devices or sessions stage instead. That
    // failure makes list() drop the connection, and a later reading then fails at connecting,
    // which is what the loop waits for.
    if (!listed && listed.error().stage == SessionError::Stage::connect) error = listed.error();
    return error.has_value();
  }));
  EXPECT_TRUE(error->detail == "Connection refused" || error->detail == "No such file or directory" ||
              error->detail == "Connection terminated")
      << error->detail;
}

// A restarted server numbers its streams from 0 again; the keys still tell
// the new server's streams from the old one's.
TEST(PulseSessions, AStreamOfARestartedServerHasAKeyOfItsOwn) {
  PulseServer server(PulseServer::null_devices());
  ASSERT_TRUE(server.ok()) << server.log();
  PulseSessions sessions(server.address());
  // Held by a pointer so that the client can be ended before its server restarts.
  auto before = std::make_unique<NamedPacat>(server, "zoom");
  auto first = wait_for_session(sessions, of_pid(before->pid()));
  ASSERT_TRUE(first.has_value());
  EXPECT_TRUE(first->key.starts_with("sink-input-0@")) << first->key;

  before.reset();
  server.restart();
  ASSERT_TRUE(server.ok()) << server.log();
  NamedPacat after(server, "zoom");
  std::optional<AudioSession> second;
  // wait_for_session() is of no use here, as it takes a failed reading for a test failure. The
  // first reading after the restart may still use the old server's connection and fail, and the
  // next one connects anew.
  ASSERT_TRUE(platform::testing::eventually([&] {
    auto listed = sessions.list();
    if (!listed) return false;
    for (const auto& session : listed->sessions)
      if (session.pid == static_cast<std::uint32_t>(after.pid())) second = session;
    return second.has_value();
  }));
  EXPECT_TRUE(second->key.starts_with("sink-input-0@")) << second->key;
  // Both keys begin with "sink-input-0@", so only the cookie behind it can make them differ.
  EXPECT_NE(second->key, first->key);
}

struct ExeCase {
  const char* name;
  // The file name the program is started from.
  std::string file_name;
  // What happens to that file while the program runs.
  void (*change)(const std::filesystem::path& file);
};

void PrintTo(const ExeCase& c, std::ostream* os) { *os << c.name; }

class ProcessExePathOf : public ::testing::TestWithParam<ExeCase> {};

TEST_P(ProcessExePathOf, IsThePathTheProgramWasStartedFrom) {
  const auto& c = GetParam();
  platform::testing::TempDir dir;
  const auto file = dir / c.file_name;
  // A private copy can be replaced or removed without touching the system's program. Sleeping for
  // 60 s keeps the process alive through the checks.
  std::filesystem::copy_file("/bin/sleep", file);
  platform::testing::BackgroundCommand program({file.string(), "60"});
  ASSERT_TRUE(program.started());
  // The child runs the file once /proc shows it, not the test's own program.
  ASSERT_TRUE(platform::testing::eventually([&] {
    return process_exe_path(static_cast<std::uint32_t>(program.pid())) == file.string();
  }));
  // Only now is it certain that the child runs the file. Changing it earlier could take the
  // program away before it was started.
  c.change(file);
  EXPECT_EQ(process_exe_path(static_cast<std::uint32_t>(program.pid())), file.string());
}

// For the removed "zoom (deleted)" the kernel reports "zoom (deleted) (deleted)", and one mark has
// to go. While that file exists, the kernel reports "zoom (deleted)" and its link count is not 0,
// so nothing may be cut.
INSTANTIATE_TEST_SUITE_P(
    Files, ProcessExePathOf,
    ::testing::Values(
        ExeCase{"unchanged", "zoom", [](const std::filesystem::path&) {}},
        ExeCase{"replaced_by_a_new_version", "zoom",
                [](const std::filesystem::path& f) {
                  auto next = std::filesystem::path(f) += ".new";
                  std::filesystem::copy_file(f, next);
                  // The rename gives the name to the new file. The old one, which the process
                  // still runs, loses its last name, so its link count drops to 0 and the kernel
                  // adds its mark to the path.
                  std::filesystem::rename(next, f);
                }},
        ExeCase{"removed", "zoom", [](const std::filesystem::path& f) { std::filesystem::remove(f); }},
        // The words are part of the file's own name while the file exists.
        ExeCase{"named_with_the_mark", "zoom (deleted)", [](const std::filesystem::path&) {}},
        ExeCase{"named_with_the_mark_and_removed", "zoom (deleted)",
                [](const std::filesystem::path& f) { std::filesystem::remove(f); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProcessExePath, IsTheFileTheProcessRunsAndNoneForNoProcess) {
  char self[4096];
  const ssize_t size = ::readlink("/proc/self/exe", self, sizeof self);
  ASSERT_GT(size, 0);
  // readlink() writes no terminating zero, so the string is built from the size it returned.
  EXPECT_EQ(process_exe_path(static_cast<std::uint32_t>(::getpid())), std::string(self, static_cast<std::size_t>(size)));
  EXPECT_EQ(process_exe_path(0), std::nullopt);
  // Above the kernel's largest process id (2^22).
  EXPECT_EQ(process_exe_path(4'194'305u), std::nullopt);
}

}  // namespace
}  // namespace tavro::platform::audio_sessions
