// "check_app_update" through the dispatcher, against the fake update server
// on 127.0.0.1.
#include <gtest/gtest.h>

#include <string>

#include "bridge/testing/bridge_shell.h"
#include "json/parse.h"
#include "tests/fakes/update_server.h"

namespace tavro::bridge {
namespace {

using fakes::FakeUpdateServer;
using testing_support::error_text;

// Each test gets a fresh bridge and a fresh fake server. Reporting is switched on in the
// constructor because many tests count what reaches the crash-report client.
class CheckAppUpdateTest : public testing::Test {
 protected:
  CheckAppUpdateTest() { bridge_.set_reporting(true); }

  shell::Reply check(const std::string& input) {
    return bridge_.call("check_app_update", "{\"input\":" + input + "}");
  }
  // `more` is pasted in as raw JSON after the endpoint, so it must begin with a comma, as in
  // `,"timeoutMs":200`. The endpoint is not escaped either and must hold no quotes or backslashes.
  shell::Reply check_endpoint(const std::string& endpoint, const std::string& more = "") {
    return check("{\"endpoint\":\"" + endpoint + "\"" + more + "}");
  }
  // The "rid" of a reply that found an update.
  static std::string rid_of(const shell::Reply& reply) {
    auto value = json::parse_value(reply.json);
    EXPECT_TRUE(value && value->find("rid")) << reply.json;
    // A reply without a "rid" has already been recorded as a failure above; "?" lets the test run
    // on to its own comparison instead of dereferencing null.
    return value && value->find("rid") ? std::to_string(value->find("rid")->as_number().as_unsigned()) : "?";
  }

  testing_support::BridgeShell bridge_;
  FakeUpdateServer server_;
};

// The whole reply is compared, which pins the order of its keys. The version loses its leading "v"
// at the top level but keeps it in rawJson, the date is rewritten with a space and a full offset,
// and the keys inside rawJson come out sorted, unlike in the manifest served.
TEST_F(CheckAppUpdateTest, AFoundUpdateRepliesItsMetadataByteForByte) {
  server_.serve("/updates/l", FakeUpdateServer::manifest(
                          R"({"version":"v1.1.0","notes":"Faster","pub_date":"2024-05-01T10:00:00+08:00",)"
                          R"("platforms":{"linux-x86_64":{"url":"pkg/tavro-1.1.0.tar.gz","signature":"SIG"}}})"));
  const shell::Reply reply =
      check_endpoint(server_.url("/updates/l"), R"(,"headers":{"Accept-Language":"ja"},"timeoutMs":30000)");
  ASSERT_TRUE(reply.ok) << reply.json;
  const std::string origin = server_.url("");
  // The rid is taken from the reply itself, so the comparison does not depend on which number was
  // handed out.
  EXPECT_EQ(reply.json, "{\"rid\":" + rid_of(reply) +
                            R"(,"currentVersion":"1.0.58","version":"1.1.0","date":"2024-05-01 10:00:00.0 +08:00:00",)"
                            R"("body":"Faster","rawJson":{"notes":"Faster","platforms":{"linux-x86_64":{"signature":"SIG",)"
                            R"("url":")" + origin + R"(/pkg/tavro-1.1.0.tar.gz"}},"pub_date":"2024-05-01T10:00:00+08:00",)"
                            R"("version":"v1.1.0"}})");
  ASSERT_EQ(server_.requests().size(), 1u);
  EXPECT_EQ(server_.requests()[0].header("accept-language"), "ja");
  EXPECT_EQ(server_.requests()[0].header("accept"), "application/json");
  // Finding an update is a success, so nothing may be reported.
  EXPECT_EQ(bridge_.sentry().count("check_app_update"), 0);
}

// This manifest has "url" and "signature" at its top level and no "platforms" object, a form that
// is accepted too. The missing members must appear as null rather than be left out.
TEST_F(CheckAppUpdateTest, WithoutDateAndNotesBothAreNullInTheirPlaces) {
  server_.serve("/l", FakeUpdateServer::manifest(R"({"version":"2.0.0","url":"https://cdn.example/t.tar.gz","signature":"S"})"));
  const shell::Reply reply = check_endpoint(server_.url("/l"));
  ASSERT_TRUE(reply.ok) << reply.json;
  EXPECT_EQ(reply.json, "{\"rid\":" + rid_of(reply) +
                            R"(,"currentVersion":"1.0.58","version":"2.0.0","date":null,"body":null,)"
                            R"("rawJson":{"signature":"S","url":"https://cdn.example/t.tar.gz","version":"2.0.0"}})");
}

TEST_F(CheckAppUpdateTest, PlaceholdersAreFilledForThisSystem) {
  // The path is registered in its filled form, so the 204 is served only if all four placeholders
  // were replaced. A 204 means no update, and the page gets null.
  server_.serve("/v/linux/x86_64/1.0.58?b=unknown", FakeUpdateServer::status(204));
  const shell::Reply reply = check_endpoint(server_.url("/v/{{target}}/{{arch}}/{{current_version}}?b={{bundle_type}}"));
  EXPECT_EQ(reply.json, "null");
  ASSERT_EQ(server_.requests().size(), 1u);
  EXPECT_EQ(server_.requests()[0].target, "/v/linux/x86_64/1.0.58?b=unknown");
}

// The running version is 1.0.58. The same version gives null even with allowDowngrades set, while
// 1.0.57 is offered only when the flag is true; a null flag counts like an absent one.
TEST_F(CheckAppUpdateTest, AnEqualVersionRepliesNullAndDowngradesAreOfferedOnlyWhenAllowed) {
  const auto release = [](const char* version) {
    return FakeUpdateServer::manifest(std::string(R"({"version":")") + version +
                                      R"(","url":"https://cdn.example/t","signature":"S"})");
  };
  server_.serve("/equal", release("1.0.58"));
  server_.serve("/older", release("1.0.57"));
  EXPECT_EQ(check_endpoint(server_.url("/equal")).json, "null");
  EXPECT_EQ(check_endpoint(server_.url("/equal"), R"(,"allowDowngrades":true)").json, "null");
  EXPECT_EQ(check_endpoint(server_.url("/older")).json, "null");
  EXPECT_EQ(check_endpoint(server_.url("/older"), R"(,"allowDowngrades":null)").json, "null");
  const shell::Reply downgrade = check_endpoint(server_.url("/older"), R"(,"allowDowngrades":true)");
  ASSERT_TRUE(downgrade.ok);
  EXPECT_NE(downgrade.json.find(R"("currentVersion":"1.0.58","version":"1.0.57")"), std::string::npos) << downgrade.json;
}

// The text lists the platform keys that were looked for, here just linux-x86_64. The report must
// carry the same text as the reply.
TEST_F(CheckAppUpdateTest, AReleaseForWindowsOnlyNamesTheTargetsTried) {
  server_.serve("/l", FakeUpdateServer::manifest(
                          R"({"version":"9.0.0","platforms":{"windows-x86_64":{"url":"https://h/w.exe","signature":"S"}}})"));
  const shell::Reply reply = check_endpoint(server_.url("/l"));
  const std::string text =
      "None of the fallback platforms `[\"linux-x86_64\"]` were found in the response `platforms` object";
  EXPECT_EQ(error_text(reply), text);
  ASSERT_EQ(bridge_.sentry().reports().size(), 1u);
  EXPECT_EQ(bridge_.sentry().reports()[0].error_text, text);
}

// The manifest is the same both times, yet each find gets its own id. Closing the first must leave
// the second open, which the second close shows by also replying null.
TEST_F(CheckAppUpdateTest, TwoFindsGiveTwoIdsThatBothStayUsable) {
  server_.serve("/l", FakeUpdateServer::manifest(R"({"version":"2.0.0","url":"https://cdn.example/t","signature":"S"})"));
  const std::string first = rid_of(check_endpoint(server_.url("/l")));
  const std::string second = rid_of(check_endpoint(server_.url("/l")));
  EXPECT_NE(first, second);
  EXPECT_EQ(bridge_.call("plugin:resources|close", "{\"rid\":" + first + "}").json, "null");
  EXPECT_EQ(bridge_.call("plugin:resources|close", "{\"rid\":" + second + "}").json, "null");
}

// An empty string is a valid argument, so the failure comes from the check itself and is reported,
// unlike the faults in reading arguments.
TEST_F(CheckAppUpdateTest, AnEmptyEndpointIsReportedOnceWithTheReplysText) {
  const shell::Reply reply = check_endpoint("");
  const std::string text = "invalid app update endpoint: relative URL without a base";
  EXPECT_EQ(error_text(reply), text);
  const auto reports = bridge_.sentry().reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].command, "check_app_update");
  EXPECT_EQ(reports[0].error_text, text);
}

// The command rejects these calls before it starts the check, and only the check's result is
// passed to the crash-report client. Hence there is no report and no request to the server.
TEST_F(CheckAppUpdateTest, ArgumentFaultsAreRepliedButNotReported) {
  EXPECT_EQ(error_text(check_endpoint(server_.url("/l"), R"(,"timeoutMs":-1)")),
            "invalid args `input` for command `check_app_update`: invalid value: integer `-1`, expected u64");
  EXPECT_EQ(error_text(bridge_.call("check_app_update", std::string("{}"))),
            "invalid args `input` for command `check_app_update`: command check_app_update missing required key input");
  EXPECT_EQ(bridge_.sentry().count("check_app_update"), 0);
  EXPECT_TRUE(server_.requests().empty());
}

// The other tests use plain http to the local fake server without being refused; with another host
// the same scheme is an error. It arises inside the check, so it is reported once.
TEST_F(CheckAppUpdateTest, PlainHttpToAnotherHostIsRefusedBeforeAnyRequest) {
  const shell::Reply reply = check_endpoint("http://updates.example/app_versions/karvo/update/{{target}}");
  EXPECT_EQ(error_text(reply), "The configured updater endpoint must use a secure protocol like `https`.");
  EXPECT_EQ(bridge_.sentry().count("check_app_update"), 1);
}

// The space makes the header name invalid. The input still reads as a proper argument, so the
// failure belongs to the check: one report, but no request sent.
TEST_F(CheckAppUpdateTest, ABadHeaderNameFailsBeforeAnyRequest) {
  const shell::Reply reply = check_endpoint(server_.url("/l"), R"(,"headers":{"Accept Language":"ja"})");
  EXPECT_EQ(error_text(reply), "invalid HTTP header name");
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_EQ(bridge_.sentry().count("check_app_update"), 1);
}

TEST_F(CheckAppUpdateTest, EmptyNullAndAbsentHeadersChangeNothing) {
  // The empty string leaves the member out altogether. Nothing is registered under "/none", so
  // each round ends in the same fetch error, and the requests recorded can be compared afterwards.
  for (const char* headers : {"", R"(,"headers":{})", R"(,"headers":null)"}) {
    EXPECT_EQ(check_endpoint(server_.url("/none"), headers).json,
              "\"Could not fetch a valid release JSON from the remote\"");
  }
  for (const auto& request : server_.requests()) {
    EXPECT_EQ(request.header("accept"), "application/json");
    EXPECT_EQ(request.header("accept-language"), std::nullopt);
  }
}

// The server holds back its response, so the call has to end by itself; the error names the URL
// that was asked for.
TEST_F(CheckAppUpdateTest, TheTimeOutGovernsTheRequest) {
  server_.serve("/slow", FakeUpdateServer::stall_before_head());
  const shell::Reply reply = check_endpoint(server_.url("/slow"), R"(,"timeoutMs":200)");
  EXPECT_EQ(error_text(reply), "error sending request for url (" + server_.url("/slow") + ")");
}

}  // namespace
}  // namespace tavro::bridge
