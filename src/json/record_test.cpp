/*
 * Runs JSON texts through the record tables and compares the outcome, either the filled record or
 * the exact reason. A case takes one of two paths: from_value parses the whole text into a Value
 * and reads the record from that, while from_text reads the record straight from the text, so its
 * reasons end in a line and column. The paths see different input: a Value holds one member per
 * repeated key and gives members in byte order, the text gives them as written. The parameterized
 * suites depend on the schema specializations above them; plain tests at the end cover nesting
 * depth, writing, enumeration names and reason wording.
 */
#include "json/record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "json/codec.h"
#include "json/parse.h"

// The shared reading rules, on records declared here for the purpose: one with
// every presence (required, optional, defaulted, an alias), one with a field of
// every kind, all optional.
namespace tavro::json {
namespace {

enum class Shade { light, dark, dim };

// Both fields are required, so the default port of 0 only fills the record while it is being read;
// a read that succeeds has replaced it.
struct Probe {
  std::string host;
  std::uint16_t port = 0;
  friend bool operator==(const Probe&, const Probe&) = default;
};

struct Sample {
  std::string name;
  std::int32_t count = 0;
  std::optional<std::uint64_t> size;
  // True rather than false, so a default taken from Sample{} can be told apart from a zeroed flag.
  bool enabled = true;
  // The last enumerator on purpose of the same check: a zeroed Shade would be light, so dim in a
  // result shows that the member default was kept.
  Shade shade = Shade::dim;
  // Cases compare whole records, so a value stored in the wrong field fails a case just as a
  // missing one does, and a member added later joins the comparison without further code.
  friend bool operator==(const Sample&, const Sample&) = default;
};

// Each member starts as none, so a case names just the field under test and the comparison also
// proves that the others stayed empty. The designated initializers in the cases must follow this
// member order.
struct Kinds {
  std::optional<float> f32;
  std::optional<double> f64;
  std::optional<std::uint16_t> u16;
  std::optional<std::uint32_t> u32;
  std::optional<std::uint64_t> u64;
  std::optional<std::int32_t> i32;
  std::optional<std::int64_t> i64;
  std::optional<bool> flag;
  std::optional<std::string> text;
  std::optional<std::vector<std::string>> list;
  std::optional<std::map<std::string, std::string>> map;
  std::optional<Probe> probe;
  std::optional<Shade> shade;
  std::optional<Value> any;
  friend bool operator==(const Kinds&, const Kinds&) = default;
};

// Settings with aliases, defaulted fields of several kinds and an optional nested
// record whose own fields are all defaulted.
enum class Mode { basic_ui, quiet, passive };

// Cases build this by position, as in Options{{"/S"}, Mode::quiet}, so reordering the members
// breaks them.
struct Options {
  std::vector<std::string> args;
  Mode mode = Mode::passive;
  friend bool operator==(const Options&, const Options&) = default;
};

struct Settings {
  bool insecure = false;
  bool accept_any_certificate = false;
  std::vector<std::string> endpoints;
  std::string pubkey;
  std::optional<Options> options;
  std::map<std::string, Probe> targets;
  friend bool operator==(const Settings&, const Settings&) = default;
};

}  // namespace

// Specializations must sit in the namespace of their primary template, which is why the unnamed
// namespace closes before them and opens again after.
template <>
struct EnumNames<Shade> {
  // Entries stand in enumerator order: Shade::dark has the value 1 and its name is at index 1.
  // Reasons list the names in this same order, so a reorder changes the expected texts too.
  static constexpr std::array<std::string_view, 3> names{"light", "dark", "dim"};
};

// Must come before the first use that asks whether Probe is a Record, because that answer selects
// Kind<Probe>. The tables of Kinds and Settings, which have members built on Probe, therefore
// follow it.
template <>
struct RecordSchema<Probe> {
  static constexpr std::string_view name = "Probe";
  // With no defaulted field, the array form needs exactly two elements: ["h",443] reads, while
  // ["h"] stops at position 1 with "invalid length 1".
  static constexpr auto fields = std::tuple{required_field("host", &Probe::host), required_field("port", &Probe::port)};
};

template <>
struct RecordSchema<Sample> {
  static constexpr std::string_view name = "Sample";
  // The order fixes the array positions 0 to 4. size, at position 2, is the last field that is not
  // defaulted, so an array needs at least three elements: ["n",1,null] succeeds and leaves enabled
  // and shade at their defaults, while ["n",1] fails at position 2. Being optional lets a key be
  // absent from an object, not a position from an array.
  static constexpr auto fields = std::tuple{
      required_field("name", &Sample::name),
      required_field("count", &Sample::count),
      optional_field("size", &Sample::size),
      defaulted_field("enabled", &Sample::enabled).with_alias("is-enabled"),
      defaulted_field("shade", &Sample::shade),
  };
};

template <>
struct RecordSchema<Kinds> {
  static constexpr std::string_view name = "Kinds";
  // No field is required, so {} gives Kinds{}. None is defaulted either, so the array form would
  // have to supply all fourteen positions.
  static constexpr auto fields = std::tuple{
      optional_field("f32", &Kinds::f32),   optional_field("f64", &Kinds::f64),
      optional_field("u16", &Kinds::u16),   optional_field("u32", &Kinds::u32),
      optional_field("u64", &Kinds::u64),   optional_field("i32", &Kinds::i32),
      optional_field("i64", &Kinds::i64),   optional_field("flag", &Kinds::flag),
      optional_field("text", &Kinds::text), optional_field("list", &Kinds::list),
      optional_field("map", &Kinds::map),   optional_field("probe", &Kinds::probe),
      optional_field("shade", &Kinds::shade), optional_field("any", &Kinds::any),
  };
};

template <>
struct EnumNames<Mode> {
  // The JSON spelling need not match the enumerator: basic_ui is read and written as "basicUi".
  // Look-up is case-sensitive, so "Quiet" is not "quiet".
  static constexpr std::array<std::string_view, 3> names{"basicUi", "quiet", "passive"};
};

template <>
struct RecordSchema<Options> {
  static constexpr std::string_view name = "Options";
  // Both fields are defaulted, so {} and [] each read as Options{}. An alias is accepted on
  // reading only; writing uses the main key.
  static constexpr auto fields = std::tuple{
      defaulted_field("args", &Options::args).with_alias("extra-args"),
      defaulted_field("mode", &Options::mode).with_alias("install-mode"),
  };
};

template <>
struct RecordSchema<Settings> {
  static constexpr std::string_view name = "Settings";
  // Required pubkey stands at position 3 behind three defaulted fields, and optional options
  // follows at 4. This makes five the shortest array that can succeed, although the first three
  // positions and the last one are defaulted. Moving a field changes the lengths that the array
  // cases expect.
  static constexpr auto fields = std::tuple{
      defaulted_field("insecure", &Settings::insecure).with_alias("allow-insecure"),
      defaulted_field("acceptAnyCertificate", &Settings::accept_any_certificate),
      defaulted_field("endpoints", &Settings::endpoints),
      required_field("pubkey", &Settings::pubkey),
      optional_field("options", &Settings::options),
      defaulted_field("targets", &Settings::targets),
  };
};

namespace {

// Holds the record on success and the reason on failure, so one equality check covers both: a
// record where a reason was expected is a mismatch of alternatives, not an error in the
// comparison.
template <class T>
using Expect = std::variant<T, std::string>;

// One row of a suite. The name becomes part of the GoogleTest name, so it must be unique within
// its suite and use only letters, digits and underscores.
template <class T>
struct RecordCase {
  const char* name;
  std::string json;
  Expect<T> expected;
};

// GoogleTest finds this by argument-dependent look-up when it prints a parameter; without it a
// failing case would be shown as raw bytes instead of its name and JSON.
template <class T>
void PrintTo(const RecordCase<T>& c, std::ostream* os) {
  *os << c.name << ": " << c.json;
}

// Reads in two steps, so a syntax error ends the case before any record rule applies. The "not
// JSON: " prefix keeps such a failure from matching a reason expected of the record reader. Faults
// from read_as have no position, since a Value no longer knows where its parts stood in the text.
template <class T>
Expect<T> from_value(const std::string& json) {
  auto value = parse_value(json);
  if (!value) return "not JSON: " + value.error().message();
  auto record = read_as<T>(*value);
  if (!record) return record.error();
  return *record;
}

// Reads in one step, so syntax errors and record faults arrive through the same error, and
// whichever comes first in the text is the one reported. The message already includes the
// position.
template <class T>
Expect<T> from_text(const std::string& json) {
  auto record = parse_as<T>(json);
  if (!record) return record.error().message();
  return *record;
}

// Turns either alternative into readable text for a failure message: the reason as it is, the
// record as JSON. The assertion macros evaluate it only when the comparison fails.
template <class T>
std::string show(const Expect<T>& e) {
  return std::holds_alternative<std::string>(e) ? std::get<std::string>(e) : write_as(std::get<T>(e));
}

// A variable template, so each suite can pass the generator for its own record type, such as
// case_name<Sample>.
template <class T>
auto case_name = [](const testing::TestParamInfo<RecordCase<T>>& info) { return std::string(info.param.name); };

// ---- Value reading of a record with every presence ----

class SampleByValue : public testing::TestWithParam<RecordCase<Sample>> {};

// The complete reason is compared, not a part of it, so any change to the wording in the shared
// reason functions shows up here.
TEST_P(SampleByValue, ReadsOrGivesTheReason) {
  const auto& c = GetParam();
  const Expect<Sample> got = from_value<Sample>(c.json);
  EXPECT_EQ(got, c.expected) << show(got);
}

// Only the required fields are given; size, enabled and shade come from the member defaults, which
// is what a read that falls back to defaults must produce.
const Sample minimal{.name = "n", .count = 1};
// Each value differs from Sample's default, so a field that was skipped cannot pass unnoticed. The
// object case, the array case and the writing test all share this record.
const Sample all_given{.name = "n", .count = -4, .size = 9, .enabled = false, .shade = Shade::light};

// In {"name":"a","count":1,"name":"b"} the reader gets a single name holding "b", so it sees no
// duplicate. enabled and is-enabled remain two members that lead to the same field index, and the
// second finds it already seen. Members come in byte order, so {"shade":3,"name":5,"count":1.5}
// fails at count, not at shade. Missing fields are looked for after the members have been read,
// which is why {"count":"1"} reports the bad count rather than the absent name.
INSTANTIATE_TEST_SUITE_P(
    Rules, SampleByValue,
    testing::Values(
        RecordCase<Sample>{"required_only_takes_defaults", R"({"name":"n","count":1})", minimal},
        RecordCase<Sample>{"every_field", R"({"name":"n","count":-4,"size":9,"enabled":false,"shade":"light"})",
                           all_given},
        RecordCase<Sample>{"optional_null_is_none", R"({"name":"n","count":1,"size":null})", minimal},
        RecordCase<Sample>{"defaulted_flag_null_is_rejected", R"({"name":"n","count":1,"enabled":null})",
                           "invalid type: null, expected a boolean"},
        RecordCase<Sample>{"alias_fills_the_field", R"({"name":"n","count":1,"is-enabled":false})",
                           Sample{.name = "n", .count = 1, .enabled = false}},
        RecordCase<Sample>{"key_and_alias_are_a_duplicate", R"({"enabled":true,"name":"n","count":1,"is-enabled":false})",
                           "duplicate field `enabled`"},
        RecordCase<Sample>{"repeated_key_keeps_the_last_value", R"({"name":"a","count":1,"name":"b"})",
                           Sample{.name = "b", .count = 1}},
        RecordCase<Sample>{"unknown_keys_of_any_value_are_skipped",
                           R"({"extra":{"deep":[1,{"x":null}]},"name":"n","zzz":-1.5,"count":1,"Name":7})", minimal},
        RecordCase<Sample>{"key_in_other_case_is_unknown", R"({"Name":"n","count":1})", "missing field `name`"},
        RecordCase<Sample>{"first_missing_required_field", R"({})", "missing field `name`"},
        RecordCase<Sample>{"faulty_value_before_missing_field", R"({"count":"1"})",
                           R"(invalid type: string "1", expected i32)"},
        RecordCase<Sample>{"first_faulty_value_in_byte_order", R"({"shade":3,"name":5,"count":1.5})",
                           "invalid type: floating point `1.5`, expected i32"},
        RecordCase<Sample>{"null_record", "null", "invalid type: null, expected struct Sample"},
        RecordCase<Sample>{"text_record", R"("n")", R"(invalid type: string "n", expected struct Sample)"},
        RecordCase<Sample>{"number_record", "1", "invalid type: integer `1`, expected struct Sample"},
        RecordCase<Sample>{"array_of_required_fields_is_short", R"(["n",1])",
                           "invalid length 2, expected struct Sample with 5 elements"},
        RecordCase<Sample>{"array_with_optional_position", R"(["n",1,null])", minimal},
        RecordCase<Sample>{"array_full", R"(["n",-4,9,false,"light"])", all_given},
        RecordCase<Sample>{"array_too_long", R"(["n",1,null,true,"dim",0])",
                           "invalid length 6, expected fewer elements in array"},
        RecordCase<Sample>{"array_fault_before_length", R"(["n","1",null,true,"dim",0])",
                           R"(invalid type: string "1", expected i32)"},
        RecordCase<Sample>{"empty_array", "[]", "invalid length 0, expected struct Sample with 5 elements"}),
    case_name<Sample>);

// ---- Text reading of the same record ----

class SampleByText : public testing::TestWithParam<RecordCase<Sample>> {};

// The position is part of the expected string, so these cases also pin down where the reader stood
// when it gave up.
TEST_P(SampleByText, ReadsOrGivesTheReasonWithItsPosition) {
  const auto& c = GetParam();
  const Expect<Sample> got = from_text<Sample>(c.json);
  EXPECT_EQ(got, c.expected) << show(got);
}

// Columns count from 1 and mark where the fault was noticed. In {"name":"a","count":1,"name":"b"}
// the second key fills columns 23 to 28, and the duplicate is reported at its closing quote,
// before the value is read. A null still marks its field as seen, hence the size case. Skipped
// values need not fit the record but must be valid JSON and UTF-8. An extra array element sits at
// column 24 and gives "trailing characters", where the value path reports a length of 6.
INSTANTIATE_TEST_SUITE_P(
    Rules, SampleByText,
    testing::Values(
        RecordCase<Sample>{"required_only", R"({"name":"n","count":1})", minimal},
        RecordCase<Sample>{"line_breaks_after_value", "{\"name\":\"n\",\"count\":1}\n\r\n", minimal},
        RecordCase<Sample>{"second_value", R"({"name":"n","count":1} {})", "trailing characters at line 1 column 24"},
        RecordCase<Sample>{"empty_text", "", "EOF while parsing a value at line 1 column 0"},
        RecordCase<Sample>{"repeated_key", R"({"name":"a","count":1,"name":"b"})",
                           "duplicate field `name` at line 1 column 28"},
        RecordCase<Sample>{"repeated_optional_key_after_null", R"({"size":null,"name":"n","count":1,"size":2})",
                           "duplicate field `size` at line 1 column 40"},
        RecordCase<Sample>{"faulty_value_in_text_order", R"({"shade":3,"name":5})",
                           "invalid type: integer `3`, expected string or map at line 1 column 10"},
        RecordCase<Sample>{"skipped_value_must_be_json", R"({"extra":[1,},"name":"n","count":1})",
                           "expected value at line 1 column 13"},
        RecordCase<Sample>{"skipped_value_nests_freely",
                           "{\"extra\":" + std::string(500, '[') + std::string(500, ']') + ",\"name\":\"n\",\"count\":1}",
                           minimal},
        RecordCase<Sample>{"escaped_key_matches", R"({"n\u0061me":"n","count":1})", minimal},
        RecordCase<Sample>{"missing_field_at_closing_brace", "{\n\"name\":\"n\"\n}",
                           "missing field `count` at line 3 column 1"},
        RecordCase<Sample>{"array_too_long", R"(["n",1,null,true,"dim",0])", "trailing characters at line 1 column 24"},
        RecordCase<Sample>{"array_trailing_comma", R"(["n",1,null,true,"dim",])", "trailing comma at line 1 column 24"},
        RecordCase<Sample>{"array_short", R"(["n",1])", "invalid length 2, expected struct Sample with 5 elements at line 1 column 7"},
        RecordCase<Sample>{"syntax_inside_field", R"({"name":"n","count":01})", "invalid number at line 1 column 22"},
        RecordCase<Sample>{"not_a_value", "{\"name\":nope}", "expected ident at line 1 column 10"},
        RecordCase<Sample>{"null_record", " null", "invalid type: null, expected struct Sample at line 1 column 5"},
        RecordCase<Sample>{"invalid_utf8_in_skipped_text", "{\"x\":\"\xC3\",\"name\":\"n\",\"count\":1}",
                           "invalid unicode code point at line 1 column 7"}),
    case_name<Sample>);

// ---- Value reading of every kind ----

class EveryKind : public testing::TestWithParam<RecordCase<Kinds>> {};

// An enumeration is read from its name or from an object with a single member whose value is null.
// The name is looked up before the member's value is read, so {"gray":1} reports the unknown
// variant while {"dim":1} reports the integer.
TEST_P(EveryKind, AcceptsItsValuesOnly) {
  const auto& c = GetParam();
  const Expect<Kinds> got = from_value<Kinds>(c.json);
  EXPECT_EQ(got, c.expected) << show(got);
}

// Spelling decides what an integer is: 5.0 and 5e0 are floating and give "invalid type", while
// 70000 for u16 is an integer out of range and gives "invalid value". 18446744073709551616, one
// above the largest u64, becomes floating, as does -0. For f32, 16777217 lies halfway between the
// floats 16777216 and 16777218 and goes to the even one. 3.4028235e38 is slightly above the
// largest float but less than half a step away, so it rounds down to it, whereas -1e39 becomes
// negative infinity.
INSTANTIATE_TEST_SUITE_P(
    Kinds, EveryKind,
    testing::Values(
        RecordCase<Kinds>{"integer_takes_integer", R"({"i32":5})", Kinds{.i32 = 5}},
        RecordCase<Kinds>{"integer_rejects_fraction", R"({"i32":5.0})",
                          "invalid type: floating point `5.0`, expected i32"},
        RecordCase<Kinds>{"integer_rejects_exponent", R"({"i32":5e0})",
                          "invalid type: floating point `5.0`, expected i32"},
        RecordCase<Kinds>{"integer_rejects_digits_text", R"({"i32":"5"})", R"(invalid type: string "5", expected i32)"},
        RecordCase<Kinds>{"i32_range", R"({"i32":-2147483648})", Kinds{.i32 = std::numeric_limits<std::int32_t>::min()}},
        RecordCase<Kinds>{"i32_above_range", R"({"i32":2147483648})", "invalid value: integer `2147483648`, expected i32"},
        RecordCase<Kinds>{"u64_negative", R"({"u64":-1})", "invalid value: integer `-1`, expected u64"},
        RecordCase<Kinds>{"u64_largest", R"({"u64":18446744073709551615})",
                          Kinds{.u64 = std::numeric_limits<std::uint64_t>::max()}},
        RecordCase<Kinds>{"u64_beyond_is_floating", R"({"u64":18446744073709551616})",
                          "invalid type: floating point `1.8446744073709552e19`, expected u64"},
        RecordCase<Kinds>{"u64_minus_zero_is_floating", R"({"u64":-0})", "invalid type: floating point `-0.0`, expected u64"},
        RecordCase<Kinds>{"u16_above_range", R"({"u16":70000})", "invalid value: integer `70000`, expected u16"},
        RecordCase<Kinds>{"u32_above_range", R"({"u32":4294967296})", "invalid value: integer `4294967296`, expected u32"},
        RecordCase<Kinds>{"i64_smallest", R"({"i64":-9223372036854775808})",
                          Kinds{.i64 = std::numeric_limits<std::int64_t>::min()}},
        RecordCase<Kinds>{"i64_above_range", R"({"i64":9223372036854775808})",
                          "invalid value: integer `9223372036854775808`, expected i64"},
        RecordCase<Kinds>{"f64_takes_integer", R"({"f64":3})", Kinds{.f64 = 3.0}},
        RecordCase<Kinds>{"f64_takes_negative_integer", R"({"f64":-3})", Kinds{.f64 = -3.0}},
        RecordCase<Kinds>{"f64_rejects_text", R"({"f64":"3"})", R"(invalid type: string "3", expected f64)"},
        RecordCase<Kinds>{"f32_rounds_to_nearest", R"({"f32":0.1})", Kinds{.f32 = 0.1f}},
        RecordCase<Kinds>{"f32_integer_rounds_once", R"({"f32":16777217})", Kinds{.f32 = 16777216.0f}},
        RecordCase<Kinds>{"f32_overflow_is_infinite", R"({"f32":-1e39})",
                          Kinds{.f32 = -std::numeric_limits<float>::infinity()}},
        RecordCase<Kinds>{"f32_just_above_largest_rounds_down", R"({"f32":3.4028235e38})",
                          Kinds{.f32 = std::numeric_limits<float>::max()}},
        RecordCase<Kinds>{"flag_rejects_number", R"({"flag":1})", "invalid type: integer `1`, expected a boolean"},
        RecordCase<Kinds>{"flag_rejects_text", R"({"flag":"true"})", R"(invalid type: string "true", expected a boolean)"},
        RecordCase<Kinds>{"text_keeps_content", R"({"text":" A\u0000 "})", Kinds{.text = std::string(" A\0 ", 4)}},
        RecordCase<Kinds>{"text_rejects_number", R"({"text":1.5})", "invalid type: floating point `1.5`, expected a string"},
        RecordCase<Kinds>{"text_shows_escaped_string", R"({"i32":"a\"\\\n\u0001\u007f"})",
                          R"(invalid type: string "a\"\\\n\u{1}\u{7f}", expected i32)"},
        RecordCase<Kinds>{"list_in_order", R"({"list":["b","a","b"]})", Kinds{.list = std::vector<std::string>{"b", "a", "b"}}},
        RecordCase<Kinds>{"list_empty", R"({"list":[]})", Kinds{.list = std::vector<std::string>{}}},
        RecordCase<Kinds>{"list_faulty_element", R"({"list":["a",1]})", "invalid type: integer `1`, expected a string"},
        RecordCase<Kinds>{"list_rejects_object", R"({"list":{"0":"a"}})", "invalid type: map, expected a sequence"},
        RecordCase<Kinds>{"map_of_texts", R"({"map":{"B":"1","a":""}})",
                          Kinds{.map = std::map<std::string, std::string>{{"B", "1"}, {"a", ""}}}},
        RecordCase<Kinds>{"map_rejects_array", R"({"map":[]})", "invalid type: sequence, expected a map"},
        RecordCase<Kinds>{"map_faulty_value", R"({"map":{"a":2}})", "invalid type: integer `2`, expected a string"},
        RecordCase<Kinds>{"nested_object", R"({"probe":{"host":"h","port":443}})", Kinds{.probe = Probe{"h", 443}}},
        RecordCase<Kinds>{"nested_array", R"({"probe":["h",443]})", Kinds{.probe = Probe{"h", 443}}},
        RecordCase<Kinds>{"nested_rejects_text", R"({"probe":"h"})",
                          R"(invalid type: string "h", expected struct Probe)"},
        RecordCase<Kinds>{"nested_reason_is_its_own", R"({"probe":["h"]})",
                          "invalid length 1, expected struct Probe with 2 elements"},
        RecordCase<Kinds>{"enum_by_name", R"({"shade":"dark"})", Kinds{.shade = Shade::dark}},
        RecordCase<Kinds>{"enum_other_case", R"({"shade":"Dark"})",
                          "unknown variant `Dark`, expected one of `light`, `dark`, `dim`"},
        RecordCase<Kinds>{"enum_single_member_object", R"({"shade":{"dim":null}})", Kinds{.shade = Shade::dim}},
        RecordCase<Kinds>{"enum_member_value_not_null", R"({"shade":{"dim":1}})",
                          "invalid type: integer `1`, expected unit"},
        RecordCase<Kinds>{"enum_member_unknown_name", R"({"shade":{"gray":1}})",
                          "unknown variant `gray`, expected one of `light`, `dark`, `dim`"},
        RecordCase<Kinds>{"enum_empty_object", R"({"shade":{}})", "invalid value: map, expected map with a single key"},
        RecordCase<Kinds>{"enum_two_members", R"({"shade":{"dim":null,"dark":null}})",
                          "invalid value: map, expected map with a single key"},
        RecordCase<Kinds>{"enum_number", R"({"shade":2})", "invalid type: integer `2`, expected string or map"},
        RecordCase<Kinds>{"enum_flag", R"({"shade":true})", "invalid type: boolean `true`, expected string or map"},
        RecordCase<Kinds>{"any_value_whole", R"({"any":[1,{"b":"c"}]})",
                          Kinds{.any = Value(Array{Value(1), Value(Object::from_members({{"b", Value("c")}}))})}},
        RecordCase<Kinds>{"every_optional_null", R"({"f32":null,"probe":null,"shade":null,"list":null,"any":null})",
                          Kinds{}}),
    case_name<Kinds>);

// ---- Aliases and defaulted fields before and after a required one ----

class SettingsByValue : public testing::TestWithParam<RecordCase<Settings>> {};

// Uses the value path, so the expected reasons for nested records and map entries are those of the
// inner fault alone, with neither a position nor the outer key.
TEST_P(SettingsByValue, ReadsOrGivesTheReason) {
  const auto& c = GetParam();
  const Expect<Settings> got = from_value<Settings>(c.json);
  EXPECT_EQ(got, c.expected) << show(got);
}

const Settings only_key{.pubkey = "k"};
// Shared tail of the unknown-variant reason; its names must follow the order in EnumNames<Mode>.
const std::string modes = "expected one of `basicUi`, `quiet`, `passive`";

// The length in a short-array reason is the index of the first field that may not be left out, not
// the number of elements given. For [true], insecure is read, the end is met at position 1,
// positions 1 and 2 keep their defaults, and pubkey at 3 stops the read with "invalid length 3".
// Null does not count as absence for a defaulted field: it goes to the field's own kind, which
// rejects it for targets and mode. Only the optional field accepts it.
INSTANTIATE_TEST_SUITE_P(
    Rules, SettingsByValue,
    testing::Values(
        RecordCase<Settings>{"only_required_key", R"({"pubkey":"k"})", only_key},
        RecordCase<Settings>{"required_key_missing", R"({"insecure":true})", "missing field `pubkey`"},
        RecordCase<Settings>{"alias_sets_the_flag", R"({"pubkey":"k","allow-insecure":true})",
                             Settings{.insecure = true, .pubkey = "k"}},
        RecordCase<Settings>{"key_and_alias_name_the_main_key", R"({"pubkey":"k","allow-insecure":true,"insecure":true})",
                             "duplicate field `insecure`"},
        RecordCase<Settings>{"defaulted_list_rejects_text", R"({"pubkey":"k","endpoints":"https://a"})",
                             R"(invalid type: string "https://a", expected a sequence)"},
        RecordCase<Settings>{"array_ending_before_required", R"([true,false,["e"]])",
                             "invalid length 3, expected struct Settings with 6 elements"},
        RecordCase<Settings>{"array_ending_early_takes_defaults_then_stops_at_required", R"([true])",
                             "invalid length 3, expected struct Settings with 6 elements"},
        RecordCase<Settings>{"array_ending_at_optional", R"([true,false,[],"k"])",
                             "invalid length 4, expected struct Settings with 6 elements"},
        RecordCase<Settings>{"array_with_optional_null", R"([true,false,[],"k",null])",
                             Settings{.insecure = true, .pubkey = "k"}},
        RecordCase<Settings>{"array_too_long", R"([true,false,[],"k",null,{},0])",
                             "invalid length 7, expected fewer elements in array"},
        RecordCase<Settings>{"nested_defaults", R"({"pubkey":"k","options":{}})",
                             Settings{.pubkey = "k", .options = Options{}}},
        RecordCase<Settings>{"nested_alias_and_enum", R"({"pubkey":"k","options":{"install-mode":"quiet","extra-args":["/S"]}})",
                             Settings{.pubkey = "k", .options = Options{{"/S"}, Mode::quiet}}},
        RecordCase<Settings>{"nested_enum_in_other_case", R"({"pubkey":"k","options":{"mode":"Quiet"}})",
                             "unknown variant `Quiet`, " + modes},
        RecordCase<Settings>{"nested_enum_as_object", R"({"pubkey":"k","options":{"mode":{"basicUi":null}}})",
                             Settings{.pubkey = "k", .options = Options{{}, Mode::basic_ui}}},
        RecordCase<Settings>{"nested_defaulted_enum_null", R"({"pubkey":"k","options":{"mode":null}})",
                             "invalid type: null, expected string or map"},
        RecordCase<Settings>{"nested_empty_array_takes_defaults", R"({"pubkey":"k","options":[]})",
                             Settings{.pubkey = "k", .options = Options{}}},
        RecordCase<Settings>{"nested_array_too_long", R"({"pubkey":"k","options":[[],"quiet",1]})",
                             "invalid length 3, expected fewer elements in array"},
        RecordCase<Settings>{"map_of_records", R"({"pubkey":"k","targets":{"linux":{"host":"h","port":1},"any":["a",2]}})",
                             Settings{.pubkey = "k", .targets = {{"linux", Probe{"h", 1}}, {"any", Probe{"a", 2}}}}},
        RecordCase<Settings>{"map_member_fault", R"({"pubkey":"k","targets":{"linux":{"port":1}}})",
                             "missing field `host`"},
        RecordCase<Settings>{"map_null_for_defaulted_map", R"({"pubkey":"k","targets":null})",
                             "invalid type: null, expected a map"}),
    case_name<Settings>);

// The record's own object uses one level, so 127 nested arrays make 128 levels and fit, while 128
// arrays make 129. The text before the first bracket is 7 characters long, which puts the 128th
// opening bracket, where reading stops, at column 7 + 128 = 135. The limit applies here because
// the field keeps its value; the 500 levels of a skipped value passed above.
TEST(RecordTextReading, NestingLimitCountsTheRecordAsTheFirstLevel) {
  const std::string fits = "{\"any\":" + std::string(127, '[') + std::string(127, ']') + "}";
  EXPECT_TRUE(parse_as<Kinds>(fits));
  const std::string deeper = "{\"any\":" + std::string(128, '[') + std::string(128, ']') + "}";
  auto record = parse_as<Kinds>(deeper);
  ASSERT_FALSE(record);
  EXPECT_EQ(record.error().message(), "recursion limit exceeded at line 1 column 135");
}

// Each wrong member count is reported as soon as it is known: at column 11 for the closing brace
// of the empty object, and at column 27, the end of the second key, when there are two. A null for
// the field itself never reaches the enumeration, because the optional takes it as none.
TEST(RecordTextReading, EnumerationObjectsInText) {
  EXPECT_EQ(from_text<Kinds>(R"({"shade":{"dark":null}})"), Expect<Kinds>(Kinds{.shade = Shade::dark}));
  EXPECT_EQ(from_text<Kinds>(R"({"shade":{}})"),
            Expect<Kinds>("invalid value: map, expected map with a single key at line 1 column 11"));
  EXPECT_EQ(from_text<Kinds>(R"({"shade":{"dark":null,"dim":null}})"),
            Expect<Kinds>("invalid value: map, expected map with a single key at line 1 column 27"));
  EXPECT_EQ(from_text<Kinds>(R"({"shade":null})"), Expect<Kinds>(Kinds{}));
}

// An empty optional is written as null instead of being dropped, and reading null gives none
// again, so the output reads back to an equal record. Fields left at their defaults are written as
// well, as the Sample{} case shows.
TEST(RecordWriting, WritesEveryFieldInDeclarationOrder) {
  EXPECT_EQ(write_as(all_given), R"({"name":"n","count":-4,"size":9,"enabled":false,"shade":"light"})");
  EXPECT_EQ(write_as(Sample{}), R"({"name":"","count":0,"size":null,"enabled":true,"shade":"dim"})");
  const Kinds kinds{.f64 = 12.5, .list = std::vector<std::string>{"a"}, .probe = Probe{"h", 1}};
  EXPECT_EQ(write_as(kinds),
            R"({"f32":null,"f64":12.5,"u16":null,"u32":null,"u64":null,"i32":null,"i64":null,"flag":null,)"
            R"("text":null,"list":["a"],"map":null,"probe":{"host":"h","port":1},"shade":null,"any":null})");
}

// Look-up by name can fail, so its result holds either the enumerator or a finished reason;
// error() may be called only when the name is not in the table, as with "x".
TEST(Enumerations, NamesAndLookUp) {
  EXPECT_EQ(enum_name(Shade::dark), "dark");
  EXPECT_EQ(enum_from_name<Shade>("dim"), Shade::dim);
  EXPECT_EQ(enum_from_name<Shade>("x").error(), "unknown variant `x`, expected one of `light`, `dark`, `dim`");
}

// The wording depends on how many names there are: one is given alone, two are joined by "or", and
// three, as for Shade, are introduced by "one of". The element count likewise chooses between
// singular and plural.
TEST(Reasons, VariantListsByCount) {
  constexpr std::array<std::string_view, 1> one{"wav"};
  constexpr std::array<std::string_view, 2> two{"wav", "mp3"};
  EXPECT_EQ(unknown_variant("ogg", one), "unknown variant `ogg`, expected `wav`");
  EXPECT_EQ(unknown_variant("ogg", two), "unknown variant `ogg`, expected `wav` or `mp3`");
  EXPECT_EQ(struct_length_text("X", 1), "struct X with 1 element");
  EXPECT_EQ(struct_length_text("X", 20), "struct X with 20 elements");
}

// A page's text in a reason stays one short line.
TEST(Reasons, AVariantTextIsShownEscapedAndCutShort) {
  constexpr std::array<std::string_view, 1> one{"wav"};
  // The line break comes out as a backslash and the letter n, so the reason stays on one line.
  EXPECT_EQ(unknown_variant("og\ng", one), "unknown variant `og\\ng`, expected `wav`");
  // 1u << 20 is 1048576 characters, the byte count that the shortened reason must state.
  const std::string huge(1u << 20, 'o');
  const std::string reason = unknown_variant(huge, one);
  EXPECT_LT(reason.size(), 400u);
  // The three escaped bytes are the UTF-8 form of the ellipsis character. It marks the cut, and
  // the full size and the list of accepted names still follow it.
  EXPECT_TRUE(reason.ends_with("o\xE2\x80\xA6 (1048576 bytes)`, expected `wav`")) << reason.substr(reason.size() - 50);
}

}  // namespace
}  // namespace tavro::json
