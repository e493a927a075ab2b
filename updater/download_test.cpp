// The package download against the fake update server on 127.0.0.1, with
// packages signed by minisign at test time.
#include "updater/download.h"

#include <gtest/gtest.h>

#include <chrono>

#include "tests/fakes/update_server.h"
#include "tests/support/loopback_servers.h"
#include "updater/signature.h"
#include "updater/testing/minisign_signer.h"

namespace tavro::updater {
namespace {

using fakes::FakeUpdateServer;
using namespace std::chrono_literals;

// A package large enough to arrive in several chunks.
std::string big_package() {
  // 3 MiB and 17 bytes, 3145745 in all, so the last part of the body is not a full power-of-two
  // block.
  std::string bytes(3 * 1024 * 1024 + 17, '\0');
  // The value changes with the position: the first four bytes are 0, 16, 32 and 49. The pattern
  // repeats every 2048 bytes.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131) >> 3);
  return bytes;
}

// Headers, time-out and proxy keep their defaults, and tests that need others set them on the
// result. The signature is a separate argument so that a test can pass one made over different
// bytes than the server sends.
Update update_for(const std::string& url, const std::string& signature) {
  Update update;
  update.download_url = url::Url::parse(url).value();
  update.signature = signature;
  update.config.pubkey = testing::shared_signer().pubkey();
  update.app_name = "Tavro";
  update.version = "9.1.0";
  return update;
}

// Records what the download reports. The callbacks hold a pointer to this object, so it must stay
// in place and alive until the download has returned.
struct Recorder {
  std::vector<std::uint64_t> chunks;
  std::vector<std::optional<std::uint64_t>> lengths;
  int finished = 0;
  DownloadCallbacks callbacks() {
    return {[this](std::uint64_t chunk, std::optional<std::uint64_t> length) {
              // The order is checked while the download runs: a chunk reported after on_finish
              // fails whichever test is using the recorder.
              EXPECT_EQ(finished, 0) << "a chunk after the end";
              chunks.push_back(chunk);
              lengths.push_back(length);
            },
            [this] { ++finished; }};
  }
  std::uint64_t total() const {
    std::uint64_t n = 0;
    for (auto c : chunks) n += c;
    return n;
  }
};

struct BodyCase {
  const char* name;
  bool content_length;
};

class PackageBody : public ::testing::TestWithParam<BodyCase> {};

TEST_P(PackageBody, ChunksAddUpToThePackageAndTheSignatureVerifiesAfterTheEnd) {
  FakeUpdateServer server;
  const std::string package = big_package();
  // The parameter decides whether the answer carries a Content-Length; the package and its
  // signature are the same in both runs.
  server.serve("/pkg", FakeUpdateServer::package(package, GetParam().content_length));
  Recorder recorder;
  auto bytes = download_update_package(update_for(server.url("/pkg"), testing::shared_signer().sign(package)), recorder.callbacks());
  ASSERT_TRUE(bytes.has_value()) << bytes.error().text();
  EXPECT_EQ(*bytes, package);
  EXPECT_GT(recorder.chunks.size(), 1u);
  EXPECT_EQ(recorder.total(), package.size());
  EXPECT_EQ(recorder.finished, 1);
  // Without the header, each chunk must be reported with no length rather than with zero or a
  // running total.
  const std::optional<std::uint64_t> expected =
      GetParam().content_length ? std::optional<std::uint64_t>(package.size()) : std::nullopt;
  for (const auto& length : recorder.lengths) EXPECT_EQ(length, expected);
  auto sent = server.requests().at(0);
  // update_for sets no headers, so this is the default that the download adds.
  EXPECT_EQ(sent.header("accept"), "application/octet-stream");
  EXPECT_EQ(sent.header("user-agent"), "karvo-plugin-updater/2.10.1");
}

// The names come from the cases themselves; GoogleTest accepts only letters, digits and
// underscores in them.
INSTANTIATE_TEST_SUITE_P(Lengths, PackageBody,
                         ::testing::Values(BodyCase{"with_content_length", true}, BodyCase{"without_content_length", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PackageDownload, AnEmptyBodyGivesFinishedAloneThenTheVerificationOfNothing) {
  FakeUpdateServer server;
  server.serve("/empty", FakeUpdateServer::package(""));
  server.serve("/empty-signed", FakeUpdateServer::package(""));
  Recorder recorder;
  // An empty body skips on_chunk but not the signature check: a signature over "not empty" must
  // fail against zero bytes, while below one over the empty string passes.
  auto failed = download_update_package(update_for(server.url("/empty"), testing::shared_signer().sign("not empty")), recorder.callbacks());
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().text(), kVerificationFailed);
  EXPECT_TRUE(recorder.chunks.empty());
  EXPECT_EQ(recorder.finished, 1);
  Recorder second;
  auto verified = download_update_package(update_for(server.url("/empty-signed"), testing::shared_signer().sign("")), second.callbacks());
  ASSERT_TRUE(verified.has_value()) << verified.error().text();
  EXPECT_EQ(*verified, "");
}

TEST(PackageDownload, ABadSignatureFailsAfterFinished) {
  FakeUpdateServer server;
  server.serve("/pkg", FakeUpdateServer::package("MZ the real package"));
  Recorder recorder;
  // The signature is well formed and made with the matching key, but over another text, so only
  // the content can make it fail.
  auto result = download_update_package(update_for(server.url("/pkg"), testing::shared_signer().sign("MZ another package")),
                                        recorder.callbacks());
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().text(), kVerificationFailed);
  // Progress and on_finish cover the whole body even though the call fails, so a caller must not
  // take on_finish as proof of a good package.
  EXPECT_EQ(recorder.total(), std::string("MZ the real package").size());
  EXPECT_EQ(recorder.finished, 1);
}

struct StatusCase {
  const char* name;
  int status;
  std::string error;  // empty: success
};

class PackageStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(PackageStatus, OnlyA2xxStatusIsSuccessAndAFailureSendsNoMessage) {
  FakeUpdateServer server;
  FakeUpdateServer::Answer answer = FakeUpdateServer::status(GetParam().status);
  // The body gives a failing status something to send; if the download read it, the recorder would
  // hold chunks.
  answer.body = "body of the status";
  server.serve("/pkg", answer);
  Recorder recorder;
  // The signature covers the empty string because a 204 answer has no body, so that case also gets
  // through verification. The failing cases return before the signature is looked at.
  auto result = download_update_package(update_for(server.url("/pkg"), testing::shared_signer().sign("")), recorder.callbacks());
  if (GetParam().error.empty()) {
    EXPECT_TRUE(result.has_value()) << result.error().text();
    EXPECT_EQ(recorder.finished, 1);
    return;
  }
  ASSERT_FALSE(result.has_value());
  // The backticks in the expected texts come from UpdaterError; the download passes its message
  // without them.
  EXPECT_EQ(result.error().text(), GetParam().error);
  EXPECT_TRUE(recorder.chunks.empty());
  EXPECT_EQ(recorder.finished, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, PackageStatus,
    ::testing::Values(StatusCase{"not_found", 404, "`Download request failed with status: 404 Not Found`"},
                      StatusCase{"unknown_code", 599, "`Download request failed with status: 599 <unknown status code>`"},
                      StatusCase{"server_error", 500, "`Download request failed with status: 500 Internal Server Error`"},
                      StatusCase{"no_content_is_success", 204, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A chain of `hops` redirects from "/r0" that ends at "/pkg".
void serve_chain(FakeUpdateServer& server, int hops) {
  // With 2 hops, "/r0" points to "/r1" and "/r1" to "/pkg". The package itself is served by the
  // caller.
  for (int i = 0; i < hops; ++i) {
    const std::string next = i + 1 == hops ? "/pkg" : "/r" + std::to_string(i + 1);
    server.serve("/r" + std::to_string(i), FakeUpdateServer::redirect(next));
  }
}

TEST(PackageDownload, TenRedirectsAreFollowed) {
  FakeUpdateServer server;
  serve_chain(server, 10);
  server.serve("/pkg", FakeUpdateServer::package("MZ after ten hops"));
  Recorder recorder;
  auto result = download_update_package(update_for(server.url("/r0"), testing::shared_signer().sign("MZ after ten hops")),
                                        recorder.callbacks());
  ASSERT_TRUE(result.has_value()) << result.error().text();
  // Ten redirect answers and the package make eleven requests.
  EXPECT_EQ(server.requests().size(), 11u);
}

TEST(PackageDownload, AnEleventhRedirectFailsWithoutAMessage) {
  FakeUpdateServer server;
  serve_chain(server, 11);
  server.serve("/pkg", FakeUpdateServer::package("MZ"));
  Recorder recorder;
  auto result = download_update_package(update_for(server.url("/r0"), testing::shared_signer().sign("MZ")), recorder.callbacks());
  ASSERT_FALSE(result.has_value());
  // "/r0" to "/r10" are all asked, which makes eleven requests. The answer of "/r10" would be the
  // eleventh redirect, so the error names its target, "/pkg", which is never requested.
  EXPECT_EQ(result.error().text(), "error following redirect for url (" + server.url("/pkg") + ")");
  EXPECT_EQ(server.requests().size(), 11u);
  EXPECT_TRUE(recorder.chunks.empty());
}

TEST(PackageDownload, ARedirectToAnotherMachineInClearIsRefusedBeforeAnyRequestGoesThere) {
  FakeUpdateServer server;
  server.serve("/pkg", FakeUpdateServer::redirect("http://192.0.2.1/pkg"));
  Recorder recorder;
  auto result = download_update_package(update_for(server.url("/pkg"), testing::shared_signer().sign("MZ")), recorder.callbacks());
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().text(), "error following redirect for url (http://192.0.2.1/pkg)");
}

TEST(PackageDownload, APackageUrlInClearOnAnotherMachineIsRefused) {
  Recorder recorder;
  auto result = download_update_package(update_for("http://192.0.2.1/pkg", testing::shared_signer().sign("MZ")), recorder.callbacks());
  ASSERT_FALSE(result.has_value());
  // The refusal is built as an error of the request kind, so its text reads like a failed send.
  // The detail about the insecure URL does not appear in it.
  EXPECT_EQ(result.error().text(), "error sending request for url (http://192.0.2.1/pkg)");
}

TEST(PackageDownload, AnUnreachableServerFailsWithTheRequestsUrl) {
  // Nothing listens on this port, so no response head arrives and the client's own error is
  // returned instead of a status message.
  const std::string url = "http://127.0.0.1:" + std::to_string(fakes::closed_loopback_port()) + "/pkg";
  Recorder recorder;
  auto result = download_update_package(update_for(url, testing::shared_signer().sign("MZ")), recorder.callbacks());
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().text(), "error sending request for url (" + url + ")");
}

TEST(PackageDownload, ABodyThatStallsPastTheTimeOutFailsAfterItsProgressAndWithoutFinished) {
  FakeUpdateServer server;
  server.serve("/slow", FakeUpdateServer::stall_in_package(big_package()));
  // The signature does not match the package, but that plays no part: the body fails before
  // verification.
  Update update = update_for(server.url("/slow"), testing::shared_signer().sign("MZ"));
  // Long enough for the head and the first chunks to arrive from the local server, after which the
  // stall uses up the rest.
  update.timeout = 1500ms;
  Recorder recorder;
  auto result = download_update_package(update, recorder.callbacks());
  ASSERT_FALSE(result.has_value());
  // The head was a success, so the client's error about the body is kept. Chunks already reported
  // are not taken back, and a caller showing progress must expect an error after them.
  EXPECT_EQ(result.error().text(), "error decoding response body");
  EXPECT_FALSE(recorder.chunks.empty());
  EXPECT_EQ(recorder.finished, 0);
}

TEST(PackageDownload, TheCallersHeadersGoOutWithTheirAcceptAndBothValuesOfARepeatedName) {
  FakeUpdateServer server;
  server.serve("/pkg", FakeUpdateServer::package("MZ"));
  Update update = update_for(server.url("/pkg"), testing::shared_signer().sign("MZ"));
  // "X-A" and "x-a" are one header name, so this pair checks that the second value is added and
  // does not replace the first. The given Accept must also suppress the default one.
  update.headers = header_set_from_pairs({{"Accept", "application/x-msdownload"}, {"X-A", "1"}, {"x-a", "2"}}).value();
  Recorder recorder;
  ASSERT_TRUE(download_update_package(update, recorder.callbacks()).has_value());
  const auto sent = server.requests().at(0);
  EXPECT_EQ(sent.header("accept"), "application/x-msdownload");
  std::vector<std::string> values;
  for (const auto& [name, value] : sent.headers)
    if (name == "x-a") values.push_back(value);
  // Both values have to arrive separately and in the order given; joining them into one header
  // line would fail here.
  EXPECT_EQ(values, (std::vector<std::string>{"1", "2"}));
}

struct HeaderCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> pairs;
  std::string error;  // empty: accepted
};

class HeaderPairs : public ::testing::TestWithParam<HeaderCase> {};

// Only the checking is tested here; no request is sent.
TEST_P(HeaderPairs, NamesAndValuesAreCheckedAsHttpAdmitsThem) {
  auto headers = header_set_from_pairs(GetParam().pairs);
  if (GetParam().error.empty()) {
    EXPECT_TRUE(headers.has_value());
  } else {
    ASSERT_FALSE(headers.has_value());
    EXPECT_EQ(headers.error().text(), GetParam().error);
  }
}

// Bytes above 127 are accepted in a header value, although read_content_length refuses them. The
// last two cases fix the order of judgement: within one pair a bad name wins over a bad value, and
// across pairs the earlier one wins, so the bad value in "X" hides the bad name "Y Z".
INSTANTIATE_TEST_SUITE_P(
    Pairs, HeaderPairs,
    ::testing::Values(HeaderCase{"empty_list", {}, ""}, HeaderCase{"tab_in_value", {{"X", "a\tb"}}, ""},
                      HeaderCase{"byte_above_127_in_value", {{"X", "caf\xc3\xa9"}}, ""},
                      HeaderCase{"blank_in_name", {{"X A", "1"}}, "invalid HTTP header name"},
                      HeaderCase{"empty_name", {{"", "1"}}, "invalid HTTP header name"},
                      HeaderCase{"line_feed_in_value", {{"X", "a\nb"}}, "failed to parse header value"},
                      HeaderCase{"name_judged_first", {{"X A", "a\nb"}}, "invalid HTTP header name"},
                      HeaderCase{"first_bad_pair_stops", {{"X", "a\rb"}, {"Y Z", "1"}}, "failed to parse header value"}),
    [](const auto& info) { return std::string(info.param.name); });

struct LengthCase {
  const char* name;
  std::string value;
  std::optional<std::uint64_t> length;
};

class ContentLength : public ::testing::TestWithParam<LengthCase> {};

TEST_P(ContentLength, ReadsOnlyAPlainDecimalNumber) { EXPECT_EQ(read_content_length(GetParam().value), GetParam().length); }

// The refusals come from different steps. The control byte and the non-ASCII bytes stop at the
// first scan, the empty text and the lone plus at the empty check, and the minus, blank and letter
// in the digit loop. The largest and overflow cases differ only in their last digit, 5 against 6,
// and so sit on both sides of the limit.
INSTANTIATE_TEST_SUITE_P(
    Values, ContentLength,
    ::testing::Values(LengthCase{"digits", "1234", 1234}, LengthCase{"zero", "0", 0}, LengthCase{"plus", "+7", 7},
                      LengthCase{"largest", "18446744073709551615", UINT64_MAX},
                      LengthCase{"overflow", "18446744073709551616", std::nullopt},
                      LengthCase{"empty", "", std::nullopt}, LengthCase{"plus_alone", "+", std::nullopt},
                      LengthCase{"minus", "-1", std::nullopt}, LengthCase{"blank_inside", "1 2", std::nullopt},
                      LengthCase{"letters", "12a", std::nullopt}, LengthCase{"control_byte", "1\x01", std::nullopt},
                      LengthCase{"non_ascii", "1\xc2\xb2", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StatusText, GivesTheCodeAndItsStandardReason) {
  EXPECT_EQ(status_text(404), "404 Not Found");
  EXPECT_EQ(status_text(418), "418 I'm a teapot");
  // 599 has no entry in the table, so the number is kept and only the phrase falls back.
  EXPECT_EQ(status_text(599), "599 <unknown status code>");
}

}  // namespace
}  // namespace tavro::updater
