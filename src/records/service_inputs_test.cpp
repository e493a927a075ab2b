/*
 * Runs JSON texts through the four input readers and compares each outcome with a record or an
 * exact error text. Each record has a case type, a parameterized fixture, one test body and a
 * table of cases; gtest runs the body once per row, with case_name supplying the test names. The
 * body hands read_member the reader under test and the row's JSON. Together the tables pin down
 * the object and array forms, the treatment of null, the number ranges and which fault is reported
 * first.
 */
#include "records/service_inputs.h"

#include <gtest/gtest.h>

#include "records/record_case.h"

namespace tavro::records {
namespace {

using namespace testing_support;
using App = MeetingApplicationId;

// ---- StartMeetingMonitorInput ----

using MonitorCase = RecordCase<StartMeetingMonitorInput>;

// Tail of the unknown-variant error. The names follow the order of the EnumNames table, which is
// also the order of the enumerators, so adding or moving an application means changing this text
// as well.
const std::string ten_names =
    "expected one of `zoom`, `webex`, `teams`, `voov`, `discord`, `slack`, `chrome`, `safari`, `dingtalk`, `lark`";

// The case type is part of the fixture's base class, so each record needs a fixture of its own
// even though the body is empty.
class StartMeetingMonitorArgument : public testing::TestWithParam<MonitorCase> {};

TEST_P(StartMeetingMonitorArgument, DecodesOrRejects) {
  const MonitorCase& c = GetParam();
  // The expected side holds either a whole record or a full error text, so a changed word in a
  // message fails the row just as a wrong member does.
  EXPECT_EQ((read_member<StartMeetingMonitorInput>(read_start_meeting_monitor_input, c.json)),
            c.expected);
}

// Ids land in a vector, so order and repeats survive: ["zoom","zoom"] gives two entries. Names are
// case-sensitive, which makes "Zoom" unknown. An application may also come as an object with one
// member, {"lark":null}, hence "expected string or map" for a null or a number. In [["teams"]] the
// outer brackets are the record and the inner ones its only field; a bare [] is therefore a record
// of length 0 and fails, while an empty list under the key is accepted.
INSTANTIATE_TEST_SUITE_P(
    StartMeetingMonitor, StartMeetingMonitorArgument,
    testing::Values(
        MonitorCase{"empty_selection", R"({"selectedApplicationIds":[]})", StartMeetingMonitorInput{}},
        MonitorCase{"every_application_in_order",
                    R"({"selectedApplicationIds":["zoom","webex","teams","voov","discord","slack","chrome","safari",)"
                    R"("dingtalk","lark"]})",
                    StartMeetingMonitorInput{{App::zoom, App::webex, App::teams, App::voov, App::discord, App::slack,
                                              App::chrome, App::safari, App::dingtalk, App::lark}}},
        MonitorCase{"repeat_kept", R"({"selectedApplicationIds":["zoom","zoom"]})",
                    StartMeetingMonitorInput{{App::zoom, App::zoom}}},
        MonitorCase{"capital_letter", R"({"selectedApplicationIds":["Zoom"]})",
                    std::string("unknown variant `Zoom`, " + ten_names)},
        MonitorCase{"null_element", R"({"selectedApplicationIds":[null]})",
                    std::string("invalid type: null, expected string or map")},
        MonitorCase{"number_element", R"({"selectedApplicationIds":["zoom",1]})",
                    std::string("invalid type: integer `1`, expected string or map")},
        MonitorCase{"single_member_object_element", R"({"selectedApplicationIds":[{"lark":null}]})",
                    StartMeetingMonitorInput{{App::lark}}},
        MonitorCase{"selection_null", R"({"selectedApplicationIds":null})",
                    std::string("invalid type: null, expected a sequence")},
        MonitorCase{"empty_object", "{}", std::string("missing field `selectedApplicationIds`")},
        MonitorCase{"array_form", R"([["teams"]])", StartMeetingMonitorInput{{App::teams}}},
        MonitorCase{"empty_array_form", "[]",
                    std::string("invalid length 0, expected struct StartMeetingMonitorInput with 1 element")}),
    case_name<StartMeetingMonitorInput>);

// ---- RegisterRecordingShortcutInput, through its own decoder ----

using ShortcutCase = RecordCase<RegisterRecordingShortcutInput>;

class RegisterRecordingShortcutArgument : public testing::TestWithParam<ShortcutCase> {};

TEST_P(RegisterRecordingShortcutArgument, DecodesOrRejects) {
  const ShortcutCase& c = GetParam();
  // Records are compared member by member through their defaulted equality, so a swapped
  // accelerator and label would show up in the first row, where the two texts differ.
  EXPECT_EQ((read_member<RegisterRecordingShortcutInput>(read_register_recording_shortcut_input, c.json)),
            c.expected);
}

// Only the kind is checked, so a blank accelerator and an empty label pass unchanged. With {} both
// fields are missing and the one declared first in the schema, accelerator, is named. A null label
// counts as a value of the wrong kind and not as a missing field. The array form needs both
// elements: ["F9"] stops at length 1.
INSTANTIATE_TEST_SUITE_P(
    RegisterRecordingShortcut, RegisterRecordingShortcutArgument,
    testing::Values(
        ShortcutCase{"both_texts", R"({"accelerator":"Ctrl+Shift+R","label":"Ctrl Shift R"})",
                     RegisterRecordingShortcutInput{"Ctrl+Shift+R", "Ctrl Shift R"}},
        ShortcutCase{"blank_accelerator_and_empty_label", R"({"accelerator":"   ","label":""})",
                     RegisterRecordingShortcutInput{"   ", ""}},
        ShortcutCase{"label_missing", R"({"accelerator":"F9"})", std::string("missing field `label`")},
        ShortcutCase{"both_missing", "{}", std::string("missing field `accelerator`")},
        ShortcutCase{"label_null", R"({"accelerator":"F9","label":null})",
                     std::string("invalid type: null, expected a string")},
        ShortcutCase{"array_form", R"(["F9","F9"])", RegisterRecordingShortcutInput{"F9", "F9"}},
        ShortcutCase{"array_of_one", R"(["F9"])",
                     std::string("invalid length 1, expected struct RegisterRecordingShortcutInput with 2 elements")},
        ShortcutCase{"input_null", "null",
                     std::string("invalid type: null, expected struct RegisterRecordingShortcutInput")}),
    case_name<RegisterRecordingShortcutInput>);

// ---- NetworkConnectivityInput ----

using ConnectivityCase = RecordCase<NetworkConnectivityInput>;

class NetworkConnectivityArgument : public testing::TestWithParam<ConnectivityCase> {};

TEST_P(NetworkConnectivityArgument, DecodesOrRejects) {
  const ConnectivityCase& c = GetParam();
  // Probes nest a second record inside the first, so a fault inside a probe must come back as the
  // error of the whole input, without a path or index in its text.
  EXPECT_EQ((read_member<NetworkConnectivityInput>(read_network_connectivity_input, c.json)),
            c.expected);
}

// Port 65536 is one past the u16 maximum of 65535 and gives "invalid value", as does a timeout of
// -1 for u64; the text "443" and the fraction 1.5 are of the wrong kind and give "invalid type",
// so nothing is converted or rounded. Object and array probes may mix in one list. Reading stops
// at the first bad probe: in first_faulty_probe the second lacks host, and the number given as
// host in the third is not reported. A timeout of 0 stays a present value, distinct from none.
INSTANTIATE_TEST_SUITE_P(
    CheckNetworkConnectivity, NetworkConnectivityArgument,
    testing::Values(
        ConnectivityCase{"only_probes", R"({"probes":[]})", NetworkConnectivityInput{}},
        ConnectivityCase{"every_field",
                         R"({"httpUrls":["https://a.test/","https://a.test/"],"probes":[{"host":"h","port":443},)"
                         R"(["", 0]],"timeoutMs":0})",
                         NetworkConnectivityInput{.http_urls = std::vector<std::string>{"https://a.test/", "https://a.test/"},
                                                  .probes = {{"h", 443}, {"", 0}},
                                                  .timeout_ms = 0}},
        ConnectivityCase{"probes_missing", R"({"httpUrls":["https://a.test/"]})", std::string("missing field `probes`")},
        ConnectivityCase{"probes_null", R"({"probes":null})", std::string("invalid type: null, expected a sequence")},
        ConnectivityCase{"port_beyond_u16", R"({"probes":[{"host":"h","port":65536}]})",
                         std::string("invalid value: integer `65536`, expected u16")},
        ConnectivityCase{"port_text", R"({"probes":[{"host":"h","port":"443"}]})",
                         std::string(R"(invalid type: string "443", expected u16)")},
        ConnectivityCase{"port_null", R"({"probes":[{"host":"h","port":null}]})",
                         std::string("invalid type: null, expected u16")},
        ConnectivityCase{"probe_array_of_one", R"({"probes":[["h"]]})",
                         std::string("invalid length 1, expected struct NetworkConnectivityProbe with 2 elements")},
        ConnectivityCase{"probe_text", R"({"probes":["h:443"]})",
                         std::string(R"(invalid type: string "h:443", expected struct NetworkConnectivityProbe)")},
        ConnectivityCase{"first_faulty_probe", R"({"probes":[{"host":"h","port":1},{"port":2},{"host":3}]})",
                         std::string("missing field `host`")},
        ConnectivityCase{"timeout_negative", R"({"probes":[],"timeoutMs":-1})",
                         std::string("invalid value: integer `-1`, expected u64")},
        ConnectivityCase{"timeout_fraction", R"({"probes":[],"timeoutMs":1.5})",
                         std::string("invalid type: floating point `1.5`, expected u64")},
        ConnectivityCase{"url_not_text", R"({"httpUrls":[1],"probes":[]})",
                         std::string("invalid type: integer `1`, expected a string")},
        ConnectivityCase{"array_form", R"([null,[["h",80]],5000])",
                         NetworkConnectivityInput{.probes = {{"h", 80}}, .timeout_ms = 5000}},
        ConnectivityCase{"array_of_two", R"([null,[]])",
                         std::string("invalid length 2, expected struct NetworkConnectivityInput with 3 elements")}),
    case_name<NetworkConnectivityInput>);

// ---- CheckAppUpdateInput ----

using UpdateCase = RecordCase<CheckAppUpdateInput>;

class CheckAppUpdateArgument : public testing::TestWithParam<UpdateCase> {};

TEST_P(CheckAppUpdateArgument, DecodesOrRejects) {
  const UpdateCase& c = GetParam();
  // Optional members left out of the expected record are none, so these comparisons also prove
  // that an absent or null field does not turn into an empty map, 0 or false.
  EXPECT_EQ((read_member<CheckAppUpdateInput>(read_check_app_update_input, c.json)),
            c.expected);
}

// Object members are read in byte order of their keys, not in the order of the text or the schema:
// in byte_order_decides both timeoutMs and allowDowngrades are wrong, and the latter is reported
// because "a" sorts before "t". An empty array does not pass for an empty headers map. In the
// array form null stands for a skipped optional field, but its place must still be filled, so
// ["e",null,null] fails with length 3 instead of leaving allowDowngrades at none.
INSTANTIATE_TEST_SUITE_P(
    CheckAppUpdate, CheckAppUpdateArgument,
    testing::Values(
        UpdateCase{"only_endpoint", R"({"endpoint":"https://u.test/latest.json"})",
                   CheckAppUpdateInput{.endpoint = "https://u.test/latest.json"}},
        UpdateCase{"every_field", R"({"endpoint":"e","headers":{"Authorization":"x"},"timeoutMs":30000,"allowDowngrades":true})",
                   CheckAppUpdateInput{.endpoint = "e",
                                       .headers = std::unordered_map<std::string, std::string>{{"Authorization", "x"}},
                                       .timeout_ms = 30000,
                                       .allow_downgrades = true}},
        UpdateCase{"downgrades_text", R"({"endpoint":"e","allowDowngrades":"yes"})",
                   std::string(R"(invalid type: string "yes", expected a boolean)")},
        UpdateCase{"headers_array", R"({"endpoint":"e","headers":[]})",
                   std::string("invalid type: sequence, expected a map")},
        UpdateCase{"byte_order_decides", R"({"endpoint":"e","timeoutMs":"1","allowDowngrades":"no"})",
                   std::string(R"(invalid type: string "no", expected a boolean)")},
        UpdateCase{"endpoint_missing", R"({"timeoutMs":1})", std::string("missing field `endpoint`")},
        UpdateCase{"array_form", R"(["e",null,null,false])",
                   CheckAppUpdateInput{.endpoint = "e", .allow_downgrades = false}},
        UpdateCase{"array_of_three", R"(["e",null,null])",
                   std::string("invalid length 3, expected struct CheckAppUpdateInput with 4 elements")},
        UpdateCase{"input_number", "7", std::string("invalid type: integer `7`, expected struct CheckAppUpdateInput")}),
    case_name<CheckAppUpdateInput>);

}  // namespace
}  // namespace tavro::records
