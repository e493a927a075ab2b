#include "updater/bundle_kind.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace tavro::updater {
namespace {

TEST(BundleKindMarker, TheCodesAndEverythingElse) {
  const std::pair<const char*, BundleKind> cases[] = {
      {"__KARVO_BUNDLE_TYPE_VAR_DEB", BundleKind::deb},   {"__KARVO_BUNDLE_TYPE_VAR_RPM", BundleKind::rpm},
      {"__KARVO_BUNDLE_TYPE_VAR_APP", BundleKind::appimage}, {"__KARVO_BUNDLE_TYPE_VAR_MSI", BundleKind::msi},
      {"__KARVO_BUNDLE_TYPE_VAR_NSS", BundleKind::nsis},  {"__KARVO_BUNDLE_TYPE_VAR_SRC", BundleKind::none},
      {"__KARVO_BUNDLE_TYPE_VAR_nss", BundleKind::none},  {"__KARVO_BUNDLE_TYPE_VAR_NS", BundleKind::none},
      {"__KARVO_BUNDLE_TYPE_VAR_NSSX", BundleKind::none}, {"__TAVRO_BUNDLE_TYPE_VAR_NSS", BundleKind::none},
      {"", BundleKind::none},
  };
  for (const auto& [marker, kind] : cases) EXPECT_EQ(bundle_kind_from_marker(marker), kind) << marker;
}

TEST(BundleKindMarker, AProgramBuiltFromSourceHasNoKind) {
  EXPECT_EQ(bundle_marker_text(), "__KARVO_BUNDLE_TYPE_VAR_SRC");
  EXPECT_EQ(current_bundle_kind(), BundleKind::none);
  EXPECT_EQ(bundle_kind_name(BundleKind::nsis), "nsis");
  EXPECT_EQ(bundle_kind_name(BundleKind::none), std::nullopt);
}

// A copy of a program whose marker's code is replaced by `code`, as a
// packaging step would patch the built file.
std::filesystem::path patched_copy(const std::filesystem::path& folder, std::string_view code) {
  std::ifstream in(TAVRO_BUNDLE_KIND_PROBE, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string marker = "__KARVO_BUNDLE_TYPE_VAR_SRC";
  const std::size_t at = bytes.find(marker);
  EXPECT_NE(at, std::string::npos);
  EXPECT_EQ(bytes.find(marker, at + 1), std::string::npos) << "the marker is in the program once";
  if (at != std::string::npos) bytes.replace(at + marker.size() - 3, 3, code);
  const auto path = folder / ("probe-" + std::string(code));
  std::ofstream(path, std::ios::binary) << bytes;
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path;
}

TEST(BundleKindMarker, TheKindIsReadFromTheFileAtRunTime) {
  testing_support::TempDir dir;
  const std::pair<std::string_view, std::string> cases[] = {
      {"SRC", "none\n"}, {"MSI", "msi\n"}, {"NSS", "nsis\n"}, {"DEB", "deb\n"}, {"XYZ", "none\n"}};
  for (const auto& [code, printed] : cases) {
    const auto end = testing_support::run_program({patched_copy(dir.path(), code).string()});
    EXPECT_EQ(end.exit_status, 0);
    EXPECT_EQ(end.output, printed) << code;
  }
}

}  // namespace
}  // namespace tavro::updater
