// The update check against the fake update server on 127.0.0.1.
#include "updater/check.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <variant>

#include "json/writer.h"
#include "tests/fakes/update_server.h"
#include "tests/support/log_capture.h"
#include "tests/support/loopback_servers.h"
#include "tests/support/temp_dir.h"
#include "updater/log_target.h"

namespace tavro::updater {
namespace {

using namespace std::chrono_literals;
using fakes::FakeUpdateServer;

std::string manifest(const char* version, std::string_view extra = "") {
  return std::string(R"({"version":")") + version + R"(","platforms":{"linux-x86_64":{"url":"pkg/app-)" + version +
         R"(.tar.gz","signature":"sig-)" + version + "\"}}" + std::string(extra) + "}";
}

Updater updater_for(std::vector<std::string> endpoints, const char* current = "1.2.3", Config config = {}) {
  AppEnvironment environment{"Tavro", semver::parse(current).value(),
                             ProcessRecord{{"/opt/tavro/tavro-desktop"}, std::filesystem::path("/opt/tavro/tavro-desktop")}};
  std::vector<url::Url> urls;
  for (const auto& e : endpoints) urls.push_back(url::Url::parse(e).value());
  auto builder = set_endpoints(updater_builder(UpdaterState{std::move(config), std::move(environment)}), std::move(urls));
  EXPECT_TRUE(builder);
  return build_updater(std::move(*builder)).value();
}

const BundleKindSource no_kind = [] { return BundleKind::none; };

// One endpoint's behaviour in a table row.
struct Unreachable {};
struct Answer {
  FakeUpdateServer::Answer answer;
};
using Endpoint = std::variant<Unreachable, Answer>;

struct LoopCase {
  const char* name;
  std::vector<Endpoint> endpoints;
  std::string outcome;  // "none", "update <version>", or the error text ("{closed}" stands for the closed URL)
  std::size_t requests;  // how many reached the server
};

void PrintTo(const LoopCase& c, std::ostream* os) { *os << c.name; }

class EndpointLoop : public testing::TestWithParam<LoopCase> {};

TEST_P(EndpointLoop, TriesTheEndpointsInTurn) {
  const LoopCase& c = GetParam();
  FakeUpdateServer server;
  const std::string closed = "http://127.0.0.1:" + std::to_string(fakes::closed_loopback_port()) + "/latest.json";
  std::vector<std::string> endpoints;
  for (std::size_t i = 0; i < c.endpoints.size(); ++i) {
    if (std::holds_alternative<Unreachable>(c.endpoints[i])) {
      endpoints.push_back(closed);
      continue;
    }
    const std::string path = "/e" + std::to_string(i);
    server.serve(path, std::get<Answer>(c.endpoints[i]).answer);
    endpoints.push_back(server.url(path));
  }
  Updater updater = updater_for(endpoints);
  updater.timeout = 1s;
  auto result = updater_check_request(updater, no_kind);
  std::string outcome;
  if (!result) {
    outcome = result.error().text();
  } else if (!*result) {
    outcome = "none";
  } else {
    outcome = "update " + (*result)->version;
  }
  std::string expected = c.outcome;
  if (auto at = expected.find("{closed}"); at != std::string::npos) expected.replace(at, 8, closed);
  EXPECT_EQ(outcome, expected);
  EXPECT_EQ(server.requests().size(), c.requests);
}

Answer ok(std::string json) { return {FakeUpdateServer::manifest(std::move(json))}; }
Answer status(int code) { return {FakeUpdateServer::status(code)}; }

INSTANTIATE_TEST_SUITE_P(
    Checks, EndpointLoop,
    testing::Values(
        LoopCase{"newer_release", {ok(manifest("1.3.0"))}, "update 1.3.0", 1},
        LoopCase{"unreachable_then_204", {Unreachable{}, status(204)}, "none", 1},
        LoopCase{"204_ends_at_once", {status(204), ok(manifest("1.3.0"))}, "none", 1},
        LoopCase{"500_then_release", {status(500), ok(manifest("1.3.0"))}, "update 1.3.0", 2},
        LoopCase{"every_endpoint_404", {status(404), status(404)}, "Could not fetch a valid release JSON from the remote", 2},
        LoopCase{"unreachable_then_404", {Unreachable{}, status(404)}, "error sending request for url ({closed})", 1},
        LoopCase{"html_ends_at_once", {Answer{FakeUpdateServer::html()}, ok(manifest("1.3.0"))},
                 "error decoding response body", 1},
        LoopCase{"no_version_then_unreachable", {ok(R"({"url":"https://h/p","signature":"S"})"), Unreachable{}},
                 "error sending request for url ({closed})", 1},
        LoopCase{"no_version_then_404", {ok(R"({"url":"https://h/p","signature":"S"})"), status(404)},
                 "missing field `version`", 2},
        LoopCase{"no_version_then_release", {ok(R"({"notes":"x"})"), ok(manifest("2.0.0"))}, "update 2.0.0", 2},
        LoopCase{"bad_package_url_ends_at_once", {ok(R"({"version":"2.0.0","url":"https://h:99999/","signature":"S"})"),
                                                  ok(manifest("2.0.0"))},
                 "invalid port number", 1},
        LoopCase{"stalled_head_then_release", {Answer{FakeUpdateServer::stall_before_head()}, ok(manifest("1.3.0"))},
                 "update 1.3.0", 2},
        LoopCase{"stalled_body_ends_at_once", {Answer{FakeUpdateServer::stall_in_body(manifest("1.3.0"))},
                                               ok(manifest("1.3.0"))},
                 "error decoding response body", 1},
        LoopCase{"equal_version", {ok(manifest("1.2.3"))}, "none", 1},
        LoopCase{"older_version", {ok(manifest("1.2.2"))}, "none", 1},
        LoopCase{"older_version_without_this_system",
                 {ok(R"({"version":"1.0.0","platforms":{"windows-x86_64":{"url":"https://h/w","signature":"S"}}})")},
                 "None of the fallback platforms `[\"linux-x86_64\"]` were found in the response `platforms` object", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UpdateCheck, TheFoundUpdateCarriesTheReleaseAndTheUpdatersSettings) {
  FakeUpdateServer server;
  server.serve("/app/latest.json?x=1",
               FakeUpdateServer::manifest(manifest("1.3.0", R"(,"notes":"New","pub_date":"2024-05-01T10:00:00+08:00")")));
  Config config;
  config.pubkey = "KEY";
  Updater updater = updater_for({server.url("/app/latest.json?x=1")}, "1.2.3", config);
  ASSERT_TRUE(updater.headers.insert("Accept-Language", "ja"));
  updater.installer_args = {"/S"};
  updater.on_before_exit = std::make_shared<const std::function<void()>>([] {});
  auto result = updater_check_request(updater, no_kind);
  ASSERT_TRUE(result && *result) << (result ? "no update" : result.error().text());
  const Update& update = **result;
  const std::string origin = server.url("");
  EXPECT_EQ(update.download_url.href(), origin + "/pkg/app-1.3.0.tar.gz");
  EXPECT_EQ(update.signature, "sig-1.3.0");
  EXPECT_EQ(update.current_version, "1.2.3");
  EXPECT_EQ(update.version, "1.3.0");
  EXPECT_EQ(update.body, "New");
  EXPECT_EQ(date_time::format_plain(*update.date), "2024-05-01 10:00:00.0 +08:00:00");
  EXPECT_EQ(update.headers.entries(), (std::vector<http::HeaderMap::Entry>{{"accept-language", "ja"}}));
  EXPECT_EQ(update.config.pubkey, "KEY");
  EXPECT_EQ(update.app_name, "Tavro");
  EXPECT_EQ(update.installer_args, (std::vector<std::string>{"/S"}));
  EXPECT_EQ(update.process_args, (std::vector<std::string>{"/opt/tavro/tavro-desktop"}));
  EXPECT_EQ(update.on_before_exit, updater.on_before_exit);
  EXPECT_FALSE(update.timeout);
  json::Writer writer;
  writer.value(update.raw_json);
  EXPECT_EQ(writer.take(), R"({"notes":"New","platforms":{"linux-x86_64":{"signature":"sig-1.3.0","url":")" + origin +
                               R"(/pkg/app-1.3.0.tar.gz"}},"pub_date":"2024-05-01T10:00:00+08:00","version":"1.3.0"})");
}

TEST(UpdateCheck, PlaceholdersAreFilledInThePathAndTheQuery) {
  FakeUpdateServer server;
  Updater updater =
      updater_for({server.url("/u/{{target}}/{{arch}}/{{current_version}}?bundle={{bundle_type}}")}, "1.2.3+build.5");
  (void)updater_check_request(updater, [] { return BundleKind::nsis; });
  (void)updater_check_request(updater, no_kind);
  updater.target = "linux-x86_64-deb";
  (void)updater_check_request(updater, [] { return BundleKind::deb; });
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].target, "/u/linux/x86_64/1.2.3%2Bbuild.5?bundle=nsis");
  EXPECT_EQ(requests[1].target, "/u/linux/x86_64/1.2.3%2Bbuild.5?bundle=unknown");
  EXPECT_EQ(requests[2].target, "/u/linux-x86_64-deb/x86_64/1.2.3%2Bbuild.5?bundle=deb");
}

TEST(UpdateCheck, AcceptIsAddedOnlyWhenNoneIsConfiguredAndTheUserAgentIsTheUpdaters) {
  FakeUpdateServer server;
  Updater updater = updater_for({server.url("/l")});
  (void)updater_check_request(updater, no_kind);
  ASSERT_TRUE(updater.headers.insert("Accept", "text/plain"));
  ASSERT_TRUE(updater.headers.insert("X-Empty", ""));
  (void)updater_check_request(updater, no_kind);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].header("accept"), "application/json");
  EXPECT_EQ(requests[0].header("user-agent"), "karvo-plugin-updater/2.10.1");
  EXPECT_EQ(requests[1].header("accept"), "text/plain");
  EXPECT_EQ(requests[1].header("x-empty"), "");
}

struct VersionCase {
  const char* current;
  const char* release;
  bool downgrades;
  bool update;
};

TEST(UpdateCheck, TheVersionRuleAndTheComparatorThatAdmitsDowngrades) {
  const VersionCase cases[] = {
      {"1.2.3", "1.2.3", false, false}, {"1.2.3", "1.2.3", true, false},  {"1.2.3", "1.2.2", false, false},
      {"1.2.3", "1.2.2", true, true},   {"1.2.3-beta.1", "1.2.3", false, true}, {"1.2.3+1", "1.2.3+2", false, true},
      {"1.2.3+2", "1.2.3+1", false, false}, {"1.2.3", "1.2.3+2", true, true}, {"1.2.3", "2.0.0", false, true},
  };
  FakeUpdateServer server;
  for (const auto& c : cases) {
    server.serve("/l", FakeUpdateServer::manifest(manifest(c.release)));
    Updater updater = updater_for({server.url("/l")}, c.current);
    if (c.downgrades) updater.version_comparator = versions_differ_comparator();
    auto result = updater_check_request(updater, no_kind);
    ASSERT_TRUE(result) << result.error().text();
    EXPECT_EQ(result->has_value(), c.update) << c.current << " against " << c.release << " downgrades " << c.downgrades;
  }
}

TEST(UpdateCheck, EachStepIsLoggedUnderTheUpdatersTarget) {
  testing_support::LogCapture log;
  FakeUpdateServer server;
  server.serve("/ok", FakeUpdateServer::manifest(R"({"version":"1.3.0","url":"https://h/p","signature":"S"})"));
  server.serve("/bad", FakeUpdateServer::manifest(R"({"notes":"n"})"));
  Updater updater = updater_for({server.url("/missing"), server.url("/bad"), server.url("/ok")});
  ASSERT_TRUE(updater_check_request(updater, no_kind));
  const std::vector<std::string> expected = {
      "checking for updates " + server.url("/missing"),
      "update endpoint did not respond with a successful status code",
      "checking for updates " + server.url("/bad"),
      "update response: {\"notes\":\"n\"}",
      "failed to deserialize update response: missing field `version`",
      "checking for updates " + server.url("/ok"),
      "update response: {\"signature\":\"S\",\"url\":\"https://h/p\",\"version\":\"1.3.0\"}",
      "parsed release response RemoteRelease { version: 1.3.0, notes: None, pub_date: None, data: "
      "Dynamic(ReleaseManifestPlatform { url: \"https://h/p\", signature: \"S\" }) }",
      "Searching for updater target 'linux-x86_64' in release data",
  };
  EXPECT_EQ(log.messages(std::string(kLogTarget)), expected);
}

// A manifest of exactly `size` bytes, its notes padding it out.
std::string manifest_of_size(std::size_t size) {
  const std::string frame = manifest("1.3.0", R"(,"notes":"")");
  std::string text = manifest("1.3.0", R"(,"notes":")" + std::string(size - frame.size(), 'n') + "\"");
  EXPECT_EQ(text.size(), size);
  return text;
}

TEST(UpdateCheck, AManifestIsReadUpToTheBoundAndPastItTheCheckEndsWithItsOwnError) {
  const std::string too_large = "update response is larger than " + std::to_string(kMaxManifestBytes) + " bytes";
  const struct {
    const char* name;
    FakeUpdateServer::Answer answer;
    std::string outcome;
  } cases[] = {
      {"at the bound", FakeUpdateServer::manifest(manifest_of_size(kMaxManifestBytes)), "update 1.3.0"},
      {"one byte past", FakeUpdateServer::manifest(manifest_of_size(kMaxManifestBytes + 1)), too_large},
      {"endless", FakeUpdateServer::endless_body(200), too_large},
  };
  for (const auto& c : cases) {
    FakeUpdateServer server;
    server.serve("/l", c.answer);
    server.serve("/next", FakeUpdateServer::manifest(manifest("2.0.0")));
    Updater updater = updater_for({server.url("/l"), server.url("/next")});
    updater.timeout = 60s;
    auto result = updater_check_request(updater, no_kind);
    const std::string outcome = !result ? result.error().text() : *result ? "update " + (*result)->version : "none";
    EXPECT_EQ(outcome, c.outcome) << c.name;
    EXPECT_EQ(server.requests().size(), 1u) << c.name << ": a manifest past the bound ends the check";
  }
}

TEST(UpdateCheck, TheBodyOfAFailedAnswerIsNotRead) {
  FakeUpdateServer server;
  constexpr std::uint64_t size = 64u << 20;
  server.serve("/500", FakeUpdateServer::made_body(500, size));
  server.serve("/ok", FakeUpdateServer::manifest(manifest("1.3.0")));
  auto result = updater_check_request(updater_for({server.url("/500"), server.url("/ok")}), no_kind);
  ASSERT_TRUE(result && *result) << (result ? "no update" : result.error().text());
  EXPECT_EQ((*result)->version, "1.3.0");
  ASSERT_TRUE(server.wait_for_answers(2, 30s));
  EXPECT_LT(server.made_bytes_sent(), size / 2) << "the first connection ended at its head";
}

TEST(UpdateCheck, TheDebugLinesShowTheStartOfALongManifest) {
  testing_support::LogCapture log;
  FakeUpdateServer server;
  server.serve("/l", FakeUpdateServer::manifest(manifest_of_size(1 << 20)));
  ASSERT_TRUE(updater_check_request(updater_for({server.url("/l")}), no_kind));
  std::vector<std::string> long_lines;
  for (const auto& message : log.messages(std::string(kLogTarget))) {
    EXPECT_LE(message.size(), 64 + kLoggedManifestBytes) << message.substr(0, 64);
    if (message.starts_with("update response: {") || message.starts_with("parsed release response RemoteRelease {")) {
      long_lines.push_back(message);
    }
  }
  ASSERT_EQ(long_lines.size(), 2u);
  // Cut at the bound, with the length the whole text had.
  const std::regex cut_mark("nnn\u2026 \\([0-9]+ bytes\\)$");
  for (const auto& line : long_lines) EXPECT_TRUE(std::regex_search(line, cut_mark)) << line.substr(line.size() - 64);
}

TEST(UpdateCheck, UrlsAreLoggedWithoutTheirUserInfo) {
  testing_support::LogCapture log;
  Updater updater = updater_for({"http://ana:secret@127.0.0.1:" + std::to_string(fakes::closed_loopback_port()) + "/l"});
  updater.proxy = url::Url::parse("http://bob:pw@127.0.0.1:1/").value();
  auto result = updater_check_request(updater, no_kind);
  ASSERT_FALSE(result);
  for (const auto& message : log.messages(std::string(kLogTarget))) {
    EXPECT_EQ(message.find("secret"), std::string::npos) << message;
    EXPECT_EQ(message.find("pw"), std::string::npos) << message;
  }
  EXPECT_EQ(result.error().text().find("secret"), std::string::npos);
}

TEST(UpdateCheck, AnInsecureEndpointIsRefusedBeforeAnyRequest) {
  Updater updater = updater_for({"https://u.example/l"});
  updater.endpoints = {url::Url::parse("http://updates.example/l").value()};
  auto result = updater_check_request(updater, no_kind);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(), "The configured updater endpoint must use a secure protocol like `https`.");
}

TEST(UpdateCheck, ARedirectToAnInsecureUrlIsNotFollowed) {
  FakeUpdateServer server;
  server.serve("/l", FakeUpdateServer::Answer{302, {{"Location", "http://updates.example/l"}}, ""});
  auto result = updater_check_request(updater_for({server.url("/l")}), no_kind);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(), "error following redirect for url (http://updates.example/l)");
}

TEST(UpdateCheck, ASelfSignedServerFailsUnlessInvalidCertificatesAreAccepted) {
  testing_support::TempDir dir;
  FakeUpdateServer server(fakes::make_self_signed_certificate(dir.path()));
  server.serve("/l", FakeUpdateServer::manifest(manifest("1.3.0")));
  auto strict = updater_check_request(updater_for({server.url("/l")}), no_kind);
  ASSERT_FALSE(strict);
  EXPECT_EQ(strict.error().text(), "error sending request for url (" + server.url("/l") + ")");
  Config lenient;
  lenient.dangerous_accept_invalid_certs = true;
  auto accepted = updater_check_request(updater_for({server.url("/l")}, "1.2.3", lenient), no_kind);
  ASSERT_TRUE(accepted && *accepted) << (accepted ? "no update" : accepted.error().text());
  EXPECT_EQ((*accepted)->download_url.href(), server.url("/pkg/app-1.3.0.tar.gz"));
}

TEST(UpdateCheck, APlaceholderThatBreaksTheUrlIsAnInvalidUrl) {
  Updater updater = updater_for({"https://u.example/l"});
  updater.target = "a b";  // a space cannot be part of a host
  updater.endpoints = {url::Url::parse("https://{{target}}.example/").value()};
  auto result = updater_check_request(updater, no_kind);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(), "invalid domain character");
}

}  // namespace
}  // namespace tavro::updater
