/*
 * Checks package selection from JSON release documents built in memory. A table of cases drives
 * one parameterized test: it parses the document, runs the search with a log capture in place, and
 * compares both the answer or error text and the exact debug lines, which reveal the names tried
 * and their order. A last test calls the two lookups directly, without the search around them.
 */
#include "updater/target.h"

#include <gtest/gtest.h>

#include "json/parse.h"
#include "tests/support/log_capture.h"
#include "updater/log_target.h"

namespace tavro::updater {
namespace {

// Both steps are unwrapped with value(), so documents given here must parse and be well-formed
// releases; the error texts under test come only from the later lookup.
RemoteRelease release_of(std::string_view document) {
  return read_remote_release(json::parse_value(document).value()).value();
}

// The architecture is fixed rather than taken from the build machine, so the expected names start
// with "linux-x86_64" everywhere.
Updater updater(std::optional<std::string> target = std::nullopt) {
  Updater u;
  u.arch = "x86_64";
  u.target = std::move(target);
  return u;
}

std::string platforms(std::initializer_list<const char*> names) {
  std::string out = R"({"version":"1.0.0","platforms":{)";
  bool first = true;
  for (const char* name : names) {
    if (!first) out += ",";
    first = false;
    out += "\"" + std::string(name) + "\":{\"url\":\"https://h/" + name + "\",\"signature\":\"sig-" + name + "\"}";
  }
  return out + "}}";
}

// The name also becomes the test's suffix, so it must be unique and use only letters, digits and
// underscores.
struct TargetCase {
  const char* name;
  std::string document;
  BundleKind kind;
  std::optional<std::string> target;
  std::string expected;  // "url signature", or the error text
  std::vector<std::string> searched;  // the debug lines' names
};

// GoogleTest finds this by argument-dependent lookup and prints the short name for the parameter
// in its messages.
void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.name; }

class TargetSelection : public testing::TestWithParam<TargetCase> {};

TEST_P(TargetSelection, PicksThePackageOrNamesWhatWasTried) {
  const TargetCase& c = GetParam();
  testing_support::LogCapture log;
  // The package found holds references into the release, so the release needs a name that outlives
  // it; the updater may be a temporary.
  const RemoteRelease release = release_of(c.document);
  auto found = find_release_platform(updater(c.target), release, c.kind);
  EXPECT_EQ(found ? found->url.href() + " " + found->signature : found.error().text(), c.expected);
  std::vector<std::string> lines;
  for (const std::string& name : c.searched) lines.push_back("Searching for updater target '" + name + "' in release data");
  // Compares the whole list, so an extra, absent or reordered line fails; an empty list proves
  // that an explicit target logs nothing.
  EXPECT_EQ(log.messages(std::string(kLogTarget)), lines);
  for (const auto& record : log.records()) EXPECT_EQ(record.level, shell::log::Level::Debug);
}

// Shared by the cases where an nsis search misses both names; they are listed in the order tried.
const std::string kFallbackNsis =
    "None of the fallback platforms `[\"linux-x86_64-nsis\", \"linux-x86_64\"]` were found in the response "
    "`platforms` object";

// The debug lines show where a search stops: a hit on the kind's name leaves one line, a hit on
// the plain name two. A Dynamic release matches at the first name, hence the single
// "linux-x86_64-rpm". In the last case "linux-x86_64" is present but "custom" still fails, since
// an explicit target has no fallback.
INSTANTIATE_TEST_SUITE_P(
    Releases, TargetSelection,
    testing::Values(
        TargetCase{"kind_entry_first", platforms({"linux-x86_64-nsis", "linux-x86_64"}), BundleKind::nsis, {},
                   "https://h/linux-x86_64-nsis sig-linux-x86_64-nsis", {"linux-x86_64-nsis"}},
        TargetCase{"plain_entry_after_two_lines", platforms({"linux-x86_64"}), BundleKind::nsis, {},
                   "https://h/linux-x86_64 sig-linux-x86_64", {"linux-x86_64-nsis", "linux-x86_64"}},
        TargetCase{"other_kind_only", platforms({"linux-x86_64-msi"}), BundleKind::nsis, {}, kFallbackNsis,
                   {"linux-x86_64-nsis", "linux-x86_64"}},
        TargetCase{"letter_case_differs", platforms({"Linux-x86_64"}), BundleKind::nsis, {}, kFallbackNsis,
                   {"linux-x86_64-nsis", "linux-x86_64"}},
        TargetCase{"windows_entries_never_fit", platforms({"windows-x86_64", "windows-x86_64-nsis"}), BundleKind::none,
                   {},
                   "None of the fallback platforms `[\"linux-x86_64\"]` were found in the response `platforms` object",
                   {"linux-x86_64"}},
        TargetCase{"msi_kind", platforms({"linux-x86_64", "linux-x86_64-msi"}), BundleKind::msi, {},
                   "https://h/linux-x86_64-msi sig-linux-x86_64-msi", {"linux-x86_64-msi"}},
        TargetCase{"no_kind_tries_one_name", platforms({"linux-x86_64-deb"}), BundleKind::none, {},
                   "None of the fallback platforms `[\"linux-x86_64\"]` were found in the response `platforms` object",
                   {"linux-x86_64"}},
        TargetCase{"empty_map", platforms({}), BundleKind::deb, {},
                   "None of the fallback platforms `[\"linux-x86_64-deb\", \"linux-x86_64\"]` were found in the "
                   "response `platforms` object",
                   {"linux-x86_64-deb", "linux-x86_64"}},
        TargetCase{"dynamic_at_the_first_name", R"({"version":"1.0.0","url":"https://h/one","signature":"S"})",
                   BundleKind::rpm, {}, "https://h/one S", {"linux-x86_64-rpm"}},
        TargetCase{"explicit_target_without_a_line", R"({"version":"1.0.0","url":"https://h/one","signature":"S"})",
                   BundleKind::rpm, "anything", "https://h/one S", {}},
        TargetCase{"explicit_target_found", platforms({"custom", "linux-x86_64"}), BundleKind::none, "custom",
                   "https://h/custom sig-custom", {}},
        TargetCase{"explicit_target_missing", platforms({"linux-x86_64"}), BundleKind::none, "custom",
                   "the platform `custom` was not found in the response `platforms` object", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReleasePackageLookup, DynamicGivesItsOnePackageForAnyName) {
  const RemoteRelease release = release_of(R"({"version":"1.0.0","url":"https://h/one","signature":"S"})");
  EXPECT_EQ(release_download_url(release, "x")->get().href(), "https://h/one");
  EXPECT_EQ(release_signature(release, "")->get(), "S");
  // A direct lookup that misses names just the one target asked for, unlike the search's error
  // with its list.
  const RemoteRelease by_target = release_of(platforms({"a"}));
  EXPECT_EQ(release_signature(by_target, "b").error().text(),
            "the platform `b` was not found in the response `platforms` object");
}

}  // namespace
}  // namespace tavro::updater
