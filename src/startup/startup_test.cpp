// Start-up's registrations through the test shell: the services in their
// order, the state objects before the first command, the setup routine.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <typeindex>

#include "app-config/context.h"
#include "app-config/updater_config.h"
#include "platform/secret_store/fake_secret_store.h"
#include "platform/testing/fake_key_grabber.h"
#include "platform/testing/fake_scheme_registrar.h"
#include "platform/testing/fake_single_instance.h"
#include "bridge/dispatch.h"
#include "base/json_quote.h"
#include "startup/managed_state.h"
#include "startup/native_events.h"
#include "startup/services.h"
#include "startup/setup.h"
#include "shell/log.h"
#include "shell/test_shell.h"
#include "tests/fakes/sentry_receiver.h"
#include "tests/support/log_capture.h"
#include "updater/bundle_kind.h"
#include "updater/state.h"

namespace tavro::startup {
namespace {

using namespace std::chrono_literals;

// Fakes behind every service, as start-up would use the real faces.
ServicePlatform fake_platform(platform::testing::FakeSchemeRegistrar** registrar,
                              std::shared_ptr<platform::testing::FakeInstanceBus> bus) {
  ServicePlatform faces;
  faces.scheme_registrar = [registrar](const shell::Context&) {
    // The raw pointer is noted before ownership passes to the caller, so a test can inspect the
    // fake for as long as its owner keeps it.
    auto fake = std::make_unique<platform::testing::FakeSchemeRegistrar>();
    *registrar = fake.get();
    return fake;
  };
  // The lambda shares ownership of the bus, so the bus lives at least as long as the copies of
  // this face.
  faces.single_instance = [bus](const shell::Context&) { return bus->face(); };
  faces.key_grabber = []() -> std::expected<std::unique_ptr<platform::KeyGrabber>, std::string> {
    return std::make_unique<platform::testing::FakeKeyGrabber>();
  };
  faces.secret_store = [] { return std::make_shared<platform::FakeSecretStore>(); };
  faces.launch = {{"/opt/tavro/tavro-desktop"}, "/"};
  // FAIL() returns from the function it stands in, which works here because the lambda returns
  // void. A test that plays the first instance must never reach it.
  faces.end_process = [](int code) { FAIL() << "the first instance ended with " << code; };
  return faces;
}

// Each test gets a full shell built from the real registrations over fakes. SetUp builds it but
// does not start it, so tests that need the setup routine, the main window or the tray call
// start() themselves.
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test processes running at the same time out of each other's
    // folders.
    dir_ = std::filesystem::temp_directory_path() / ("tavro-startup-" + std::to_string(::getpid()));
    shell::Builder builder;
    register_services(builder, fake_platform(&registrar_, bus_));
    builder.on_window_event(on_window_event);
    builder.setup(setup_app);
    auto config = sentry::sentry_runtime_config();
    // Reports go to the local receiver, and crash files stay inside the folder that TearDown
    // removes.
    config.dsn = receiver_.dsn();
    config.crash_folder = dir_ / "crash-reports";
    auto sentry = sentry::sentry_runtime_init(config);
    // A fatal failure here makes googletest skip the test body, while TearDown still runs; it
    // copes with a null shell_.
    ASSERT_TRUE(sentry.has_value());
    // The folder and time are fixed values that the state test looks for again.
    register_managed_state(builder, std::move(*sentry), "/opt/tavro", 1'700'000'000'123);
    builder.invoke_handler(bridge::dispatch_command);
    auto shell = shell::TestShell::build(std::move(builder),
                                         app_config::run_generated_context(app_config::embedded_asset_table()),
                                         shell::ShellPaths{dir_, dir_ / "logs"});
    ASSERT_TRUE(shell.has_value()) << shell.error();
    shell_ = std::move(*shell);
  }
  void TearDown() override {
    shell::log::set_sinks({});  // the page sink points at this shell
    // The shell goes before the folder, because its log file lies in there.
    shell_.reset();
    std::filesystem::remove_all(dir_);
  }

  // Sends one command and waits for its reply while keeping the shell's loop running.
  shell::Reply call(std::string command, std::string args) {
    auto f = shell_->invoke(std::move(command), std::move(args));
    // The zero wait only polls the future, so this thread goes on pumping the loop instead of
    // blocking on the reply.
    shell_->pump_until([&] { return f.wait_for(0s) == std::future_status::ready; }, 5s);
    return f.get();
  }

  // Declared first and therefore destroyed last, after the shell whose crash-report client sends
  // to it.
  fakes::FakeSentryReceiver receiver_;
  std::filesystem::path dir_;
  // Set by the registrar factory when it runs, and not owned here; null until then.
  platform::testing::FakeSchemeRegistrar* registrar_ = nullptr;
  // Shared with the single-instance face, so that a test can play a second launch on the same bus.
  std::shared_ptr<platform::testing::FakeInstanceBus> bus_ = std::make_shared<platform::testing::FakeInstanceBus>();
  std::unique_ptr<shell::TestShell> shell_;
};

// Looks at the state without calling start(), which shows that building the shell is enough for it
// to exist.
TEST_F(StartupTest, StateObjectsExistInStartUpOrderBeforeTheFirstWindow) {
  EXPECT_EQ(shell_->window_labels().size(), 0u);
  const std::vector<std::type_index> start_up_order = {typeid(sentry::SentryRuntime),
                                                       typeid(vantor::VantorState),
                                                       typeid(vantor::VantorStreamState),
                                                       typeid(shortcut::RecordingShortcutState),
                                                       typeid(mobile_file_receive::DesktopReceiveMobileFileServiceLock),
                                                       typeid(meeting_monitor::MeetingMonitorStateLock),
                                                       typeid(audio::AudioRecorderLock),
                                                       typeid(audio::SystemAudioRecorderLock),
                                                       typeid(model_download::ModelDownloadState),
                                                       // registered by its own service as the shell is built
                                                       typeid(updater::UpdaterState)};
  // The whole list is compared, so a missing, extra or reordered object fails as well.
  EXPECT_EQ(shell_->state().order(), start_up_order);
  auto& vantor = shell_->state().get<vantor::VantorState>();
  EXPECT_EQ(vantor.exe_dir, "/opt/tavro");
  EXPECT_EQ(**vantor.instance.lock(), nullptr);
  EXPECT_FALSE(vantor.init_in_progress->load());
  EXPECT_EQ(shell_->state().get<vantor::VantorStreamState>().exe_dir, "/opt/tavro");
  auto monitor = shell_->state().get<meeting_monitor::MeetingMonitorStateLock>().lock();
  ASSERT_TRUE(monitor.has_value());
  EXPECT_EQ((*monitor)->status, meeting_monitor::MeetingMonitorStatus::Stopped);
  // The very time given in SetUp, which shows that it was passed through and not read again from
  // the clock.
  EXPECT_EQ((*monitor)->updated_at, 1'700'000'000'123u);
  EXPECT_TRUE((*monitor)->selected_applications.empty());
  auto receiver = shell_->state().get<mobile_file_receive::DesktopReceiveMobileFileServiceLock>().lock();
  ASSERT_TRUE(receiver.has_value());
  // The receiver's status carries the same start time, although it is set by another module.
  EXPECT_EQ((*(*receiver)->status->lock())->updated_at, 1'700'000'000'123u);
  auto system = shell_->state().get<audio::SystemAudioRecorderLock>().lock();
  EXPECT_EQ((*system)->sample_rate, 48000u);
  EXPECT_EQ((*system)->channels, 2u);
  // Reporting is off after start-up; tests that need it switch it on by command first.
  EXPECT_FALSE(shell_->state().get<sentry::SentryRuntime>().is_enabled());
}

// No test sets up this state by hand: it comes from the updater service while the shell is built.
TEST_F(StartupTest, TheUpdaterServiceReadsTheBuiltInConfiguration) {
  auto state = shell_->state().try_get<updater::UpdaterState>();
  ASSERT_NE(state, nullptr);
  EXPECT_TRUE(state->config.dangerous_insecure_transport_protocol);
  EXPECT_EQ(state->config.pubkey, app_config::updater_pubkey());
  ASSERT_TRUE(state->config.windows);
  EXPECT_EQ(state->config.windows->install_mode, updater::WindowsUpdateInstallMode::passive);
  EXPECT_EQ(state->environment.app_name, "Tavro");
  // A literal, so it has to change together with the built-in version.
  EXPECT_EQ(semver::to_string(state->environment.current_version), "1.0.58");
}

TEST_F(StartupTest, ServicesAreRegisteredInTheirFixedOrder) {
  // Spelled out again instead of sharing the table in services.cpp, so that a reordering there
  // fails here.
  const std::vector<std::string_view> expected = {"deep-link", "single-instance", "opener", "os",
                                                  "fs", "http", "notification", "global-shortcut",
                                                  "sql", "updater", "log", "dialog", "secret"};
  // The fixture's builder was moved into its shell, so the order is read from a fresh one.
  shell::Builder builder;
  platform::testing::FakeSchemeRegistrar* unused = nullptr;
  register_services(builder, fake_platform(&unused, std::make_shared<platform::testing::FakeInstanceBus>()));
  std::vector<std::string_view> registered;
  for (const auto& service : builder.services()) registered.push_back(service->name());
  EXPECT_EQ(registered, expected);
  // The log service has attached its file destination while the shell was built.
  EXPECT_TRUE(std::filesystem::exists(dir_ / "logs" / "Tavro.log"));
}

// Covers the path from the setup routine to a first command that changes managed state.
TEST_F(StartupTest, SetupShowsMainPageWithoutDecorationsAndAFirstCommandFindsItsState) {
  ASSERT_TRUE(shell_->start().has_value());
  auto* main = shell_->test_window("main-page");
  ASSERT_NE(main, nullptr);
  EXPECT_TRUE(main->is_visible());
  EXPECT_TRUE(main->focused);
  EXPECT_FALSE(main->spec().decorations);
  EXPECT_EQ(main->spec().url, "index.html");

  // The command has to find the runtime that register_managed_state put in; the check on
  // is_enabled() below sees the same object change.
  shell::Reply r = call("set_sentry_enabled", R"({"enabled":true})");
  EXPECT_TRUE(r.ok) << r.json;
  EXPECT_EQ(r.json, "null");
  EXPECT_TRUE(shell_->state().get<sentry::SentryRuntime>().is_enabled());
}

TEST_F(StartupTest, ExitAppReleasesTheCrashReportClientBeforeTheProcessEnds) {
  testing_support::LogCapture log;
  // Reporting starts switched off, so without this step there would be no session to look for
  // below.
  ASSERT_TRUE(call("set_sentry_enabled", R"({"enabled":true})").ok);
  EXPECT_EQ(call("exit_app", "{}").json, "null");
  // The test shell records the exit code instead of ending the process, so the checks can go on.
  EXPECT_EQ(shell_->exit_code(), 0);
  const auto lines = log.messages("tavrodesktop_lib::sentry::client");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Sentry runtime flush completed=true"), lines.end());
  // Closed before the exit went on: the run's session end has arrived.
  const auto sessions = receiver_.sessions();
  // back() on an empty list is undefined, hence the assertion first.
  ASSERT_FALSE(sessions.empty());
  EXPECT_EQ(sessions.back().find("status")->as_string(), "exited");
  EXPECT_EQ(receiver_.rejected(), 0);
}

// Checks the specification given to the tray, then plays a user closing, restoring and quitting
// through it.
TEST_F(StartupTest, SetupRegistersTheSchemesAndPutsUpTheTrayWithItsOneItem) {
  ASSERT_TRUE(shell_->start().has_value());
  // The factory has filled this in by now; a null pointer would mean that the registrar was never
  // made.
  ASSERT_NE(registrar_, nullptr);
  EXPECT_EQ(registrar_->registered, std::vector<std::string>{"tavro"});
  auto* tray = shell_->tray("main");
  ASSERT_NE(tray, nullptr);
  EXPECT_EQ(tray->spec.tooltip, "Tavro");
  EXPECT_FALSE(tray->spec.menu_on_left_click);
  ASSERT_EQ(tray->spec.menu.size(), 1u);
  EXPECT_EQ(tray->spec.menu[0].id, "windows-tray-quit");
  EXPECT_EQ(tray->spec.menu[0].text, "关闭");
  EXPECT_TRUE(tray->spec.menu[0].enabled);

  // Closed, brought back by a left click, ended by the item.
  auto* main = shell_->test_window("main-page");
  // Closing only hides the window and takes it off the taskbar, which leaves the tray as the way
  // back.
  ASSERT_TRUE(main->close().has_value());
  EXPECT_FALSE(main->is_visible());
  EXPECT_TRUE(main->spec().skip_taskbar);
  // A right click must not bring the window back; the left click below does, and puts it on the
  // taskbar again.
  tray->click(platform::TrayButton::Right);
  EXPECT_FALSE(main->is_visible());
  tray->click(platform::TrayButton::Left);
  EXPECT_TRUE(main->is_visible());
  EXPECT_FALSE(main->spec().skip_taskbar);
  // Hiding and showing must not have ended the program; only the menu item does.
  EXPECT_EQ(shell_->exit_code(), std::nullopt);
  EXPECT_TRUE(tray->select("windows-tray-quit"));
  EXPECT_EQ(shell_->exit_code(), 0);
}

// Follows a link from a second process's command line through the single-instance and deep-link
// services to the pages' event.
TEST_F(StartupTest, ASecondLaunchsDeepLinkReachesThePagesAsTavroDeepLink) {
  testing_support::LogCapture capture;
  ASSERT_TRUE(shell_->start().has_value());
  auto* main = shell_->test_window("main-page");
  // The window is hidden first, so that its being visible later proves the second launch brought
  // it back.
  ASSERT_TRUE(main->close().has_value());
  // The first argument is the program's path and the second the link; "/" is the folder of the
  // second launch.
  ASSERT_TRUE(bus_->second_launch({{"/opt/tavro/tavro-desktop", "tavro://google-oauth-success"}, "/"}));
  // The handover may need the loop to run, so the test pumps until the window shows or five
  // seconds pass.
  ASSERT_TRUE(shell_->pump_until([&] { return main->is_visible(); }, 5s));
  std::vector<std::string> deep_links;
  for (const auto& e : shell_->events())
    if (e.event == "tavro://deep-link") deep_links.push_back(e.payload_json);
  EXPECT_EQ(deep_links, std::vector<std::string>{R"({"url":"tavro://google-oauth-success"})"});
  // Exactly one record is expected, with the scheme only and no other part of the link.
  EXPECT_EQ(capture.messages("tavrodesktop_lib"), std::vector<std::string>{"deep-link received url_scheme=tavro"});
}

// A page that sent a name the native side sends would speak for the
// program: a forged deep link or sign-in callback is taken as real.
TEST_F(StartupTest, APagesEmitOfANativeEventIsRefusedAndNothingIsSent) {
  ASSERT_TRUE(shell_->start().has_value());
  // The same function that register_services reserves from, so a name added there is covered here
  // without a change.
  const auto names = native_event_names();
  // With an empty list the loop would check nothing and the test would still pass.
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string event = base::json_quoted(name);
    const std::string refused = base::json_quoted("event " + name + " is sent by the program only");
    // The refusal must not depend on which window asks, so three labels are tried with both ways
    // of emitting.
    for (const char* label : {"main-page", "setting-main-page", "meeting-recorder-window"}) {
      auto emitted = shell_->invoke("plugin:event|emit", R"({"event":)" + event + R"(,"payload":["tavro://x"]})", label);
      auto emitted_to = shell_->invoke("plugin:event|emit_to",
                                       R"({"target":"main-page","event":)" + event + R"(,"payload":{}})", label);
      // Pointers let one loop body handle both futures without copying or moving them.
      for (auto* f : {&emitted, &emitted_to}) {
        ASSERT_TRUE(shell_->pump_until([&] { return f->wait_for(0s) == std::future_status::ready; }, 5s));
        const shell::Reply reply = f->get();
        EXPECT_FALSE(reply.ok) << label;
        EXPECT_EQ(reply.json, refused) << label;
      }
    }
    // Reserving a name blocks sending only; listening has to go on working.
    EXPECT_EQ(call("plugin:event|listen", R"({"event":)" + event + "}").json, "null") << "pages still listen to it";
  }
  // A refused call could still have sent something, so the recorded events are searched as well.
  for (const auto& e : shell_->events())
    EXPECT_EQ(std::find(names.begin(), names.end(), e.event), names.end()) << "sent " << e.event;
  // The pages' own events between windows go on.
  EXPECT_EQ(call("plugin:event|emit", R"({"event":"tavro://file-domain-event","payload":1})").json, "null");
  // An event that is not reserved passes, which shows that the refusal goes by name and does not
  // block every emit.
  EXPECT_EQ(shell_->events().back().event, "tavro://file-domain-event");
}

TEST_F(StartupTest, BundleTypeAnswersTheInstallerKindOfTheRunningProgram) {
  // Built from source, no installer delivered this program.
  ASSERT_EQ(updater::current_bundle_kind(), updater::BundleKind::none);
  // The answer is the same JSON null for each window, since this kind has no name to report.
  for (const char* label : {"main-page", "setting-main-page", "meeting-recorder-window"}) {
    auto f = shell_->invoke("plugin:app|bundle_type", "{}", label);
    ASSERT_TRUE(shell_->pump_until([&] { return f.wait_for(0s) == std::future_status::ready; }, 5s));
    const shell::Reply reply = f.get();
    EXPECT_TRUE(reply.ok) << label;
    EXPECT_EQ(reply.json, "null") << label;
  }
}

// One delivered payload and the event payloads it should cause; an empty list means that it is
// ignored.
struct PayloadCase {
  const char* name;
  const char* payload;
  std::vector<std::string> emitted;
};

// Deriving from the fixture gives every case its own shell, so events from one case cannot show up
// in another.
class DeepLinkPayloadTest : public StartupTest, public testing::WithParamInterface<PayloadCase> {};

TEST_P(DeepLinkPayloadTest, OnlyAnArrayOfValidUrlsIsPassedOnWholeAndInOrder) {
  ASSERT_TRUE(shell_->start().has_value());
  // The service is looked up by name and cast, because deliver() belongs to the concrete type.
  auto* deep_link = dynamic_cast<shell::services::DeepLinkService*>(shell_->service("deep-link"));
  ASSERT_NE(deep_link, nullptr);
  // Events sent during start() are left out by counting from here.
  const std::size_t before = shell_->events().size();
  // Goes to the listener that setup_app installed, so it has no effect to check unless start() ran
  // first.
  deep_link->deliver(GetParam().payload);
  std::vector<std::string> emitted;
  const auto events = shell_->events();
  for (std::size_t i = before; i < events.size(); ++i) {
    if (events[i].event == "log://log") continue;  // the log's page destination
    EXPECT_EQ(events[i].event, "tavro://deep-link");
    // An empty label stands for an event without a single target window.
    EXPECT_EQ(events[i].target_label, "") << "to every window";
    emitted.push_back(events[i].payload_json);
  }
  EXPECT_EQ(emitted, GetParam().emitted);
}

INSTANTIATE_TEST_SUITE_P(
    Payloads, DeepLinkPayloadTest,
    testing::Values(
        PayloadCase{"one", R"(["tavro://google-oauth-success"])", {R"({"url":"tavro://google-oauth-success"})"}},
        PayloadCase{"two_in_order", R"(["tavro://b","TAVRO://a/x y"])",
                    {R"({"url":"tavro://b"})", R"({"url":"tavro://a/x%20y"})"}},
        PayloadCase{"one_invalid", R"(["tavro://ok","not a url"])", {}},
        PayloadCase{"not_an_array", R"({"url":"tavro://x"})", {}},
        PayloadCase{"not_text", R"([1])", {}}, PayloadCase{"not_json", "[", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Stands apart from the fixture because it needs a context without the main window.
TEST(StartupSetup, WithoutMainPageSetupFailsBeforeTheTray) {
  shell::Builder builder;
  platform::testing::FakeSchemeRegistrar* registrar = nullptr;
  register_services(builder, fake_platform(&registrar, std::make_shared<platform::testing::FakeInstanceBus>()));
  builder.setup(setup_app);
  // Only the name, version and scheme are filled in and no window is described, so the lookup of
  // "main-page" in setup_app finds nothing.
  shell::Context context;
  context.product_name = "Tavro";
  context.version = "1.0.58";
  // A scheme is given so that the deep-link step before the window lookup has something to
  // register.
  context.deep_link_schemes = {"tavro"};
  const auto dir = std::filesystem::temp_directory_path() / ("tavro-setup-" + std::to_string(::getpid()));
  auto shell = shell::TestShell::build(std::move(builder), std::move(context), shell::ShellPaths{dir, dir / "logs"});
  ASSERT_TRUE(shell.has_value()) << shell.error();
  auto started = (*shell)->start();
  ASSERT_FALSE(started.has_value());
  // The shell adds the prefix; the words after the colon are the error from setup_app.
  EXPECT_EQ(started.error(), "failed to run setup hook: window not found");
  // The tray is the last step of the setup, so an earlier failure must leave none behind.
  EXPECT_EQ((*shell)->tray("main"), nullptr);
  // As in TearDown, the sinks are cleared while the shell they may point at still exists.
  shell::log::set_sinks({});
  // The arrow reaches through the expected to the unique_ptr inside, so this destroys the shell
  // before its folder is removed.
  shell->reset();
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tavro::startup
