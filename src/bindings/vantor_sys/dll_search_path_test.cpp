/*
 * Runs the search path set-up over small folder trees and compares the registered folders, the
 * returned count and the logged line. Each Layout describes one tree and its expected outcome; the
 * single test body builds it in a temporary folder and uses a fresh list and a temporary file, so
 * neither the process list nor standard error is touched.
 */
#include "bindings/vantor_sys/dll_search_path.h"

#include <gtest/gtest.h>

#include "fixtures.h"

namespace tavro::vantor_sys {
namespace {

namespace fs = std::filesystem;

struct Layout {
  const char* name;
  std::vector<std::string> folders;  // under the exe folder
  std::vector<std::string> files;
  std::vector<std::string> added;    // expected, in order
};

// GoogleTest finds this by its name and argument types and prints the layout's name for the
// parameter.
void PrintTo(const Layout& l, std::ostream* os) { *os << l.name; }

class DllSearchPathSetup : public ::testing::TestWithParam<Layout> {};

TEST_P(DllSearchPathSetup, AddsFoldersTwoLevelsBelowPlugins) {
  const Layout& l = GetParam();
  vantor::testing::TempDir exe;
  for (const auto& f : l.folders) fs::create_directories(exe / f);
  for (const auto& f : l.files) {
    fs::create_directories((exe / f).parent_path());
    vantor::testing::write_text(exe / f, "x");
  }
  platform::LibrarySearchPath list;
  std::FILE* err = std::tmpfile();
  const std::size_t count = dll_search_path_setup(exe.path(), list, err);
  // C requires repositioning between writing and reading the same stream; this also goes back to
  // the start of the message.
  std::rewind(err);
  char buf[256] = {};
  const std::size_t n = std::fread(buf, 1, sizeof buf - 1, err);
  std::fclose(err);

  std::vector<fs::path> expected;
  for (const auto& a : l.added) expected.push_back(exe / a);
  auto got = list.folders();
  // Directory iteration has no specified order, so both lists are sorted before they are compared.
  std::sort(got.begin(), got.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(got, expected);
  EXPECT_EQ(count, l.added.size());
  const std::string message =
      l.added.empty() ? "" : "[INFO] Added " + std::to_string(l.added.size()) + " plugin directories to DLL search path\n";
  // When nothing was added the stream must stay empty; there is no "Added 0" line.
  EXPECT_EQ(std::string(buf, n), message);
}

// A back-end folder counts even without "bin" or "lib", so LibOnly expects two entries from one
// created path. Files at either level are ignored, and the group folder alone adds nothing.
INSTANTIATE_TEST_SUITE_P(
    Layouts, DllSearchPathSetup,
    ::testing::Values(
        Layout{"NoPluginsFolder", {}, {}, {}},
        Layout{"OnlyFiles", {}, {"plugins/readme.txt", "plugins/vantor"}, {}},
        Layout{"LibOnly", {"plugins/vantor/linux-x64-sdk-release/lib"}, {},
               {"plugins/vantor/linux-x64-sdk-release", "plugins/vantor/linux-x64-sdk-release/lib"}},
        Layout{"BinAndLibAndFilesBeside",
               {"plugins/vantor/vantor-linux-x64-sdk-release/bin", "plugins/vantor/vantor-linux-x64-sdk-release/lib"},
               {"plugins/vantor/notes.txt", "plugins/vantor/vantor-linux-x64-sdk-release/bin/libvantor.so"},
               {"plugins/vantor/vantor-linux-x64-sdk-release", "plugins/vantor/vantor-linux-x64-sdk-release/bin",
                "plugins/vantor/vantor-linux-x64-sdk-release/lib"}},
        Layout{"GroupFolderItselfIsNotAdded", {"plugins/vantor"}, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavro::vantor_sys
