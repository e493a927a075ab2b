/*
 * Checks the mapping from config to creation settings with a table of cases and one plain test.
 * Each table case starts from the minimal config, changes a few fields through a lambda, and
 * states the expected visibility, minimum size and placement together with the deferred-show
 * answer. Checking both answers on the same config keeps the spec and needs_deferred_show in step.
 * The plain test covers the fields that are copied across unchanged.
 */
#include "window/window_from_config.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace tavro::window {
namespace {

// Everything else keeps its default. The cases below depend on those defaults being a visible,
// centred desktop-shell window.
records::WindowConfig minimal() { return records::WindowConfig{.label = "l", .title = "t", .url = "index.html#/x"}; }

// The parts of the creation settings that the config decides.
struct Shape {
  bool visible;
  std::optional<double> min_width, min_height;
  bool center;
  std::optional<double> x, y;
  // Lets a single EXPECT_EQ compare all the fields, empty optionals included.
  bool operator==(const Shape&) const = default;
};

// The name becomes part of the test's name through the generator at the end of the table, so it
// must be unique and use only letters, digits and underscores.
struct SpecCase {
  const char* name;
  records::WindowConfig config;
  Shape expected;
  bool deferred_show;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const SpecCase& c, std::ostream* os) { *os << c.name; }

class WindowSpecTest : public testing::TestWithParam<SpecCase> {};

TEST_P(WindowSpecTest, FollowsTheConfig) {
  const SpecCase& c = GetParam();
  const shell::WindowSpec spec = window_spec_for(c.config);
  EXPECT_EQ((Shape{spec.visible, spec.min_width, spec.min_height, spec.center, spec.x, spec.y}), c.expected);
  EXPECT_EQ(needs_deferred_show(c.config), c.deferred_show);
}

// Takes any callable that accepts a config by reference. The change is made on a fresh copy, so no
// case affects another.
records::WindowConfig with(auto change) {
  records::WindowConfig config = minimal();
  change(config);
  return config;
}

INSTANTIATE_TEST_SUITE_P(
    Configs, WindowSpecTest,
    testing::Values(
        // A desktop-shell window: created hidden, shown once its chrome is gone.
        SpecCase{"only_label_title_url", minimal(), {false, 1000, 638, true, {}, {}}, false},
        SpecCase{"not_desktop_shell", with([](auto& c) { c.desktop_shell = false; }),
                 {true, {}, {}, true, {}, {}}, false},
        SpecCase{"desktop_shell_min_width_only", with([](auto& c) { c.min_width = 800; }),
                 {false, 800, 638, true, {}, {}}, false},
        SpecCase{"other_window_min_width_only",
                 with([](auto& c) {
                   c.desktop_shell = false;
                   // One side alone is dropped here, while a desktop-shell window would fill in
                   // the other side.
                   c.min_width = 800;
                 }),
                 {true, {}, {}, true, {}, {}}, false},
        SpecCase{"other_window_both_min_sides",
                 with([](auto& c) {
                   c.desktop_shell = false;
                   c.min_width = 800;
                   c.min_height = 500;
                 }),
                 {true, 800, 500, true, {}, {}}, false},
        SpecCase{"centred_ignores_position",
                 with([](auto& c) {
                   // center keeps its default of true, so both coordinates are ignored and x and y
                   // stay empty.
                   c.position_x = 10;
                   c.position_y = 20;
                 }),
                 {false, 1000, 638, true, {}, {}}, false},
        SpecCase{"uncentred_with_both_coordinates",
                 with([](auto& c) {
                   c.center = false;
                   c.position_x = 10;
                   c.position_y = 20;
                 }),
                 {false, 1000, 638, false, 10, 20}, false},
        SpecCase{"uncentred_with_one_coordinate",
                 with([](auto& c) {
                   c.center = false;
                   // Without position_y the position is incomplete, so x stays empty as well.
                   c.position_x = 10;
                 }),
                 {false, 1000, 638, false, {}, {}}, false},
        SpecCase{"recorder_bar",
                 with([](auto& c) {
                   c.desktop_shell = false;
                   // Either this or tool_window is enough to defer the show, so the window is
                   // created hidden although the config asks for a visible one.
                   c.no_activate = true;
                   c.tool_window = true;
                   c.always_on_top = true;
                   c.transparent = true;
                   c.decorations = false;
                   c.skip_taskbar = true;
                 }),
                 {false, {}, {}, true, {}, {}}, true},
        SpecCase{"owned_window",
                 with([](auto& c) {
                   c.desktop_shell = false;
                   // An owner alone also defers the show.
                   c.owner_label = "main-page";
                 }),
                 {false, {}, {}, true, {}, {}}, true},
        SpecCase{"hidden_owned_window_needs_no_show",
                 with([](auto& c) {
                   c.desktop_shell = false;
                   // The owner is still to be set, but there is no show to put off, hence false
                   // for both visibility and deferral.
                   c.visible = false;
                   c.owner_label = "main-page";
                 }),
                 {false, {}, {}, true, {}, {}}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WindowSpecTest, CarriesTheCreationSettingsAndKeepsTheUrlInsideTheApp) {
  records::WindowConfig config = minimal();
  // An outside address is used on purpose: window_spec_for does not refuse it, but passes the text
  // on unchanged and marks it as a path of the app.
  config.url = "https://example.invalid/";
  config.width = 320;
  config.height = 200;
  config.resizable = false;
  config.decorations = false;
  config.always_on_top = true;
  config.skip_taskbar = true;
  config.transparent = true;
  const shell::WindowSpec spec = window_spec_for(config);
  EXPECT_EQ(spec.label, "l");
  EXPECT_EQ(spec.title, "t");
  EXPECT_EQ(spec.url, "https://example.invalid/");
  EXPECT_TRUE(spec.url_is_app_path);
  EXPECT_EQ(spec.width, 320);
  EXPECT_EQ(spec.height, 200);
  EXPECT_FALSE(spec.resizable);
  EXPECT_FALSE(spec.decorations);
  EXPECT_TRUE(spec.always_on_top);
  EXPECT_TRUE(spec.skip_taskbar);
  EXPECT_TRUE(spec.transparent);
}

}  // namespace
}  // namespace tavro::window
