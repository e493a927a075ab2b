/*
 * Feeds small JSON manifests to resolve_release_urls and read_remote_release and compares the
 * complete outcome as text, so a change in one field, its order or its wording shows up. Both
 * tables work alike: a row holds its input, one expected text and a flag, and with the flag false
 * the expected text is that of the error. The resolving rows write the changed document out as
 * JSON again, while the reading rows go through debug_text. The last test reads a single release
 * and holds three current versions against it.
 */
#include "updater/release.h"

#include <gtest/gtest.h>

#include "json/parse.h"
#include "json/writer.h"

namespace tavro::updater {
namespace {

// Unwraps the parse at once, so a document given here must be well-formed JSON. The error rows are
// about readable JSON with unfit contents, not about syntax errors.
json::Value json_of(std::string_view text) { return json::parse_value(text).value(); }
// Members come out sorted by key, not in the order they were typed, so the expected documents must
// be written with sorted keys: {"url":5,"platforms":…} is expected back as
// {"platforms":…,"url":5}.
std::string text_of(const json::Value& value) {
  json::Writer writer;
  writer.value(value);
  return writer.take();
}

// The name becomes part of the test's name through the lambda that closes the table, so it must be
// unique there and hold only letters, digits and underscores.
struct ResolveCase {
  const char* name;
  const char* endpoint;
  const char* document;
  const char* resolved;  // the document after resolution, or the reason
  // Last and true by default, so that a success row can leave it out; a failure row has to end in
  // false.
  bool ok = true;
};

class ReleaseUrls : public testing::TestWithParam<ResolveCase> {};

TEST_P(ReleaseUrls, BecomeAbsoluteOnTheEndpointsOrigin) {
  const ResolveCase& c = GetParam();
  // Not const, because resolution rewrites the document in place and its result carries only
  // success or the error.
  json::Value document = json_of(c.document);
  auto resolved = resolve_release_urls(document, url::Url::parse(c.endpoint).value());
  if (c.ok) {
    ASSERT_TRUE(resolved) << resolved.error().text();
    EXPECT_EQ(text_of(document), c.resolved);
  } else {
    // Stops the test here if the call succeeded, since reading error() from an expected that holds
    // a value is undefined behaviour.
    ASSERT_FALSE(resolved);
    EXPECT_EQ(resolved.error().kind(), UpdaterError::Kind::InvalidUrl);
    EXPECT_EQ(resolved.error().text(), c.resolved);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Manifests, ReleaseUrls,
    testing::Values(
        ResolveCase{"relative_path_drops_the_endpoint_folder_query_and_fragment",
                    "https://u.example:8443/app/update/latest.json?t=1#x", R"({"url":"pkg/app.zip"})",
                    R"({"url":"https://u.example:8443/pkg/app.zip"})"},
        ResolveCase{"absolute_path_stays", "https://u.example/a/b", R"({"url":"/pkg/app.zip?v=2"})",
                    R"({"url":"https://u.example/pkg/app.zip?v=2"})"},
        ResolveCase{"scheme_relative_takes_only_the_scheme", "https://u.example/a/b", R"({"url":"//cdn.example/app.zip"})",
                    R"({"url":"https://cdn.example/app.zip"})"},
        ResolveCase{"user_info_kept", "https://ana:pw@u.example/a", R"({"url":"p.zip"})",
                    R"({"url":"https://ana:pw@u.example/p.zip"})"},
        ResolveCase{"absolute_normalised", "https://u.example/", R"({"url":"HTTPS://CDN.Example"})",
                    R"({"url":"https://cdn.example/"})"},
        ResolveCase{"platform_entries_in_byte_order", "http://127.0.0.1:9/x/y",
                    R"({"platforms":{"b":{"url":"b.zip"},"a":{"url":"/a.zip","signature":"s"}},"version":"1.0.0"})",
                    R"({"platforms":{"a":{"signature":"s","url":"http://127.0.0.1:9/a.zip"},)"
                    R"("b":{"url":"http://127.0.0.1:9/b.zip"}},"version":"1.0.0"})"},
        ResolveCase{"url_of_another_type_left_alone", "https://u.example/", R"({"url":5,"platforms":{"a":[1]}})",
                    R"({"platforms":{"a":[1]},"url":5})"},
        ResolveCase{"array_document_left_alone", "https://u.example/", R"(["1.0.0",null,null,null,"p.zip",null])",
                    R"(["1.0.0",null,null,null,"p.zip",null])"},
        ResolveCase{"empty_platforms", "https://u.example/", R"({"platforms":{}})", R"({"platforms":{}})"},
        ResolveCase{"bad_top_level_url_fails_although_platforms_would_drop_it", "https://u.example/",
                    R"({"url":"https://h:99999/","platforms":{"a":{"url":"a","signature":"s"}}})", "invalid port number",
                    false},
        ResolveCase{"bad_entry_url", "https://u.example/", R"({"platforms":{"a":{"url":"http://[::1/","signature":"s"}}})",
                    "invalid IPv6 address", false},
        ResolveCase{"empty_host", "https://u.example/", R"({"url":"https://"})", "empty host", false}),
    [](const auto& info) { return std::string(info.param.name); });

// No endpoint takes part in reading, so the rows that have URLs give them in absolute form.
struct ReadCase {
  const char* name;
  const char* document;
  const char* expected;  // the debug text, or the reason
  bool ok = true;
};

class ReleaseReading : public testing::TestWithParam<ReadCase> {};

TEST_P(ReleaseReading, GivesTheReleaseOrItsReason) {
  const ReadCase& c = GetParam();
  auto release = read_remote_release(json_of(c.document));
  if (c.ok) {
    ASSERT_TRUE(release) << release.error();
    // One comparison covers the version, notes, date with its offset, and the kind of release with
    // its packages.
    EXPECT_EQ(debug_text(*release), c.expected);
  } else {
    ASSERT_FALSE(release) << debug_text(*release);
    EXPECT_EQ(release.error(), c.expected);
  }
}

// Several failing rows fix which error wins. With month 13 and no "url", the date is reported;
// with both "version" and "platforms" of a wrong type, "platforms" is reported although "version"
// is typed first. A null "platforms" counts as absent, so "url" is then required, whereas an empty
// object is a Static release with no targets. A leading "v" in the version is accepted and
// dropped.
INSTANTIATE_TEST_SUITE_P(
    Manifests, ReleaseReading,
    testing::Values(
        ReadCase{"dynamic", R"({"version":"v1.2.3","url":"https://h/p.zip","signature":"S"})",
                 R"(RemoteRelease { version: 1.2.3, notes: None, pub_date: None, data: Dynamic(ReleaseManifestPlatform { url: "https://h/p.zip", signature: "S" }) })"},
        ReadCase{"static_drops_url_and_signature",
                 R"({"version":"1.2.3","url":"https://h/p.zip","platforms":{"linux-x86_64":{"url":"https://h/l","signature":"L"},"a":{"url":"https://h/a","signature":"A"}}})",
                 R"(RemoteRelease { version: 1.2.3, notes: None, pub_date: None, data: Static { platforms: {"a": ReleaseManifestPlatform { url: "https://h/a", signature: "A" }, "linux-x86_64": ReleaseManifestPlatform { url: "https://h/l", signature: "L" }} } })"},
        ReadCase{"empty_platforms_is_static", R"({"version":"1.2.3","platforms":{}})",
                 R"(RemoteRelease { version: 1.2.3, notes: None, pub_date: None, data: Static { platforms: {} } })"},
        ReadCase{"offset_kept", R"({"version":"1.2.3","notes":"Fixes","pub_date":"2024-05-01T10:00:00+08:00","url":"https://h/p","signature":"S"})",
                 R"(RemoteRelease { version: 1.2.3, notes: Some("Fixes"), pub_date: Some(2024-05-01 10:00:00.0 +08:00:00), data: Dynamic(ReleaseManifestPlatform { url: "https://h/p", signature: "S" }) })"},
        ReadCase{"null_platforms_without_url", R"({"version":"1.2.3","platforms":null})",
                 "the `url` field was not set on the updater response", false},
        ReadCase{"url_without_signature", R"({"version":"1.2.3","url":"https://h/p"})",
                 "the `signature` field was not set on the updater response", false},
        ReadCase{"date_only", R"({"version":"1.2.3","pub_date":"2024-05-01","url":"https://h/p","signature":"S"})",
                 "invalid value for `pub_date`: a character literal was not valid", false},
        ReadCase{"bad_date_comes_before_the_missing_url", R"({"version":"1.2.3","pub_date":"2024-13-01T00:00:00Z"})",
                 "invalid value for `pub_date`: month was not in range", false},
        ReadCase{"missing_version_without_position", R"({"url":"https://h/p","signature":"S"})",
                 "missing field `version`", false},
        ReadCase{"platforms_and_version_of_wrong_types", R"({"version":1,"platforms":"x"})",
                 "invalid type: string \"x\", expected a map", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Semantic versioning ignores build metadata when it ranks versions, so 1.2.3+1 and 1.2.3+2 have
// equal precedence. The rule must still tell them apart, and only 1.2.3+2 itself counts as the
// same version.
TEST(ReleaseVersionRule, VersionsDifferInAnyPart) {
  auto release = read_remote_release(json_of(R"({"version":"1.2.3+2","url":"https://h/p","signature":"S"})")).value();
  EXPECT_TRUE(versions_differ(semver::parse("1.2.3").value(), release));
  EXPECT_TRUE(versions_differ(semver::parse("1.2.3+1").value(), release));
  EXPECT_FALSE(versions_differ(semver::parse("1.2.3+2").value(), release));
}

}  // namespace
}  // namespace tavro::updater
