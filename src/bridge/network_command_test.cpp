// "check_network_connectivity" through the dispatcher, against servers on
// 127.0.0.1.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <vector>

#include "bridge/testing/bridge_shell.h"
#include "json/parse.h"
#include "shell/pools.h"
#include "tests/support/loopback_servers.h"

namespace tavro::bridge {
namespace {

using namespace std::chrono_literals;
using testing_support::error_text;

// Sends connectivity checks through the dispatcher and compares the JSON results. The check helper
// wraps an input in the command's arguments, requires a successful reply, keeps its raw text in
// last_json_ for tests of key order and returns the parsed object. Loopback servers play the
// reachable, slow and closed ends, so the outcomes do not depend on a real network. A check that
// finds nothing reachable is still a successful command with "online" false; only an input that
// cannot be decoded is rejected.
class NetworkCommandTest : public testing::Test {
 protected:
  // The reply's JSON object; the check must have succeeded as a command.
  json::Value check(const std::string& input) {
    const shell::Reply reply = bridge_.call("check_network_connectivity", "{\"input\":" + input + "}");
    EXPECT_TRUE(reply.ok) << reply.json;
    auto value = json::parse_value(reply.json);
    EXPECT_TRUE(value.has_value()) << reply.json;
    last_json_ = reply.json;
    // An unreadable reply has already failed the test above; the empty value merely lets the
    // helper return.
    return value ? *value : json::Value();
  }
  static std::string text(const json::Value& result, std::string_view key) {
    // A missing or non-string member becomes a marker text, so a comparison fails with a readable
    // message instead of dereferencing null.
    const json::Value* member = result.find(key);
    return member && member->is_string() ? std::string(member->as_string()) : "<not a text>";
  }

  testing_support::BridgeShell bridge_;
  std::string last_json_;
};

TEST_F(NetworkCommandTest, WithoutProbesTheReplyHasItsFiveKeysInOrder) {
  const json::Value result = check(R"({"probes":[]})");
  // The start and the end of the text are compared separately because the time between them
  // changes with each run.
  EXPECT_TRUE(last_json_.starts_with(R"({"online":false,"checkedAt":)")) << last_json_;
  EXPECT_TRUE(last_json_.ends_with(
      R"(,"successfulProbe":null,"attempted":[],"error":"no connectivity probes provided"})"))
      << last_json_;
  const json::Value* checked_at = result.find("checkedAt");
  ASSERT_NE(checked_at, nullptr);
  ASSERT_TRUE(checked_at->is_number());
  // Shows that the time is in milliseconds: a value in seconds, about 1'700'000'000, would be a
  // thousand times too small.
  EXPECT_GT(checked_at->as_number().as_unsigned(), 1'700'000'000'000u);
}

TEST_F(NetworkCommandTest, AnHttpServerAnswering404IsOnline) {
  fakes::LoopbackHttpServer server{404};
  const json::Value result = check(R"({"httpUrls":[")" + server.url("/generate_204") + R"("],"probes":[]})");
  // An error status still proves that the server was reached, and reaching it is what counts as
  // online.
  EXPECT_EQ(result.find("online")->as_bool(), true);
  EXPECT_EQ(text(result, "successfulProbe"), "http:" + server.url("/generate_204"));
  EXPECT_TRUE(result.find("error")->is_null());
}

TEST_F(NetworkCommandTest, AListeningPortAnswersAtOnceWhileASlowServerIsLeftBehind) {
  // The server answers after 4 s, within the 5 s time-out, so its probe would succeed if the check
  // waited for it.
  fakes::LoopbackHttpServer slow{200, 4s};
  fakes::LoopbackTcpListener listener;
  const auto began = std::chrono::steady_clock::now();
  // The spaces around the host are deliberate: the label expected below has none, so the host must
  // be trimmed.
  const json::Value result =
      check(R"({"httpUrls":[")" + slow.url() + R"("],"probes":[{"host":" 127.0.0.1 ","port":)" +
            std::to_string(listener.port()) + R"(}],"timeoutMs":5000})");
  // The limit of 2 s lies well below the slow server's 4 s, so passing it means that the check
  // ended on the TCP probe.
  EXPECT_LT(std::chrono::steady_clock::now() - began, 2s) << "waited for the slow server";
  EXPECT_EQ(result.find("online")->as_bool(), true);
  const std::string tcp_label = "127.0.0.1:" + std::to_string(listener.port());
  EXPECT_EQ(text(result, "successfulProbe"), tcp_label);
  const auto& attempted = result.find("attempted")->as_array();
  // The unfinished HTTP probe is listed as well, ahead of the TCP one, although the TCP probe was
  // the first to succeed.
  ASSERT_EQ(attempted.size(), 2u);
  EXPECT_EQ(attempted[0].as_string(), "http:" + slow.url());
  EXPECT_EQ(attempted[1].as_string(), tcp_label);
}

TEST_F(NetworkCommandTest, EveryFailureIsSummedUpUnderItsLabel) {
  const std::uint16_t closed = fakes::closed_loopback_port();
  // The first probe is refused by a port nobody listens on; the second host is blank and becomes
  // empty when trimmed, which leaves ":443" as its label.
  const json::Value result = check(R"({"probes":[{"host":"127.0.0.1","port":)" + std::to_string(closed) +
                                   R"(},{"host":"   ","port":443}],"timeoutMs":300})");
  EXPECT_EQ(result.find("online")->as_bool(), false);
  const std::string error = text(result, "error");
  const std::string refused = "127.0.0.1:" + std::to_string(closed) + ": ";
  EXPECT_NE(error.find(":443: empty host"), std::string::npos) << error;
  EXPECT_NE(error.find(refused), std::string::npos) << error;
  // The failures are joined with "; ". Their order is not checked.
  EXPECT_NE(error.find("; "), std::string::npos) << error;
}

TEST_F(NetworkCommandTest, OnlyHttpAndHttpsUrlsAreProbed) {
  fakes::LoopbackTcpListener listener;
  const std::string url = "ftp://127.0.0.1:" + std::to_string(listener.port()) + "/";
  const json::Value result = check(R"({"httpUrls":[")" + url + R"("],"probes":[]})");
  EXPECT_EQ(result.find("online")->as_bool(), false);
  EXPECT_EQ(result.find("attempted")->as_array().at(0).as_string(), "http:" + url);
  EXPECT_TRUE(text(result, "error").starts_with("http:" + url + ": ")) << text(result, "error");
  // The listener would accept a connection, so the failure must come from the scheme and not from
  // the port.
  EXPECT_FALSE(listener.wait_for_connections(1, 100ms)) << "the ftp URL was connected to";
}

TEST_F(NetworkCommandTest, ChecksWaitingOnASlowServerLeaveThePoolToOtherAsyncCommands) {
  // More checks than the async pool has threads, each waiting on a server
  // that holds its answer back for longer than the probe time-out.
  const std::size_t checks = shell::Pools::default_async_threads() + 2;
  std::vector<std::future<shell::Reply>> pending;
  {
    // Lives in this inner block so that the server goes away at its end while the checks are still
    // waiting.
    fakes::LoopbackHttpServer slow{200, 60s};
    const std::string input = R"({"input":{"httpUrls":[")" + slow.url() + R"("],"probes":[],"timeoutMs":5000}})";
    for (std::size_t i = 0; i < checks; ++i) {
      pending.push_back(bridge_.shell().invoke("check_network_connectivity", input));
    }
    // Requests from more checks than there are threads can be open together only if waiting checks
    // do not occupy the pool.
    ASSERT_TRUE(bridge_.shell().pump_until(
        [&] { return slow.requests_received() >= static_cast<int>(checks); }, 10s))
        << "only " << slow.requests_received() << " of " << checks << " checks are waiting on the server";

    // An unrelated async command: it decodes its arguments on the pool and
    // answers there at once.
    const std::string other = error_text(bridge_.call("send_sentry_event", std::string(R"({"eventJson":5})")));
    EXPECT_TRUE(other.starts_with("invalid args `eventJson` for command `send_sentry_event`: ")) << other;
    for (std::size_t i = 0; i < checks; ++i) {
      // The checks must still be pending here. Had they ended, the other command might have been
      // answered merely because threads had become free again.
      EXPECT_EQ(pending[i].wait_for(0s), std::future_status::timeout)
          << "check " << i << " ended before the other command was answered";
    }
  }
  // With the server gone every check ends, each with its one result.
  ASSERT_TRUE(bridge_.shell().pump_until(
      [&] {
        for (auto& reply : pending) {
          if (reply.wait_for(0s) != std::future_status::ready) return false;
        }
        return true;
      },
      10s));
  for (auto& reply : pending) {
    const shell::Reply result = reply.get();
    // The server went away without answering, so the checks succeed as commands and report
    // "online" false.
    EXPECT_TRUE(result.ok && result.json.starts_with(R"({"online":false,)")) << result.json;
  }
}

TEST_F(NetworkCommandTest, AnInputWithoutProbesIsTheDecodingError) {
  bridge_.set_reporting(true);
  const std::string rejected = error_text(
      bridge_.call("check_network_connectivity", std::string(R"({"input":{"httpUrls":["http://127.0.0.1:9/"]}})")));
  EXPECT_TRUE(rejected.starts_with("invalid args `input` for command `check_network_connectivity`: ")) << rejected;
  // The rejection must name the missing member; "httpUrls" alone is not enough.
  EXPECT_NE(rejected.find("probes"), std::string::npos) << rejected;
  EXPECT_TRUE(bridge_.sentry().reports().empty());
}

// A URL where the input cannot take it is named once in the argument error,
// as the JSON reader shows the value it met.
struct UrlArgumentCase {
  // Becomes the end of the test's name, so it must be unique and consist of letters, digits and
  // underscores.
  const char* name;
  // Raw JSON for the value of "input", pasted in as it stands.
  const char* input;
  // What follows the fixed "invalid args" prefix in the rejection.
  const char* reason;
};

// GoogleTest finds this by argument lookup and shows the case's name; without it, it would print
// the bytes of the struct.
void PrintTo(const UrlArgumentCase& c, std::ostream* os) { *os << c.name; }

class UrlArgumentErrorTest : public testing::TestWithParam<UrlArgumentCase> {
 protected:
  testing_support::BridgeShell bridge_;
};

TEST_P(UrlArgumentErrorTest, QuotesTheUrlOnce) {
  const UrlArgumentCase& c = GetParam();
  const std::string rejected =
      error_text(bridge_.call("check_network_connectivity", std::string(R"({"input":)") + c.input + "}"));
  // Compared as a whole, so a URL quoted twice or an added explanation fails.
  EXPECT_EQ(rejected, std::string("invalid args `input` for command `check_network_connectivity`: ") + c.reason);
}

// The cases put a URL at different depths of the input. With a repeated key the later value is the
// one quoted, a URL as host passes as plain text so that the port is blamed, and quotes inside a
// text stay escaped in the message.
INSTANTIATE_TEST_SUITE_P(
    Inputs, UrlArgumentErrorTest,
    testing::Values(
        UrlArgumentCase{"urls_as_one_text", R"({"httpUrls":"http://a.test/x","probes":[]})",
                        R"(invalid type: string "http://a.test/x", expected a sequence)"},
        UrlArgumentCase{"urls_repeated_key", R"({"httpUrls":"http://a.test/","httpUrls":"http://b.test/","probes":[]})",
                        R"(invalid type: string "http://b.test/", expected a sequence)"},
        UrlArgumentCase{"probes_as_a_url", R"({"httpUrls":["http://a.test/"],"probes":"http://a.test/"})",
                        R"(invalid type: string "http://a.test/", expected a sequence)"},
        UrlArgumentCase{"probe_as_a_url", R"({"probes":["http://a.test/"]})",
                        R"(invalid type: string "http://a.test/", expected struct NetworkConnectivityProbe)"},
        UrlArgumentCase{"port_as_a_url", R"({"probes":[{"host":"http://a.test/","port":"http://a.test/"}]})",
                        R"(invalid type: string "http://a.test/", expected u16)"},
        UrlArgumentCase{"timeout_as_a_url", R"({"probes":[],"timeoutMs":"http://a.test/"})",
                        R"(invalid type: string "http://a.test/", expected u64)"},
        UrlArgumentCase{"input_as_a_url", R"("http://a.test/\"q\"")",
                        R"(invalid type: string "http://a.test/\"q\"", expected struct NetworkConnectivityInput)"}),
    [](const testing::TestParamInfo<UrlArgumentCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavro::bridge
