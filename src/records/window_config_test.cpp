/*
 * Checks which JSON texts become a `WindowConfig` and which are refused with which reason. One
 * parameterised test runs a table of cases, each holding a JSON text and either the expected
 * record or the expected message. The cases are put together from a few shared pieces: the
 * required keys as text, the record those keys give, and a full record in keyed and positional
 * form. A separate test pins the default values themselves.
 */
#include "records/window_config.h"

#include <gtest/gtest.h>

#include "records/record_case.h"

namespace tavro::records {
namespace {

using namespace testing_support;
using Case = RecordCase<WindowConfig>;

// The three required members without braces, so that a case can append further keys before it
// closes the object, as in `"{" + required + R"(,"width":800})"`. An appended piece therefore
// starts with a comma.
const std::string required = R"("label":"l","title":"t","url":"u")";
// What `required` decodes to; the members not named here take their initialisers from the struct.
const WindowConfig defaults{.label = "l", .title = "t", .url = "u"};

// Every member differs from its default, so a field that the reader skips shows up as a mismatch.
// The numbers run from 1 to 6 in field order, which also exposes two sizes or positions that were
// swapped.
WindowConfig every_field_given() {
  return WindowConfig{.label = "l", .title = "t", .url = "u", .width = 1, .height = 2, .position_x = 3,
                      .position_y = 4, .min_width = 5, .min_height = 6, .resizable = false, .center = false,
                      .decorations = false, .visible = false, .always_on_top = true, .desktop_shell = false,
                      .skip_taskbar = true, .transparent = true, .no_activate = true, .tool_window = true,
                      .owner_label = "o"};
}

// The values of `every_field_given` in schema order, without brackets so that one case can add a
// 21st element. A new or moved field must be changed here, in that function and in the keyed case
// together.
const std::string every_element = R"("l","t","u",1,2,3,4,5,6,false,false,false,false,true,false,true,true,true,true,"o")";

// Builds an expected record as `defaults` plus one change, working on a copy so that the cases
// stay independent. The parameter is a plain function pointer, so the lambdas passed in can't
// capture anything.
WindowConfig with(void (*change)(WindowConfig&)) {
  WindowConfig config = defaults;
  change(config);
  return config;
}

class WindowConfigArgument : public testing::TestWithParam<Case> {};

// The whole outcome is compared at once, so a case that expects a record also fails when a field
// it doesn't mention has changed.
TEST_P(WindowConfigArgument, DecodesOrRejects) {
  const Case& c = GetParam();
  EXPECT_EQ((read_member<WindowConfig>(read_window_config, c.json)), c.expected);
}

// Some results depend on order. A wrong `width` is reported ahead of a missing `label`, and of two
// wrong values `height` is named before `visible` although it comes later in the text. Null is
// accepted only for the optional members: in `array_with_null_flag` four nulls fill the positions
// and minimum sizes, and the fifth lands on `resizable` and is refused. Arrays may stop after any
// element from the third on, but two or twenty-one elements are an error. The messages count 20
// elements, so a new field changes them too.
INSTANTIATE_TEST_SUITE_P(
    OpenWindow, WindowConfigArgument,
    testing::Values(
        Case{"required_keys_only", "{" + required + "}", defaults},
        Case{"every_field_by_key",
             R"({"label":"l","title":"t","url":"u","width":1,"height":2,"position_x":3,"position_y":4,"min_width":5,)"
             R"("min_height":6,"resizable":false,"center":false,"decorations":false,"visible":false,)"
             R"("always_on_top":true,"desktop_shell":false,"skip_taskbar":true,"transparent":true,)"
             R"("no_activate":true,"tool_window":true,"owner_label":"o"})",
             every_field_given()},
        Case{"every_field_by_position", "[" + every_element + "]", every_field_given()},
        Case{"width_integer", "{" + required + R"(,"width":800})", with([](WindowConfig& w) { w.width = 800.0; })},
        Case{"width_fraction", "{" + required + R"(,"width":800.5})", with([](WindowConfig& w) { w.width = 800.5; })},
        Case{"width_digits_text", "{" + required + R"(,"width":"800"})",
             std::string(R"(invalid type: string "800", expected f64)")},
        Case{"width_null", "{" + required + R"(,"width":null})", std::string("invalid type: null, expected f64")},
        Case{"position_null_is_none", "{" + required + R"(,"position_x":null})", defaults},
        Case{"position_text", "{" + required + R"(,"position_y":"1"})",
             std::string(R"(invalid type: string "1", expected f64)")},
        Case{"flag_zero", "{" + required + R"(,"resizable":0})",
             std::string("invalid type: integer `0`, expected a boolean")},
        Case{"flag_null_does_not_fall_back", "{" + required + R"(,"resizable":null})",
             std::string("invalid type: null, expected a boolean")},
        Case{"negative_minimum_kept", "{" + required + R"(,"min_width":-5})",
             with([](WindowConfig& w) { w.min_width = -5.0; })},
        Case{"empty_texts_kept", R"({"label":"","title":"","url":""})", WindowConfig{}},
        Case{"capital_label_is_unknown", R"({"Label":"l","title":"t","url":"u"})",
             std::string("missing field `label`")},
        Case{"camel_case_keys_are_unknown", "{" + required + R"(,"minWidth":300,"alwaysOnTop":true})", defaults},
        Case{"further_keys_of_any_value", "{" + required + R"(,"x":{"y":[1,[2],{"z":null}]},"n":1.5e300})", defaults},
        Case{"first_missing_is_title", R"({"label":"l"})", std::string("missing field `title`")},
        Case{"faulty_value_before_missing_label", R"({"title":"t","url":"u","width":"wide"})",
             std::string(R"(invalid type: string "wide", expected f64)")},
        Case{"faulty_keys_in_byte_order", "{" + required + R"(,"visible":"yes","height":"tall"})",
             std::string(R"(invalid type: string "tall", expected f64)")},
        Case{"owner_label_text", "{" + required + R"(,"owner_label":"main-page"})",
             with([](WindowConfig& w) { w.owner_label = "main-page"; })},
        Case{"owner_label_null", "{" + required + R"(,"owner_label":null})", defaults},
        Case{"owner_label_number", "{" + required + R"(,"owner_label":5})",
             std::string("invalid type: integer `5`, expected a string")},
        Case{"label_null", R"({"label":null,"title":"t","url":"u"})",
             std::string("invalid type: null, expected a string")},
        Case{"array_of_three", R"(["l","t","u"])", defaults},
        Case{"array_of_four", R"(["l","t","u",640])", with([](WindowConfig& w) { w.width = 640.0; })},
        Case{"array_with_null_optional", R"(["l","t","u",1000,638,null])", defaults},
        Case{"array_with_null_flag", R"(["l","t","u",1000,638,null,null,null,null,null])",
             std::string("invalid type: null, expected a boolean")},
        Case{"array_of_two", R"(["l","t"])", std::string("invalid length 2, expected struct WindowConfig with 20 elements")},
        Case{"array_empty", "[]", std::string("invalid length 0, expected struct WindowConfig with 20 elements")},
        Case{"array_of_twenty_one", "[" + every_element + ",0]",
             std::string("invalid length 21, expected fewer elements in array")},
        Case{"config_null", "null", std::string("invalid type: null, expected struct WindowConfig")},
        Case{"config_text", R"("main")", std::string(R"(invalid type: string "main", expected struct WindowConfig)")},
        Case{"config_number", "5", std::string("invalid type: integer `5`, expected struct WindowConfig")},
        Case{"config_flag", "true", std::string("invalid type: boolean `true`, expected struct WindowConfig")}),
    case_name<WindowConfig>);

// Spells the defaults out as literals. The table above can't notice a changed initialiser, because
// its `defaults` record is built from the same struct and would change along with it.
TEST(WindowConfigDefaults, AreThoseOfAThousandBy638Window) {
  auto value = json::parse_value(R"({"label":"l","title":"t","url":"u"})");
  // Must stop the test on failure, since the value is dereferenced next; the same holds for
  // `config` below.
  ASSERT_TRUE(value);
  auto config = read_window_config(*value);
  ASSERT_TRUE(config) << config.error();
  EXPECT_EQ(config->width, 1000.0);
  EXPECT_EQ(config->height, 638.0);
  EXPECT_TRUE(config->resizable && config->center && config->decorations && config->visible && config->desktop_shell);
  EXPECT_FALSE(config->always_on_top || config->skip_taskbar || config->transparent || config->no_activate ||
               config->tool_window);
  // These are optionals, so the condition asks whether a value is present, not whether it is zero:
  // a position of 0 would fail here.
  EXPECT_FALSE(config->position_x || config->position_y || config->min_width || config->min_height ||
               config->owner_label);
}

}  // namespace
}  // namespace tavro::records
