/*
 * Checks the updater's readers against tables of JSON texts, each paired with the exact record or
 * the exact reason it must give. Each table's test hands a reader and the text to read_member and
 * compares the result with the case, so both acceptance and wording are fixed here. Small builders
 * make the expected records with just the required member filled; a case then sets what its JSON
 * adds. Separate tests at the end of the later sections call the install mode, platform and
 * version readers directly. A change to a schema's keys, defaults or field order shows up in these
 * tables.
 */
#include "records/updater_records.h"

#include <gtest/gtest.h>

#include "records/record_case.h"

namespace tavro::records {
namespace {

using namespace testing_support;
using Mode = WindowsUpdateInstallMode;

// Parses the text with the same parser the records use, so expected URLs compare in normalised
// form. A text that does not parse is recorded as a test failure naming it, and a stand-by URL is
// returned because the function must still give back a value; ASSERT_TRUE would not compile in a
// function that returns one.
url::Url url_of(const char* text) {
  auto parsed = url::Url::parse(text);
  EXPECT_TRUE(parsed) << text;
  return parsed ? *parsed : url::Url::parse("https://invalid.example/").value();
}

// Calls semver::parse directly and not parse_version_text, so no leading "v" is dropped from the
// argument: write "1.2.3", not "v1.2.3". A text that is not a version makes value() throw.
semver::Version version_of(const char* text) { return semver::parse(text).value(); }

// Fills only the required member. The flags stay false, endpoints empty and windows absent, which
// is exactly what a JSON object with just a pubkey must give, so cases can add their own
// differences to it.
Config config(std::string pubkey) {
  Config c;
  c.pubkey = std::move(pubkey);
  return c;
}

// ---- Config ----

using ConfigCase = RecordCase<Config>;

class UpdaterConfigReading : public testing::TestWithParam<ConfigCase> {};

// One body serves accepted and rejected texts, since the expected side holds either a whole Config
// or a reason. Config's defaulted equality compares all members, so a case also proves that the
// members it does not mention kept their defaults.
TEST_P(UpdaterConfigReading, ReadsOrRejects) {
  const ConfigCase& c = GetParam();
  EXPECT_EQ((read_member<Config>(read_updater_config, c.json)), c.expected);
}

// The tail of the reason for an unknown mode name. It lists the names in the order of the
// EnumNames array, so adding, renaming or reordering a mode there means changing this text as
// well.
const std::string install_modes = "expected one of `basicUi`, `quiet`, `passive`";

// A default replaces a missing key, not a null: endpoints_null fails, while windows, being
// optional, takes null as absent. The array form is less obvious. Its first four fields have
// defaults, so `[]` and `[false,false,false]` are both filled up to index 4, where pubkey has
// none, and both report length 4. With five elements pubkey is present, but windows at index 5 is
// optional and not defaulted, so its element must be there and the reason says length 5. A seventh
// element is refused with a different wording.
INSTANTIATE_TEST_SUITE_P(
    UpdaterConfig, UpdaterConfigReading,
    testing::Values(
        ConfigCase{"empty_key_text", R"({"pubkey":""})", config("")},
        ConfigCase{"pubkey_missing", "{}", std::string("missing field `pubkey`")},
        ConfigCase{"capitalised_pubkey_is_another_key", R"({"Pubkey":"K"})", std::string("missing field `pubkey`")},
        ConfigCase{"hyphenated_pubkey_is_another_key", R"({"pub-key":"K"})", std::string("missing field `pubkey`")},
        ConfigCase{"unknown_keys_change_nothing", R"({"pubkey":"K","x":{"y":[1,null]},"Endpoints":5,"end-points":[]})",
                   config("K")},
        ConfigCase{"pubkey_null", R"({"pubkey":null})", std::string("invalid type: null, expected a string")},
        ConfigCase{"pubkey_number", R"({"pubkey":1})", std::string("invalid type: integer `1`, expected a string")},
        ConfigCase{"endpoints_in_order_normalised",
                   R"({"pubkey":"K","endpoints":["HTTPS://A.Example:443/x/{{target}}","https://b.example"]})",
                   [] {
                     Config c = config("K");
                     // The expected texts are already normalised: scheme and host in lower case,
                     // port 443 dropped as the https default, each `{` as %7B and each `}` as %7D
                     // in the path, and "/" added where the path was empty. The vector comparison
                     // also fixes the order of the endpoints.
                     c.endpoints = {url_of("https://a.example/x/%7B%7Btarget%7D%7D"), url_of("https://b.example/")};
                     return c;
                   }()},
        ConfigCase{"endpoints_null", R"({"pubkey":"K","endpoints":null})",
                   std::string("invalid type: null, expected a sequence")},
        ConfigCase{"endpoints_one_text", R"({"pubkey":"K","endpoints":"https://a"})",
                   std::string("invalid type: string \"https://a\", expected a sequence")},
        ConfigCase{"endpoint_number", R"({"pubkey":"K","endpoints":[1]})",
                   std::string("invalid type: integer `1`, expected a string representing an URL")},
        ConfigCase{"endpoint_relative", R"({"pubkey":"K","endpoints":["update/latest.json"]})",
                   std::string("relative URL without a base: \"update/latest.json\"")},
        ConfigCase{"endpoint_text_escaped_in_reason", R"({"pubkey":"K","endpoints":["a\"b\\c\n"]})",
                   std::string("relative URL without a base: \"a\\\"b\\\\c\\n\"")},
        ConfigCase{"endpoint_bad_port", R"({"pubkey":"K","endpoints":["https://h:99999/"]})",
                   std::string("invalid port number: \"https://h:99999/\"")},
        ConfigCase{"flag_alias", R"({"pubkey":"K","dangerous-insecure-transport-protocol":true})",
                   [] {
                     Config c = config("K");
                     // The hyphenated key fills the same member as the main key; the other two
                     // flags must stay false.
                     c.dangerous_insecure_transport_protocol = true;
                     return c;
                   }()},
        ConfigCase{"every_flag_by_its_main_key",
                   R"({"pubkey":"K","dangerousInsecureTransportProtocol":true,"dangerousAcceptInvalidCerts":true,)"
                   R"("dangerousAcceptInvalidHostnames":true})",
                   [] {
                     Config c = config("K");
                     // With all three set, two schema entries bound to the same member would leave
                     // another one false and fail the case.
                     c.dangerous_insecure_transport_protocol = true;
                     c.dangerous_accept_invalid_certs = true;
                     c.dangerous_accept_invalid_hostnames = true;
                     return c;
                   }()},
        ConfigCase{"flag_and_alias_together",
                   R"({"pubkey":"K","dangerousAcceptInvalidCerts":true,"dangerous-accept-invalid-certs":false})",
                   std::string("duplicate field `dangerousAcceptInvalidCerts`")},
        ConfigCase{"insecure_flag_and_alias_together",
                   R"({"pubkey":"K","dangerousInsecureTransportProtocol":true,"dangerous-insecure-transport-protocol":true})",
                   std::string("duplicate field `dangerousInsecureTransportProtocol`")},
        ConfigCase{"hostnames_flag_and_alias_together",
                   R"({"pubkey":"K","dangerousAcceptInvalidHostnames":true,"dangerous-accept-invalid-hostnames":true})",
                   std::string("duplicate field `dangerousAcceptInvalidHostnames`")},
        ConfigCase{"flag_null", R"({"pubkey":"K","dangerousAcceptInvalidCerts":null})",
                   std::string("invalid type: null, expected a boolean")},
        ConfigCase{"flag_text", R"({"pubkey":"K","dangerousAcceptInvalidHostnames":"true"})",
                   std::string("invalid type: string \"true\", expected a boolean")},
        ConfigCase{"windows_null_is_none", R"({"pubkey":"K","windows":null})", config("K")},
        ConfigCase{"windows_empty_is_present", R"({"pubkey":"K","windows":{}})",
                   [] {
                     Config c = config("K");
                     // An empty object gives a present WindowsConfig holding its defaults, no
                     // arguments and passive mode. That is not equal to the absent value null
                     // gives in the case above, because an optional with a value differs from an
                     // empty one.
                     c.windows = WindowsConfig{};
                     return c;
                   }()},
        ConfigCase{"windows_text", R"({"pubkey":"K","windows":"passive"})",
                   std::string("invalid type: string \"passive\", expected struct WindowsConfig")},
        ConfigCase{"array_form", R"([false,false,false,[],"K",null])", config("K")},
        ConfigCase{"array_form_every_field", R"([true,true,false,["https://h/u"],"K",[["/S"],"quiet"]])",
                   [] {
                     Config c = config("K");
                     c.dangerous_insecure_transport_protocol = true;
                     // The third flag is left false on purpose: the elements `true,true,false`
                     // would then land differently if the third entry of the schema changed places
                     // with one of the first two.
                     c.dangerous_accept_invalid_certs = true;
                     c.endpoints = {url_of("https://h/u")};
                     // The inner array `[["/S"],"quiet"]` is WindowsConfig in its own array form,
                     // arguments first and mode second, so the array form works at both levels.
                     c.windows = WindowsConfig{{"/S"}, Mode::quiet};
                     return c;
                   }()},
        ConfigCase{"array_of_four", "[false,false,false,[]]",
                   std::string("invalid length 4, expected struct Config with 6 elements")},
        ConfigCase{"array_of_three", "[false,false,false]",
                   std::string("invalid length 4, expected struct Config with 6 elements")},
        ConfigCase{"empty_array", "[]", std::string("invalid length 4, expected struct Config with 6 elements")},
        ConfigCase{"array_of_five", R"([false,false,false,[],"K"])",
                   std::string("invalid length 5, expected struct Config with 6 elements")},
        ConfigCase{"array_of_seven", R"([false,false,false,[],"K",null,1])",
                   std::string("invalid length 7, expected fewer elements in array")},
        ConfigCase{"array_element_checked", R"([false,false,false,[],1,null])",
                   std::string("invalid type: integer `1`, expected a string")},
        ConfigCase{"number", "7", std::string("invalid type: integer `7`, expected struct Config")},
        ConfigCase{"null", "null", std::string("invalid type: null, expected struct Config")}),
    case_name<Config>);

// ---- WindowsConfig and WindowsUpdateInstallMode ----

using WindowsCase = RecordCase<WindowsConfig>;

class WindowsConfigReading : public testing::TestWithParam<WindowsCase> {};

// Reads the Windows settings on their own, so a reason here comes from this record's schema with
// no surrounding Config or required pubkey involved.
TEST_P(WindowsConfigReading, ReadsOrRejects) {
  const WindowsCase& c = GetParam();
  EXPECT_EQ((read_member<WindowsConfig>(read_updater_windows_config, c.json)), c.expected);
}

// Both fields have defaults, so arrays of none, one or two elements are accepted and a third is
// refused. A mode may be a plain name or a map whose single key is the name and whose value is
// null; `{"quiet":1}` names a mode but fails on its value, and a map with no key or two keys fails
// on its shape. In installer_args_in_order the JSON sits in a raw string, so its `\\` is a JSON
// escape for one backslash; the expected `\\` is a C++ escape for the same single character.
INSTANTIATE_TEST_SUITE_P(
    UpdaterWindowsConfig, WindowsConfigReading,
    testing::Values(
        WindowsCase{"empty_object_defaults", "{}", WindowsConfig{}},
        WindowsCase{"built_in_form", R"({"installMode":"passive"})", WindowsConfig{{}, Mode::passive}},
        WindowsCase{"basic_ui", R"({"installMode":"basicUi"})", WindowsConfig{{}, Mode::basic_ui}},
        WindowsCase{"quiet_through_alias", R"({"install-mode":"quiet"})", WindowsConfig{{}, Mode::quiet}},
        WindowsCase{"mode_as_single_key_map", R"({"installMode":{"basicUi":null}})", WindowsConfig{{}, Mode::basic_ui}},
        WindowsCase{"mode_map_with_value", R"({"installMode":{"quiet":1}})",
                    std::string("invalid type: integer `1`, expected unit")},
        WindowsCase{"mode_empty_map", R"({"installMode":{}})",
                    std::string("invalid value: map, expected map with a single key")},
        WindowsCase{"mode_map_of_two", R"({"installMode":{"quiet":null,"passive":null}})",
                    std::string("invalid value: map, expected map with a single key")},
        WindowsCase{"mode_other_case", R"({"installMode":"Quiet"})",
                    std::string("unknown variant `Quiet`, " + install_modes)},
        WindowsCase{"mode_null", R"({"installMode":null})", std::string("invalid type: null, expected string or map")},
        WindowsCase{"mode_and_alias_together", R"({"installMode":"quiet","install-mode":"quiet"})",
                    std::string("duplicate field `installMode`")},
        WindowsCase{"installer_args_in_order", R"({"installerArgs":["/S","/D=C:\\x"]})",
                    WindowsConfig{{"/S", "/D=C:\\x"}, Mode::passive}},
        WindowsCase{"installer_args_alias", R"({"installer-args":["-v"]})", WindowsConfig{{"-v"}, Mode::passive}},
        WindowsCase{"installer_arg_number", R"({"installerArgs":["a",1]})",
                    std::string("invalid type: integer `1`, expected a string")},
        WindowsCase{"installer_args_null", R"({"installerArgs":null})",
                    std::string("invalid type: null, expected a sequence")},
        WindowsCase{"installer_args_and_alias_together", R"({"installer-args":[],"installerArgs":[]})",
                    std::string("duplicate field `installerArgs`")},
        WindowsCase{"empty_array", "[]", WindowsConfig{}},
        WindowsCase{"array_of_one", R"([["/S"]])", WindowsConfig{{"/S"}, Mode::passive}},
        WindowsCase{"array_of_two", R"([[],"quiet"])", WindowsConfig{{}, Mode::quiet}},
        WindowsCase{"array_of_three", R"([[],"quiet",1])",
                    std::string("invalid length 3, expected fewer elements in array")},
        WindowsCase{"flag", "true", std::string("invalid type: boolean `true`, expected struct WindowsConfig")}),
    case_name<WindowsConfig>);

// This reader takes a bare name and not a JSON value, so the map form accepted inside a record
// plays no part here.
TEST(WindowsUpdateInstallModeName, ExactNamesOnly) {
  EXPECT_EQ(read_windows_update_install_mode("basicUi"), Mode::basic_ui);
  EXPECT_EQ(read_windows_update_install_mode("quiet"), Mode::quiet);
  EXPECT_EQ(read_windows_update_install_mode("passive"), Mode::passive);
  // Differs from the real name in one letter's case, which is enough to be refused, with the same
  // reason text as in a record.
  EXPECT_EQ(read_windows_update_install_mode("basicui"),
            std::unexpected(std::string("unknown variant `basicui`, " + install_modes)));
}

// ---- InnerRemoteRelease and ReleaseManifestPlatform ----

using ReleaseCase = RecordCase<InnerRemoteRelease>;

// Builds the smallest valid manifest: the version is set and the optional members are empty. The
// argument goes through version_of, so it is written without a leading "v" even where the JSON
// under test has one.
InnerRemoteRelease release(const char* version) {
  InnerRemoteRelease r;
  r.version = version_of(version);
  return r;
}

class InnerRemoteReleaseReading : public testing::TestWithParam<ReleaseCase> {};

// As the whole manifest is compared, a case that expects a bare release also proves that no
// optional member was filled.
TEST_P(InnerRemoteReleaseReading, ReadsOrRejects) {
  const ReleaseCase& c = GetParam();
  EXPECT_EQ((read_member<InnerRemoteRelease>(read_inner_remote_release, c.json)), c.expected);
}

// None of these fields has a default, so `["1.2.3"]` fails with length 1 although the other five
// are optional: in an array an absent value has to be written as null. Object members are visited
// in the byte order of their keys, not in the order of the text; with
// `{"version":5,"platforms":5}` the reason is about a map, because "platforms" sorts before
// "version". When several required keys are missing, the first in the schema is named, so an empty
// platform object reports `url` and not `signature`.
INSTANTIATE_TEST_SUITE_P(
    ReleaseManifest, InnerRemoteReleaseReading,
    testing::Values(
        ReleaseCase{"version_alone", R"({"version":"1.2.3"})", release("1.2.3")},
        ReleaseCase{"name_for_version", R"({"name":"1.2.3"})", release("1.2.3")},
        ReleaseCase{"name_and_version", R"({"version":"1.2.3","name":"1.2.3"})",
                    std::string("duplicate field `version`")},
        ReleaseCase{"version_and_name_other_order", R"({"name":"1.0.0","version":"2.0.0"})",
                    std::string("duplicate field `version`")},
        ReleaseCase{"one_v_dropped", R"({"version":"v1.2.3"})", release("1.2.3")},
        ReleaseCase{"two_vs_dropped", R"({"version":"vv1.2.3"})", release("1.2.3")},
        ReleaseCase{"capital_v_kept", R"({"version":"V1.2.3"})",
                    std::string("unexpected character 'V' while parsing major version number")},
        ReleaseCase{"two_numbers", R"({"version":"1.2"})",
                    std::string("unexpected end of input while parsing minor version number")},
        ReleaseCase{"lone_v", R"({"version":"v"})", std::string("empty string, expected a semver version")},
        ReleaseCase{"version_number", R"({"version":123})", std::string("invalid type: integer `123`, expected a string")},
        ReleaseCase{"version_null", R"({"version":null})", std::string("invalid type: null, expected a string")},
        ReleaseCase{"version_missing", R"({"notes":"n"})", std::string("missing field `version`")},
        ReleaseCase{"every_field",
                    R"({"version":"1.0.0","notes":"n","pub_date":"2024-05-01T10:00:00+08:00",)"
                    R"("platforms":{"linux-x86_64":{"url":"https://H/a","signature":"S","size":1}},)"
                    R"("url":"https://h/b","signature":"T","extra":[1]})",
                    [] {
                      InnerRemoteRelease r = release("1.0.0");
                      r.notes = "n";
                      // The date is expected back character for character, with its +08:00 offset,
                      // because this member is a string and is not turned into a point in time.
                      r.pub_date = "2024-05-01T10:00:00+08:00";
                      // The optional must be given a map before an entry can be added through it.
                      r.platforms.emplace();
                      // The JSON writes the host as "H"; parsing lowers it, so the expected URL
                      // has "h". The platform's extra "size" key leaves no trace in the result.
                      r.platforms->emplace("linux-x86_64", ReleaseManifestPlatform{url_of("https://h/a"), "S"});
                      r.url = url_of("https://h/b");
                      r.signature = "T";
                      return r;
                    }()},
        ReleaseCase{"nulls_are_none",
                    R"({"version":"1.0.0","notes":null,"pub_date":null,"platforms":null,"url":null,"signature":null})",
                    release("1.0.0")},
        ReleaseCase{"empty_platforms", R"({"version":"1.0.0","platforms":{}})",
                    [] {
                      InnerRemoteRelease r = release("1.0.0");
                      // An empty object gives a map that is present with no entries, which is
                      // unequal to the absent map that null gives in nulls_are_none.
                      r.platforms.emplace();
                      return r;
                    }()},
        ReleaseCase{"platform_without_signature", R"({"version":"1.0.0","platforms":{"a":{"url":"https://h/"}}})",
                    std::string("missing field `signature`")},
        ReleaseCase{"platform_without_both", R"({"version":"1.0.0","platforms":{"a":{}}})",
                    std::string("missing field `url`")},
        ReleaseCase{"platform_signature_null",
                    R"({"version":"1.0.0","platforms":{"a":{"url":"https://h/","signature":null}}})",
                    std::string("invalid type: null, expected a string")},
        ReleaseCase{"platform_url_null", R"({"version":"1.0.0","platforms":{"a":{"url":null,"signature":"S"}}})",
                    std::string("invalid type: null, expected a string representing an URL")},
        ReleaseCase{"platform_text", R"({"version":"1.0.0","platforms":{"a":"x"}})",
                    std::string("invalid type: string \"x\", expected struct ReleaseManifestPlatform")},
        ReleaseCase{"platform_pair", R"({"version":"1.0.0","platforms":{"a":["https://h/p","S"]}})",
                    [] {
                      InnerRemoteRelease r = release("1.0.0");
                      r.platforms.emplace();
                      // The two-element array is filled in schema order, so the first text is
                      // parsed as the URL and the second is taken as the signature. Swapping the
                      // two schema entries would break this form while objects went on reading the
                      // same.
                      r.platforms->emplace("a", ReleaseManifestPlatform{url_of("https://h/p"), "S"});
                      return r;
                    }()},
        ReleaseCase{"platform_array_of_one", R"({"version":"1.0.0","platforms":{"a":["https://h/p"]}})",
                    std::string("invalid length 1, expected struct ReleaseManifestPlatform with 2 elements")},
        ReleaseCase{"platform_array_of_three", R"({"version":"1.0.0","platforms":{"a":["https://h/p","S",1]}})",
                    std::string("invalid length 3, expected fewer elements in array")},
        ReleaseCase{"platforms_array", R"({"version":"1.0.0","platforms":[]})",
                    std::string("invalid type: sequence, expected a map")},
        ReleaseCase{"url_relative", R"({"version":"1.0.0","url":"pkg/app.zip"})",
                    std::string("relative URL without a base: \"pkg/app.zip\"")},
        ReleaseCase{"url_empty_host", R"({"version":"1.0.0","url":"https:///"})", std::string("empty host: \"https:///\"")},
        ReleaseCase{"url_number", R"({"version":"1.0.0","url":5})",
                    std::string("invalid type: integer `5`, expected a string representing an URL")},
        ReleaseCase{"first_key_in_byte_order_fails_first", R"({"version":5,"platforms":5})",
                    std::string("invalid type: integer `5`, expected a map")},
        ReleaseCase{"array_form", R"(["1.2.3",null,null,null,null,null])", release("1.2.3")},
        ReleaseCase{"array_of_one", R"(["1.2.3"])",
                    std::string("invalid length 1, expected struct InnerRemoteRelease with 6 elements")},
        ReleaseCase{"array_of_seven", R"(["1.2.3",null,null,null,null,null,null])",
                    std::string("invalid length 7, expected fewer elements in array")},
        ReleaseCase{"text", R"("1.2.3")", std::string("invalid type: string \"1.2.3\", expected struct InnerRemoteRelease")}),
    case_name<InnerRemoteRelease>);

// Calls the platform reader directly, without a manifest around it. The object lists signature
// before url, the reverse of the schema, to show that keys are matched by name and not by
// position.
TEST(ReleaseManifestPlatformReading, ObjectAndPairForms) {
  const ReleaseManifestPlatform expected{url_of("https://h/p.zip"), "S"};
  EXPECT_EQ((read_member<ReleaseManifestPlatform>(read_release_manifest_platform,
                                                  R"({"signature":"S","url":"https://h/p.zip"})")),
            Outcome<ReleaseManifestPlatform>(expected));
  // Both fields are required, so an empty array stops at the first element and reports length 0.
  // The same `[]` is accepted for WindowsConfig, where both fields have defaults, and reports
  // length 4 for Config, where the first four have them.
  EXPECT_EQ((read_member<ReleaseManifestPlatform>(read_release_manifest_platform, "[]")),
            Outcome<ReleaseManifestPlatform>(
                std::string("invalid length 0, expected struct ReleaseManifestPlatform with 2 elements")));
}

TEST(ReleaseVersion, LeadingVsDroppedAndReasonsKept) {
  // The loop in parse_version_text removes all three leading letters and stops at "2", so the
  // pre-release part "rc.1" reaches the parser untouched.
  EXPECT_EQ(parse_release_version(json::Value("vvv2.0.0-rc.1")), version_of("2.0.0-rc.1"));
  // An empty text gives the same reason as a lone "v" in the manifest table, since both leave
  // nothing to parse once the prefix is gone.
  EXPECT_EQ(parse_release_version(json::Value("")),
            std::unexpected(std::string("empty string, expected a semver version")));
  // A value that is not a string is refused by VersionTextKind's token check, before the version
  // parser is called, so the reason speaks of the type.
  EXPECT_EQ(parse_release_version(json::Value(true)),
            std::unexpected(std::string("invalid type: boolean `true`, expected a string")));
}

}  // namespace
}  // namespace tavro::records
