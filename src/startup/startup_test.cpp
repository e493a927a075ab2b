// Start-up's registrations through the test shell: the services in their
// order, the state objects before the first command, the setup routine.
#include <gtest/gtest.h>

#include <filesystem>
#include <typeindex>

#include "app-config/context.h"
#include "bridge/dispatch.h"
#include "startup/managed_state.h"
#include "startup/services.h"
#include "startup/setup.h"
#include "shell/log.h"
#include "shell/test_shell.h"

namespace tavro::startup {
namespace {

using namespace std::chrono_literals;

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("tavro-startup-" + std::to_string(::getpid()));
    shell::Builder builder;
    register_services(builder);
    builder.on_window_event(on_window_event);
    builder.setup(setup_app);
    auto sentry = sentry::sentry_runtime_init(sentry::sentry_runtime_config());
    ASSERT_TRUE(sentry.has_value());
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
    shell_.reset();
    std::filesystem::remove_all(dir_);
  }

  shell::Reply call(std::string command, std::string args) {
    auto f = shell_->invoke(std::move(command), std::move(args));
    shell_->pump_until([&] { return f.wait_for(0s) == std::future_status::ready; }, 5s);
    return f.get();
  }

  std::filesystem::path dir_;
  std::unique_ptr<shell::TestShell> shell_;
};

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
                                                       typeid(model_download::ModelDownloadState)};
  EXPECT_EQ(shell_->state().order(), start_up_order);
  auto& vantor = shell_->state().get<vantor::VantorState>();
  EXPECT_EQ(vantor.exe_dir, "/opt/tavro");
  EXPECT_EQ(**vantor.instance.lock(), nullptr);
  EXPECT_FALSE(vantor.init_in_progress->load());
  EXPECT_EQ(shell_->state().get<vantor::VantorStreamState>().exe_dir, "/opt/tavro");
  auto monitor = shell_->state().get<meeting_monitor::MeetingMonitorStateLock>().lock();
  ASSERT_TRUE(monitor.has_value());
  EXPECT_EQ((*monitor)->status, meeting_monitor::MeetingMonitorStatus::Stopped);
  EXPECT_EQ((*monitor)->updated_at, 1'700'000'000'123u);
  EXPECT_TRUE((*monitor)->selected_applications.empty());
  auto receiver = shell_->state().get<mobile_file_receive::DesktopReceiveMobileFileServiceLock>().lock();
  ASSERT_TRUE(receiver.has_value());
  EXPECT_EQ((*(*receiver)->status->lock())->updated_at, 1'700'000'000'123u);
  auto system = shell_->state().get<audio::SystemAudioRecorderLock>().lock();
  EXPECT_EQ((*system)->sample_rate, 48000u);
  EXPECT_EQ((*system)->channels, 2u);
  EXPECT_FALSE(shell_->state().get<sentry::SentryRuntime>().is_enabled());
}

TEST_F(StartupTest, ServicesAreRegisteredInTheirFixedOrder) {
  const std::vector<std::string_view> expected = {"deep-link", "single-instance", "opener", "os",
                                                  "fs", "http", "notification", "global-shortcut",
                                                  "sql", "updater", "log", "dialog"};
  shell::Builder builder;
  register_services(builder);
  std::vector<std::string_view> registered;
  for (const auto& service : builder.services()) registered.push_back(service->name());
  EXPECT_EQ(registered, expected);
  // The log service has attached its file destination while the shell was built.
  EXPECT_TRUE(std::filesystem::exists(dir_ / "logs" / "Tavro.log"));
}

TEST_F(StartupTest, SetupShowsMainPageWithoutDecorationsAndAFirstCommandFindsItsState) {
  ASSERT_TRUE(shell_->start().has_value());
  auto* main = shell_->test_window("main-page");
  ASSERT_NE(main, nullptr);
  EXPECT_TRUE(main->is_visible());
  EXPECT_TRUE(main->focused);
  EXPECT_FALSE(main->spec().decorations);
  EXPECT_EQ(main->spec().url, "index.html");

  shell::Reply r = call("set_sentry_enabled", R"({"enabled":true})");
  EXPECT_TRUE(r.ok) << r.json;
  EXPECT_EQ(r.json, "null");
  EXPECT_TRUE(shell_->state().get<sentry::SentryRuntime>().is_enabled());
}

}  // namespace
}  // namespace tavro::startup
