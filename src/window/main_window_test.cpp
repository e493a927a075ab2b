#include "window/main_window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/testing/fake_scheme_registrar.h"
#include "shell/services/deep_link.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"
#include "window/log_target.h"
#include "window/testing/windows_shell.h"

namespace tavro::window {
namespace {

using testing_support::add_window;
using Ops = std::vector<std::string>;
using shell::DragPhase;
using Kind = platform::TrayIconEvent::Kind;
using platform::TrayButton;
using platform::TrayButtonState;

const std::string target{log_target};

shell::Builder with_handler() {
  shell::Builder builder;
  builder.on_window_event(on_window_event);
  return builder;
}

class MainWindowTest : public testing::Test {
 protected:
  std::vector<std::string> log() const { return capture_.messages(target); }
  shell::WindowEvent drag(std::string label, DragPhase phase, std::vector<std::string> paths,
                          std::optional<shell::DragPosition> position = shell::DragPosition{10.5, 20}) {
    shell::WindowEvent event{shell::WindowEventKind::DragDrop, std::move(label)};
    event.drag = phase;
    event.paths = std::move(paths);
    event.position = position;
    shell_->window_event_for_test(event);
    return event;
  }

  testing_support::LogCapture capture_;
  std::unique_ptr<shell::TestShell> shell_ = testing_support::windows_shell(with_handler());
};

TEST_F(MainWindowTest, ClosingMainPageHidesItAndTakesItOffTheTaskbar) {
  auto& main = add_window(*shell_, "main-page");
  ASSERT_TRUE(main.close().has_value());
  EXPECT_FALSE(main.closed);
  EXPECT_FALSE(main.is_visible());
  EXPECT_EQ(main.operations, (Ops{"close", "skip_taskbar", "hide"}));
  EXPECT_TRUE(shell_->events().empty()) << "no event to the pages";
}

TEST_F(MainWindowTest, ACloseOfMainPageStaysCancelledWhenHidingFailsAndIsLogged) {
  auto& main = add_window(*shell_, "main-page");
  shell::WindowEvent event{shell::WindowEventKind::CloseRequested, "main-page"};
  main.fail_with = "X connection lost";
  shell_->window_event_for_test(event);
  EXPECT_TRUE(event.prevent_close);
  EXPECT_EQ(log(), (std::vector<std::string>{
                       "failed to remove main window from taskbar on close request: X connection lost",
                       "failed to hide main window on close request: X connection lost"}));
}

TEST_F(MainWindowTest, AnotherWindowClosesNormally) {
  auto& settings = add_window(*shell_, "setting-main-page");
  ASSERT_TRUE(settings.close().has_value());
  EXPECT_TRUE(settings.closed);
}

TEST_F(MainWindowTest, EachDragPhaseOverMainPageIsOneEventWithItsPayload) {
  add_window(*shell_, "main-page");
  drag("main-page", DragPhase::Enter, {"/tmp/a.wav", "/tmp/b.wav"});
  drag("main-page", DragPhase::Over, {"/tmp/a.wav"}, shell::DragPosition{11, 21.25});
  drag("main-page", DragPhase::Leave, {}, std::nullopt);
  const auto events = shell_->events();
  ASSERT_EQ(events.size(), 3u);
  for (const auto& e : events) EXPECT_EQ(e.event, "desktop-file-drag-drop");
  EXPECT_EQ(events[0].payload_json, R"({"kind":"enter","paths":["/tmp/a.wav","/tmp/b.wav"],"position":{"x":10.5,"y":20.0}})");
  EXPECT_EQ(events[1].payload_json, R"({"kind":"over","paths":[],"position":{"x":11.0,"y":21.25}})");
  EXPECT_EQ(events[2].payload_json, R"({"kind":"leave","paths":[],"position":null})");
  EXPECT_EQ(log().back(), "desktop file drag drop kind=leave path_count=0");
  EXPECT_FALSE(shell_->fs_scope().is_allowed("/tmp/a.wav")) << "only a drop grants access";
}

TEST_F(MainWindowTest, ADropGrantsAFolderRecursivelyAFileAloneAndAnUnreadablePathNothing) {
  add_window(*shell_, "main-page");
  testing_support::TempDir dir;
  std::filesystem::create_directories(dir / "folder/deep");
  std::ofstream(dir / "folder/deep/x.wav") << "x";
  std::ofstream(dir / "file.wav") << "x";
  std::ofstream(dir / "beside.wav") << "x";
  const std::string gone = (dir / "gone").string();
  drag("main-page", DragPhase::Drop, {(dir / "folder").string(), (dir / "file.wav").string(), gone});
  EXPECT_TRUE(shell_->fs_scope().is_allowed(dir / "folder/deep/x.wav"));
  EXPECT_TRUE(shell_->fs_scope().is_allowed(dir / "file.wav"));
  EXPECT_FALSE(shell_->fs_scope().is_allowed(dir / "beside.wav"));
  EXPECT_FALSE(shell_->fs_scope().is_allowed(gone));
  EXPECT_FALSE(shell_->fs_scope().is_allowed(dir / "gone/below"));
  // The same files load by their asset URL (an audio element reads a length there), read only.
  EXPECT_TRUE(shell_->asset_scope().is_allowed(dir / "folder/deep/x.wav"));
  EXPECT_TRUE(shell_->asset_scope().is_allowed(dir / "file.wav"));
  EXPECT_FALSE(shell_->asset_scope().is_allowed(dir / "file.wav", shell::FsScope::Access::Write));
  EXPECT_FALSE(shell_->asset_scope().is_allowed(dir / "beside.wav"));
  EXPECT_FALSE(shell_->asset_scope().is_allowed(gone));
  const auto events = shell_->events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_NE(events[0].payload_json.find("\"" + gone + "\""), std::string::npos) << "still reported";
  const auto lines = log();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "failed to allow dropped path path=" + gone +
                          " error=its attributes cannot be read: No such file or directory");
  EXPECT_EQ(lines[1], "desktop file drag drop kind=drop path_count=3");
}

TEST_F(MainWindowTest, APathThatIsNotUtf8IsReportedWithTheReplacementCharacter) {
  add_window(*shell_, "main-page");
  drag("main-page", DragPhase::Enter, {"/tmp/bad\xff.wav"});
  EXPECT_EQ(shell_->events().at(0).payload_json,
            "{\"kind\":\"enter\",\"paths\":[\"/tmp/bad\xEF\xBF\xBD.wav\"],\"position\":{\"x\":10.5,\"y\":20.0}}");
}

TEST_F(MainWindowTest, DragsOverAnotherWindowAreLeftAlone) {
  add_window(*shell_, "setting-main-page");
  testing_support::TempDir dir;
  drag("setting-main-page", DragPhase::Drop, {dir.path().string()});
  EXPECT_TRUE(shell_->events().empty());
  EXPECT_FALSE(shell_->fs_scope().is_allowed(dir.path()));
}

TEST_F(MainWindowTest, ShowMainWindowPutsItBackOnTheTaskbarShowsUnminimisesAndFocusesIt) {
  auto shown = show_main_window(*shell_);
  ASSERT_FALSE(shown.has_value());
  EXPECT_EQ(shown.error(), "window not found");
  auto& main = add_window(*shell_, "main-page");
  ASSERT_TRUE(show_main_window(*shell_).has_value());
  EXPECT_EQ(main.operations, (Ops{"taskbar", "show", "unminimize", "focus"}));
}

TEST_F(MainWindowTest, ASecondLaunchShowsEveryWindowAndFocusesMainPage) {
  auto& main = add_window(*shell_, "main-page");
  auto& settings = add_window(*shell_, "setting-main-page");
  ASSERT_TRUE(main.close().has_value());
  main.operations.clear();
  show_app_windows(*shell_);
  EXPECT_EQ(main.operations, (Ops{"taskbar", "show", "unminimize", "focus"}));
  EXPECT_EQ(settings.operations, (Ops{"show", "unminimize"}));
}

TEST_F(MainWindowTest, ASecondLaunchWithoutWindowsLogsWhyNothingWasShown) {
  show_app_windows(*shell_);
  EXPECT_EQ(log(), std::vector<std::string>{"failed to show app windows on second instance: window not found"});
}

TEST_F(MainWindowTest, TheFirstFailureOfASecondLaunchEndsItAndIsLogged) {
  auto& main = add_window(*shell_, "main-page");
  main.fail_with = "gone";
  show_app_windows(*shell_);
  EXPECT_EQ(log(), std::vector<std::string>{"failed to show app windows on second instance: gone"});
}

TEST_F(MainWindowTest, ASecondLaunchHandsItsDeepLinksToTheServiceThenShowsTheWindows) {
  shell::Builder builder = with_handler();
  builder.service(std::make_unique<shell::services::DeepLinkService>(
      [](const shell::Context&) { return std::make_unique<platform::testing::FakeSchemeRegistrar>(); },
      std::vector<std::string>{}));
  shell::Context context;
  context.deep_link_schemes = {"tavro"};
  auto built = shell::TestShell::build(std::move(builder), std::move(context), shell::ShellPaths{"/nonexistent", "/nonexistent/l"});
  ASSERT_TRUE(built.has_value());
  auto& shell = **built;
  auto& main = add_window(shell, "main-page");
  on_second_instance(shell, {"tavro-desktop", "tavro://google-oauth-success"}, "/");
  const auto events = shell.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event, "deep-link://new-url");
  EXPECT_EQ(events[0].payload_json, R"(["tavro://google-oauth-success"])");
  EXPECT_EQ(main.operations.back(), "focus");
}

struct TrayCase {
  const char* name;
  platform::TrayIconEvent event;
  bool shows;
};

class TrayIconTest : public MainWindowTest, public testing::WithParamInterface<TrayCase> {};

TEST_P(TrayIconTest, OnlyTheReleaseOfALeftClickOrALeftDoubleClickShowsMainPage) {
  auto& main = add_window(*shell_, "main-page");
  ASSERT_TRUE(main.hide().has_value());
  main.operations.clear();
  on_tray_icon_event(*shell_, GetParam().event);
  EXPECT_EQ(main.is_visible(), GetParam().shows);
  const Ops shown{"taskbar", "show", "unminimize", "focus"};
  EXPECT_EQ(main.operations, GetParam().shows ? shown : Ops{});
}

INSTANTIATE_TEST_SUITE_P(
    Events, TrayIconTest,
    testing::Values(TrayCase{"left_up", {Kind::Click, TrayButton::Left, TrayButtonState::Up}, true},
                    TrayCase{"left_down", {Kind::Click, TrayButton::Left, TrayButtonState::Down}, false},
                    TrayCase{"left_double", {Kind::DoubleClick, TrayButton::Left}, true},
                    TrayCase{"right_up", {Kind::Click, TrayButton::Right, TrayButtonState::Up}, false},
                    TrayCase{"middle_up", {Kind::Click, TrayButton::Middle, TrayButtonState::Up}, false},
                    TrayCase{"right_double", {Kind::DoubleClick, TrayButton::Right}, false},
                    TrayCase{"enter", {Kind::Enter}, false}, TrayCase{"move", {Kind::Move}, false},
                    TrayCase{"leave", {Kind::Leave}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, ATrayClickWithoutMainPageIsLogged) {
  on_tray_icon_event(*shell_, {Kind::Click, TrayButton::Left, TrayButtonState::Up});
  EXPECT_EQ(log(), std::vector<std::string>{"failed to show main window from tray: window not found"});
}

TEST_F(MainWindowTest, OnlyTheQuitItemEndsTheProgramWithZero) {
  on_tray_menu_event(*shell_, "windows-tray-quit-not");
  EXPECT_EQ(shell_->exit_code(), std::nullopt);
  on_tray_menu_event(*shell_, "windows-tray-quit");
  EXPECT_EQ(shell_->exit_code(), 0);
}

}  // namespace
}  // namespace tavro::window
