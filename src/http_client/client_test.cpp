// The HTTP layer against the fake update server on 127.0.0.1, plain and TLS.
#include "http_client/client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "tests/fakes/update_server.h"
#include "tests/support/loopback_servers.h"
#include "tests/support/temp_dir.h"

namespace tavro::http {
namespace {

using namespace std::chrono_literals;
using fakes::FakeUpdateServer;

url::Url url_of(const std::string& text) { return url::Url::parse(text).value(); }

Client client(ClientOptions options = {}) {
  if (options.user_agent.empty()) options.user_agent = "karvo-plugin-updater/2.10.1";
  return Client::build(std::move(options)).value();
}

HeaderMap headers(std::initializer_list<std::pair<const char*, const char*>> entries) {
  HeaderMap map;
  for (const auto& [name, value] : entries) EXPECT_TRUE(map.append(name, value));
  return map;
}

TEST(HttpClient, SendsTheHeadersAndTheUserAgentAndReadsTheWholeBody) {
  FakeUpdateServer server;
  server.serve("/latest.json?x=1", FakeUpdateServer::manifest(R"({"version":"1.0.0"})"));
  auto response = client().get(url_of(server.url("/latest.json?x=1")),
                               headers({{"Accept", "application/json"}, {"Accept-Language", "ja"}, {"X-Empty", ""}}));
  ASSERT_TRUE(response) << response.error().text();
  EXPECT_EQ(response->head.status, 200);
  EXPECT_EQ(response->body, R"({"version":"1.0.0"})");
  EXPECT_EQ(response->head.headers.find("content-type"), "application/json");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/latest.json?x=1");
  EXPECT_EQ(requests[0].header("accept"), "application/json");
  EXPECT_EQ(requests[0].header("accept-language"), "ja");
  EXPECT_EQ(requests[0].header("x-empty"), "");
  EXPECT_EQ(requests[0].header("user-agent"), "karvo-plugin-updater/2.10.1");
  EXPECT_EQ(requests[0].header("accept-encoding"), std::nullopt);
}

TEST(HttpClient, AUserAgentInTheHeadersTakesThePlaceOfTheClients) {
  FakeUpdateServer server;
  ASSERT_TRUE(client().get(url_of(server.url("/")), headers({{"User-Agent", "page/1"}})));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("user-agent"), "page/1");
  int user_agents = 0;
  for (const auto& [name, value] : requests[0].headers) user_agents += name == "user-agent" || name == "User-Agent";
  EXPECT_EQ(user_agents, 1);
}

TEST(HttpClient, AStatusOutsideSuccessIsAResponseNotAnError) {
  FakeUpdateServer server;
  server.serve("/500", FakeUpdateServer::status(500));
  auto missing = client().get(url_of(server.url("/none")), {});
  auto failing = client().get(url_of(server.url("/500")), {});
  ASSERT_TRUE(missing && failing);
  EXPECT_EQ(missing->head.status, 404);
  EXPECT_EQ(failing->head.status, 500);
}

TEST(HttpClient, AClosedPortIsARequestErrorNamingTheUrl) {
  const std::string target = "http://127.0.0.1:" + std::to_string(fakes::closed_loopback_port()) + "/latest.json";
  auto response = client().get(url_of(target), {});
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind, HttpError::Kind::request);
  EXPECT_EQ(response.error().text(), "error sending request for url (" + target + ")");
}

TEST(HttpClient, UserInfoIsHiddenInTheErrorText) {
  const std::string port = std::to_string(fakes::closed_loopback_port());
  auto response = client().get(url_of("http://ana:secret@127.0.0.1:" + port + "/x"), {});
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().text(), "error sending request for url (http://***@127.0.0.1:" + port + "/x)");
}

TEST(HttpClient, ATimeOutOfZeroFailsBeforeAnyConnection) {
  FakeUpdateServer server;
  auto response = client({.timeout = 0ns}).get(url_of(server.url("/")), {});
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().text(), "error sending request for url (" + server.url("/") + ")");
  EXPECT_TRUE(server.requests().empty());
}

TEST(HttpClient, ATimeOutBeforeTheHeadIsARequestErrorAndInTheBodyADecodeError) {
  FakeUpdateServer server;
  server.serve("/head", FakeUpdateServer::stall_before_head());
  server.serve("/body", FakeUpdateServer::stall_in_body(R"({"version":"1.0.0","notes":"long"})"));
  const Client timed = client({.timeout = 300ms});
  auto head = timed.get(url_of(server.url("/head")), {});
  ASSERT_FALSE(head);
  EXPECT_EQ(head.error().text(), "error sending request for url (" + server.url("/head") + ")");
  bool head_seen = false;
  auto body = timed.get(url_of(server.url("/body")), {}, Observer{[&](const ResponseHead&) { return head_seen = true; }, {}});
  ASSERT_FALSE(body);
  EXPECT_TRUE(head_seen);
  EXPECT_EQ(body.error().text(), "error decoding response body");
}

TEST(HttpClient, TheObserverSeesTheHeadThenEachPieceBeforeItIsKept) {
  FakeUpdateServer server;
  const std::string big(200'000, 'x');
  server.serve("/big", FakeUpdateServer::manifest(big));
  std::vector<std::string> calls;
  std::size_t received = 0;
  auto response = client().get(url_of(server.url("/big")), {},
                               Observer{[&](const ResponseHead& head) {
                                          calls.push_back("head " + std::to_string(head.status));
                                          return true;
                                        },
                                        [&](std::string_view piece) {
                                          if (calls.back() != "piece") calls.push_back("piece");
                                          received += piece.size();
                                        }});
  ASSERT_TRUE(response);
  EXPECT_EQ(calls, (std::vector<std::string>{"head 200", "piece"}));
  EXPECT_EQ(received, big.size());
  EXPECT_EQ(response->body, big);
}

// Time-outs up to the longest the type holds: each is a deadline that the
// answer arrives well before, never a sum past the clock's end.
struct TimeoutCase {
  const char* name;
  std::chrono::nanoseconds timeout;
};

void PrintTo(const TimeoutCase& c, std::ostream* os) { *os << c.name; }

class LongTimeout : public testing::TestWithParam<TimeoutCase> {};

TEST_P(LongTimeout, IsADeadlineThatDoesNotCome) {
  FakeUpdateServer server;
  server.serve("/l", FakeUpdateServer::manifest("{}"));
  auto response = client({.timeout = GetParam().timeout}).get(url_of(server.url("/l")), {});
  ASSERT_TRUE(response) << response.error().text();
  EXPECT_EQ(response->head.status, 200);
  EXPECT_EQ(response->body, "{}");
}

INSTANTIATE_TEST_SUITE_P(
    Timeouts, LongTimeout,
    testing::Values(TimeoutCase{"an_hour", std::chrono::hours(1)},
                    TimeoutCase{"a_century", std::chrono::hours(24 * 365 * 100)},
                    TimeoutCase{"a_day_short_of_the_longest", std::chrono::nanoseconds::max() - std::chrono::hours(24)},
                    TimeoutCase{"the_longest", std::chrono::nanoseconds::max()}),
    [](const auto& info) { return std::string(info.param.name); });

// Bodies around a bound of 1000 bytes.
struct BodyCase {
  const char* name;
  FakeUpdateServer::Answer answer;
  std::optional<std::size_t> kept;  // none: refused as too large
};

void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.name; }

class BoundedBody : public testing::TestWithParam<BodyCase> {};

TEST_P(BoundedBody, IsKeptUpToTheBoundAndRefusedPastIt) {
  const BodyCase& c = GetParam();
  FakeUpdateServer server;
  server.serve("/b", c.answer);
  std::size_t observed = 0;
  const Observer counting{{}, [&](std::string_view piece) { observed += piece.size(); }};
  auto response = client({.timeout = 30s, .max_body_bytes = 1000}).get(url_of(server.url("/b")), {}, counting);
  if (c.kept) {
    ASSERT_TRUE(response) << response.error().text();
    EXPECT_EQ(response->body.size(), *c.kept);
    EXPECT_EQ(observed, *c.kept);
    return;
  }
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind, HttpError::Kind::too_large);
  EXPECT_EQ(response.error().text(), "response body is larger than the limit for url (" + server.url("/b") + ")");
  EXPECT_LE(observed, 1000u) << "nothing past the bound reaches the observer";
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, BoundedBody,
    testing::Values(BodyCase{"empty", FakeUpdateServer::made_body(200, 0), 0},
                    BodyCase{"at_the_bound", FakeUpdateServer::made_body(200, 1000), 1000},
                    BodyCase{"one_byte_past", FakeUpdateServer::made_body(200, 1001), std::nullopt},
                    BodyCase{"far_past", FakeUpdateServer::made_body(200, 50'000'000), std::nullopt},
                    BodyCase{"without_length_past", FakeUpdateServer::package(std::string(1001, 'p'), false), std::nullopt},
                    BodyCase{"endless", FakeUpdateServer::endless_body(200), std::nullopt},
                    BodyCase{"an_error_past", FakeUpdateServer::made_body(500, 1001), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HttpClient, ABodyTheObserverDoesNotWantIsNotRead) {
  FakeUpdateServer server;
  constexpr std::uint64_t size = 64u << 20;
  server.serve("/500", FakeUpdateServer::made_body(500, size));
  server.serve("/stalled", FakeUpdateServer::Answer{
                               .status = 503, .body = "half", .stall = FakeUpdateServer::Answer::Stall::after_head});
  bool chunk_seen = false;
  const Observer refusing{[](const ResponseHead& head) { return head.status < 500; },
                          [&](std::string_view) { chunk_seen = true; }};
  auto response = client().get(url_of(server.url("/500")), {}, refusing);
  ASSERT_TRUE(response) << response.error().text();
  EXPECT_EQ(response->head.status, 500);
  EXPECT_EQ(response->head.headers.find("content-length"), std::to_string(size));
  EXPECT_TRUE(response->body.empty());
  EXPECT_FALSE(chunk_seen);
  ASSERT_TRUE(server.wait_for_answers(1, 30s));
  EXPECT_LT(server.made_bytes_sent(), size / 2) << "the connection ended at the head";

  // Without a time-out, a body that never comes would hold the call for good.
  auto stalled = client().get(url_of(server.url("/stalled")), {}, refusing);
  ASSERT_TRUE(stalled) << stalled.error().text();
  EXPECT_EQ(stalled->head.status, 503);
  EXPECT_TRUE(stalled->body.empty());
}

FakeUpdateServer::Answer redirect(std::string location) {
  return FakeUpdateServer::Answer{302, {{"Location", std::move(location)}}, "moved"};
}

TEST(HttpClient, RedirectsAreFollowedAndCredentialsStayWithTheirHost) {
  FakeUpdateServer server;
  server.serve("/a", redirect("/b"));
  server.serve("/b", redirect("http://localhost:" + std::to_string(server.port()) + "/c"));
  server.serve("/c", FakeUpdateServer::manifest("{}"));
  auto response = client().get(url_of(server.url("/a")), headers({{"Authorization", "Bearer t"}, {"X-Keep", "k"}}));
  ASSERT_TRUE(response) << response.error().text();
  EXPECT_EQ(response->head.status, 200);
  EXPECT_EQ(response->head.url.href(), "http://localhost:" + std::to_string(server.port()) + "/c");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1].target, "/b");
  EXPECT_EQ(requests[1].header("authorization"), "Bearer t");
  EXPECT_EQ(requests[2].header("authorization"), std::nullopt);
  EXPECT_EQ(requests[2].header("x-keep"), "k");
}

TEST(HttpClient, TenRedirectsAreFollowedAndTheEleventhIsAnError) {
  FakeUpdateServer server;
  for (int i = 0; i < 11; ++i) server.serve("/" + std::to_string(i), redirect("/" + std::to_string(i + 1)));
  server.serve("/10", FakeUpdateServer::manifest("{}"));
  ASSERT_TRUE(client().get(url_of(server.url("/0")), {}));
  server.serve("/10", redirect("/11"));
  auto response = client().get(url_of(server.url("/0")), {});
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().text(), "error following redirect for url (" + server.url("/11") + ")");
}

TEST(HttpClient, ARefusedRedirectTargetIsNeverAsked) {
  FakeUpdateServer server;
  server.serve("/a", redirect("http://localhost:" + std::to_string(server.port()) + "/b"));
  const Client careful = client({.allow_redirect = [](const url::Url& target) { return target.host_text() != "localhost"; }});
  auto response = careful.get(url_of(server.url("/a")), {});
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind, HttpError::Kind::redirect);
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST(HttpClient, AProxyOfAnUnknownSchemeIsABuilderError) {
  auto built = Client::build({.proxy = url_of("ftp://proxy.example:21/")});
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error().text(), "builder error");
}

TEST(HttpClient, ASelfSignedServerFailsUnlessInvalidCertificatesAreAccepted) {
  testing_support::TempDir dir;
  FakeUpdateServer server(fakes::make_self_signed_certificate(dir.path()));
  server.serve("/latest.json", FakeUpdateServer::manifest("{}"));
  const url::Url target = url_of(server.url("/latest.json"));
  auto strict = client().get(target, {});
  ASSERT_FALSE(strict);
  EXPECT_EQ(strict.error().text(), "error sending request for url (" + target.href() + ")");
  auto names_only = client({.accept_invalid_hostnames = true}).get(target, {});
  EXPECT_FALSE(names_only);
  auto lenient = client({.accept_invalid_certs = true}).get(target, {});
  ASSERT_TRUE(lenient) << lenient.error().detail;
  EXPECT_EQ(lenient->head.status, 200);
  EXPECT_EQ(lenient->body, "{}");
}

TEST(HttpClient, AcceptingInvalidCertificatesAlsoAcceptsAnotherHostsCertificate) {
  testing_support::TempDir dir;
  FakeUpdateServer server(fakes::make_self_signed_certificate(dir.path(), "updates.example"));
  auto lenient = client({.accept_invalid_certs = true}).get(url_of(server.url("/")), {});
  ASSERT_TRUE(lenient) << lenient.error().detail;
  EXPECT_EQ(lenient->head.status, 404);
}

}  // namespace
}  // namespace tavro::http
